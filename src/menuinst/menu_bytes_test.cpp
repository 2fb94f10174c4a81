// What velhook writes back into the sysop's control file: every byte it does
// not convert, as it was; and a menu it cannot read whole is left alone.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "menuinst/text_channels.h"
#include "testkit/velhook_harness.h"

namespace velgate {
namespace {

using velhook_testing::VelhookHarness;

// The keys of a run that converts nothing: the intro, the rewrite's Return,
// and "a" at the compiler's question.
constexpr std::string_view kNoDoorKeys = "Return Return \"a\"";

std::string longLine(std::size_t length) {
  std::string s = "% ";
  while (s.size() < length) s += "long comment ";
  s.resize(length);
  return s;
}

// The raw lines and the rest after them give back every byte of the file, and
// they are the lines the scan counted (a Ctrl-Z ends them).
TEST(RawLines, TogetherTheyAreTheFileAndCountAsTheScanCounts) {
  const std::string cases[] = {
      "",
      "one",
      "one\r\ntwo\nthree",
      "a\r\r\nb\rc\n",
      "ends in CR\r",
      "\r\n\n\r\n",
      "before\r\n\x1A after the mark\r\nand more\n",
      "in the li\x1Ane\n",
      "last\r\x1A",
      longLine(70000) + "\n" + longLine(300),
  };
  for (const std::string& bytes : cases) {
    SCOPED_TRACE(testing::hex(bytes.substr(0, 40)));
    VelhookHarness h;
    testing::writeFile(h.ts.host("f.txt"), bytes);
    ReadChannel counting;
    ASSERT_TRUE(counting.open(h.ts.files, "f.txt"));
    int textLines = 0;
    while (!counting.atEnd()) {
      counting.readLine();
      ++textLines;
    }
    counting.close();

    ReadChannel raw;
    ASSERT_TRUE(raw.open(h.ts.files, "f.txt", true));
    WriteChannel out;
    ASSERT_TRUE(out.create(h.ts.files, "copy.txt"));
    // The first line streamed, the others read whole.
    int rawLines = 0;
    if (!raw.atEnd()) {
      raw.copyRawLines(1, out);
      ++rawLines;
    }
    while (!raw.atEnd()) {
      out.writeRaw(raw.readRawLine());
      ++rawLines;
    }
    raw.copyRestTo(out);
    raw.close();
    out.close();
    EXPECT_EQ(rawLines, textLines);
    EXPECT_EQ(testing::hex(testing::readFile(h.ts.host("copy.txt"))), testing::hex(bytes));
  }
}

TEST(RawLines, ALineKeepsItsEndAndEveryCharacter) {
  VelhookHarness h;
  testing::writeFile(h.ts.host("f.txt"), "Dos\r\nUnix\nlone\rCR\n\tTab %t\r\r\nno end");
  ReadChannel raw;
  ASSERT_TRUE(raw.open(h.ts.files, "f.txt", true));
  const std::vector<std::pair<std::string, std::string>> expected{
      {"Dos", "\r\n"}, {"Unix", "\n"}, {"lone\rCR", "\n"}, {"\tTab %t\r", "\r\n"}, {"no end", ""}};
  for (const auto& [text, end] : expected) {
    const RawLine line = raw.readRawLine();
    EXPECT_EQ(line.text, text);
    EXPECT_EQ(line.end, end);
  }
  EXPECT_TRUE(raw.atEnd());
}

// A line read for its first characters only says so; its end is still known.
TEST(RawLines, ALineReadInPartIsMarkedCut) {
  VelhookHarness h;
  testing::writeFile(h.ts.host("f.txt"), "abcdefgh\r\nabcde\r\nabcdef\nabcd\r\r\nlast");
  ReadChannel raw;
  ASSERT_TRUE(raw.open(h.ts.files, "f.txt", true));
  const struct {
    std::string text, end;
    bool cut;
  } expected[] = {{"abcde", "\r\n", true}, {"abcde", "\r\n", false}, {"abcde", "\n", true},
                  {"abcd\r", "\r\n", false}, {"last", "", false}};
  for (const auto& e : expected) {
    const RawLine line = raw.readRawLine(5);
    EXPECT_EQ(line.text, e.text);
    EXPECT_EQ(line.end, e.end);
    EXPECT_EQ(line.cut, e.cut) << e.text;
  }
  EXPECT_TRUE(raw.atEnd());
}

// A run that converts nothing leaves the menu file byte for byte as it was,
// whatever its line ends, case, tabs, codes, long lines around the menu, or
// bytes after a Ctrl-Z.
TEST(MenuBytes, AMenuThatConvertsNothingStaysByteForByte) {
  const struct {
    std::string_view name;
    std::string file;
  } cases[] = {
      {"stock main menu, LF",
       "% Menus.Ctl\nMenu MAIN\n        Title           MAIN (%t mins)\n"
       "        MenuFile        etc/rip/max_main RIP\n"
       "        Display_Menu    GAME                    Demoted \"Games\"\n"
       "        Goodbye                               Transient \"Goodbye (log off)\"\n"
       "        Display_File    etc/misc/bulletin           Demoted \"Bulletins\"\n"
       "  NoDsp Press_Enter                             Demoted \"S\"\n"
       "  Local Display_File    etc/help/msg                 Demoted \"?help\"\n"
       "        % Xtern_Dos C:\\Doors\\Old.Bat Normal \"Old\"\n"
       "#UsrRemote Xtern_Run     Command.Com_>com%P_<com%P   Sysop \"OS shell\"\n"
       "        Display_File    Misc\\Xternal     Normal \"X\"\n"
       "\tMEX\tm/stats\tDemoted \"Statistics\"\n"
       "End Menu\n"},
      {"CR LF and LF mixed, no line end at the end",
       "Menu MAIN\r\n  Title Main\n\r\n  Display_Menu Game Normal \"Games\"\r\nEnd Menu\r\n% tail"},
      {"a menu without END to the end of its file", "Menu Main\r\n  Title Main\r\n  Goodbye Normal \"Bye\""},
      {"long lines outside the menu", longLine(65536) + "\r\nMenu MAIN\r\n  Title Main\r\nEnd Menu\r\n" +
                                          longLine(300) + "\n" + longLine(256) + "\r\n"},
      {"bytes after a Ctrl-Z", "Menu MAIN\r\n  Title Main\r\nEnd Menu\r\n\x1A\x1A junk\r\nMenu MAIN\r\n\xFF\x00\x01"},
      {"a Ctrl-Z inside the last line", "Menu MAIN\r\n  Title Main\r\nEnd Me\x1Anu\r\nafter\r\n"},
      {"an erased selection of an earlier run", "Menu MAIN\r\n\r\r\n  Title Main\r\nEnd Menu\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    VelhookHarness h;
    h.writeConfig();
    h.control("max.ctl", c.file);
    h.type(kNoDoorKeys);
    EXPECT_EQ(h.velhook({"main"}), 0);
    EXPECT_EQ(h.keysLeft(), 0u);
    EXPECT_EQ(testing::hex(testing::readFile(h.ts.host("c/MAX/max.ctl"))), testing::hex(c.file));
  }
}

// A menu with doors: the converted lines change in their door words alone,
// keeping their line ends; the erased partner is an empty line; the rest, and
// the bytes after the Ctrl-Z, stay.
TEST(MenuBytes, ADoorMenuChangesExactlyItsConvertedAndErasedLines) {
  VelhookHarness h;
  h.writeConfig();
  const std::string before =
      "% Games\r\n"
      "Menu Games\n"
      "\tTitle  Games (%t mins)\r\n"
      "  NoCls\tXtern_Dos   /srv/doors/Lord.exe_-n%k  Normal \"Lord of the Red Dragon\"\n"
      "  Display_File  Misc\\Kludge  Normal \"Quest\"\r\n"
      "  xtern_run  c:\\doors\\quest.exe  normal  \"quest\"  \"q\"\r\n"
      "  Display_File Xternal Normal \"X\"\n"
      "End Menu\r\n"
      "\x1A" "after the mark";
  h.control("max.ctl", before);
  testing::writeFile(h.ts.host("c/MAX/VELGATE/DOORS.LCK"), "");
  // The intro, LORD's form, QUEST's partner and form, the rewrite, no SILT.
  h.type("Return F10 Return F10 Return \"a\"");
  EXPECT_EQ(h.velhook({"games"}), 0);
  EXPECT_EQ(h.keysLeft(), 0u);
  const std::string after =
      "% Games\r\n"
      "Menu Games\n"
      "\tTitle  Games (%t mins)\r\n"
      "  NoCls\tXtern_Dos   \\max\\velgate\\velgate.exe_%k_%b_%P_%u_LORD  Normal \"Lord of the Red Dragon\"\n"
      "\r\n"
      "  xtern_run  \\max\\velgate\\velgate.exe_%k_%b_%P_%u_QUEST  normal  \"quest\"  \"q\"\r\n"
      "  Display_File Xternal Normal \"X\"\n"
      "End Menu\r\n"
      "\x1A" "after the mark";
  EXPECT_EQ(testing::readFile(h.ts.host("c/MAX/max.ctl")), after);
  // The commands as the menu spells them.
  const std::string doors = testing::readFile(h.ts.host("c/MAX/VELGATE/DOORS.LCK"));
  ASSERT_EQ(doors.size(), 2u * 1365u);
  EXPECT_EQ(doors.substr(85, 25), "\x18/srv/doors/Lord.exe_-n%k");
  EXPECT_EQ(doors.substr(1365, 6), "\x05QUEST");
  EXPECT_EQ(doors.substr(1365 + 85, 19), "\x12" "c:\\doors\\quest.exe");
}

// The BBS's own form 45_Ongame.Bat names errorlevel 45: the block under the
// IF ERRORLEVEL 45 line becomes the door's commands, in their case.
TEST(MenuBytes, AnErrorlevelArgumentWithItsBatchFileNamesItsLeadingDigits) {
  VelhookHarness h;
  h.writeConfig();
  h.control("max.ctl", "Menu GAME\r\n  Xtern_Erlvl 45_Ongame.Bat   Demoted \"On-line Games\"\r\nEnd Menu\r\n");
  h.control("BBS.BAT", "@echo off\r\n:loop\r\nmax\r\nif errorlevel 45 goto OnGame\r\ngoto loop\r\n:OnGame\r\n"
                       "  cd /srv/doors\r\n  ./OnGame.sh %1\r\ngoto loop\r\n");
  testing::writeFile(h.ts.host("c/MAX/VELGATE/DOORS.LCK"), "");
  h.type("Return \"c:\\\\max\\\\bbs.bat\" Return F10 Return \"a\"");
  EXPECT_EQ(h.velhook({"game"}), 0);
  EXPECT_EQ(h.keysLeft(), 0u);
  EXPECT_EQ(testing::readFile(h.ts.host("c/MAX/max.ctl")),
            "Menu GAME\r\n  Xtern_Erlvl 45_\\max\\velgate\\velgate.exe_%k_%b_%P_%u_45   Demoted \"On-line Games\"\r\n"
            "End Menu\r\n");
  EXPECT_EQ(testing::readFile(h.ts.host("c/MAX/BBS.BAT")),
            "@echo off\r\n:loop\r\nmax\r\nif errorlevel 45 goto OnGame\r\ngoto loop\r\n:OnGame\r\n"
            "CALL ERRORLVL.BAT\r\ngoto loop\r\n");
  const std::string doors = testing::readFile(h.ts.host("c/MAX/VELGATE/DOORS.LCK"));
  ASSERT_EQ(doors.size(), 1365u);
  EXPECT_EQ(doors.substr(0, 3), "\x02" "45");
  EXPECT_EQ(doors.substr(85, 15), std::string("\x0D" "cd /srv/doors\0", 15));
  EXPECT_EQ(doors.substr(85 + 128, 15), "\x0E" "./OnGame.sh %1");
}

// A menu velhook cannot hold exactly is refused before anything is changed:
// no backup, no door, the file as it was.
TEST(MenuBytes, AMenuItCannotHoldExactlyIsRefusedAndLeftAlone) {
  const std::string option = "  Xtern_Dos GAME.EXE Normal \"";
  std::string crOnly = "Menu GAME\r";
  for (int i = 0; i < 60; ++i) crOnly += "  Xtern_Dos C:\\DOORS\\GAME" + std::to_string(i) + ".EXE Normal \"Game\"\r";
  crOnly += "End Menu\r";
  const struct {
    std::string_view name;
    std::string file;
    std::string_view message;
  } cases[] = {
      {"CR-only line ends", crOnly, "Menu 'GAME' has a CR inside a line (line 1 of c:\\max\\max.ctl), it was left"},
      {"a lone CR in an option line", "Menu GAME\r\n  Xtern_Dos GAME.EXE\rNormal \"Game\"\r\nEnd Menu\r\n",
       "Menu 'GAME' has a CR inside a line (line 2 of c:\\max\\max.ctl), it was left"},
      {"a 64 KiB line in the menu",
       "Menu GAME\r\n  Xtern_Dos GAME.EXE Normal \"Game\"\r\n" + longLine(65536) + "\r\nEnd Menu\r\n",
       "Menu 'GAME' has a line longer than 255 characters (line 3 of c:\\max\\max.ctl),"},
      {"a line of 256 characters in the menu",
       "Menu GAME\r\n" + option + std::string(256 - option.size() - 1, 'G') + "\"\r\nEnd Menu\r\n",
       "Menu 'GAME' has a line longer than 255 characters (line 2 of c:\\max\\max.ctl),"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    VelhookHarness h;
    h.writeConfig();
    h.control("max.ctl", c.file);
    testing::writeFile(h.ts.host("c/MAX/VELGATE/DOORS.LCK"), "");
    h.type("Return Return");
    EXPECT_EQ(h.velhook({"game"}), 0);
    EXPECT_EQ(h.keysLeft(), 0u);
    const std::string screen = h.ts.allScreenText();
    EXPECT_NE(screen.find("**** Error ***** Error"), std::string::npos);
    EXPECT_NE(screen.find(c.message), std::string::npos) << screen;
    EXPECT_EQ(testing::hex(testing::readFile(h.ts.host("c/MAX/max.ctl"))), testing::hex(c.file));
    EXPECT_EQ(testing::listDir(h.ts.host("c/MAX/VELGATE")), std::vector<std::string>{"DOORS.LCK"});
    EXPECT_EQ(testing::readFile(h.ts.host("c/MAX/VELGATE/DOORS.LCK")), "");
  }
}

}  // namespace
}  // namespace velgate
