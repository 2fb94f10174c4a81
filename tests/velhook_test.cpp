// velhook as the sysop runs it: the built program in the Velgate directory of a
// temporary Maximus installation whose control files have the shapes real ones
// have, its keys from a key script and its screens from the screen files.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/cp437.h"
#include "testkit/program_run.h"
#include "testkit/screen_shot.h"
#include "testkit/testkit.h"

namespace {

namespace vt = velgate::testing;
using vt::crlf;

// A screen file read back into cells: the glyphs as code page 437 bytes.
struct ScreenFile {
  std::vector<std::string> rows;   // 25 rows of 80 bytes
  std::vector<std::string> attrs;  // 25 rows of 80 attribute bytes
  std::string cursor;

  static ScreenFile parse(const std::string& dump) {
    ScreenFile f;
    std::vector<std::string> lines;
    for (std::size_t pos = 0; pos < dump.size();) {
      std::size_t end = dump.find('\n', pos);
      if (end == std::string::npos) end = dump.size();
      lines.push_back(dump.substr(pos, end - pos));
      pos = end + 1;
    }
    if (lines.size() < 52) return f;
    for (int r = 0; r < 25; ++r) f.rows.push_back(bytesOf(lines[static_cast<std::size_t>(r)]));
    for (int r = 26; r < 51; ++r) {
      std::string a;
      const std::string& hex = lines[static_cast<std::size_t>(r)];
      for (std::size_t i = 0; i + 1 < hex.size(); i += 2) a.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
      f.attrs.push_back(a);
    }
    f.cursor = lines[51];
    return f;
  }
  bool valid() const { return rows.size() == 25 && attrs.size() == 25; }
  std::string text(int column, int row, int length) const {
    return rows[static_cast<std::size_t>(row - 1)].substr(static_cast<std::size_t>(column - 1),
                                                          static_cast<std::size_t>(length));
  }
  // Columns 2 to 78 of a row, trailing blanks cut: a pane's line.
  std::string pane(int row) const {
    std::string s = text(2, row, 77);
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
  }
  std::uint8_t attrAt(int column, int row) const {
    return static_cast<std::uint8_t>(attrs[static_cast<std::size_t>(row - 1)][static_cast<std::size_t>(column - 1)]);
  }
  std::uint8_t charAt(int column, int row) const {
    return static_cast<std::uint8_t>(rows[static_cast<std::size_t>(row - 1)][static_cast<std::size_t>(column - 1)]);
  }

 private:
  static std::string bytesOf(const std::string& utf8) {
    std::string out;
    for (char32_t glyph : vt::decodeUtf8(utf8))
      out.push_back(static_cast<char>(velgate::unicodeToCp437(glyph).value_or('?')));
    return out;
  }
};

struct VelhookRun {
  int exitCode = -1;
  ScreenFile screen;                   // at the end
  std::vector<ScreenFile> snapshots;  // at each Snapshot of the key script
  std::string err;
};

class VelhookProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    vt::makeDirs(dir / "c/MAX/VELGATE");
    vt::makeDirs(dir / "c/MAX/MISC");
    vt::writeFile(dir / "c/MAX/VELGATE/Velgate.cfg",
                  "Harbour Light BBS\r\nRobin\r\nAshford\r\nc:\\max\r\nC:\\MAX\\VELGATE\\\r\n");
  }

  // The files of the installation, to tell that a run changed none.
  std::map<std::string, std::string> files() const {
    std::map<std::string, std::string> all;
    for (std::string sub : {"c/MAX", "c/MAX/VELGATE", "c/MAX/MISC"})
      for (const std::string& name : vt::listDir(dir / sub))
        if (name != "VELGATE" && name != "MISC") all[sub + "/" + name] = vt::readFile(dir / (sub + "/" + name));
    return all;
  }

  // COMSPEC stands for the command interpreter that runs the menu compiler:
  // a script that writes its working directory and arguments into a file.
  void useRecordingComspec() {
    vt::writeFile(dir / "comspec.sh", "#!/bin/sh\n{ pwd; for a in \"$@\"; do echo \"$a\"; done; } >> '" + (dir / "comspec.log") + "'\n");
    chmod((dir / "comspec.sh").c_str(), 0755);
    environment["COMSPEC"] = dir / "comspec.sh";
  }
  std::string comspecLog() const { return vt::readFile(dir / "comspec.log"); }

  // Standard input and output stay the test's; standard error is kept.
  VelhookRun run(const std::vector<std::string>& args, const std::string& keys, const std::string& in = "c/MAX/VELGATE") {
    if (!std::getenv("VELGATE_BIN")) ADD_FAILURE() << "VELGATE_BIN is not set";
    const std::string keysPath = dir / "keys.txt", screenPath = dir / "screen.txt";
    vt::writeFile(keysPath, keys);
    vt::EnvChanges env{{"VELGATE_CONSOLE", "headless"},
                       {"VELGATE_KEYS", keysPath},
                       {"VELGATE_SCREEN", screenPath},
                       {"VELGATE_DRIVES", "C=" + (dir / "c")},
                       {"VELGATE_LINE", std::nullopt},
                       // Standard error is compared whole below; the run log is tested elsewhere.
                       {"VELGATE_LOG", "/dev/null"},
                       {"COMSPEC", std::nullopt}};
    for (const auto& [name, value] : environment) env[name] = value;
    const vt::ProgramRun p = vt::runProgram(
        "velhook", args, {.directory = dir / in, .env = env, .input = "", .out = vt::Output::Inherited});
    VelhookRun r;
    r.exitCode = p.exitCode;
    r.screen = ScreenFile::parse(vt::readFile(screenPath));
    for (int k = 1; vt::fileExists(screenPath + "." + std::to_string(k)); ++k) {
      r.snapshots.push_back(ScreenFile::parse(vt::readFile(screenPath + "." + std::to_string(k))));
      std::remove((screenPath + "." + std::to_string(k)).c_str());
    }
    r.err = p.err;
    for (const std::string& path : std::vector<std::string>{keysPath, screenPath}) std::remove(path.c_str());
    return r;
  }

  // A stock-like Maximus 3.02 installation: max.ctl with CR LF line ends names
  // eight control files, the menus in the seventh; Menus.Ctl has LF line ends,
  // as the Unix port keeps them.
  void writeInstallation() {
    vt::writeFile(dir / "c/MAX/max.ctl",
                  "%  Maximus control file\r\n"
                  "System\r\n"
                  "        Name            Harbour Light BBS\r\n"
                  "        % The task number will be included in the system log\r\n"
                  "        Path System     C:\\Max\\\r\n"
                  "End System\r\n"
                  "\r\n"
                  "Include Access.Ctl\r\n"
                  "% The following six statements specify files to Include into\r\n"
                  "% the main control file.\r\n"
                  "Include Colors.Ctl\r\n"
                  "Include Reader.Ctl\r\n"
                  "Include Language.Ctl\r\n"
                  "Include Msgarea.Ctl\r\n"
                  "Include Filearea.Ctl\r\n"
                  "Include Menus.Ctl\r\n"
                  "Include Protocol.Ctl\r\n");
    for (const char* name : {"Access.Ctl", "Colors.Ctl", "Reader.Ctl", "Language.Ctl", "Msgarea.Ctl", "Filearea.Ctl"})
      vt::writeFile(dir / (std::string("c/MAX/") + name), std::string("% ") + name + "\r\n        Menu  Yellow on Blue\r\n");
    vt::writeFile(dir / "c/MAX/Protocol.Ctl", "# Protocols\nProtocol Zmodem\nEnd Protocol\n");
    vt::writeFile(dir / "c/MAX/Menus.Ctl",
                  "% Menus.Ctl\n"
                  "Menu MAIN\n"
                  "        Title           MAIN (%t mins)\n"
                  "        MenuFile        Rip\\Max_Main RIP\n"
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
                  "End Menu\n"
                  "\n"
                  "Menu SYSOP\n"
                  "        User_Editor                      Sysop  \"User editor\"\n"
                  "End Menu\n");
    vt::writeFile(dir / "c/MAX/MISC/Lord.bbs", "\x0C" "Lord\r\n\x0FO DORINFO1.DEF C:\\DOORS\\LORD\\\r\n");
  }

  vt::TempDir dir;
  std::map<std::string, std::string> environment;
};

// A door record as the tables lay it out, byte by byte: counted texts (a length
// byte, then the characters, the rest zero), 16-bit little-endian numbers.
std::string counted(std::string_view text, std::size_t capacity) {
  std::string s(1, static_cast<char>(text.size()));
  s.append(text);
  s.resize(capacity + 1, '\0');
  return s;
}
std::string le16(int v) { return {static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)}; }

struct ExpectedDoor {
  std::string name, statistics;
  int doorMode = 2;
  std::string outputFile;
  std::vector<std::string> commands;
};

// What velhook appends for a door the sysop leaves as it was made: Wait
// Between 45, Time Per Play 15, Play Per Day 3, Times Open 0, Autoexec.
std::string doorBytes(const ExpectedDoor& d) {
  std::string r = counted(d.name, 8);                   // 0: name
  r += le16(45) + le16(15) + le16(3) + le16(0);         // 9: minWait, playLength, playsPerDay, timesOpened
  r += counted(d.statistics, 20);                       // 17: statisticsName
  r += '\0';                                            // 38: reserved
  r += '\x01';                                          // 39: directExec
  r += '\0';                                            // 40: reserved
  r += static_cast<char>(d.doorMode);                   // 41: doorMode
  r += counted(d.outputFile, 42);                       // 42: outputFile
  for (std::size_t i = 0; i < 10; ++i)                  // 85: ten commands of 128 bytes
    r += counted(i < d.commands.size() ? d.commands[i] : "", 127);
  return r;
}

std::string doorsBytes(const std::vector<ExpectedDoor>& doors) {
  std::string all;
  for (const ExpectedDoor& d : doors) all += doorBytes(d);
  return all;
}

std::string withoutCr(std::string s) {
  std::erase(s, '\r');
  return s;
}

constexpr std::string_view kRunner = "\\max\\velgate\\velgate.exe_%k_%b_%P_%u_";

// The stock-like installation with the door files its Game menu names.
class VelhookConversion : public VelhookProgram {
 protected:
  void SetUp() override {
    VelhookProgram::SetUp();
    writeInstallation();
    vt::makeDirs(dir / "c/DOORS/GWAR");
    std::string gwar;
    for (int i = 1; i <= 12; ++i) gwar += "gwar line " + std::to_string(i) + "\r\n";
    vt::writeFile(dir / "c/DOORS/GWAR/GWAR.BAT", gwar);
    vt::writeFile(dir / "c/MAX/BBS.BAT", kBbsBat);
  }

  static constexpr std::string_view kBbsBat =
      "@ECHO OFF\n:START\nMAX %1\nIF ERRORLEVEL 99 GOTO TRADE\nIF ERRORLEVEL 5 GOTO END\nGOTO START\n"
      ":Trade\n  cd \\doors\\tw\n\tTW /N%1\n  CD \\MAX\nGOTO START\n:END\n";
};

TEST_F(VelhookConversion, AWholeRunOverAStockLikeInstallation) {
  useRecordingComspec();
  const std::string maxCtl = vt::readFile(dir / "c/MAX/max.ctl");
  const std::string menusCtl = vt::readFile(dir / "c/MAX/Menus.Ctl");
  VelhookRun r = run({"game"},
                     "Snapshot Return\n"                   // the intro
                     "F10\n"                               // GWAR's form as it was made
                     "Snapshot \"c:\\\\max\\\\bbs.bat\" Return\n"  // where errorlevel 99 is
                     "Del Del \"trade\" F10\n"             // the 99 door named TRADE in its form
                     "Snapshot Return\n"                   // the partner of LORD
                     "F10\n"                               // LORD's form
                     "Snapshot Return\n"                   // the menu written back
                     "Snapshot Return\n");                 // SILT: any key but A
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err, "");
  ASSERT_EQ(r.snapshots.size(), 5u);
  ASSERT_TRUE(r.snapshots[0].valid());
  ASSERT_TRUE(r.screen.valid());

  // The intro, waiting for Return.
  const ScreenFile& intro = r.snapshots[0];
  EXPECT_EQ(intro.text(3, 2, 24), " Velgate Door Install - ");
  EXPECT_EQ(intro.attrAt(3, 2), 0x1E);
  EXPECT_EQ(intro.charAt(1, 1), 218);
  EXPECT_EQ(intro.attrAt(1, 1), 0x1B);
  EXPECT_EQ(intro.charAt(1, 5), 218);
  EXPECT_EQ(intro.attrAt(1, 5), 0x1C);
  EXPECT_EQ(intro.charAt(80, 24), 223);
  EXPECT_EQ(intro.attrAt(80, 24), 0x09);
  EXPECT_EQ(intro.text(4, 14, 22), "What will Velgate do ?");
  EXPECT_EQ(intro.attrAt(4, 14), 0x1E);
  EXPECT_EQ(intro.attrAt(4, 7), 0x1F);
  EXPECT_EQ(intro.text(28, 25, 24), "Press Return To Continue");
  EXPECT_EQ(intro.attrAt(28, 25), 0x0F);
  EXPECT_EQ(intro.cursor, "--- cursor 52 25 visible ---");

  // The errorlevel door's question and the partner dialogue.
  EXPECT_EQ(r.snapshots[1].text(12, 9, 58).find("where errorlevel 99 can be found"), 13u);
  EXPECT_EQ(r.snapshots[2].text(16, 4, 49), "Velhook has found a kludge in this menu selection");
  EXPECT_EQ(r.snapshots[2].text(14, 12, 53), "DISPLAY_FILE    MISC\\LORD               NORMAL \"LORD\"");
  // Misc\Lord.bbs lies in the Maximus directory, not where velhook runs.
  EXPECT_EQ(r.snapshots[2].text(35, 17, 12), "Dorinfo1.def");

  // The menu written back in the included file where it was found, with its
  // LF line ends: only the converted lines and the erased partner differ, and
  // in those only the door words; comments, codes (%t) and case stay.
  std::string expected = menusCtl;
  auto change = [&](std::string_view from, std::string_view to) {
    const std::size_t at = expected.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    expected.replace(at, from.size(), to);
  };
  change("Xtern_Dos       C:\\Doors\\Gwar\\GWAR.BAT  Normal",
         "Xtern_Dos       \\max\\velgate\\velgate.exe_%k_%b_%P_%u_GWAR  Normal");
  change("Xtern_Erlvl     99                      Normal",
         "Xtern_Erlvl     99_\\max\\velgate\\velgate.exe_%k_%b_%P_%u_TRADE                      Normal");
  change("        Display_File    Misc\\Lord               Normal \"Lord\"\n", "\n");
  change("Xtern_Run       C:\\Doors\\Lord\\LORD.EXE Normal", "Xtern_Run       \\max\\velgate\\velgate.exe_%k_%b_%P_%u_LORD Normal");
  EXPECT_EQ(vt::readFile(dir / "c/MAX/Menus.Ctl"), expected);
  EXPECT_EQ(vt::readFile(dir / "c/MAX/max.ctl"), maxCtl);

  // The errorlevel's block gives way to the call; its label and the loop back
  // stay, and so do the file's LF line ends.
  EXPECT_EQ(vt::readFile(dir / "c/MAX/BBS.BAT"),
            "@ECHO OFF\n:START\nMAX %1\nIF ERRORLEVEL 99 GOTO TRADE\nIF ERRORLEVEL 5 GOTO END\nGOTO START\n"
            ":Trade\nCALL ERRORLVL.BAT\nGOTO START\n:END\n");

  // The copies in the Velgate directory, byte for byte as the files were.
  EXPECT_EQ(vt::readFile(dir / "c/MAX/VELGATE/MENUS.CTL"), menusCtl);
  EXPECT_EQ(vt::readFile(dir / "c/MAX/VELGATE/BBS.BAT"), kBbsBat);

  // One record per converted door, in menu order.
  std::vector<std::string> gwar;
  for (int i = 1; i <= 10; ++i) gwar.push_back("gwar line " + std::to_string(i));
  EXPECT_EQ(vt::hex(vt::readFile(dir / "c/MAX/VELGATE/DOORS.LCK")),
            vt::hex(doorsBytes({
                {"GWAR", "GWAR", 2, "", gwar},
                {"TRADE", "99", 2, "", {"cd \\doors\\tw", "TW /N%1", "CD \\MAX"}},
                {"LORD", "LORD", 2, "Dorinfo1.def", {"C:\\Doors\\Lord\\LORD.EXE"}},
            })));

  // SILT through COMSPEC in the Maximus directory, then the closing messages.
  EXPECT_EQ(comspecLog(), dir / "c/MAX\n/C\nSILT\nmax\n-M\n");
  EXPECT_EQ(r.screen.text(1, 1, 76), "Velhook.exe has now completed, test all doors before going online.  Remember");
  EXPECT_EQ(r.screen.text(1, 9, 70), "Velgate, Velconf, Velhook, Velrank are all part of the Velgate package");
  for (const std::string& name : vt::listDir(dir / "c/MAX")) EXPECT_EQ(name.find("$$$"), std::string::npos) << name;
}

TEST_F(VelhookConversion, ASecondRunConvertsNothingAndOverwritesTheMenuBackup) {
  useRecordingComspec();
  VelhookRun first = run({"game"}, "Return F10 \"c:\\\\max\\\\bbs.bat\" Return F10 Return F10 Return \"a\"");
  ASSERT_EQ(first.exitCode, 0) << first.err;
  // "a" passed the compiler over.
  EXPECT_EQ(comspecLog(), "");
  const std::string menu = vt::readFile(dir / "c/MAX/Menus.Ctl");
  const std::string doors = vt::readFile(dir / "c/MAX/VELGATE/DOORS.LCK");
  const std::string bbs = vt::readFile(dir / "c/MAX/BBS.BAT");

  // No dialogue of a door: the intro, the backup's question (O), Return and
  // "A" in capitals.
  VelhookRun second = run({"game"}, "Return Snapshot \"o\" Return \"A\"");
  EXPECT_EQ(second.exitCode, 0) << second.err;
  ASSERT_EQ(second.snapshots.size(), 1u);
  const ScreenFile& asked = second.snapshots[0];
  bool askedAboutTheCopy = false;
  for (int row = 4; row <= 20; ++row)
    askedAboutTheCopy |= asked.text(12, row, 58).find("This file already exist, (R)ename, (O)verwrite") != std::string::npos;
  EXPECT_TRUE(askedAboutTheCopy);
  EXPECT_EQ(vt::readFile(dir / "c/MAX/Menus.Ctl"), menu);
  EXPECT_EQ(vt::readFile(dir / "c/MAX/VELGATE/DOORS.LCK"), doors);
  EXPECT_EQ(vt::readFile(dir / "c/MAX/BBS.BAT"), bbs);
  // The copy overwritten is the menu as the first run left it.
  EXPECT_EQ(withoutCr(vt::readFile(dir / "c/MAX/VELGATE/MENUS.CTL")), withoutCr(menu));
  EXPECT_EQ(comspecLog(), "");
}

// Looks for a text on any row of the dialogue's window.
bool dialogueShows(const ScreenFile& s, const std::string& text) {
  for (int row = 4; row <= 20; ++row)
    if (s.text(12, row, 58).find(text) != std::string::npos) return true;
  return false;
}

// Doors of many shapes in max.ctl itself, an empty Velgate directory, and two
// display files in it for the partner selections.
TEST_F(VelhookProgram, PartnerSelectionsAndTheDoorsMade) {
  const std::string menu = crlf({
      "Menu GAME",
      "  Display_File Kludge1 Normal \"Quest\"",
      "  Xtern_Run C:\\DOORS\\Q1.EXE Normal \"Quest game\"",
      "  Xtern_Run GAME.EXE Normal \"Game\"",
      "  Xtern_Dos C:PLAY.COM Normal \"Play\"",
      "  NoDsp Xtern_Run C:\\DOORS\\LONGDOORNAME12345678901.EXE Normal \"Zork\"",
      "  Xtern_Run ONE.EXE Normal \"Kilo\"",
      "  Xtern_Run TWO.EXE Normal \"Kite\"",
      "  NoDsp Display_File Nomark Normal \"Nomark\"",
      "  Xtern_Run NM.EXE Normal \"Nm\"",
      "  Xtern_Dos \\max\\velgate\\velgate.exe_%k_%b_%P_%u_OLD Normal \"Old\"",
      "  UsrLocal Xtern_Run COMMAND.COM Sysop \"Shell\"",
      "End Menu",
  });
  vt::writeFile(dir / "c/MAX/max.ctl", menu);
  vt::writeFile(dir / "c/MAX/VELGATE/KLUDGE1.BBS", "\x0C" "Quest\r\n\x0Fo" "callinfo\tc:\\doors\\callinfo.bbs\r\n");
  vt::writeFile(dir / "c/MAX/VELGATE/NOMARK.BBS", "No mark here: DORINFO1.DEF\r\n");
  VelhookRun r = run({"game"},
                     "Return\n"
                     "Snapshot Return F10\n"    // Q1's partner, Q1
                     "F10 F10 F10 F10\n"        // GAME, PLAY, LONGDOOR, ONE
                     "Snapshot Return F10\n"    // TWO with ONE as its partner
                     "Snapshot Return F10\n"    // NM's partner without the mark, NM
                     "Return \"a\"\n");
  EXPECT_EQ(r.exitCode, 0) << r.err;
  ASSERT_EQ(r.snapshots.size(), 3u);
  EXPECT_TRUE(dialogueShows(r.snapshots[0], "generate the callinfo.bbs file, at this location ;"));
  EXPECT_TRUE(dialogueShows(r.snapshots[0], "C:\\DOORS\\CALLINFO.BBS"));
  EXPECT_TRUE(dialogueShows(r.snapshots[0], "DISPLAY_FILE KLUDGE1 NORMAL \"QUEST\""));
  // Two doors with one key: the second takes the first, converted, as its partner.
  EXPECT_TRUE(dialogueShows(r.snapshots[1], "XTERN_RUN TWO.EXE NORMAL \"KITE\""));
  // Longer than the window: it runs on to the next row.
  EXPECT_TRUE(dialogueShows(r.snapshots[1], "XTERN_RUN \\max\\velgate\\velgate.exe_%k_%b_%P_%u_ONE NORMAL "));
  EXPECT_TRUE(dialogueShows(r.snapshots[1], "\"KILO\""));
  EXPECT_TRUE(dialogueShows(r.snapshots[1], "generate the doorinfo1.def file, at this location ;"));
  EXPECT_TRUE(dialogueShows(r.snapshots[1], "Dorinfo1.def"));
  EXPECT_TRUE(dialogueShows(r.snapshots[2], "Dorinfo1.def"));

  // The partners erased (a NoDsp partner with its modifier) to empty lines,
  // the converted entries changed in their arguments alone, the runner's
  // entry of an earlier run and the local-only entry as they were.
  EXPECT_EQ(vt::readFile(dir / "c/MAX/max.ctl"),
            crlf({
                "Menu GAME",
                "",
                "  Xtern_Run \\max\\velgate\\velgate.exe_%k_%b_%P_%u_Q1 Normal \"Quest game\"",
                "  Xtern_Run \\max\\velgate\\velgate.exe_%k_%b_%P_%u_GAME Normal \"Game\"",
                "  Xtern_Dos \\max\\velgate\\velgate.exe_%k_%b_%P_%u_PLAY Normal \"Play\"",
                "  NoDsp Xtern_Run \\max\\velgate\\velgate.exe_%k_%b_%P_%u_LONGDOOR Normal \"Zork\"",
                "",
                "  Xtern_Run \\max\\velgate\\velgate.exe_%k_%b_%P_%u_TWO Normal \"Kite\"",
                "",
                "  Xtern_Run \\max\\velgate\\velgate.exe_%k_%b_%P_%u_NM Normal \"Nm\"",
                "  Xtern_Dos \\max\\velgate\\velgate.exe_%k_%b_%P_%u_OLD Normal \"Old\"",
                "  UsrLocal Xtern_Run COMMAND.COM Sysop \"Shell\"",
                "End Menu",
            }));
  EXPECT_EQ(vt::readFile(dir / "c/MAX/VELGATE/max.ctl"), menu);

  // A database made for the first door; the drop file of Q1's partner stays
  // with the doors after it until the next partner.
  const std::string callinfo = "C:\\DOORS\\CALLINFO.BBS";
  EXPECT_EQ(vt::hex(vt::readFile(dir / "c/MAX/VELGATE/DOORS.LCK")),
            vt::hex(doorsBytes({
                {"Q1", "Q1", 3, callinfo, {"C:\\DOORS\\Q1.EXE"}},
                {"GAME", "GAME", 2, callinfo, {"GAME.EXE"}},
                {"PLAY", "PLAY", 2, callinfo, {"C:PLAY.COM"}},
                {"LONGDOOR", "LONGDOORNAME12345678", 2, callinfo, {"C:\\DOORS\\LONGDOORNAME12345678901.EXE"}},
                {"ONE", "ONE", 2, callinfo, {"ONE.EXE"}},
                {"TWO", "TWO", 2, "Dorinfo1.def", {"TWO.EXE"}},
                {"NM", "NM", 2, "Dorinfo1.def", {"NM.EXE"}},
            })));
}

// Two errorlevel doors out of one BBS batch file, with the backups' dialogue
// about copies that are already there.
TEST_F(VelhookProgram, ErrorlevelDoorsAndTheBackupsDialogue) {
  const std::string menu = crlf({"Menu GAME", "  Xtern_Erlvl 7 Normal \"Seven\"", "  Xtern_Erlvl 5 Normal \"Five\"", "End Menu"});
  vt::writeFile(dir / "c/MAX/max.ctl", menu);
  const std::string bbs = crlf({"@ECHO OFF", ":LOOP", "MAX -p%1", "IF ERRORLEVEL 7 GOTO GAME", "IF ERRORLEVEL 5 GOTO FIVE",
                                "IF ERRORLEVEL 50 GOTO FIFTY", "GOTO LOOP", ":GAMES", "ECHO Games", "GOTO LOOP", ":GAME",
                                "\tCD \\DOORS\\GAME", "  CALL \\DOORS\\GAME\\SETUP.BAT PARAM", "  CALL ERRORLVL.BAT",
                                "\t\tGAME /P%1", "  CD \\MAX", "  ECHO done", "  ECHO and more", "GOTO LOOP", ":FIVE",
                                "ECHO five", "GOTO LOOP", ":FIFTY", "CD \\DOORS\\FIFTY", "FIFTY", "GOTO LOOP"});
  vt::writeFile(dir / "c/MAX/BBS.BAT", bbs);
  vt::makeDirs(dir / "c/DOORS/GAME");
  vt::writeFile(dir / "c/DOORS/GAME/SETUP.BAT",
                crlf({"rem Setup of the game", "Copy C:\\Max\\Dorinfo1.Def C:\\Doors\\Game", "cd \\doors\\game\\data",
                      "Del *.Tmp", "Set GAME=C:\\Doors\\Game", "cd .."}));
  // Copies an earlier run left.
  vt::writeFile(dir / "c/MAX/VELGATE/OLD.BAT", "old copy\r\n");
  vt::writeFile(dir / "c/MAX/VELGATE/Max.Ctl", "Menu EARLIER\nEnd Menu\n");

  VelhookRun r = run({"game"},
                     "Return\n"
                     // Errorlevel 7: a path that is not there is asked again.
                     "\"c:\\\\max\\\\nothere.bat\" Return Snapshot \"c:\\\\max\\\\bbs.bat\" Return F10\n"
                     // Errorlevel 5: BBS.BAT is in the Velgate directory now; renamed
                     // to a name that exists, then that copy overwritten.
                     "\"c:\\\\max\\\\bbs.bat\" Return Snapshot \"r\" \"old.bat\" Return Snapshot Return \"o\" F10\n"
                     // The menu: the earlier copy renamed out of the way.
                     "\"r\" \"max1.ctl\" Return Return \"a\"\n");
  EXPECT_EQ(r.exitCode, 0) << r.err;
  ASSERT_EQ(r.snapshots.size(), 3u);
  EXPECT_TRUE(dialogueShows(r.snapshots[0], "where errorlevel 7 can be found"));
  EXPECT_TRUE(dialogueShows(r.snapshots[1], "This file already exist, (R)ename, (O)verwrite"));
  EXPECT_TRUE(dialogueShows(r.snapshots[2], "This new name duplicate an already existing file"));

  // 7 jumps to GAME, not to GAMES; 5 is found in the line of 50, which comes
  // later and decides. Each block gives way to the call; the loops stay.
  EXPECT_EQ(vt::readFile(dir / "c/MAX/BBS.BAT"),
            crlf({"@ECHO OFF", ":LOOP", "MAX -p%1", "IF ERRORLEVEL 7 GOTO GAME", "IF ERRORLEVEL 5 GOTO FIVE",
                  "IF ERRORLEVEL 50 GOTO FIFTY", "GOTO LOOP", ":GAMES", "ECHO Games", "GOTO LOOP", ":GAME",
                  "CALL ERRORLVL.BAT", "GOTO LOOP", ":FIVE", "ECHO five", "GOTO LOOP", ":FIFTY", "CALL ERRORLVL.BAT",
                  "GOTO LOOP"}));
  // The indented block in capitals, the CALLed file's lines as they are
  // written there, the call of ERRORLVL a command itself, ten lines at most.
  EXPECT_EQ(vt::hex(vt::readFile(dir / "c/MAX/VELGATE/DOORS.LCK")),
            vt::hex(doorsBytes({
                {"7", "7", 2, "",
                 {"CD \\DOORS\\GAME", "rem Setup of the game", "Copy C:\\Max\\Dorinfo1.Def C:\\Doors\\Game",
                  "cd \\doors\\game\\data", "Del *.Tmp", "Set GAME=C:\\Doors\\Game", "cd ..", "CALL ERRORLVL.BAT",
                  "GAME /P%1", "CD \\MAX"}},
                {"5", "5", 2, "", {"CD \\DOORS\\FIFTY", "FIFTY"}},
            })));

  // The first backup of BBS.BAT is the file as it was; the second, after the
  // rename to OLD.BAT and the overwrite, holds it as the first door left it.
  EXPECT_EQ(vt::readFile(dir / "c/MAX/VELGATE/BBS.BAT"), bbs);
  EXPECT_EQ(vt::readFile(dir / "c/MAX/VELGATE/OLD.BAT"),
            crlf({"@ECHO OFF", ":LOOP", "MAX -p%1", "IF ERRORLEVEL 7 GOTO GAME", "IF ERRORLEVEL 5 GOTO FIVE",
                  "IF ERRORLEVEL 50 GOTO FIFTY", "GOTO LOOP", ":GAMES", "ECHO Games", "GOTO LOOP", ":GAME",
                  "CALL ERRORLVL.BAT", "GOTO LOOP", ":FIVE", "ECHO five", "GOTO LOOP", ":FIFTY", "CD \\DOORS\\FIFTY",
                  "FIFTY", "GOTO LOOP"}));
  // The earlier menu copy moved to the new name, the new copy under the first.
  EXPECT_EQ(vt::readFile(dir / "c/MAX/VELGATE/MAX1.CTL"), "Menu EARLIER\nEnd Menu\n");
  EXPECT_EQ(vt::readFile(dir / "c/MAX/VELGATE/max.ctl"), menu);
  EXPECT_FALSE(vt::fileExists(dir / "c/MAX/VELGATE/Max.Ctl"));
  EXPECT_EQ(vt::readFile(dir / "c/MAX/max.ctl"),
            crlf({"Menu GAME", "  Xtern_Erlvl 7_\\max\\velgate\\velgate.exe_%k_%b_%P_%u_7 Normal \"Seven\"",
                  "  Xtern_Erlvl 5_\\max\\velgate\\velgate.exe_%k_%b_%P_%u_5 Normal \"Five\"", "End Menu"}));
}

// The example COMSPEC of contrib/ hands "/C SILT MAX -M" to the native menu
// compiler of a Maximus for Linux, in the Maximus directory.
TEST_F(VelhookProgram, TheExampleComspecRunsTheNativeMenuCompiler) {
  const char* source = std::getenv("VELGATE_SOURCE");
  ASSERT_TRUE(source != nullptr) << "VELGATE_SOURCE is not set";
  vt::writeFile(dir / "c/MAX/max.ctl", crlf({"Menu GAME", "  Display_Menu Main Normal \"Main\"", "End Menu"}));
  vt::writeFile(dir / "silt", "#!/bin/sh\n{ pwd; echo \"$@\"; } > '" + (dir / "silt.log") + "'\n");
  chmod((dir / "silt").c_str(), 0755);
  environment["COMSPEC"] = std::string(source) + "/contrib/velgate-comspec";
  environment["VELGATE_SILT"] = dir / "silt";
  // A menu without doors: the intro, the rewrite's Return, any key for SILT.
  VelhookRun r = run({"game"}, "Return Return Return");
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(vt::readFile(dir / "silt.log"), dir / "c/MAX\nmax -M\n");
  EXPECT_EQ(vt::readFile(dir / "c/MAX/max.ctl"), crlf({"Menu GAME", "  Display_Menu Main Normal \"Main\"", "End Menu"}));
}

// SILT opens its argument with ".ctl" added, as spelled: through the example
// COMSPEC it finds the control file whatever its case, and a compiler that
// fails is reported rather than passed over.
TEST_F(VelhookProgram, TheMenuCompilerFindsTheControlFileInAnyCaseAndItsFailureIsReported) {
  const char* source = std::getenv("VELGATE_SOURCE");
  ASSERT_TRUE(source != nullptr) << "VELGATE_SOURCE is not set";
  // Like the native SILT: ".ctl" added to a name without a dot, the file
  // opened as spelled, exit code 1 when it is not there.
  vt::writeFile(dir / "silt",
                "#!/bin/sh\ncase $1 in *.*) f=$1 ;; *) f=$1.ctl ;; esac\n"
                "[ -r \"$f\" ] || { echo \"Fatal error opening \\`$f'\"; exit 1; }\n"
                "echo \"$@\" > '" + (dir / "silt.log") + "'\n");
  chmod((dir / "silt").c_str(), 0755);
  environment["COMSPEC"] = std::string(source) + "/contrib/velgate-comspec";
  const struct {
    std::string name;
    std::string silt;
    std::string logged;  // "" when SILT failed
  } cases[] = {
      {"max.ctl", dir / "silt", "max -M\n"},
      {"MAX.CTL", dir / "silt", "MAX.CTL -M\n"},
      {"Max.Ctl", dir / "silt", "Max.Ctl -M\n"},
      {"max.ctl", "/bin/false", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name + " " + c.silt);
    for (const std::string& old : vt::listDir(dir / "c/MAX"))
      if (old != "VELGATE" && old != "MISC") std::remove((dir / ("c/MAX/" + old)).c_str());
    std::remove((dir / "silt.log").c_str());
    vt::writeFile(dir / ("c/MAX/" + c.name), crlf({"Menu GAME", "  Display_Menu Main Normal \"Main\"", "End Menu"}));
    environment["VELGATE_SILT"] = c.silt;
    // A menu without doors: the intro, the rewrite's Return (and the old
    // backup overwritten), any key for SILT.
    VelhookRun r = run({"game"}, vt::fileExists(dir / "c/MAX/VELGATE/MAX.CTL") ? "Return \"o\" Return Return"
                                                                                 : "Return Return Return");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    std::remove((dir / "c/MAX/VELGATE/MAX.CTL").c_str());
    for (const std::string& old : vt::listDir(dir / "c/MAX/VELGATE"))
      if (old != "Velgate.cfg") std::remove((dir / ("c/MAX/VELGATE/" + old)).c_str());
    ASSERT_TRUE(r.screen.valid());
    if (c.logged.empty()) {
      EXPECT_FALSE(vt::fileExists(dir / "silt.log"));
      EXPECT_EQ(r.screen.text(1, 1, 75), "The menu compiler ended with exit code 1, so the menus may be as they were:");
      EXPECT_EQ(r.screen.text(1, 2, 45), "run SILT MAX -M in c:\\max\\ to recompile them.");
      EXPECT_EQ(r.screen.text(1, 4, 30), "Velhook.exe has now completed,");
    } else {
      EXPECT_EQ(vt::readFile(dir / "silt.log"), c.logged);
      EXPECT_EQ(r.screen.text(1, 1, 30), "Velhook.exe has now completed,");
    }
  }
}

// Maximus for Unix, as the installer leaves it there: host paths in
// Velgate.cfg and in the control files, LF line ends. The entry runs the
// runner in the Velgate directory through Xtern_Run; a second run changes nothing.
TEST_F(VelhookProgram, OnAUnixMaximusTheEntriesRunTheRunnerByItsHostPath) {
  const std::string maximus = dir / "c/MAX";
  vt::writeFile(dir / "c/MAX/VELGATE/Velgate.cfg",
                "Harbour Light BBS\nRobin\nAshford\n" + maximus + "\n" + maximus + "/VELGATE/\n");
  vt::writeFile(dir / "c/MAX/max.ctl", "System Section\n  Path System " + maximus + "\nEnd System Section\n"
                                       "Include etc/menus.ctl\n");
  vt::makeDirs(dir / "c/MAX/etc");
  const std::string menu = "Menu Games\n  Title Games (%t mins)\r\n  Xtern_Dos /srv/doors/gwar.sh Normal \"Global War\"\n"
                           "End Menu\n";
  vt::writeFile(dir / "c/MAX/etc/menus.ctl", menu);
  VelhookRun first = run({"games"}, "Return F10 Return \"a\"");
  EXPECT_EQ(first.exitCode, 0) << first.err;
  const std::string converted = "Menu Games\n  Title Games (%t mins)\r\n  Xtern_Run " + maximus +
                                "/VELGATE/velgate_%k_%b_%P_%u_GWAR Normal \"Global War\"\nEnd Menu\n";
  EXPECT_EQ(vt::readFile(dir / "c/MAX/etc/menus.ctl"), converted);
  const std::string doors = vt::readFile(dir / "c/MAX/VELGATE/DOORS.LCK");
  EXPECT_EQ(doors, doorsBytes({{"GWAR", "GWAR", 2, "", {"/srv/doors/gwar.sh"}}}));

  VelhookRun second = run({"games"}, "Return \"o\" Return \"a\"");
  EXPECT_EQ(second.exitCode, 0) << second.err;
  EXPECT_EQ(vt::readFile(dir / "c/MAX/etc/menus.ctl"), converted);
  EXPECT_EQ(vt::readFile(dir / "c/MAX/VELGATE/DOORS.LCK"), doors);
}

// The example COMSPEC given the DOS command tail as it stands: SILT's file
// arguments are matched against the directory ignoring case, options and
// names that exist as spelled pass unchanged, and the exit code comes back.
TEST_F(VelhookProgram, TheExampleComspecMatchesSiltsFileArgumentsIgnoringCase) {
  const char* source = std::getenv("VELGATE_SOURCE");
  ASSERT_TRUE(source != nullptr) << "VELGATE_SOURCE is not set";
  vt::writeFile(dir / "silt", "#!/bin/sh\necho \"$@\" > '" + (dir / "silt.log") + "'\nexit 3\n");
  chmod((dir / "silt").c_str(), 0755);
  const struct {
    std::vector<std::string> files;
    std::string tail, passed;
  } cases[] = {
      {{"max.ctl"}, "SILT MAX -M", "max -M"},
      {{"MAX.CTL"}, "silt max -M", "MAX.CTL -M"},
      {{"MAX.ctl", "max.ctl"}, "SILT MAX -M", "MAX -M"},
      {{"Max"}, "SILT MAX -M", "Max -M"},
      {{}, "SILT MAX -M", "MAX -M"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tail + " " + (c.files.empty() ? std::string("(none)") : c.files[0]));
    vt::TempDir maximus;
    for (const std::string& f : c.files) vt::writeFile(maximus / f, "% control file\n");
    const std::string command = "cd '" + maximus.path() + "' && VELGATE_SILT='" + (dir / "silt") + "' '" + source +
                                "/contrib/velgate-comspec' /C " + c.tail;
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 3);
    EXPECT_EQ(vt::readFile(dir / "silt.log"), c.passed + "\n");
  }
}

TEST_F(VelhookProgram, AMenuFoundNowhere) {
  writeInstallation();
  VelhookRun r = run({"Doors"}, "Return");
  EXPECT_EQ(r.exitCode, 0) << r.err;
  ASSERT_TRUE(r.screen.valid());
  EXPECT_EQ(r.screen.text(1, 1, 29), "Menu 'DOORS' was not located.");
  EXPECT_EQ(r.screen.charAt(30, 1), ' ');
  EXPECT_EQ(r.screen.text(1, 2, 80), std::string(80, ' '));
}

TEST_F(VelhookProgram, NoArgument) {
  VelhookRun r = run({}, "Return");
  EXPECT_EQ(r.exitCode, 1);
  ASSERT_TRUE(r.screen.valid());
  EXPECT_EQ(r.screen.text(1, 3, 72), "Invalid Syntax, you must specifiy the menu selection where the doors are");
  EXPECT_EQ(r.screen.text(1, 8, 24), "Press Return To Continue");
}

// Started in the Maximus directory without Velgate.cfg: everything is found
// there, and the files velhook changes would be their own backups.
TEST_F(VelhookConversion, WithoutVelgateCfgInTheMaximusDirectory) {
  const auto before = vt::listDir(dir / "c/MAX");
  VelhookRun r = run({"GAME"},
                     "Return\n"                  // Velgate.cfg not found
                     "F10\n"                     // GWAR
                     "\"bbs.bat\" Return\n"      // the batch file, in the current directory
                     "Snapshot Return\n"         // no backup of BBS.BAT over itself
                     "F10\n"                     // 99
                     "Return F10\n"              // LORD's partner, LORD
                     "Return\n"                  // no backup of MENUS.CTL over itself
                     "Return \"a\"\n",
                     "c/MAX");
  EXPECT_EQ(r.exitCode, 0) << r.err;
  ASSERT_EQ(r.snapshots.size(), 1u);
  bool refused = false;
  for (int row = 4; row <= 20; ++row)
    refused |= r.snapshots[0].text(12, row, 58).find("The backup would be the file itself,") != std::string::npos;
  EXPECT_TRUE(refused);

  // No copy was made; the door database is the current directory's.
  std::vector<std::string> after = vt::listDir(dir / "c/MAX");
  std::vector<std::string> expected = before;
  expected.push_back("DOORS.LCK");
  std::sort(after.begin(), after.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(after, expected);
  EXPECT_EQ(vt::listDir(dir / "c/MAX/VELGATE"), std::vector<std::string>{"Velgate.cfg"});
  EXPECT_NE(vt::readFile(dir / "c/MAX/Menus.Ctl").find("Xtern_Dos       \\max\\velgate\\velgate.exe_%k_%b_%P_%u_GWAR  Normal"),
            std::string::npos);
  EXPECT_NE(vt::readFile(dir / "c/MAX/BBS.BAT").find(":Trade\nCALL ERRORLVL.BAT\nGOTO START\n"), std::string::npos);

  // Misc\Lord.bbs is found from here: its marked line gives LORD's drop file,
  // without the blank that follows the mark's word.
  const std::string doors = vt::readFile(dir / "c/MAX/DOORS.LCK");
  ASSERT_EQ(doors.size(), 3u * 1365u);
  EXPECT_EQ(vt::hex(doors.substr(2 * 1365)),
            vt::hex(doorBytes({"LORD", "LORD", 2, "DORINFO1.DEF C:\\DOORS\\LORD\\", {"C:\\Doors\\Lord\\LORD.EXE"}})));
}

TEST_F(VelhookProgram, AKeyScriptThatEndsAtTheIntro) {
  writeInstallation();
  VelhookRun r = run({"game"}, "");
  EXPECT_EQ(r.exitCode, 255);
  EXPECT_EQ(r.err, "Key script ended\n");
  ASSERT_TRUE(r.screen.valid());
  EXPECT_EQ(r.screen.text(28, 25, 24), "Press Return To Continue");
}

}  // namespace
