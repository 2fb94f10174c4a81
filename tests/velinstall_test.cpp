// velinstall as a sysop runs it: the built program in a distribution directory
// beside the programs it installs (velconf and velhook, not built here, are
// stand-in scripts), drive C: mapped into a temporary directory, keys from a key
// script, and the screens from the screen file and its snapshots.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "shared/door_record.h"
#include "testkit/program_run.h"
#include "testkit/screen_shot.h"
#include "testkit/testkit.h"

namespace {

using velgate::DoorRecord;
using velgate::DropFileKind;
namespace vt = velgate::testing;

// The screen file: 25 rows of glyphs in UTF-8, the attributes, the cursor.
struct Screen {
  // One char32_t for each glyph, so that an index is a column less one whatever the glyph's length
  // in UTF-8.
  std::vector<std::u32string> rows;
  // Two hexadecimal digits for each column, with no separator.
  std::vector<std::string> attrs;
  std::string cursor;  // "X Y visible|hidden"

  static Screen parse(const std::string& text) {
    Screen d;
    std::istringstream in(text);
    bool inAttrs = false;
    for (std::string line; std::getline(in, line);) {
      if (line == "--- attributes ---") inAttrs = true;
      else if (line.starts_with("--- cursor ")) d.cursor = line.substr(11, line.size() - 15);
      else if (inAttrs) d.attrs.push_back(line);
      else d.rows.push_back(vt::decodeUtf8(line));
    }
    return d;
  }

  // The accessors index rows and attrs without further checks of the row once this holds, so
  // callers must keep the row within 1 to 25.
  bool valid() const { return rows.size() == 25 && attrs.size() == 25; }
  // Returns 0, which equals no expected glyph, for an incomplete screen or a column beyond the end
  // of the row.
  char32_t glyph(int column, int row) const {
    if (!valid() || column < 1 || column > 80) return 0;
    const std::u32string& r = rows[static_cast<std::size_t>(row - 1)];
    return static_cast<std::size_t>(column) <= r.size() ? r[static_cast<std::size_t>(column - 1)] : 0;
  }
  int attr(int column, int row) const {
    if (!valid()) return -1;
    // Column 3 starts at offset 4: its two digits "1B" give 0x1B.
    return std::stoi(attrs[static_cast<std::size_t>(row - 1)].substr(static_cast<std::size_t>(column - 1) * 2, 2),
                     nullptr, 16);
  }
  // The row's ASCII text with its trailing blanks cut; other glyphs as '#'.
  std::string text(int row) const {
    if (!valid()) return "(no screen)";
    std::string s;
    // Each glyph gives exactly one character, so positions in the text are still columns and
    // frames can be written as '#' in the expectations.
    for (char32_t c : rows[static_cast<std::size_t>(row - 1)]) s.push_back(c < 0x80 ? static_cast<char>(c) : '#');
    // For a row of blanks the search gives npos, and npos + 1 is 0, so the whole text is erased
    // and an empty row compares equal to "".
    s.erase(s.find_last_not_of(' ') + 1);
    return s;
  }
  std::string describe() const {
    std::string s;
    for (int row = 1; row <= static_cast<int>(rows.size()); ++row) s += std::to_string(row) + ": " + text(row) + "\n";
    return s + "cursor " + cursor + "\n";
  }
};

// What run() gathers from one run. The tests stream describe() into their assertions, so a failure
// shows the exit code, the last screen and the output together.
struct InstallRun {
  int exitCode = -1;
  Screen screen;                  // as the program ended
  std::vector<Screen> snapshots;  // one for each Snapshot of the script
  std::string output;             // standard output and error
  std::string describe() const { return "exit " + std::to_string(exitCode) + "\n" + screen.describe() + output; }
};

void makeExecutable(const std::string& path, const std::string& content) {
  vt::writeFile(path, content);
  ::chmod(path.c_str(), 0755);
}

// A failure is recorded without ending the test; the run that needs the link then shows the
// consequence.
void link(const std::string& target, const std::string& at) {
  if (::symlink(target.c_str(), at.c_str()) != 0) ADD_FAILURE() << "cannot link " << at;
}

// Asks for all three execute bits, owner, group and others, not just whether this user may run the
// file. stat follows links.
bool executable(const std::string& path) {
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0 && (st.st_mode & 0111) == 0111;
}

// Pieces of key scripts: a text typed as one token, and the answers of the four
// questions after the Velgate directory, each taken as it stands and confirmed.
std::string typed(std::string_view text) {
  std::string token = "\"";
  for (char c : text) {
    // Backslash and quote are escaped for the key script: c:\doors is written as "c:\\doors"
    // within its quotes.
    if (c == '\\' || c == '"') token += '\\';
    token += c;
  }
  // The blank after the closing quote separates this token from whatever script() appends next.
  return token + "\" ";
}
// In each pair the first Return takes the field and the second confirms it. The Maximus directory
// is asked first and the BBS name second.
constexpr std::string_view kFourAnswers = "Return Return  Return Return  Return Return  Return Return  ";
// "Press Return To Continue" after Velgate.cfg, and "Installation Completed".
constexpr std::string_view kAfterConfig = "Return ";
constexpr std::string_view kCompleted = "Return ";

// Joins the pieces with nothing between them, so a piece that is followed by another must end in a
// blank.
std::string script(std::initializer_list<std::string_view> parts) {
  std::string s;
  for (std::string_view p : parts) s += p;
  return s;
}

class VelinstallProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    vt::makeDirs(host("c/MAX"));
    vt::makeDirs(dist());
    vt::makeDirs(host("out"));
    link(vt::binDir() + "/velinstall", dist() + "/velinstall");
    link(vt::binDir() + "/velgate", dist() + "/velgate");
    link(vt::binDir() + "/velrank", dist() + "/velrank");
    // Not built yet: stand-ins that say what they are.
    makeExecutable(dist() + "/velconf", "#!/bin/sh\necho velconf stand-in\n");
    makeExecutable(dist() + "/velhook", "#!/bin/sh\necho velhook stand-in\n");
  }

  std::string host(std::string_view rel) const { return dir / rel; }
  std::string dist() const { return host("dist"); }

  // velinstall started by its path in the distribution directory, from `cwd`
  // (the distribution directory when empty), without COMSPEC.
  InstallRun run(const std::string& script, const std::string& cwd = {}) {
    const int id = ++runs_;
    const std::string keys = host("out/keys" + std::to_string(id));
    const std::string screen = host("out/screen" + std::to_string(id));
    vt::writeFile(keys, script);
    const vt::ProgramRun p = spawn(dist() + "/velinstall", {}, cwd.empty() ? dist() : cwd,
                                   {{"VELGATE_DRIVES", "C=" + host("c")},
                                    {"VELGATE_CONSOLE", "headless"},
                                    {"VELGATE_KEYS", keys},
                                    {"VELGATE_SCREEN", screen},
                                    {"VELGATE_LINE", "none"}});
    InstallRun r;
    r.exitCode = p.exitCode;
    r.screen = Screen::parse(vt::readFile(screen));
    for (int k = 1; vt::fileExists(screen + "." + std::to_string(k)); ++k)
      r.snapshots.push_back(Screen::parse(vt::readFile(screen + "." + std::to_string(k))));
    r.output = p.out;
    return r;
  }

 public:
  // Runs a program without COMSPEC and waits: its exit code, or -1, and its
  // standard output and error together.
  static vt::ProgramRun spawn(const std::string& program, const std::vector<std::string>& args, const std::string& cwd,
                              const std::map<std::string, std::string>& env) {
    vt::EnvChanges changes{{"COMSPEC", std::nullopt}};
    for (const auto& [k, v] : env) changes[k] = v;
    return vt::runProgram(program, args, {.directory = cwd, .env = changes, .err = vt::Output::IntoOut});
  }

 protected:
  vt::TempDir dir;
  int runs_ = 0;
};

// Cells of the question box and the value box, from the screen tables.
void expectQuestionBox(const Screen& s, std::string_view question, std::string_view field) {
  // Frame, 77 inner columns, frame and shadow make 80: the title with its leading blank takes 21
  // and the 56 blanks fill the rest.
  EXPECT_EQ(s.text(2), "#" + std::string(" Velgate Installation") + std::string(56, ' ') + "##") << s.describe();
  EXPECT_EQ(s.text(4), "") << "row 4 is cleared with the rest";
  EXPECT_EQ(s.glyph(1, 7), U'\u250C');
  EXPECT_EQ(s.glyph(79, 9), U'\u2524');
  EXPECT_EQ(s.attr(1, 7), 0x1B);
  // Centres the question in the 77 inner columns, with an odd blank going to the right. The
  // directory question has 75 characters, so one blank stands on each side and the text begins in
  // column 3.
  const std::size_t blanks = question.size() < 77 ? (77 - question.size()) / 2 : 0;
  EXPECT_EQ(s.text(8), "#" + std::string(blanks, ' ') + std::string(question) +
                           std::string(77 - blanks - question.size(), ' ') + "##");
  // Column 2 is the first inside the frame, so this is the question's first letter.
  EXPECT_EQ(s.attr(2 + static_cast<int>(blanks), 8), 0x1E);
  // The field begins in column 3 after one blank and is padded to 76, which again makes 80 columns
  // with frame and shadow.
  EXPECT_EQ(s.text(10), "# " + std::string(field) + std::string(76 - field.size(), ' ') + "##");
  EXPECT_EQ(s.attr(3, 10), 0x0F);
  // Column 78, the last inside the frame, already has the box's colour and not the field's.
  EXPECT_EQ(s.attr(78, 10), 0x1F);
  EXPECT_EQ(s.glyph(80, 12), U'\u2580');
  EXPECT_EQ(s.attr(80, 12), 0x09);
}

void expectValueBox(const Screen& s, std::string_view notice, std::string_view field) {
  // The notice must fit in 77 columns, since the subtraction is unsigned.
  const std::size_t blanks = (77 - notice.size()) / 2;
  // The notice takes row 11, directly below the field of the question box, and the value to be
  // confirmed follows in row 13.
  EXPECT_EQ(s.text(11), "#" + std::string(blanks, ' ') + std::string(notice) +
                            std::string(77 - blanks - notice.size(), ' ') + "##")
      << s.describe();
  EXPECT_EQ(s.glyph(1, 12), U'\u251C');
  EXPECT_EQ(s.text(13), "# " + std::string(field) + std::string(76 - field.size(), ' ') + "##");
  EXPECT_EQ(s.attr(3, 13), 0x0F);
  EXPECT_EQ(s.attr(2, 13), 0x1F);
  EXPECT_EQ(s.glyph(80, 15), U'\u2580');
  // The cursor rests on the first column of the value but is hidden, unlike in the question box,
  // where a text is typed.
  EXPECT_EQ(s.cursor, "3 13 hidden");
}

// Compared with the screen character by character, so the wording and the runs of blanks must stay
// exactly as the program shows them.
constexpr std::string_view kDirectoryQuestion =
    "Enter the drive / path where Velgate will be install.   Example: C:\\velgate";
// Shown when nothing of that name is found; kInstallHere is shown when something is, even an
// ordinary file.
constexpr std::string_view kCreateIt = "This directory does not exist, Is it OK to create it ?     (Y/n)";
constexpr std::string_view kInstallHere = "Do you wish to install Velgate in the directory Below ?        (Y/n)";
constexpr std::string_view kMaximusQuestion = "Enter the drive / path where the Maximus files are located.";
constexpr std::string_view kBbsQuestion = "Enter the Name of your BBS as it should appear in doors";

// One 180-byte record of lastuser.bbs, by the offsets of its layout.
std::string callerRecord() {
  // Each replace covers as many bytes as its text has, so the record stays 180 bytes long and
  // later offsets do not shift. The zeros left behind end the texts.
  std::string b(180, '\0');
  b.replace(0, 11, "Test Caller");
  b.replace(36, 11, "Springfield");
  b.replace(93, 8, "555-1234");
  b[110] = 60;  // minutes left today
  b.replace(112, 6, "SECRET");
  b[140] = 10;  // privilege
  b[175] = 24;  // screen length
  return b;
}

// The runner started by its path in the Velgate directory (a copy or a link)
// reads the Velgate.cfg there: the Maximus directory of line 4, the door
// database in the directory of line 5, and the names in the drop file.
void expectRunnerReadsInstallation(const std::string& root, const std::string& velgateDir) {
  vt::writeFile(root + "/c/MAX/lastuser.bbs", callerRecord());
  DoorRecord door;
  door.name = "TESTDOOR";
  door.minWait = 0;
  door.playLength = 30;
  door.playsPerDay = 100;
  door.doorMode = static_cast<std::uint8_t>(DropFileKind::Dorinfo);
  door.outputFile = "C:\\MAX\\VELGATE\\";
  const auto record = door.encode();
  vt::writeFile(velgateDir + "/doors.lck", std::string(reinterpret_cast<const char*>(record.data()), record.size()));
  const vt::ProgramRun runner =
      VelinstallProgram::spawn(velgateDir + "/velgate", {"1", "0", "1", "1", "TESTDOOR"}, root + "/out",
                               {{"VELGATE_DRIVES", "C=" + root + "/c"}, {"VELGATE_CONSOLE", "headless"}, {"VELGATE_LINE", "none"}});
  EXPECT_EQ(runner.exitCode, 0) << runner.out;
  const auto dorinfo = vt::splitLines(vt::readFile(velgateDir + "/DORINFO1.DEF"));
  ASSERT_GE(dorinfo.size(), 3u);
  EXPECT_EQ(dorinfo[0], "HARBOUR LIGHT BBS");
  EXPECT_EQ(dorinfo[1], "ROBIN");
  EXPECT_EQ(dorinfo[2], "ASHFORD");
}

// velgate.doc, as the source tree holds it.
std::string velgateDoc() {
  const char* source = std::getenv("VELGATE_SOURCE");
  return source ? vt::readFile(std::string(source) + "/docs/velgate.doc") : std::string();
}

std::string linkTarget(const std::string& path) {
  std::string target(4096, '\0');
  const ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
  return n < 0 ? std::string() : target.substr(0, static_cast<std::size_t>(n));
}

TEST_F(VelinstallProgram, TheDefaultsMakeAnInstallationTheRunnerStartsFrom) {
  InstallRun r = run(script({"Return  Snapshot Return Snapshot Return  ", kFourAnswers, kAfterConfig, kCompleted}));
  ASSERT_EQ(r.exitCode, 0) << r.describe();
  ASSERT_EQ(r.snapshots.size(), 2u) << r.describe();
  expectQuestionBox(r.snapshots[0], kDirectoryQuestion, "C:\\MAX\\VELGATE");
  EXPECT_EQ(r.snapshots[0].cursor, "3 10 visible");
  expectValueBox(r.snapshots[1], kCreateIt, "C:\\MAX\\VELGATE");

  // Written out from the file's table: the BBS name default in capitals, line 4
  // as typed, line 5 with its closing backslash.
  const std::string velgateDir = host("c/MAX/VELGATE");
  EXPECT_EQ(vt::readFile(velgateDir + "/velgate.cfg"), "HARBOUR LIGHT BBS\r\nROBIN\r\nASHFORD\r\nC:\\MAX\r\nC:\\MAX\\VELGATE\\\r\n");
  EXPECT_EQ(vt::listDir(velgateDir),
            (std::vector<std::string>{"velconf", "velgate", "velgate.cfg", "velgate.doc", "velhook", "velrank"}));
  // From a distribution directory: copies, not links.
  for (const char* program : {"velconf", "velhook", "velgate", "velrank"}) {
    SCOPED_TRACE(program);
    EXPECT_EQ(linkTarget(velgateDir + "/" + program), "");
    EXPECT_EQ(vt::readFile(velgateDir + "/" + program), vt::readFile(dist() + "/" + program));
    EXPECT_TRUE(executable(velgateDir + "/" + program));
  }
  const std::string doc = vt::readFile(velgateDir + "/velgate.doc");
  EXPECT_EQ(doc, velgateDoc());
  EXPECT_NE(doc.find("velconf"), std::string::npos);
  EXPECT_EQ(r.screen.text(1), "Run Velhook.exe to install the Velgate control system");
  EXPECT_EQ(r.screen.text(2), "Velgate is installed in " + velgateDir);
  EXPECT_EQ(r.screen.cursor, "1 3 visible");

  expectRunnerReadsInstallation(host(""), velgateDir);
}

TEST_F(VelinstallProgram, ATypedDirectoryIsTakenInCapitalsWithOneClosingBackslash) {
  for (std::string_view directory : {"c:\\doors", "c:\\doors\\"}) {
    SCOPED_TRACE(directory);
    InstallRun r = run(script({"Return CtrlY ", typed(directory), "Return Snapshot Return  ", kFourAnswers, kAfterConfig,
                        kCompleted}));
    ASSERT_EQ(r.exitCode, 0) << r.describe();
    ASSERT_EQ(r.snapshots.size(), 1u);
    expectValueBox(r.snapshots[0], kCreateIt, directory.ends_with('\\') ? "C:\\DOORS\\" : "C:\\DOORS");
    EXPECT_EQ(vt::listDir(host("c")), (std::vector<std::string>{"DOORS", "MAX"}));
    EXPECT_EQ(vt::splitLines(vt::readFile(host("c/DOORS/velgate.cfg")))[4], "C:\\DOORS\\");
    EXPECT_TRUE(executable(host("c/DOORS/velgate")));
    ASSERT_EQ(std::system(("rm -rf '" + host("c/DOORS") + "'").c_str()), 0);
  }
}

// On POSIX a host path names one directory in one spelling: typed from "/" on,
// the Velgate and Maximus directories keep their letters, shown and stored.
TEST_F(VelinstallProgram, AHostPathKeepsItsCase) {
  const std::string velgateDir = host("BbsVelgate"), maximusDir = host("c/MAX");
  if (velgateDir.size() > 70) GTEST_SKIP() << "the temporary directory's path is too long for the field";
  InstallRun r = run(script({"Return CtrlY ", typed(velgateDir), "Return Snapshot Return  ", "CtrlY ",
                             typed(maximusDir), "Snapshot Return Return  ", "Return Return  Return Return  Return Return  ",
                             kAfterConfig, kCompleted}));
  ASSERT_EQ(r.exitCode, 0) << r.describe();
  ASSERT_EQ(r.snapshots.size(), 2u) << r.describe();
  expectValueBox(r.snapshots[0], kCreateIt, velgateDir);
  EXPECT_EQ(r.snapshots[1].text(10), "# " + maximusDir + std::string(76 - maximusDir.size(), ' ') + "##");
  EXPECT_TRUE(vt::fileExists(velgateDir + "/velgate.cfg")) << vt::listDir(host("")).size();
  const auto cfg = vt::splitLines(vt::readFile(velgateDir + "/velgate.cfg"));
  ASSERT_GE(cfg.size(), 5u);
  EXPECT_EQ(cfg[3], maximusDir);
  EXPECT_EQ(cfg[4], velgateDir + "\\");
  EXPECT_TRUE(executable(velgateDir + "/velgate"));
  // Nothing made in capitals beside it.
  EXPECT_FALSE(vt::fileExists(host("BBSVELGATE")));
}

TEST_F(VelinstallProgram, ADirectoryThatCannotBeMadeEndsTheRunWithExit1) {
  struct Case {
    const char* keys;  // after the introduction
    std::string_view field;
    std::string message;
  };
  // The quoted keys are escaped twice, for C++ and for the key script: four backslashes here reach
  // the field as one.
  const Case cases[] = {
      // The cleared field gives "\" at once (the box shows the field as it came
      // back); the search for "" finds nothing, and the message names no directory.
      {"CtrlY Return Snapshot Return", "", "Unable to create directory"},
      // DOS's MD makes one level only.
      {"CtrlY \"c:\\\\nope\\\\deeper\" Return Snapshot \"y\"", "C:\\NOPE\\DEEPER",
       "Unable to create directory C:\\NOPE\\DEEPER"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    // The script has no keys beyond the confirmation, so the run must end by itself after the
    // message.
    InstallRun r = run(std::string("Return ") + c.keys);
    EXPECT_EQ(r.exitCode, 1) << r.describe();
    ASSERT_EQ(r.snapshots.size(), 1u) << "the field is not offered again";
    expectValueBox(r.snapshots[0], kCreateIt, c.field);
    EXPECT_EQ(r.screen.text(1), "");
    EXPECT_EQ(r.screen.text(2), "");
    EXPECT_EQ(r.screen.text(3), c.message);
    // Neither C:\NOPE nor anything else was made on the drive.
    EXPECT_EQ(vt::listDir(host("c")), std::vector<std::string>{"MAX"});
    EXPECT_EQ(vt::listDir(dist()).size(), 5u) << "nothing written where velinstall runs";
  }
}

TEST_F(VelinstallProgram, AClearedMaximusFieldComesBackUntilSomethingIsTyped) {
  InstallRun r = run(script({"Return  Return Return  Snapshot CtrlY Return Snapshot CtrlY Return Snapshot ", typed("e:\\max"),
                      "Return Return  Return Return  Return Return  Return Return  ", kAfterConfig, kCompleted}));
  ASSERT_EQ(r.exitCode, 0) << r.describe();
  ASSERT_EQ(r.snapshots.size(), 3u);
  expectQuestionBox(r.snapshots[0], kMaximusQuestion, "C:\\MAX");
  for (int k : {1, 2}) {
    SCOPED_TRACE(k);
    expectQuestionBox(r.snapshots[static_cast<std::size_t>(k)], kMaximusQuestion, "");
    EXPECT_EQ(r.snapshots[static_cast<std::size_t>(k)].text(13), "") << "no confirmation yet";
    EXPECT_EQ(r.snapshots[static_cast<std::size_t>(k)].cursor, "3 10 visible");
  }
  EXPECT_EQ(vt::splitLines(vt::readFile(host("c/MAX/VELGATE/velgate.cfg")))[3], "E:\\MAX");
}

TEST_F(VelinstallProgram, NoAsksTheSameQuestionAgainWithTheDefaultRestored) {
  InstallRun r = run(script({"Return  CtrlY ", typed("c:\\other"), "Return \"n\" Snapshot Return Return  Return Return  CtrlY ",
                      typed("My BBS"), "Return \"N\" Snapshot Return Return  Return Return  Return Return  ",
                      kAfterConfig, kCompleted}));
  ASSERT_EQ(r.exitCode, 0) << r.describe();
  ASSERT_EQ(r.snapshots.size(), 2u);
  expectQuestionBox(r.snapshots[0], kDirectoryQuestion, "C:\\MAX\\VELGATE");
  expectQuestionBox(r.snapshots[1], kBbsQuestion, "HARBOUR LIGHT BBS");
  EXPECT_EQ(vt::listDir(host("c")), std::vector<std::string>{"MAX"}) << "C:\\OTHER was never made";
  const auto lines = vt::splitLines(vt::readFile(host("c/MAX/VELGATE/velgate.cfg")));
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0], "HARBOUR LIGHT BBS");
  EXPECT_EQ(lines[4], "C:\\MAX\\VELGATE\\");
}

TEST_F(VelinstallProgram, AnOrdinaryFileIsTakenForTheDirectoryAndVelgateCfgThenFails) {
  vt::writeFile(host("c/DOORS"), "not a directory");
  // There is no key for "Installation Completed", because the run breaks off when velgate.cfg
  // can't be written below an ordinary file.
  InstallRun r = run(script({"Return  CtrlY ", typed("c:\\doors"), "Return Snapshot Return  ", kFourAnswers, kAfterConfig}));
  EXPECT_EQ(r.exitCode, 3) << r.describe();
  ASSERT_EQ(r.snapshots.size(), 1u);
  expectValueBox(r.snapshots[0], kInstallHere, "C:\\DOORS");
  // The search covers the whole screen, as the message's row and the address after "at" are not
  // fixed here.
  EXPECT_NE(r.screen.describe().find("Runtime error 3 at "), std::string::npos) << r.describe();
  // The file that stood in the way keeps its contents.
  EXPECT_EQ(vt::readFile(host("c/DOORS")), "not a directory");
}

TEST_F(VelinstallProgram, AProgramMissingInTheDistributionDirectoryIsReportedAndTheRunFails) {
  ASSERT_EQ(::unlink((dist() + "/velhook").c_str()), 0);
  // No key for "Installation Completed": the run must not come to it.
  InstallRun r = run(script({"Return  CtrlY ", typed("c:\\doors"), "Return Return  ", kFourAnswers, kAfterConfig}));
  EXPECT_EQ(r.exitCode, 1) << r.describe();
  EXPECT_EQ(r.screen.text(3), "Unable to find velhook in " + dist()) << r.describe();
  EXPECT_EQ(r.screen.text(4), "Installation not completed");
  EXPECT_EQ(r.screen.describe().find("Installation Completed"), std::string::npos);
  EXPECT_EQ(vt::listDir(host("c/DOORS")),
            (std::vector<std::string>{"velconf", "velgate", "velgate.cfg", "velgate.doc", "velrank"}));
}

// Started from elsewhere, velinstall takes the programs from its own directory,
// where the package installs them system-wide: the installation gets links to
// them (an upgrade reaches it), in place of the copies of an old installation,
// and the runner started through its link reads the Velgate.cfg beside the link.
TEST_F(VelinstallProgram, ElsewhereTheProgramsAreLinkedToVelinstallsOwnDirectoryAndReplaceAnOldInstallation) {
  const std::string velgateDir = host("c/MAX/VELGATE");
  vt::makeDirs(velgateDir);
  vt::writeFile(velgateDir + "/VELGATE.CFG", "OLD\r\n");
  vt::writeFile(velgateDir + "/velgate", "old program");
  vt::writeFile(velgateDir + "/velgate.doc", "old text");
  vt::makeDirs(host("home"));
  InstallRun r = run(script({"Return  Return Snapshot Return  ", kFourAnswers, kAfterConfig, kCompleted}), host("home"));
  ASSERT_EQ(r.exitCode, 0) << r.describe();
  ASSERT_EQ(r.snapshots.size(), 1u);
  expectValueBox(r.snapshots[0], kInstallHere, "C:\\MAX\\VELGATE");
  EXPECT_EQ(vt::listDir(velgateDir),
            (std::vector<std::string>{"VELGATE.CFG", "velconf", "velgate", "velgate.doc", "velhook", "velrank"}));
  EXPECT_EQ(vt::splitLines(vt::readFile(velgateDir + "/VELGATE.CFG"))[0], "HARBOUR LIGHT BBS");
  for (const char* program : {"velconf", "velhook", "velgate", "velrank"}) {
    SCOPED_TRACE(program);
    // By the absolute path velinstall found it under, not through realpath.
    EXPECT_EQ(linkTarget(velgateDir + "/" + program), dist() + "/" + program);
  }
  EXPECT_EQ(vt::readFile(velgateDir + "/velgate.doc"), velgateDoc());
  EXPECT_TRUE(vt::listDir(host("home")).empty());
  expectRunnerReadsInstallation(host(""), velgateDir);
}

// Run twice, the second run finds the links in place and leaves them so.
TEST_F(VelinstallProgram, ASecondRunFromElsewhereKeepsTheLinks) {
  const std::string velgateDir = host("c/MAX/VELGATE");
  vt::makeDirs(host("home"));
  InstallRun first = run(script({"Return  Return Return  ", kFourAnswers, kAfterConfig, kCompleted}), host("home"));
  ASSERT_EQ(first.exitCode, 0) << first.describe();
  InstallRun second = run(script({"Return  Return Return  ", kFourAnswers, kAfterConfig, kCompleted}), host("home"));
  ASSERT_EQ(second.exitCode, 0) << second.describe();
  EXPECT_EQ(linkTarget(velgateDir + "/velgate"), dist() + "/velgate");
  EXPECT_EQ(vt::listDir(velgateDir),
            (std::vector<std::string>{"velconf", "velgate", "velgate.cfg", "velgate.doc", "velhook", "velrank"}));
}

}  // namespace
