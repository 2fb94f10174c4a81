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
#include <vector>

#include "platform/console.h"
#include "platform/key_script.h"

namespace velgate {

// Keys from a key script, arriving as a person would type them: a key becomes
// waiting only when the program waits for one (readKey or waitForKey with
// nothing waiting), and then it arrives together with the keys typed ahead
// right behind it. A snapshot mark met at such a wait calls the snapshot hook.
class ScriptKeyboard final : public Keyboard {
 public:
  bool keyPressed() override { return !waiting_.empty(); }
  std::uint8_t readKey() override;
  void waitForKey() override;

  // Appends script items. Keys typed ahead behind keys that have already
  // arrived (or at the very start) are waiting at once.
  void append(const KeyScript& items);
  // Each byte one key, not typed ahead.
  void push(std::string_view bytes);
  // One extended key: 0 and the scan code, arriving together.
  void pushExtended(std::uint8_t scanCode);
  void onSnapshot(std::function<void()> hook) { snapshot_ = std::move(hook); }

  // Bytes not yet read, waiting or still to arrive.
  std::size_t pending() const;
  // Bytes that have arrived and are not yet read.
  std::size_t waiting() const { return waiting_.size(); }

 private:
  void add(KeyScriptItem item);
  // The program waits: snapshots due now are taken, then the next key arrives
  // with the keys typed ahead behind it.
  void arrive();

  std::deque<std::uint8_t> waiting_;
  std::deque<KeyScriptItem> toCome_;
  std::function<void()> snapshot_;
};

// Keys as raw bytes from a file descriptor (a pipe on standard input); the end
// of the input ends the keys.
class DescriptorKeyboard final : public Keyboard {
 public:
  explicit DescriptorKeyboard(int fd) : fd_(fd) {}
  bool keyPressed() override;
  std::uint8_t readKey() override;
  void waitForKey() override;

 private:
  int fd_;
  int peeked_ = -1;
  bool ended_ = false;
};

// The screen files of the Snapshot marks of a key script: the screen dump
// written to the screen file's path followed by ".1", ".2", ... in the order
// taken. The texts are kept as well, for tests.
class ScreenSnapshots {
 public:
  explicit ScreenSnapshots(std::string dumpPath) : dumpPath_(std::move(dumpPath)) {}
  // Without a screen file path no file is written. A file that cannot be
  // written is reported on standard error and the run goes on.
  void take(const TextScreen& screen);
  const std::vector<std::string>& texts() const { return texts_; }

 private:
  std::string dumpPath_;
  std::vector<std::string> texts_;
};

class HeadlessConsole final : public Console {
 public:
  HeadlessConsole() : HeadlessConsole(std::string()) {}
  // dumpPath: where finish() writes the screen, and the snapshots beside it
  // (dumpPath.1, dumpPath.2, ...); empty for none.
  explicit HeadlessConsole(std::string dumpPath);
  HeadlessConsole(const HeadlessConsole&) = delete;
  HeadlessConsole& operator=(const HeadlessConsole&) = delete;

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
  // The screen dumps of the snapshots taken so far, the first one first.
  const std::vector<std::string>& snapshots() const { return snapshots_.texts(); }

 private:
  TextScreen screen_;
  ScriptKeyboard keys_;
  std::string dumpPath_;
  ScreenSnapshots snapshots_;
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
  // A child's output starts on a line of its own.
  void suspend() override {
    screen_.endEchoLine();
    present();
  }
  void resume() override {}
  void finish() override;

  int beeps() const { return beeps_ + screen_.bellCount(); }
  // For the Snapshot marks of a key script: the screen as it is now.
  void snapshot() { snapshots_.take(screen_); }
  const std::vector<std::string>& snapshots() const { return snapshots_.texts(); }

 private:
  class PresentingKeyboard;
  TextScreen screen_;
  std::unique_ptr<Keyboard> keys_;
  Sink out_;
  std::function<void()> flush_;
  std::string dumpPath_;
  ScreenSnapshots snapshots_;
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
