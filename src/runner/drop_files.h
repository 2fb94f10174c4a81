#pragma once
// The door interface files ("drop files") the runner writes just before a door
// starts: DORINFOn.DEF, CALLINFO.BBS, CHAIN.TXT and PCBOARD.SYS (versions 12 and 14).
//
// Drop files carry the caller's password: each is written whole to a new file
// of the runner's own beside its place, readable and writable by its owner only,
// and renamed over the name, so that nothing standing there (a link, another
// user's file) is ever written through, and a failing write leaves the old one.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/system.h"
#include "runner/run_state.h"

namespace velgate {

inline constexpr std::size_t kPcboardSize = 128;
inline constexpr mode_t kDropFilePermissions = 0600;

// The DORINFO file name derived from the door's output file: upper-cased, cut
// before its first "DORINFO", "\" added unless present, then "DORINFO", the first
// character of the node number's decimal text and ".DEF"; at most 42 characters.
std::string dorinfoPath(std::string_view outputFile, std::int16_t nodeNumber);

// CALLINFO's code of a connection rate; none for a rate it does not list.
std::optional<std::string_view> callinfoBaudCode(std::int16_t baudRate);

// A text for one line of a line-oriented drop file: a CR, LF or Ctrl-Z taken
// from a user record or configuration text would end the line (or the file, for
// a DOS reader) early and shift every line after it, so each becomes a blank.
std::string lineSafe(std::string_view text);

// The two PCBOARD.SYS records; each reads the clock when called.
std::array<std::uint8_t, kPcboardSize> pcboard12Record(Clock& clock, const RunState& state);
std::array<std::uint8_t, kPcboardSize> pcboard14Record(Clock& clock, const RunState& state);

// The writers. A text file that cannot be created ends the run with exit code 3
// and the message naming its path; CALLINFO.BBS for a rate without a code ends it
// with exit code 200 after its first line is on disk. PCBOARD.SYS failures and
// other write failures are run-time errors.
void writeDorinfo(System& system, const RunState& state);
void writeCallinfo(System& system, const RunState& state);
void writeChainTxt(System& system, const RunState& state);
void writePcboard12(System& system, const RunState& state);
void writePcboard14(System& system, const RunState& state);

// What the stored form of the door's kind makes of the caller's rate (the
// link's, in full) when it cannot hold it: DORINFO and CHAIN.TXT keep 16 bits,
// CALLINFO.BBS and PCBOARD.SYS know only the rates of their tables. Empty when
// the rate is held, and for a doorMode of no kind.
std::string storedRateProblem(const RunState& state);

// The writer of the door's doorMode in the forms above; any other value ends
// the run with exit code 200 and no message, writing nothing.
void writeStoredDropFile(System& system, RunState& state);

// Puts a drop file's bytes at dosPath the way the stored kinds are put there
// (a new file of the runner's own, mode 0600, renamed over the name). 0, or the
// DOS error number when the file cannot be made or put there; a failing write
// is a run-time error. The drop files of the compatible dialect and the extra
// kinds are all created through here.
int putDropFile(System& system, const RunState& state, const std::string& dosPath, std::string_view bytes);

}  // namespace velgate
