#pragma once
// For the editor's tests: a console whose keys arrive as a person types them
// (a key becomes waiting only when the program waits for one), with screen
// snapshots taken at those moments, and a fixture around a door database.
//
// Scripts are key-script tokens, plus `Snapshot` (the screen as it stands when
// the program next waits for a key) and `Ahead` (the keys of the next token
// arrive right behind the key before them, without the program waiting).
#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "editor/counted_text.h"
#include "editor/door_editor.h"
#include "editor/door_store.h"
#include "platform/headless_console.h"
#include "platform/key_script.h"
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

class TypedKeyboard final : public Keyboard {
 public:
  explicit TypedKeyboard(const TextScreen& screen) : screen_(screen) {}

  void type(std::string_view script) {
    bool ahead = false;
    for (const std::string& token : tokens(script)) {
      if (token == "Snapshot") {
        script_.push_back({{}, false, true});
      } else if (token == "Ahead") {
        ahead = true;
      } else {
        const std::string bytes = parseKeyScript(token);
        for (std::size_t i = 0; i < bytes.size(); ++i) {
          const std::size_t n = bytes[i] == '\0' && i + 1 < bytes.size() ? 2 : 1;
          script_.push_back({bytes.substr(i, n), ahead, false});
          i += n - 1;
        }
        ahead = false;
      }
    }
    if (!started_) {
      started_ = true;
      arriveAhead();
    }
  }

  bool keyPressed() override { return !waiting_.empty(); }
  std::uint8_t readKey() override {
    if (waiting_.empty()) arrive();
    const std::uint8_t b = waiting_.front();
    waiting_.pop_front();
    return b;
  }

  const std::vector<Shot>& snapshots() const { return snapshots_; }
  // Keys neither arrived nor read.
  std::size_t keysLeft() const {
    std::size_t n = waiting_.size();
    for (const Item& item : script_) n += item.bytes.size();
    return n;
  }

 private:
  struct Item {
    std::string bytes;
    bool ahead = false, snapshot = false;
  };

  static std::vector<std::string> tokens(std::string_view script) {
    std::vector<std::string> out;
    std::size_t i = 0;
    while (i < script.size()) {
      if (script[i] == ' ' || script[i] == '\n' || script[i] == '\t') {
        ++i;
        continue;
      }
      std::size_t j = i;
      if (script[i] == '"') {
        ++j;
        while (j < script.size() && script[j] != '"') j += script[j] == '\\' ? 2 : 1;
        ++j;
      } else {
        while (j < script.size() && script[j] != ' ' && script[j] != '\n' && script[j] != '\t') ++j;
      }
      out.emplace_back(script.substr(i, j - i));
      i = j;
    }
    return out;
  }

  // The program waits: snapshots due now are taken, then the next key arrives
  // with the keys typed ahead behind it.
  void arrive() {
    while (!script_.empty() && script_.front().snapshot) {
      snapshots_.push_back(shotOf(screen_));
      script_.pop_front();
    }
    if (script_.empty()) throw KeyScriptExhausted();
    take();
    arriveAhead();
  }
  void arriveAhead() {
    while (!script_.empty() && script_.front().ahead) take();
  }
  void take() {
    for (char c : script_.front().bytes) waiting_.push_back(static_cast<std::uint8_t>(c));
    script_.pop_front();
  }

  const TextScreen& screen_;
  std::deque<Item> script_;
  std::deque<std::uint8_t> waiting_;
  std::vector<Shot> snapshots_;
  bool started_ = false;
};

class TypedConsole final : public Console {
 public:
  TextScreen& screen() override { return screen_; }
  Keyboard& keyboard() override { return keys_; }
  TypedKeyboard& keys() { return keys_; }
  void present() override {}
  void beep() override { ++beeps_; }
  void suspend() override { ++suspends_; }
  void resume() override {}
  void finish() override {}
  int beeps() const { return beeps_; }
  int suspends() const { return suspends_; }

 private:
  TextScreen screen_;
  TypedKeyboard keys_{screen_};
  int beeps_ = 0, suspends_ = 0;
};

// A System of test doubles around a TypedConsole, and a door editor on it.
struct EditorHarness {
  EditorHarness() = default;
  EditorHarness(const EditorHarness&) = delete;
  EditorHarness& operator=(const EditorHarness&) = delete;

  TextScreen& screen() { return console.screen(); }
  void type(std::string_view script) { console.keys().type(script); }
  const std::vector<Shot>& shots() { return console.keys().snapshots(); }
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
    EXPECT_GE(bytes.size(), (k + 1) * DoorRecord::kSize);
    return DoorRecord::decode(asBytes(std::string_view(bytes).substr(k * DoorRecord::kSize, DoorRecord::kSize)));
  }
  DoorDatabase openDoors() {
    auto db = DoorDatabase::open(ts.files, "doors.lck", OpenMode::ReadWrite);
    if (!db) throw std::runtime_error("doors.lck cannot be opened");
    return std::move(*db);
  }

  testing::TestSystem ts;
  TypedConsole console;
  System system{ts.clock, ts.environment, ts.files, ts.processes, console, ts.line};
  ScreenKit kit;
  DoorEditor editor{system, kit};
};

class EditorFixture : public ::testing::Test, public EditorHarness {};

}  // namespace velgate::editor_testing
