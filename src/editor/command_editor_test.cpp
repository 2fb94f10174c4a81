#include "editor/command_editor.h"

#include <gtest/gtest.h>

#include <string>

#include "editor/context_help.h"
#include "editor/counted_text.h"
#include "editor/door_form.h"
#include "editor/door_values.h"
#include "testkit/editor_harness.h"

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

TEST_F(CommandEditorTest, ShowsAndStoresTheLinesAsTheyAre) {
  runForm(sampleDoor(), "Snapshot F10");
  const Shot& s = shots().at(0);
  const char* shown[] = {"c:", "cd\\doors\\gwar", "war /r c:\\doors\\dorinfo1.def", "wartop c:\\max\\top\\gwartop.ans",
                         "cd \\max\\top", "ansi2bbs gwartop", "exit"};
  for (int k = 1; k <= 7; ++k) {
    const std::string line = shown[k - 1];
    EXPECT_EQ(s.text(8, 9 + k, 66), line + std::string(66 - line.size(), ' '));
    EXPECT_EQ(s.attrAt(8, 9 + k), kWhiteOnBlack);
    EXPECT_EQ(command(static_cast<std::size_t>(k)), line);
  }
  EXPECT_EQ(s.text(31, 8, 19), "Dos Command Editing");
  EXPECT_EQ(s.text(3, 23, 7), "F1 Help");
  EXPECT_EQ(s.cursorColumn, 8);
  EXPECT_EQ(s.cursorRow, 10);
  // Leaving the command lines brings the form back before it ends.
  EXPECT_EQ(now().text(10, 9, 9), "Door Name");
}

TEST_F(CommandEditorTest, LinesAfterAnEmptyLineAreNeitherShownNorChanged) {
  runForm(withCommands({"echo a", "echo b", "", "echo d", "echo e"}), "Snapshot F10");
  const Shot& s = shots().at(0);
  EXPECT_EQ(s.text(8, 10, 6), "echo a");
  EXPECT_EQ(s.text(8, 11, 6), "echo b");
  EXPECT_EQ(s.text(8, 13, 66), std::string(66, ' '));
  EXPECT_EQ(command(1), "echo a");
  EXPECT_EQ(command(2), "echo b");
  EXPECT_EQ(command(3), "");
  EXPECT_EQ(command(4), "echo d");
  EXPECT_EQ(command(5), "echo e");
}

TEST_F(CommandEditorTest, ALineHoldsAtMost66Characters) {
  runForm(withCommands({}), "\"" + std::string(70, 'x') + "\" Snapshot F10");
  EXPECT_EQ(command(1), std::string(66, 'x'));
  const Shot& s = shots().at(0);
  EXPECT_EQ(s.text(8, 10, 66), std::string(66, 'x'));
  EXPECT_EQ(s.charAt(74, 10), 179);  // the frame stays; its column holds only the cursor
  EXPECT_EQ(s.attrAt(74, 10), kLightGreenOnBlack);
  EXPECT_EQ(s.cursorColumn, 74);
}

TEST_F(CommandEditorTest, ReturnOnTheLastLineEndsTheForm) {
  runForm(withCommands({"a"}), "Down Down Down Down Down Down Down Down Down \"z\" Return");
  EXPECT_EQ(command(1), "a");
  EXPECT_EQ(command(10), "z");
}

// What a sysop types for a door on a POSIX system comes back letter for
// letter: mixed case, "./", options, quotes; a DOS-style line in capitals too.
TEST_F(CommandEditorTest, TypedLinesKeepTheirCase) {
  runForm(withCommands({"CD \\DOORS\\LORD"}),
          "Down \"cd /srv/bbs/Doors/LORD && ./Lord.sh --Node=1 -v 'Hi There'\" Snapshot Return \"Exit\" F10");
  EXPECT_EQ(command(1), "CD \\DOORS\\LORD");
  EXPECT_EQ(command(2), "cd /srv/bbs/Doors/LORD && ./Lord.sh --Node=1 -v 'Hi There'");
  EXPECT_EQ(command(3), "Exit");
  EXPECT_EQ(shots().at(0).text(8, 11, 58), "cd /srv/bbs/Doors/LORD && ./Lord.sh --Node=1 -v 'Hi There'");
}

// A stored line longer than an editor line is never cut by passing through.
TEST_F(CommandEditorTest, LongStoredLinesKeepTheirEnds) {
  std::string longLine;
  for (int i = 0; i < 127; ++i) longLine.push_back(static_cast<char>('a' + i % 26));
  DoorRecord door = withCommands({"cd x", longLine, "", longLine});
  runForm(door, "F10");
  EXPECT_EQ(command(1), "cd x");
  EXPECT_EQ(command(2), longLine);  // shown, and whole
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
  EXPECT_EQ(s[1].text(8, 10, 3), "c:x");  // beside the window
  EXPECT_EQ(s[1].text(8, 11, 12), "cd\\doors\\gwa");
  EXPECT_EQ(differences(s[0], s[2]), "");
  EXPECT_EQ(s[2].cursorColumn, 8);
  EXPECT_EQ(s[2].cursorRow, 10);
  EXPECT_EQ(command(1), "c:x");
  // The form saved on the first entry is what comes back at the end.
  EXPECT_EQ(now().text(10, 9, 9), "Door Name");
}

TEST_F(CommandEditorTest, HelpTwiceThenUpToTimesOpen) {
  runForm(sampleDoor(), "F1 Return F1 F1 Up Snapshot F10");
  EXPECT_EQ(shots().at(0).cursorColumn, 67);
  EXPECT_EQ(shots().at(0).cursorRow, 13);
  EXPECT_EQ(shots().at(0).text(10, 13, 12), "Play Per Day");
}

}  // namespace
}  // namespace velgate
