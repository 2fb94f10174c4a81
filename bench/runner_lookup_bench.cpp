// The runner's two lookups against the cost of reading their file once.
//
// findDoor reads doors.lck from record 0 until the door; findCallerEntry reads the
// door's caller log until the caller. With the door and the caller placed last
// both read the whole file, so neither should cost much more than one plain
// sequential read of it (read() in 64 KiB chunks, every byte touched): the aim is
// at most 1.5 times that. After the runs a line per pair gives the ratio, and the
// peak memory of the process is shown before and after lookups in small and in
// large files: it must not grow with the file size.
//
//   runner_lookup_bench [--benchmark_filter=...] [--benchmark_repetitions=N]
//
// Every file is in the page cache when measured (it was just written), so these
// are the CPU costs of a lookup, not of the disk.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "installation.h"
#include "platform/files.h"
#include "runner/access.h"
#include "testkit/testkit.h"

namespace velgate {
namespace {

constexpr int kLargeDoors = 32767;
constexpr int kLargeCallers = 100000;
constexpr const char* kDoor = "BENCH";
constexpr const char* kCaller = "Zed Last";

// A velgate directory with a door database and the door's caller log, set up as
// the main sequence has it after start-up.
struct Installation {
  Installation(int doorCount, int callerCount) : doors(doorCount), callers(callerCount) {
    testing::makeDirs(ts.host("c/MAX/VELGATE"));
    DoorRecord door;
    door.name = kDoor;
    door.playsPerDay = 32767;
    door.minWait = 0;
    bench::writeDoorDatabase(doorsHost(), doors, door);
    bench::writeCallerLog(logHost(), callers, kCaller);
    state.config.velgateDirectory = "C:\\MAX\\VELGATE\\";
    state.config.maximusDirectory = "C:\\MAX\\";
    state.doorName = kDoor;
    state.caller = CallerRecord::decode(bench::callerRecord(kCaller, 60));
  }
  std::string doorsHost() const { return ts.host("c/MAX/VELGATE/doors.lck"); }
  std::string logHost() const { return ts.host("c/MAX/VELGATE/BENCH.lck"); }

  testing::TestSystem ts;
  RunState state;
  int doors;
  int callers;
};

Installation& installation(bool large) {
  static std::unique_ptr<Installation> small, big;
  auto& slot = large ? big : small;
  if (!slot) slot = std::make_unique<Installation>(large ? kLargeDoors : 1, large ? kLargeCallers : 1);
  return *slot;
}

// The floor: open, read the whole file in 64 KiB chunks, fold every byte into a
// checksum (eight at a time, as cheap as touching them gets), close.
std::uint64_t readWholeFile(const std::string& hostPath) {
  static std::array<std::uint64_t, 64 * 1024 / 8> buffer;
  int fd = ::open(hostPath.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  std::uint64_t sum = 0;
  for (;;) {
    ssize_t n = ::read(fd, buffer.data(), sizeof buffer);
    if (n <= 0) break;
    // A short tail is folded in whole words too; its stale bytes do not matter.
    auto words = (static_cast<std::size_t>(n) + 7) / 8;
    for (std::size_t i = 0; i < words; ++i) sum ^= buffer[i];
  }
  ::close(fd);
  return sum;
}

std::int64_t fileSize(const std::string& hostPath) {
  int fd = ::open(hostPath.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  off_t size = ::lseek(fd, 0, SEEK_END);
  ::close(fd);
  return size;
}

void findDoorBench(benchmark::State& st, bool large) {
  Installation& inst = installation(large);
  for (auto _ : st) {
    findDoor(inst.ts.system, inst.state);
    benchmark::DoNotOptimize(inst.state.doorIndex);
  }
  if (inst.state.doorIndex != inst.doors - 1) st.SkipWithError("findDoor found the wrong record");
  st.SetBytesProcessed(st.iterations() * fileSize(inst.doorsHost()));
}

void findCallerEntryBench(benchmark::State& st, bool large) {
  Installation& inst = installation(large);
  for (auto _ : st) {
    CallerLog log = findCallerEntry(inst.ts.system, inst.state);
    benchmark::DoNotOptimize(inst.state.entryIndex);
  }
  if (inst.state.entryIndex != inst.callers - 1) st.SkipWithError("findCallerEntry found the wrong entry");
  if (fileSize(inst.logHost()) != inst.callers * static_cast<std::int64_t>(bench::kEntrySize))
    st.SkipWithError("the caller log grew for a known caller");
  st.SetBytesProcessed(st.iterations() * fileSize(inst.logHost()));
}

void readFloorBench(benchmark::State& st, bool large, bool doorsFile) {
  Installation& inst = installation(large);
  std::string path = doorsFile ? inst.doorsHost() : inst.logHost();
  for (auto _ : st) benchmark::DoNotOptimize(readWholeFile(path));
  st.SetBytesProcessed(st.iterations() * fileSize(path));
}

// Collects each run's mean time per iteration, so the ratios can be printed at the end.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      if (r.error_occurred) continue;
      double seconds = r.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(r.time_unit);
      // With repetitions, the median stands for the run; otherwise the one run does.
      if (r.run_type == Run::RT_Aggregate) {
        if (r.aggregate_name == "median") medians_[r.run_name.str()] = seconds;
      } else {
        single_[r.run_name.str()] = seconds;
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
  bool has(const std::string& name) const { return medians_.count(name) || single_.count(name); }
  double seconds(const std::string& name) const {
    auto m = medians_.find(name);
    return m != medians_.end() ? m->second : single_.at(name);
  }

 private:
  std::map<std::string, double> medians_, single_;
};

long maxRssKiB() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;  // KiB on Linux
}

// Peak memory around one run of both lookups, first on the small installation,
// then on the large one. The high-water mark only rises: a large lookup that
// needed more memory than a small one would show as a rise after it.
void reportPeakMemory() {
  Installation& small = installation(false);
  Installation& large = installation(true);
  long base = maxRssKiB();
  auto lookUp = [](Installation& inst) {
    findDoor(inst.ts.system, inst.state);
    CallerLog log = findCallerEntry(inst.ts.system, inst.state);
  };
  lookUp(small);
  long afterSmall = maxRssKiB();
  lookUp(large);
  long afterLarge = maxRssKiB();
  std::printf("peak memory (ru_maxrss): %ld KiB before any lookup, %ld KiB after the lookups in %d door / %d caller, "
              "%ld KiB after the lookups in %d doors / %d callers (%+ld KiB for the large files)\n",
              base, afterSmall, small.doors, small.callers, afterLarge, large.doors, large.callers,
              afterLarge - afterSmall);
}

}  // namespace
}  // namespace velgate

int main(int argc, char** argv) {
  using velgate::Installation;
  struct Pair {
    std::string what, measured, floor;
  };
  std::vector<Pair> pairs;
  for (bool large : {false, true}) {
    std::string doors = large ? "32767" : "1";
    std::string callers = large ? "100000" : "1";
    std::string fd = "findDoor/doors:" + doors, rd = "readFloor/doors.lck:" + doors;
    std::string fc = "findCallerEntry/callers:" + callers, rc = "readFloor/callerlog:" + callers;
    benchmark::RegisterBenchmark(fd.c_str(), [large](benchmark::State& s) { velgate::findDoorBench(s, large); })
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(rd.c_str(),
                                 [large](benchmark::State& s) { velgate::readFloorBench(s, large, true); })
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(fc.c_str(),
                                 [large](benchmark::State& s) { velgate::findCallerEntryBench(s, large); })
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(rc.c_str(),
                                 [large](benchmark::State& s) { velgate::readFloorBench(s, large, false); })
        ->Unit(benchmark::kMicrosecond);
    pairs.push_back({"findDoor, last of " + doors + " doors", fd, rd});
    pairs.push_back({"findCallerEntry, last of " + callers + " callers", fc, rc});
  }

  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  velgate::reportPeakMemory();
  std::fflush(stdout);
  velgate::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  std::printf("\nlookup / one sequential read of the same file (aim: at most 1.5 on the large files)\n");
  for (const Pair& p : pairs) {
    if (!reporter.has(p.measured) || !reporter.has(p.floor)) continue;
    double a = reporter.seconds(p.measured), b = reporter.seconds(p.floor);
    std::printf("  %-46s %10.1f us / %10.1f us = %5.2f\n", p.what.c_str(), a * 1e6, b * 1e6, a / b);
  }
  return 0;
}
