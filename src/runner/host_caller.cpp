#include "runner/host_caller.h"

#include <algorithm>
#include <array>
#include <span>

#include "platform/dos_path.h"
#include "platform/dos_text.h"
#include "platform/files.h"

namespace velgate {

namespace {

// What the runner takes from a host drop file. Each kind lists the line each
// field stands on; a field a kind does not list keeps its default.
enum class Field : std::uint8_t {
  CommType,      // DOOR32.SYS: 0 local, 1 serial, 2 telnet
  Baud,          // DOOR32.SYS
  Node,          // DOOR32.SYS
  UserNumber,
  RealName,
  Alias,
  FirstName,     // DORINFO: the name in two lines
  LastName,
  City,
  Phone,
  Password,
  Security,
  MinutesLeft,
  Emulation,     // DOOR32.SYS: 0 ASCII, anything else ANSI-capable
  GraphicsMode,  // DOOR.SYS: "GR" or "RIP" for ANSI
  GraphicsFlag,  // DORINFO: "0" for none, anything else ANSI
  TimesCalled,
  PageLength,
  Expert,        // DOOR.SYS: Y/N
  LastDate,      // DOOR.SYS: MM/DD/YY
  LastTime,      // DOOR.SYS: HH:MM
  Uploads,
  Downloads,
  Count
};

struct FieldLine {
  Field field;
  std::size_t line;  // 1-based
};

// Line 2 of DOOR32.SYS, the handle, is not read: the caller's line is the one
// VELGATE_LINE names, so that a number in a file can never make the runner write
// into a descriptor it was not handed for the caller.
constexpr FieldLine kDoor32[] = {
    {Field::CommType, 1},
    {Field::Baud, 3},
    {Field::UserNumber, 5},
    {Field::RealName, 6},
    {Field::Alias, 7},
    {Field::Security, 8},
    {Field::MinutesLeft, 9},
    {Field::Emulation, 10},
    {Field::Node, 11},
};

// Lines 1 to 9 of DOOR.SYS (port, rates, node, sysop switches) are the
// connection, which the runner's arguments give, as for a Maximus caller.
constexpr FieldLine kDoorSys[] = {
    {Field::RealName, 10},
    {Field::City, 11},
    {Field::Phone, 12},  // home phone; 13 is the data phone
    {Field::Password, 14},
    {Field::Security, 15},
    {Field::TimesCalled, 16},
    {Field::LastDate, 17},
    {Field::MinutesLeft, 19},  // 18 has seconds
    {Field::GraphicsMode, 20},
    {Field::PageLength, 21},
    {Field::Expert, 22},
    {Field::UserNumber, 26},
    {Field::Uploads, 28},
    {Field::Downloads, 29},
    {Field::Alias, 36},  // only in the 52-line form
    {Field::LastTime, 45},
};

// Lines 1 to 6 of DORINFO are the BBS, its sysop and the connection: Velgate.cfg
// and the arguments give those.
constexpr FieldLine kDorinfo[] = {
    {Field::FirstName, 7},
    {Field::LastName, 8},
    {Field::City, 9},
    {Field::GraphicsFlag, 10},
    {Field::Security, 11},
    {Field::MinutesLeft, 12},
};

std::span<const FieldLine> fieldLines(HostDropFile kind) {
  switch (kind) {
    case HostDropFile::Door32: return kDoor32;
    case HostDropFile::DoorSys: return kDoorSys;
    case HostDropFile::Dorinfo: return kDorinfo;
  }
  return {};
}

// Defaults for what a file does not say.
constexpr std::uint16_t kNoTimeLimit = 0xFFFF;  // the door's play length alone limits the play
constexpr std::uint8_t kDefaultScreenLength = 24;
constexpr std::uint8_t kDefaultScreenWidth = 80;
constexpr long long kTelnetRate = 38400;  // a remote caller is never taken for a local one

// The field texts of one file: empty where the file has no such line.
struct FieldTexts {
  std::array<std::optional<std::string>, static_cast<std::size_t>(Field::Count)> text;
  const std::optional<std::string>& operator[](Field f) const { return text[static_cast<std::size_t>(f)]; }
};

// A text field: up to a NUL (a binary file holds them), without the blanks a
// writer may pad it with, cut to what the caller record keeps.
std::string fieldText(const std::optional<std::string>& line, std::size_t capacity) {
  if (!line) return {};
  std::string_view s = *line;
  s = s.substr(0, s.find('\0'));
  const char* blanks = " \t\r";
  std::size_t first = s.find_first_not_of(blanks);
  if (first == std::string_view::npos) return {};
  s = s.substr(first, s.find_last_not_of(blanks) - first + 1);
  return std::string(s.substr(0, std::min(s.size(), capacity)));
}

// A number as the door kits read one (atoi): blanks, an optional sign, the digits
// up to the first other character ("2225.78" is 2225); nullopt without digits.
std::optional<long long> fieldNumber(const std::optional<std::string>& line) {
  if (!line) return std::nullopt;
  std::string_view s = *line;
  std::size_t i = s.find_first_not_of(" \t");
  if (i == std::string_view::npos) return std::nullopt;
  bool negative = false;
  if (s[i] == '+' || s[i] == '-') negative = s[i++] == '-';
  if (i >= s.size() || s[i] < '0' || s[i] > '9') return std::nullopt;
  long long value = 0;
  constexpr long long kCap = 1'000'000'000'000LL;  // far beyond every field; no overflow
  for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) value = std::min(kCap, value * 10 + (s[i] - '0'));
  return negative ? -value : value;
}

template <typename T>
T clampTo(long long value, long long low, long long high) {
  return static_cast<T>(std::clamp(value, low, high));
}

std::optional<std::uint16_t> unsignedField(const FieldTexts& t, Field f) {
  auto n = fieldNumber(t[f]);
  if (!n) return std::nullopt;
  return clampTo<std::uint16_t>(*n, 0, 0xFFFF);
}

// Kept to 16 bits as the runner's numeric arguments are.
std::int16_t sixteenBits(long long value) {
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(static_cast<unsigned long long>(value) & 0xFFFFu));
}

bool graphicsOf(HostDropFile kind, const FieldTexts& t) {
  switch (kind) {
    case HostDropFile::Door32: {
      auto mode = fieldNumber(t[Field::Emulation]);
      return mode && *mode != 0;
    }
    case HostDropFile::DoorSys: {
      std::string mode = upperCaseAscii(fieldText(t[Field::GraphicsMode], 8));
      return mode == "GR" || mode == "RIP";
    }
    case HostDropFile::Dorinfo: {
      std::string flag = fieldText(t[Field::GraphicsFlag], 8);
      return !flag.empty() && flag != "0";
    }
  }
  return false;
}

CallerRecord callerOf(HostDropFile kind, const FieldTexts& t) {
  CallerRecord c;
  std::string alias = fieldText(t[Field::Alias], 36);
  std::string realName;
  if (kind == HostDropFile::Dorinfo) {
    // A one-word name stands on line 7 or, as some writers put it, on line 8.
    std::string first = fieldText(t[Field::FirstName], 36), last = fieldText(t[Field::LastName], 36);
    realName = first.empty() || last.empty() ? first + last : first + " " + last;
  } else {
    realName = fieldText(t[Field::RealName], 36);
  }
  // The handle is what the caller logs on with and what the BBS keeps unique;
  // real names may repeat or be left empty. It keys the caller log.
  c.name = (alias.empty() ? realName : alias).substr(0, 36);
  c.alias = alias;
  std::copy_n(c.name.begin(), c.name.size(), c.rawName.begin());
  c.city = fieldText(t[Field::City], 36);
  c.phone = fieldText(t[Field::Phone], 15);
  c.password = fieldText(t[Field::Password], 16);
  if (auto level = fieldNumber(t[Field::Security])) c.securityLevel = clampTo<std::uint16_t>(*level, 0, 0xFFFF);
  c.timeRemaining = unsignedField(t, Field::MinutesLeft).value_or(kNoTimeLimit);
  if (graphicsOf(kind, t)) c.flags = 0x20;
  c.timesCalled = unsignedField(t, Field::TimesCalled).value_or(0);
  c.screenLength = kDefaultScreenLength;
  if (auto rows = fieldNumber(t[Field::PageLength])) c.screenLength = clampTo<std::uint8_t>(*rows, 0, 255);
  c.screenWidth = kDefaultScreenWidth;
  c.helpLevel = upperCaseAscii(fieldText(t[Field::Expert], 1)) == "Y" ? 2 : 0;
  // As Wildcat's last-call line reads: "MM/DD/YY HH:MM", the rest NUL as in a user record.
  std::string lastCall = fieldText(t[Field::LastDate], 8);
  std::string lastTime = fieldText(t[Field::LastTime], 5);
  if (!lastCall.empty() && !lastTime.empty()) lastCall += " " + lastTime;
  std::copy_n(lastCall.begin(), std::min(lastCall.size(), c.lastCallDate.size()), c.lastCallDate.begin());
  c.word166 = unsignedField(t, Field::Uploads).value_or(0);
  c.word168 = unsignedField(t, Field::Downloads).value_or(0);
  return c;
}

}  // namespace

std::optional<CallerSource> parseCallerSource(std::string_view setting) {
  struct Kind {
    std::string_view word;
    HostDropFile kind;
  };
  static constexpr Kind kKinds[] = {
      {"door32", HostDropFile::Door32}, {"doorsys", HostDropFile::DoorSys}, {"dorinfo", HostDropFile::Dorinfo}};
  std::size_t colon = setting.find(':');
  if (colon == std::string_view::npos || colon + 1 == setting.size()) return std::nullopt;
  for (const Kind& k : kKinds)
    if (sameNameIgnoringCase(setting.substr(0, colon), k.word))
      return CallerSource{k.kind, std::string(setting.substr(colon + 1))};
  return std::nullopt;
}

std::string pathForNode(std::string_view path, std::int16_t nodeArgument) {
  std::string out;
  for (std::size_t i = 0; i < path.size(); ++i) {
    if (path[i] == '%' && i + 1 < path.size() && path[i + 1] == 'n') {
      out += std::to_string(nodeArgument);
      ++i;
    } else {
      out += path[i];
    }
  }
  return out;
}

std::size_t linesRead(HostDropFile kind) {
  std::size_t last = 0;
  for (const FieldLine& f : fieldLines(kind)) last = std::max(last, f.line);
  return last;
}

HostCaller decodeHostCaller(HostDropFile kind, const std::vector<std::string>& lines) {
  FieldTexts t;
  for (const FieldLine& f : fieldLines(kind))
    if (f.line <= lines.size()) t.text[static_cast<std::size_t>(f.field)] = lines[f.line - 1];

  HostCaller h;
  h.caller = callerOf(kind, t);
  if (auto user = fieldNumber(t[Field::UserNumber])) h.userNumber = sixteenBits(*user);
  if (auto comm = fieldNumber(t[Field::CommType])) {
    auto baud = fieldNumber(t[Field::Baud]).value_or(0);
    if (*comm == 0) {
      h.baudRate = 0;
      h.rate = 0;
    } else {
      // A rate of 0 would tell every drop file that the caller sits at the console.
      constexpr long long kHighestRate = 0x7FFFFFFF;
      h.rate = baud > 0 ? std::min(baud, kHighestRate) : kTelnetRate;
      std::int16_t rate = sixteenBits(*h.rate);
      h.baudRate = rate != 0 ? rate : sixteenBits(kTelnetRate);
    }
  }
  if (auto node = fieldNumber(t[Field::Node]); node && *node >= 1 && *node <= 0x7FFF)
    h.nodeNumber = static_cast<std::int16_t>(*node);
  return h;
}

void readHostCaller(System& system, RunState& state, const CallerSource& source) {
  std::string path = pathForNode(source.path, state.nodeArgument);
  int err = 0;
  auto file = system.files.tryOpen(path, OpenMode::Read, &err);
  if (!file) {
    FailureDetail detail = fileFailure(system.files, path, err);
    detail.note = "the caller file named by " + std::string(kCallerSetting) + ": " + source.path;
    throw ProgramExit{2, "Lastuser.bbs file not found", true, detail};
  }
  TextReader reader(std::move(*file));
  std::vector<std::string> lines;
  const std::size_t wanted = linesRead(source.kind);
  std::string line;
  while (lines.size() < wanted && reader.readLine(line)) lines.push_back(line);
  reader.close();

  HostCaller h = decodeHostCaller(source.kind, lines);
  state.caller = std::move(h.caller);
  if (h.userNumber) state.userNumber = *h.userNumber;
  if (h.baudRate) state.baudRate = *h.baudRate;
  if (h.rate) state.link.rate = *h.rate;
  if (h.nodeNumber) state.nodeNumber = *h.nodeNumber;
  system.log().set("caller", state.caller.name);
  system.log().set("node", state.nodeNumber);
}

}  // namespace velgate
