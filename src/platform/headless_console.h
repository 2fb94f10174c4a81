#pragma once
// The console without a terminal: keys come from a script, the screen stays in
// memory for tests and is written to a file at the end for scripted use. The
// stream console is the same with the console output also sent on to a pipe or
// file as plain UTF-8 text.
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/console.h"

namespace velgate {

// Raised when a program waits for a key that the script does not hold.
class KeyScriptExhausted : public std::exception {
 public:
  const char* what() const noexcept override { return "key script exhausted"; }
};

class ScriptKeyboard final : public Keyboard {
 public:
  bool keyPressed() override { return !bytes_.empty(); }
  std::uint8_t readKey() override;
  // DOS key bytes as they would arrive (0 then the scan code for extended keys).
  void push(std::string_view bytes);
  void pushExtended(std::uint8_t scanCode);
  std::size_t pending() const { return bytes_.size(); }

 private:
  std::deque<std::uint8_t> bytes_;
};

// Keys as raw bytes from a file descriptor (a pipe on standard input); the end
// of the input ends the keys.
class DescriptorKeyboard final : public Keyboard {
 public:
  explicit DescriptorKeyboard(int fd) : fd_(fd) {}
  bool keyPressed() override;
  std::uint8_t readKey() override;

 private:
  int fd_;
  int peeked_ = -1;
  bool ended_ = false;
};

class HeadlessConsole final : public Console {
 public:
  HeadlessConsole() = default;
  // dumpPath: where finish() writes the screen; empty for none.
  explicit HeadlessConsole(std::string dumpPath) : dumpPath_(std::move(dumpPath)) {}

  TextScreen& screen() override { return screen_; }
  const TextScreen& screen() const { return screen_; }
  Keyboard& keyboard() override { return keys_; }
  ScriptKeyboard& keys() { return keys_; }
  void present() override { ++presents_; }
  void beep() override { ++beeps_; }
  void suspend() override { ++suspends_; }
  void resume() override {}
  void finish() override;

  // Speaker beeps plus bells written to the screen.
  int beeps() const { return beeps_ + screen_.bellCount(); }
  int presents() const { return presents_; }
  int suspends() const { return suspends_; }

 private:
  TextScreen screen_;
  ScriptKeyboard keys_;
  std::string dumpPath_;
  int beeps_ = 0, presents_ = 0, suspends_ = 0;
};

// The console output (not the direct video-buffer copies) as plain text for a
// pipe or a file; the screen is kept as in the headless console.
class StreamConsole final : public Console {
 public:
  using Sink = std::function<void(std::string_view)>;
  // out: receives the text; flush: called whenever the output should be seen.
  StreamConsole(std::unique_ptr<Keyboard> keys, Sink out, std::function<void()> flush, std::string dumpPath);
  StreamConsole(const StreamConsole&) = delete;
  StreamConsole& operator=(const StreamConsole&) = delete;

  TextScreen& screen() override { return screen_; }
  Keyboard& keyboard() override { return *keys_; }
  void present() override;
  void beep() override { ++beeps_; }
  void suspend() override { present(); }
  void resume() override {}
  void finish() override;

  int beeps() const { return beeps_ + screen_.bellCount(); }

 private:
  class PresentingKeyboard;
  TextScreen screen_;
  std::unique_ptr<Keyboard> keys_;
  Sink out_;
  std::function<void()> flush_;
  std::string dumpPath_;
  int beeps_ = 0;
  bool finished_ = false;
};

// Console bytes as text for a pipe: CR dropped, LF a newline, BEL, BS and NUL
// dropped, every other byte its code page 437 glyph in UTF-8.
std::string streamText(std::string_view bytes);

// Plain text rows of the screen (code page 437 bytes, trailing blanks kept).
std::string screenText(const TextScreen& screen);

// The screen file of scripted runs:
//   25 rows of 80 glyphs in UTF-8, each followed by "\n";
//   "--- attributes ---\n", then 25 rows of 160 upper-case hex digits (the
//   attribute bytes of the row) each followed by "\n";
//   "--- cursor X Y visible|hidden ---\n" with the cursor's screen column and row.
std::string screenDump(const TextScreen& screen);
// Writes screenDump to a host file; throws std::runtime_error when it cannot.
void writeScreenDump(const TextScreen& screen, const std::string& hostPath);

}  // namespace velgate
