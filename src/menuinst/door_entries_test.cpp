// The text rules of a door's conversion, case by case.
#include "menuinst/door_entries.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "menuinst/control_lines.h"

namespace velgate {
namespace {

// Each line goes to isDoorEntry and, when it is a door, to entryArgument. A command word with
// nothing behind it still counts as a door, with an empty argument.
TEST(DoorEntries, WhichEntriesAreConvertedAndWhatTheyRun) {
  const struct {
    std::string_view line;
    bool converted;
    // Compared for the converted lines only; the empty text beside a false is filler.
    std::string_view argument;
  } cases[] = {
      {"XTERN_DOS C:\\DOORS\\GWAR.BAT NORMAL \"GLOBAL WAR\"", true, "C:\\DOORS\\GWAR.BAT"},
      {"XTERN_ERLVL     99                      NORMAL \"TRADE WARS\"", true, "99"},
      {"XTERN_RUN GAME.EXE", true, "GAME.EXE"},
      {"XTERN_DOS C:PLAY.COM NORMAL \"PLAY\"", true, "C:PLAY.COM"},
      // A second modifier, or an area word, stands before the command word.
      {"NOCLS XTERN_DOS A.EXE NORMAL \"A\"", true, "A.EXE"},
      {"LOCAL XTERN_RUN L.EXE NORMAL \"L\"", true, "L.EXE"},
      // Comments, and XTERN inside another word, are no entries to convert.
      {"% XTERN_DOS     C:\\DOORS\\OLD\\OLD.BAT     NORMAL \"OLD\"", false, ""},
      {"%XTERN_DOS OLD.BAT", false, ""},
      {"#USRREMOTE XTERN_RUN     COMMAND.COM_>COM%P_<COM%P   SYSOP \"OS SHELL\"", false, ""},
      {"DISPLAY_FILE    MISC\\XTERNAL     NORMAL \"X\"", false, ""},
      // Only the command word counts: XTERN in a later word makes no door.
      {"DISPLAY_FILE XTERNAL NORMAL \"X\"", false, ""},
      {"MEX M/XTERN_DOS NORMAL \"X\"", false, ""},
      {"NORIP RIP LOCAL XTERN_DOS B.EXE", true, "B.EXE"},
      {"    USRREMOTE XTERN_ERLVL 45_ONGAME.BAT DEMOTED \"ON-LINE GAMES\"", true, "45_ONGAME.BAT"},
      {"", false, ""},
      // A command word with nothing after it runs nothing.
      {"XTERN_DOS", true, ""},
  };
  for (const auto& c : cases) {
    // Puts the line into a failure's message, since all the cases share the same checks.
    SCOPED_TRACE(c.line);
    EXPECT_EQ(isDoorEntry(c.line), c.converted);
    if (c.converted) {
      EXPECT_EQ(entryArgument(c.line), c.argument);
    }
  }
}

// In A.B.C the first dot splits off A, and B.C is exactly the three characters behind it, so a
// later dot can be part of an extension. The base of 23 characters comes back whole: nothing is
// shortened at this level.
TEST(DoorEntries, TheDoorIsNamedAfterItsProgram) {
  const struct {
    std::string_view command, base, extension;
  } cases[] = {
      {"C:\\DOORS\\GWAR\\GWAR.BAT", "GWAR", "BAT"},
      {"GAME.EXE", "GAME", "EXE"},
      {"C:PLAY.COM", "PLAY", "COM"},
      {"C:\\DOORS\\LONGDOORNAME12345678901.EXE", "LONGDOORNAME12345678901", "EXE"},
      {"/SRV/DOORS/GWAR/GWAR.BAT", "GWAR", "BAT"},
      {"C:\\DOORS\\NOEXT", "NOEXT", ""},
      {"GAME.BATCH", "GAME", "BAT"},
      {"A.B.C", "A", "B.C"},
      {"DOOR.", "DOOR", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    const CommandFile file = commandFile(c.command);
    EXPECT_EQ(file.base, c.base);
    EXPECT_EQ(file.extension, c.extension);
  }
}

// The line as the file holds it, with only the door words changed: case, tabs,
// indentation, modifiers, other words and description stay.
TEST(DoorEntries, TheConvertedLineChangesOnlyItsDoorWords) {
  const struct {
    std::string_view line, argument;
    // No value keeps the command word as it is; a value replaces it together with the argument.
    std::optional<std::string_view> word;
    std::string_view converted;
  } cases[] = {
      {"        Xtern_Dos       C:\\Doors\\Gwar\\GWAR.BAT  Normal \"Global War\"",
       "\\max\\velgate\\velgate.exe_%k_%b_%P_%u_GWAR", std::nullopt,
       "        Xtern_Dos       \\max\\velgate\\velgate.exe_%k_%b_%P_%u_GWAR  Normal \"Global War\""},
      {"  NoCls\tXtern_Erlvl\t99  Normal \"Trade %t\"", "99_\\max\\velgate\\velgate.exe_%k_%b_%P_%u_TRADE", std::nullopt,
       "  NoCls\tXtern_Erlvl\t99_\\max\\velgate\\velgate.exe_%k_%b_%P_%u_TRADE  Normal \"Trade %t\""},
      // Maximus for Unix: the word too, in place.
      {"  NoDsp Xtern_Dos  /srv/doors/lord.sh Normal \"Lord\"", "/srv/v/velgate_%k_%b_%P_%u_LORD", "Xtern_Run",
       "  NoDsp Xtern_Run  /srv/v/velgate_%k_%b_%P_%u_LORD Normal \"Lord\""},
      {"XTERN_ERLVL 45_Ongame.Bat Demoted \"On-line\"", "/v/velgate_%k_%b_%P_%u_45", "XTERN_RUN",
       "XTERN_RUN /v/velgate_%k_%b_%P_%u_45 Demoted \"On-line\""},
      // Nothing to replace.
      {"  Xtern_Dos", "X", "Xtern_Run", "  Xtern_Dos"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    // The offsets are found on the upper-cased copy but used on the original line. That works only
    // while upper-casing keeps each character in its place, tabs included, which the NoCls case
    // exercises.
    const auto words = doorEntryWords(upperCaseWithBlanks(c.line));
    // This check must end the test on failure, because the optional is dereferenced below.
    ASSERT_TRUE(words.has_value());
    EXPECT_EQ(convertedLine(c.line, *words, c.argument, c.word), c.converted);
  }
  // One small letter is enough for the mixed spelling, so xtern_erlvl does not stay in small
  // letters.
  EXPECT_EQ(xternRunWord("Xtern_Dos"), "Xtern_Run");
  EXPECT_EQ(xternRunWord("xtern_erlvl"), "Xtern_Run");
  EXPECT_EQ(xternRunWord("XTERN_DOS"), "XTERN_RUN");
  EXPECT_EQ(dosErlvlArgument("45", "GAME"), "45_\\max\\velgate\\velgate.exe_%k_%b_%P_%u_GAME");
  EXPECT_EQ(unixRunnerArgument("/srv/bbs/velgate", "GWAR"), "/srv/bbs/velgate_%k_%b_%P_%u_GWAR");
}

// Counting stops at the first character that is no digit, so 7x gives 7. With no digit in front
// the whole text comes back, which also covers the empty argument.
TEST(DoorEntries, TheErrorlevelIsTheArgumentsLeadingDigits) {
  EXPECT_EQ(errorlevelOf("99"), "99");
  EXPECT_EQ(errorlevelOf("45_Ongame.Bat"), "45");
  EXPECT_EQ(errorlevelOf("7x"), "7");
  EXPECT_EQ(errorlevelOf("Trade"), "Trade");
  EXPECT_EQ(errorlevelOf(""), "");
}

// An entry converted before, in whatever spelling of the runner's path, is
// never converted again.
TEST(DoorEntries, AnEntryThatAlreadyStartsTheRunner) {
  // The path ending in door has no VELGATE in it and is recognised by its four codes alone. The
  // lines in mixed case show that callers need not upper-case first.
  for (std::string_view line : {"XTERN_DOS \\max\\velgate\\velgate.exe_%k_%b_%P_%u_GWAR NORMAL",
                                "XTERN_DOS \\MAX\\VELGATE\\VELGATE.EXE_%K_%B_%P_%U_GWAR NORMAL",
                                "Xtern_Run /srv/bbs/velgate-door_%k_%b_%P_%u_GWAR Normal",
                                "XTERN_RUN /SRV/BBS/VELGATE-DOOR_%K_%B_%P_%U_GWAR NORMAL",
                                "Xtern_Run /srv/bbs/door_%k_%b_%P_%u_GWAR Normal"})
    EXPECT_TRUE(startsTheRunner(line)) << line;
  // A single code is not enough: the whole sequence with its underscores has to be there.
  for (std::string_view line : {"XTERN_RUN GAME.EXE_%K NORMAL", "XTERN_DOS C:\\DOORS\\GWAR.BAT NORMAL"})
    EXPECT_FALSE(startsTheRunner(line)) << line;
}

// Two kinds of nothing are kept apart: a line without DISPLAY_FILE gives no value, while a name
// that ends the line is dropped and leaves just ".BBS".
TEST(DoorEntries, ThePartnersDisplayFile) {
  const struct {
    std::string_view line;
    std::optional<std::string> name;
  } cases[] = {
      {"DISPLAY_FILE    MISC\\LORD               NORMAL \"LORD\"", "MISC\\LORD.BBS"},
      {"DISPLAY_FILE MISC\\LORD.BBS NORMAL \"L\"", "MISC\\LORD.BBS"},
      {"NODSP DISPLAY_FILE C:\\MAX\\KLUDGE NORMAL \"K\"", "C:\\MAX\\KLUDGE.BBS"},
      // A name with nothing after it is no name.
      {"DISPLAY_FILE MISC\\LORD", ".BBS"},
      {"XTERN_RUN LORD.EXE NORMAL \"L\"", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(displayFileName(c.line), c.name);
  }
}

TEST(DoorEntries, TheMarkedLineOfADisplayFile) {
  const struct {
    // The literal with DORINFO directly behind 0Fh is split in two because a hex escape swallows
    // every hex digit that follows, and D is one. The letter O is not, so the other marks need no
    // split.
    std::string_view line;
    bool found;
    std::string_view path;
    bool callinfo;
  } cases[] = {
      {"\x0FODORINFO C:\\DOORS\\LORD\\DORINFO1.DEF", true, "C:\\DOORS\\LORD\\DORINFO1.DEF", false},
      {"\x0FOCALLINFO C:\\DOORS\\CALLINFO.BBS", true, "C:\\DOORS\\CALLINFO.BBS", true},
      // Blanks after the mark's word are no part of the path.
      {"XX\x0FOW   C:\\DORINFO1.DEF", true, "C:\\DORINFO1.DEF", false},
      {"\x0FO DORINFO1.DEF C:\\DOORS\\LORD\\", true, "DORINFO1.DEF C:\\DOORS\\LORD\\", false},
      // The whole text after the mark when it holds no blank.
      {"\x0FOC:\\DORINFO2.DEF", true, "C:\\DORINFO2.DEF", false},
      // DORINFO decides when both are named.
      {"\x0FOCALLINFO C:\\DORINFO1.DEF", true, "C:\\DORINFO1.DEF", false},
      {"DORINFO1.DEF without the mark", false, "", false},
      {"\x0FOSOMETHING ELSE", false, "", false},
      {"\x0F" "DORINFO no O", false, "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    const auto marked = markedDropFile(c.line);
    // A wrong answer here leaves the whole test, so the cases after it do not run.
    ASSERT_EQ(marked.has_value(), c.found);
    // Without a drop file there is no path or kind to compare, and the loop goes on with the next
    // case.
    if (!marked) continue;
    EXPECT_EQ(marked->path, c.path);
    EXPECT_EQ(marked->callinfo, c.callinfo);
  }
}

// For errorlevel 5, the line IF ERRORLEVEL 50 GOTO FIFTY matches as text. The number is at
// position 15, so 15 + 1 = 16 characters go, the 0 among them, and FIFTY is still found behind
// GOTO. The line with NOT fails because IF and ERRORLEVEL are no longer next to each other.
TEST(DoorEntries, TheBatchFilesLinesForAnErrorlevel) {
  const struct {
    std::string_view line, errorlevel;
    std::optional<std::string> label;
  } cases[] = {
      {"IF ERRORLEVEL 99 GOTO GAME", "99", "GAME"},
      {"  IF ERRORLEVEL 99   GOTO   GAME  ", "99", "GAME"},
      {"IF ERRORLEVEL 50 GOTO FIFTY", "5", "FIFTY"},
      {"IF ERRORLEVEL 5 GOTO FIVE", "5", "FIVE"},
      {"IF ERRORLEVEL 99 GOTO", "99", ""},
      {"IF ERRORLEVEL 98 GOTO GAME", "99", std::nullopt},
      {"IF NOT ERRORLEVEL 99 GOTO GAME", "99", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(errorlevelLabel(c.line, c.errorlevel), c.label);
  }

  // All of these are held against the label GAME. In ::GAME the text compared starts behind the
  // first colon and reads :GAM, so it is refused.
  const struct {
    std::string_view line;
    bool isLabel;
  } labels[] = {
      {":GAME", true}, {"  :GAME", true}, {"\t:GAME REM the game", true}, {":GAMES", false},
      {":GAM", false}, {"GOTO :GAME", false}, {"::GAME", false},
  };
  for (const auto& l : labels) EXPECT_EQ(isLabelLine(l.line, "GAME"), l.isLabel) << l.line;
  // errorlevelLabel can return an empty label, and without a rule of its own a lone colon would
  // match it.
  EXPECT_FALSE(isLabelLine(":", ""));

  // Only the first characters are looked at; an empty line or an ordinary command leaves the block
  // open.
  EXPECT_TRUE(endsLabelBlock(":NEXT"));
  EXPECT_TRUE(endsLabelBlock("GOTO START"));
  EXPECT_FALSE(endsLabelBlock("CD \\MAX"));
  EXPECT_FALSE(endsLabelBlock(""));

  // CALL ERRORLVL.BAT gives no callee although CALL is its command word. A leading @ makes no
  // difference to the callee.
  const struct {
    std::string_view line;
    std::optional<std::string> callee;
  } calls[] = {
      {"CALL \\DOORS\\GAME.BAT PARAM", "\\DOORS\\GAME.BAT"},
      {"CALL   SETUP.BAT", "SETUP.BAT"},
      {"@CALL SETUP.BAT", "SETUP.BAT"},
      {"CALL ERRORLVL.BAT", std::nullopt},
      {"COPY C:\\MAX\\CALLINFO.BBS C:\\DOORS", std::nullopt},
      {"CD \\DOORS\\RECALL", std::nullopt},
  };
  // Comparing with the optional checks both whether there is a callee and that parameters such as
  // PARAM are cut off.
  for (const auto& c : calls) EXPECT_EQ(calledBatchFile(c.line), c.callee) << c.line;
}

}  // namespace
}  // namespace velgate
