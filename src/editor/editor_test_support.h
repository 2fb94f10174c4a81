#pragma once
// For the editor's tests: the test kit's System with key scripts (which arrive
// as typed, with Snapshot and Ahead), its snapshots as cells, and a door
// database in the test's directory.
#include <gtest/gtest.h>

#include <cstdint>
#include <algorithm>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "editor/counted_text.h"
#include "editor/door_editor.h"
#include "platform/cp437.h"
#include "platform/headless_console.h"
#include "platform/key_script.h"
#include "shared/door_database.h"
#include "testkit/testkit.h"

namespace velgate::editor_testing {

struct Shot {
  ScreenImage cells{};
  int column = 0, row = 0;
  std::uint8_t charAt(int c, int r) const { return cells[offset(c, r)]; }
  std::uint8_t attrAt(int c, int r) const { return cells[offset(c, r) + 1]; }
  std::string text(int c, int r, int length) const {
    std::string s;
    for (int x = c; x < c + length; ++x) s.push_back(static_cast<char>(charAt(x, r)));
    return s;
  }
  static std::size_t offset(int c, int r) { return static_cast<std::size_t>(((r - 1) * 80 + c - 1) * 2); }
};

inline Shot shotOf(const TextScreen& screen) {
  Shot s;
  std::copy_n(screen.videoBuffer(), s.cells.size(), s.cells.begin());
  s.column = screen.cursorColumn();
  s.row = screen.cursorRow();
  return s;
}

// The cells in which two screens differ, as "(column,row) 'c'/AA != 'c'/AA" lines.
inline std::string differences(const Shot& a, const Shot& b, int limit = 12) {
  std::ostringstream out;
  int n = 0;
  for (int r = 1; r <= 25; ++r)
    for (int c = 1; c <= 80; ++c)
      if (a.charAt(c, r) != b.charAt(c, r) || a.attrAt(c, r) != b.attrAt(c, r)) {
        if (n++ < limit)
          out << "(" << c << "," << r << ") " << int(a.charAt(c, r)) << "/" << std::hex << int(a.attrAt(c, r))
              << " != " << std::dec << int(b.charAt(c, r)) << "/" << std::hex << int(b.attrAt(c, r)) << std::dec
              << "\n";
      }
  if (n > limit) out << "... " << n << " cells in all\n";
  return out.str();
}

// A snapshot as the headless console keeps it (the screen file's text), read
// back into cells and cursor.
inline Shot shotFromDump(const std::string& dump) {
  Shot s;
  std::istringstream in(dump);
  std::string line;
  for (int r = 1; r <= 25 && std::getline(in, line); ++r) {
    int c = 1;
    for (std::size_t i = 0; i < line.size() && c <= 80; ++c) {
      const auto lead = static_cast<unsigned char>(line[i]);
      const std::size_t len = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
      char32_t glyph = len == 1 ? lead : lead & (0xFF >> (len + 1));
      for (std::size_t k = 1; k < len && i + k < line.size(); ++k)
        glyph = (glyph << 6) | (static_cast<unsigned char>(line[i + k]) & 0x3F);
      s.cells[Shot::offset(c, r)] = unicodeToCp437(glyph).value_or(0);
      i += len;
    }
  }
  std::getline(in, line);  // --- attributes ---
  for (int r = 1; r <= 25 && std::getline(in, line); ++r)
    for (int c = 1; c <= 80 && static_cast<std::size_t>(c * 2) <= line.size(); ++c)
      s.cells[Shot::offset(c, r) + 1] =
          static_cast<std::uint8_t>(std::stoi(line.substr(static_cast<std::size_t>(c - 1) * 2, 2), nullptr, 16));
  if (std::getline(in, line)) {
    std::istringstream cursor(line.substr(std::min<std::size_t>(line.size(), 11)));  // "--- cursor "
    cursor >> s.column >> s.row;
  }
  return s;
}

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
    for (std::size_t i = shots_.size(); i < texts.size(); ++i) shots_.push_back(shotFromDump(texts[i]));
    return shots_;
  }
  Shot now() { return shotOf(screen()); }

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
