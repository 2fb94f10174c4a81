/*
 * Paints the editor's full-screen images from coordinates, texts and colours. Each builder starts
 * from editorFrame, which lays down backdrop, panels, shadows and legend, and then paints its own
 * content over it, so later calls deliberately overwrite earlier ones. The public getters build
 * their image on first use and afterwards return the same one.
 */
#include "editor/editor_screens.h"

#include <string>

namespace velgate {

namespace {

using namespace editor_colours;

constexpr std::uint8_t kVerticalRight = 195;  // ├
constexpr std::uint8_t kVerticalLeft = 180;   // ┤

// Labels of the door form and door view: a label, its colon, and the yellow
// on light grey bar its value is written on.
struct FormLabel {
  // Columns and rows count from 1, and both bar ends are included: 29 to 36 is eight cells, the
  // width of the padded door mode labels.
  int row;
  std::string_view text;
  int barLeft, barRight;
};
constexpr FormLabel kLeftLabels[] = {{9, "Door Name", 29, 36},       {11, "DoorMode", 29, 36},
                                     {13, "Play Per Day", 29, 30},   {15, "Direct Exec", 29, 29},
                                     {17, "Statistics name", 29, 48}, {19, "Output File", 29, 70}};
constexpr FormLabel kRightLabels[] = {
    {9, "Time Per Play", 67, 68}, {11, "Wait Between", 67, 68}, {13, "Times Open", 67, 71}, {15, "Node Number", 67, 68}};

ScreenImage doorSettingsImage(Legend legend) {
  ScreenDesign d = editorFrame(legend);
  // The label and colon columns are shared by a whole column of the form, so only the row and the
  // bar vary per entry.
  auto label = [&d](int column, int colon, const FormLabel& l) {
    d.text(column, l.row, l.text, kLabel);
    d.text(colon, l.row, ":", kLabel);
    d.fill(l.barLeft, l.row, l.barRight, l.row, ' ', kValueBar);
  };
  for (const FormLabel& l : kLeftLabels) label(10, 26, l);
  for (const FormLabel& l : kRightLabels) label(50, 64, l);
  return d.image();
}

// The command screens' panel: its frame starts a row lower, under a title tab
// that breaks the frame's top line.
ScreenImage commandImage(Legend legend) {
  ScreenDesign d = editorFrame(legend);
  // Blanks the shared frame's top line on row 7 as well, so that the new frame can start on row 8.
  d.fill(6, 7, 75, 20, ' ', kContentPanel);
  d.box(7, 8, 74, 20, kSingleBoxLines, kContentFrame);
  d.box(24, 7, 57, 9, kSingleBoxLines, kContentFrame);
  // The order matters: this clears the stretch of the frame's top line that runs through the tab,
  // and the two cells after it join the remaining ends to the tab's sides.
  d.horizontal(25, 56, 8, ' ', kContentPanel);
  d.cell(24, 8, kVerticalLeft, kContentFrame);
  d.cell(57, 8, kVerticalRight, kContentFrame);
  d.text(31, 8, "Dos Command Editing", attribute(colour::kLightCyan, colour::kBlack));
  return d.image();
}

ScreenImage buildContextHelpImage() {
  ScreenDesign d = editorFrame(kDoorListLegend);
  // Covers rows 3 to 22 with backdrop, which removes the shared panels and shadows. Row 2 with the
  // title panel's top line, the legend and the blank rows stay as editorFrame painted them.
  d.fill(1, 3, 80, 22, kFullBlock, kBackdrop);
  d.fill(4, 3, 76, 21, ' ', kContentPanel);
  const std::uint8_t frame = attribute(colour::kLightRed, colour::kBlack);
  d.box(5, 3, 75, 21, kSingleBoxLines, frame);
  d.horizontal(6, 74, 5, 196, frame);
  // Painted after the box and the rule, since these junctions replace the box's side characters on
  // row 5.
  d.cell(5, 5, kVerticalRight, frame);
  d.cell(75, 5, kVerticalLeft, frame);
  d.text(27, 4, "Velgate Context Sensitive Help", attribute(colour::kLightGreen, colour::kBlack));

  const std::uint8_t cyan = attribute(colour::kLightCyan, colour::kBlack);
  const std::uint8_t yellow = attribute(colour::kYellow, colour::kBlack);
  d.box(7, 6, 23, 8, kDoubleBoxLines, yellow);
  d.text(9, 7, "The main Menu", cyan);
  d.text(15, 10, "The Main menu is the central point of Velgate's setup", yellow);
  const std::string_view body[] = {
      "program.  Using the Arrow keys you may select any doors",
      "installed under Velgate.  Pressing return will let you see",
      "the setup for the selected door.  The various functions",
      "keys will let you edit, create a new setting or simply",
      "delete the current door.  F5 will always shell you to Dos",
      "Use 'Exit' at the Dos prompt to re-enter Velgate's setup.",
  };
  int row = 11;
  for (std::string_view line : body) d.text(12, row++, line, yellow);
  d.text(9, 18, "F10 - Will save everything you've modified during the session.", cyan);
  d.text(9, 20, "Esc - Will DISCARD ALL changes you've made during the session.", cyan);
  return d.image();
}

}  // namespace

void paintLegend(ScreenDesign& design, Legend entries) {
  std::string line;
  for (std::string_view entry : entries) {
    // The separator goes in only before a second or later entry, so a lone entry has none. \xB3 is
    // the single vertical line of the DOS character set.
    if (!line.empty()) line += " \xB3 ";
    line += entry;
  }
  design.fill(1, 23, 80, 23, ' ', kLegend);
  design.centred(23, line, kLegend);
}

void paintShadow(ScreenDesign& design, int top, int bottom) {
  // The shadow starts one row below the panel's top and ends one row below its bottom: for rows 2
  // to 4 it covers columns 4-5 on rows 3 to 5, then row 5 up to column 73.
  design.fill(4, top + 1, 5, bottom + 1, kFullBlock, kShadow);
  design.horizontal(4, 73, bottom + 1, kFullBlock, kShadow);
}

ScreenDesign editorFrame(Legend legend) {
  ScreenDesign d(kFullBlock, kBackdrop);
  d.fill(6, 2, 75, 4, ' ', kTitlePanel);
  d.box(7, 2, 74, 4, kDoubleBoxLines, kTitleFrame);
  d.text(11, 3, kTitleLine, kTitleText);
  paintShadow(d, 2, 4);
  d.fill(6, 7, 75, 20, ' ', kContentPanel);
  d.box(7, 7, 74, 20, kSingleBoxLines, kContentFrame);
  paintShadow(d, 7, 20);
  paintLegend(d, legend);
  d.fill(1, 24, 80, 25, ' ', kBlankRow);
  return d;
}

const ScreenImage& doorFormImage() {
  // Built once, on the first call; the returned reference stays valid until the program ends. The
  // other getters work the same way.
  static const ScreenImage image = doorSettingsImage(kDoorFormLegend);
  return image;
}

const ScreenImage& doorViewImage() {
  static const ScreenImage image = doorSettingsImage(kDoorViewLegend);
  return image;
}

const ScreenImage& commandEditorImage() {
  static const ScreenImage image = commandImage(kCommandEditorLegend);
  return image;
}

const ScreenImage& commandViewImage() {
  static const ScreenImage image = commandImage(kCommandViewLegend);
  return image;
}

const ScreenImage& contextHelpImage() {
  static const ScreenImage image = buildContextHelpImage();
  return image;
}

}  // namespace velgate
