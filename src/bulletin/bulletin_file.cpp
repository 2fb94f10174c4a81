/*
 * Turns a DoorRanking into the lines of a Maximus display file and derives the bulletin's file
 * names. bulletinLines draws the frame from top to bottom, calling columnRule for the rules and
 * rankingRow for each rank, both built from colourCode and repeatCode. The line end is left to the
 * caller, which joins the lines.
 */
#include "bulletin/bulletin_file.h"

#include <algorithm>

#include "platform/dos_text.h"

namespace velgate {

namespace {

// Colour numbers as colourCode takes them; it adds 80h, so light grey becomes 87h.
constexpr int kLightGrey = 7, kLightBlue = 9, kLightGreen = 10, kLightCyan = 11, kLightRed = 12,
              kLightMagenta = 13, kYellow = 14, kWhite = 15;

constexpr char kClearScreen = '\x0C';
// Code page 437 box characters.
constexpr char kDoubleVertical = '\xBA', kSingleVertical = '\xB3', kSingleHorizontal = '\xC4';
constexpr std::string_view kTopLeft = "\xD6", kTopRight = "\xB7", kBottomLeft = "\xD3", kBottomRight = "\xBD";
constexpr std::string_view kLeftTee = "\xC7", kRightTee = "\xB6", kDownTee = "\xC2", kCross = "\xC5",
                           kUpTee = "\xC1";
// Maximus: end of the display file.
constexpr std::string_view kFileEnd = "\x0F\x4E";

std::string indent(std::uint8_t blanks) { return repeatCode(' ', blanks); }

// The three-column rule under the title, under the headings and at the bottom.
std::string columnRule(std::string_view left, std::string_view tee, std::string_view right) {
  // The columns are 10, 32 and 10 wide, and with two tees that makes the 54 of the top rule.
  // Headings and rows must keep these widths or the frame breaks.
  std::string s = indent(12);
  s += left;
  s += kSingleHorizontal;
  s += repeatCode(kSingleHorizontal, 9);
  s += tee;
  s += repeatCode(kSingleHorizontal, 32);
  s += tee;
  s += kSingleHorizontal;
  s += repeatCode(kSingleHorizontal, 9);
  s += right;
  return s;
}

int rowColour(std::size_t row) {
  static constexpr int colours[] = {kLightBlue, kLightCyan, kLightMagenta, kYellow, kWhite};
  // Rows count from 1 and the five colours repeat: row 7 gives index 6 % 5 = 1, light cyan.
  return colours[(row - 1) % 5];
}

std::string rankingRow(std::size_t row, const RankEntry& entry) {
  const std::string colour = colourCode(rowColour(row));
  std::string description(entry.description.text());
  // Pads or cuts to exactly 20, which with 6 blanks on either side fills the 32-wide column.
  description.resize(20, ' ');

  std::string s = indent(12);
  s += kDoubleVertical;
  // A two-digit rank takes one blank less before it, so 5 + 1 + 4 and 4 + 2 + 4 both fill 10
  // columns.
  s += row <= 9 ? repeatCode(' ', 5) : std::string("    ");
  s += colour + std::to_string(row);
  s += repeatCode(' ', 4);
  s += colourCode(kLightGreen);
  s += kSingleVertical;
  s += repeatCode(' ', 6);
  s += colour + description;
  s += repeatCode(' ', 6);
  s += colourCode(kLightGreen);
  s += kSingleVertical;
  s += "   " + colour + countField(entry.timesOpened) + "   ";
  s += colourCode(kLightGreen);
  s += kDoubleVertical;
  return s;
}

// "Press Return ToContinue", every letter in the next colour of a falling
// rainbow; a blank keeps the colour of the letter before it.
std::string pressReturnLine() {
  static constexpr std::string_view letters = "PressReturnToContinue";
  std::string s = indent(28);
  for (std::size_t i = 0; i < letters.size(); ++i) {
    // Runs from 15 down to 9 and starts again: letter 6 is light blue, letter 7 white.
    s += colourCode(kWhite - static_cast<int>(i % 7));
    s += letters[i];
    // Indexes 4 and 10 are the last letters of "Press" and "Return".
    if (i == 4 || i == 10) s += ' ';
  }
  s += colourCode(kLightGrey);
  s += ' ';
  s += kFileEnd;
  return s;
}

}  // namespace

std::string bulletinFileName(std::string_view argument) {
  // A DOS string holds 255 characters; the base is kept short enough that the
  // name still ends in ".BBS".
  constexpr std::size_t kMaxName = 255;
  constexpr std::string_view kExtension = ".BBS";
  // Upper-casing comes before the search so that ".bbs" in any case is found.
  std::string name = upperCaseAscii(argument.substr(0, std::min(argument.size(), kMaxName)));
  if (auto at = name.find(kExtension); at != std::string::npos) name.resize(at);
  // Leaves 251 characters for the base, so the extension always fits whole within 255. An empty
  // argument gives just ".BBS".
  if (name.size() > kMaxName - kExtension.size()) name.resize(kMaxName - kExtension.size());
  name += kExtension;
  return name;
}

std::string bulletinTempName(std::string_view bulletinName) {
  std::string temp(bulletinName);
  // Changing only the last character keeps the directory and the length, so the later rename stays
  // within one directory.
  if (!temp.empty()) temp.back() = '$';
  return temp;
}

std::string colourCode(int colour) {
  std::string s = "\x16\x01\x10";
  s += static_cast<char>(0x80 + colour);
  return s;
}

std::string repeatCode(char ch, std::uint8_t times) {
  std::string s = "\x19";
  s += ch;
  s += static_cast<char>(times);
  return s;
}

std::string countField(std::int16_t timesOpened) {
  // Doors never opened and unused rows both show a blank count.
  if (timesOpened == 0) return "    ";
  std::string digits = std::to_string(timesOpened);
  if (digits.size() < 4) digits.insert(0, 4 - digits.size(), ' ');
  return digits;
}

std::vector<std::string> bulletinLines(const DoorRanking& ranking) {
  std::vector<std::string> lines;
  lines.reserve(22);

  std::string top = colourCode(kLightGrey);
  top += kClearScreen;
  top += indent(12) + colourCode(kLightGreen);
  top += kTopLeft;
  top += repeatCode(kSingleHorizontal, 54);
  top += kTopRight;
  lines.push_back(top);

  std::string title = indent(12);
  title += kDoubleVertical;
  title += ' ' + colourCode(kLightCyan) + "Doors Statistics bulletin, produced by Velgate v 1.0 " + colourCode(kLightGreen);
  title += kDoubleVertical;
  lines.push_back(title);

  lines.push_back(columnRule(kLeftTee, kDownTee, kRightTee));

  std::string headings = indent(12);
  headings += kDoubleVertical;
  headings += ' ' + colourCode(kLightRed) + "Position " + colourCode(kLightGreen);
  headings += kSingleVertical;
  headings += repeatCode(' ', 8) + colourCode(kLightRed) + "Door Description" + repeatCode(' ', 8) +
              colourCode(kLightGreen);
  headings += kSingleVertical;
  headings += colourCode(kLightRed) + "Times Open" + colourCode(kLightGreen);
  headings += kDoubleVertical;
  lines.push_back(headings);

  lines.push_back(columnRule(kLeftTee, kCross, kRightTee));
  // All rows are drawn, used or not, so the line count does not depend on the number of doors: 5
  // above, 15 rows, 2 below.
  for (std::size_t row = 1; row <= DoorRanking::kRows; ++row) lines.push_back(rankingRow(row, ranking.entry(row - 1)));
  lines.push_back(columnRule(kBottomLeft, kUpTee, kBottomRight));
  lines.push_back(pressReturnLine());
  return lines;
}

}  // namespace velgate
