/*
 * Prepares and inspects a test's files on the host and wires up the doubles of TestSystem. A
 * TempDir gives each TestSystem its own directory, with drive C: below it, and removes the tree
 * when it is destroyed. The file helpers take host paths and go straight to the host's file calls
 * and shell. The remaining helpers turn bytes, lines and screen cells into text that a test can
 * compare.
 */
#include "testkit/testkit.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace velgate::testing {

TempDir::TempDir() {
  const char* base = std::getenv("TMPDIR");
  std::string tmpl = std::string(base && *base ? base : "/tmp") + "/velgate-test-XXXXXX";
  if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  path_ = tmpl;
}

TempDir::~TempDir() {
  std::string cmd = "rm -rf '" + path_ + "'";
  // A failed removal is ignored, since throwing from a destructor would end the test program.
  if (std::system(cmd.c_str()) != 0) {
  }
}

void writeFile(const std::string& hostPath, std::string_view bytes) {
  FILE* f = std::fopen(hostPath.c_str(), "wb");
  if (!f) throw std::runtime_error("cannot write " + hostPath);
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

void writeBytes(const std::string& hostPath, const std::vector<std::uint8_t>& bytes) {
  writeFile(hostPath, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// A file that cannot be opened reads as empty; fileExists tells a missing file from an empty one.
std::string readFile(const std::string& hostPath) {
  FILE* f = std::fopen(hostPath.c_str(), "rb");
  if (!f) return {};
  std::string out;
  char buf[8192];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
  std::fclose(f);
  return out;
}

bool fileExists(const std::string& hostPath) {
  struct stat st{};
  // lstat does not follow links, so a link whose target is missing still counts as existing.
  return lstat(hostPath.c_str(), &st) == 0;
}

void makeDirs(const std::string& hostPath) {
  std::string cmd = "mkdir -p '" + hostPath + "'";
  if (std::system(cmd.c_str()) != 0) throw std::runtime_error("mkdir failed: " + hostPath);
}

std::vector<std::string> listDir(const std::string& hostPath) {
  std::vector<std::string> out;
  if (DIR* d = opendir(hostPath.c_str())) {
    while (dirent* e = readdir(d)) {
      std::string n = e->d_name;
      if (n != "." && n != "..") out.push_back(n);
    }
    closedir(d);
  }
  // readdir gives no fixed order. Sorting is by byte value, capitals first: "VELGATE" comes before
  // "max.ctl".
  std::sort(out.begin(), out.end());
  return out;
}

void closeInheritedFiles(std::initializer_list<int> keep) {
  long last = sysconf(_SC_OPEN_MAX);
  // sysconf gives -1 when there is no fixed limit; the cap keeps the loop short.
  if (last < 0 || last > 65536) last = 65536;
  for (int fd = 3; fd < last; ++fd)
    if (std::find(keep.begin(), keep.end(), fd) == keep.end()) ::close(fd);
}

std::string hex(std::string_view bytes) {
  static const char* digits = "0123456789ABCDEF";
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // Without the cast, bytes from 0x80 up could be negative and index outside digits.
    auto b = static_cast<unsigned char>(bytes[i]);
    if (i) out.push_back(i % 16 == 0 ? '\n' : ' ');
    out.push_back(digits[b >> 4]);
    out.push_back(digits[b & 15]);
  }
  return out;
}

namespace {
// Creates the directory for C: before the mapping names it. It needs a finished TempDir, so dir
// has to stay declared before files in TestSystem.
DosPaths pathsFor(const TempDir& dir) {
  makeDirs(dir / "c");
  return DosPaths(DriveMap::parse("C=" + (dir / "c")), dir.path());
}
}  // namespace

// Members are initialized in the order the header declares them, not the order written here:
// logLines exists before the log that fills it, and system comes after everything it is given. The
// log's callback holds this object's address; TempDir's deleted copy keeps a TestSystem from being
// copied.
TestSystem::TestSystem()
    : clock(DateTime{2026, 12, 20, 10, 0, 0, 0}),
      files(pathsFor(dir)),
      line(false),
      log("test", clock,
          [this](std::string_view text) {
            if (!text.empty() && text.back() == '\n') text.remove_suffix(1);
            logLines.emplace_back(text);
          },
          4711),
      system{clock, environment, files, processes, console, line, &log} {}

std::string crlf(std::initializer_list<std::string_view> lines) {
  std::string out;
  for (std::string_view l : lines) {
    out.append(l);
    out.append("\r\n");
  }
  return out;
}

std::string crlf(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& l : lines) out += l + "\r\n";
  return out;
}

// "a\r\nb" gives "a" and "b<no CR LF>", while "a\r\n" gives just "a", with no empty line after it.
// A lone CR or LF stays inside its line.
std::vector<std::string> splitLines(std::string_view content) {
  std::vector<std::string> out;
  std::size_t pos = 0;
  while (pos < content.size()) {
    std::size_t end = content.find("\r\n", pos);
    if (end == std::string_view::npos) {
      out.push_back(std::string(content.substr(pos)) + "<no CR LF>");
      break;
    }
    out.emplace_back(content.substr(pos, end - pos));
    pos = end + 2;
  }
  return out;
}

std::string TestSystem::screenRow(int row) const {
  std::string s;
  for (int col = 1; col <= TextScreen::kColumns; ++col)
    s.push_back(static_cast<char>(console.screen().charAt(col, row)));
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

std::string TestSystem::allScreenText() const {
  std::string s;
  // Blank rows still add their line feed, so line n of the text is row n of the screen.
  for (int row = 1; row <= TextScreen::kRows; ++row) s += screenRow(row) + "\n";
  return s;
}

}  // namespace velgate::testing
