// The conversion of the door entries: the partner search, the dialogue about a
// partner, the new records and what happens when a door's file is missing.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "menuinst/velhook_screen.h"
#include "testkit/velhook_harness.h"
#include "screenkit/dos_shell.h"

namespace velgate {
namespace {

using testing::crlf;
using velhook_testing::Shot;
using velhook_testing::VelhookHarness;

void store(Velhook& run, std::initializer_list<std::string_view> lines) {
  run.options.clear();
  for (std::string_view l : lines) run.options.push_back(OptionLine{l, "", std::string(l), "\r\n", 0});
}

TEST(PartnerSearch, TheLastOtherSelectionWithTheKeyThatIsNoDoorStillToCome) {
  VelhookHarness h;
  store(h.run, {
                   "DISPLAY_FILE A NORMAL \"KLUDGE\"",       // 1
                   "XTERN_RUN ONE.EXE NORMAL \"KILO\"",      // 2
                   "XTERN_RUN TWO.EXE NORMAL \"KITE\"",      // 3
                   "XTERN_RUN THREE.EXE NORMAL \"KNOT\"",    // 4
                   "\r",                                      // 5: an erased partner
                   "TITLE NO KEY",                            // 6
                   "XTERN_RUN NOKEY.EXE",                     // 7
                   "XTERN_RUN \\MAX\\VELGATE\\VELGATE.EXE_%K_%B_%P_%U_OLD NORMAL \"KEEP\"",  // 8
               });
  // The first door: the later doors with its key are no partners, the runner's
  // entry of an earlier run is.
  EXPECT_EQ(findPartnerSelection(h.run, 'K', h.run.option(2).text.text(), 2), 8);
  h.run.option(8).text = "TITLE GONE";
  EXPECT_EQ(findPartnerSelection(h.run, 'K', h.run.option(2).text.text(), 2), 1);
  // The second and third take the one before them, converted by then.
  EXPECT_EQ(findPartnerSelection(h.run, 'K', h.run.option(3).text.text(), 3), 2);
  EXPECT_EQ(findPartnerSelection(h.run, 'K', h.run.option(4).text.text(), 4), 3);
  // A door's own line is never its partner.
  store(h.run, {"XTERN_RUN ONE.EXE NORMAL \"KILO\""});
  EXPECT_EQ(findPartnerSelection(h.run, 'K', h.run.option(1).text.text(), 1), 0);
}

// The menu's doors as convertDoorEntries meets them, without the start of the run.
struct ConversionHarness : VelhookHarness {
  ConversionHarness() {
    run.maximusDirectory = "C:\\MAX\\";
    run.velgateDirectory = "C:\\MAX\\VELGATE\\";
    testing::writeFile(ts.host("c/MAX/VELGATE/DOORS.LCK"), "");
  }
  std::string doors(std::string_view where = "c/MAX/VELGATE/DOORS.LCK") const {
    return testing::readFile(ts.host(where));
  }
};

TEST(DoorConversion, EntriesWithoutAPartnerOrAlreadyConvertedOrLocalOnly) {
  ConversionHarness h;
  store(h.run, {"XTERN_RUN GAME.EXE NORMAL \"GAME\"", "XTERN_DOS \\MAX\\VELGATE\\VELGATE.EXE_%K_%B_%P_%U_OLD NORMAL \"OLD\"",
                "XTERN_RUN COMMAND.COM SYSOP \"SHELL\"", "% XTERN_RUN OLD.EXE NORMAL \"OFF\""});
  h.run.option(3).modifier = "USRLOCAL";
  h.type("F10");
  convertDoorEntries(h.run);
  EXPECT_EQ(h.run.option(1).text.text(), "XTERN_RUN \\max\\velgate\\velgate.exe_%k_%b_%P_%u_GAME NORMAL \"GAME\"");
  EXPECT_EQ(h.run.option(2).text.text(), "XTERN_DOS \\MAX\\VELGATE\\VELGATE.EXE_%K_%B_%P_%U_OLD NORMAL \"OLD\"");
  EXPECT_EQ(h.run.option(3).text.text(), "XTERN_RUN COMMAND.COM SYSOP \"SHELL\"");
  EXPECT_EQ(h.run.option(4).text.text(), "% XTERN_RUN OLD.EXE NORMAL \"OFF\"");
  // One form, one record: the empty database got it as record 0.
  EXPECT_EQ(h.keysLeft(), 0u);
  EXPECT_EQ(h.doors().size(), 1365u);
  EXPECT_EQ(h.doors().substr(0, 5), "\x04GAME");
}

// Without a database in the Velgate directory, the current directory's is made
// once and every door goes into it: no door empties the one before.
TEST(DoorConversion, WithoutADatabaseInTheVelgateDirectoryEveryDoorIsKept) {
  ConversionHarness h;
  store(h.run, {"XTERN_RUN ONE.EXE NORMAL \"1\"", "XTERN_RUN TWO.EXE NORMAL \"2\"", "XTERN_RUN THREE.EXE NORMAL \"3\""});
  h.run.velgateDirectory = "C:\\NOWHERE\\";
  h.type("F10 F10 F10");
  convertDoorEntries(h.run);
  const std::string doors = h.doors("DOORS.LCK");
  ASSERT_EQ(doors.size(), 3u * 1365u);
  EXPECT_EQ(doors.substr(0, 4), "\x03ONE");
  EXPECT_EQ(doors.substr(1365, 4), "\x03TWO");
  EXPECT_EQ(doors.substr(2730, 6), "\x05THREE");
  EXPECT_EQ(h.doors(), "");
}

TEST(DoorConversion, AnExistingDatabaseGetsTheDoorAfterItsLastRecord) {
  ConversionHarness h;
  const std::string earlier(2 * 1365, 'x');
  std::remove(h.ts.host("c/MAX/VELGATE/DOORS.LCK").c_str());
  testing::writeFile(h.ts.host("c/MAX/VELGATE/doors.lck"), earlier);
  store(h.run, {"XTERN_RUN GAME.EXE NORMAL \"GAME\""});
  // The form's F5 opens the DOS shell with velhook's banner.
  h.ts.environment.set("COMSPEC", "/bin/true");
  h.type("F5 F10");
  convertDoorEntries(h.run);
  const std::string doors = h.doors("c/MAX/VELGATE/doors.lck");
  ASSERT_EQ(doors.size(), 3u * 1365u);
  EXPECT_EQ(doors.substr(0, 2730), earlier);
  EXPECT_EQ(doors.substr(2730, 5), "\x04GAME");
  ASSERT_EQ(h.ts.processes.runs.size(), 1u);
  bool banner = false;
  for (const std::string& e : h.ts.processes.runs[0].environment)
    banner |= e.rfind("PROMPT=", 0) == 0 && e.find(kVelhookShellText) != std::string::npos;
  EXPECT_TRUE(banner);
}

TEST(DoorConversion, TheDialogueAboutAPartner) {
  ConversionHarness h;
  testing::writeFile(h.ts.host("KLUDGE.BBS"), "\x0FOCALLINFO C:\\DOORS\\CALLINFO.BBS\r\n");
  store(h.run, {"DISPLAY_FILE KLUDGE NORMAL \"QUEST\"", "XTERN_RUN C:\\DOORS\\QUEST.EXE NORMAL \"QUEST GAME\""});
  h.run.option(1).modifier = "NODSP";
  h.type("Snapshot Return F10");
  convertDoorEntries(h.run);
  ASSERT_EQ(h.shots.size(), 1u);
  const Shot& s = h.shots[0];
  const struct {
    int row;
    std::string_view text;
    std::uint8_t attr;
  } lines[] = {
      {4, "Velhook has found a kludge in this menu selection", 0x1B},
      {6, "The menu selection is as follows;", 0x1B},
      {8, "XTERN_RUN C:\\DOORS\\QUEST.EXE NORMAL \"QUEST GAME\"", 0x0F},
      {10, "It has found that it is connected to the following ;", 0x1B},
      {12, "DISPLAY_FILE KLUDGE NORMAL \"QUEST\"", 0x0F},
      {14, "It is estimated that this second selection", 0x1B},
      {15, "generate the callinfo.bbs file, at this location ;", 0x1B},
      {17, "C:\\DOORS\\CALLINFO.BBS", 0x0F},
      {19, "Press Return To Continue", 0x1B},
  };
  for (const auto& l : lines) {
    SCOPED_TRACE(l.text);
    const int column = 12 + (58 - static_cast<int>(l.text.size())) / 2;
    EXPECT_EQ(s.text(column, l.row, static_cast<int>(l.text.size())), l.text);
    EXPECT_EQ(s.attrAt(column, l.row), l.attr);
    EXPECT_EQ(s.attrAt(column + static_cast<int>(l.text.size()) - 1, l.row), l.attr);
    EXPECT_EQ(s.attrAt(column - 1, l.row), 0x1B);
  }
  for (int row : {5, 7, 9, 11, 13, 16, 18, 20}) EXPECT_EQ(s.rowText(row, 12, 58), "") << row;
  // The backdrop and the frame of the dialogue box.
  EXPECT_EQ(s.charAt(1, 1), 176);
  EXPECT_EQ(s.attrAt(1, 1), 0x07);
  EXPECT_EQ(s.charAt(80, 24), 176);
  EXPECT_EQ(s.charAt(1, 25), ' ');
  EXPECT_EQ(s.charAt(10, 3), ' ');
  EXPECT_EQ(s.attrAt(10, 3), 0x1B);
  EXPECT_EQ(s.charAt(11, 3), 201);
  EXPECT_EQ(s.charAt(12, 3), 205);
  EXPECT_EQ(s.charAt(70, 3), 187);
  EXPECT_EQ(s.charAt(11, 20), 186);
  EXPECT_EQ(s.charAt(11, 21), 200);
  EXPECT_EQ(s.charAt(70, 21), 188);
  EXPECT_EQ(s.charAt(71, 21), ' ');
  EXPECT_EQ(s.attrAt(71, 21), 0x1B);
  EXPECT_EQ(s.charAt(10, 22), 176);
  EXPECT_EQ(s.attrAt(10, 22), 0x07);

  // The partner is gone with its modifier; the door has its drop file.
  EXPECT_EQ(h.run.option(1).text.text(), "");
  EXPECT_EQ(h.run.option(1).raw, "");
  EXPECT_EQ(h.run.option(1).lineEnd, "\r\n");
  EXPECT_EQ(h.run.option(1).modifier.text(), "");
  const std::string doors = h.doors();
  ASSERT_EQ(doors.size(), 1365u);
  EXPECT_EQ(doors[41], 3);
  EXPECT_EQ(doors.substr(42, 22), "\x15" "C:\\DOORS\\CALLINFO.BBS");
}

// A door's batch file that is not there ends the run at once; the doors made
// before stay, and the menu is not written.
TEST(DoorConversion, AMissingDoorBatchFileEndsTheRun) {
  VelhookHarness h;
  h.writeConfig();
  const std::string menu = crlf({"Menu GAME", "  Xtern_Run GAME.EXE Normal \"Game\"",
                                     "  Xtern_Dos C:\\DOORS\\GWAR.BAT Normal \"Play\"", "End Menu"});
  h.control("max.ctl", menu);
  testing::makeDirs(h.ts.host("c/DOORS"));
  testing::writeFile(h.ts.host("c/MAX/VELGATE/DOORS.LCK"), "");
  h.type("Return F10");
  EXPECT_EQ(h.velhook({"game"}), 2);
  EXPECT_NE(h.ts.allScreenText().find("Runtime error 2 at C:\\DOORS\\GWAR.BAT."), std::string::npos);
  EXPECT_EQ(testing::readFile(h.ts.host("c/MAX/max.ctl")), menu);
  const std::string doors = testing::readFile(h.ts.host("c/MAX/VELGATE/DOORS.LCK"));
  ASSERT_EQ(doors.size(), 1365u);
  EXPECT_EQ(doors.substr(0, 5), "\x04GAME");
}

}  // namespace
}  // namespace velgate
