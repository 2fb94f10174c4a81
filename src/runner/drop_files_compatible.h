#pragma once
// The compatible dialect of the drop files (VELGATE_DROPFILES=compatible): each
// kind in the form that today's door kits read right for every caller, where
// the stored forms lose remote callers above 9600 bps, one-word names and nodes
// from 10 up. The values every kind shares are worked out once (DropCaller), so
// that the door's own file, DOOR.SYS and DOOR32.SYS all say the same.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/system.h"
#include "runner/drop_files.h"
#include "runner/run_state.h"

namespace velgate {

enum class DropFileDialect { stored, compatible };

// VELGATE_DROPFILES: "compatible" in any letter case; unset, "stored" or any
// other value keeps the stored forms, which no door has been set up against yet.
DropFileDialect dropFileDialect(const Environment& environment);

// Doors that turn the minutes into seconds in 16 bits fail above 546 minutes.
inline constexpr int kMaxDropMinutes = 546;

// Door kits read a name line into 35 bytes with its CR LF and the closing NUL:
// a longer line leaves its end behind and every later line shifts by one.
inline constexpr std::size_t kDoorKitNameLimit = 32;
// CHAIN.TXT line 23, the sysop's name, is read into 15 bytes the same way.
inline constexpr std::size_t kChainSysopNameLimit = 12;

// No caller record holds a birth date; the files that ask for one get this.
inline constexpr std::string_view kNoBirthDate = "01/01/70";

struct DropCaller {
  std::string name;       // the display name, CR/LF/Ctrl-Z blanked, outer blanks taken off
  std::string firstName;  // the name before its first blank; a one-word name is all here
  std::string lastName;   // the rest after the blanks that follow the first word; may be empty
  bool local = true;      // the caller's link has no positive rate
  std::int64_t rate = 0;  // the link's rate in full; 0 when local
  int port = 0;           // 0 when local, else the COM port; one outside 1-9 is 1
  int minutes = 0;        // the time allowance, held to 0..546
  int seconds = 0;        // minutes * 60
  std::string security;   // the security level the drop files carry
  std::string chainSecurity;
  bool sysop = false;
  DateTime now;
  std::string logOnClock;          // HH:MM five minutes before now, across midnight
  std::optional<DateTime> lastCall;  // lastCallDate when it holds a date ("19 Dec 26 21:45")
};

DropCaller dropCaller(const RunState& state, const DateTime& now);

// A Maximus last-call text ("DD Mon YY HH:MM", year 80-99 taken as 19xx);
// nothing when the bytes hold no such date.
std::optional<DateTime> maximusCallDate(std::span<const std::uint8_t> text);

// MM/DD/YY and HH:MM.
std::string dateText(const DateTime& t);
std::string timeText(const DateTime& t);

// The character of a node in a DORINFO file name: 1-9 the digit, 10-35 the
// letters A-Z, any other node 1 (DORINFO1.DEF, which door kits read then).
char dorinfoNodeCharacter(std::int16_t nodeNumber);

// The path the door's own drop file is written to in a dialect. In the
// compatible one an output file that names only a directory (it ends in a
// separator or is a directory; for DORINFO, any text without "DORINFO" in its
// last part) gets the name native doors open on a case-sensitive disk:
// chain.txt, callinfo.bbs, dorinfoN.def, PCBOARD.SYS. A named file keeps the
// spelling the door record gives it; DORINFO only has its node character set.
// Empty for a doorMode of no kind.
std::string dropFilePath(FileSystem& files, const RunState& state, DropFileDialect dialect);

// CALLINFO.BBS line 2; every rate has one.
std::string_view compatibleCallinfoCode(const DropCaller& caller);

// PCBOARD.SYS rate texts: version 12's four characters (the highest rate the
// readers decode that is not above the caller's) and version 14's five.
std::string pcb12RateText(const DropCaller& caller);
std::string pcb14RateText(const DropCaller& caller);

std::array<std::uint8_t, kPcboardSize> compatiblePcboard12Record(Clock& clock, const RunState& state,
                                                                 const DropCaller& caller);
std::array<std::uint8_t, kPcboardSize> compatiblePcboard14Record(Clock& clock, const RunState& state,
                                                                 const DropCaller& caller);

// Lines of a text drop file: CR LF ends each, and a CR, LF or Ctrl-Z inside a
// text becomes a blank (lineSafe).
class DropText {
 public:
  void line(std::string_view text);
  void line(std::int64_t number);
  // The text cut to the characters a reader takes; a longer line would be read
  // as two, shifting every line after it.
  void line(std::string_view text, std::size_t limit);
  const std::string& bytes() const { return bytes_; }

 private:
  std::string bytes_;
};

// Puts a text drop file in place; failing that, the run ends with exit code 3
// and the message naming its path.
void placeTextDropFile(System& system, const RunState& state, const std::string& dosPath, const DropText& text);

// The door's drop file in the compatible dialect. Every rate has its texts, so
// the only ends are the stored ones: exit code 3 for a text file that cannot be
// created, a run-time error for PCBOARD.SYS, exit code 200 for no kind.
void writeCompatibleDropFile(System& system, const RunState& state);

}  // namespace velgate
