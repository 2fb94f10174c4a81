// The text rules of a door's conversion, case by case.
#include "menuinst/door_entries.h"

#include <gtest/gtest.h>

#include <string>

namespace velgate {
namespace {

TEST(DoorEntries, WhichEntriesAreConvertedAndWhatTheyRun) {
  const struct {
    // The line is given as velhook stores it, upper case with tabs already turned into blanks, so
    // neither function is asked to cope with mixed case.
    std::string_view line;
    bool converted;
    // Given only for lines that are converted. In the other rows it is an empty placeholder that
    // is never compared.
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
      {"", false, ""},
      // A command word with nothing after it runs nothing.
      {"XTERN_DOS", true, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(isConvertibleEntry(c.line), c.converted);
    // entryArgument is called only for accepted lines, since a refused line need not have a
    // command word to look behind. "XTERN_DOS" alone is accepted all the same and has to give an
    // empty argument.
    if (c.converted) {
      EXPECT_EQ(entryArgument(c.line), c.argument);
    }
  }
}

// The base runs to the first dot and is not shortened: the 23 characters of
// LONGDOORNAME12345678901 come back whole. The extension is the next three characters whatever
// they are, so BATCH gives BAT, and A.B.C gives base A with the extension "B.C", dot included.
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

// Both rewrites change only the command part and leave the title and the other words alone. For
// the errorlevel with five blanks before 99 and six after it, one blank stays behind XTERN_ERLVL;
// the remaining four and six close up into the ten expected before NORMAL.
TEST(DoorEntries, TheRewrittenLinesStartTheRunner) {
  EXPECT_EQ(rewriteXternLine("XTERN_DOS C:\\DOORS\\GWAR.BAT NORMAL \"GLOBAL WAR\"", "C:\\DOORS\\GWAR.BAT", "GWAR"),
            "XTERN_DOS \\max\\velgate\\velgate.exe_%k_%b_%P_%u_GWAR NORMAL \"GLOBAL WAR\"");
  // The blanks around the command stay where they were.
  EXPECT_EQ(rewriteXternLine("XTERN_RUN       GAME.EXE   NORMAL \"G\"", "GAME.EXE", "WAR"),
            "XTERN_RUN       \\max\\velgate\\velgate.exe_%k_%b_%P_%u_WAR   NORMAL \"G\"");
  // The errorlevel stays in front of the runner's command, joined by an underscore instead of a
  // blank, so the entry keeps a single argument word.
  EXPECT_EQ(rewriteErlvlLine("XTERN_ERLVL 99 NORMAL \"TRADE WARS\"", "99", "GAME"),
            "XTERN_ERLVL 99_\\max\\velgate\\velgate.exe_%k_%b_%P_%u_GAME NORMAL \"TRADE WARS\"");
  // The errorlevel goes right behind the word; the blanks that stood around
  // it stay behind the inserted text.
  EXPECT_EQ(rewriteErlvlLine("XTERN_ERLVL     99      NORMAL \"T\"", "99", "T"),
            "XTERN_ERLVL 99_\\max\\velgate\\velgate.exe_%k_%b_%P_%u_T" + std::string(10, ' ') + "NORMAL \"T\"");
  // The 5 stands twice, as errorlevel and as title. Only the first is taken out, so the title
  // survives, and the text goes in behind XTERN_ERLVL even when a modifier precedes that word.
  EXPECT_EQ(rewriteErlvlLine("NOCLS XTERN_ERLVL 5 NORMAL \"5\"", "5", "FIVE"),
            "NOCLS XTERN_ERLVL 5_\\max\\velgate\\velgate.exe_%k_%b_%P_%u_FIVE NORMAL \"5\"");
}

// Lines stored from the menu are upper-cased, which also changes a runner command left by an
// earlier run. %P is the one code that is upper case in both spellings.
TEST(DoorEntries, AStoredRunnerCommandIsWrittenInItsOwnSpelling) {
  EXPECT_EQ(withRunnerCommandSpelled("XTERN_DOS \\MAX\\VELGATE\\VELGATE.EXE_%K_%B_%P_%U_GWAR NORMAL \"G\""),
            "XTERN_DOS \\max\\velgate\\velgate.exe_%k_%b_%P_%u_GWAR NORMAL \"G\"");
  // Here the command follows "9_" and not a blank, so it has to be found inside a word as well.
  EXPECT_EQ(withRunnerCommandSpelled("XTERN_ERLVL 9_\\MAX\\VELGATE\\VELGATE.EXE_%K_%B_%P_%U_NINE NORMAL"),
            "XTERN_ERLVL 9_\\max\\velgate\\velgate.exe_%k_%b_%P_%u_NINE NORMAL");
  // Other text keeps the case it was stored in.
  EXPECT_EQ(withRunnerCommandSpelled("XTERN_RUN \\MAX\\VELGATE\\OTHER.EXE_%K"), "XTERN_RUN \\MAX\\VELGATE\\OTHER.EXE_%K");
}

TEST(DoorEntries, ThePartnersDisplayFile) {
  const struct {
    std::string_view line;
    // nullopt means the line has no DISPLAY_FILE at all. That differs from ".BBS", the result when
    // the word is there but no blank ends the name behind it.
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
    // "\x0FO" is the byte 0Fh and then the letter O, because O is no hex digit and ends the
    // escape. In the last row the literal is split after \x0F, as the D of DORINFO would otherwise
    // be read as part of the escape.
    std::string_view line;
    bool found;
    // The path starts at the first blank after the mark, so a word glued to the mark is dropped
    // (the W in the third row), while a word behind a blank is kept, as in "DORINFO1.DEF
    // C:\DOORS\LORD\".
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
    ASSERT_EQ(marked.has_value(), c.found);
    // Rows that expect no match end here, before the empty optional is dereferenced.
    if (!marked) continue;
    EXPECT_EQ(marked->path, c.path);
    EXPECT_EQ(marked->callinfo, c.callinfo);
  }
}

TEST(DoorEntries, TheBatchFilesLinesForAnErrorlevel) {
  const struct {
    std::string_view line, errorlevel;
    // An empty label and nullopt are different results: the first is an ERRORLEVEL line whose GOTO
    // names nothing, the second no line for this errorlevel.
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

  const struct {
    std::string_view line;
    bool isLabel;
  } labels[] = {
      {":GAME", true}, {"  :GAME", true}, {"\t:GAME REM the game", true}, {":GAMES", false},
      {":GAM", false}, {"GOTO :GAME", false}, {"::GAME", false},
  };
  for (const auto& l : labels) EXPECT_EQ(isLabelLine(l.line, "GAME"), l.isLabel) << l.line;
  // errorlevelLabel can return an empty label, and a bare ":" must not then pass for the start of
  // its block.
  EXPECT_FALSE(isLabelLine(":", ""));

  // The lines are passed without leading blanks, as endsLabelBlock expects them. An empty line
  // does not end the block, so commands after a gap still belong to the label.
  EXPECT_TRUE(endsLabelBlock(":NEXT"));
  EXPECT_TRUE(endsLabelBlock("GOTO START"));
  EXPECT_FALSE(endsLabelBlock("CD \\MAX"));
  EXPECT_FALSE(endsLabelBlock(""));

  const struct {
    std::string_view line;
    // CALL has to be a word of its own: CALLINFO and RECALL contain the letters and give nullopt,
    // while the "@" of @CALL does no harm.
    std::optional<std::string> callee;
  } calls[] = {
      {"CALL \\DOORS\\GAME.BAT PARAM", "\\DOORS\\GAME.BAT"},
      {"CALL   SETUP.BAT", "SETUP.BAT"},
      {"@CALL SETUP.BAT", "SETUP.BAT"},
      {"CALL ERRORLVL.BAT", std::nullopt},
      {"COPY C:\\MAX\\CALLINFO.BBS C:\\DOORS", std::nullopt},
      {"CD \\DOORS\\RECALL", std::nullopt},
  };
  for (const auto& c : calls) EXPECT_EQ(calledBatchFile(c.line), c.callee) << c.line;
}

}  // namespace
}  // namespace velgate
