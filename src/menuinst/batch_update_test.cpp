// The BBS batch file's edit for an errorlevel door, and the backups before it.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "menuinst/velhook_screen.h"
#include "testkit/crash_file_system.h"
#include "testkit/velhook_harness.h"

namespace velgate {
namespace {

using testing::crlf;
using velhook_testing::Shot;
using velhook_testing::VelhookHarness;

struct BatchHarness : VelhookHarness {
  BatchHarness() {
    run.maximusDirectory = "C:\\MAX\\";
    run.velgateDirectory = "C:\\MAX\\VELGATE\\";
  }
  std::vector<std::string> commands() const {
    std::vector<std::string> out;
    for (const auto& c : run.editor.record.commands) out.push_back(c.text());
    while (!out.empty() && out.back().empty()) out.pop_back();
    return out;
  }
  // The dialogue's window, row by row without the blanks around the text.
  std::string windowText(const Shot& s) const {
    std::string all;
    for (int row = 4; row <= 20; ++row) {
      std::string line = s.text(12, row, 58);
      const std::size_t first = line.find_first_not_of(' ');
      if (first == std::string::npos) continue;
      all += line.substr(first, line.find_last_not_of(' ') - first + 1) + "\n";
    }
    return all;
  }
};

// The batch file written back keeps every byte outside the block: its line
// ends, long lines, the case of its commands and what follows a Ctrl-Z.
TEST(BbsBatchUpdate, EveryByteOutsideTheBlockStays) {
  const struct {
    std::string_view name;
    std::string before, after;
    std::vector<std::string> commands;
  } cases[] = {
      {"line ends, case and long lines kept; the call ends as the label line does",
       "@echo off\n:loop\r\nREM " + std::string(300, 'x') + "\r\nif errorlevel 99 goto Game\n:Game\n  cd /Doors\r\n"
       "  ./Game.sh\ngoto loop\n\x1A" "after the mark",
       "@echo off\n:loop\r\nREM " + std::string(300, 'x') + "\r\nif errorlevel 99 goto Game\n:Game\n"
       "CALL ERRORLVL.BAT\ngoto loop\n\x1A" "after the mark",
       {"cd /Doors", "./Game.sh"}},
      {"a label on the last line, without a line end",
       "IF ERRORLEVEL 99 GOTO GAME\r\n:GAME", "IF ERRORLEVEL 99 GOTO GAME\r\n:GAME\r\nCALL ERRORLVL.BAT", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    BatchHarness h;
    h.control("BBS.BAT", c.before);
    h.type("\"c:\\\\max\\\\bbs.bat\" Return");
    updateBbsBatch(h.run, "99");
    EXPECT_EQ(testing::hex(testing::readFile(h.ts.host("c/MAX/BBS.BAT"))), testing::hex(c.after));
    EXPECT_EQ(h.commands(), c.commands);
    EXPECT_EQ(h.keysLeft(), 0u);
  }
}

TEST(BbsBatchUpdate, TheBlockOfTheErrorlevelsLabel) {
  const std::string label30 = [] {
    std::string block;
    for (int i = 1; i <= 30; ++i) block += "  LINE" + std::to_string(i) + "\r\n";
    return block;
  }();
  const struct {
    std::string_view name;
    std::string before, after;
    std::vector<std::string> commands;
  } cases[] = {
      {"a block that runs to the end of the file is replaced whole",
       crlf({"IF ERRORLEVEL 99 GOTO GAME", ":GAME", "CD \\G", "GAME"}),
       crlf({"IF ERRORLEVEL 99 GOTO GAME", ":GAME", "CALL ERRORLVL.BAT"}), {"CD \\G", "GAME"}},
      {"a GOTO on the last line still closes the block",
       crlf({":START", "MAX", "if errorlevel 99 goto game", "GOTO START", ":game", "GAME", "GOTO START"}),
       crlf({":START", "MAX", "if errorlevel 99 goto game", "GOTO START", ":game", "CALL ERRORLVL.BAT",
                 "GOTO START"}),
       {"GAME"}},
      {"a closing line right after the label gives an empty block",
       crlf({"IF ERRORLEVEL 99 GOTO GAME", ":GAME", "GOTO START", "REM end"}),
       crlf({"IF ERRORLEVEL 99 GOTO GAME", ":GAME", "CALL ERRORLVL.BAT", "GOTO START", "REM end"}), {}},
      {"a block longer than the old 26 slots is taken whole",
       "IF ERRORLEVEL 99 GOTO GAME\r\n:GAME\r\n" + label30 + ":END\r\n",
       crlf({"IF ERRORLEVEL 99 GOTO GAME", ":GAME", "CALL ERRORLVL.BAT", ":END"}),
       {"LINE1", "LINE2", "LINE3", "LINE4", "LINE5", "LINE6", "LINE7", "LINE8", "LINE9", "LINE10"}},
      {"only the first block of a label met twice",
       crlf({"IF ERRORLEVEL 99 GOTO GAME", ":GAME", "A", "GOTO X", ":GAME", "B", "GOTO Y"}),
       crlf({"IF ERRORLEVEL 99 GOTO GAME", ":GAME", "CALL ERRORLVL.BAT", "GOTO X", ":GAME", "B", "GOTO Y"}),
       {"A"}},
      {"an indented label line, and a block line that CALLs a file that is not there",
       crlf({"IF ERRORLEVEL 99 GOTO GAME", "\t:GAME", "CALL \\NOPE.BAT", "\tGAME", ":NEXT"}),
       crlf({"IF ERRORLEVEL 99 GOTO GAME", "\t:GAME", "CALL ERRORLVL.BAT", ":NEXT"}), {"GAME"}},
      {"a command that mentions CALLINFO is no call",
       crlf({"IF ERRORLEVEL 99 GOTO GAME", ":GAME", "COPY C:\\MAX\\CALLINFO.BBS C:\\DOORS", "GAME", ":NEXT"}),
       crlf({"IF ERRORLEVEL 99 GOTO GAME", ":GAME", "CALL ERRORLVL.BAT", ":NEXT"}),
       {"COPY C:\\MAX\\CALLINFO.BBS C:\\DOORS", "GAME"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    BatchHarness h;
    h.control("BBS.BAT", c.before);
    h.type("\"c:\\\\max\\\\bbs.bat\" Return");
    updateBbsBatch(h.run, "99");
    EXPECT_EQ(testing::readFile(h.ts.host("c/MAX/BBS.BAT")), c.after);
    EXPECT_EQ(h.commands(), c.commands);
    EXPECT_EQ(testing::readFile(h.ts.host("c/MAX/VELGATE/BBS.BAT")), c.before);
    EXPECT_EQ(testing::listDir(h.ts.host("c/MAX")), (std::vector<std::string>{"BBS.BAT", "VELGATE"}));
    EXPECT_EQ(h.keysLeft(), 0u);
  }
}

// No block to replace: the file stays as it is, the sysop is told, the door
// has no commands.
TEST(BbsBatchUpdate, WithoutABlockTheBatchFileIsLeftAlone) {
  const struct {
    std::string before, message;
  } cases[] = {
      {crlf({"MAX", "IF ERRORLEVEL 98 GOTO GAME", ":GAME", "GAME"}), "No line IF ERRORLEVEL 99 was found,\n"},
      {crlf({"MAX", "IF ERRORLEVEL 99 GOTO", ":GAME", "GAME"}), "The line IF ERRORLEVEL 99 names no label,\n"},
      {crlf({"MAX", "IF ERRORLEVEL 99 GOTO NOWHERE", ":GAME", "GAME"}), "The label :NOWHERE was not found,\n"},
      {crlf({"MAX", "IF ERRORLEVEL 99 GOTO GAME", ":GAMES", "GAMES"}), "The label :GAME was not found,\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.before);
    BatchHarness h;
    h.control("BBS.BAT", c.before);
    h.run.editor.record.commands[0] = "left from before";
    h.type("\"c:\\\\max\\\\bbs.bat\" Return Snapshot \"x\" Return");
    updateBbsBatch(h.run, "99");
    EXPECT_EQ(testing::readFile(h.ts.host("c/MAX/BBS.BAT")), c.before);
    EXPECT_EQ(h.commands(), std::vector<std::string>{});
    ASSERT_EQ(h.shots.size(), 1u);
    const std::string text = h.windowText(h.shots[0]);
    EXPECT_NE(text.find(c.message + "the batch file was left unchanged.\nPress Return To Continue\n"), std::string::npos)
        << text;
    EXPECT_EQ(text.find("Updating Batch file"), std::string::npos);
    EXPECT_EQ(h.keysLeft(), 0u);
  }
}

TEST(BbsBatchUpdate, TheQuestionForTheBatchFile) {
  BatchHarness h;
  h.control("BBS.BAT", crlf({"IF ERRORLEVEL 99 GOTO GAME", ":GAME", "GAME", ":END"}));
  h.type("Snapshot \"c:\\\\max\" Snapshot Return Snapshot \"c:\\\\max\\\\bbs.bat\" Return");
  updateBbsBatch(h.run, "99");
  ASSERT_EQ(h.shots.size(), 3u);
  const Shot& s = h.shots[0];
  const struct {
    int row;
    std::string_view text;
  } lines[] = {
      {5, "Velhook.exe needs to know the FULL pathname"},
      {6, "of your BBS.bat file"},
      {8, "Enter the pathname of your BBS batch file"},
      {9, "where errorlevel 99 can be found"},
  };
  for (const auto& l : lines) {
    const int column = 12 + (58 - static_cast<int>(l.text.size())) / 2;
    EXPECT_EQ(s.text(column, l.row, static_cast<int>(l.text.size())), l.text);
    EXPECT_EQ(s.attrAt(column, l.row), 0x1B);
    EXPECT_EQ(s.attrAt(column - 1, l.row), 0x1B);
  }
  // The field: 58 cells of light grey on black inside the frame, the cursor at its start.
  for (int column = 12; column <= 69; ++column) EXPECT_EQ(s.attrAt(column, 11), 0x07) << column;
  EXPECT_EQ(s.charAt(70, 11), 186);
  EXPECT_EQ(s.attrAt(70, 11), 0x1B);
  EXPECT_EQ(s.cursorColumn, 12);
  EXPECT_EQ(s.cursorRow, 11);
  // Typed in capitals; a directory is no batch file, so the question comes again.
  EXPECT_EQ(h.shots[1].text(12, 11, 6), "C:\\MAX");
  EXPECT_EQ(h.shots[2].text(12, 11, 6), "      ");
  EXPECT_EQ(h.shots[2].cursorRow, 11);
  EXPECT_EQ(h.run.bbsBatchPath.text(), "C:\\MAX\\BBS.BAT");
  // Once the dialogue is over: the whole screen, cleared, in the colours it began with.
  EXPECT_EQ(h.ts.console.screen().windowTop(), 1);
  EXPECT_EQ(h.ts.console.screen().textAttr(), 0x07);
  EXPECT_EQ(h.ts.allScreenText().find_first_not_of(" \n"), std::string::npos);
}

TEST(Backups, TheAnnouncementAndTheCopy) {
  BatchHarness h;
  h.control("BBS.BAT", "one\ntwo\r\n");
  h.type("Snapshot Return");
  announceBackup(h.run, "C:\\MAX\\BBS.BAT");
  waitForEnter(h.ts.system);
  ASSERT_EQ(h.shots.size(), 1u);
  EXPECT_EQ(h.windowText(h.shots[0]),
            "Velhook.exe will now backup your\n"
            "C:\\MAX\\BBS.BAT\n"
            "to the Velgate directory, as,\n"
            "C:\\MAX\\VELGATE\\BBS.BAT\n"
            "Backing up C:\\MAX\\BBS.BAT\n"
            "To ; C:\\MAX\\VELGATE\\BBS.BAT\n"
            "Backup Completed to file :\n");
  // Highlighted: the file and its copy's name, in white on black.
  const Shot& s = h.shots[0];
  EXPECT_EQ(s.text(34, 7, 14), "C:\\MAX\\BBS.BAT");
  EXPECT_EQ(s.attrAt(34, 7), 0x0F);
  EXPECT_EQ(s.attrAt(33, 7), 0x1B);
  EXPECT_EQ(s.text(30, 11, 22), "C:\\MAX\\VELGATE\\BBS.BAT");
  EXPECT_EQ(s.attrAt(30, 11), 0x0F);
  EXPECT_EQ(s.attrAt(30, 14), 0x1B);
  // The copy is the file byte for byte, its LF-only line included.
  EXPECT_EQ(testing::readFile(h.ts.host("c/MAX/VELGATE/BBS.BAT")), testing::readFile(h.ts.host("c/MAX/BBS.BAT")));
  EXPECT_EQ(testing::readFile(h.ts.host("c/MAX/VELGATE/BBS.BAT")), "one\ntwo\r\n");
}

TEST(Backups, RenamingTheEarlierCopy) {
  BatchHarness h;
  h.control("BBS.BAT", "new\r\n");
  h.control("VELGATE/BBS.BAT", "earlier\r\n");
  // An empty name, then another key, leave the copy where it is; then the rename.
  h.type("\"r\" Return \"x\" \"r\" Snapshot \"bbs1.bat\" Return");
  announceBackup(h.run, "C:\\MAX\\BBS.BAT");
  ASSERT_EQ(h.shots.size(), 1u);
  const Shot& s = h.shots[0];
  // The field: 12 cells, 22 columns right of the cursor, on the cursor's row.
  const int row = s.cursorRow;
  EXPECT_EQ(s.cursorColumn, 34);
  for (int column = 34; column <= 45; ++column) EXPECT_EQ(s.attrAt(column, row), 0x07) << column;
  EXPECT_EQ(s.attrAt(33, row), 0x1B);
  EXPECT_EQ(s.attrAt(46, row), 0x1B);
  EXPECT_NE(h.windowText(s).find("Enter new name for file BBS.BAT\n"), std::string::npos);
  EXPECT_EQ(testing::readFile(h.ts.host("c/MAX/VELGATE/BBS1.BAT")), "earlier\r\n");
  EXPECT_EQ(testing::readFile(h.ts.host("c/MAX/VELGATE/BBS.BAT")), "new\r\n");
  EXPECT_EQ(h.keysLeft(), 0u);
}

// Another name of the file itself (the Velgate directory reached another way,
// a name that climbs out of it): the dialogue would erase or move the very file
// it copies, so no backup is made and the file stays.
TEST(Backups, ACopyThatWouldBeTheFileItselfIsRefused) {
  {
    BatchHarness h;
    h.run.velgateDirectory = "C:\\max\\";
    h.control("BBS.BAT", "the file\r\n");
    h.type("Snapshot Return");
    announceBackup(h.run, "C:\\MAX\\BBS.BAT");
    ASSERT_EQ(h.shots.size(), 1u);
    EXPECT_NE(h.windowText(h.shots[0]).find("The backup would be the file itself,\nso no backup of it is made.\n"
                                            "Press Return To Continue\n"),
              std::string::npos);
    EXPECT_EQ(h.windowText(h.shots[0]).find("This file already exist"), std::string::npos);
    EXPECT_EQ(testing::readFile(h.ts.host("c/MAX/BBS.BAT")), "the file\r\n");
  }
  {
    BatchHarness h;
    h.control("BBS.BAT", "the file\r\n");
    h.control("VELGATE/BBS.BAT", "earlier\r\n");
    // Renamed to a name that is the file itself: asked about it, "o" would erase it.
    h.type("\"r\" \"..\\\\BBS.BAT\" Return Return Snapshot Return");
    announceBackup(h.run, "C:\\MAX\\BBS.BAT");
    ASSERT_EQ(h.shots.size(), 1u);
    EXPECT_NE(h.windowText(h.shots[0]).find("The backup would be the file itself,"), std::string::npos);
    EXPECT_EQ(testing::readFile(h.ts.host("c/MAX/BBS.BAT")), "the file\r\n");
    EXPECT_EQ(testing::readFile(h.ts.host("c/MAX/VELGATE/BBS.BAT")), "earlier\r\n");
    EXPECT_EQ(h.keysLeft(), 0u);
  }
}

// The backup and the batch file's edit, killed or cut off at any change to the
// disk: BBS.BAT is the old file or the new one, whole; its backup is missing
// or the old file byte for byte, never a fragment; the next run completes and
// leaves no temporary file.
TEST(VelhookCrash, AtEveryChangeTheBatchFileAndItsBackupAreWhole) {
  const std::string before = "@ECHO OFF\r\nIF ERRORLEVEL 99 GOTO GAME\n:GAME\r\nCD \\G\r\nGAME\r\n:END\r\n";
  // The lines outside the block keep their bytes, the LF-only one too.
  const std::string after = "@ECHO OFF\r\nIF ERRORLEVEL 99 GOTO GAME\n:GAME\r\nCALL ERRORLVL.BAT\r\n:END\r\n";
  for (bool powerCut : {false, true}) {
    SCOPED_TRACE(powerCut ? "power cut" : "kill");
    testing::TempDir stash;
    std::unique_ptr<BatchHarness> h;
    const int changes = testing::dieAtEveryChange(
        stash.path(), powerCut,
        [&]() -> FileSystem& {
          h = std::make_unique<BatchHarness>();
          h->control("BBS.BAT", before);
          h->type("\"c:\\\\max\\\\bbs.bat\" Return");
          return h->ts.files;
        },
        [&](FileSystem& f) {
          System system = h->ts.withFiles(f);
          Velhook run{system};
          run.maximusDirectory = h->run.maximusDirectory;
          run.velgateDirectory = h->run.velgateDirectory;
          updateBbsBatch(run, "99");
        },
        [&](int n) {
          SCOPED_TRACE("died at change " + std::to_string(n));
          const std::string now = testing::readFile(h->ts.host("c/MAX/BBS.BAT"));
          EXPECT_TRUE(now == before || now == after) << now;
          const std::string backup = h->ts.host("c/MAX/VELGATE/BBS.BAT");
          if (testing::fileExists(backup)) {
            EXPECT_EQ(testing::readFile(backup), before);
          }
          while (h->keysLeft() > 0) h->ts.console.keys().readKey();
          h->type("\"c:\\\\max\\\\bbs.bat\" Return");
          if (testing::fileExists(backup)) h->type("\"O\"");
          updateBbsBatch(h->run, "99");
          EXPECT_EQ(testing::readFile(h->ts.host("c/MAX/BBS.BAT")), after);
          EXPECT_EQ(testing::readFile(backup), now);
          EXPECT_EQ(testing::listDir(h->ts.host("c/MAX")), (std::vector<std::string>{"BBS.BAT", "VELGATE"}));
          EXPECT_EQ(testing::listDir(h->ts.host("c/MAX/VELGATE")), (std::vector<std::string>{"BBS.BAT"}));
        });
    EXPECT_GT(changes, 10);
  }
}

// A link at the backup's name that points at the file itself is only a name:
// it is overwritten by a real copy, and the old file is kept.
TEST(VelhookCrash, ALinkAtTheBackupNameIsReplacedByACopy) {
  BatchHarness h;
  const std::string before = crlf({"IF ERRORLEVEL 99 GOTO GAME", ":GAME", "GAME", ":END"});
  h.control("BBS.BAT", before);
  ASSERT_EQ(::symlink(h.ts.host("c/MAX/BBS.BAT").c_str(), h.ts.host("c/MAX/VELGATE/BBS.BAT").c_str()), 0);
  h.type("\"c:\\\\max\\\\bbs.bat\" Return \"O\"");
  updateBbsBatch(h.run, "99");
  EXPECT_EQ(testing::readFile(h.ts.host("c/MAX/VELGATE/BBS.BAT")), before);
  struct stat st{};
  ASSERT_EQ(::lstat(h.ts.host("c/MAX/VELGATE/BBS.BAT").c_str(), &st), 0);
  EXPECT_FALSE(S_ISLNK(st.st_mode));
  EXPECT_EQ(testing::readFile(h.ts.host("c/MAX/BBS.BAT")),
            crlf({"IF ERRORLEVEL 99 GOTO GAME", ":GAME", "CALL ERRORLVL.BAT", ":END"}));
}

// A link planted at the temporary names (the copy's, the batch file's) is
// removed, never followed: the file it points at stays as it was.
TEST(VelhookCrash, ALinkAtATemporaryNameIsNeverFollowed) {
  for (const char* name : {"c/MAX/VELGATE/backup.$$$", "c/MAX/batch.$$$"}) {
    SCOPED_TRACE(name);
    BatchHarness h;
    testing::TempDir elsewhere;
    testing::writeFile(elsewhere / "victim", "not velgate's");
    h.control("BBS.BAT", crlf({"IF ERRORLEVEL 99 GOTO GAME", ":GAME", "GAME", ":END"}));
    ASSERT_EQ(::symlink((elsewhere / "victim").c_str(), h.ts.host(name).c_str()), 0);
    h.type("\"c:\\\\max\\\\bbs.bat\" Return");
    updateBbsBatch(h.run, "99");
    EXPECT_EQ(testing::readFile(elsewhere / "victim"), "not velgate's");
    EXPECT_FALSE(testing::fileExists(h.ts.host(name)));
    EXPECT_EQ(testing::readFile(h.ts.host("c/MAX/BBS.BAT")),
              crlf({"IF ERRORLEVEL 99 GOTO GAME", ":GAME", "CALL ERRORLVL.BAT", ":END"}));
  }
}

}  // namespace
}  // namespace velgate
