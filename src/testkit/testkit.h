#pragma once
// A temporary installation and a System of doubles around it, for the tests of
// every layer. Drive C: is mapped to <tmp>/c and the current directory is <tmp>.
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "platform/headless_console.h"
#include "platform/process.h"
#include "platform/recording_caller_line.h"
#include "platform/run_log.h"
#include "platform/system.h"

namespace velgate::testing {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string operator/(std::string_view rel) const { return path_ + "/" + std::string(rel); }

 private:
  std::string path_;
};

// Host-side file helpers (they bypass the code under test on purpose).
void writeFile(const std::string& hostPath, std::string_view bytes);
void writeBytes(const std::string& hostPath, const std::vector<std::uint8_t>& bytes);
std::string readFile(const std::string& hostPath);
bool fileExists(const std::string& hostPath);
void makeDirs(const std::string& hostPath);
std::vector<std::string> listDir(const std::string& hostPath);

// For a forked child that stands for another program: closes the descriptors
// inherited from the test (but `keep`), so that the locks of the test's open
// files, which a fork shares, are not held by the child as well.
void closeInheritedFiles(std::initializer_list<int> keep = {});

// Lines with CR LF ends, as on a DOS installation.
std::string crlf(std::initializer_list<std::string_view> lines);
std::string crlf(const std::vector<std::string>& lines);
// A file's CR LF lines; a last line without its CR LF is marked "<no CR LF>",
// so that a missing line end shows in the comparison.
std::vector<std::string> splitLines(std::string_view content);

// Hex dump for readable byte-comparison failures.
std::string hex(std::string_view bytes);

struct TestSystem {
  TestSystem();
  TempDir dir;
  FixedClock clock;
  FixedEnvironment environment;
  PosixFileSystem files;
  RecordingProcessRunner processes;
  HeadlessConsole console;
  RecordingCallerLine line;
  // The run log's lines, without their line ends; the program is "test", its
  // process number 4711.
  std::vector<std::string> logLines;
  RunLog log;
  System system;

  std::string host(std::string_view rel) const { return dir / rel; }
  // The same doubles with another file system in front (a fault or recording one).
  System withFiles(FileSystem& fs) {
    return System{clock, environment, fs, processes, console, line, &log};
  }
  // Text rows of the local screen, trailing blanks cut.
  std::string screenRow(int row) const;
  std::string allScreenText() const;
};

}  // namespace velgate::testing
