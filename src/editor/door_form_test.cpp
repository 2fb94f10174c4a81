/*
 * Drives the form and the view with scripted keys against a real doors file, then checks the
 * stored records and the screen. A script is queued before the form starts and has to end it,
 * usually with F10; "Snapshot" in a script keeps the screen of that moment for later checks.
 * FormRun holds the setup apart from the test fixture, so that table-driven tests can build a
 * fresh one for each case. The expected output file often differs from the sample's, because any
 * script that passes the door mode field rewrites that name.
 */
#include "editor/door_form.h"

#include <gtest/gtest.h>

#include <string>

#include "editor/context_help.h"
#include "editor/counted_text.h"
#include "editor/door_values.h"
#include "testkit/editor_harness.h"

namespace velgate {
namespace {

using editor_testing::differences;
using editor_testing::Shot;

// Attributes written out by hand: background << 4 | foreground.
constexpr std::uint8_t kBlackOnGrey = 0x70, kYellowOnGrey = 0x7E, kHelpFrame = 0x1A, kHelpText = 0x1B;

// The trailing space lets a script go on directly after it. returns(step - 1) leads to a given
// step, and returns(0) is empty, which means the first field.
std::string returns(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += "Return ";
  return s;
}

// Not a gtest fixture itself, so a loop can create one per case and start with its own screen,
// file and key queue.
struct FormRun : editor_testing::EditorHarness {
  DoorRecord other(std::string_view name) {
    DoorRecord d = newDoorDefaults();
    assignText(d.name, name);
    // Differs from the counts the tests give the edited door, so a mixed-up record is noticed.
    d.timesOpened = 99;
    return d;
  }
  // The door edited is record 2 of three, so a write to the wrong place shows.
  void runForm(const DoorRecord& door, std::string_view keys) {
    // The form's n counts from 1 and the file's records from 0, so door 2 is record 1. The keys
    // are queued first because editDoorForm returns only once they have ended it.
    writeDoors({other("FIRST"), door, other("THIRD")});
    type(keys);
    DoorDatabase db = openDoors();
    editDoorForm(editor, db, 2);
    // A key left over means the form ended earlier than the script expects.
    EXPECT_EQ(keysLeft(), 0u);
    EXPECT_EQ(doorInFile(0), other("FIRST"));
    EXPECT_EQ(doorInFile(2), other("THIRD"));
    EXPECT_EQ(doorsFile().size(), 3 * DoorRecord::kSize);
  }
  DoorRecord stored() { return doorInFile(1); }

  // The help window's title over its frame, and its first line.
  void expectHelpShown(const Shot& s, const HelpText& help) {
    const int width = help.right - help.left + 1;
    // The title takes 20 cells, 18 of text and one at each end, and is centred on the frame's top
    // row: a window 40 wide starts it 10 cells in from the left.
    const int titleColumn = help.left + (width - 20) / 2;
    EXPECT_EQ(s.charAt(titleColumn, help.top - 1), 181);
    EXPECT_EQ(s.text(titleColumn + 1, help.top - 1, 18), " Help Information ");
    EXPECT_EQ(s.charAt(titleColumn + 19, help.top - 1), 198);
    EXPECT_EQ(s.attrAt(titleColumn, help.top - 1), kHelpFrame);
    // The frame lies one cell outside the window on each side; two opposite corners fix its place
    // and size.
    EXPECT_EQ(s.charAt(help.left - 1, help.top - 1), 201);
    EXPECT_EQ(s.charAt(help.right + 1, help.bottom + 1), 188);
    // Lines are cut at the window's width and padded to it.
    auto shown = [width](std::string_view line) {
      std::string t(line.substr(0, static_cast<std::size_t>(width)));
      t.resize(static_cast<std::size_t>(width), ' ');
      return t;
    };
    EXPECT_EQ(s.text(help.left, help.top, width), shown(help.lines.front()));
    EXPECT_EQ(s.attrAt(help.left, help.top), kHelpText);
    EXPECT_EQ(s.attrAt(help.right, help.top), kHelpText);
    EXPECT_EQ(s.text(help.left, help.bottom, width), shown(help.lines.back()));
  }
};

class DoorFormTest : public ::testing::Test, public FormRun {};

// The name is already in capitals because the first field has drawn its text for editing, while
// the other values still stand as showDoorValues wrote them.
TEST_F(DoorFormTest, ValuesOnTheFormWhenTheFirstFieldWaits) {
  DoorRecord door = sampleDoor();
  door.timesOpened = 1234;
  runForm(door, "Snapshot F10");
  ASSERT_EQ(shots().size(), 1u);
  const Shot& s = shots()[0];
  struct Value {
    int column, row;
    std::string_view text;
  };
  const Value values[] = {
      {29, 9, "GWAR23  "}, {29, 11, "PCB 12  "}, {29, 13, "3"}, {29, 15, "Autoexec"}, {29, 17, "Global War 2.3"},
      {29, 19, "C:\\DOORS\\DORINFO1.DEF"}, {67, 9, "15"}, {67, 11, "45"}, {67, 13, "1234"},
  };
  for (const Value& v : values) {
    EXPECT_EQ(s.text(v.column, v.row, static_cast<int>(v.text.size())), v.text);
    for (int x = v.column; x < v.column + static_cast<int>(v.text.size()); ++x)
      EXPECT_EQ(s.attrAt(x, v.row), kBlackOnGrey) << x << "," << v.row;
  }
  // The bars beyond the values keep their own colours.
  EXPECT_EQ(s.attrAt(30, 13), kYellowOnGrey);
  // "Global War 2.3" ends at column 42 and "1234" at column 70, so these cells lie beyond the
  // values, where black would mean that too much was written.
  EXPECT_EQ(s.attrAt(48, 17), kYellowOnGrey);
  EXPECT_EQ(s.attrAt(71, 13), kYellowOnGrey);
  EXPECT_EQ(s.text(67, 15, 2), "  ");  // Node Number: a label only
  EXPECT_EQ(s.attrAt(67, 15), kYellowOnGrey);
  EXPECT_EQ(s.cursorColumn, 29);
  EXPECT_EQ(s.cursorRow, 9);
}

TEST_F(DoorFormTest, ShowDoorValuesEndsWithTheCursorHome) {
  editor.record = newDoorDefaults();
  // A colour the form does not use, so the last check proves that showDoorValues sets its own.
  screen().setTextAttr(0x1F);
  showDoorValues(editor);
  EXPECT_EQ(screen().cursorColumn(), 1);
  EXPECT_EQ(screen().cursorRow(), 1);
  EXPECT_EQ(now().text(29, 9, 8), "New     ");
  EXPECT_EQ(now().text(29, 15, 8), "No Exec ");
  EXPECT_EQ(now().text(29, 19, 21), "c:\\doors\\dorinfo1.def");
  EXPECT_EQ(screen().textAttr(), kBlackOnGrey);
}

// Every field passed with Return, the commands left downwards: the name comes
// back in capitals, the commands as they were, the output file takes the
// mode's usual name.
TEST_F(DoorFormTest, PassingThroughEveryField) {
  // Nine Returns lead to the commands, and ten Downs walk through the ten command lines and out
  // below the last. This ends the form through step 11, without F10.
  runForm(sampleDoor(), returns(9) + "Down Down Down Down Down Down Down Down Down Down");
  DoorRecord expected = sampleDoor();
  assignText(expected.name, "GWAR23");
  assignText(expected.outputFile, "C:\\DOORS\\PCBOARD.SYS");
  EXPECT_EQ(stored(), expected);
  EXPECT_EQ(screen().cursorColumn(), 1);
  EXPECT_EQ(screen().cursorRow(), 1);
}

// The output file stays at its default, since F10 comes before the door mode field is reached.
TEST_F(DoorFormTest, ANewDoorsNameIsStoredInCapitalsEvenWhenOnlyShown) {
  runForm(newDoorDefaults(), "F10");
  DoorRecord expected = newDoorDefaults();
  assignText(expected.name, "NEW");
  EXPECT_EQ(stored(), expected);
}

// F1 in each field: its help, then the same field with what was typed, the
// screen back cell for cell; what was typed is what is stored.
TEST_F(DoorFormTest, HelpInEveryFieldReturnsToTheFieldAsItWas) {
  // The step gives both the number of Returns that lead to the field and the stored value to
  // check. Typing goes in at the start of the text unless End comes first, so "x" makes XGWAR23.
  struct Case {
    int step;
    const char* typing;
    const HelpText* help;
    int column, row;  // where the field's cursor starts
  };
  const Case cases[] = {
      {1, "\"x\"", &help::kDoorName, 29, 9},
      {2, "", &help::kDoorMode, 29, 11},
      {3, "Del \"12\"", &help::kPlayPerDay, 29, 13},
      {4, "Right", &help::kDirectExec, 29, 15},
      {5, "End \" & co\"", &help::kStatisticsName, 29, 17},
      {6, "End \"x\"", &help::kOutputFile, 29, 19},
      {7, "Del Del \"20\"", &help::kTimePerPlay, 67, 9},
      {8, "Del Del \"30\"", &help::kWaitBetween, 67, 11},
      {9, "Del \"12\"", &help::kTimesOpen, 67, 13},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("step " + std::to_string(c.step));
    FormRun t;
    // Three screens: the field as typed, the help over it, and the field again after the second F1
    // has closed the help.
    t.runForm(sampleDoor(), returns(c.step - 1) + c.typing + " Snapshot F1 Snapshot F1 Snapshot F10");
    const auto& s = t.shots();
    ASSERT_EQ(s.size(), 3u);
    t.expectHelpShown(s[1], *c.help);
    EXPECT_EQ(differences(s[0], s[2]), "");
    // Checked apart from the cells: the field starts afresh after its help, so the cursor is back
    // at its first column and not where typing stopped.
    EXPECT_EQ(s[2].cursorColumn, c.column);
    EXPECT_EQ(s[2].cursorRow, c.row);
    const DoorRecord r = t.stored();
    switch (c.step) {
      case 1: EXPECT_EQ(textOf(r.name), "XGWAR23"); break;
      case 3: EXPECT_EQ(r.playsPerDay, 12); break;
      case 4: EXPECT_EQ(r.directExec, 0); break;
      case 5: EXPECT_EQ(textOf(r.statisticsName), "Global War 2.3 & co"); break;
      // The sample's DORINFO1.DEF is gone by now, because the way here led through the door mode
      // field; the typed x follows the name put there.
      case 6: EXPECT_EQ(textOf(r.outputFile), "C:\\DOORS\\PCBOARD.SYSX"); break;
      case 7: EXPECT_EQ(r.playLength, 20); break;
      case 8: EXPECT_EQ(r.minWait, 30); break;
      case 9: EXPECT_EQ(r.timesOpened, 12); break;
      default: break;
    }
  }
}

TEST_F(DoorFormTest, EmptiedNameAndOutputFileKeepTheirValuesAnEmptiedStatisticsNameIsStored) {
  // CtrlY empties the field. The name keeps even its small letters, as no edited text replaces it,
  // and the output file keeps the name that the door mode field gave it.
  runForm(sampleDoor(), "CtrlY Return Return Return Return CtrlY Return CtrlY F10");
  const DoorRecord r = stored();
  EXPECT_EQ(textOf(r.name), "Gwar23");
  EXPECT_EQ(textOf(r.statisticsName), "");
  EXPECT_EQ(textOf(r.outputFile), "C:\\DOORS\\PCBOARD.SYS");
}

// A number is stored when it is 1 to 32767; otherwise the old value stays and
// is shown again in place of what was typed.
TEST_F(DoorFormTest, NumberFieldsTakeOneTo32767) {
  struct Case {
    const char* typed;
    std::int16_t stored;
    const char* shown;  // the Times Open bar afterwards
  };
  // The five cells shown prove the wiping as well: after "40000" no zero may stay behind the 7,
  // and "00012" comes back as a plain 12.
  const Case cases[] = {
      {"\"0\"", 7, "7    "},        {"", 7, "7    "},         {"\"40000\"", 7, "7    "},
      {"\"32767\"", 32767, "32767"}, {"\"00012\"", 12, "12   "}, {"\"1\"", 1, "1    "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    FormRun t;
    DoorRecord door = sampleDoor();
    door.timesOpened = 7;
    // Eight Returns reach Times Open. Return after the typing leads on to the commands, and F10
    // ends the form there.
    t.runForm(door, returns(8) + "CtrlY " + c.typed + " Return F10");
    EXPECT_EQ(t.stored().timesOpened, c.stored);
    EXPECT_EQ(t.now().text(67, 13, 5), c.shown);
  }
}

TEST_F(DoorFormTest, TwoDigitFieldsStoreUpTo99) {
  // Two Returns lead to plays per day and four more to play length. The refused 0 leaves the 15
  // there, and the third digit of "123" does not get into the field.
  runForm(sampleDoor(), returns(2) + "CtrlY \"99\" " + returns(4) + "CtrlY \"0\" Return CtrlY \"123\" F10");
  const DoorRecord r = stored();
  EXPECT_EQ(r.playsPerDay, 99);
  EXPECT_EQ(r.playLength, 15);
  EXPECT_EQ(r.minWait, 12);  // two digits only
}

TEST_F(DoorFormTest, DoorModeChoices) {
  struct Case {
    std::uint8_t mode;
    const char* output;
    const char* keys;
    std::uint8_t chosen;
    const char* label;
    const char* file;
  };
  // Three Rights from 3 go 4, 0, 1, wrapping at the end. K and M act as Left and Right, so 2 goes
  // 1, 2, 3. A file name without a directory gets none, and the stored 9, outside the modes, moves
  // to 0.
  const Case cases[] = {
      {1, "C:\\DOORS\\DORINFO1.DEF", "", 1, "PCB 12  ", "C:\\DOORS\\PCBOARD.SYS"},
      {1, "C:\\DOORS\\DORINFO1.DEF", "Right", 2, "Dorinfo ", "C:\\DOORS\\DORINFO1.DEF"},
      {4, "C:\\DOORS\\DORINFO1.DEF", "Right", 0, "PCB 14  ", "C:\\DOORS\\PCBOARD.SYS"},
      {0, "C:\\DOORS\\DORINFO1.DEF", "Left", 4, "WWIV    ", "C:\\DOORS\\CHAIN.TXT"},
      {3, "C:\\DOORS\\DORINFO1.DEF", "Right Right Right", 1, "PCB 12  ", "C:\\DOORS\\PCBOARD.SYS"},
      {2, "D:\\X\\Y\\CHAIN.TXT", "\"K\" \"M\" \"M\"", 3, "Callinfo", "D:\\X\\Y\\CALLINFO.BBS"},
      {1, "DORINFO1.DEF", "", 1, "PCB 12  ", "PCBOARD.SYS"},
      {9, "C:\\DOORS\\PCBOARD.SYS", "Right", 0, "PCB 14  ", "C:\\DOORS\\PCBOARD.SYS"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.mode) + " " + c.keys);
    FormRun t;
    DoorRecord door = sampleDoor();
    door.doorMode = c.mode;
    assignText(door.outputFile, c.output);
    t.runForm(door, std::string("Return ") + c.keys + " Snapshot F10");
    EXPECT_EQ(t.stored().doorMode, c.chosen);
    EXPECT_EQ(textOf(t.stored().outputFile), c.file);
    const Shot& s = t.shots().at(0);
    EXPECT_EQ(s.text(29, 11, 8), c.label);
    // The whole 42-cell bar is compared, so a remainder of a longer earlier name would show.
    EXPECT_EQ(s.text(29, 19, 42), std::string(c.file) + std::string(42 - std::string(c.file).size(), ' '));
    EXPECT_EQ(s.attrAt(70, 19), kBlackOnGrey);
    EXPECT_EQ(s.cursorColumn, 29);
    EXPECT_EQ(s.cursorRow, 11);
  }
}

TEST_F(DoorFormTest, DirectExecToggles) {
  struct Case {
    std::uint8_t stored;
    const char* keys;
    std::uint8_t result;
    const char* label;
  };
  // A stored 2 is shown as Autoexec and survives being passed, but an arrow turns it into 1. In
  // the last case K acts as Left and takes 0 back to 1.
  const Case cases[] = {
      {0, "", 0, "No Exec "},      {2, "", 2, "Autoexec"},    {2, "Right", 1, "Autoexec"},
      {1, "Left", 0, "No Exec "}, {0, "Right", 1, "Autoexec"}, {1, "Right \"K\"", 1, "Autoexec"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.stored) + " " + c.keys);
    FormRun t;
    DoorRecord door = sampleDoor();
    door.directExec = c.stored;
    t.runForm(door, returns(3) + c.keys + " Snapshot F10");
    EXPECT_EQ(t.stored().directExec, c.result);
    EXPECT_EQ(t.shots().at(0).text(29, 15, 8), c.label);
  }
}

TEST_F(DoorFormTest, UpOnTheFirstFieldStaysThere) {
  // The x typed after Up lands in the name, which proves that the field is still being edited and
  // not just shown.
  runForm(sampleDoor(), "Up Snapshot \"x\" F10");
  EXPECT_EQ(shots().at(0).cursorColumn, 29);
  EXPECT_EQ(shots().at(0).cursorRow, 9);
  EXPECT_EQ(textOf(stored().name), "XGWAR23");
  // DoorMode was never reached.
  EXPECT_EQ(textOf(stored().outputFile), "C:\\DOORS\\DORINFO1.DEF");
}

TEST_F(DoorFormTest, UpGoesBackOneField) {
  struct Case {
    int from;
    int column, row;
  };
  // From the command lines' first line Up leads to Times Open.
  const Case cases[] = {{2, 29, 9}, {3, 29, 11}, {5, 29, 15}, {7, 29, 19}, {10, 67, 13}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.from);
    FormRun t;
    // The cursor tells which field waits after Up: from step 3, for instance, it stands at the
    // door mode, row 11.
    t.runForm(sampleDoor(), returns(c.from - 1) + "Up Snapshot F10");
    EXPECT_EQ(t.shots().at(0).cursorColumn, c.column);
    EXPECT_EQ(t.shots().at(0).cursorRow, c.row);
  }
}

TEST_F(DoorFormTest, F10InEveryFieldEndsTheFormAndWrites) {
  // Step 10 is the command lines, so F10 is tried there too and must leave the first command as it
  // was.
  for (int step = 1; step <= 10; ++step) {
    SCOPED_TRACE(step);
    FormRun t;
    DoorRecord door = sampleDoor();
    door.timesOpened = 5;
    t.runForm(door, returns(step - 1) + "F10");
    const DoorRecord r = t.stored();
    EXPECT_EQ(textOf(r.name), "GWAR23");
    // The DoorMode field sets the file name before it reads a key.
    EXPECT_EQ(textOf(r.outputFile), step >= 2 ? "C:\\DOORS\\PCBOARD.SYS" : "C:\\DOORS\\DORINFO1.DEF");
    EXPECT_EQ(textOf(r.commands[0]), "c:");
    EXPECT_EQ(r.timesOpened, 5);
  }
}

TEST_F(DoorFormTest, EscDoesNothing) {
  // The second run has the same keys without Esc, so equal records and screens show that Esc
  // changed nothing. The 5 goes in before the stored 3, which gives 53.
  runForm(sampleDoor(), "Esc Return Esc Return Esc \"5\" Return Esc Return Esc F10");
  const Shot withEsc = now();
  const DoorRecord r = stored();
  FormRun t;
  t.runForm(sampleDoor(), "Return Return \"5\" Return Return F10");
  EXPECT_EQ(r, t.stored());
  EXPECT_EQ(differences(withEsc, t.now()), "");
  EXPECT_EQ(r.playsPerDay, 53);
}

// F5 in a text field, a choice field and the command lines: the shell runs,
// the screen comes back cell for cell and the same field goes on.
TEST_F(DoorFormTest, DosShellFromTheFormComesBackToTheSameField) {
  struct Case {
    const char* keys;
    int column, row;
  };
  // The cursor is expected at the start of the field. In the last case it was on the second
  // command line, yet it comes back to row 10, because the command field begins again at its first
  // line.
  const Case cases[] = {
      {"\"ab\"", 29, 9},
      {"Return Right", 29, 11},
      {"Return Return Return Return \"q\"", 29, 17},
      {"Return Return Return Return Return Return Return Return Return Down \"zz\"", 8, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    FormRun t;
    // The shell is taken from COMSPEC, and the harness records the program it was asked to run.
    t.ts.environment.set("COMSPEC", "/bin/sh");
    t.runForm(sampleDoor(), std::string(c.keys) + " Snapshot F5 Snapshot F10");
    ASSERT_EQ(t.ts.processes.runs.size(), 1u);
    EXPECT_EQ(t.ts.processes.runs[0].program, "/bin/sh");
    EXPECT_EQ(t.ts.console.suspends(), 1);
    const auto& s = t.shots();
    ASSERT_EQ(s.size(), 2u);
    EXPECT_EQ(differences(s[0], s[1]), "");
    EXPECT_EQ(s[1].cursorColumn, c.column);
    EXPECT_EQ(s[1].cursorRow, c.row);
  }
}

TEST_F(DoorFormTest, TheShellPromptNamesTheProgram) {
  ts.environment.set("COMSPEC", "/bin/sh");
  editor.shellText = kVelhookShellText;
  runForm(sampleDoor(), "F5 F10");
  ASSERT_EQ(ts.processes.runs.size(), 1u);
  bool found = false;
  // The entry must begin with PROMPT=, so the text turning up in another variable does not count.
  for (const std::string& e : ts.processes.runs[0].environment)
    if (e.rfind("PROMPT=", 0) == 0) found = e.find(kVelhookShellText) != std::string::npos;
  EXPECT_TRUE(found);
}

// --- the door view ---

struct ViewRun : FormRun {
  // The file is compared whole before and after, so a write to either record would be seen. The
  // script has to end with the Return that leaves the command view.
  void runView(const DoorRecord& door, std::string_view keys) {
    writeDoors({other("FIRST"), door});
    const std::string before = doorsFile();
    type(keys);
    DoorDatabase db = openDoors();
    viewDoor(editor, db, 2);
    EXPECT_EQ(keysLeft(), 0u);
    EXPECT_EQ(doorsFile(), before);
  }
};

class DoorViewTest : public ::testing::Test, public ViewRun {};

TEST_F(DoorViewTest, SettingsThenCommandsAndNothingWritten) {
  ts.environment.set("COMSPEC", "/bin/sh");
  // Esc, F10, Right and x do nothing on the settings, and F5 comes back to the same screen. Return
  // then leads to the commands, where F5 is tried once more, which makes two shell runs.
  runView(sampleDoor(), "Snapshot Esc F10 Right \"x\" F5 Snapshot Return Snapshot F5 Snapshot Return");
  const auto& s = shots();
  ASSERT_EQ(s.size(), 4u);
  // The settings, as stored (the view turns nothing to capitals).
  EXPECT_EQ(s[0].text(29, 9, 8), "Gwar23  ");
  EXPECT_EQ(s[0].text(11, 23, 9), "F1 - Help");
  EXPECT_EQ(s[0].cursorColumn, 1);
  EXPECT_EQ(s[0].cursorRow, 1);
  EXPECT_EQ(differences(s[0], s[1]), "");
  // The commands as stored, white on black from column 8 of row 10.
  EXPECT_EQ(s[2].text(8, 10, 2), "c:");
  EXPECT_EQ(s[2].text(8, 12, 28), "war /r c:\\doors\\dorinfo1.def");
  EXPECT_EQ(s[2].text(8, 16, 4), "exit");
  EXPECT_EQ(s[2].attrAt(8, 16), 0x0F);
  EXPECT_EQ(s[2].text(23, 23, 35), "Press Return to Return to main menu");
  EXPECT_EQ(differences(s[2], s[3]), "");
  EXPECT_EQ(ts.processes.runs.size(), 2u);
}

TEST_F(DoorViewTest, ALongCommandRunsOverTheFrameOntoTheNextRow) {
  DoorRecord door = sampleDoor();
  std::string longLine;
  // A repeating alphabet, so a shifted or missing character shows in the comparison.
  for (int i = 0; i < 100; ++i) longLine.push_back(static_cast<char>('a' + i % 26));
  assignText(door.commands[1], longLine);
  runView(door, "Return Snapshot Return");
  const Shot& s = shots().at(0);
  EXPECT_EQ(s.text(8, 11, 73), longLine.substr(0, 73));  // over the frame at column 74, to column 80
  // The rest goes on at column 1 of row 12, where command 3 starts again at column 8.
  EXPECT_EQ(s.text(1, 12, 7), longLine.substr(73, 7));
  EXPECT_EQ(s.text(8, 12, 28), "war /r c:\\doors\\dorinfo1.def");
  // Command 3 is 28 characters long and ends at column 35, and the overrun ended at column 27, so
  // the row is blank from column 36.
  EXPECT_EQ(s.text(36, 12, 38), std::string(38, ' '));
}

TEST_F(DoorViewTest, HelpOnBothViewScreens) {
  // The first Return closes the help and the second leaves the settings, so the last three
  // snapshots show the command view.
  runView(sampleDoor(), "Snapshot F1 Snapshot Return Snapshot Return Snapshot \"H\" Snapshot \"x\" Snapshot Return");
  const auto& s = shots();
  ASSERT_EQ(s.size(), 6u);
  expectHelpShown(s[1], help::kView);
  EXPECT_EQ(s[1].cursorColumn, 1);
  EXPECT_EQ(s[1].cursorRow, 1);
  // Return closed the help and did nothing else: the settings screen still waits.
  EXPECT_EQ(differences(s[0], s[2]), "");
  EXPECT_EQ(s[2].cursorColumn, 1);
  EXPECT_EQ(s[2].cursorRow, 1);
  // On the command view "H" (Up) is ignored; F1 typed as ";" is not needed here.
  EXPECT_EQ(differences(s[3], s[4]), "");
}

}  // namespace
}  // namespace velgate
