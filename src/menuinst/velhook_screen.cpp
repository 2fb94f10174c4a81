/*
 * Draws velhook's screens in two ways. The intro is composed once as a design and handed out as an
 * image or as row slices, while boxes, dialogues and panes are written straight to the console
 * through its text window, cursor and colour. That console state is shared: the pane and dialogue
 * functions leave their window set, and later writes land inside it. The key functions read a
 * special key as two bytes, so that its second byte is not taken for a key of its own.
 */
#include "menuinst/velhook_screen.h"

#include <string>

#include "platform/dos_text.h"
#include "platform/text_screen.h"
#include "screenkit/intro_panels.h"
#include "screenkit/screen_kit.h"

namespace velgate {

namespace {

// The trailing blank separates the title from the notice that is appended to it. Together they
// take 24 + 40 = 64 cells, columns 3 to 66 of row 2.
constexpr std::string_view kTitle = " Velgate Door Install - ";
constexpr std::string_view kNotice = "Maximus menu door installer, version 1.0";

constexpr std::uint8_t kTitlePanel = attribute(colour::kLightCyan, colour::kBlue);
constexpr std::uint8_t kTitleText = attribute(colour::kYellow, colour::kBlue);
constexpr std::uint8_t kBodyPanel = attribute(colour::kLightRed, colour::kBlue);
constexpr std::uint8_t kBodyText = attribute(colour::kWhite, colour::kBlue);

// Panels go in before their text, so that a panel's fill cannot cover the words. The longest body
// line has 74 characters and runs from column 4 to 77; longer wording has to be broken into
// another row.
ScreenDesign designIntro() {
  ScreenDesign d;
  shadowedPanel(d, 1, 3, kTitlePanel, kTitlePanel);
  d.text(3, 2, std::string(kTitle) + std::string(kNotice), kTitleText);
  shadowedPanel(d, 5, 23, kBodyPanel, kBodyPanel);
  const struct {
    int row;
    int column;
    std::string_view text;
  } lines[] = {
      {7, 4, "Velhook will scan your Maximus control files and look for possible doors."},
      {8, 4, "Once it has located all the necessary entries it will ask you which one"},
      {9, 4, "are doors to include during installation and which are not.  It will then"},
      {10, 4, "proceed with the installation following your direction.  It will also make"},
      {11, 4, "a copy of your original control files in the Velgate directory for safety"},
      {12, 4, "purposes.  Once you are satisfied with the result you may delete them."},
  };
  for (const auto& line : lines) d.text(line.column, line.row, line.text, kBodyText);
  whatVelgateDoes(d, kBodyText, kTitleText);
  return d;
}

// The design is built on the first call and kept until the program ends, which is why introImage
// can hand out a reference into it.
const ScreenDesign& intro() {
  static const ScreenDesign design = designIntro();
  return design;
}

void writeByte(TextScreen& screen, int ch) { screen.writeChar(static_cast<std::uint8_t>(ch)); }

// A pane is a text window inside a box; from its first row the cursor goes down
// one line break per line shown, so the ninth line onwards lands on the last
// row and its line break scrolls the pane up.
void showPaneLine(System& system, int top, int bottom, int limit, int& rows, std::string_view text) {
  TextScreen& screen = system.screen();
  // Setting the window on every call lets the two panes take turns: each call finds its row again
  // from the window and the count alone, not from where the cursor was left.
  screen.setWindow(2, top, 78, bottom);
  // With rows at 3, three line breaks lead to the fourth row of the pane, just below the lines
  // already there.
  for (int i = 0; i < rows; ++i) screen.write("\r\n");
  // The pane is 77 columns wide (2 to 78). Cutting at 75 keeps a long text from wrapping, which
  // would use a second row that the count knows nothing of.
  screen.writeLine(text.substr(0, 75));
  // The limit is one less than the pane's height. Counting further would make the line breaks
  // above scroll the pane by themselves and lose more than one old line per call.
  if (rows < limit) ++rows;
}

}  // namespace

const ScreenImage& introImage() { return intro().image(); }
// One row more than the 3 given to the title panel, and likewise 24 against 23 for the body.
std::vector<std::uint8_t> titlePanelRows() { return intro().rows(1, 4); }
std::vector<std::uint8_t> introRows() { return intro().rows(1, 24); }

void waitForEnter(System& system) {
  Keyboard& keys = system.keyboard();
  while (true) {
    std::uint8_t key = keys.readKey();
    if (key == 13) return;
    // The second byte of an extended key is a scan code, never the Return it may equal.
    if (key == 0) keys.readKey();
  }
}

// Letters come back in upper case, so a caller compares with 'Y' alone. An extended key gives
// '\0', and its scan code is consumed here so that the next read does not see it as a key.
char readOneKey(System& system) {
  Keyboard& keys = system.keyboard();
  const std::uint8_t key = keys.readKey();
  if (key == 0) keys.readKey();
  return upperCaseAscii(static_cast<char>(key));
}

void showErrorMessage(System& system, std::string_view message) {
  TextScreen& screen = system.screen();
  screen.writeLine(kErrorBanner);
  screen.writeLine("");
  screen.writeLine(message);
  waitForEnter(system);
}

void drawSingleBox(System& system, int left, int top, int right, int bottom, int divider) {
  TextScreen& screen = system.screen();
  // Draws one horizontal line with its two end pieces; top, divider and bottom differ only in
  // those ends. The numbers are code page 437 box characters.
  auto rule = [&](int row, int first, int last) {
    moveCursorTo(screen, left, row);
    writeByte(screen, first);
    for (int x = left + 1; x <= right - 1; ++x) writeByte(screen, 196);
    moveCursorTo(screen, right, row);
    writeByte(screen, last);
  };
  rule(top, 218, 191);
  for (int y = top + 1; y <= bottom - 1; ++y) {
    moveCursorTo(screen, left, y);
    writeByte(screen, 179);
    moveCursorTo(screen, right, y);
    writeByte(screen, 179);
  }
  // Comes after the sides, because its end pieces replace the plain side characters already
  // written in that row.
  if (divider != 0) rule(divider, 195, 180);
  rule(bottom, 192, 217);
  moveCursorTo(screen, left + 1, top + 1);
}

void writePaneTitle(System& system, int row, std::string_view title) {
  TextScreen& screen = system.screen();
  // The size is made an int before the subtraction, since an unsigned one would wrap for a title
  // over 78 characters. A title of 20 starts at (78 - 20) / 2 + 1 = 30.
  const int column = (78 - static_cast<int>(title.size())) / 2 + 1;
  moveCursorTo(screen, column, row);
  screen.write(title);
}

void writeCentred(System& system, std::string_view text, bool highlight) {
  TextScreen& screen = system.screen();
  const int width = screen.windowRight() - screen.windowLeft() + 1;
  const int column = (width - static_cast<int>(text.size())) / 2 + 1;
  if (!highlight) {
    // The blanks count from the cursor, so the plain form is centred only when the cursor starts
    // in column 1. For a text wider than the window the column can be 0 or less; the test keeps a
    // negative count from becoming a huge string.
    if (column > 1) screen.write(std::string(static_cast<std::size_t>(column - 1), ' '));
    screen.writeLine(text);
    return;
  }
  const std::uint8_t saved = screen.textAttr();
  screen.gotoXY(column, screen.whereY());
  screen.setTextAttr(kWhiteOnBlack);
  screen.writeLine(text);
  screen.setTextAttr(saved);
}

void showDialogBox(System& system) {
  TextScreen& screen = system.screen();
  screen.setWindow(1, 1, TextScreen::kColumns, TextScreen::kRows);
  screen.setTextAttr(kLightGreyOnBlack);
  screen.clearScreen();
  // Fills 24 rows and leaves the last one blank, so the backdrop does not reach the bottom corner
  // and scroll the screen.
  screen.write(std::string(static_cast<std::size_t>(TextScreen::kColumns * 24), '\xB0'));
  screen.setTextAttr(kLightCyanOnBlue);
  // Each row is 62 cells from column 10: a blank, the frame at 11, 58 cells of filling, the frame
  // at 70 and a blank at 71. The window set at the end is exactly that filling, 12 to 69.
  auto row = [&](int y, int left, int fill, int right) {
    moveCursorTo(screen, 10, y);
    std::string cells = " ";
    cells.push_back(static_cast<char>(left));
    cells.append(58, static_cast<char>(fill));
    cells.push_back(static_cast<char>(right));
    cells.push_back(' ');
    screen.write(cells);
  };
  row(3, 201, 205, 187);
  for (int y = 4; y <= 20; ++y) row(y, 186, ' ', 186);
  row(21, 200, 205, 188);
  screen.setWindow(12, 4, 69, 20);
  screen.setTextAttr(kLightGreyOnBlack);
}

std::uint8_t openDialog(System& system) {
  showDialogBox(system);
  TextScreen& screen = system.screen();
  // Read after the box is drawn, so the value returned is the light grey on black that
  // showDialogBox leaves, not the colour in force before the call.
  const std::uint8_t saved = screen.textAttr();
  screen.setTextAttr(kLightCyanOnBlue);
  screen.gotoXY(1, 1);
  return saved;
}

void emptyLine(System& system) { system.screen().writeLine(""); }

// Rows 6 to 14 are nine rows, hence the limit of 8; the lower pane has seven rows and a limit of
// 6.
void showScanLine(System& system, int& rows, std::string_view text) { showPaneLine(system, 6, 14, 8, rows, text); }

void showResultLine(System& system, int& rows, std::string_view text) {
  showPaneLine(system, 17, 23, 6, rows, text);
}

}  // namespace velgate
