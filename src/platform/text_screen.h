#pragma once
// The PC's 80 x 25 text screen: 4000 bytes of (code page 437 character, attribute)
// cells, with a DOS console on top (cursor, current attribute, text window).
// Backends (terminal, headless) only ever show what this holds.
#include <array>
#include <cstdint>
#include <functional>
#include <string_view>

namespace velgate {

class TextScreen {
 public:
  static constexpr int kColumns = 80;
  static constexpr int kRows = 25;
  static constexpr int kBytes = kColumns * kRows * 2;

  TextScreen();

  // The video buffer: row-major cells, character byte then attribute byte.
  // Handing out the writable buffer counts as a change, since the copy that
  // follows bypasses the console; callers that keep the pointer still touch().
  std::uint8_t* videoBuffer() {
    ++revision_;
    return cells_.data();
  }
  const std::uint8_t* videoBuffer() const { return cells_.data(); }

  // Cells by screen position, 1-based (column 1..80, row 1..25).
  std::uint8_t charAt(int column, int row) const;
  std::uint8_t attrAt(int column, int row) const;
  void putCell(int column, int row, std::uint8_t ch, std::uint8_t attr);

  // --- console, with the behaviour of the DOS console (Turbo Pascal's Crt) ---
  // Text window in screen coordinates, 1-based and inclusive; invalid ones are ignored.
  void setWindow(int left, int top, int right, int bottom);
  int windowLeft() const { return winLeft_; }
  int windowTop() const { return winTop_; }
  int windowRight() const { return winRight_; }
  int windowBottom() const { return winBottom_; }
  // Cursor inside the window, 1-based relative to its top-left corner; positions
  // outside the window are ignored.
  void gotoXY(int x, int y);
  int whereX() const;
  int whereY() const;
  // Cursor in screen coordinates.
  int cursorColumn() const { return curCol_; }
  int cursorRow() const { return curRow_; }

  // Writes bytes at the cursor in the current attribute. CR, LF, BS and BEL act
  // as on the DOS console (LF moves down without going to the left edge, BS moves
  // left without erasing and stops at the window's edge); every other byte is a
  // character. Wraps at the window's right edge, scrolls the window up at its bottom.
  void write(std::string_view bytes);
  void writeChar(std::uint8_t ch);
  void writeLine(std::string_view bytes);  // write, then CR LF
  void clearScreen();                      // the window, in the current attribute; cursor home
  void clearToEndOfLine();                 // from the cursor to the window's right edge

  std::uint8_t textAttr() const { return attr_; }
  void setTextAttr(std::uint8_t attr) { attr_ = attr; }
  // Foreground replaces bits 0-3 and the blink bit 7 (16 and above blink);
  // background replaces bits 4-6 with the low three bits.
  void setTextColor(int color);
  void setTextBackground(int color);

  bool cursorVisible() const { return cursorVisible_; }
  void setCursorVisible(bool visible) {
    if (visible != cursorVisible_) ++revision_;
    cursorVisible_ = visible;
  }

  // Every byte written through write, writeChar and writeLine is also handed to
  // the echo, exactly as written (controls included); direct cell and video-buffer
  // writes are not. An empty function turns the echo off.
  using Echo = std::function<void(std::string_view)>;
  void setEcho(Echo echo) { echo_ = std::move(echo); }
  // Text straight into the cells from (column, row) on, in the current
  // attribute, as a program writing into the video buffer would: the cursor
  // stays, nothing wraps (the text is cut at the right edge), the echo sees nothing.
  void putText(int column, int row, std::string_view bytes);
  // For screens painted straight into the cells, which the echo never sees:
  // hands the echo rows first..last as the screen shows them, a line each
  // (trailing blanks cut, rows of nothing but blanks left out), as a line of
  // its own.
  void echoRows(int first, int last);
  // Ends the echo's open line, if any (before a child writes on, at the end).
  void endEchoLine();

  // Bells written (BEL) since the start; backends sound them.
  int bellCount() const { return bells_; }
  // Increases with every change, so a backend can tell when to redraw.
  std::uint64_t revision() const { return revision_; }
  void touch() { ++revision_; }

 private:
  void scrollUp();
  void put(std::uint8_t ch);
  void fill(int column, int row, int count);
  std::array<std::uint8_t, kBytes> cells_{};
  int winLeft_ = 1, winTop_ = 1, winRight_ = kColumns, winBottom_ = kRows;
  int curCol_ = 1, curRow_ = 1;
  std::uint8_t attr_ = 0x07;
  bool cursorVisible_ = true;
  int bells_ = 0;
  std::uint64_t revision_ = 0;
  Echo echo_;
  // Where the last echoed text left the cursor, and whether its line is still
  // open: text written after a jump of the cursor starts a line of its own.
  int echoCol_ = 0, echoRow_ = 0;
  bool echoLineOpen_ = false;
  void echoBytes(std::string_view bytes);
  void echoDone();
};

}  // namespace velgate
