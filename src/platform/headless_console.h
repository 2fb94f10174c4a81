#pragma once
// The console without a terminal: keys come from a script, the screen stays in
// memory for tests and is written to a file at the end for scripted use.
#include <cstdint>
#include <deque>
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

  int beeps() const { return beeps_; }
  int presents() const { return presents_; }
  int suspends() const { return suspends_; }

 private:
  TextScreen screen_;
  ScriptKeyboard keys_;
  std::string dumpPath_;
  int beeps_ = 0, presents_ = 0, suspends_ = 0;
};

// Plain text rows of the screen (code page 437 bytes, trailing blanks kept).
std::string screenText(const TextScreen& screen);

}  // namespace velgate
