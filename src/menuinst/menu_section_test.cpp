// The menu's option lines as stored for the conversion and the rewrite.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "menuinst/velhook_screen.h"
#include "testkit/velhook_harness.h"
#include "platform/run_error.h"

namespace velgate {
namespace {

using testing::crlf;
using velhook_testing::Shot;
using velhook_testing::VelhookHarness;

// Inheriting the harness as well as the gtest fixture gives each TEST_F a new one, so its members
// (run, ts, control, scan) are used without a prefix and no test sees another's files or screen.
class MenuSectionTest : public ::testing::Test, public VelhookHarness {
 protected:
  // The scan has to come first: storeMenuSection looks for nothing itself, it takes menuFile,
  // menuStartLine and menuEndLine from run as they stand.
  void scanAndStore(std::string_view menu) {
    scan(menu);
    storeMenuSection(run);
  }
  // Pairs of text and modifier in file order. option() counts from 1, hence the loop from 1 up to
  // and including optionCount().
  std::vector<std::pair<std::string, std::string>> stored() {
    std::vector<std::pair<std::string, std::string>> out;
    for (int j = 1; j <= run.optionCount(); ++j) out.emplace_back(run.option(j).text.text(), run.option(j).modifier.text());
    return out;
  }
};

using Stored = std::vector<std::pair<std::string, std::string>>;

TEST_F(MenuSectionTest, LinesAreStoredNormalisedWithTheirModifierApart) {
  // The menu is asked for as GAME but spelled Game here, and a door in MAIN and a comment after
  // the END line stand on either side to show that neither is stored.
  control("max.ctl", crlf({
                         "Menu MAIN",
                         "  Xtern_Dos MAIN.EXE Normal \"Main door\"",
                         "End Menu",
                         "Menu Game",
                         "        Title           Doors (%t mins)",
                         "  NoCls\tXtern_Dos C:\\DOORS\\GAME.BAT Normal \"Play game\"",
                         "",
                         "        % Xtern_Dos C:\\DOORS\\OLD.BAT Normal \"Old\"",
                         "  NoDsp NoCls Xtern_Erlvl 99 Normal \"G\"",
                         "UsrLocal  Xtern_Run  Command.Com  Sysop \"OS shell\"",
                         "  NoCls",
                         "        Display_File    Misc\\Xternal     Normal \"X\"",
                         "        Display_Menu    Main             Normal \"Main menu\"",
                         "End Menu",
                         "% after the menu",
                     }));
  scanAndStore("GAME");
  // Just the first modifier is split off: "NoDsp NoCls Xtern_Erlvl" keeps NOCLS in its text, and a
  // NoCls with no command after it stays as text with an empty modifier. Runs of blanks inside a
  // line are kept, and the empty line keeps its place, because the rewrite reads one line of the
  // file for each stored option.
  EXPECT_EQ(stored(), (Stored{
                          {"TITLE           DOORS (%T MINS)", ""},
                          {"XTERN_DOS C:\\DOORS\\GAME.BAT NORMAL \"PLAY GAME\"", "NOCLS"},
                          {"", ""},
                          {"% XTERN_DOS C:\\DOORS\\OLD.BAT NORMAL \"OLD\"", ""},
                          {"NOCLS XTERN_ERLVL 99 NORMAL \"G\"", "NODSP"},
                          {"XTERN_RUN  COMMAND.COM  SYSOP \"OS SHELL\"", "USRLOCAL"},
                          {"NOCLS", ""},
                          {"DISPLAY_FILE    MISC\\XTERNAL     NORMAL \"X\"", ""},
                          {"DISPLAY_MENU    MAIN             NORMAL \"MAIN MENU\"", ""},
                      }));
  const Shot s = screenNow();
  // The upper pane shows the latest eight stored lines; the lower one the
  // door entries among them, not the comment or the display file that only
  // mention XTERN.
  EXPECT_EQ(s.rowText(6, 2, 77), "XTERN_DOS C:\\DOORS\\GAME.BAT NORMAL \"PLAY GAME\"");
  EXPECT_EQ(s.rowText(7, 2, 77), "");
  // Nine lines were stored and the pane shows eight, on rows 6 to 13: the title has scrolled off,
  // the second line is on row 6 and the ninth on row 13.
  EXPECT_EQ(s.rowText(13, 2, 77), "DISPLAY_MENU    MAIN             NORMAL \"MAIN MENU\"");
  EXPECT_EQ(s.rowText(14, 2, 77), "");
  EXPECT_EQ(s.rowText(17, 2, 77), "XTERN_DOS C:\\DOORS\\GAME.BAT NORMAL \"PLAY GAME\"");
  // A door entry need not begin with its XTERN word: the second modifier left in front of it does
  // not hide it from isDoorEntry.
  EXPECT_EQ(s.rowText(18, 2, 77), "NOCLS XTERN_ERLVL 99 NORMAL \"G\"");
  EXPECT_EQ(s.rowText(19, 2, 77), "XTERN_RUN  COMMAND.COM  SYSOP \"OS SHELL\"");
  EXPECT_EQ(s.rowText(20, 2, 77), "");
  // The reader in run is shared with the later rewrite, which opens it again on the menu file, so
  // the storing step must give it back closed.
  EXPECT_FALSE(run.reading.isOpen());
  // The window is back to the full screen, so what is written next is not confined to a pane.
  EXPECT_EQ(ts.console.screen().windowBottom(), 25);
}

// The storing screen of a menu in an included control file with LF line ends,
// as the Unix port keeps them: the section's last eight lines above, its door
// entries below, everything in upper case without tabs, leading blanks and modifiers.
TEST_F(MenuSectionTest, AStockLikeMenuOnTheStoringScreen) {
  control("max.ctl", crlf({"%  Maximus control file", "Include Access.Ctl", "Include Menus.Ctl"}));
  // This file also has a line that starts with Menu, which must not be taken for the menu asked
  // for.
  control("Access.Ctl", "% Access.Ctl\r\n        Menu  Yellow on Blue\r\n");
  control("Menus.Ctl",
          "% Menus.Ctl\n"
          "Menu MAIN\n"
          "        Title           MAIN (%t mins)\n"
          "        Display_Menu    Game             Demoted \"Games\"\n"
          "End Menu\n"
          "\n"
          "Menu Game\n"
          "        Title           GAMES (%t mins)\n"
          "        % Xtern_Dos     C:\\Doors\\Old\\OLD.BAT     Normal \"Old\"\n"
          "        Xtern_Dos       C:\\Doors\\Gwar\\GWAR.BAT  Normal \"Global War\"\n"
          "  NoCls\tXtern_Erlvl     99                      Normal \"Trade Wars\"\n"
          "        Display_File    Misc\\Lord               Normal \"Lord\"\n"
          "  NoDsp Xtern_Run       C:\\Doors\\Lord\\LORD.EXE Normal \"L\"\n"
          "UsrLocal Xtern_Run      Command.Com             Sysop  \"OS shell\"\n"
          "\n"
          "        Display_Menu    Main             Demoted \"Main menu\"\n"
          "End Menu\n");
  scanAndStore("GAME");
  const Shot s = screenNow();
  // text() takes column, row and length: the 40 characters of the title, its own blanks included,
  // and one more on each side make 42.
  EXPECT_EQ(s.text(19, 5, 42), "\xC4 Storing Menu data for future reference \xC4");
  EXPECT_EQ(s.text(24, 16, 31), "\xC4 Door entries (Pre-detected) \xC4");
  const char* upper[] = {
      "% XTERN_DOS     C:\\DOORS\\OLD\\OLD.BAT     NORMAL \"OLD\"",
      "XTERN_DOS       C:\\DOORS\\GWAR\\GWAR.BAT  NORMAL \"GLOBAL WAR\"",
      "XTERN_ERLVL     99                      NORMAL \"TRADE WARS\"",
      "DISPLAY_FILE    MISC\\LORD               NORMAL \"LORD\"",
      "XTERN_RUN       C:\\DOORS\\LORD\\LORD.EXE NORMAL \"L\"",
      "XTERN_RUN      COMMAND.COM             SYSOP  \"OS SHELL\"",
      "",
      "DISPLAY_MENU    MAIN             DEMOTED \"MAIN MENU\"",
  };
  for (int i = 0; i < 8; ++i) EXPECT_EQ(s.rowText(6 + i, 2, 77), upper[i]) << "row " << 6 + i;
  EXPECT_EQ(s.rowText(14, 2, 77), "");
  // The comment, the Display lines and the empty line are passed over without leaving a gap, so
  // the four doors stand on rows 17 to 20 and the rest stays empty.
  const char* lower[] = {
      "XTERN_DOS       C:\\DOORS\\GWAR\\GWAR.BAT  NORMAL \"GLOBAL WAR\"",
      "XTERN_ERLVL     99                      NORMAL \"TRADE WARS\"",
      "XTERN_RUN       C:\\DOORS\\LORD\\LORD.EXE NORMAL \"L\"",
      "XTERN_RUN      COMMAND.COM             SYSOP  \"OS SHELL\"",
      "",
      "",
  };
  for (int i = 0; i < 6; ++i) EXPECT_EQ(s.rowText(17 + i, 2, 77), lower[i]) << "row " << 17 + i;
  EXPECT_EQ(s.attrAt(2, 6), 0x0F);
  EXPECT_EQ(s.attrAt(2, 17), 0x0F);
  EXPECT_EQ(s.charAt(79, 24), 217);
}

TEST_F(MenuSectionTest, TheSectionLiesStrictlyBetweenTheMenuLineAndItsEnd) {
  const struct {
    std::string_view file;
    Stored lines;
  } cases[] = {
      {"Menu GAME\r\nEnd Menu\r\n", {}},
      {"Menu GAME\r\n", {}},
      // Without an END the last line of the file closes the section.
      {"Menu GAME\r\n  Xtern_Dos A.EXE\r\n  Xtern_Dos B.EXE\r\n", {{"XTERN_DOS A.EXE", ""}}},
      // LF-only line ends and no line end after the END line.
      {"% x\nMenu GAME\n  NoDsp Xtern_Dos A.EXE\nEnd Menu", {{"XTERN_DOS A.EXE", "NODSP"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    // A harness for each case, apart from the fixture's own, keeps one case's control file and
    // screen out of the next. The result is therefore read from h.run, since stored() looks at the
    // fixture's run.
    VelhookHarness h;
    h.control("max.ctl", c.file);
    h.scan("GAME");
    storeMenuSection(h.run);
    Stored got;
    for (const OptionLine& o : h.run.options) got.emplace_back(o.text.text(), o.modifier.text());
    EXPECT_EQ(got, c.lines);
  }
}

TEST_F(MenuSectionTest, TheStoringScreen) {
  control("max.ctl", crlf({"Menu GAME", "  Xtern_Dos GAME.EXE Normal \"Game\"", "End Menu"}));
  scanAndStore("GAME");
  const Shot s = screenNow();
  EXPECT_EQ(s.text(19, 5, 42), "\xC4 Storing Menu data for future reference \xC4");
  EXPECT_EQ(s.text(24, 16, 31), "\xC4 Door entries (Pre-detected) \xC4");
  EXPECT_EQ(s.charAt(1, 5), 218);
  EXPECT_EQ(s.charAt(79, 24), 217);
  EXPECT_EQ(s.attrAt(20, 5), 0x0F);
  EXPECT_EQ(s.attrAt(2, 17), 0x0F);
  EXPECT_EQ(s.text(3, 2, 24), " Velgate Door Install - ");
  EXPECT_EQ(s.attrAt(3, 2), 0x1E);
  // The same line appears in both panes: every stored line goes to the upper one, and a door entry
  // to the lower one too.
  EXPECT_EQ(s.rowText(6, 2, 77), "XTERN_DOS GAME.EXE NORMAL \"GAME\"");
  EXPECT_EQ(s.rowText(17, 2, 77), "XTERN_DOS GAME.EXE NORMAL \"GAME\"");
  // Nothing of the scan screen is left in the panes.
  EXPECT_EQ(s.rowText(7, 2, 77), "");
  EXPECT_EQ(s.rowText(18, 2, 77), "");
}

TEST_F(MenuSectionTest, AnOverlongSectionIsLeftAlone) {
  // The doors are numbered from 0, and the MENU and END lines come on top of the count given.
  auto menuOf = [](int lines) {
    std::string text = "Menu GAME\r\n";
    for (int i = 0; i < lines; ++i) text += "  Xtern_Dos GAME" + std::to_string(i) + ".EXE\r\n";
    return text + "End Menu\r\n";
  };
  control("max.ctl", menuOf(kMenuSectionLimit));
  scanAndStore("GAME");
  EXPECT_EQ(run.optionCount(), kMenuSectionLimit);
  // Options count from 1 and the door names from 0, so option 4000 holds GAME3999.
  EXPECT_EQ(run.option(kMenuSectionLimit).text.text(), "XTERN_DOS GAME" + std::to_string(kMenuSectionLimit - 1) + ".EXE");

  // One line more is refused by a ProgramExit, so this half goes through the whole program, which
  // needs a configuration and turns the exit into a return code.
  VelhookHarness longer;
  longer.writeConfig();
  longer.control("max.ctl", menuOf(kMenuSectionLimit + 1));
  // The snapshot is taken while the error message waits, and the last Return dismisses it.
  longer.type("Return Snapshot Return");
  // Refusing a menu ends the run with code 0, not with an error code.
  EXPECT_EQ(longer.velhook({"game"}), 0);
  ASSERT_EQ(longer.shots.size(), 1u);
  // Over the scan screen, from its top-left corner.
  const std::string message = "Menu 'GAME' has more than 4000 lines, it was left unchanged.";
  EXPECT_EQ(longer.shots[0].text(1, 1, 75), kErrorBanner);
  EXPECT_EQ(longer.shots[0].text(1, 3, static_cast<int>(message.size())), message);
  // The message does not clear the screen: it fills rows 1 and 3, and the scan screen's title
  // still shows on row 2 between them.
  EXPECT_EQ(longer.shots[0].text(3, 2, 24), " Velgate Door Install - ");
  EXPECT_EQ(longer.keysLeft(), 0u);
}

TEST_F(MenuSectionTest, AMenuFileGoneSinceTheScanEndsTheRunAtItsFirstRead) {
  control("max.ctl", crlf({"Menu GAME", "End Menu"}));
  scan("GAME");
  // The file goes after the scan has recorded its line numbers, so the storing step is the first
  // to find it missing.
  std::remove(ts.host("c/MAX/max.ctl").c_str());
  // Answers the message that the file was not found; the run goes on from there to the read.
  type("Return");
  try {
    storeMenuSection(run);
    FAIL() << "the read of a file not open went through";
  } catch (const RunError& e) {
    EXPECT_EQ(e.code(), 104);
  }
  EXPECT_NE(ts.allScreenText().find("C:\\MAX\\max.ctl not found in directory "), std::string::npos);
  EXPECT_EQ(keysLeft(), 0u);
}

}  // namespace
}  // namespace velgate
