// velhook as the sysop runs it: the built program in the Velgate directory of a
// temporary Maximus installation whose control files have the shapes real ones
// have, its keys from a key script and its screens from the screen files.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "platform/cp437.h"
#include "testkit/testkit.h"

namespace {

namespace vt = velgate::testing;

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
    for (std::size_t i = 0; i < utf8.size();) {
      auto c = static_cast<unsigned char>(utf8[i]);
      std::size_t len = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
      char32_t glyph = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
      for (std::size_t k = 1; k < len && i + k < utf8.size(); ++k)
        glyph = (glyph << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
      out.push_back(static_cast<char>(velgate::unicodeToCp437(glyph).value_or('?')));
      i += len;
    }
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

  VelhookRun run(const std::vector<std::string>& args, const std::string& keys, const std::string& in = "c/MAX/VELGATE") {
    const char* bin = std::getenv("VELGATE_BIN");
    if (!bin) ADD_FAILURE() << "VELGATE_BIN is not set";
    const std::string program = std::string(bin ? bin : ".") + "/velhook";
    const std::string keysPath = dir / "keys.txt", screenPath = dir / "screen.txt", errPath = dir / "stderr.txt";
    vt::writeFile(keysPath, keys);
    const std::string where = dir / in, drives = "C=" + (dir / "c");
    pid_t pid = fork();
    if (pid == 0) {
      if (chdir(where.c_str()) != 0) _exit(126);
      int fd = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (fd < 0 || dup2(fd, 2) < 0) _exit(126);
      setenv("VELGATE_CONSOLE", "headless", 1);
      setenv("VELGATE_KEYS", keysPath.c_str(), 1);
      setenv("VELGATE_SCREEN", screenPath.c_str(), 1);
      setenv("VELGATE_DRIVES", drives.c_str(), 1);
      unsetenv("VELGATE_LINE");
      // Standard error is compared whole below; the run log is tested elsewhere.
      setenv("VELGATE_LOG", "/dev/null", 1);
      std::vector<char*> argv{const_cast<char*>(program.c_str())};
      for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      execv(program.c_str(), argv.data());
      _exit(127);
    }
    VelhookRun r;
    int status = 0;
    waitpid(pid, &status, 0);
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.screen = ScreenFile::parse(vt::readFile(screenPath));
    for (int k = 1; vt::fileExists(screenPath + "." + std::to_string(k)); ++k) {
      r.snapshots.push_back(ScreenFile::parse(vt::readFile(screenPath + "." + std::to_string(k))));
      std::remove((screenPath + "." + std::to_string(k)).c_str());
    }
    r.err = vt::readFile(errPath);
    for (const std::string& p : std::vector<std::string>{keysPath, screenPath, errPath}) std::remove(p.c_str());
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
};

TEST_F(VelhookProgram, ScansTheIncludedFilesAndStoresTheMenu) {
  writeInstallation();
  const auto before = files();
  VelhookRun r = run({"game"}, "Snapshot Return");
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err, "");
  ASSERT_EQ(r.snapshots.size(), 1u);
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

  // The storing screen: the section's last eight lines above, its door
  // entries below, everything in upper case without tabs, leading blanks and modifiers.
  const ScreenFile& s = r.screen;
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
  for (int i = 0; i < 8; ++i) EXPECT_EQ(s.pane(6 + i), upper[i]) << "row " << 6 + i;
  EXPECT_EQ(s.pane(14), "");
  const char* lower[] = {
      "% XTERN_DOS     C:\\DOORS\\OLD\\OLD.BAT     NORMAL \"OLD\"",
      "XTERN_DOS       C:\\DOORS\\GWAR\\GWAR.BAT  NORMAL \"GLOBAL WAR\"",
      "XTERN_ERLVL     99                      NORMAL \"TRADE WARS\"",
      "XTERN_RUN       C:\\DOORS\\LORD\\LORD.EXE NORMAL \"L\"",
      "XTERN_RUN      COMMAND.COM             SYSOP  \"OS SHELL\"",
      "",
  };
  for (int i = 0; i < 6; ++i) EXPECT_EQ(s.pane(17 + i), lower[i]) << "row " << 17 + i;
  EXPECT_EQ(s.attrAt(2, 6), 0x0F);
  EXPECT_EQ(s.attrAt(2, 17), 0x0F);
  EXPECT_EQ(s.charAt(79, 24), 217);

  // Reading changes nothing, and nothing is left behind in the Velgate directory.
  EXPECT_EQ(files(), before);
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

TEST_F(VelhookProgram, WithoutVelgateCfgInTheMaximusDirectory) {
  writeInstallation();
  VelhookRun r = run({"GAME"}, "Return", "c/MAX");
  EXPECT_EQ(r.exitCode, 0) << r.err;
  ASSERT_TRUE(r.screen.valid());
  EXPECT_EQ(r.screen.pane(18), "XTERN_DOS       C:\\DOORS\\GWAR\\GWAR.BAT  NORMAL \"GLOBAL WAR\"");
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
