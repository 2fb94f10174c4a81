// The start of a velhook run: the argument, the intro and Velgate.cfg.
#include <gtest/gtest.h>

#include <string>

#include "menuinst/velhook_screen.h"
#include "testkit/velhook_harness.h"

namespace velgate {
namespace {

using testing::crlf;
using velhook_testing::Shot;
using velhook_testing::VelhookHarness;

class StartUpTest : public ::testing::Test, public VelhookHarness {
 protected:
  void writeSmallMenu() {
    control("max.ctl", crlf({"Menu GAME", "  NoCls Xtern_Dos C:\\DOORS\\GAME.BAT Normal \"Game\"", "End Menu"}));
    testing::makeDirs(ts.host("c/DOORS"));
    testing::writeFile(ts.host("c/DOORS/GAME.BAT"), crlf({"game"}));
  }
};

TEST_F(StartUpTest, WithoutAnArgumentTheUsageIsShownAndTheRunEndsWithOne) {
  // A missing argument and an empty one both leave startUp with an empty string, so both must end
  // in the usage text.
  for (const std::vector<std::string>& arguments : {std::vector<std::string>{}, std::vector<std::string>{""}}) {
    VelhookHarness h;
    h.writeConfig();
    // The x comes before the snapshot, so the shot shows the screen after a wrong key was read and
    // while the program still waits.
    h.type("\"x\" Snapshot Return");
    EXPECT_EQ(h.velhook(arguments), 1);
    ASSERT_EQ(h.shots.size(), 1u);
    const Shot& s = h.shots[0];
    EXPECT_EQ(s.rowText(1), "");
    EXPECT_EQ(s.rowText(2), "");
    EXPECT_EQ(s.rowText(3), "Invalid Syntax, you must specifiy the menu selection where the doors are");
    EXPECT_EQ(s.rowText(4), "Located in the controls file");
    EXPECT_EQ(s.rowText(5), "");
    EXPECT_EQ(s.rowText(6), "Example :  'velhook game' would process doors located in menu 'Game'");
    EXPECT_EQ(s.rowText(7), "");
    EXPECT_EQ(s.rowText(8), "Press Return To Continue");
    // The usage branch runs before startUp sets white on black, so the text keeps the attribute
    // 0x07.
    EXPECT_EQ(s.attrAt(1, 3), 0x07);
    // Keys other than Return are passed over without an echo.
    EXPECT_EQ(s.cursorRow, 9);
    EXPECT_EQ(h.keysLeft(), 0u);
    // The exit carries an empty message, so nothing is printed below the prompt after Return
    // either.
    EXPECT_EQ(h.screenNow().rowText(9), "");
  }
}

TEST_F(StartUpTest, TheIntroImage) {
  writeConfig();
  writeSmallMenu();
  // The intro, then the door's form, the menu rewrite's Return and no compiler.
  type("Snapshot Return F10 Return \"a\"");
  EXPECT_EQ(velhook({"game"}), 0);
  ASSERT_EQ(shots.size(), 1u);
  const Shot& s = shots[0];
  const struct {
    int column, row;
    std::uint8_t ch, attr;
  } cells[] = {
      // Title panel and its shadow.
      {1, 1, 218, 0x1B}, {2, 1, 196, 0x1B}, {79, 1, 191, 0x1B}, {1, 2, 179, 0x1B}, {2, 2, ' ', 0x1B},
      {3, 2, ' ', 0x1E}, {4, 2, 'V', 0x1E}, {79, 2, 179, 0x1B}, {1, 3, 192, 0x1B}, {79, 3, 217, 0x1B},
      {80, 1, 220, 0x09}, {80, 2, 219, 0x09}, {80, 3, 219, 0x09}, {1, 4, ' ', 0x07}, {2, 4, 223, 0x09},
      {80, 4, 223, 0x09},
      // Body panel and its shadow.
      {1, 5, 218, 0x1C}, {79, 5, 191, 0x1C}, {1, 14, 179, 0x1C}, {79, 22, 179, 0x1C}, {1, 23, 192, 0x1C},
      {79, 23, 217, 0x1C}, {2, 6, ' ', 0x1C}, {3, 7, ' ', 0x1C}, {4, 7, 'V', 0x1F}, {4, 14, 'W', 0x1E},
      {5, 15, ' ', 0x1C}, {6, 15, 'V', 0x1F}, {80, 5, 220, 0x09}, {80, 23, 219, 0x09}, {1, 24, ' ', 0x07},
      {2, 24, 223, 0x09}, {80, 24, 223, 0x09},
      // The prompt in white on black.
      {27, 25, ' ', 0x0F}, {28, 25, 'P', 0x0F}, {51, 25, 'e', 0x0F}, {52, 25, ' ', 0x0F},
  };
  for (const auto& c : cells) {
    EXPECT_EQ(s.charAt(c.column, c.row), c.ch) << c.column << "," << c.row;
    EXPECT_EQ(s.attrAt(c.column, c.row), c.attr) << c.column << "," << c.row;
  }
  EXPECT_EQ(s.text(3, 2, 24), " Velgate Door Install - ");
  const struct {
    int row, column;
    std::string_view text;
  } lines[] = {
      {7, 4, "Velhook will scan your Maximus control files and look for possible doors."},
      {12, 4, "purposes.  Once you are satisfied with the result you may delete them."},
      {14, 4, "What will Velgate do ?"},
      {15, 6, "Velgate is a an all in one door manager, it will let you control access"},
      {18, 4, "everytime he uses a specific door, how long does the user will wait prior"},
      {22, 4, "files such as dorinfo1.def, Pcboard v14, WWIV chain.txt and more."},
  };
  for (const auto& l : lines) {
    EXPECT_EQ(s.text(l.column, l.row, static_cast<int>(l.text.size())), l.text);
    EXPECT_EQ(s.attrAt(l.column + static_cast<int>(l.text.size()) - 1, l.row), l.row == 14 ? 0x1E : 0x1F);
  }
  EXPECT_EQ(s.text(28, 25, 24), "Press Return To Continue");
  EXPECT_EQ(s.cursorColumn, 52);
  EXPECT_EQ(s.cursorRow, 25);
}

TEST_F(StartUpTest, VelgateCfgGivesBothDirectoriesWithAClosingBackslash) {
  // A backslash is added unless the line already ends in one. A closing slash does not count, so
  // "velgate/" becomes "velgate/\", and an empty line becomes a lone backslash. The scan relies on
  // this, since it appends "max.ctl" with no separator of its own. Letter case is kept.
  const struct {
    std::string_view line4, line5, maximus, velgate;
  } cases[] = {
      {"c:\\max", "C:\\MAX\\VELGATE\\", "c:\\max\\", "C:\\MAX\\VELGATE\\"},
      {"C:\\MAX\\", "C:\\MAX\\VELGATE", "C:\\MAX\\", "C:\\MAX\\VELGATE\\"},
      {"", "", "\\", "\\"},
      {"/srv/bbs/max", "/srv/bbs/max/velgate/", "/srv/bbs/max\\", "/srv/bbs/max/velgate/\\"},
  };
  for (const auto& c : cases) {
    VelhookHarness h;
    h.writeConfig(c.line4, c.line5);
    h.type("Return");
    // Called directly so that the fields of run can be read afterwards. Only the element at index
    // 1 is used: "gAmE" becomes "GAME", and the third element has no effect.
    startUp(h.run, {"velhook", "gAmE", "ignored"});
    EXPECT_EQ(h.run.menuName.text(), "GAME");
    EXPECT_EQ(h.run.maximusDirectory.text(), c.maximus);
    EXPECT_EQ(h.run.velgateDirectory.text(), c.velgate);
  }
}

TEST_F(StartUpTest, WithoutVelgateCfgTheCurrentDirectoryIsUsed) {
  // Started in the directory that holds max.ctl, the scan still works.
  testing::writeFile(ts.host("MAX.CTL"), crlf({"Menu GAME", "  Xtern_Dos GAME.EXE Normal \"Game\"", "End Menu"}));
  // The message, the door's form, the refused backup (the menu file would be
  // its own backup), the rewrite's Return and no compiler.
  type("Snapshot Return F10 Return Return \"a\"");
  EXPECT_EQ(velhook({"game"}), 0);
  ASSERT_EQ(shots.size(), 1u);
  const Shot& s = shots[0];
  // Written from the top-left corner over the intro; the empty line between
  // leaves the title on row 2.
  EXPECT_EQ(s.rowText(1, 1, 75), kErrorBanner);
  EXPECT_EQ(s.attrAt(1, 1), 0x0F);
  EXPECT_EQ(s.charAt(76, 1), 196);
  EXPECT_EQ(s.text(3, 2, 24), " Velgate Door Install - ");
  EXPECT_EQ(s.text(1, 3, 72), "Velgate.cfg not found, either Wrong directory or you haven't run install");
  EXPECT_EQ(s.rowText(25), "");
  EXPECT_EQ(s.cursorRow, 4);
  // The menu found in the current directory's max.ctl is converted there, and
  // its door goes into the current directory's door database.
  EXPECT_EQ(testing::readFile(ts.host("MAX.CTL")),
            crlf({"Menu GAME", "  Xtern_Dos \\max\\velgate\\velgate.exe_%k_%b_%P_%u_GAME Normal \"Game\"", "End Menu"}));
  EXPECT_EQ(testing::readFile(ts.host("DOORS.LCK")).substr(0, 5), "\x04GAME");
  EXPECT_EQ(keysLeft(), 0u);
}

}  // namespace
}  // namespace velgate
