/*
 * Builds the drop file of a door in the compatible dialect and puts it in place.
 * writeCompatibleDropFile works out the path, takes one clock reading into a DropCaller, and picks
 * the form by doorMode. The text kinds are collected line by line in a DropText and placed whole,
 * so a file is on disk either complete or not at all. The two PCBOARD.SYS kinds start from the
 * stored 128-byte record and have some of its fields overwritten. Because the forms draw name,
 * rate, port and minutes from the same DropCaller, a change in dropCaller shows in several files
 * at once.
 */
#include "runner/drop_files_compatible.h"

#include <algorithm>
#include <utility>

#include "platform/dos_path.h"
#include "platform/dos_text.h"
#include "platform/run_error.h"
#include "runner/mbf.h"

namespace velgate {

namespace {

// The colon counts too, so a bare drive such as "C:" takes the file name directly after it, with
// no "\" put between.
bool separator(char c) { return c == '\\' || c == '/' || c == ':'; }

// Takes off blanks (0x20) at both ends and leaves tabs and inner blanks alone. An empty or
// all-blank text has no first non-blank and gives an empty string before any position is used in
// arithmetic.
std::string trimBlanks(std::string_view text) {
  std::size_t begin = text.find_first_not_of(' ');
  if (begin == std::string_view::npos) return {};
  std::size_t end = text.find_last_not_of(' ');
  return std::string(text.substr(begin, end - begin + 1));
}

// The place of "DORINFO" in a text, in any letter case.
std::size_t findDorinfo(std::string_view text) { return upperCaseAscii(text).find("DORINFO"); }

// A directory text with the separator the file name is put after.
std::string asDirectory(std::string_view text) {
  // An empty directory text becomes the root, so an empty DORINFO output file for node 2 gives
  // "\dorinfo2.def".
  if (text.empty()) return "\\";
  if (separator(text.back())) return std::string(text);
  return std::string(text) + "\\";
}

bool isUpper(char c) { return c >= 'A' && c <= 'Z'; }

// Searches the last path part alone, so a directory called DORINFO is left as it is. With node 12,
// "C:\DOORS\DORINFO1.DEF" splits into "C:\DOORS\", "DORINFO" and "1.DEF"; the node character is
// swapped for C and the rest keeps its spelling, giving "C:\DOORS\DORINFOC.DEF".
std::string dorinfoPathFor(std::string_view outputFile, std::int16_t nodeNumber) {
  const char node = dorinfoNodeCharacter(nodeNumber);
  std::string_view directory = dosDirectoryOf(outputFile);
  std::string_view last = outputFile.substr(directory.size());
  std::size_t at = findDorinfo(last);
  // Only a directory: the file gets the spelling native doors open on a
  // case-sensitive disk, the node letter in capitals as they look for it.
  if (at == std::string_view::npos) return asDirectory(outputFile) + "dorinfo" + node + ".def";
  std::string_view prefix = last.substr(at, 7);
  std::string_view rest = last.substr(at + 7);
  std::string extension;
  // Five characters are one node character and ".DEF", whose spelling is kept. Anything else after
  // the prefix is replaced, and the extension follows the letter case of the prefix's last letter:
  // "DORINFO" gets ".DEF", "dorinfo" gets ".def".
  if (rest.size() == 5 && upperCaseAscii(rest.substr(1)) == ".DEF")
    extension = std::string(rest.substr(1));
  else
    extension = isUpper(prefix.back()) ? ".DEF" : ".def";
  return std::string(directory) + std::string(prefix) + node + extension;
}

// The name a door kit opens for a kind when the output file names a directory.
std::string_view kitFileName(std::uint8_t doorMode) {
  // DORINFO has no entry, as its name depends on the node. The empty result for other values is
  // what knownKind tests, so a new kind needs a name here to be recognised.
  switch (doorMode) {
    case static_cast<std::uint8_t>(DropFileKind::Callinfo): return "callinfo.bbs";
    case static_cast<std::uint8_t>(DropFileKind::Wwiv): return "chain.txt";
    case static_cast<std::uint8_t>(DropFileKind::Pcb12):
    case static_cast<std::uint8_t>(DropFileKind::Pcb14): return "PCBOARD.SYS";
    default: return {};
  }
}

bool knownKind(std::uint8_t doorMode) {
  return doorMode == static_cast<std::uint8_t>(DropFileKind::Dorinfo) || !kitFileName(doorMode).empty();
}

// Fixed-width fields of a PCBOARD.SYS record: cut at the width, blank-filled.
void putField(std::array<std::uint8_t, kPcboardSize>& r, std::size_t at, std::size_t width, std::string_view s) {
  // Nothing checks the range: at + width must stay within the 128 bytes. The furthest field
  // written here is 84 + 25 = 109. No NUL is added, since the blanks fill the field to its end.
  for (std::size_t i = 0; i < width; ++i) r[at + i] = i < s.size() ? static_cast<std::uint8_t>(s[i]) : ' ';
}

// The stored record of the same caller, with the allowance the compatible files carry.
RunState withCompatibleMinutes(const RunState& state, const DropCaller& caller) {
  // Works on a copy, so the stored record builders see the held minutes (600 becomes 546) while
  // the run's own allowance stays as it was. The cast loses nothing, because minutes lies in 0 to
  // 546.
  RunState s = state;
  s.timeAllowance = static_cast<std::int16_t>(caller.minutes);
  return s;
}

void placeBinary(System& system, const RunState& state, const std::string& path,
                 const std::array<std::uint8_t, kPcboardSize>& record) {
  // The DOS error number becomes the code of the run-time error, unlike the text files, where any
  // such failure ends with exit code 3.
  if (int err = putDropFile(system, state, path, asText(record)); err != 0) throw RunError(err, path);
}

}  // namespace

DropFileDialect dropFileDialect(const Environment& environment) {
  std::string value = upperCaseAscii(environment.get("VELGATE_DROPFILES").value_or(""));
  return value == "COMPATIBLE" ? DropFileDialect::compatible : DropFileDialect::stored;
}

// Reads by fixed columns: day at 0, month name at 3, year at 7, hour at 10, minute at 13. That
// takes 15 bytes; what follows, such as ":33" for seconds, is ignored.
std::optional<DateTime> maximusCallDate(std::span<const std::uint8_t> bytes) {
  std::string_view text = asText(bytes);
  if (text.size() < 15) return std::nullopt;
  // A blank in the tens place counts as zero, so " 5" reads as 5. Any other non-digit gives -1,
  // which the range checks below turn into no date.
  auto number = [&](std::size_t at) -> int {
    char hi = text[at], lo = text[at + 1];
    if (hi == ' ') hi = '0';
    if (hi < '0' || hi > '9' || lo < '0' || lo > '9') return -1;
    return (hi - '0') * 10 + (lo - '0');
  };
  DateTime t;
  t.day = number(0);
  t.year = number(7);
  t.hour = number(10);
  t.minute = number(13);
  t.month = 0;
  // Month 0 stands for "no name matched", so the search runs over 1 to 12. Both sides are
  // upper-cased, which lets "jan" match.
  for (int m = 1; m <= 12; ++m)
    if (upperCaseAscii(text.substr(3, 3)) == upperCaseAscii(monthNames[static_cast<std::size_t>(m)])) t.month = m;
  if (text[2] != ' ' || text[6] != ' ' || text[9] != ' ' || text[12] != ':') return std::nullopt;
  if (t.month == 0 || t.day < 1 || t.day > 31 || t.year < 0 || t.hour < 0 || t.hour > 23 || t.minute < 0 ||
      t.minute > 59)
    return std::nullopt;
  // Two-digit years turn at 80: 95 becomes 1995, 80 becomes 1980, and 26 becomes 2026. This has to
  // follow the check for a negative year.
  t.year += t.year >= 80 ? 1900 : 2000;
  return t;
}

std::string dateText(const DateTime& t) {
  return twoDigits(t.month) + "/" + twoDigits(t.day) + "/" + twoDigits(t.year % 100);
}

std::string timeText(const DateTime& t) { return twoDigits(t.hour) + ":" + twoDigits(t.minute); }

// Node 12 gives 'A' + 2 = 'C' and node 35 gives 'A' + 25 = 'Z', the last letter there is.
char dorinfoNodeCharacter(std::int16_t nodeNumber) {
  if (nodeNumber >= 1 && nodeNumber <= 9) return static_cast<char>('0' + nodeNumber);
  if (nodeNumber >= 10 && nodeNumber <= 35) return static_cast<char>('A' + nodeNumber - 10);
  return '1';
}

DropCaller dropCaller(const RunState& state, const DateTime& now) {
  const CallerRecord& c = state.caller;
  DropCaller d;
  // Line breaks are blanked before the trim, so one at either end of the name is taken off as
  // well.
  d.name = trimBlanks(lineSafe(c.displayName()));
  // After the trim a blank can only stand between words. With none found, substr up to npos takes
  // the whole name as the first name and lastName stays empty.
  std::size_t blank = d.name.find(' ');
  d.firstName = d.name.substr(0, blank);
  if (blank != std::string::npos) d.lastName = trimBlanks(std::string_view(d.name).substr(blank));
  // The order matters from here: local follows from the rate, and the port follows from local. A
  // link that is not marked local but has rate 0 is treated as local too.
  d.rate = state.link.local ? 0 : state.link.rate;
  d.local = d.rate <= 0;
  // Held to a single digit because the version 14 record stores the port as one character, '0' +
  // port.
  d.port = d.local ? 0 : (state.comPort >= 1 && state.comPort <= 9 ? state.comPort : 1);
  // 546 minutes are 32760 seconds, which a signed 16-bit number holds; 547 would be 32820, above
  // its limit of 32767.
  d.minutes = std::clamp<int>(state.timeAllowance, 0, kMaxDropMinutes);
  d.seconds = d.minutes * 60;
  d.security = securityText(c);
  // A host BBS's level is a number whose top, 255, is its sysop; a Maximus
  // record has a privilege class and CHAIN.TXT its own pair of levels.
  d.sysop = c.securityLevel ? *c.securityLevel >= 255 : c.privilege == 10;
  // A host level is passed on as it is. Otherwise the level is 255 for a sysop and 50 for others,
  // so the sysop flag must be settled first.
  d.chainSecurity = c.securityLevel ? d.security : std::string(d.sysop ? "255" : "50");
  d.now = now;
  // A day is added before the remainder is taken, so the value cannot go negative: 00:02 gives 2 -
  // 5 + 1440 = 1437, which is 23:57. The date in logOnTime is not moved back; just its clock text
  // is used.
  int logOn = (now.hour * 60 + now.minute - 5 + 24 * 60) % (24 * 60);
  DateTime logOnTime = now;
  logOnTime.hour = logOn / 60;
  logOnTime.minute = logOn % 60;
  d.logOnClock = timeText(logOnTime);
  d.lastCall = maximusCallDate(c.lastCallDate);
  return d;
}

std::string dropFilePath(FileSystem& files, const RunState& state, DropFileDialect dialect) {
  const std::string& outputFile = state.door.outputFile.text();
  const std::uint8_t mode = state.door.doorMode;
  // Comes first because a mode of no kind would otherwise get the output file itself as its path.
  if (!knownKind(mode)) return {};
  const bool dorinfo = mode == static_cast<std::uint8_t>(DropFileKind::Dorinfo);
  if (dialect == DropFileDialect::stored) return dorinfo ? dorinfoPath(outputFile, state.nodeNumber) : outputFile;
  if (dorinfo) return dorinfoPathFor(outputFile, state.nodeNumber);
  // The test for empty guards back(). A closing separator settles the matter without asking the
  // disk, so such a directory need not exist yet; a name without one is looked up.
  if (!outputFile.empty() && (separator(outputFile.back()) || files.isDirectory(outputFile)))
    return asDirectory(outputFile) + std::string(kitFileName(mode));
  return outputFile;
}

std::string_view compatibleCallinfoCode(const DropCaller& caller) {
  // Tested ahead of the table, where a local caller's rate of 0 would fall through to "7", the
  // code for unlisted rates such as 14400.
  if (caller.local) return "5";
  switch (caller.rate) {
    case 300: return "1";
    case 1200: return "2";
    case 2400: return "0";
    case 9600: return "3";
    case 19200: return "4";
    case 38400: return "6";
    default: return "7";
  }
}

std::string pcb12RateText(const DropCaller& caller) {
  if (caller.local) return "Loca";
  // The reader decodes these by their first characters and takes any other
  // text, "3840" included, for 300.
  static constexpr std::pair<std::int64_t, std::string_view> kDecoded[] = {
      {19200, "1920"}, {9600, "9600"}, {4800, "4800"}, {2400, "2400"}, {1200, "1200"}};
  // The table runs from high to low and the first rate not above the caller's wins: 14400 gives
  // "9600" and 115200 gives "1920". Reordering it would give fast callers a slower text.
  for (const auto& [rate, text] : kDecoded)
    if (caller.rate >= rate) return std::string(text);
  return "300 ";
}

std::string pcb14RateText(const DropCaller& caller) {
  // The resize both pads and cuts: 2400 becomes "2400 " and 115200 becomes "11520".
  std::string text = caller.local ? std::string("9600") : std::to_string(caller.rate);
  text.resize(5, ' ');
  return text;
}

std::array<std::uint8_t, kPcboardSize> compatiblePcboard12Record(Clock& clock, const RunState& state,
                                                                 const DropCaller& caller) {
  // The stored builder returns a whole record, so the compatible fields have to be put over it
  // afterwards. Bytes not touched below stay as the stored form has them.
  auto r = pcboard12Record(clock, withCompatibleMinutes(state, caller));
  putField(r, 10, 4, pcb12RateText(caller));
  // Read as text: a CR, LF or Ctrl-Z would cut the name there.
  putField(r, 14, 25, caller.name);
  putField(r, 41, 15, caller.firstName);
  putField(r, 84, 5, caller.logOnClock);
  return r;
}

std::array<std::uint8_t, kPcboardSize> compatiblePcboard14Record(Clock& clock, const RunState& state,
                                                                 const DropCaller& caller) {
  auto r = pcboard14Record(clock, withCompatibleMinutes(state, caller));
  const std::string rate = pcb14RateText(caller);
  putField(r, 13, 5, rate);
  // Two rate fields differ for a local caller: the first holds "9600 ", this one "Local".
  putField(r, 18, 5, caller.local ? std::string("Local") : rate);
  putField(r, 25, 15, caller.firstName);
  putField(r, 84, 25, caller.name);
  // The time the caller's day on line began, on the clock (it may have begun
  // the day before).
  int logOn = caller.now.hour * 60 + caller.now.minute - static_cast<int>(state.caller.minutesToday % (24 * 60));
  // One added day is enough, because the remainder above is at most 1439. At 00:02 with 30 minutes
  // used, -28 becomes 1412, which is 23:32.
  if (logOn < 0) logOn += 24 * 60;
  putField(r, 56, 5, twoDigits(logOn / 60) + ":" + twoDigits(logOn % 60));
  // The field is a single byte, so a node outside 1 to 255 is written as 0 rather than wrapped.
  r[111] = static_cast<std::uint8_t>(state.nodeNumber >= 1 && state.nodeNumber <= 255 ? state.nodeNumber : 0);
  r[125] = static_cast<std::uint8_t>('0' + caller.port);
  return r;
}

void DropText::line(std::string_view text) {
  // The text is cleaned before the CR LF is added; the other way round the line's own ending would
  // be blanked.
  bytes_ += lineSafe(text);
  bytes_ += "\r\n";
}

void DropText::line(std::int64_t number) { line(std::to_string(number)); }

// Cutting before the cleaning is sound because lineSafe replaces one character with one blank and
// so keeps the length.
void DropText::line(std::string_view text, std::size_t limit) { line(text.substr(0, limit)); }

void placeTextDropFile(System& system, const RunState& state, const std::string& dosPath, const DropText& text) {
  if (putDropFile(system, state, dosPath, text.bytes()) != 0)
    throw ProgramExit{3, std::string(kIoErrorPrefix) + dosPath};
}

namespace {

void writeDorinfoFile(System& system, const RunState& state, const DropCaller& d, const std::string& path) {
  const CallerRecord& c = state.caller;
  // Readers go by line position, thirteen lines here, so an empty last name or city still takes up
  // its line.
  DropText w;
  w.line(state.config.bbsName);
  w.line(state.config.sysopFirstName);
  w.line(state.config.sysopLastName);
  w.line("COM" + std::to_string(d.port));
  w.line(std::to_string(d.rate) + " BAUD,N,8,1");
  w.line("0");
  // A one-word name stands where every reader takes the first name from.
  w.line(d.firstName);
  w.line(d.lastName);
  w.line(c.city);
  // "2" would be ANSI to the one kit and more than ANSI to the other.
  w.line(c.graphics() ? "1" : "0");
  w.line(d.security);
  w.line(d.minutes);
  w.line("-1");
  placeTextDropFile(system, state, path, w);
}

void writeCallinfoFile(System& system, const RunState& state, const DropCaller& d, const std::string& path) {
  const CallerRecord& c = state.caller;
  DropText w;
  w.line(d.name);
  w.line(compatibleCallinfoCode(d));
  w.line(c.city);
  w.line(d.security);
  w.line(d.minutes);
  w.line(c.colour() ? "COLOR" : "MONO");
  w.line(c.password);
  w.line("0");
  w.line("5");
  w.line(d.logOnClock);
  // Time first, then date; the lines for the last call and for the connection further down have
  // the date first.
  w.line(timeText(d.now) + " " + dateText(d.now));
  w.line("ABCDEFGH");
  w.line("0");
  w.line("99999");
  w.line("0");
  w.line("99999");
  w.line(c.phone);
  // A last call that cannot be read gets a fixed date, so that the line still holds one in the
  // usual form.
  w.line(d.lastCall ? dateText(*d.lastCall) + " " + timeText(*d.lastCall) : std::string("01/01/91 00:00"));
  w.line(c.helpLevel == 2 ? "EXPERT" : "NOVICE");
  w.line("Xmodem");
  w.line(dateText(d.now));
  w.line(c.timesCalled);
  w.line(c.screenLength);
  w.line(c.lastReadMessage);
  w.line(c.word166);
  w.line(c.word168);
  w.line("8");
  w.line(d.local ? "LOCAL" : "REMOTE");
  w.line("COM" + std::to_string(d.port));
  w.line(kNoBirthDate);
  w.line(d.rate);
  w.line("FALSE");
  w.line("Normal Connection");
  w.line(dateText(d.now) + " " + timeText(d.now));
  w.line(state.nodeNumber);
  w.line("0");
  placeTextDropFile(system, state, path, w);
}

void writeChainFile(System& system, const RunState& state, const DropCaller& d, const std::string& path) {
  const CallerRecord& c = state.caller;
  const char* sysop = d.sysop ? "1" : "0";
  DropText w;
  w.line(state.userNumber);
  w.line(d.name, kDoorKitNameLimit);
  w.line(d.name, kDoorKitNameLimit);
  // The empty line must be written, or the lines after it would move up by one.
  w.line("");
  w.line("25");
  w.line("M");
  w.line("0.0");
  w.line("01/01/91");
  w.line(c.screenWidth);
  w.line(c.screenLength);
  w.line(d.chainSecurity);
  // Readers disagree on which of the two is the sysop's flag.
  w.line(sysop);
  w.line(sysop);
  w.line(c.colour() ? "1" : "0");
  w.line(d.local ? "0" : "1");
  // With the decimals one reader cuts off before it reads the number.
  w.line(std::to_string(d.seconds) + ".00");
  w.line("C:\\MAX\\MISC\\");
  w.line("C:\\MAX\\MISC\\");
  w.line("C:\\MAX\\MAX.LOG");
  w.line(d.rate);
  w.line(d.port);
  w.line(state.config.bbsName);
  w.line(state.config.sysopFirstName + " " + state.config.sysopLastName, kChainSysopNameLimit);
  // The log-on time in seconds since midnight, five minutes back. At 10:03:07 it is (603 - 5) * 60
  // + 7 = 35887; the added day keeps it from going negative just after midnight.
  const int logOn = ((d.now.hour * 60 + d.now.minute - 5) * 60 + d.now.second + 24 * 3600) % (24 * 3600);
  w.line(logOn);
  w.line("300");
  w.line("0");
  w.line(c.word166);
  w.line("0");
  w.line(c.word168);
  w.line("8N1");
  w.line(d.rate);
  placeTextDropFile(system, state, path, w);
}

}  // namespace

void writeCompatibleDropFile(System& system, const RunState& state) {
  // For a mode of no kind the path is empty, but the default branch ends the run before the path
  // is used.
  const std::string path = dropFilePath(system.files, state, DropFileDialect::compatible);
  const DropCaller d = dropCaller(state, system.clock.now());
  switch (state.door.doorMode) {
    case static_cast<std::uint8_t>(DropFileKind::Pcb14):
      placeBinary(system, state, path, compatiblePcboard14Record(system.clock, state, d));
      break;
    case static_cast<std::uint8_t>(DropFileKind::Pcb12):
      placeBinary(system, state, path, compatiblePcboard12Record(system.clock, state, d));
      break;
    case static_cast<std::uint8_t>(DropFileKind::Dorinfo): writeDorinfoFile(system, state, d, path); break;
    case static_cast<std::uint8_t>(DropFileKind::Callinfo): writeCallinfoFile(system, state, d, path); break;
    case static_cast<std::uint8_t>(DropFileKind::Wwiv): writeChainFile(system, state, d, path); break;
    default: throw ProgramExit{200, "", false};
  }
}

}  // namespace velgate
