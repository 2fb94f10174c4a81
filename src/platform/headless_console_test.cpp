#include "platform/headless_console.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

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
  EXPECT_TRUE(keys.keyPressed());
  EXPECT_EQ(keys.readKey(), 'a');
  EXPECT_EQ(keys.readKey(), 0);
  EXPECT_EQ(keys.readKey(), 59);
  EXPECT_FALSE(keys.keyPressed());
  EXPECT_THROW(keys.readKey(), KeyScriptExhausted);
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

}  // namespace
}  // namespace velgate
