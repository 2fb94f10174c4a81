/*
 * Feeds scripted keys to the two keyboard reads and checks the result, the screen and the keys
 * left over. A trailing "z" in the scripts shows that reading stops at the deciding key.
 */
#include "installer/install_input.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/key_script.h"
#include "testkit/testkit.h"

namespace velgate {
namespace {

using testing::TestSystem;

TEST(AskYesNo, TakesTheFirstAnswerKeyAndPassesOverTheRest) {
  struct Case {
    const char* script;
    bool answer;
  };
  const Case cases[] = {
      {"\"Y\"", true},
      {"\"y\"", true},
      {"Return", true},
      {"\"N\"", false},
      {"\"n\"", false},
      {"\"x\" Space Esc \"1\" \"n\"", false},
      // Alt+2 and Alt+F7 arrive as 0 and the scan codes of "y" and "n": no answer.
      {"0x00 Ahead 0x79 0x00 Ahead 0x6E \"N\"", false},
      {"F1 Down \"y\"", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    TestSystem ts;
    ts.console.keys().append(parseKeyScript(std::string(c.script) + " \"z\""));
    EXPECT_EQ(askYesNo(ts.system), c.answer);
    // One key left means that the answer key was the last one taken.
    EXPECT_EQ(ts.console.keys().pending(), 1u) << "reads on after the answer";
    EXPECT_EQ(ts.screenRow(1), "") << "echoes a key";
  }
}

TEST(ReadConsoleLine, EchoesWhatIsTypedAndEndsTheLineAtReturn) {
  TestSystem ts;
  TextScreen& screen = ts.console.screen();
  screen.setTextAttr(0x0F);
  screen.gotoXY(30, 16);
  // "abc" less one character plus "d" makes "abd". F3 and Up are two-byte keys and CtrlA lies
  // below 0x20, so none of them adds to the line.
  ts.console.keys().append(parseKeyScript("\"abc\" Backspace \"d\" F3 Up CtrlA Return \"z\""));
  EXPECT_EQ(readConsoleLine(ts.system), "abd");
  // Starting at column 30, the "d" lands in column 32 where the "c" was erased.
  EXPECT_EQ(ts.screenRow(16), std::string(29, ' ') + "abd");
  EXPECT_EQ(screen.attrAt(32, 16), 0x0F);
  EXPECT_EQ(screen.charAt(33, 16), ' ');
  // The echoed CR LF moves from row 16 to the start of row 17.
  EXPECT_EQ(screen.cursorColumn(), 1);
  EXPECT_EQ(screen.cursorRow(), 17);
  EXPECT_EQ(ts.console.keys().pending(), 1u);
}

TEST(ReadConsoleLine, EscTakesTheWholeLineBackAndTheLineHasALimit) {
  TestSystem ts;
  ts.console.keys().append(parseKeyScript("\"wrong\" Esc \"ok\" Return"));
  EXPECT_EQ(readConsoleLine(ts.system), "ok");
  EXPECT_EQ(ts.screenRow(1), "ok");

  // 130 characters are typed and the last 4 dropped, but Return still ends the full line.
  ts.console.keys().append(parseKeyScript("\"" + std::string(kConsoleLineMax + 4, 'k') + "\" Return"));
  EXPECT_EQ(readConsoleLine(ts.system), std::string(kConsoleLineMax, 'k'));
}

}  // namespace
}  // namespace velgate
