#include "installer/install_screens.h"

#include <string>
#include <vector>

#include "platform/screen_design.h"
#include "screenkit/field_editor.h"
#include "screenkit/intro_panels.h"

namespace velgate {

namespace {

constexpr std::uint8_t kFullBlock = 219, kUpperHalfBlock = 223;
constexpr std::uint8_t kTeeRight = 195, kTeeLeft = 180;
constexpr std::uint8_t kOutsideAttr = attribute(colour::kLightGrey, colour::kBlack);

std::vector<std::uint8_t> headerRows() {
  ScreenDesign d(' ', kOutsideAttr);
  const std::uint8_t frame = attribute(colour::kLightCyan, colour::kBlue);
  shadowedPanel(d, 1, 3, frame, frame);
  d.text(3, 2, "Velgate Installation", attribute(colour::kYellow, colour::kBlue));
  return d.rows(1, 4);
}

std::vector<std::uint8_t> introductionRows() {
  ScreenDesign d(' ', kOutsideAttr);
  const std::uint8_t text = attribute(colour::kWhite, colour::kBlue);
  const std::uint8_t heading = attribute(colour::kYellow, colour::kBlue);
  shadowedPanel(d, 5, 23, text, attribute(colour::kLightRed, colour::kBlue));
  d.attrSpan(2, 14, 77, heading);
  struct Line {
    int column, row;
    std::string_view text;
  };
  static constexpr Line kLines[] = {
      {4, 7, "Install.exe will create the configuration file for Velgate.exe, it will"},
      {4, 8, "also copy all necessary files to the Velgate directory. Once the instal-"},
      {4, 9, "lation is complete, you may choose to install your doors manually or may"},
      {4, 10, "choose to use the very excellent Velhook.exe program who can install them"},
      {4, 11, "all under your supervision.  At no point in time will these program modi-"},
      {4, 12, "fy your control files without your consent."},
  };
  for (const Line& l : kLines) d.text(l.column, l.row, l.text, text);
  whatVelgateDoes(d, text, heading);
  return d.rows(5, 24);
}

// Writes in the current colours and leaves the cursor after the run, so each caller sets the
// colours first and positions again for its next piece.
void writeRun(TextScreen& screen, int column, int row, std::uint8_t ch, int count) {
  moveCursorTo(screen, column, row);
  screen.write(std::string(static_cast<std::size_t>(count), static_cast<char>(ch)));
}

// Drawn through the console in the colours of the moment, as the boxes always
// were: only the background is set for the blue area, so it takes the white
// foreground the installer keeps between boxes.
void drawBox(System& system, int top, std::string_view text) {
  TextScreen& screen = system.screen();
  screen.setTextBackground(colour::kBlue);
  // Five rows of 79 blanks lay down the blue area first; frame, text and field are then written
  // over it.
  for (int row = top; row <= top + 4; ++row) writeRun(screen, 1, row, ' ', 79);

  screen.setTextColor(colour::kLightCyan);
  const BoxLines& lines = kSingleBoxLines;
  // One corner or tee, 77 line characters and another corner or tee fill columns 1 to 79 exactly.
  auto rule = [&](int row, std::uint8_t left, std::uint8_t right) {
    writeRun(screen, 1, row, left, 1);
    writeRun(screen, 2, row, lines.horizontal, 77);
    writeRun(screen, 79, row, right, 1);
  };
  rule(top, lines.topLeft, lines.topRight);
  // The separator divides the text row, top + 1, from the field row, top + 3.
  rule(top + 2, kTeeRight, kTeeLeft);
  rule(top + 4, lines.bottomLeft, lines.bottomRight);
  for (int row : {top + 1, top + 3}) {
    writeRun(screen, 1, row, lines.vertical, 1);
    writeRun(screen, 79, row, lines.vertical, 1);
  }

  screen.setTextColor(colour::kYellow);
  moveCursorTo(screen, 2, top + 1);
  // The size is made signed before subtracting, so a text longer than 77 gives a negative number
  // and no blanks instead of a huge count. A text of 61 characters gets (77 - 61) / 2 = 8 blanks
  // and starts in column 10.
  const int blanks = (77 - static_cast<int>(text.size())) / 2;
  if (blanks > 0) screen.write(std::string(static_cast<std::size_t>(blanks), ' '));
  screen.write(text);

  screen.setTextColor(colour::kWhite);
  screen.setTextBackground(colour::kBlack);
  // The field covers columns 3 to 77, leaving column 78 blue inside the frame.
  writeRun(screen, 3, top + 3, ' ', 75);

  // The background is still black from the field, as the shadow needs.
  screen.setTextColor(colour::kLightBlue);
  // 79 half blocks from column 2 reach column 80. The side shadow starts one row below the top, so
  // column 80 of the top row keeps what it showed.
  writeRun(screen, 2, top + 5, kUpperHalfBlock, 79);
  for (int row = top + 1; row <= top + 4; ++row) writeRun(screen, 80, row, kFullBlock, 1);
  // The next box sets only its background for the blue area and counts on this foreground.
  screen.setTextColor(colour::kWhite);
}

}  // namespace

std::span<const std::uint8_t> installHeaderRows() {
  // Built at the first call and kept until the program ends, so the returned span stays valid.
  static const std::vector<std::uint8_t> rows = headerRows();
  return rows;
}

std::span<const std::uint8_t> installIntroductionRows() {
  static const std::vector<std::uint8_t> rows = introductionRows();
  return rows;
}

void showQuestionBox(System& system, std::string_view text) {
  TextScreen& screen = system.screen();
  // Limiting the window to rows 4 to 25 makes the clear spare the header's first three rows. The
  // full window must be back before the box is drawn.
  screen.setWindow(1, 4, TextScreen::kColumns, TextScreen::kRows);
  screen.clearScreen();
  screen.setWindow(1, 1, TextScreen::kColumns, TextScreen::kRows);
  drawBox(system, 7, text);
}

void showValueBox(ScreenKit& kit, System& system, std::string_view text) {
  drawBox(system, 10, text);
  kit.viewOnly = true;
  EditOptions options;
  options.upperCase = true;
  // What is shown is what was stored: a host path as typed.
  options.hostPathKeepsCase = true;
  options.allowSymbols = true;
  editText(kit, system, kFieldLeft, kValueFieldRow, kFieldRight, kValueFieldRow, options);
  hideCursor(system);
}

}  // namespace velgate
