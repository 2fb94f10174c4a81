#include "menuinst/control_lines.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace velgate {
namespace {

TEST(ControlLinesTest, NormaliseLineUpperCasesTurnsTabsIntoBlanksAndDropsLeadingBlanks) {
  // The tab inside the leading run goes too, since it counts as a blank by then; the two trailing
  // blanks stay.
  EXPECT_EQ(normaliseLine(" \t Menu\tGame  "), "MENU GAME  ");
  // Only a..z change: code page 437 letters and other bytes stay.
  EXPECT_EQ(normaliseLine("\x84x\x81\x01z"), "\x84X\x81\x01Z");
  EXPECT_EQ(normaliseLine("\t \t"), "");
  EXPECT_EQ(upperCaseWithBlanks("  a\tb"), "  A B");
}

TEST(ControlLinesTest, FirstWordIsTheTextBeforeTheFirstBlank) {
  const struct {
    std::string_view word, line;
    bool expected;
  } cases[] = {
      {"END", "END MENU", true},
      {"END", "   END  ", true},
      {"END", "END", false},  // no blank: no first word
      {"END", "ENDGAME X", false},
      {"END", "%END X", false},
      {"MENU", "MENU GAME", true},
      {"MENU", "MENU", false},
      {"MENU", "MENUFILE RIP", false},
      {"MENU", "", false},
  };
  for (const auto& c : cases) EXPECT_EQ(firstWordIs(c.word, c.line), c.expected) << c.word << " / " << c.line;
  // Only the blanks directly behind the first word go; the two before X are kept.
  EXPECT_EQ(afterFirstWord("MENU    GAME  X"), "GAME  X");
  EXPECT_EQ(afterFirstWord("MENU"), "");
}

TEST(ControlLinesTest, PathParts) {
  EXPECT_EQ(fileNamePart("C:\\MAX\\MENUS.CTL"), "MENUS.CTL");
  EXPECT_EQ(fileNamePart("MENUS.CTL"), "MENUS.CTL");
  EXPECT_EQ(fileNamePart("C:\\MAX\\"), "");
  // A POSIX installation's control file may name a subdirectory with "/".
  EXPECT_EQ(fileNamePart("/srv/max\\ETC/MENUS.CTL"), "MENUS.CTL");
}

// The offset is counted from where INCLUDE is found, not from the start of the line. In
// "XINCLUDEYZ.CTL" it is found at index 1, so the name starts at index 9, the Z. With two blanks
// after INCLUDE, index 8 is itself a blank and the name is empty.
TEST(ControlLinesTest, IncludeNameStartsEightCharactersIntoTheWord) {
  const struct {
    std::string_view line;
    std::optional<std::string> name;
  } cases[] = {
      {"INCLUDE MENUS.CTL", "MENUS.CTL"},
      {"INCLUDE MENUS.CTL % THE MENUS", "MENUS.CTL"},
      {"% INCLUDE GAMES.CTL", "GAMES.CTL"},
      {"XINCLUDEYZ.CTL", "Z.CTL"},             // inside a longer word, one character skipped
      {"INCLUDED IN THE LOG", ""},             // the name would start at the blank
      {"INCLUDE  MENUS.CTL", ""},              // two blanks
      {"INCLUDE", ""},
      {"INCLUDE ETC/MENUS.CTL", "ETC/MENUS.CTL"},
      {"INCLUDE A.CTL INCLUDE B.CTL", "A.CTL"},  // the first one only
      {"MENU GAME", std::nullopt},
      {"include menus.ctl", std::nullopt},  // lines arrive upper-cased
  };
  // Comparing the optionals keeps a missing INCLUDE (nullopt) apart from an INCLUDE with an empty
  // name ("").
  for (const auto& c : cases) EXPECT_EQ(includeName(c.line), c.name) << c.line;
}

// A second modifier stays at the front of the stored line. entryArgument copes with that, as it
// passes over words until one begins with XTERN.
TEST(ControlLinesTest, StripModifierTakesOneModifierWordOffTheFront) {
  const struct {
    std::string_view line, stored, modifier;
  } cases[] = {
      {"NOCLS XTERN_DOS C:\\DOORS\\GAME.BAT NORMAL \"PLAY\"", "XTERN_DOS C:\\DOORS\\GAME.BAT NORMAL \"PLAY\"", "NOCLS"},
      {"NODSP   NOCLS XTERN_DOS GAME.EXE", "NOCLS XTERN_DOS GAME.EXE", "NODSP"},
      {"NOCLS NODSP XTERN_DOS GAME.EXE", "NODSP XTERN_DOS GAME.EXE", "NOCLS"},
      {"USRREMOTE XTERN_RUN COMMAND.COM", "XTERN_RUN COMMAND.COM", "USRREMOTE"},
      {"USRLOCAL XTERN_RUN COMMAND.COM", "XTERN_RUN COMMAND.COM", "USRLOCAL"},
      {"NOCLS", "NOCLS", ""},  // alone on its line it is no word
      {"NOCLSX XTERN_DOS GAME.EXE", "NOCLSX XTERN_DOS GAME.EXE", ""},
      {"XTERN_DOS GAME.EXE NOCLS", "XTERN_DOS GAME.EXE NOCLS", ""},
      {"", "", ""},
  };
  for (const auto& c : cases) {
    StrippedOption s = stripModifier(c.line);
    EXPECT_EQ(s.line, c.stored) << c.line;
    EXPECT_EQ(s.modifier, c.modifier) << c.line;
  }
}

TEST(ControlLinesTest, DoorEntriesAndPlainOptions) {
  EXPECT_TRUE(isDoorEntry("XTERN_DOS C:\\DOORS\\GAME.BAT"));
  EXPECT_TRUE(isDoorEntry("XTERN_ERLVL 99 NORMAL"));
  EXPECT_FALSE(isDoorEntry("DISPLAY_FILE MISC\\XTERNAL NORMAL"));
  EXPECT_FALSE(isDoorEntry("% XTERN_DOS IN A COMMENT"));
  EXPECT_FALSE(isDoorEntry("DISPLAY_MENU MAIN"));
  EXPECT_FALSE(isDoorEntry("xtern_dos game.exe"));

  for (std::string_view word : {"ECHO", "LOCAL", "MATRIX", "REREAD", "HEADERFILE", "MENUCOLOUR", "MENUFILE",
                                "MENUHEADER", "MENULENGTH", "TITLE", "DISPLAY_MENU", "GOODBYE", "USRLOCAL"})
    EXPECT_FALSE(isPlainOption(std::string(word) + " XTERN_DOS GAME.EXE")) << word;
  EXPECT_TRUE(isPlainOption("XTERN_DOS GAME.EXE NORMAL \"GAME\""));
  EXPECT_TRUE(isPlainOption("NOCLS XTERN_DOS GAME.EXE"));
  EXPECT_TRUE(isPlainOption("TITLE"));  // no blank, so no first word
  EXPECT_TRUE(isPlainOption("TITLES X"));
}

TEST(ControlLinesTest, SelectionKeyIsTheCharacterAfterTheFirstQuote) {
  EXPECT_EQ(selectionKey("XTERN_DOS GAME.BAT NORMAL \"PLAY GAME\""), 'P');
  EXPECT_EQ(selectionKey("XTERN_DOS GAME.BAT NORMAL \"G"), 'G');  // no closing quote
  // With an empty name the closing quote itself becomes the key, not 0.
  EXPECT_EQ(selectionKey("XTERN_DOS GAME.BAT NORMAL \"\""), '"');
  EXPECT_EQ(selectionKey("XTERN_DOS GAME.BAT NORMAL \""), 0);
  EXPECT_EQ(selectionKey("XTERN_DOS GAME.BAT NORMAL"), 0);
  // Key 0 makes takePartnerSelection return before it searches, so an erased line is never matched
  // as a partner.
  EXPECT_EQ(selectionKey("\x0D"), 0);  // an erased partner line
}

}  // namespace
}  // namespace velgate
