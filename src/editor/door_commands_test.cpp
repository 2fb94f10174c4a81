#include "editor/door_commands.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "testkit/file_doubles.h"
#include "testkit/testkit.h"

namespace velgate {
namespace {

// ---------------------------------------------------------------- fixtures

// One door record written byte by byte from the record table (offsets,
// widths, little-endian numbers, counted texts padded with zero bytes), never
// by the code under test.
struct Golden {
  std::string bytes = std::string(1365, '\0');
  Golden& text(std::size_t offset, std::size_t capacity, std::string_view s) {
    EXPECT_LE(s.size(), capacity);
    bytes.replace(offset, capacity + 1, capacity + 1, '\0');
    bytes[offset] = static_cast<char>(s.size());
    bytes.replace(offset + 1, s.size(), s);
    return *this;
  }
  Golden& number(std::size_t offset, int v) {
    bytes[offset] = static_cast<char>(v & 0xFF);
    bytes[offset + 1] = static_cast<char>((v >> 8) & 0xFF);
    return *this;
  }
  Golden& byte(std::size_t offset, int v) {
    bytes[offset] = static_cast<char>(v);
    return *this;
  }
  Golden& name(std::string_view s) { return text(0, 8, s); }
  Golden& minWait(int v) { return number(9, v); }
  Golden& playLength(int v) { return number(11, v); }
  Golden& playsPerDay(int v) { return number(13, v); }
  Golden& timesOpened(int v) { return number(15, v); }
  Golden& statisticsName(std::string_view s) { return text(17, 20, s); }
  Golden& directExec(int v) { return byte(39, v); }
  Golden& doorMode(int v) { return byte(41, v); }
  Golden& outputFile(std::string_view s) { return text(42, 42, s); }
  Golden& command(int k, std::string_view s) { return text(85 + static_cast<std::size_t>(k - 1) * 128, 127, s); }
};

// A new door as F3 makes it: "New", 45, 15, 3, 0, PCB 12, c:\doors\dorinfo1.def.
Golden newDoor(std::string_view name) {
  return Golden{}.name(name).minWait(45).playLength(15).playsPerDay(3).doorMode(1).outputFile(
      "c:\\doors\\dorinfo1.def");
}

std::string joined(std::initializer_list<Golden> records) {
  std::string out;
  for (const Golden& g : records) out += g.bytes;
  return out;
}

struct CommandRun {
  int code = -1;
  std::string out, err;
};

struct Commands {
  testing::TestSystem ts;

  CommandRun run(std::vector<std::string> args, FileSystem* files = nullptr) {
    args.insert(args.begin(), "velconf");
    std::ostringstream out, err;
    CommandRun r;
    if (files) {
      System s = ts.withFiles(*files);
      r.code = runDoorCommand(s, args, out, err);
    } else {
      r.code = runDoorCommand(ts.system, args, out, err);
    }
    r.out = out.str();
    r.err = err.str();
    return r;
  }
  void writeDoors(const std::string& bytes) { testing::writeFile(ts.host("DOORS.LCK"), bytes); }
  std::string doors() { return testing::readFile(ts.host("DOORS.LCK")); }
  void writeFile(std::string_view name, std::string_view text) { testing::writeFile(ts.host(name), text); }
  std::string file(std::string_view name) { return testing::readFile(ts.host(name)); }
  bool exists(std::string_view name) { return testing::fileExists(ts.host(name)); }
};

// Every field used, with the upper half of the code page in the texts: the
// command of 127 bytes holds every byte from 80h to FEh, and FFh (a blank
// glyph) stands in the output file. é is 82h, ½ ABh, ░ B0h.
std::string everyFieldDatabase() {
  std::string upperHalf;
  for (int b = 0x80; b <= 0xFE; ++b) upperHalf.push_back(static_cast<char>(b));
  Golden full = Golden{}
                    .name("LORD2024")
                    .minWait(99)
                    .playLength(1)
                    .playsPerDay(42)
                    .timesOpened(32767)
                    .statisticsName("L\x82gende \xAB \"q\" \\ x")
                    .directExec(1)
                    .doorMode(4)
                    .outputFile("N:\\NODES\\\xFF\\CHAIN.TXT")
                    .command(1, "cd /srv/Doors/Lord")
                    .command(2, "./lord -N \"$NODE\" \\")
                    .command(4, upperHalf)
                    .command(10, "exit");
  EXPECT_EQ(upperHalf.size(), 127u);
  Golden odd = Golden{}
                   .name("GWAR23")
                   .minWait(45)
                   .playLength(15)
                   .playsPerDay(3)
                   .statisticsName("\xB0\xB1\xB2 Global War")
                   .directExec(2)
                   .doorMode(0)
                   .outputFile("C:\\DOORS\\PCBOARD.SYS");
  Golden plain = newDoor("NEW").doorMode(2).outputFile("C:\\DOORS\\").command(3, "war");
  Golden callinfo = newDoor("C1").doorMode(3);
  return joined({full, odd, plain, callinfo});
}

// ---------------------------------------------------------------- add, set, delete

TEST(DoorCommands, AddWritesTheNewDoorDefaultsAndTheValuesGiven) {
  Commands c;
  CommandRun r = c.run({"add", "lord", "--plays", "5", "--wait=10", "--minutes", "30", "--stats", "Légende ½",
                 "--exec", "yes", "--dropfile", "chain", "--output", "N:\\Chain.txt", "--command",
                 "cd /srv/Doors/Lord", "--command", "./lord -n"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, "");
  Golden lord = Golden{}
                    .name("LORD")
                    .minWait(10)
                    .playLength(30)
                    .playsPerDay(5)
                    .statisticsName("L\x82gende \xAB")
                    .directExec(1)
                    .doorMode(4)
                    .outputFile("N:\\Chain.txt")
                    .command(1, "cd /srv/Doors/Lord")
                    .command(2, "./lord -n");
  EXPECT_EQ(testing::hex(c.doors()), testing::hex(lord.bytes));

  // Only a name: the new-door defaults; a drop-file kind alone takes the
  // kind's usual file name in the default directory.
  EXPECT_EQ(c.run({"add", "Two"}).code, 0);
  EXPECT_EQ(c.run({"add", "THREE", "--dropfile", "CALLINFO"}).code, 0);
  EXPECT_EQ(testing::hex(c.doors()),
            testing::hex(joined({lord, newDoor("TWO"), newDoor("THREE").doorMode(3).outputFile(
                                                           "c:\\doors\\CALLINFO.BBS")})));
}

// A torn last record (a program killed while adding a door): a command that
// writes cuts it off and goes on, keeping every whole record and saying so in
// the run log; one that only reads refuses the database.
TEST(DoorCommands, ATornLastRecordIsCutOffByACommandThatWrites) {
  Commands c;
  const std::string one = joined({newDoor("ONE")});
  c.writeDoors(one + std::string(100, 'x'));
  EXPECT_EQ(c.run({"list"}).code, 100);
  EXPECT_EQ(c.doors().size(), one.size() + 100);
  CommandRun r = c.run({"add", "TWO"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(testing::hex(c.doors()), testing::hex(joined({newDoor("ONE"), newDoor("TWO")})));
  std::string log;
  for (const std::string& line : c.ts.logLines) log += line + "\n";
  EXPECT_NE(log.find("torn last record of 100 bytes"), std::string::npos) << log;
}

TEST(DoorCommands, SetChangesOnlyTheFieldsNamedAndDeleteRemovesOneDoor) {
  Commands c;
  c.writeDoors(joined({newDoor("ONE").timesOpened(77), newDoor("TWO").command(1, "a").command(2, "b")}));
  CommandRun r = c.run({"set", "two", "plays=9", "times-opened=0", "exec=yes", "command2=Run Me", "stats=Zwei"});
  EXPECT_EQ(r.code, 0) << r.err;
  Golden two = newDoor("TWO").playsPerDay(9).directExec(1).statisticsName("Zwei").command(1, "a").command(2, "Run Me");
  EXPECT_EQ(testing::hex(c.doors()), testing::hex(joined({newDoor("ONE").timesOpened(77), two})));

  // command= given again and again makes the whole list anew; dropfile follows
  // with the output file's name; a rename keeps the count.
  r = c.run({"set", "ONE", "command=x", "command=y", "dropfile=PCB14", "name=UNO"});
  EXPECT_EQ(r.code, 0) << r.err;
  Golden uno = newDoor("UNO").timesOpened(77).doorMode(0).outputFile("c:\\doors\\PCBOARD.SYS").command(1, "x").command(
      2, "y");
  EXPECT_EQ(testing::hex(c.doors()), testing::hex(joined({uno, two})));

  EXPECT_EQ(c.run({"delete", "uno"}).code, 0);
  EXPECT_EQ(testing::hex(c.doors()), testing::hex(two.bytes));
  EXPECT_FALSE(c.exists("Doors.$$$"));
  // The last door too: an empty database is a valid one.
  EXPECT_EQ(c.run({"delete", "TWO"}).code, 0);
  EXPECT_EQ(c.doors(), "");
}

// The editor's sample door is stored as "Gwar23": commands find it in any
// letter case, and a change stores its name in capitals as the form does. A
// door stored in capitals is taken before one that differs in case.
TEST(DoorCommands, NamesAreFoundInAnyLetterCase) {
  Commands c;
  c.writeDoors(joined({newDoor("Gwar23"), newDoor("Lord"), newDoor("LORD")}));
  EXPECT_EQ(c.run({"set", "GWAR23", "plays=4"}).code, 0);
  EXPECT_EQ(c.run({"set", "lord", "plays=5"}).code, 0);
  EXPECT_EQ(testing::hex(c.doors()), testing::hex(joined({newDoor("GWAR23").playsPerDay(4), newDoor("Lord"),
                                                           newDoor("LORD").playsPerDay(5)})));
  EXPECT_EQ(c.run({"add", "gwar23"}).code, 1);
}

// ---------------------------------------------------------------- refused

// Bad values and bad command lines: the exit code, a message naming the door,
// the field and the rule, and the database exactly as it was.
TEST(DoorCommands, BadValuesAreRefusedAndNothingIsWritten) {
  const std::string tooLongCommand(128, 'x');
  std::vector<std::string> elevenCommands = {"add", "NEW"};
  for (int i = 0; i < 11; ++i) elevenCommands.insert(elevenCommands.end(), {"--command", "x"});
  struct Case {
    std::vector<std::string> args;
    int code;
    std::vector<std::string> message;  // the parts the message must hold
  };
  const std::vector<Case> cases = {
      {{"add", "lord!"}, 2, {"lord!", "name", "letters and digits"}},
      {{"add", "NINELETTR"}, 2, {"NINELETTR", "name", "1 to 8 letters and digits"}},
      {{"add", "NEW", "--plays", "0"}, 2, {"door NEW", "plays", "0 is not a number from 1 to 99", "nothing was written"}},
      {{"add", "NEW", "--plays", "100"}, 2, {"door NEW", "plays", "from 1 to 99"}},
      {{"add", "NEW", "--wait", "ten"}, 2, {"door NEW", "wait", "\"ten\" is not a number from 1 to 99"}},
      {{"add", "NEW", "--minutes", "-5"}, 2, {"door NEW", "minutes", "not a number from 1 to 99"}},
      {{"add", "NEW", "--times-opened", "32768"}, 2, {"door NEW", "times-opened", "from 0 to 32767"}},
      {{"add", "NEW", "--stats", std::string(21, 's')}, 2, {"door NEW", "stats", "21 characters", "20"}},
      {{"add", "NEW", "--output", "C:\\MY DOORS\\"}, 2, {"door NEW", "output", "blank"}},
      {{"add", "NEW", "--output", std::string(43, 'o')}, 2, {"door NEW", "output", "43 characters", "42"}},
      {{"add", "NEW", "--exec", "maybe"}, 2, {"door NEW", "exec", "yes or no"}},
      {{"add", "NEW", "--dropfile", "WWIV"}, 2, {"door NEW", "dropfile", "DORINFO, CALLINFO, CHAIN, PCB12, PCB14"}},
      {elevenCommands, 2, {"door NEW", "command", "11 command lines, at most 10"}},
      {{"add", "NEW", "--command", tooLongCommand}, 2, {"door NEW", "command", "128 characters", "127"}},
      {{"add", "NEW", "--command", "echo a\recho b"}, 2, {"door NEW", "command", "control character"}},
      {{"add", "NEW", "--stats", "\xFF\xFE"}, 2, {"door NEW", "stats", "UTF-8"}},
      {{"add", "NEW", "--stats", "5 \xE2\x82\xAC"}, 2, {"door NEW", "stats", "code page 437"}},  // €
      {{"add", "NEW", "--colour", "red"}, 2, {"unknown option --colour"}},
      {{"add", "NEW", "--plays"}, 2, {"--plays needs a value"}},
      {{"add", "ONE"}, 1, {"ONE", "already"}},
      {{"set", "NONE", "plays=3"}, 1, {"no door NONE"}},
      {{"set", "ONE", "plays=0"}, 2, {"door ONE", "plays", "from 1 to 99"}},
      {{"set", "ONE", "plays"}, 2, {"plays is not FIELD=VALUE"}},
      {{"set", "ONE", "colour=red"}, 2, {"no field colour"}},
      {{"set", "ONE", "command11=x"}, 2, {"no field command11"}},
      {{"set", "ONE", "name=TWO"}, 1, {"door ONE", "TWO", "already"}},
      {{"set", "ONE", "name=a.b"}, 2, {"door ONE", "name", "letters and digits"}},
      {{"set", "ONE"}, 2, {"FIELD=VALUE"}},
      {{"delete", "NONE"}, 1, {"no door NONE"}},
      {{"delete"}, 2, {"delete takes one door name"}},
      {{"show", "NONE"}, 1, {"no door NONE"}},
      {{"list", "extra"}, 2, {"list takes no door name"}},
      {{"frobnicate"}, 2, {"unknown command frobnicate"}},
      {{"import", "missing.json", "--merge"}, 1, {"missing.json", "no such file"}},
      {{"import", "doors.json"}, 2, {"--replace", "--merge"}},
      {{"import", "doors.json", "--replace", "--merge"}, 2, {"not both"}},
      {{"export", "doors.lck"}, 2, {"would write over the door database"}},
  };
  for (const Case& k : cases) {
    std::string line;
    for (const std::string& a : k.args) line += a + " ";
    SCOPED_TRACE(line);
    Commands c;
    const std::string before = joined({newDoor("ONE"), newDoor("TWO")});
    c.writeDoors(before);
    c.writeFile("doors.json", "[]");
    CommandRun r = c.run(k.args);
    EXPECT_EQ(r.code, k.code);
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(r.err.starts_with("velconf: ")) << r.err;
    for (const std::string& part : k.message) EXPECT_NE(r.err.find(part), std::string::npos) << r.err;
    EXPECT_EQ(c.doors(), before);
    EXPECT_FALSE(c.exists("Doors.$$$"));
  }
}

// A door file with one bad door among good ones writes nothing, whichever way
// it is imported; the message gives the door's place in the file and its name.
TEST(DoorCommands, AnImportWithOneBadDoorWritesNothing) {
  struct Case {
    const char* what;
    std::string file;
    std::vector<std::string> message;
  };
  const std::string good = R"({"name": "A"}, )";
  const std::vector<Case> cases = {
      {"a number out of range", "[" + good + R"({"name": "B", "playsPerDay": 100}, {"name": "C"}])",
       {"doors.json", "door 2 (B)", "playsPerDay", "from 1 to 99"}},
      {"a number that is not whole", "[" + good + R"({"name": "B", "minWait": 4.5}])", {"door 2 (B)", "minWait"}},
      {"a text where a number goes", "[" + good + R"({"name": "B", "playLength": "15"}])", {"door 2 (B)", "playLength"}},
      {"a bad name", "[" + good + R"({"name": "B-1"}])", {"door 2 (B-1)", "name", "letters and digits"}},
      {"no name", "[" + good + R"({"playsPerDay": 3}])", {"door 2", "name", "missing"}},
      {"a name twice", "[" + good + R"({"name": "a"}])", {"door 2 (A)", "name", "earlier door"}},
      {"a field that does not exist", "[" + good + R"({"name": "B", "plays": 3}])", {"door 2 (B)", "plays", "no such field"}},
      {"eleven commands", "[" + good + R"({"name": "B", "commands": ["1","2","3","4","5","6","7","8","9","10","11"]}])",
       {"door 2 (B)", "commands", "11 command lines, at most 10"}},
      {"a command with a line end", "[" + good + R"({"name": "B", "commands": ["a\nb"]}])",
       {"door 2 (B)", "command 1", "control character"}},
      {"a character the code page lacks", "[" + good + R"({"name": "B", "statisticsName": "\u20ac"}])",
       {"door 2 (B)", "statisticsName", "code page 437"}},
      {"a blank in the output file", "[" + good + R"({"name": "B", "outputFile": "C:\\A B"}])",
       {"door 2 (B)", "outputFile", "blank"}},
      {"doorMode out of range", "[" + good + R"({"name": "B", "doorMode": 5}])", {"door 2 (B)", "doorMode", "0 to 4"}},
      {"a count below zero", "[" + good + R"({"name": "B", "timesOpened": -1}])", {"door 2 (B)", "timesOpened"}},
      {"not JSON", "[" + good + R"({"name": "B",}])", {"doors.json", "line 1, column", "member name expected"}},
      {"not an array", R"({"name": "A"})", {"line 1, column 1", "array of doors"}},
      {"cut short", "[" + good, {"line 1", "door object expected"}},
      {"something after the array", "[" + good + R"({"name": "B"}] x)", {"after the end"}},
  };
  for (const Case& k : cases) {
    for (const char* how : {"--replace", "--merge"}) {
      SCOPED_TRACE(std::string(k.what) + " " + how);
      Commands c;
      const std::string before = joined({newDoor("ONE"), newDoor("TWO")});
      c.writeDoors(before);
      c.writeFile("doors.json", k.file);
      CommandRun r = c.run({"import", "doors.json", how});
      EXPECT_EQ(r.code, 2);
      for (const std::string& part : k.message) EXPECT_NE(r.err.find(part), std::string::npos) << r.err;
      EXPECT_NE(r.err.find("nothing was written"), std::string::npos) << r.err;
      EXPECT_EQ(c.doors(), before);
      EXPECT_FALSE(c.exists("Doors.$$$"));
    }
  }
}

// A failure while the new database is written or put in place leaves the old
// one, whole, and no temporary file.
TEST(DoorCommands, AFailingWriteLeavesTheDatabaseAsItWas) {
  struct Case {
    const char* what;
    std::function<void(testing::FaultyFileSystem&)> arm;
    std::vector<std::string> args;
    int code;
  };
  const std::vector<Case> cases = {
      {"a full disk during an import", [](auto& f) { f.diskFullAfter(2000, "Doors.$$$"); },
       {"import", "doors.json", "--replace"}, 101},
      {"a refused rename after an import", [](auto& f) { f.refuseRename("Doors.$$$"); },
       {"import", "doors.json", "--merge"}, 5},
      {"a refused rename after a deletion", [](auto& f) { f.refuseRename("Doors.$$$"); }, {"delete", "ONE"}, 5},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    Commands c;
    const std::string before = joined({newDoor("ONE"), newDoor("TWO")});
    c.writeDoors(before);
    c.writeFile("doors.json", R"([{"name": "A"}, {"name": "B"}, {"name": "C"}])");
    testing::FaultyFileSystem faulty(c.ts.files);
    k.arm(faulty);
    CommandRun r = c.run(k.args, &faulty);
    EXPECT_EQ(r.code, k.code);
    EXPECT_NE(r.err.find("Runtime error " + std::to_string(k.code) + " at "), std::string::npos) << r.err;
    EXPECT_EQ(c.doors(), before);
    EXPECT_FALSE(c.exists("Doors.$$$"));
  }
}

// ---------------------------------------------------------------- export, import

TEST(DoorCommands, ExportThenImportGivesTheDatabaseByteForByte) {
  Commands c;
  const std::string database = everyFieldDatabase();
  c.writeDoors(database);
  CommandRun r = c.run({"export", "doors.json"});
  ASSERT_EQ(r.code, 0) << r.err;
  const std::string json = c.file("doors.json");
  EXPECT_FALSE(c.exists("doors.json.$$$"));

  // The texts as the terminal draws them; a stored value the form shows as
  // Autoexec without being 1 stays the number it is.
  for (std::string_view part : {R"("name": "LORD2024")", R"("statisticsName": "Légende ½ \"q\" \\ x")",
                                R"("outputFile": "N:\\NODES\\)" "\u00a0" R"(\\CHAIN.TXT")",
                                R"("doorMode": "CHAIN")", R"("directExec": true)", R"("timesOpened": 32767)",
                                R"("statisticsName": "░▒▓ Global War")", R"("directExec": 2)", R"("doorMode": "PCB14")",
                                R"("doorMode": "DORINFO")", R"("doorMode": "CALLINFO")", R"("commands": [])",
                                R"("./lord -N \"$NODE\" \\")"})
    EXPECT_NE(json.find(part), std::string::npos) << part << "\n" << json;
  // Standard output carries the same text.
  EXPECT_EQ(c.run({"export", "--json"}).out, json);
  EXPECT_EQ(c.run({"list", "--json"}).out, json);

  // Into an empty directory, and over another database.
  testing::writeFile(c.ts.host("DOORS.LCK"), "");
  r = c.run({"import", "doors.json"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(testing::hex(c.doors()), testing::hex(database));
  c.writeDoors(joined({newDoor("OTHER")}));
  ASSERT_EQ(c.run({"import", "--replace", "doors.json"}).code, 0);
  EXPECT_EQ(testing::hex(c.doors()), testing::hex(database));
  // Merged over itself, nothing changes either.
  ASSERT_EQ(c.run({"import", "doors.json", "--merge"}).code, 0);
  EXPECT_EQ(testing::hex(c.doors()), testing::hex(database));
}

// A door file written by hand: escapes, a byte-order mark, fields left out.
TEST(DoorCommands, ImportTakesHandWrittenDoorFiles) {
  Commands c;
  c.writeFile("doors.json",
              "\xEF\xBB\xBF[\r\n {\"name\": \"lord\", \"statisticsName\": \"L\\u00e9gende \\ud83d\\ude00\"},\n"
              " {\"name\": \"tw2\", \"directExec\": false, \"doorMode\": \"dorinfo\", \"doorMode2\": 1}]");
  CommandRun r = c.run({"import", "doors.json"});
  EXPECT_EQ(r.code, 2);  // an emoji is no character of the code page
  EXPECT_NE(r.err.find("door 1 (lord)"), std::string::npos) << r.err;
  EXPECT_FALSE(c.exists("DOORS.LCK"));  // none made for a file that is refused

  c.writeFile("doors.json",
              "\xEF\xBB\xBF[\r\n {\"name\": \"lord\", \"statisticsName\": \"L\\u00e9gende\\t\"},\n"
              " {\"name\": \"tw2\", \"directExec\": true, \"doorMode\": \"dorinfo\", \"commands\": [\"\", \"b\"]}]");
  r = c.run({"import", "doors.json"});
  EXPECT_EQ(r.code, 2);  // a tab is a control character
  EXPECT_NE(r.err.find("statisticsName"), std::string::npos) << r.err;

  c.writeFile("doors.json",
              "\xEF\xBB\xBF[\r\n {\"name\": \"lord\", \"statisticsName\": \"L\\u00e9gende\"},\n"
              " {\"name\": \"tw2\", \"directExec\": true, \"doorMode\": \"dorinfo\", \"commands\": [\"\", \"b\"]}]");
  r = c.run({"import", "doors.json"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(testing::hex(c.doors()),
            testing::hex(joined({newDoor("LORD").statisticsName("L\x82gende"),
                                 newDoor("TW2").directExec(1).doorMode(2).command(2, "b")})));
}

// --merge updates doors by name and keeps what the file leaves out (the
// count above all); new doors go to the end; --replace makes the database the
// file's doors, in the file's order.
TEST(DoorCommands, MergeAndReplace) {
  Commands c;
  const Golden one = newDoor("ONE").timesOpened(500).command(1, "one");
  c.writeDoors(joined({one, newDoor("Two").timesOpened(7).statisticsName("two"), newDoor("THREE")}));
  c.writeFile("doors.json", R"([{"name": "NEW", "playsPerDay": 9},
                                {"name": "TWO", "minWait": 5, "commands": ["b"]}])");
  ASSERT_EQ(c.run({"import", "doors.json", "--merge"}).code, 0);
  const Golden two = newDoor("TWO").timesOpened(7).statisticsName("two").minWait(5).command(1, "b");
  EXPECT_EQ(testing::hex(c.doors()), testing::hex(joined({one, two, newDoor("THREE"), newDoor("NEW").playsPerDay(9)})));

  ASSERT_EQ(c.run({"import", "doors.json", "--replace"}).code, 0);
  EXPECT_EQ(testing::hex(c.doors()),
            testing::hex(joined({newDoor("NEW").playsPerDay(9), newDoor("TWO").minWait(5).command(1, "b")})));

  c.writeFile("doors.json", "[]");
  ASSERT_EQ(c.run({"import", "doors.json", "--replace"}).code, 0);
  EXPECT_EQ(c.doors(), "");
}

// ---------------------------------------------------------------- list, show

TEST(DoorCommands, ListAndShow) {
  Commands c;
  EXPECT_EQ(c.run({"list"}).code, 1);  // no database: nothing is created
  EXPECT_FALSE(c.exists("DOORS.LCK"));
  c.writeDoors(joined({newDoor("LORD").timesOpened(1234).directExec(1).doorMode(4).outputFile("N:\\CHAIN.TXT"),
                       newDoor("Gwar23").statisticsName("Global War \x82").doorMode(9).command(10, "Exit")}));
  CommandRun r = c.run({"list"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out,
            "NAME     PLAYS WAIT MINUTES OPENED DROPFILE EXEC OUTPUT\n"
            "LORD         3   45      15   1234 CHAIN    yes  N:\\CHAIN.TXT\n"
            "Gwar23       3   45      15      0 9        no   c:\\doors\\dorinfo1.def\n");
  r = c.run({"show", "gwar23"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out,
            "name           Gwar23\n"
            "minWait        45\n"
            "playLength     15\n"
            "playsPerDay    3\n"
            "timesOpened    0\n"
            "statisticsName Global War é\n"
            "directExec     no\n"
            "doorMode       9\n"
            "outputFile     c:\\doors\\dorinfo1.def\n"
            "command1       \n"
            "command2       \n"
            "command3       \n"
            "command4       \n"
            "command5       \n"
            "command6       \n"
            "command7       \n"
            "command8       \n"
            "command9       \n"
            "command10      Exit\n");
  r = c.run({"show", "--json", "LORD"});
  EXPECT_EQ(r.out,
            "{\n"
            "  \"name\": \"LORD\",\n"
            "  \"minWait\": 45,\n"
            "  \"playLength\": 15,\n"
            "  \"playsPerDay\": 3,\n"
            "  \"timesOpened\": 1234,\n"
            "  \"statisticsName\": \"\",\n"
            "  \"directExec\": true,\n"
            "  \"doorMode\": \"CHAIN\",\n"
            "  \"outputFile\": \"N:\\\\CHAIN.TXT\",\n"
            "  \"commands\": []\n"
            "}\n");
  // A door file of a database whose door mode is none of the five is refused
  // on the way back: the runner could not write its drop file.
  ASSERT_EQ(c.run({"export", "doors.json"}).code, 0);
  r = c.run({"import", "doors.json", "--merge"});
  EXPECT_EQ(r.code, 2);
  EXPECT_NE(r.err.find("door 2 (Gwar23): doorMode: 9 is not a number from 0 to 4"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace velgate
