/*
 * Checks the help windows and the DOS shell on a screen filled with a pattern. Keys are scripted
 * before the call, because the help waits for them inside it; Snapshot in a script catches the
 * screen during that wait. Where the screen must come back, a Shot from before the call is
 * compared with one from after it. The text colour is checked apart, since some calls leave it
 * changed.
 */
#include "editor/context_help.h"

#include <gtest/gtest.h>

#include "editor/editor_screens.h"
#include "editor/editor_shell.h"
#include "testkit/editor_harness.h"

namespace velgate {
namespace {

using editor_testing::differences;
using editor_testing::EditorFixture;
using editor_testing::Shot;

class HelpTest : public EditorFixture {
 protected:
  // Every cell different from its neighbours, so a partial restore shows.
  HelpTest() {
    // Column 1, row 1 gets 'C' with attribute 4, column 2 gets 'D' with 7. The characters run only
    // from A to Z, so no cell starts out blank.
    for (int r = 1; r <= 25; ++r)
      for (int c = 1; c <= 80; ++c)
        screen().putCell(c, r, static_cast<std::uint8_t>('A' + (c + r) % 26), static_cast<std::uint8_t>(c * 3 + r));
    screen().gotoXY(5, 7);
    screen().setTextAttr(0x70);
  }
};

TEST_F(HelpTest, ListHelpShowsTheContextHelpScreenAndPutsEverythingBack) {
  const Shot before = now();
  type("Snapshot F1");
  showListHelp(editor);
  ASSERT_EQ(shots().size(), 1u);
  EXPECT_EQ(shots()[0].cells, contextHelpImage());
  EXPECT_EQ(differences(before, now()), "");
  EXPECT_EQ(screen().cursorColumn(), 5);
  EXPECT_EQ(screen().cursorRow(), 7);
  EXPECT_EQ(screen().textAttr(), 0x0F);
  EXPECT_EQ(keysLeft(), 0u);  // the scan code of F1 went with it
}

TEST_F(HelpTest, FieldHelpDiscardsKeysTypedBeforeAndAfterAndRestoresColours) {
  const Shot before = now();
  // a and b are already waiting when the help opens and are dropped. Right closes it and takes c
  // and d along; e is typed later, so it is left for the next reader.
  type("Ahead \"ab\" Snapshot Right Ahead \"cd\" \"e\"");
  showFieldHelp(editor, help::kTimesOpen);
  EXPECT_EQ(system.keyboard().readKey(), 'e');
  const Shot& s = shots().at(0);
  EXPECT_EQ(s.text(42, 15, 36), " This select how many time this     ");
  EXPECT_EQ(s.text(42, 17, 36), std::string(36, ' '));  // a line holding one blank
  EXPECT_EQ(differences(before, now()), "");
  EXPECT_EQ(screen().textAttr(), 0x70);
  for (int k = 1; k <= kEditLineCount; ++k) EXPECT_TRUE(textOf(kit.editLines[k]).empty());
}

TEST_F(HelpTest, EveryHelpTextFillsItsArea) {
  // A help added to the header is checked only once it is listed here too.
  const HelpText* helps[] = {&help::kDoorName,    &help::kDoorMode,  &help::kPlayPerDay, &help::kDirectExec,
                             &help::kStatisticsName, &help::kOutputFile, &help::kTimePerPlay, &help::kWaitBetween,
                             &help::kTimesOpen,   &help::kDosCommands, &help::kView};
  for (const HelpText* h : helps) {
    SCOPED_TRACE(std::string(h->lines.front()));
    EXPECT_EQ(static_cast<int>(h->lines.size()), h->bottom - h->top + 1);
    for (std::string_view line : h->lines) EXPECT_FALSE(line.empty());
    EXPECT_NE(h->lines.back().find("-- Press Any Key To continue --"), std::string_view::npos);
  }
}

TEST_F(HelpTest, ShellFromTheFormComesBackWithTheFieldColours) {
  ts.environment.set("COMSPEC", "/bin/command");
  screen().setTextAttr(0x1E);
  const Shot before = now();
  openDosShellFromForm(editor);
  // An ASSERT, because the lines below index runs[0], which must exist.
  ASSERT_EQ(ts.processes.runs.size(), 1u);
  EXPECT_EQ(ts.processes.runs[0].program, "/bin/command");
  EXPECT_TRUE(ts.processes.runs[0].arguments.empty());
  const auto& env = ts.processes.runs[0].environment;
  ASSERT_FALSE(env.empty());
  EXPECT_EQ(env.back(), "PROMPT=$m" + shellBanner(kVelconfShellText) + "$_$p$g");
  EXPECT_EQ(differences(before, now()), "");
  // 0x1E went in and 0x70 comes out: the colour is set anew, not put back.
  EXPECT_EQ(screen().textAttr(), 0x70);
}

TEST_F(HelpTest, ShellClearsTheScreenWhiteOnBlackAndSavesNothing) {
  openDosShell(editor);  // no COMSPEC: nothing runs
  EXPECT_TRUE(ts.processes.runs.empty());
  const Shot s = now();
  // The fixture left a letter in every cell, so one that was not cleared fails here.
  for (int r = 1; r <= 25; ++r)
    for (int c = 1; c <= 80; ++c) ASSERT_EQ(s.charAt(c, r), ' ');
  EXPECT_EQ(s.attrAt(80, 25), 0x0F);
  EXPECT_EQ(s.cursorColumn, 1);
  EXPECT_EQ(s.cursorRow, 2);
}

}  // namespace
}  // namespace velgate
