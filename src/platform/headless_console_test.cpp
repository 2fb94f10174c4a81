#include "platform/headless_console.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <ostream>
#include <string>

#include "platform/key_script.h"

#include "testkit/testkit.h"

namespace velgate {
namespace {

using namespace std::string_literals;

std::string lineOf(const std::string& text, int index) {
  std::size_t start = 0;
  for (int i = 0; i < index; ++i) start = text.find('\n', start) + 1;
  return text.substr(start, text.find('\n', start) - start);
}

TEST(ScreenDumpTest, HasTheRowsTheAttributesAndTheCursor) {
  TextScreen s;
  s.putCell(1, 1, 0xC9, 0x1A);  // ╔
  s.putCell(2, 1, 'A', 0x9F);
  s.putCell(80, 1, 0x01, 0x07);  // ☺
  s.putCell(3, 2, 0x00, 0x70);   // NUL draws as a blank
  s.gotoXY(7, 12);
  s.setCursorVisible(false);
  std::string dump = screenDump(s);

  std::string row1 = "\xE2\x95\x94"s + "A" + std::string(77, ' ') + "\xE2\x98\xBA";
  EXPECT_EQ(lineOf(dump, 0), row1);
  EXPECT_EQ(lineOf(dump, 1), std::string(80, ' '));
  EXPECT_EQ(lineOf(dump, 24), std::string(80, ' '));  // trailing blanks kept
  EXPECT_EQ(lineOf(dump, 25), "--- attributes ---");
  std::string attrs1 = "1A9F";
  for (int i = 0; i < 78; ++i) attrs1 += "07";
  EXPECT_EQ(lineOf(dump, 26), attrs1);
  std::string attrs2 = "0707" "70";
  for (int i = 0; i < 77; ++i) attrs2 += "07";
  EXPECT_EQ(lineOf(dump, 27), attrs2);
  std::string plain;
  for (int i = 0; i < 80; ++i) plain += "07";
  EXPECT_EQ(lineOf(dump, 50), plain);
  EXPECT_EQ(lineOf(dump, 51), "--- cursor 7 12 hidden ---");
  EXPECT_EQ(dump.back(), '\n');
  EXPECT_EQ(dump.substr(dump.size() - 2), "-\n");  // nothing after the cursor line
}

TEST(ScreenDumpTest, CursorLineShowsScreenCoordinatesAndVisibility) {
  TextScreen s;
  s.setWindow(10, 5, 30, 8);
  s.gotoXY(2, 3);
  EXPECT_EQ(lineOf(screenDump(s), 51), "--- cursor 11 7 visible ---");
}

TEST(HeadlessConsoleTest, FinishWritesTheDumpFile) {
  testing::TempDir dir;
  HeadlessConsole console(dir / "screen.txt");
  console.screen().write("Hello");
  console.finish();
  std::string dump = testing::readFile(dir / "screen.txt");
  EXPECT_EQ(dump, screenDump(console.screen()));
  EXPECT_EQ(lineOf(dump, 0).substr(0, 6), "Hello ");
}

TEST(HeadlessConsoleTest, WithoutADumpPathFinishWritesNothing) {
  HeadlessConsole console;
  EXPECT_NO_THROW(console.finish());
}

TEST(HeadlessConsoleTest, CountsSpeakerBeepsAndBells) {
  HeadlessConsole console;
  console.beep();
  console.screen().write("\a");
  EXPECT_EQ(console.beeps(), 2);
}

TEST(ScriptKeyboardTest, HandsOutTheBytesThenRunsOut) {
  ScriptKeyboard keys;
  keys.push("a");
  keys.pushExtended(59);
  EXPECT_EQ(keys.pending(), 3u);
  keys.waitForKey();
  EXPECT_TRUE(keys.keyPressed());
  EXPECT_EQ(keys.readKey(), 'a');
  EXPECT_EQ(keys.readKey(), 0);
  EXPECT_EQ(keys.readKey(), 59);
  EXPECT_FALSE(keys.keyPressed());
  EXPECT_THROW(keys.readKey(), KeyScriptExhausted);
}

// A program's use of the keyboard, one letter an action: r reads a byte (its
// value is noted), d discards the waiting bytes as the screens do (their
// count), p tests for a waiting key (y or n), w waits for a key. "end" is noted
// when the script runs out, and ends the run.
std::string drive(Keyboard& keys, std::string_view actions) {
  std::string out;
  auto note = [&](const std::string& s) { out += (out.empty() ? "" : " ") + s; };
  try {
    for (char a : actions) {
      if (a == 'r') {
        note(std::to_string(keys.readKey()));
      } else if (a == 'd') {
        int n = 0;
        while (keys.keyPressed()) {
          keys.readKey();
          ++n;
        }
        note("d" + std::to_string(n));
      } else if (a == 'p') {
        note(keys.keyPressed() ? "y" : "n");
      } else if (a == 'w') {
        keys.waitForKey();
        note("w");
      }
    }
  } catch (const KeyScriptExhausted& e) {
    note("end");
    EXPECT_STREQ(e.what(), "Key script ended");
  }
  return out;
}

struct ArrivalCase {
  const char* script;
  const char* actions;
  const char* seen;
};

void PrintTo(const ArrivalCase& c, std::ostream* os) { *os << c.script << " / " << c.actions; }

class ScriptArrivalTest : public ::testing::TestWithParam<ArrivalCase> {};

TEST_P(ScriptArrivalTest, KeysArriveAsTyped) {
  const ArrivalCase& c = GetParam();
  ScriptKeyboard keys;
  keys.append(parseKeyScript(c.script));
  EXPECT_EQ(drive(keys, c.actions), c.seen) << c.script << " / " << c.actions;
}

INSTANTIATE_TEST_SUITE_P(
    Scripts, ScriptArrivalTest,
    ::testing::Values(
        // a key arrives only when the program waits, so discards keep the rest
        ArrivalCase{"\"abc\"", "drdrdrr", "d0 97 d0 98 d0 99 end"},
        ArrivalCase{"\"a\"", "pprp", "n n 97 n"},
        // waiting for a key brings one key, and only when none is waiting
        ArrivalCase{"\"ab\"", "pwpwrdr", "n w y w 97 d0 98"},
        ArrivalCase{"", "pdw", "n d0 end"},
        // the two bytes of an extended key arrive together: a discard after the
        // 0 drops the scan code and nothing else
        ArrivalCase{"F1 \"a\"", "rdr", "0 d1 97"},
        ArrivalCase{"F1 F2", "rprprr", "0 y 59 n 0 60"},
        ArrivalCase{"\"a\" F3", "rrpd", "97 0 y d1"},
        // typed ahead: arrives with the key before it, and a discard drops
        // exactly those keys
        ArrivalCase{"Return Ahead \"xy\" F1", "rdrpdr", "13 d2 0 y d1 end"},
        ArrivalCase{"Return Ahead \"xy\" F1", "rrrrr", "13 120 121 0 59"},
        ArrivalCase{"\"a\" Ahead F2 \"b\"", "rdr", "97 d2 98"},
        ArrivalCase{"\"a\" Ahead \"b\" \"c\" Ahead \"d\"", "rdrpd", "97 d1 99 y d1"},
        // typed ahead at the start: waiting from the first call
        ArrivalCase{"Ahead \"ab\" \"c\"", "pdr", "y d2 99"},
        ArrivalCase{"Ahead F10 \"c\"", "rrpr", "0 68 n 99"},
        // snapshot marks hold no key
        ArrivalCase{"Snapshot \"a\" Snapshot", "prr", "n 97 end"}));

TEST(ScriptKeyboardTest, PushedKeysArriveOneByOne) {
  ScriptKeyboard keys;
  keys.push("ab");
  keys.pushExtended(scan::kF5);
  EXPECT_EQ(drive(keys, "drdrdrdr"), "d0 97 d0 98 d0 0 d1 end");
}

TEST(ScriptKeyboardTest, AheadBehindKeysAlreadyReadIsWaitingAtOnce) {
  ScriptKeyboard keys;
  keys.push("a");
  EXPECT_EQ(keys.readKey(), 'a');
  keys.append(parseKeyScript("Ahead \"b\" \"c\""));
  EXPECT_EQ(keys.waiting(), 1u);
  EXPECT_EQ(keys.pending(), 2u);
  EXPECT_EQ(drive(keys, "pdr"), "y d1 99");
}

// The screen at each Snapshot is kept, and written beside the screen file.
TEST(HeadlessConsoleTest, SnapshotsShowTheScreenAtTheWaits) {
  testing::TempDir dir;
  HeadlessConsole console(dir / "screen.txt");
  console.keys().append(parseKeyScript("\"a\" Ahead \"b\" Snapshot \"c\" Snapshot Snapshot"));
  TextScreen& s = console.screen();
  Keyboard& keys = console.keyboard();
  s.write("one");
  EXPECT_EQ(keys.readKey(), 'a');
  s.write(" two");
  EXPECT_TRUE(keys.keyPressed());
  EXPECT_EQ(keys.readKey(), 'b');  // typed ahead: no wait, so no snapshot yet
  EXPECT_TRUE(console.snapshots().empty());
  s.write(" three");
  std::string atFirst = screenDump(s);
  EXPECT_FALSE(keys.keyPressed());  // a test is no wait
  EXPECT_TRUE(console.snapshots().empty());
  EXPECT_EQ(keys.readKey(), 'c');
  s.write(" four");
  s.gotoXY(5, 9);
  std::string atLast = screenDump(s);
  EXPECT_THROW(keys.readKey(), KeyScriptExhausted);

  ASSERT_EQ(console.snapshots().size(), 3u);
  EXPECT_EQ(lineOf(console.snapshots()[0], 0).substr(0, 15), "one two three  ");
  EXPECT_EQ(console.snapshots()[0], atFirst);
  EXPECT_EQ(console.snapshots()[1], atLast);
  EXPECT_EQ(console.snapshots()[2], atLast);
  EXPECT_EQ(lineOf(atLast, 51), "--- cursor 5 9 visible ---");
  EXPECT_EQ(testing::readFile(dir / "screen.txt.1"), atFirst);
  EXPECT_EQ(testing::readFile(dir / "screen.txt.2"), atLast);
  EXPECT_EQ(testing::readFile(dir / "screen.txt.3"), atLast);
  EXPECT_FALSE(testing::fileExists(dir / "screen.txt.4"));
  EXPECT_FALSE(testing::fileExists(dir / "screen.txt"));  // that one is written at the end
  console.finish();
  EXPECT_EQ(testing::readFile(dir / "screen.txt"), atLast);
}

TEST(HeadlessConsoleTest, SnapshotsWithoutAScreenFileAreOnlyKept) {
  testing::TempDir dir;
  HeadlessConsole console;
  console.keys().append(parseKeyScript("Snapshot \"a\""));
  console.screen().write("first");
  EXPECT_EQ(console.keyboard().readKey(), 'a');
  ASSERT_EQ(console.snapshots().size(), 1u);
  EXPECT_EQ(lineOf(console.snapshots()[0], 0).substr(0, 6), "first ");
}

TEST(HeadlessConsoleTest, ASnapshotThatCannotBeWrittenIsReportedAndTheRunGoesOn) {
  testing::TempDir dir;
  HeadlessConsole console(dir / "missing/screen.txt");
  console.keys().append(parseKeyScript("Snapshot \"a\""));
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(console.keyboard().readKey(), 'a');
  std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find(dir / "missing/screen.txt.1"), std::string::npos) << err;
  EXPECT_EQ(console.snapshots().size(), 1u);
}

struct StreamCase {
  std::string bytes;
  std::string text;
};

class StreamTextTest : public ::testing::TestWithParam<StreamCase> {};

TEST_P(StreamTextTest, IsPlainUtf8) { EXPECT_EQ(streamText(GetParam().bytes), GetParam().text); }

INSTANTIATE_TEST_SUITE_P(
    Bytes, StreamTextTest,
    ::testing::Values(StreamCase{"line\r\n", "line\n"}, StreamCase{"a\rb", "ab"}, StreamCase{"a\nb", "a\nb"},
                      StreamCase{"bell\a back\b nul"s + '\0', "bell back nul"},
                      StreamCase{"\xC9\xCD\xBB", "\xE2\x95\x94\xE2\x95\x90\xE2\x95\x97"},
                      StreamCase{"\x01\x1B\x7F", "\xE2\x98\xBA\xE2\x86\x90\xE2\x8C\x82"},
                      StreamCase{"\x84", "\xC3\xA4"}));

class FakeKeyboard final : public Keyboard {
 public:
  explicit FakeKeyboard(std::string* log) : log_(log) {}
  bool keyPressed() override { return false; }
  std::uint8_t readKey() override {
    log_->append("<key>");
    return 'k';
  }
  void waitForKey() override { log_->append("<wait>"); }

 private:
  std::string* log_;
};

TEST(StreamConsoleTest, EchoesConsoleWritesButNotBlockCopies) {
  std::string out;
  testing::TempDir dir;
  StreamConsole console(
      std::make_unique<FakeKeyboard>(&out), [&](std::string_view t) { out.append(t); },
      [&] { out.append("<flush>"); }, dir / "screen.txt");
  TextScreen& s = console.screen();
  s.writeLine("Velgate v1.0");
  s.videoBuffer()[0] = 'X';  // a status image copied into the buffer
  s.touch();
  s.gotoXY(10, 5);
  s.write("\xDA\xC4\xBF");
  EXPECT_EQ(console.keyboard().readKey(), 'k');
  console.finish();
  console.finish();
  EXPECT_EQ(out, "Velgate v1.0\n\xE2\x94\x8C\xE2\x94\x80\xE2\x94\x90<flush><key><flush>");
  EXPECT_EQ(testing::readFile(dir / "screen.txt"), screenDump(s));
}

// A child (a door) writes to the same standard output: it starts on a line of
// its own, not glued to the last value the program wrote.
TEST(StreamConsoleTest, AChildsOutputStartsOnANewLine) {
  std::string out;
  StreamConsole console(
      std::make_unique<FakeKeyboard>(&out), [&](std::string_view t) { out.append(t); },
      [&] { out.append("<flush>"); }, "");
  console.screen().write("Time Opened : 1");
  console.suspend();
  console.resume();
  console.suspend();  // the line is already ended
  EXPECT_EQ(out, "Time Opened : 1\n<flush><flush>");
}

TEST(StreamConsoleTest, ShowsTheOutputBeforeWaitingForAKey) {
  std::string out;
  StreamConsole console(
      std::make_unique<FakeKeyboard>(&out), [&](std::string_view t) { out.append(t); },
      [&] { out.append("<flush>"); }, "");
  console.screen().write("Press a key");
  console.keyboard().waitForKey();
  EXPECT_EQ(out, "Press a key<flush><wait>");
}

TEST(DescriptorKeyboardTest, ReadsBytesUntilTheEndOfTheInput) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  DescriptorKeyboard keys(fds[0]);
  EXPECT_FALSE(keys.keyPressed());
  ASSERT_EQ(::write(fds[1], "q\r", 2), 2);
  ::close(fds[1]);
  EXPECT_TRUE(keys.keyPressed());
  EXPECT_EQ(keys.readKey(), 'q');
  EXPECT_EQ(keys.readKey(), '\r');
  EXPECT_FALSE(keys.keyPressed());
  EXPECT_THROW(keys.readKey(), KeyScriptExhausted);
  ::close(fds[0]);
}

TEST(DescriptorKeyboardTest, WaitingLeavesTheKeyUnread) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  DescriptorKeyboard keys(fds[0]);
  ASSERT_EQ(::write(fds[1], "z", 1), 1);
  keys.waitForKey();
  keys.waitForKey();
  EXPECT_TRUE(keys.keyPressed());
  EXPECT_EQ(keys.readKey(), 'z');
  ::close(fds[1]);
  EXPECT_THROW(keys.waitForKey(), KeyScriptExhausted);
  ::close(fds[0]);
}

}  // namespace
}  // namespace velgate
