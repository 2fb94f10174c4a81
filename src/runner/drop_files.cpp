#include "runner/drop_files.h"

#include <algorithm>
#include <utility>

#include "platform/dos_text.h"
#include "platform/run_error.h"
#include "runner/mbf.h"

namespace velgate {

namespace {

std::string num(long long n) { return std::to_string(n); }

CreateOptions dropFileOptions() {
  CreateOptions o;
  o.permissions = kDropFilePermissions;
  return o;
}

// A text drop file, created anew; failing that, the run ends with exit code 3.
TextWriter createTextFile(System& system, const std::string& dosPath) {
  int err = 0;
  auto file = system.files.tryCreate(dosPath, dropFileOptions(), &err);
  if (!file) throw ProgramExit{3, std::string(kIoErrorPrefix) + dosPath, true, fileFailure(system.files, dosPath, err)};
  // An old file being replaced keeps its own mode through the create; a file
  // system without permission bits gives no choice, so that refusal is let pass.
  file->setPermissions(kDropFilePermissions);
  return TextWriter(std::move(*file));
}

void line(TextWriter& w, std::string_view text) { w.writeLine(lineSafe(text)); }

// The display name before its first blank; empty when it holds none.
std::string firstWord(const std::string& name) {
  std::size_t blank = name.find(' ');
  return blank == std::string::npos ? std::string() : name.substr(0, blank);
}

// PCBOARD.SYS: fixed-width fields at fixed offsets; whatever no field sets is 0.
struct PcbRecord {
  std::array<std::uint8_t, kPcboardSize> bytes{};

  // Cut at the width, filled up to it with blanks.
  void text(std::size_t at, std::size_t width, std::string_view s) {
    for (std::size_t i = 0; i < width; ++i) bytes[at + i] = i < s.size() ? static_cast<std::uint8_t>(s[i]) : ' ';
  }
  void word(std::size_t at, int value) { putI16(Bytes(bytes), at, static_cast<std::int16_t>(value)); }
  void byte(std::size_t at, int value) { bytes[at] = static_cast<std::uint8_t>(value); }
  void mbf(std::size_t at, double value) {
    auto m = mbfSingle(value);
    std::copy(m.begin(), m.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
  }
};

std::optional<std::string_view> pcb12Rate(std::int16_t baudRate) {
  switch (baudRate) {
    case 0: return "Loca";
    case 300: return "300 ";
    case 1200: return "1200";
    case 2400: return "2400";
    case 4800: return "4800";
    case 9600: return "9600";
    default: return std::nullopt;
  }
}

std::optional<std::string_view> pcb14Rate(std::int16_t baudRate) {
  switch (baudRate) {
    case 300: return "300  ";
    case 1200: return "1200 ";
    case 2400: return "2400 ";
    case 4800: return "4800 ";
    case 0:
    case 9600: return "9600 ";
    default: return std::nullopt;
  }
}

// Two characters of a clock part: its decimal text cut to two, with a "0" in
// front of the values 0 to 9; a negative value, seen unsigned, gets none.
std::string clockPart(std::int16_t value) {
  std::string s = num(value).substr(0, 2);
  return static_cast<std::uint16_t>(value) < 10 ? "0" + s : s;
}

void writePcboard(System& system, const RunState& state, const std::array<std::uint8_t, kPcboardSize>& record) {
  const std::string& path = state.door.outputFile.text();
  int err = 0;
  auto file = system.files.tryCreate(path, dropFileOptions(), &err);
  if (!file) throw RunError(err, path);
  file->setPermissions(kDropFilePermissions);
  file->writeAt(0, record);
  file->close();
}

}  // namespace

std::string dorinfoPath(std::string_view outputFile, std::int16_t nodeNumber) {
  std::string path = upperCaseAscii(outputFile.substr(0, std::min<std::size_t>(outputFile.size(), 42)));
  std::size_t at = path.find("DORINFO");
  if (at != std::string::npos) path.resize(at);
  if (path.empty() || path.back() != '\\') path += '\\';
  path += "DORINFO";
  path += num(nodeNumber).front();
  path += ".DEF";
  if (path.size() > 42) path.resize(42);
  return path;
}

std::optional<std::string_view> callinfoBaudCode(std::int16_t baudRate) {
  switch (baudRate) {
    case 0: return "5";
    case 300: return "1";
    case 1200: return "2";
    case 2400: return "0";
    case 9600: return "3";
    default: return std::nullopt;
  }
}

std::string lineSafe(std::string_view text) {
  std::string s(text);
  std::replace_if(s.begin(), s.end(), [](char c) { return c == '\r' || c == '\n' || c == '\x1A'; }, ' ');
  return s;
}

void writeDorinfo(System& system, const RunState& state) {
  const CallerRecord& c = state.caller;
  const std::string& name = c.displayName();
  std::size_t blank = name.find(' ');
  TextWriter w = createTextFile(system, dorinfoPath(state.door.outputFile.text(), state.nodeNumber));
  line(w, state.config.bbsName);
  line(w, state.config.sysopFirstName);
  line(w, state.config.sysopLastName);
  line(w, state.baudRate == 0 ? std::string("COM0") : "COM" + num(state.comPort));
  line(w, num(state.baudRate) + " BAUD,N,8,1");
  line(w, "0");
  line(w, blank == std::string::npos ? std::string() : name.substr(0, blank));
  line(w, blank == std::string::npos ? name : name.substr(blank + 1));
  line(w, c.city);
  line(w, c.graphics() ? "1" : "0");
  line(w, privilegeText(c.privilege));
  line(w, num(state.timeAllowance));
  line(w, "1");
  w.close();
}

void writeCallinfo(System& system, const RunState& state) {
  const CallerRecord& c = state.caller;
  TextWriter w = createTextFile(system, state.door.outputFile.text());
  line(w, c.displayName());
  auto code = callinfoBaudCode(state.baudRate);
  if (!code) {
    // The door finds the file begun; the first line must be on disk before the run ends.
    w.close();
    throw ProgramExit{200, "Speed Error 200, " + num(state.baudRate) + " Bauds", true,
                      FailureDetail{{}, 0, 0, "CALLINFO.BBS has no code for this rate"}};
  }
  line(w, *code);
  line(w, c.city);
  line(w, privilegeText(c.privilege));
  line(w, num(state.timeAllowance));
  line(w, c.colour() ? "COLOR" : "MONO");
  line(w, c.password);
  line(w, "0");
  line(w, "5");
  line(w, loginClockText(system.clock));
  line(w, stampText(system.clock));
  line(w, "ABCDEFGH");
  line(w, "0");
  line(w, "99999");
  line(w, "0");
  line(w, "99999");
  line(w, c.phone);
  // Exactly the bytes of the user record, NUL bytes and all.
  w.writeLine(asText(c.lastCallDate));
  line(w, c.helpLevel == 2 ? "EXPERT" : "NOVICE");
  line(w, "Xmodem");
  line(w, stampText(system.clock).substr(6, 8));
  line(w, num(c.timesCalled));
  line(w, num(c.screenLength));
  line(w, num(c.lastReadMessage));
  line(w, num(c.word166));
  line(w, num(c.word168));
  line(w, "0");
  line(w, state.baudRate > 0 ? "REMOTE" : "LOCAL");
  line(w, "COM" + num(state.comPort));
  line(w, *code);
  line(w, "FALSE");
  line(w, "Normal Connection");
  line(w, "01/02/94 01:20");
  line(w, "0");
  line(w, num(state.nodeNumber));
  w.close();
}

void writeChainTxt(System& system, const RunState& state) {
  const CallerRecord& c = state.caller;
  TextWriter w = createTextFile(system, state.door.outputFile.text());
  line(w, num(state.userNumber));
  line(w, c.displayName());
  line(w, c.displayName());
  line(w, "");
  line(w, "25");
  line(w, "M");
  line(w, "0.0");
  line(w, "01/01/91");
  line(w, num(c.screenWidth));
  line(w, num(c.screenLength));
  line(w, c.privilege == 10 ? "255" : "50");
  line(w, c.privilege == 10 ? "1" : "0");
  line(w, "0");
  line(w, c.colour() ? "1" : "0");
  line(w, state.baudRate == 0 ? "0" : "1");
  // Seconds in the 16-bit arithmetic that doors reading this line expect.
  line(w, num(static_cast<std::int16_t>(state.timeAllowance * 60)));
  line(w, "C:\\MAX\\MISC\\");
  line(w, "C:\\MAX\\MISC\\");
  line(w, "C:\\MAX\\MAX.LOG");
  line(w, num(state.baudRate));
  line(w, num(state.comPort));
  line(w, "MAXIMUS-CBCS");
  line(w, state.config.sysopFirstName + " " + state.config.sysopLastName);
  w.close();
}

std::array<std::uint8_t, kPcboardSize> pcboard12Record(Clock& clock, const RunState& state) {
  const CallerRecord& c = state.caller;
  DateTime now = clock.now();
  double secondsToday = now.hour * 3600 + now.minute * 60 + now.second;
  PcbRecord r;
  r.text(0, 2, "-1");
  r.text(2, 2, " 0");
  r.text(4, 2, "-1");
  r.text(6, 2, "-1");
  r.text(8, 2, "");
  if (auto rate = pcb12Rate(state.baudRate)) r.text(10, 4, *rate);
  r.text(14, 25, c.displayName());
  r.text(39, 2, "");
  r.text(41, 15, firstWord(c.displayName()));
  r.text(56, 2, c.graphics() ? "-1" : " 0");
  r.text(58, 12, c.password);
  r.word(70, 1);
  r.mbf(72, secondsToday);
  r.mbf(76, state.timeAllowance * 60);
  r.mbf(80, secondsToday);
  r.text(84, 5, loginClockText(clock));
  r.word(89, 0);
  r.text(91, 18, "");
  r.word(119, 1);
  r.text(121, 4, "");
  r.text(125, 2, " 0");
  r.text(127, 1, "A");
  return r.bytes;
}

std::array<std::uint8_t, kPcboardSize> pcboard14Record(Clock& clock, const RunState& state) {
  const CallerRecord& c = state.caller;
  DateTime now = clock.now();
  auto minutesNow = static_cast<std::int16_t>(now.hour * 60 + now.minute);
  auto minusToday = static_cast<std::int16_t>(-c.minutesToday);
  auto logOn = static_cast<std::int16_t>(minutesNow + minusToday);
  auto logOnHours = static_cast<std::int16_t>(logOn / 60);
  auto logOnMinutes = static_cast<std::int16_t>(logOn - 60 * logOnHours);
  PcbRecord r;
  r.text(0, 2, "-1");
  r.text(2, 2, " 0");
  r.text(4, 2, "-1");
  r.text(6, 2, "-1");
  r.text(8, 1, "");
  r.text(9, 2, " 0");
  r.text(11, 1, c.graphics() ? "Y" : "N");
  r.text(12, 1, "A");
  auto rate = pcb14Rate(state.baudRate);
  if (rate) r.text(13, 5, *rate);
  if (state.baudRate == 0)
    r.text(18, 5, "Local");
  else if (rate)
    r.text(18, 5, *rate);
  r.word(23, 1);
  r.text(25, 15, firstWord(c.displayName()));
  r.text(40, 12, c.password);
  r.word(52, minutesNow);
  r.word(54, minusToday);
  r.text(56, 5, clockPart(logOnHours) + ":" + clockPart(logOnMinutes));
  r.word(61, state.timeAllowance + c.minutesToday + 3);
  r.word(63, 500);
  r.byte(65, 1);
  r.word(76, 0);
  r.word(78, 0);
  r.text(80, 4, "");
  r.text(84, 25, c.displayName());
  r.word(109, state.timeAllowance);
  r.byte(111, 48 + state.nodeNumber);
  r.text(112, 5, "00:00");
  r.text(117, 2, " 0");
  r.text(119, 2, "-1");
  r.byte(125, state.baudRate == 0 ? '0' : 48 + state.comPort);
  return r.bytes;
}

void writePcboard12(System& system, const RunState& state) {
  writePcboard(system, state, pcboard12Record(system.clock, state));
}

void writePcboard14(System& system, const RunState& state) {
  writePcboard(system, state, pcboard14Record(system.clock, state));
}

void writeDropFile(System& system, RunState& state) {
  switch (state.door.doorMode) {
    case static_cast<std::uint8_t>(DropFileKind::Pcb14): writePcboard14(system, state); break;
    case static_cast<std::uint8_t>(DropFileKind::Pcb12): writePcboard12(system, state); break;
    case static_cast<std::uint8_t>(DropFileKind::Dorinfo): writeDorinfo(system, state); break;
    case static_cast<std::uint8_t>(DropFileKind::Callinfo): writeCallinfo(system, state); break;
    case static_cast<std::uint8_t>(DropFileKind::Wwiv): writeChainTxt(system, state); break;
    default:
      throw ProgramExit{200, "", false,
                        FailureDetail{{}, 0, 0, "the door's drop-file kind is " + num(state.door.doorMode) +
                                                    ", none of 0 to 4 (PCB 14, PCB 12, Dorinfo, Callinfo, WWIV)"}};
  }
}

}  // namespace velgate
