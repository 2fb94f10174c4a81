/*
 * Checks the caller's screen byte for byte and the FOSSIL calls that carry it, using a test line
 * that records every call with its function, value and port. makeState supplies one fixed caller,
 * door and entry, and two tables hold the banner these must give, plain and coloured. linesOf cuts
 * the recorded output back into lines for comparison. Tests that call showBanner directly skip the
 * opening of the port and read the local output; those that go through showGranted or showRefusal
 * also cover the carrier check, the drain and the pause.
 */
#include "runner/caller_output.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

#include "testkit/testkit.h"

namespace velgate {
namespace {

using velgate::testing::TestSystem;

// The FOSSIL function numbers under which a character is recorded: one for the modem, one for the
// local screen.
constexpr std::uint8_t kTransmit = 0x01, kLocal = 0x13;

RunState makeState(std::string_view name, bool graphics) {
  RunState s;
  // COM2 is FOSSIL port 1, the port number expected in the recorded calls below.
  s.comPort = 2;
  s.doorName = "GWAR23";
  s.caller.name = std::string(name);
  std::copy(name.begin(), name.end(), s.caller.rawName.begin());
  // 0x20 is the flag bit that makes graphics() true.
  s.caller.flags = graphics ? 0x20 : 0x00;
  s.door.name = "GWAR23";
  s.door.timesOpened = 123;
  s.door.minWait = 45;
  s.door.playLength = 15;
  s.door.playsPerDay = 3;
  // Must come before the fields below, since it replaces the whole entry.
  s.entry = DoorUserEntry::fresh(s.caller);
  s.entry.lastMonth = 12;
  s.entry.lastDay = 19;
  s.entry.lastHour = 21;
  s.entry.lastMinute = 7;
  s.entry.totalPlays = 12;
  s.entry.playsToday = 1;
  return s;
}

// The lines handed to the FOSSIL, each of which must end in CR LF.
std::vector<std::string> linesOf(const std::string& sent) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  // The search resumes behind each CR LF, so two in a row give an empty line, while the one at the
  // very end adds nothing.
  while (at < sent.size()) {
    std::size_t end = sent.find("\r\n", at);
    if (end == std::string::npos) {
      ADD_FAILURE() << "output does not end in CR LF: " << velgate::testing::hex(sent.substr(at));
      // Without a CR LF there is no end to cut at, and going on would compute a position from
      // npos.
      break;
    }
    lines.push_back(sent.substr(at, end - at));
    at = end + 2;
  }
  return lines;
}

// What the caller's screen shows of a line: the ANSI sequences (ESC [ parameters,
// then a final letter) take no room.
std::size_t visibleWidth(const std::string& line) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '\x1b' && i + 1 < line.size() && line[i + 1] == '[') {
      // Skips ESC and the bracket, then the parameters. The loop stops on the final letter and the
      // outer ++i steps over it, so ESC [ 3 2 m counts as nothing.
      i += 2;
      while (i < line.size() && !std::isalpha(static_cast<unsigned char>(line[i]))) ++i;
      continue;
    }
    // In code page 437 one byte is one column, frame characters included.
    ++n;
  }
  return n;
}

// These must stay above the two banners, which are built from them at start-up: objects in one
// source file are initialized in the order they are defined.
const std::string kDash33(33, '\xC4');
const std::string kDash67(67, '\xC4');

// John Smith, door GWAR23 opened 123 times, 45 minutes' wait, 15 minutes a play,
// last in on 19 December at 21:07 and 12 plays so far; now 20 December 2026.
const std::vector<std::string> kPlainBanner = {
    "",
    "     \xDA" + kDash67 + "\xBF",
    "     \xB3 Velgate v1.0                                                      \xB3",
    "     \xC3" + kDash33 + "\xC2" + kDash33 + "\xB4",
    "     \xB3  Name       : John Smith        \xB3 Door Name    : GWAR23           \xB3",
    "     \xB3  Last  Date : 19-Dec-2026       \xB3 Times Opened : 123              \xB3",
    "     \xB3  Last  Time : 21:07             \xB3 Minimum Wait : 45       Minutes \xB3",
    "     \xB3  Times Play : 12                \xB3 Maximum Time : 15               \xB3",
    "     \xC0" + kDash33 + "\xC1" + kDash33 + "\xD9",
    "                    ... H A V E   A   N I C E   T I M E ...",
    "",
};

// The same screen as the plain banner, but without the empty first line, as the clear-screen
// sequence stands at the head of the top frame line instead. Stripped of its colours, the box has
// the same columns.
const std::vector<std::string> kColourBanner = {
    "\x1b[40m\x1b[2J     \x1b[0;1;36m\xDA" + kDash67 + "\xBF",
    "     \xB3 \x1b[32mVelgate v1.0                                                      \x1b[36m\xB3",
    "     \xC3" + kDash33 + "\xC2" + kDash33 + "\xB4",
    "     \xB3  \x1b[33mName       : \x1b[36mJohn Smith       \x1b[36m \xB3 \x1b[33mDoor Name    : \x1b[36mGWAR23"
    "           \xB3",
    "     \xB3  \x1b[33mLast  Date : \x1b[36m19-Dec-2026       \xB3 \x1b[33mTimes Opened : \x1b[36m123"
    "              \xB3",
    "     \xB3  \x1b[33mLast  Time : \x1b[36m21:07             \xB3 \x1b[33mMinimum Wait : \x1b[36m45\x1b[33m"
    "       Minutes\x1b[36m \xB3",
    "     \xB3  \x1b[33mTimes Play : \x1b[36m12                \xB3 \x1b[33mMaximum Time : \x1b[36m15"
    "               \xB3",
    "     \xC0" + kDash33 + "\xC1" + kDash33 + "\xD9",
    "                    \x1b[34m... H A V E   A   N I C E   T I M E ...\x1b[0m",
    "",
};

TEST(CallerBanner, BytesWithAndWithoutGraphics) {
  for (bool graphics : {false, true}) {
    SCOPED_TRACE(graphics ? "graphics" : "plain");
    // The clock is left alone, so the year in the expected tables is the one the test system
    // starts with.
    TestSystem ts;
    ts.line.setCarrier(true);
    RunState state = makeState("John Smith", graphics);
    showGranted(ts.system, state);
    EXPECT_EQ(linesOf(ts.line.sent(kTransmit)), graphics ? kColourBanner : kPlainBanner);
  }
}

TEST(CallerBanner, BoxLinesAre74ColumnsWide) {
  for (bool graphics : {false, true}) {
    SCOPED_TRACE(graphics ? "graphics" : "plain");
    TestSystem ts;
    // The port is not opened here, so carrierPresent keeps its initial value and the banner is
    // read from the local output.
    RunState state = makeState("John Smith", graphics);
    showBanner(ts.system, state);
    auto lines = linesOf(ts.line.sent(kLocal));
    ASSERT_EQ(lines.size(), graphics ? 10u : 11u);
    // The plain banner begins with an empty line, so its box starts at index 1. The box is 8
    // lines: top, title, rule, four rows of figures and bottom.
    std::size_t first = graphics ? 0 : 1;
    for (std::size_t i = first; i < first + 8; ++i) EXPECT_EQ(visibleWidth(lines[i]), 74u) << "line " << i;
  }
}

TEST(CallerBanner, GraphicsStartBlackAndClearTheScreen) {
  TestSystem ts;
  ts.line.setCarrier(true);
  RunState state = makeState("John Smith", true);
  showGranted(ts.system, state);
  // The first sequence is 5 bytes long and the second 4, which makes the 9 compared. Nothing may
  // precede them, or text could appear before the screen is cleared.
  EXPECT_EQ(ts.line.sent(kTransmit).substr(0, 9), "\x1b[40m\x1b[2J");
}

TEST(CallerBanner, LongNameShowsSeventeenCharactersWithoutPadding) {
  struct Case {
    bool graphics;
    std::string expected;
  } cases[] = {
      {false, "     \xB3  Name       : ABCDEFGHIJKLMNOPQ \xB3 Door Name    : GWAR23           \xB3"},
      {true, "     \xB3  \x1b[33mName       : \x1b[36mABCDEFGHIJKLMNOPQ\x1b[36m \xB3 \x1b[33mDoor Name    : "
             "\x1b[36mGWAR23           \xB3"},
  };
  for (const Case& c : cases) {
    TestSystem ts;
    // Twenty letters, of which the first 17, A to Q, fit the column. The frame bar must stay where
    // it is for a short name.
    RunState state = makeState("ABCDEFGHIJKLMNOPQRST", c.graphics);
    showBanner(ts.system, state);
    auto lines = linesOf(ts.line.sent(kLocal));
    // Guards the index below, since a failed expectation alone would not stop the test from
    // reading past the end.
    ASSERT_GE(lines.size(), 5u);
    EXPECT_EQ(lines[c.graphics ? 3 : 4], c.expected);
  }
}

TEST(CallerBanner, FirstVisitShowsTodayInJanuaryAtMidnight) {
  TestSystem ts;
  // A July date tells the two sources apart: the day 04 comes from the clock, while January is
  // fixed for a first visit. The time of 15:30 must not show; the fresh entry's zeros give 00:00.
  ts.clock.set({2026, 7, 4, 15, 30});
  RunState state = makeState("John Smith", false);
  state.entry = DoorUserEntry::fresh(state.caller);
  showBanner(ts.system, state);
  auto lines = linesOf(ts.line.sent(kLocal));
  ASSERT_EQ(lines.size(), 11u);
  EXPECT_EQ(lines[5], "     \xB3  Last  Date : 04-Jan-2026       \xB3 Times Opened : 123              \xB3");
  EXPECT_EQ(lines[6], "     \xB3  Last  Time : 00:00             \xB3 Minimum Wait : 45       Minutes \xB3");
  EXPECT_EQ(lines[7], "     \xB3  Times Play : 0                 \xB3 Maximum Time : 15               \xB3");
}

TEST(CallerBanner, FiguresWiderThanTheirRoomPushTheFrameOut) {
  TestSystem ts;
  RunState state = makeState("John Smith", false);
  // The rooms are 4 digits for the openings, 3 for the wait, 3 for the plays and 2 for the play
  // length. These values exceed them by 1, 1, 3 and 1, and the bar behind each moves right by that
  // much. The eight-letter door name just fits, so its line keeps its width.
  state.door.timesOpened = 12345;
  state.door.minWait = 1440;
  state.entry.totalPlays = 100000;
  state.door.playLength = 120;
  state.doorName = "ABCDEFGH";
  showBanner(ts.system, state);
  auto lines = linesOf(ts.line.sent(kLocal));
  ASSERT_EQ(lines.size(), 11u);
  EXPECT_EQ(lines[4], "     \xB3  Name       : John Smith        \xB3 Door Name    : ABCDEFGH         \xB3");
  EXPECT_EQ(lines[5], "     \xB3  Last  Date : 19-Dec-2026       \xB3 Times Opened : 12345             \xB3");
  EXPECT_EQ(lines[6], "     \xB3  Last  Time : 21:07             \xB3 Minimum Wait : 1440       Minutes\xB3");
  EXPECT_EQ(lines[7], "     \xB3  Times Play : 100000               \xB3 Maximum Time : 120               \xB3");
}

TEST(CallerBanner, DamagedMonthShowsNoName) {
  TestSystem ts;
  RunState state = makeState("John Smith", false);
  // The first number past the table. The month comes out empty, leaving two dashes together, and
  // the frame bar moves three columns to the left.
  state.entry.lastMonth = 13;
  showBanner(ts.system, state);
  auto lines = linesOf(ts.line.sent(kLocal));
  ASSERT_EQ(lines.size(), 11u);
  EXPECT_EQ(lines[5].substr(0, 37), "     \xB3  Last  Date : 19--2026       \xB3");
}

TEST(CallerRefusal, ReasonLinesPauseAndColours) {
  // The reason is handed in ready-made, because deciding it is not the business of the display.
  // With graphics the tail is two lines longer, for the red and the reset sequences sent on their
  // own.
  struct Case {
    const char* reason;
    bool graphics;
    std::vector<std::string> tail;  // after the banner
  } cases[] = {
      {"Tomorrow at 00:00 hrs", false,
       {"", "     You may not pass at this time", "     You will be allowed again Tomorrow at 00:00 hrs"}},
      {"in 1 minutes.", false, {"", "     You may not pass at this time", "     You will be allowed again in 1 minutes."}},
      {"Tomorrow at 00:00 hrs", true,
       {"", "\x1b[31m", "     You may not pass at this time",
        "     You will be allowed again Tomorrow at 00:00 hrs", "\x1b[0m"}},
      {"in 1 minutes.", true,
       {"", "\x1b[31m", "     You may not pass at this time", "     You will be allowed again in 1 minutes.",
        "\x1b[0m"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.reason) + (c.graphics ? " graphics" : " plain"));
    TestSystem ts;
    ts.line.setCarrier(true);
    RunState state = makeState("John Smith", c.graphics);
    state.refusalReason = c.reason;
    showRefusal(ts.system, state);

    std::string sent = ts.line.sent(kTransmit);
    auto lines = linesOf(sent);
    const auto& banner = c.graphics ? kColourBanner : kPlainBanner;
    // Stops the test on a wrong count, because the two comparisons below split the lines at the
    // banner's length.
    ASSERT_EQ(lines.size(), banner.size() + c.tail.size());
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + static_cast<long>(banner.size())), banner);
    EXPECT_EQ(std::vector<std::string>(lines.begin() + static_cast<long>(banner.size()), lines.end()), c.tail);
    if (!c.graphics) {
      // A caller without graphics must not receive a single ESC, in the refusal lines as well as
      // in the banner.
      EXPECT_EQ(sent.find('\x1b'), std::string::npos);
    }

    EXPECT_EQ(ts.clock.sleptMs(), 2000);
    // The caller has everything before the pause starts.
    const auto& calls = ts.line.calls;
    ASSERT_GE(calls.size(), 3u);
    // The last call turns the watchdog off, which ends the drain. Had any text been sent after it,
    // the last call would be a character instead.
    EXPECT_EQ(calls.back(), (FossilCall{0x14, 0, 1}));
  }
}

TEST(CallerLineCalls, NoCarrierWritesEverythingLocally) {
  TestSystem ts;  // no carrier: a local logon
  RunState state = makeState("John Smith", false);
  state.refusalReason = "Tomorrow at 00:00 hrs";
  // Starting from true makes the check below meaningful: if opening did not overwrite the flag,
  // the characters would go to the modem.
  state.carrierPresent = true;  // left from nothing: opening must find out afresh
  showRefusal(ts.system, state);

  EXPECT_FALSE(state.carrierPresent);
  EXPECT_EQ(ts.line.count(kTransmit), 0);
  std::string local = ts.line.sent(kLocal);
  EXPECT_EQ(local.find('\x1b'), std::string::npos);
  auto lines = linesOf(local);
  // The three extra lines are the empty one and the two refusal lines.
  ASSERT_EQ(lines.size(), kPlainBanner.size() + 3);
  EXPECT_EQ(lines[4], kPlainBanner[4]);
}

TEST(CallerLineCalls, OrderOfCallsOnThePort) {
  for (bool carrier : {false, true}) {
    SCOPED_TRACE(carrier ? "carrier" : "no carrier");
    TestSystem ts;
    ts.line.setCarrier(carrier);
    RunState state = makeState("John Smith", true);
    showGranted(ts.system, state);
    EXPECT_EQ(state.carrierPresent, carrier);

    const auto& calls = ts.line.calls;
    ASSERT_GT(calls.size(), 5u);
    // The port is initialized and then asked for its status before the first character, since the
    // answer decides which function sends it.
    EXPECT_EQ(calls[0], (FossilCall{0x04, 0, 1}));
    EXPECT_EQ(calls[1], (FossilCall{0x03, 0, 1}));
    // The drain in order: watchdog on, flush, watchdog off. Turning it on after the flush would
    // leave the wait uncovered.
    EXPECT_EQ(calls[calls.size() - 3], (FossilCall{0x14, 1, 1}));
    EXPECT_EQ(calls[calls.size() - 2], (FossilCall{0x08, 0, 1}));
    EXPECT_EQ(calls[calls.size() - 1], (FossilCall{0x14, 0, 1}));
    const std::uint8_t expected = carrier ? kTransmit : kLocal;
    // Everything between opening and drain must be a character sent by the same route; a mixture
    // would mean the flag changed halfway.
    for (std::size_t i = 2; i < calls.size() - 3; ++i) {
      EXPECT_EQ(calls[i].function, expected) << "call " << i;
      EXPECT_EQ(calls[i].port, 1) << "call " << i;
    }
    // Unlike a refusal, a grant goes on without a pause.
    EXPECT_EQ(ts.clock.sleptMs(), 0);
  }
}

TEST(CallerLineCalls, EmptyLineAndClose) {
  TestSystem ts;
  RunState state = makeState("John Smith", false);
  // COM1 is FOSSIL port 0, which together with COM2 above shows that the port number is one less
  // than the COM number.
  state.comPort = 1;
  sendLine(ts.system, state, "");
  closeCallerLine(ts.system, state);
  // An empty text still sends its CR LF. Closing adds the single call 0x05 and does not drain, so
  // a caller of closeCallerLine that needs the output delivered must drain first.
  EXPECT_EQ(ts.line.calls, (std::vector<FossilCall>{{0x13, '\r', 0}, {0x13, '\n', 0}, {0x05, 0, 0}}));
}

}  // namespace
}  // namespace velgate
