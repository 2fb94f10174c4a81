#pragma once
// The values one run of the runner works with, and the caller record it reads
// from Maximus' lastuser.bbs.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/bytes.h"
#include "platform/clock.h"
#include "platform/program_exit.h"
#include "shared/door_record.h"
#include "shared/system_config.h"

namespace velgate {

// Where a Maximus put the caller's fields. Maximus 2 and the DOS Maximus 3
// write the record packed (Maximus 3's record is 460 bytes); the Unix port
// writes it as its compiler lays the structure out on x86-64, 468 bytes, with
// every field from offset 131 on one or two bytes further on.
enum class CallerLayout { maximus2, maximus3Dos, maximus3Unix };

// The layout of a caller file of `fileSize` bytes.
CallerLayout callerLayoutOfSize(std::int64_t fileSize);

struct CallerRecord {
  static constexpr std::size_t kSize = 180;
  static constexpr std::int64_t kMaximus3DosSize = 460;
  static constexpr std::int64_t kMaximus3UnixSize = 468;
  // Maximus 3's video modes: plain text, ANSI, AVATAR.
  static constexpr std::uint8_t kVideoAnsi = 1, kVideoAvatar = 2;
  // In Maximus 3's first flag byte: the password field holds an MD5 digest.
  static constexpr std::uint8_t kPasswordEncrypted = 0x40;
  static constexpr std::size_t kLastCallDateSize = 19;

  std::string name;      // up to 36 characters, cut at the first NUL
  std::array<std::uint8_t, 36> rawName{};  // the name array exactly as stored
  std::string city;      // 36
  std::string alias;     // 21
  std::string phone;     // 15
  std::uint16_t lastReadMessage = 0;
  std::uint16_t timeRemaining = 0;
  std::string password;  // 16
  std::uint16_t timesCalled = 0;
  std::int16_t helpLevel = 0;
  std::uint8_t flags = 0;
  std::int16_t privilege = 0;
  std::array<std::uint8_t, kLastCallDateSize> lastCallDate{};
  std::uint16_t minutesToday = 0;
  std::uint16_t word166 = 0;  // CALLINFO line 25
  std::uint16_t word168 = 0;  // CALLINFO line 26
  std::uint8_t screenWidth = 0;
  std::uint8_t screenLength = 0;
  // A host BBS's drop file carries a security level, a number, where a Maximus
  // record has a privilege class; set only for a caller taken from such a file.
  std::optional<std::uint16_t> securityLevel;
  // Maximus 3 keeps the caller's graphics in its video mode and seldom sets
  // the flag bit; none for other records.
  std::optional<std::uint8_t> video;

  // The first kSize bytes of a record in `layout`. An encrypted password (a
  // binary digest) is read as none: no drop file may carry it.
  static CallerRecord decode(std::span<const std::uint8_t, kSize> record,
                             CallerLayout layout = CallerLayout::maximus2);

  bool videoGraphics() const { return video && (*video == kVideoAnsi || *video == kVideoAvatar); }
  bool graphics() const { return (flags & 0x20) != 0 || videoGraphics(); }
  bool colour() const { return (flags & 0x24) != 0 || videoGraphics(); }
  // alias when it is not empty, otherwise name
  const std::string& displayName() const { return alias.empty() ? name : alias; }
};

// 2 -> "30", 8 -> "80", 10 -> "100", anything else -> "5".
std::string_view privilegeText(std::int16_t privilege);

// The security level a drop file carries: a host BBS's number as it is, else the
// privilege text of the Maximus class.
std::string securityText(const CallerRecord& caller);

// The caller's entry in a door's caller log (50 bytes).
struct DoorUserEntry {
  static constexpr std::size_t kSize = 50;
  std::array<std::uint8_t, 36> callerName{};  // length byte 35, then 35 raw bytes of the name array
  std::uint16_t lastMonth = 0, lastDay = 0, lastHour = 0, lastMinute = 0;
  std::int32_t totalPlays = 0;
  std::int16_t playsToday = 0;

  static DoorUserEntry fresh(const CallerRecord& caller);
  static DoorUserEntry decode(std::span<const std::uint8_t, kSize> entry);
  std::array<std::uint8_t, kSize> encode() const;
  // callerName's text up to its first NUL (at most 35 characters)
  std::string key() const;
  bool isFresh() const { return lastMonth == 0 && lastDay == 0; }
};

// The runner's message for a file it cannot open, followed directly by the file's name.
inline constexpr std::string_view kIoErrorPrefix = "An I/O error has occured trying to read/write the file :";

// The exit code of a run whose caller is gone: the BBS hung up (SIGHUP, or
// SIGTERM), the line took nothing for the stall limit, or a connection the
// runner was to make was refused. 129 is what a shell reports for a program a
// hang-up ended, which is what the BBS would have seen without the runner.
inline constexpr int kLostCarrierExit = 129;


// How the caller is connected, worked out once at start-up from the arguments
// or the host BBS's drop file, so that every drop-file kind and dialect says
// the same of one caller.
struct CallerLink {
  std::int64_t rate = 0;  // in full, as no 16-bit field holds it; 0 for a caller at the console
  bool local = true;      // no positive rate
  // DOOR32.SYS lines 1 and 2: 0 local, 1 serial (a door on its standard input
  // and output counts so), 2 a socket handed to the door as descriptor `handle`.
  int commType = 0;
  int handle = 0;
  bool operator==(const CallerLink&) const = default;
};

struct RunState {
  std::int16_t nodeArgument = 0;  // argument 1 as read, before 0 becomes node 1
  std::int16_t nodeNumber = 1;
  std::int16_t baudRate = 0;
  std::int16_t comPort = 0;
  std::int16_t userNumber = 0;
  // Argument 2 at its full value: a rate of 38400 and up does not fit baudRate.
  std::int64_t baudArgument = 0;
  CallerLink link;
  std::string doorName;          // at most 8 characters, upper case
  std::string programDirectory;  // as passed in argument 0
  SystemConfig config;
  CallerRecord caller;

  DoorRecord door;
  std::int64_t doorIndex = -1;
  std::int16_t timeAllowance = 0;
  std::string refusalReason;
  DoorUserEntry entry;
  std::int64_t entryIndex = -1;
  bool granted = false;
  DateTime decisionTime;  // the date and time the decision was made with
  bool carrierPresent = false;

  int fossilPort() const { return comPort - 1; }
};

// Date and time texts; each reads the clock when called.
std::string twoDigits(int n);
std::string clockText(Clock& clock);
std::string loginClockText(Clock& clock);
std::string stampText(Clock& clock);
extern const std::array<std::string_view, 13> monthNames;  // [1..12]; [0] is ""

}  // namespace velgate
