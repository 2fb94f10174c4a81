/*
 * Checks how a door's DOS command lines are shown, edited and stored when the whole edit form is
 * run from typed keys. A test writes one record to the doors file, passes the nine fields before
 * the commands with Return, and then sends its own keys. Results come from the stored record and
 * from snapshots taken between the keys. A run also demands that no key is left over, so a form
 * that ended too early fails.
 */
#include "editor/command_editor.h"

#include <gtest/gtest.h>

#include <string>

#include "editor/context_help.h"
#include "editor/counted_text.h"
#include "editor/door_form.h"
#include "editor/door_values.h"
#include "editor/editor_test_support.h"

namespace velgate {
namespace {

using editor_testing::differences;
using editor_testing::Shot;

constexpr std::uint8_t kWhiteOnBlack = 0x0F, kLightGreenOnBlack = 0x0A;
// One Return for each of form steps 1 to 9, so the next key goes to step 10, the command lines.
const std::string kToCommands = "Return Return Return Return Return Return Return Return Return ";

class CommandEditorTest : public editor_testing::EditorFixture {
 protected:
  void runForm(const DoorRecord& door, std::string_view keys) {
    writeDoors({door});
    type(kToCommands + std::string(keys));
    DoorDatabase db = openDoors();
    editDoorForm(editor, db, 1);
    EXPECT_EQ(keysLeft(), 0u);
  }
  // All the commands are emptied first, so the sample door's own lines cannot show up behind the
  // ones given.
  DoorRecord withCommands(std::initializer_list<std::string_view> lines) {
    DoorRecord d = sampleDoor();
    std::size_t i = 0;
    for (auto& c : d.commands) assignText(c, "");
    for (std::string_view line : lines) assignText(d.commands[i++], line);
    return d;
  }
  std::string command(std::size_t k) { return std::string(textOf(doorInFile(0).commands[k - 1])); }
};

TEST_F(CommandEditorTest, ShowsAndStoresTheLinesInCapitals) {
  runForm(sampleDoor(), "Snapshot F10");
  const Shot& s = shots().at(0);
  const char* shown[] = {"C:", "CD\\DOORS\\GWAR", "WAR /R C:\\DOORS\\DORINFO1.DEF", "WARTOP C:\\MAX\\TOP\\GWARTOP.ANS",
                         "CD \\MAX\\TOP", "ANSI2BBS GWARTOP", "EXIT"};
  for (int k = 1; k <= 7; ++k) {
    const std::string line = shown[k - 1];
    // Line k stands on row 9 + k and is compared over its full 66 cells, columns 8 to 73, so
    // leftovers behind a short command would show.
    EXPECT_EQ(s.text(8, 9 + k, 66), line + std::string(66 - line.size(), ' '));
    EXPECT_EQ(s.attrAt(8, 9 + k), kWhiteOnBlack);
    EXPECT_EQ(command(static_cast<std::size_t>(k)), line);
  }
  EXPECT_EQ(s.text(31, 8, 19), "Dos Command Editing");
  EXPECT_EQ(s.text(3, 23, 7), "F1 Help");
  EXPECT_EQ(s.column, 8);
  EXPECT_EQ(s.row, 10);
  // Leaving the command lines brings the form back before it ends.
  EXPECT_EQ(now().text(10, 9, 9), "Door Name");
}

TEST_F(CommandEditorTest, LinesAfterAnEmptyLineAreNeitherShownNorChanged) {
  runForm(withCommands({"echo a", "echo b", "", "echo d", "echo e"}), "Snapshot F10");
  const Shot& s = shots().at(0);
  EXPECT_EQ(s.text(8, 10, 6), "ECHO A");
  EXPECT_EQ(s.text(8, 11, 6), "ECHO B");
  // Row 13 belongs to the fourth line: the empty third one stops the showing.
  EXPECT_EQ(s.text(8, 13, 66), std::string(66, ' '));
  EXPECT_EQ(command(1), "ECHO A");
  EXPECT_EQ(command(2), "ECHO B");
  EXPECT_EQ(command(3), "");
  EXPECT_EQ(command(4), "echo d");
  EXPECT_EQ(command(5), "echo e");
}

TEST_F(CommandEditorTest, ALineHoldsAtMost66Characters) {
  runForm(withCommands({}), "\"" + std::string(70, 'x') + "\" Snapshot F10");
  EXPECT_EQ(command(1), std::string(66, 'X'));
  const Shot& s = shots().at(0);
  EXPECT_EQ(s.text(8, 10, 66), std::string(66, 'X'));
  EXPECT_EQ(s.charAt(74, 10), 179);  // the frame stays; its column holds only the cursor
  EXPECT_EQ(s.attrAt(74, 10), kLightGreenOnBlack);
  EXPECT_EQ(s.column, 74);
}

TEST_F(CommandEditorTest, ReturnOnTheLastLineEndsTheForm) {
  runForm(withCommands({"a"}), "Down Down Down Down Down Down Down Down Down \"z\" Return");
  EXPECT_EQ(command(1), "A");
  EXPECT_EQ(command(10), "Z");
}

// A stored line longer than an editor line is never cut by passing through.
TEST_F(CommandEditorTest, LongStoredLinesKeepTheirEnds) {
  std::string longLine;
  for (int i = 0; i < 127; ++i) longLine.push_back(static_cast<char>('a' + i % 26));
  std::string upper = longLine;
  for (char& c : upper) c = static_cast<char>(c - 'a' + 'A');
  // The empty third line splits the long ones: the second is shown, the fourth is not.
  DoorRecord door = withCommands({"cd x", longLine, "", longLine});
  runForm(door, "F10");
  EXPECT_EQ(command(1), "CD X");
  EXPECT_EQ(command(2), upper);     // shown, so in capitals, whole
  EXPECT_EQ(command(4), longLine);  // not shown: as it was
}

TEST_F(CommandEditorTest, AnEditedLongLineIsStoredAsEdited) {
  std::string longLine(90, 'A');
  runForm(withCommands({longLine}), "Del F10");
  // Of the 90 characters 80 reached the edited line, and Del took one, which leaves 79.
  EXPECT_EQ(command(1), std::string(79, 'A'));
}

// F1: the help over the command lines as entered; the key that closes it
// reaches nothing; then the command editor again, as it was.
TEST_F(CommandEditorTest, HelpOverTheLinesAsEntered) {
  runForm(sampleDoor(), "End \"x\" Snapshot F1 Snapshot \"q\" Snapshot F10");
  const auto& s = shots();
  ASSERT_EQ(s.size(), 3u);
  const HelpText& h = help::kDosCommands;
  EXPECT_EQ(s[1].text(h.left, h.top, 35), " Here you will enter the Batch file");
  EXPECT_EQ(s[1].text(h.left, h.bottom, 35), "    -- Press Any Key To continue --");
  EXPECT_EQ(s[1].text(h.left + 9, h.top - 1, 20), "\xB5 Help Information \xC6");
  EXPECT_EQ(s[1].text(8, 10, 3), "C:X");  // beside the window
  // Twelve cells, columns 8 to 19, stay in sight; the frame at column 20 hides the R of GWAR.
  EXPECT_EQ(s[1].text(8, 11, 12), "CD\\DOORS\\GWA");
  EXPECT_EQ(differences(s[0], s[2]), "");
  EXPECT_EQ(s[2].column, 8);
  EXPECT_EQ(s[2].row, 10);
  EXPECT_EQ(command(1), "C:X");
  // The form saved on the first entry is what comes back at the end.
  EXPECT_EQ(now().text(10, 9, 9), "Door Name");
}

TEST_F(CommandEditorTest, HelpTwiceThenUpToTimesOpen) {
  runForm(sampleDoor(), "F1 Return F1 F1 Up Snapshot F10");
  EXPECT_EQ(shots().at(0).column, 67);
  EXPECT_EQ(shots().at(0).row, 13);
  EXPECT_EQ(shots().at(0).text(10, 13, 12), "Play Per Day");
}

}  // namespace
}  // namespace velgate
