// velconf's door list keys on a full door database (32767 doors, 44.7 MB)
// against a 10-door one. The list reads only the rows it draws, so a key should
// cost the same whatever the size of the database: the benchmarks report the
// records each key reads (counted through the recording file system, in a pass
// of its own) and, at the end, the time per key on 32767 doors over the time
// on 10 doors.
//
//   velconf_list_bench      (Release build: cmake --preset bench)
//
// Down moves the highlight within the page (two rows drawn); Down on row 10
// scrolls (a page drawn); PgUp and PgDn draw a page. The positions the keys
// start from are spread over the whole file. With 10 doors Down on row 10
// cannot scroll and PgDn can only go to the last door (one row), so the page
// keys compared are PgUp onto a full page on both databases; PgDn is shown as
// it is.
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "editor/door_editor.h"
#include "editor/door_list.h"
#include "screenkit/screen_kit.h"
#include "shared/door_database.h"
#include "testkit/file_doubles.h"
#include "testkit/testkit.h"

namespace {

using velgate::DoorDatabase;
using velgate::DoorList;
using velgate::DoorRecord;

constexpr int kSmall = 10, kLarge = 32767;

void writeDatabase(const std::string& path, int doors) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) throw std::runtime_error("cannot write " + path);
  for (int i = 0; i < doors; ++i) {
    DoorRecord r;
    r.name = "D" + std::to_string(i + 1);
    r.playsPerDay = static_cast<std::int16_t>(i % 100);
    r.statisticsName = "Door number " + std::to_string(i + 1);
    auto bytes = r.encode();
    std::fwrite(bytes.data(), 1, bytes.size(), f);
  }
  std::fclose(f);
}

// One database and a list on it, in a test installation with a headless console.
// With `recorded`, every file operation goes through a recording file system.
struct ListOn {
  ListOn(int doors, bool recorded) {
    writeDatabase(ts.host("DOORS.LCK"), doors);
    velgate::FileSystem* files = &ts.files;
    if (recorded) files = &recording.emplace(ts.files);
    system.emplace(ts.withFiles(*files));
    auto db = DoorDatabase::open(*files, "DOORS.LCK", velgate::OpenMode::ReadWrite);
    if (!db) throw std::runtime_error("cannot open the database");
    database.emplace(std::move(*db));
    editor.emplace(*system, kit);
    list.emplace(*editor, *database);
    velgate::locateVideoBuffer(kit, *system);
    redrawDoorList(*list);
    fillListPage(*list);
  }
  velgate::testing::TestSystem ts;
  std::optional<velgate::testing::RecordingFileSystem> recording;
  std::optional<velgate::System> system;
  velgate::ScreenKit kit;
  std::optional<DoorDatabase> database;
  std::optional<velgate::DoorEditor> editor;
  std::optional<DoorList> list;
};

// The i-th start of a key: a door spread over the file, at least `room` doors from its end.
std::int64_t spreadDoor(std::int64_t i, std::int64_t doors, std::int64_t room) {
  const std::int64_t span = doors - room;
  return span <= 1 ? 1 : 1 + (i * 7919) % span;
}

enum class Key { DownInPage, DownScrolls, PgDn, PgUpFullPage };

// Sets the list where the i-th key starts, then presses it.
void press(DoorList& l, Key key, std::int64_t i) {
  const std::int64_t doors = l.doorCount;
  switch (key) {
    case Key::DownInPage: {
      // Rows 1..9 in turn on a page starting at a spread door.
      const std::int64_t row = 1 + i % 9;
      l.topIndex = spreadDoor(i / 9, doors, 10) - 1;
      l.currentDoor = l.topIndex + row;
      velgate::moveDown(l);
      break;
    }
    case Key::DownScrolls:
      l.topIndex = spreadDoor(i, doors, 11) - 1;
      l.currentDoor = l.topIndex + 10;
      velgate::moveDown(l);
      break;
    case Key::PgDn:
      l.currentDoor = spreadDoor(i, doors, 20);
      l.topIndex = l.currentDoor - 1;
      velgate::pageDown(l);
      break;
    case Key::PgUpFullPage:
      // From the tenth door of the page on: PgUp lands ten doors back and shows a whole page.
      l.currentDoor = doors <= kSmall ? doors : spreadDoor(i, doors, 20) + 10;
      l.topIndex = l.currentDoor - 1;
      velgate::pageUp(l);
      break;
  }
}

double readsPerKey(int doors, Key key) {
  ListOn on(doors, true);
  constexpr int kKeys = 900;
  on.recording->clear();
  for (int i = 0; i < kKeys; ++i) press(*on.list, key, i);
  const auto reads = on.recording->eventsOf(velgate::testing::FileEvent::Kind::Read, "DOORS.LCK");
  return static_cast<double>(reads.size()) / kKeys;
}

ListOn& listOn(int doors) {
  static ListOn small(kSmall, false), large(kLarge, false);
  return doors == kSmall ? small : large;
}

void BM_Key(benchmark::State& state, Key key) {
  const int doors = static_cast<int>(state.range(0));
  DoorList& l = *listOn(doors).list;
  std::int64_t i = 0;
  for (auto _ : state) press(l, key, i++);
  state.counters["reads/key"] = readsPerKey(doors, key);
}

BENCHMARK_CAPTURE(BM_Key, Down, Key::DownInPage)->ArgName("doors")->Arg(kSmall)->Arg(kLarge);
BENCHMARK_CAPTURE(BM_Key, PgUpFullPage, Key::PgUpFullPage)->ArgName("doors")->Arg(kSmall)->Arg(kLarge);
BENCHMARK_CAPTURE(BM_Key, PgDn, Key::PgDn)->ArgName("doors")->Arg(kSmall)->Arg(kLarge);
BENCHMARK_CAPTURE(BM_Key, DownScrolls, Key::DownScrolls)->ArgName("doors")->Arg(kLarge);

// The console's report, then each key's time on 32767 doors over its time on 10.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  RatioReporter() : ConsoleReporter(::isatty(STDOUT_FILENO) ? OO_ColorTabular : OO_Tabular) {}
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration) continue;
      const std::string name = run.benchmark_name();
      const auto slash = name.rfind("/doors:");
      if (slash == std::string::npos) continue;
      times_[name.substr(0, slash)][std::stoi(name.substr(slash + 7))].push_back(run.GetAdjustedRealTime());
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("\ntime per key, %d doors / %d doors (median of the repetitions):\n", kLarge, kSmall);
    for (auto& [key, bySize] : times_) {
      if (!bySize.count(kSmall) || !bySize.count(kLarge)) continue;
      std::printf("  %-24s %.2f\n", key.c_str(), median(bySize[kLarge]) / median(bySize[kSmall]));
    }
  }

 private:
  static double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  }
  std::map<std::string, std::map<int, std::vector<double>>> times_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
