/*
 * Composes the lines of the run log and delivers them. Fields gather during a run as text already
 * escaped, and head() puts the time, the program, the process id and these fields before each
 * line. Warnings and notices go to the sink at once, while the outcome and the first failure wait
 * until end() writes the run's closing line. A log without a sink ignores all of these calls. The
 * sinks write to standard error or append to a file, with an optional fallback.
 */
#include "platform/run_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "platform/cp437.h"
#include "platform/files.h"
#include "platform/run_error.h"

namespace velgate {

namespace {

std::string_view dosErrorWords(int code) {
  switch (code) {
    case dos::kFileNotFound: return "file not found";
    case dos::kPathNotFound: return "path not found";
    case dos::kTooManyOpenFiles: return "too many open files";
    case dos::kAccessDenied: return "access denied";
    case dos::kLockViolation: return "locked by another program";
    case dos::kLockingUnavailable: return "no lock service";
    case dos::kReadPastEnd: return "read failed or past the end";
    case dos::kDiskWrite: return "write failed or disk full";
    case dos::kFileNotOpen: return "file not open";
    case dos::kNotOpenForInput: return "file not open for input";
    case dos::kNotOpenForOutput: return "file not open for output";
    // Numbers without words give an empty text, and failureErrorText then tells the number alone,
    // as in "DOS error 162".
    default: return "";
  }
}

bool bare(std::string_view text) {
  // An empty value is not bare: it is written as "", so that something stands after the "=".
  if (text.empty()) return false;
  for (char c : text) {
    auto b = static_cast<unsigned char>(c);
    // Only 21h to 7Eh may stand bare, so a name with an accented letter is quoted even when it has
    // no blank.
    if (b <= 0x20 || b >= 0x7F || c == '"' || c == '\\' || c == '=') return false;
  }
  return true;
}

// One write of the whole line; a line is never continued in a second write,
// where another node's line could come in between.
bool writeLine(int fd, std::string_view line) {
  for (;;) {
    ssize_t n = ::write(fd, line.data(), line.size());
    if (n == static_cast<ssize_t>(line.size())) return true;
    // Interrupted with -1 means that nothing was written, so trying again cannot double any part
    // of the line.
    if (n < 0 && errno == EINTR) continue;
    if (n >= 0) errno = ENOSPC;  // a short write sets no errno of its own
    return false;
  }
}

}  // namespace

FailureDetail fileFailure(const FileSystem& files, std::string_view dosPath, int dosError) {
  FailureDetail detail;
  FileFailure last = files.lastFailure();
  // The last failure may belong to another file. Its errno is taken only when the DOS path
  // matches; otherwise osError stays 0 and the text falls back on the DOS number. So this has to
  // be called before another failure replaces the one meant.
  if (last.dosPath == dosPath && !last.hostPath.empty()) {
    detail.path = last.hostPath;
    detail.osError = last.osError;
  } else {
    detail.path = files.resolve(dosPath);
  }
  detail.dosError = dosError;
  return detail;
}

std::string failureErrorText(const FailureDetail& detail) {
  if (detail.osError != 0) return std::strerror(detail.osError);
  if (detail.dosError == 0) return {};
  std::string text = "DOS error " + std::to_string(detail.dosError);
  if (std::string_view words = dosErrorWords(detail.dosError); !words.empty()) text += ", " + std::string(words);
  return text;
}

std::string logValue(std::string_view text, bool hostBytes) {
  if (bare(text)) return std::string(text);
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out = "\"";
  for (char c : text) {
    auto b = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (b < 0x20 || b == 0x7F) {
      // Line ends are escaped here too, which keeps a value from breaking its line in two. The
      // byte's upper and lower four bits pick the digits: 1Bh becomes \x1B.
      out += "\\x";
      out += kHex[b >> 4];
      out += kHex[b & 15];
    } else if (b >= 0x80 && !hostBytes) {
      // Program text is turned from code page 437 into UTF-8: 81h, a "ü", becomes the two bytes C3
      // BC. Host bytes take the branch below and stay as they are.
      appendUtf8(out, cp437ToUnicode(b));
    } else {
      out += c;
    }
  }
  out += '"';
  return out;
}

RunLog::RunLog(std::string program, Clock& clock, Sink sink, long processId)
    : program_(std::move(program)), clock_(&clock), sink_(std::move(sink)), processId_(processId) {}

void RunLog::put(std::string_view key, std::string value) {
  if (!active()) return;
  for (auto& field : fields_)
    if (field.first == key) {
      // Replacing in place keeps the field where it was first set, so the order of fields stays
      // the same from line to line.
      field.second = std::move(value);
      return;
    }
  fields_.emplace_back(std::string(key), std::move(value));
}

void RunLog::set(std::string_view key, std::string_view text) { put(key, logValue(text)); }

void RunLog::setHost(std::string_view key, std::string_view text) { put(key, logValue(text, true)); }

void RunLog::set(std::string_view key, long long number) { setHost(key, std::to_string(number)); }

void RunLog::outcome(std::string_view what) {
  if (active()) outcome_ = what;
}

std::string RunLog::head() const {
  // The time is that of writing the line, so the closing line bears the end of the run, not its
  // start.
  DateTime t = clock_->now();
  char stamp[64];
  std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d %02d:%02d:%02d ", t.year, t.month, t.day, t.hour, t.minute,
                t.second);
  std::string line = stamp;
  line += program_;
  line += '[' + std::to_string(processId_) + ']';
  // Values went through logValue on their way into put(); keys are written just as the caller gave
  // them.
  for (const auto& [key, value] : fields_) {
    line += ' ';
    line += key;
    line += '=';
    line += value;
  }
  return line;
}

// Parts that are empty are left out altogether. The path and the system's error text are host
// bytes, whereas the note is program text in code page 437 and gets converted.
void RunLog::appendDetail(std::string& line, const FailureDetail& detail) {
  if (!detail.path.empty()) line += " path=" + logValue(detail.path, true);
  if (std::string error = failureErrorText(detail); !error.empty()) line += " error=" + logValue(error, true);
  if (!detail.note.empty()) line += " note=" + logValue(detail.note);
}

void RunLog::emit(std::string line) const {
  line += '\n';
  sink_(line);
}

std::string RunLog::warningLine(std::string_view text, const FailureDetail& detail) const {
  std::string line = head();
  line += " warning=" + logValue(text);
  appendDetail(line, detail);
  line += '\n';
  return line;
}

void RunLog::warning(std::string_view text, const FailureDetail& detail) {
  // warningLine has already added the line end, so the line goes straight to the sink; emit()
  // would add a second one.
  if (active()) sink_(warningLine(text, detail));
}

void RunLog::notice(std::string_view text, const FailureDetail& detail) {
  if (!active()) return;
  // Built once for both sinks, so that the log and the echo carry the same time stamp.
  std::string line = warningLine(text, detail);
  sink_(line);
  if (echo_) echo_(line);
}

void RunLog::failure(std::string_view message, const FailureDetail& detail) {
  // Writes nothing yet. Later failures are dropped, so the line tells what went wrong first and
  // not what followed from it.
  if (!active() || failed_) return;
  failed_ = true;
  failureMessage_ = message;
  failureDetail_ = detail;
}

void RunLog::end(int exitCode) {
  if (!active() || ended_) return;
  ended_ = true;
  std::string line = head();
  // A failure wins over any outcome set before or after it. A run that set none is "done",
  // whatever its exit code.
  line += " outcome=" + logValue(failed_ ? "failed" : outcome_.empty() ? "done" : outcome_);
  line += " exit=" + std::to_string(exitCode);
  if (failed_) {
    // A failure without a message or detail leaves just "outcome=failed" and the exit code.
    if (!failureMessage_.empty()) line += " message=" + logValue(failureMessage_);
    appendDetail(line, failureDetail_);
  }
  emit(std::move(line));
}

RunLog::Sink standardErrorLogSink() {
  return [](std::string_view line) {
    // The stream console's text is on standard output: what it holds comes
    // first, so that the log line stands where it happened.
    std::fflush(stdout);
    writeLine(STDERR_FILENO, line);
  };
}

RunLog::Sink appendingLogSink(std::string hostPath, RunLog::Sink fallback) {
  // Shared, because std::function copies its target: all copies of this sink together tell the
  // reason once.
  auto toldWhy = std::make_shared<bool>(false);
  return [hostPath = std::move(hostPath), fallback = std::move(fallback), toldWhy](std::string_view line) {
    // The log names callers: the group may read it, nobody else.
    int fd = ::open(hostPath.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY, 0640);
    int err = 0;
    if (fd < 0) {
      err = errno;
    } else {
      bool written = writeLine(fd, line);
      // Saved before the descriptor is closed, as close may change errno.
      if (!written) err = errno;
      ::close(fd);
      if (written) return;
    }
    // Reached when the file could not be opened or did not take the whole line. Without a fallback
    // the line is dropped.
    if (!fallback) return;
    if (!*toldWhy) {
      *toldWhy = true;
      std::string why = "velgate: cannot append to VELGATE_LOG " + logValue(hostPath, true) + ": " +
                        std::strerror(err) + "\n";
      fallback(why);
    }
    // The line itself follows on each failure, also when the reason was told earlier. The next
    // line tries the file again.
    fallback(line);
  };
}

bool sameFileOrDevice(int fdA, int fdB) {
  struct stat a {}, b {};
  // A descriptor that cannot be examined, such as a closed one, counts as different from the
  // other.
  if (::fstat(fdA, &a) != 0 || ::fstat(fdB, &b) != 0) return false;
  // Two device nodes of one terminal (/dev/tty and /dev/pts/3) differ as files.
  if (S_ISCHR(a.st_mode) && S_ISCHR(b.st_mode)) return a.st_rdev == b.st_rdev;
  // Inode numbers are unique only within one file system, so the device has to match too.
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

std::string terminalAfterword(std::string_view program, std::string_view logLines) {
  std::string text(program);
  text += ": what the run log says (VELGATE_LOG=FILE keeps it in a file):\n";
  // The lines are added as they are and have to bring their own line ends.
  text += logLines;
  return text;
}

}  // namespace velgate
