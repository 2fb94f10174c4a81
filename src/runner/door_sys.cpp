#include "runner/door_sys.h"

#include <algorithm>

#include "platform/dos_path.h"
#include "platform/dos_text.h"

namespace velgate {

namespace {

// An empty directory stays empty, since a lone backslash would name the root; "C:\MAX" becomes
// "C:\MAX\".
std::string withClosingBackslash(std::string_view directory) {
  std::string s(directory);
  if (!s.empty() && s.back() != '\\' && s.back() != '/') s += '\\';
  return s;
}

void writeDoorSys(System& system, const RunState& state, const DropCaller& d, const std::string& path) {
  const CallerRecord& c = state.caller;
  const std::string lastDate = d.lastCall ? dateText(*d.lastCall) : std::string("01/01/91");
  const std::string lastTime = d.lastCall ? timeText(*d.lastCall) : std::string("00:00");
  DropText w;
  // One digit between "COM" and ":", or the file is taken for another format.
  w.line("COM" + std::to_string(d.port) + ":");
  // Can differ from the rate three lines below: a caller at 14400 gets 19200 here and 14400 there.
  w.line(fossilRate(d));
  w.line("8");
  w.line(state.nodeNumber);
  w.line(d.rate);
  w.line("Y");
  w.line("N");
  w.line("Y");
  w.line("Y");
  w.line(d.name);
  w.line(c.city);
  w.line(c.phone);
  w.line(c.phone);
  w.line(c.password);
  w.line(d.security);
  w.line(c.timesCalled);
  w.line(lastDate);
  w.line(d.seconds);
  w.line(d.minutes);
  w.line(c.graphics() ? "GR" : "NG");
  w.line(c.screenLength);
  w.line(c.helpLevel == 2 ? "Y" : "N");
  w.line("1");
  w.line("1");
  w.line("00/00/00");
  w.line(state.userNumber);
  w.line("X");
  w.line(c.word166);
  w.line(c.word168);
  w.line("0");
  w.line("99999");
  w.line(kNoBirthDate);
  w.line(withClosingBackslash(state.config.maximusDirectory));
  w.line("C:\\MAX\\MISC\\");
  w.line(state.config.sysopFirstName + " " + state.config.sysopLastName);
  w.line(d.name);
  w.line("00:00");
  w.line("N");
  w.line("N");
  w.line("Y");
  w.line("7");
  w.line("0");
  w.line(dateText(d.now));
  w.line(d.logOnClock);
  w.line(lastTime);
  w.line("99999");
  w.line("0");
  w.line("0");
  w.line("0");
  // An empty value still takes up its line; leaving it out would move the two after it.
  w.line("");
  w.line("0");
  w.line("0");
  placeTextDropFile(system, state, path, w);
}

void writeDoor32Sys(System& system, const RunState& state, const DropCaller& d, const std::string& path) {
  DropText w;
  w.line(state.link.commType);
  w.line(state.link.handle);
  w.line(d.rate);
  w.line("Velgate 1.0");
  w.line(state.userNumber);
  w.line(d.name, kDoorKitNameLimit);
  w.line(d.name, kDoorKitNameLimit);
  w.line(d.security);
  w.line(d.minutes);
  w.line(state.caller.graphics() ? "1" : "0");
  w.line(state.nodeNumber);
  placeTextDropFile(system, state, path, w);
}

}  // namespace

std::vector<ExtraDropFile> extraDropFiles(const Environment& environment) {
  std::string value = upperCaseAscii(environment.get("VELGATE_EXTRA_DROPFILES").value_or(""));
  // With all separators turned into blanks, one search finds the end of a name. Two in a row give
  // an empty name, which matches no kind.
  std::replace_if(value.begin(), value.end(), [](char c) { return c == ',' || c == ';' || c == '\t'; }, ' ');
  std::vector<ExtraDropFile> kinds;
  std::size_t at = 0;
  while (at < value.size()) {
    std::size_t end = value.find(' ', at);
    if (end == std::string::npos) end = value.size();
    std::string_view name = std::string_view(value).substr(at, end - at);
    std::optional<ExtraDropFile> kind;
    if (name == "DOOR.SYS") kind = ExtraDropFile::doorSys;
    if (name == "DOOR32.SYS") kind = ExtraDropFile::door32Sys;
    if (kind && std::find(kinds.begin(), kinds.end(), *kind) == kinds.end()) kinds.push_back(*kind);
    at = end + 1;
  }
  return kinds;
}

std::string_view extraDropFileName(ExtraDropFile kind) {
  return kind == ExtraDropFile::doorSys ? "door.sys" : "door32.sys";
}

std::int64_t fossilRate(const DropCaller& caller) {
  // Must come before the table, where rate 0 would match 300.
  if (caller.local) return 0;
  // Has to stay ascending, because the first rate not below the caller's wins: 14400 gives 19200.
  static constexpr std::int64_t kRates[] = {300, 600, 1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200};
  for (std::int64_t rate : kRates)
    if (caller.rate <= rate) return rate;
  return 115200;
}

void writeExtraDropFiles(System& system, const RunState& state) {
  const std::vector<ExtraDropFile> kinds = extraDropFiles(system.environment);
  if (kinds.empty()) return;
  const std::string directory(
      dosDirectoryOf(dropFilePath(system.files, state, dropFileDialect(system.environment))));
  const DropCaller d = dropCaller(state, system.clock.now());
  for (ExtraDropFile kind : kinds) {
    const std::string path = directory + std::string(extraDropFileName(kind));
    if (kind == ExtraDropFile::doorSys)
      writeDoorSys(system, state, d, path);
    else
      writeDoor32Sys(system, state, d, path);
  }
}

}  // namespace velgate
