#pragma once
// For the editor's tests: the test kit's System with key scripts (which arrive
// as typed, with Snapshot and Ahead), its snapshots as cells, and a door
// database in the test's directory.
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "editor/counted_text.h"
#include "editor/door_editor.h"
#include "platform/headless_console.h"
#include "platform/key_script.h"
#include "shared/door_database.h"
#include "testkit/screen_shot.h"
#include "testkit/testkit.h"

namespace velgate::editor_testing {

using testing::differences;
using testing::Shot;

// The test kit's System, whose headless console types a key script as a
// person would, and a door editor on it.
struct EditorHarness {
  EditorHarness() = default;
  EditorHarness(const EditorHarness&) = delete;
  EditorHarness& operator=(const EditorHarness&) = delete;

  TextScreen& screen() { return ts.console.screen(); }
  // Key-script tokens, Snapshot and Ahead included.
  void type(std::string_view script) { ts.console.keys().append(parseKeyScript(script)); }
  // Bytes of the script not yet read.
  std::size_t keysLeft() const { return const_cast<testing::TestSystem&>(ts).console.keys().pending(); }
  // The Snapshot screens taken so far.
  const std::vector<Shot>& shots() {
    const auto& texts = ts.console.snapshots();
    for (std::size_t i = shots_.size(); i < texts.size(); ++i) shots_.push_back(Shot::fromDump(texts[i]));
    return shots_;
  }
  Shot now() { return Shot::of(screen()); }

  // doors.lck in the current directory, written byte for byte.
  void writeDoors(const std::vector<DoorRecord>& doors) {
    std::string bytes;
    for (const DoorRecord& d : doors) {
      const auto raw = d.encode();
      bytes.append(reinterpret_cast<const char*>(raw.data()), raw.size());
    }
    testing::writeFile(ts.host("DOORS.LCK"), bytes);
  }
  std::string doorsFile() { return testing::readFile(ts.host("DOORS.LCK")); }
  DoorRecord doorInFile(std::size_t k) {
    const std::string bytes = doorsFile();
    if (bytes.size() < (k + 1) * DoorRecord::kSize) throw std::runtime_error("doors.lck has no record " + std::to_string(k));
    DoorRecord::Bytes1365 raw{};
    std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(k * DoorRecord::kSize), raw.size(), raw.begin());
    return DoorRecord::decode(raw);
  }
  DoorDatabase openDoors() {
    auto db = DoorDatabase::open(ts.files, "doors.lck", OpenMode::ReadWrite);
    if (!db) throw std::runtime_error("doors.lck cannot be opened");
    return std::move(*db);
  }

  testing::TestSystem ts;
  System& system = ts.system;
  ScreenKit kit;
  DoorEditor editor{system, kit};

 private:
  std::vector<Shot> shots_;
};

class EditorFixture : public ::testing::Test, public EditorHarness {};

}  // namespace velgate::editor_testing
