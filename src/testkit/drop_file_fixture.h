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
