// velhook on Maximus for Unix: which installations count as one, and their
// door entries converted to Xtern_Run with the runner's host path.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testkit/velhook_harness.h"

namespace velgate {
namespace {

using velhook_testing::VelhookHarness;

TEST(MaximusKind, TheSettingThenPathSystemThenTheMaximusDirectory) {
  const struct {
    std::string_view setting, controlLine, maximusDirectory;
    bool unix;
  } cases[] = {
      {"", "        Path System     /var/max", "C:\\MAX\\", true},
      {"", "\tPATH\tSYSTEM\tc:\\max\\", "/srv/max/", false},
      {"", "% Path System /var/max", "C:\\MAX\\", false},
      {"", "", "/srv/max/", true},
      {"", "", "C:\\MAX\\", false},
      {"unix", "Path System C:\\Max\\", "C:\\MAX\\", true},
      {"DOS", "Path System /var/max", "/srv/max/", false},
      {"linux", "Path System C:\\Max\\", "/srv/max/", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.setting) + " | " + std::string(c.controlLine) + " | " + std::string(c.maximusDirectory));
    VelhookHarness h;
    if (!c.setting.empty()) h.ts.environment.set("VELGATE_MAXIMUS", std::string(c.setting));
    h.control("max.ctl", "System Section\r\n" + std::string(c.controlLine) + "\r\nEnd System Section\r\n"
                         "Menu GAME\r\nEnd Menu\r\n");
    h.scan("GAME");
    h.run.maximusDirectory = c.maximusDirectory;
    h.run.velgateDirectory = "C:\\MAX\\VELGATE\\";
    decideMaximusKind(h.run);
    EXPECT_EQ(h.run.unixMaximus, c.unix);
    EXPECT_EQ(h.run.runnerPath, c.unix ? h.ts.host("c/MAX/VELGATE/velgate") : "");
  }
}

TEST(MaximusKind, TheRunnerPathCanNameTheSysopsWrapper) {
  VelhookHarness h;
  h.ts.environment.set("VELGATE_MAXIMUS", "unix");
  h.ts.environment.set("VELGATE_RUNNER", "/srv/bbs/velgate-door");
  decideMaximusKind(h.run);
  EXPECT_EQ(h.run.runnerPath, "/srv/bbs/velgate-door");
}

// Maximus would split such a path at its underscore: the menu is refused
// before anything is changed.
TEST(MaximusKind, ARunnerPathWithAnUnderscoreIsRefused) {
  for (const char* path : {"/srv/my_bbs/velgate", "/srv/my bbs/velgate"}) {
    SCOPED_TRACE(path);
    VelhookHarness h;
    h.writeConfig();
    const std::string menu = "Menu GAME\n  Xtern_Run /srv/doors/lord.sh Normal \"Lord\"\nEnd Menu\n";
    h.control("max.ctl", menu);
    h.ts.environment.set("VELGATE_MAXIMUS", "unix");
    h.ts.environment.set("VELGATE_RUNNER", path);
    h.type("Return Return");
    EXPECT_EQ(h.velhook({"game"}), 0);
    EXPECT_EQ(h.keysLeft(), 0u);
    EXPECT_NE(h.ts.allScreenText().find(std::string("The runner's path ") + path + " holds an underscore"),
              std::string::npos);
    EXPECT_EQ(testing::readFile(h.ts.host("c/MAX/max.ctl")), menu);
    EXPECT_TRUE(testing::listDir(h.ts.host("c/MAX/VELGATE")).empty());
  }
}

// A Unix-style tree: host paths in Velgate.cfg and the control files, LF line
// ends, an absolute and a relative Include.
struct UnixHarness : VelhookHarness {
  UnixHarness() {
    maximus = ts.host("c/MAX");
    writeConfig(maximus, maximus + "/VELGATE/");
    testing::makeDirs(maximus + "/etc");
    control("max.ctl", "% Maximus for Unix\nSystem Section\n        Path System     " + maximus +
                           "\nEnd System Section\nInclude etc/access.ctl\nInclude " + maximus + "/etc/menus.ctl\n");
    testing::writeFile(maximus + "/etc/access.ctl", "Access Transient\nEnd Access\n");
    testing::writeFile(maximus + "/etc/menus.ctl", kMenus);
    control("BBS.BAT", kBatch);
    testing::writeFile(maximus + "/VELGATE/DOORS.LCK", "");
  }
  static constexpr std::string_view kBatch = ":loop\r\nmax\r\nif errorlevel 99 goto tw\r\n:tw\r\ntw\r\ngoto loop\r\n";
  static constexpr std::string_view kMenus =
      "Menu GAMES\n"
      "        Title           GAMES (%t mins)\n"
      "        Xtern_Dos       /srv/doors/gwar.sh        Normal \"Global War\"\n"
      "  NoCls Xtern_Erlvl     99                        Normal \"Trade Wars\"\n"
      "        xtern_run       /srv/doors/lord/start.sh_%P Normal \"Lord\"\n"
      "UsrLocal Xtern_Run      /bin/sh                   Sysop \"OS shell\"\n"
      "        Xtern_Run       /srv/bbs/velgate-door_%k_%b_%P_%u_OLD Normal \"Old door\"\n"
      "End Menu\n";
  std::string menus() const { return testing::readFile(maximus + "/etc/menus.ctl"); }
  std::string maximus;
};

TEST(UnixMaximus, EveryKindOfEntryBecomesXternRunWithTheRunnersHostPath) {
  UnixHarness h;
  // The intro, GWAR's form, the batch file's notice, 99's form, LORD's form,
  // the rewrite, no SILT.
  h.type("Return F10 Snapshot Return F10 F10 Return \"a\"");
  EXPECT_EQ(h.velhook({"games"}), 0);
  EXPECT_EQ(h.keysLeft(), 0u);
  const std::string runner = h.maximus + "/VELGATE/velgate_%k_%b_%P_%u_";
  EXPECT_EQ(h.menus(),
            "Menu GAMES\n"
            "        Title           GAMES (%t mins)\n"
            "        Xtern_Run       " + runner + "GWAR        Normal \"Global War\"\n"
            "  NoCls Xtern_Run     " + runner + "99                        Normal \"Trade Wars\"\n"
            "        Xtern_Run       " + runner + "START Normal \"Lord\"\n"
            "UsrLocal Xtern_Run      /bin/sh                   Sysop \"OS shell\"\n"
            "        Xtern_Run       /srv/bbs/velgate-door_%k_%b_%P_%u_OLD Normal \"Old door\"\n"
            "End Menu\n");
  // Errorlevel exits do not exist there: the batch file stays, unsaved, and
  // the sysop is told.
  EXPECT_EQ(testing::readFile(h.ts.host("c/MAX/BBS.BAT")), UnixHarness::kBatch);
  ASSERT_EQ(h.shots.size(), 1u);
  bool told = false;
  for (int row = 4; row <= 20; ++row)
    told |= h.shots[0].rowText(row, 12, 58).find("Maximus for Unix has no errorlevel exits, so the") != std::string::npos;
  EXPECT_TRUE(told);
  // The notice is a dialogue like the others: its lines centred in light
  // cyan on blue inside the double frame.
  const auto& notice = h.shots[0];
  EXPECT_EQ(notice.charAt(11, 3), 201);
  EXPECT_EQ(notice.text(17, 5, 48), "Maximus for Unix has no errorlevel exits, so the");
  EXPECT_EQ(notice.attrAt(17, 5), 0x1B);
  EXPECT_EQ(notice.attrAt(12, 5), 0x1B);
  EXPECT_EQ(notice.text(29, 11, 24), "Press Return To Continue");
  const std::vector<std::string> saved = testing::listDir(h.maximus + "/VELGATE");
  // The backup is named as the scan names the file, in capitals.
  EXPECT_EQ(saved, (std::vector<std::string>{"DOORS.LCK", "MENUS.CTL"}));

  const std::string doors = testing::readFile(h.maximus + "/VELGATE/DOORS.LCK");
  ASSERT_EQ(doors.size(), 3u * 1365u);
  EXPECT_EQ(doors.substr(85, 19), "\x12/srv/doors/gwar.sh");
  EXPECT_EQ(doors.substr(1365, 3), "\x02" "99");
  EXPECT_EQ(doors.substr(1365 + 85, 1), std::string(1, '\0'));
  EXPECT_EQ(doors.substr(2730, 6), "\x05START");
  EXPECT_EQ(doors.substr(2730 + 85, 28), "\x1B/srv/doors/lord/start.sh_%P");

  // A second run finds every entry converted and changes nothing.
  const std::string first = h.menus();
  h.type("Return \"o\" Return \"a\"");
  EXPECT_EQ(h.velhook({"games"}), 0);
  EXPECT_EQ(h.keysLeft(), 0u);
  EXPECT_EQ(h.menus(), first);
  EXPECT_EQ(testing::readFile(h.maximus + "/VELGATE/DOORS.LCK"), doors);
}

}  // namespace
}  // namespace velgate
