#pragma once
// The local ANSI output of a FOSSIL driver (function 13h): bytes are interpreted
// as ANSI.SYS does and land on the local TextScreen, so a banner meant for the
// caller shows the sysop the same colours when nobody is on line.
#include <array>
#include <cstdint>
#include <string_view>

#include "platform/text_screen.h"

namespace velgate {

class AnsiScreenWriter {
 public:
  explicit AnsiScreenWriter(TextScreen& screen);

  void write(std::uint8_t ch);
  void write(std::string_view bytes);

  // Parameters past this many are read and ignored.
  static constexpr int kMaxParameters = 16;
  // Parameters are clamped here, far above any screen size, so no run of digits overflows.
  static constexpr int kMaxParameterValue = 9999;

 private:
  enum class State { text, escape, sequence };

  void beginSequence();
  void sequenceByte(std::uint8_t ch);
  void execute(std::uint8_t final);
  void selectGraphicRendition();
  void applyAttribute();
  void syncFromScreen();
  int parameter(int index, int fallback) const;
  int windowWidth() const;
  int windowHeight() const;

  TextScreen& screen_;
  State state_ = State::text;

  std::array<int, kMaxParameters> params_{};
  int paramCount_ = 0;  // parameters started so far (the one being read included)
  bool oddSequence_ = false;  // private marker or intermediate byte: not ours, dropped

  // The SGR state as ANSI colours; the screen attribute is derived from it.
  int foreground_ = 7, background_ = 0;
  bool bold_ = false, blink_ = false, reverse_ = false;
  std::uint8_t lastAttr_ = 0;

  int savedX_ = 1, savedY_ = 1;
};

}  // namespace velgate
