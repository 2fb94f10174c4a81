#pragma once
// The run log: the sysop's second channel. Every program appends one line per
// run (when it ends: who, which door, the outcome and the exit code) and one
// per warning, to the file VELGATE_LOG names, or to standard error when there
// is no terminal to show messages on. A failure's line also names the host path
// that was tried and the system's error text, which the screens (whose every
// cell is fixed) cannot. Nothing of it ever reaches the caller's line.
//
// A line:
//   2026-12-20 10:00:00 velgate[4711] node=1 door=GWAR23 caller="John Doe" outcome=granted minutes=15 exit=0
// Values without blanks, quotes, backslashes or "=" stand bare; others are
// quoted, with \" \\ and \xNN for control bytes. Texts of the programs (code
// page 437) are written as UTF-8, host paths as their bytes.
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/clock.h"

namespace velgate {

class FileSystem;

// What a failure met on its way, for the log only.
struct FailureDetail {
  std::string path;   // the host path tried (a DOS path where no host path is known)
  int osError = 0;    // errno of the failing call; 0 when unknown
  int dosError = 0;   // the DOS number it became, told when there is no errno
  std::string note;   // anything more a sysop needs, in words

  bool empty() const { return path.empty() && osError == 0 && dosError == 0 && note.empty(); }
};

// The detail of a failed open, create, remove or rename of `dosPath` through
// `files`: the host path the file system tried and its error, when its last
// failure was that one; otherwise the path the name resolves to now.
FailureDetail fileFailure(const FileSystem& files, std::string_view dosPath, int dosError = 0);

// The system's text of the errno ("No such file or directory"), else the DOS
// number in words ("DOS error 2, file not found"); empty when neither is known.
std::string failureErrorText(const FailureDetail& detail);

// A value as the log writes it (see above); `hostBytes` keeps bytes of 80h and
// up as they are instead of reading them as code page 437.
std::string logValue(std::string_view text, bool hostBytes = false);

class RunLog {
 public:
  // Receives each line whole, with its "\n".
  using Sink = std::function<void(std::string_view line)>;

  // A log that writes nothing (and keeps nothing).
  RunLog() = default;
  RunLog(std::string program, Clock& clock, Sink sink, long processId);

  bool active() const { return static_cast<bool>(sink_); }
  // Whether a failure ended the run.
  bool failed() const { return failed_; }

  // A field that every later line carries, in the order first set; setting it
  // again replaces its value. Text is code page 437 as the programs hold it.
  void set(std::string_view key, std::string_view text);
  void set(std::string_view key, long long number);
  // Host text (a path, a setting): its bytes as they are.
  void setHost(std::string_view key, std::string_view text);

  // How the run went, as the program sees it ("granted", "refused"); written
  // before the exit code. A failure overrides it with "failed".
  void outcome(std::string_view what);

  // A line of its own, now: something is wrong but the run goes on as before.
  void warning(std::string_view text, const FailureDetail& detail = {});
  // A warning the sysop must not miss: the same line also goes to the echo
  // sink (standard error when the log goes to a file and standard error is
  // free, see chooseEchoSink).
  void notice(std::string_view text, const FailureDetail& detail = {});
  void setEcho(Sink echo) { echo_ = std::move(echo); }
  // What ends the run as a failure; the run's line carries it. The first one counts.
  void failure(std::string_view message, const FailureDetail& detail = {});
  // The run's line: the fields, the outcome, the exit code and the failure.
  // Written once; later calls do nothing.
  void end(int exitCode);

 private:
  void put(std::string_view key, std::string value);
  std::string head() const;
  static void appendDetail(std::string& line, const FailureDetail& detail);
  void emit(std::string line) const;
  // A warning's whole line, its line end included.
  std::string warningLine(std::string_view text, const FailureDetail& detail) const;

  std::string program_;
  Clock* clock_ = nullptr;
  Sink sink_;
  Sink echo_;
  long processId_ = 0;
  std::vector<std::pair<std::string, std::string>> fields_;  // key, value as written
  std::string outcome_;
  bool failed_ = false;
  std::string failureMessage_;
  FailureDetail failureDetail_;
  bool ended_ = false;
};

// A sink that appends each line to a host file with one write (O_APPEND), so
// that the runners of several nodes can share one log; the file is created
// when missing. When the file cannot be written the line goes to `fallback`
// (if any), after a line saying why.
RunLog::Sink appendingLogSink(std::string hostPath, RunLog::Sink fallback = {});
// Standard error, one write per line, after what standard output holds.
RunLog::Sink standardErrorLogSink();

// The text written for it: a note on how to keep the log, then its lines.
std::string terminalAfterword(std::string_view program, std::string_view logLines);

// Whether two descriptors stand for the same open file or device (a BBS may
// hand a door one socket or terminal as standard input, output and error).
bool sameFileOrDevice(int fdA, int fdB);

}  // namespace velgate
