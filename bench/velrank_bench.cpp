// velrank's ranking of a full door database (32767 doors, 44.7 MB) against the
// floor: one sequential read of the same file in 64 KiB chunks. Both run on a
// warm page cache, so the difference is what the ranking itself costs.
//
//   velrank_bench                              the benchmarks
//   velrank_bench --write-database=PATH[,N[,ORDER]]
//                                              only write a database of N doors
//                                              (ORDER random or ascending) for
//                                              whole-process comparisons
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "bulletin/ranking.h"
#include "platform/files.h"
#include "shared/door_record.h"
#include "testkit/testkit.h"

namespace {

using velgate::DoorRecord;

constexpr int kMaxDoors = 32767;

enum class Order { Random, Ascending };

// Random counts show the usual case; ascending counts are the worst, every door
// goes to the top of the table and pushes the others down.
void writeDatabase(const std::string& path, int doors, Order order) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) throw std::runtime_error("cannot write " + path);
  std::uint32_t seed = 12345;
  for (int i = 0; i < doors; ++i) {
    DoorRecord r;
    r.name = "DOOR" + std::to_string(i);
    seed = seed * 1103515245u + 12345u;
    r.timesOpened = order == Order::Ascending ? static_cast<std::int16_t>(i)
                                              : static_cast<std::int16_t>((seed >> 16) & 0x7FFF);
    r.statisticsName = "Door number " + std::to_string(i);
    r.commands[0] = "cd \\doors\\door" + std::to_string(i);
    auto bytes = r.encode();
    std::fwrite(bytes.data(), 1, bytes.size(), f);
  }
  std::fclose(f);
}

struct Databases {
  velgate::testing::TempDir dir;
  std::string random = dir / "random.lck", ascending = dir / "ascending.lck";
  Databases() {
    writeDatabase(random, kMaxDoors, Order::Random);
    writeDatabase(ascending, kMaxDoors, Order::Ascending);
  }
};

Databases& databases() {
  static Databases d;
  return d;
}

const std::string& pathFor(int order) {
  return order == 0 ? databases().random : databases().ascending;
}

velgate::File openFile(const std::string& path) {
  // A host path: through the real file system, as velrank opens it.
  static velgate::PosixFileSystem files(velgate::DosPaths(velgate::DriveMap{}, "/"));
  return files.open(path, velgate::OpenMode::Read);
}

void setCounters(benchmark::State& state) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kMaxDoors *
                          static_cast<std::int64_t>(DoorRecord::kSize));
  rusage use{};
  getrusage(RUSAGE_SELF, &use);
  state.counters["peakRssKiB"] = static_cast<double>(use.ru_maxrss);
}

void BM_VelrankRanking(benchmark::State& state) {
  const std::string& path = pathFor(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    velgate::File f = openFile(path);
    velgate::DoorRanking ranking = velgate::rankDoorDatabase(f);
    benchmark::DoNotOptimize(ranking.entry(0).timesOpened);
    if (ranking.doorsSeen() != kMaxDoors) state.SkipWithError("not every door was ranked");
  }
  setCounters(state);
}
BENCHMARK(BM_VelrankRanking)->ArgName("ascending")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_SequentialRead(benchmark::State& state) {
  const std::string& path = pathFor(static_cast<int>(state.range(0)));
  std::vector<char> buffer(64 * 1024);
  for (auto _ : state) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
      state.SkipWithError("cannot open the database");
      break;
    }
    std::int64_t total = 0;
    ssize_t n;
    while ((n = ::read(fd, buffer.data(), buffer.size())) > 0) total += n;
    ::close(fd);
    benchmark::DoNotOptimize(total);
  }
  setCounters(state);
}
BENCHMARK(BM_SequentialRead)->ArgName("ascending")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  const std::string flag = "--write-database=";
  if (argc == 2 && std::string(argv[1]).rfind(flag, 0) == 0) {
    std::string spec = std::string(argv[1]).substr(flag.size());
    std::string path = spec, count, order;
    if (auto comma = spec.find(','); comma != std::string::npos) {
      path = spec.substr(0, comma);
      count = spec.substr(comma + 1);
      if (auto second = count.find(','); second != std::string::npos) {
        order = count.substr(second + 1);
        count.resize(second);
      }
    }
    int doors = count.empty() ? kMaxDoors : std::atoi(count.c_str());
    writeDatabase(path, doors, order == "ascending" ? Order::Ascending : Order::Random);
    return 0;
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
