// The search for the menu through max.ctl and its included control files.
#include <gtest/gtest.h>

#include <string>

#include "menuinst/velhook_screen.h"
#include "testkit/velhook_harness.h"

namespace velgate {
namespace {

using testing::crlf;
using velhook_testing::Shot;
using velhook_testing::VelhookHarness;

constexpr std::uint8_t kWhite = 0x0F;

class ScannerTest : public ::testing::Test, public VelhookHarness {
 protected:
  std::string found(std::string_view file) {
    return "*** Found menu '" + run.menuName.text() + "' in file '" + std::string(file) + "' ***";
  }
  std::string recursive(std::string_view file) { return "Recursive file : " + std::string(file); }
};

TEST_F(ScannerTest, MenuLinesMatchByTheirFirstWordAndASubstring) {
  const struct {
    std::string_view line;
    bool matches;
    std::string_view shown;  // what the upper pane shows for the line when it does not match
  } cases[] = {
      {"MENU GAME", true, ""},
      {"Menu Game", true, ""},
      {"   menu  \t  game", true, ""},
      {"\tMenu\tGame", true, ""},
      {"MENU GAMES", true, ""},
      {"MENU ENDGAME", true, ""},
      {"MENU MAIN GAME", true, ""},
      {"MENU MAIN", false, "MAIN"},
      {"%MENU GAME", false, "%MENU GAME"},
      {"% MENU GAME", false, "% MENU GAME"},
      {"MENU", false, "MENU"},
      {"MENUGAME", false, "MENUGAME"},
      {"MENUFILE GAME", false, "MENUFILE GAME"},
      {"GAME MENU", false, "GAME MENU"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    VelhookHarness h;
    h.control("max.ctl", crlf({"% Maximus control file", c.line, "  NoCls Xtern_Dos C:\\DOORS\\GAME.BAT Normal \"Game\"",
                                   "End Menu"}));
    h.scan("GAME");
    const Shot s = h.screenNow();
    if (c.matches) {
      EXPECT_EQ(h.run.menuFile.text(), "C:\\MAX\\max.ctl");
      EXPECT_EQ(h.run.menuStartLine, 2);
      EXPECT_EQ(h.run.menuEndLine, 4);
      // The lines after the MENU line are shown as read (leading blanks too);
      // the file's last line once more without them.
      EXPECT_EQ(s.rowText(7, 2, 77), "  NOCLS XTERN_DOS C:\\DOORS\\GAME.BAT NORMAL \"GAME\"");
      EXPECT_EQ(s.rowText(8, 2, 77), "END MENU");
      EXPECT_EQ(s.rowText(9, 2, 77), "END MENU");
      EXPECT_EQ(s.rowText(17, 2, 77), "*** Found menu 'GAME' in file 'C:\\MAX\\max.ctl' ***");
    } else {
      EXPECT_TRUE(h.run.menuFile.empty());
      EXPECT_EQ(h.run.menuStartLine, 0);
      EXPECT_EQ(h.run.menuEndLine, 0);
      EXPECT_EQ(s.rowText(7, 2, 77), c.shown);
      EXPECT_EQ(s.rowText(17, 2, 77), "");
    }
  }
}

TEST_F(ScannerTest, AMenuWithoutEndRunsToTheLastLineOfItsFile) {
  control("max.ctl", crlf({"Menu GAME", "  Xtern_Dos GAME.EXE Normal \"Game\"", "  Display_Menu MAIN Normal \"Main\""}));
  scan("GAME");
  EXPECT_EQ(run.menuStartLine, 1);
  EXPECT_EQ(run.menuEndLine, 3);
  // No END line was met, so no result line tells of the menu.
  EXPECT_EQ(screenNow().rowText(17, 2, 77), "");

  VelhookHarness last;
  last.control("max.ctl", crlf({"% menus follow", "Menu GAME"}));
  last.scan("GAME");
  EXPECT_EQ(last.run.menuStartLine, 2);
  EXPECT_EQ(last.run.menuEndLine, 2);
}

TEST_F(ScannerTest, OnlyTheFirstEndAfterTheMenuCountsAndLaterMenusChangeNothing) {
  control("max.ctl", crlf({"Include Second.Ctl", "Menu GAME", "  Xtern_Dos GAME.EXE Normal \"Game\"", "End Menu",
                               "Menu GAME2", "  Xtern_Dos OTHER.EXE Normal \"Other\"", "End Menu", "End"}));
  control("Second.Ctl", crlf({"% nothing here"}));
  control("Third.Ctl", crlf({"Menu Game", "End Menu"}));
  scan("GAME");
  EXPECT_EQ(run.menuFile.text(), "C:\\MAX\\max.ctl");
  EXPECT_EQ(run.menuStartLine, 2);
  EXPECT_EQ(run.menuEndLine, 4);
  const Shot s = screenNow();
  EXPECT_EQ(s.rowText(17, 2, 77), recursive("C:\\MAX\\SECOND.CTL"));
  EXPECT_EQ(s.rowText(18, 2, 77), found("C:\\MAX\\max.ctl"));
  EXPECT_EQ(s.rowText(19, 2, 77), "");

  // A matching MENU line in a file scanned later changes nothing either.
  VelhookHarness later;
  later.control("max.ctl", crlf({"Include First.Ctl", "Include Second.Ctl"}));
  later.control("First.Ctl", crlf({"", "Menu GAME", "End Menu"}));
  later.control("Second.Ctl", crlf({"Menu GAME", "", "", "End Menu"}));
  later.scan("GAME");
  EXPECT_EQ(later.run.menuFile.text(), "C:\\MAX\\FIRST.CTL");
  EXPECT_EQ(later.run.menuStartLine, 2);
  EXPECT_EQ(later.run.menuEndLine, 3);
}

TEST_F(ScannerTest, IncludeLinesAreFollowedWhereverTheyStandAndMissingFilesArePassedOver) {
  control("max.ctl", crlf({"% Include Games.Ctl", "Include Missing.Ctl", "    % will be included in the log",
                               "Include  Double.Ctl", "Menu Game"}));
  control("Games.Ctl", crlf({"Menu Game", "  Xtern_Dos GAME.EXE Normal \"Game\"", "End Menu"}));
  control("Double.Ctl", crlf({"% two blanks before the name: no name at all"}));
  scan("GAME");
  // max.ctl's own MENU line is its last line, so the menu is there: the
  // included file is scanned after max.ctl.
  EXPECT_EQ(run.menuFile.text(), "C:\\MAX\\max.ctl");
  ASSERT_EQ(run.includeList.size(), 1u);
  EXPECT_EQ(run.includeList[0].text(), "C:\\MAX\\GAMES.CTL");
  const Shot s = screenNow();
  EXPECT_EQ(s.rowText(17, 2, 77), recursive("C:\\MAX\\GAMES.CTL"));
  EXPECT_EQ(s.rowText(18, 2, 77), "");

  VelhookHarness comment;
  comment.control("max.ctl", crlf({"% Include Games.Ctl", "Include Missing.Ctl"}));
  comment.control("Games.Ctl", crlf({"Menu Game", "  Xtern_Dos GAME.EXE Normal \"Game\"", "End Menu"}));
  comment.scan("GAME");
  EXPECT_EQ(comment.run.menuFile.text(), "C:\\MAX\\GAMES.CTL");
  EXPECT_EQ(comment.run.menuStartLine, 1);
  EXPECT_EQ(comment.run.menuEndLine, 3);
}

TEST_F(ScannerTest, EveryIncludeOfMaxCtlIsScannedInOrder) {
  // The stock layout of Maximus 3.02: eight included files, the menus in the seventh.
  const char* names[] = {"Access", "Colors", "Reader", "Language", "Msgarea", "Filearea", "Menus", "Protocol"};
  std::string maxCtl;
  for (const char* n : names) {
    maxCtl += "Include " + std::string(n) + ".Ctl\r\n";
    control(std::string(n) + ".Ctl", crlf({"% the " + std::string(n) + " file"}));
  }
  control("max.ctl", maxCtl);
  control("Menus.Ctl", crlf({"Menu MAIN", "End Menu", "Menu GAME", "  Xtern_Dos GAME.EXE Normal \"Game\"", "End Menu"}));
  scan("GAME");
  EXPECT_EQ(run.menuFile.text(), "C:\\MAX\\MENUS.CTL");
  EXPECT_EQ(run.menuStartLine, 3);
  EXPECT_EQ(run.menuEndLine, 5);
  ASSERT_EQ(run.includeList.size(), 8u);
  EXPECT_EQ(run.includeList[7].text(), "C:\\MAX\\PROTOCOL.CTL");
  // Nine result lines: the latest six are in the pane, the last row stays empty.
  const Shot s = screenNow();
  EXPECT_EQ(s.rowText(17, 2, 77), recursive("C:\\MAX\\LANGUAGE.CTL"));
  EXPECT_EQ(s.rowText(21, 2, 77), recursive("C:\\MAX\\PROTOCOL.CTL"));
  EXPECT_EQ(s.rowText(22, 2, 77), found("C:\\MAX\\MENUS.CTL"));
  EXPECT_EQ(s.rowText(23, 2, 77), "");
  EXPECT_EQ(run.resultRows, 6);
}

TEST_F(ScannerTest, AnIncludeInsideAnIncludedFileIsShownButNotScanned) {
  control("max.ctl", crlf({"Include First.Ctl"}));
  control("First.Ctl", crlf({"Include Second.Ctl"}));
  control("Second.Ctl", crlf({"Menu GAME", "End Menu"}));
  scan("GAME");
  EXPECT_TRUE(run.menuFile.empty());
  const Shot s = screenNow();
  EXPECT_EQ(s.rowText(17, 2, 77), recursive("C:\\MAX\\FIRST.CTL"));
  EXPECT_EQ(s.rowText(18, 2, 77), recursive("C:\\MAX\\SECOND.CTL"));
  EXPECT_EQ(s.rowText(19, 2, 77), "");
}

TEST_F(ScannerTest, BadInputIsReadLineByLine) {
  const std::string longLine = std::string(250, 'A') + " INCLUDE GAMES.CTL";  // the include lies past 255
  const std::string longMenu = "Menu" + std::string(260, ' ') + "Game";
  const std::string binary = std::string("\x00\x07\x08\xFF\x1B[2J\rx\x01", 10) + "INCLUDE\x02";
  control("Games.Ctl", crlf({"Menu Game", "End Menu"}));
  // LF-only line ends, and no line end after the last line.
  control("max.ctl", longLine + "\n" + longMenu + "\n" + binary + "\nmenu game\n  xtern_dos game.exe\nend menu");
  scan("GAME");
  EXPECT_TRUE(run.includeList.empty());
  EXPECT_EQ(run.menuFile.text(), "C:\\MAX\\max.ctl");
  EXPECT_EQ(run.menuStartLine, 4);
  EXPECT_EQ(run.menuEndLine, 6);
  const Shot s = screenNow();
  // A line is shown with at most 75 characters: the pane's frame stays.
  EXPECT_EQ(s.text(2, 6, 77), std::string(75, 'A') + "  ");
  EXPECT_EQ(s.charAt(79, 6), 179);
  EXPECT_EQ(s.rowText(17, 2, 77), found("C:\\MAX\\max.ctl"));

  // A Ctrl-Z ends the file as DOS reads it.
  VelhookHarness ctrlZ;
  ctrlZ.control("max.ctl", "Menu Main\r\nEnd Menu\r\n\x1AMenu Game\r\nEnd Menu\r\n");
  ctrlZ.scan("GAME");
  EXPECT_TRUE(ctrlZ.run.menuFile.empty());
  // An empty control file holds nothing, and is no error.
  VelhookHarness empty;
  empty.control("max.ctl", "");
  empty.scan("GAME");
  EXPECT_TRUE(empty.run.menuFile.empty());
}

TEST_F(ScannerTest, HostPathsAndLetterCaseResolveThroughTheDriveMap) {
  // A POSIX installation writes host paths; the control files name their
  // includes in any letter case and with "/" for subdirectories.
  testing::makeDirs(ts.host("c/MAX/etc"));
  control("MAX.CTL", crlf({"Include etc/menus.ctl"}));
  control("etc/Menus.Ctl", crlf({"Menu GAME", "End Menu"}));
  scan("GAME", ts.host("c/max") + "\\");
  EXPECT_EQ(run.menuFile.text(), ts.host("c/max") + "\\ETC/MENUS.CTL");
  EXPECT_EQ(run.menuStartLine, 1);
  EXPECT_EQ(run.menuEndLine, 2);
}

TEST_F(ScannerTest, ThePanesScrollKeepingTheLatestLines) {
  std::string lines;
  for (int i = 1; i <= 12; ++i) lines += "line " + std::to_string(100 + i) + "\r\n";
  control("max.ctl", lines);
  scan("GAME");
  const Shot s = screenNow();
  for (int row = 6; row <= 13; ++row) EXPECT_EQ(s.rowText(row, 2, 77), "LINE " + std::to_string(105 + row - 6));
  EXPECT_EQ(s.rowText(14, 2, 77), "");
  EXPECT_EQ(run.scanRows, 8);

  // The frames, the titles and the title panel.
  const struct {
    int column, row;
    std::uint8_t ch, attr;
  } cells[] = {
      {1, 5, 218, kWhite},  {2, 5, 196, kWhite},  {79, 5, 191, kWhite},  {1, 6, 179, kWhite},  {79, 14, 179, kWhite},
      {1, 15, 192, kWhite}, {79, 15, 217, kWhite}, {1, 16, 218, kWhite}, {79, 16, 191, kWhite}, {1, 24, 192, kWhite},
      {79, 24, 217, kWhite}, {80, 5, ' ', kWhite}, {80, 25, ' ', kWhite}, {2, 6, 'L', kWhite},  {2, 14, ' ', kWhite},
      {1, 1, 218, 0x1B},    {3, 2, ' ', 0x1E},     {4, 2, 'V', 0x1E},    {80, 1, 220, 0x09},   {2, 4, 223, 0x09},
  };
  for (const auto& c : cells) {
    EXPECT_EQ(s.charAt(c.column, c.row), c.ch) << c.column << "," << c.row;
    EXPECT_EQ(s.attrAt(c.column, c.row), c.attr) << c.column << "," << c.row;
  }
  EXPECT_EQ(s.text(23, 5, 34), "\xC4 Scanning Maximus Control Files \xC4");
  EXPECT_EQ(s.text(31, 16, 18), "\xC4 Search Results \xC4");
  // The scan leaves the text window at the whole screen.
  EXPECT_EQ(ts.console.screen().windowTop(), 1);
  EXPECT_EQ(ts.console.screen().windowRight(), 80);
}

TEST_F(ScannerTest, AControlFileThatCannotBeOpenedEndsTheRunAtItsFirstRead) {
  writeConfig();
  type("Return Snapshot Return");
  EXPECT_EQ(velhook({"game"}), 104);
  ASSERT_EQ(shots.size(), 1u);
  // The message goes where the cursor stood, behind the lower pane's title.
  const Shot& s = shots[0];
  EXPECT_EQ(s.text(48, 16, 33), std::string(kErrorBanner.substr(0, 33)));
  EXPECT_EQ(s.text(1, 17, 42), std::string(kErrorBanner.substr(33)));
  // Line 4 of Velgate.cfg as the installer writes it, typed in lower case.
  EXPECT_EQ(s.text(1, 19, 38), "c:\\max\\max.ctl not found in directory ");
  EXPECT_EQ(screenNow().text(1, 20, 36), "Runtime error 104 at c:\\max\\max.ctl.");
  EXPECT_EQ(keysLeft(), 0u);

  // A directory counts as existing for an INCLUDE, but cannot be opened.
  VelhookHarness directory;
  directory.writeConfig();
  testing::makeDirs(directory.ts.host("c/MAX/MISC"));
  directory.control("max.ctl", crlf({"Include Misc", "Menu GAME", "End Menu"}));
  directory.type("Return Return");
  EXPECT_EQ(directory.velhook({"game"}), 104);
  EXPECT_NE(directory.ts.allScreenText().find("c:\\max\\MISC not found in directory "), std::string::npos);
}

TEST_F(ScannerTest, AMenuFoundNowhereEndsTheRun) {
  writeConfig();
  control("max.ctl", crlf({"Menu MAIN", "End Menu"}));
  type("Return");
  EXPECT_EQ(velhook({"game"}), 0);
  EXPECT_EQ(ts.screenRow(1), "Menu 'GAME' was not located.");
  for (int row = 2; row <= 25; ++row) EXPECT_EQ(ts.screenRow(row), "") << row;
}

}  // namespace
}  // namespace velgate
