#include "runner/drop_files.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "platform/dos_path.h"
#include "platform/dos_text.h"
#include "platform/run_error.h"
#include "runner/mbf.h"

namespace velgate {

namespace {

std::string num(long long n) { return std::to_string(n); }

// The name of the new file a drop file is written to beside its place before it
// is renamed there: the node's own, so nodes writing one door's file never meet.
std::string dropFileTempName(std::int16_t nodeNumber) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "dp%05u$.tmp", static_cast<unsigned>(static_cast<std::uint16_t>(nodeNumber)));
  return buf;
}

// The host directory of a host path, without its last separator ("/" for the root).
std::string hostDirectoryOf(const std::string& hostPath) {
  std::size_t slash = hostPath.find_last_of('/');
  if (slash == std::string::npos) return {};
  return slash == 0 ? std::string("/") : hostPath.substr(0, slash);
}

// A drop file carries the caller's password. It is written whole to a new file
// of the runner's own beside its place (created exclusively, never through a
// link, mode 0600) and then renamed over the name: whatever stood there, a
// symbolic link or another user's readable file, is replaced, never written
// through, and a failing write leaves the old file as it was. The name keeps
// the spelling it already has on disk. 0, or the DOS error number when the
// file cannot be made or put there (and what failed, in `failedAt`); a failing
// write is a run-time error.
int placeDropFile(System& system, const RunState& state, const std::string& dosPath, std::string_view bytes,
                  FailureDetail& failedAt) {
  FileSystem& files = system.files;
  if (dosPath.empty()) {
    failedAt = FailureDetail{files.resolve(dosPath), 0, dos::kAccessDenied,
                             "the door's Output File is empty: it names no drop file"};
    return dos::kAccessDenied;
  }
  if (dosDirectoryOf(dosPath).size() == dosPath.size()) {
    failedAt = FailureDetail{files.resolve(dosPath), 0, dos::kAccessDenied,
                             "the door's Output File ends in a separator: it names a directory, not a drop file"};
    return dos::kAccessDenied;
  }
  if (files.isDirectory(dosPath)) {
    failedAt = FailureDetail{files.resolve(dosPath), 0, dos::kAccessDenied, "a directory stands at the drop file's name"};
    return dos::kAccessDenied;
  }
  const std::string temp = std::string(dosDirectoryOf(dosPath)) + dropFileTempName(state.nodeNumber);
  ReplaceOptions options;
  options.exactPermissions = kDropFilePermissions;
  // Made for this entry and read at once by the door: whole is enough (see ReplaceOptions).
  options.durable = false;
  // A leftover of this name is from a run of this node that never ended: only this node uses it.
  options.ownTemporaryName = true;
  int err = 0;
  auto file = FileReplacement::begin(files, dosPath, temp, options, &err);
  if (!file) {
    // The sysop looks for the drop file's own name; the new file beside it is
    // where the system said no.
    FailureDetail tried = fileFailure(files, temp, err);
    const std::string directory = hostDirectoryOf(tried.path);
    std::string note = "written first to " + tried.path;
    if (!directory.empty() && !files.isDirectory(directory))
      note = "the directory " + directory + " does not exist (" + note + ")";
    failedAt = FailureDetail{files.resolve(dosPath), tried.osError, err, note};
    return err;
  }
  file->write(asBytes(bytes));
  if (int renamed = file->commit(); renamed != 0) {
    failedAt = fileFailure(files, temp, renamed);
    failedAt.note = "renaming it over " + files.resolve(dosPath);
    return renamed;
  }
  return 0;
}

// A text drop file: DOS lines, put in place whole; failing that, the run ends
// with exit code 3.
class TextDropFile {
 public:
  TextDropFile(System& system, const RunState& state, std::string dosPath)
      : system_(system), state_(state), path_(std::move(dosPath)) {}
  void line(std::string_view text) { raw(lineSafe(text)); }
  // Exactly these bytes, then CR LF.
  void raw(std::string_view text) {
    bytes_ += text;
    bytes_ += "\r\n";
  }
  void place() {
    FailureDetail failedAt;
    if (placeDropFile(system_, state_, path_, bytes_, failedAt) != 0)
      throw ProgramExit{3, std::string(kIoErrorPrefix) + path_, true, failedAt};
  }

 private:
  System& system_;
  const RunState& state_;
  std::string path_;
  std::string bytes_;
};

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
  FailureDetail failedAt;
  if (int err = placeDropFile(system, state, path, asText(record), failedAt); err != 0)
    throw RunError(err, path, failedAt.osError);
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
  TextDropFile w(system, state, dorinfoPath(state.door.outputFile.text(), state.nodeNumber));
  w.line(state.config.bbsName);
  w.line(state.config.sysopFirstName);
  w.line(state.config.sysopLastName);
  w.line(state.baudRate == 0 ? std::string("COM0") : "COM" + num(state.comPort));
  w.line(num(state.baudRate) + " BAUD,N,8,1");
  w.line("0");
  w.line(blank == std::string::npos ? std::string() : name.substr(0, blank));
  w.line(blank == std::string::npos ? name : name.substr(blank + 1));
  w.line(c.city);
  w.line(c.graphics() ? "1" : "0");
  w.line(securityText(c));
  w.line(num(state.timeAllowance));
  w.line("1");
  w.place();
}

void writeCallinfo(System& system, const RunState& state) {
  const CallerRecord& c = state.caller;
  TextDropFile w(system, state, state.door.outputFile.text());
  w.line(c.displayName());
  auto code = callinfoBaudCode(state.baudRate);
  if (!code) {
    // The door finds the file begun; the first line must be on disk before the run ends.
    w.place();
    throw ProgramExit{200, "Speed Error 200, " + num(state.baudRate) + " Bauds", true,
                      FailureDetail{{}, 0, 0, "CALLINFO.BBS has no code for this rate"}};
  }
  w.line(*code);
  w.line(c.city);
  w.line(securityText(c));
  w.line(num(state.timeAllowance));
  w.line(c.colour() ? "COLOR" : "MONO");
  w.line(c.password);
  w.line("0");
  w.line("5");
  w.line(loginClockText(system.clock));
  w.line(stampText(system.clock));
  w.line("ABCDEFGH");
  w.line("0");
  w.line("99999");
  w.line("0");
  w.line("99999");
  w.line(c.phone);
  // Exactly the bytes of the user record, NUL bytes and all.
  w.raw(asText(c.lastCallDate));
  w.line(c.helpLevel == 2 ? "EXPERT" : "NOVICE");
  w.line("Xmodem");
  w.line(stampText(system.clock).substr(6, 8));
  w.line(num(c.timesCalled));
  w.line(num(c.screenLength));
  w.line(num(c.lastReadMessage));
  w.line(num(c.word166));
  w.line(num(c.word168));
  w.line("0");
  w.line(state.baudRate > 0 ? "REMOTE" : "LOCAL");
  w.line("COM" + num(state.comPort));
  w.line(*code);
  w.line("FALSE");
  w.line("Normal Connection");
  w.line("01/02/94 01:20");
  w.line("0");
  w.line(num(state.nodeNumber));
  w.place();
}

void writeChainTxt(System& system, const RunState& state) {
  const CallerRecord& c = state.caller;
  TextDropFile w(system, state, state.door.outputFile.text());
  w.line(num(state.userNumber));
  w.line(c.displayName());
  w.line(c.displayName());
  w.line("");
  w.line("25");
  w.line("M");
  w.line("0.0");
  w.line("01/01/91");
  w.line(num(c.screenWidth));
  w.line(num(c.screenLength));
  if (c.securityLevel) {
    // A host BBS's level as it is; 255, the top of the range, is its sysop. Doors
    // disagree on which of the two flag lines is the sysop's, so both say it.
    const char* sysop = *c.securityLevel >= 255 ? "1" : "0";
    w.line(num(*c.securityLevel));
    w.line(sysop);
    w.line(sysop);
  } else {
    w.line(c.privilege == 10 ? "255" : "50");
    w.line(c.privilege == 10 ? "1" : "0");
    w.line("0");
  }
  w.line(c.colour() ? "1" : "0");
  w.line(state.baudRate == 0 ? "0" : "1");
  // Seconds in the 16-bit arithmetic that doors reading this line expect.
  w.line(num(static_cast<std::int16_t>(state.timeAllowance * 60)));
  w.line("C:\\MAX\\MISC\\");
  w.line("C:\\MAX\\MISC\\");
  w.line("C:\\MAX\\MAX.LOG");
  w.line(num(state.baudRate));
  w.line(num(state.comPort));
  w.line("MAXIMUS-CBCS");
  w.line(state.config.sysopFirstName + " " + state.config.sysopLastName);
  w.place();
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

int putDropFile(System& system, const RunState& state, const std::string& dosPath, std::string_view bytes) {
  FailureDetail failedAt;
  int err = placeDropFile(system, state, dosPath, bytes, failedAt);
  if (err != 0) system.log().warning("a drop file could not be written", failedAt);
  return err;
}

std::string storedRateProblem(const RunState& state) {
  const std::int64_t rate = state.link.local ? 0 : state.link.rate;
  const std::int16_t stored = state.baudRate;
  const std::string given = num(rate);
  switch (state.door.doorMode) {
    case static_cast<std::uint8_t>(DropFileKind::Dorinfo):
    case static_cast<std::uint8_t>(DropFileKind::Wwiv): {
      if (rate == stored) return {};
      const char* kind = state.door.doorMode == static_cast<std::uint8_t>(DropFileKind::Wwiv) ? "CHAIN.TXT" : "DORINFO";
      return "the caller's rate " + given + " does not fit " + kind + " as stored, which writes it as " +
             num(stored) + (stored == 0 ? " (a local caller)" : "");
    }
    case static_cast<std::uint8_t>(DropFileKind::Callinfo):
      if (rate == stored && callinfoBaudCode(stored)) return {};
      return "the caller's rate " + given +
             " does not fit CALLINFO.BBS as stored, which has no code for it: the run ends with \"Speed Error 200\"";
    case static_cast<std::uint8_t>(DropFileKind::Pcb12):
      if (rate == stored && pcb12Rate(stored)) return {};
      return "the caller's rate " + given +
             " does not fit PCBOARD.SYS version 12 as stored, which has no text for it: its rate field is zero bytes";
    case static_cast<std::uint8_t>(DropFileKind::Pcb14):
      if (rate == stored && pcb14Rate(stored)) return {};
      return "the caller's rate " + given +
             " does not fit PCBOARD.SYS version 14 as stored, which has no text for it: its rate fields are zero "
             "bytes";
    default: return {};
  }
}

void writeStoredDropFile(System& system, RunState& state) {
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
