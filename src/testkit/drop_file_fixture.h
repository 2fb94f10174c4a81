#pragma once
// For the tests of the compatible drop files, DOOR.SYS and DOOR32.SYS: the
// caller of the stored dialect's golden files and helpers to read the files.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "runner/caller_link.h"
#include "runner/drop_file_choice.h"
#include "runner/drop_files.h"
#include "testkit/testkit.h"

namespace velgate {

inline const std::string kLastCallDate("19 Dec 26 21:45\0AB\0", 19);

using testing::crlf;
using testing::splitLines;

// Lines of a golden file with some of them (numbered from 1) replaced.
inline std::vector<std::string> withLines(std::vector<std::string> lines, const std::map<int, std::string>& changes) {
  for (const auto& [number, text] : changes) lines.at(static_cast<std::size_t>(number - 1)) = text;
  return lines;
}

// Bytes of a golden record with some fields (by offset) replaced.
inline std::string withFields(std::string bytes, const std::map<std::size_t, std::string>& changes) {
  for (const auto& [at, field] : changes) bytes.replace(at, field.size(), field);
  return bytes;
}

inline std::string blanks(std::size_t n) { return std::string(n, ' '); }
inline std::string zeros(std::size_t n) { return std::string(n, '\0'); }
inline std::string padded(std::string s, std::size_t width) {
  s.resize(width, ' ');
  return s;
}

inline mode_t modeOf(const std::string& hostPath) {
  struct stat st{};
  if (stat(hostPath.c_str(), &st) != 0) return 07777;
  return st.st_mode & 07777;
}

// PCBOARD.SYS of the golden caller below, as the stored forms write it
// (version 12 is the same in the compatible dialect).
inline std::string pcboard12Golden() {
  std::string b;
  b += "-1";                                // 0
  b += " 0";                                // 2
  b += "-1";                                // 4
  b += "-1";                                // 6
  b += "  ";                                // 8
  b += "2400";                              // 10
  b += "Grey Falcon" + blanks(14);          // 14, 25 wide
  b += "  ";                                // 39
  b += "Grey" + blanks(11);                 // 41, 15 wide
  b += "-1";                                // 56 graphics
  b += "SECRET99" + blanks(4);              // 58, 12 wide
  b += std::string("\x01\x00", 2);          // 70
  b += std::string("\x00\x5B\x0D\x90", 4);  // 72: 36187 s = 10:03:07
  b += std::string("\x00\x00\x61\x8A", 4);  // 76: 900.0
  b += std::string("\x00\x5B\x0D\x90", 4);  // 80
  b += "09:58";                             // 84
  b += zeros(2);                            // 89
  b += blanks(18);                          // 91
  b += zeros(10);                           // 109
  b += std::string("\x01\x00", 2);          // 119
  b += blanks(4);                           // 121
  b += " 0";                                // 125
  b += "A";                                 // 127
  return b;
}

inline std::string pcboard14Golden() {
  std::string b;
  b += "-1";                        // 0
  b += " 0";                        // 2
  b += "-1";                        // 4
  b += "-1";                        // 6
  b += " ";                         // 8
  b += " 0";                        // 9
  b += "Y";                         // 11 graphics
  b += "A";                         // 12
  b += "2400 ";                     // 13
  b += "2400 ";                     // 18
  b += std::string("\x01\x00", 2);  // 23
  b += "Grey" + blanks(11);         // 25
  b += "SECRET99" + blanks(4);      // 40
  b += std::string("\x5B\x02", 2);  // 52: 603 minutes = 10:03
  b += std::string("\xE7\xFF", 2);  // 54: -25
  b += "09:38";                     // 56: 603 - 25 = 578 minutes
  b += std::string("\x2B\x00", 2);  // 61: 15 + 25 + 3 = 43
  b += std::string("\xF4\x01", 2);  // 63: 500
  b += "\x01";                      // 65
  b += zeros(10);                   // 66
  b += zeros(2);                    // 76
  b += zeros(2);                    // 78
  b += blanks(4);                   // 80
  b += "Grey Falcon" + blanks(14);  // 84
  b += std::string("\x0F\x00", 2);  // 109: 15
  b += "2";                         // 111 node
  b += "00:00";                     // 112
  b += " 0";                        // 117
  b += "-1";                        // 119
  b += zeros(4);                    // 121
  b += "2";                         // 125 COM2
  b += zeros(2);                    // 126
  return b;
}

// The caller of the stored dialect's golden files, at 2400 bps on COM2 of node 2.
class DropFileFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::makeDirs(t.host("c/DOORS"));
    t.clock.set(DateTime{2026, 12, 20, 10, 3, 7, 0});
    t.environment.set("VELGATE_DROPFILES", "compatible");
    state.nodeNumber = 2;
    setRate(2400);
    state.comPort = 2;
    state.userNumber = 17;
    state.doorName = "TREK";
    state.config.bbsName = "HARBOUR LIGHT BBS";
    state.config.sysopFirstName = "ROBIN";
    state.config.sysopLastName = "ASHFORD";
    state.config.maximusDirectory = "C:\\MAX\\";
    CallerRecord& c = state.caller;
    c.name = "Peter Marsh";
    c.alias = "Grey Falcon";
    c.city = "Halifax, NS";
    c.phone = "902-555-0147";
    c.lastReadMessage = 1234;
    c.timeRemaining = 60;
    c.password = "SECRET99";
    c.timesCalled = 42;
    c.helpLevel = 2;
    c.flags = 0x20;
    c.privilege = 8;
    std::copy(kLastCallDate.begin(), kLastCallDate.end(), c.lastCallDate.begin());
    c.minutesToday = 25;
    c.word166 = 7;
    c.word168 = 3;
    c.screenWidth = 80;
    c.screenLength = 24;
    state.door.name = "TREK";
    state.timeAllowance = 15;
    state.granted = true;
  }

  // The baud argument as the runner reads it: in full, and in 16 bits.
  void setRate(std::int64_t rate) {
    state.baudArgument = rate;
    state.link.rate = rate;
    state.baudRate = static_cast<std::int16_t>(rate);
  }
  void write(DropFileKind kind, std::string_view outputFile) {
    // As start-up works the link out, from the rate and the line of the moment.
    settleCallerLink(t.system, state);
    state.door.doorMode = static_cast<std::uint8_t>(kind);
    state.door.outputFile = outputFile;
    writeDropFile(t.system, state);
  }
  std::string doorFile(std::string_view name) { return testing::readFile(t.host("c/DOORS/" + std::string(name))); }
  std::vector<std::string> lines(DropFileKind kind, std::string_view name) {
    write(kind, "C:\\DOORS\\");
    return splitLines(doorFile(name));
  }

  testing::TestSystem t;
  RunState state;
};

}  // namespace velgate
