#include "runner/caller_output.h"

#include <cstdint>

namespace velgate {

namespace {

// ANSI colours, sent only to callers who asked for graphics.
constexpr std::string_view kGreen = "\x1b[32m";
constexpr std::string_view kYellow = "\x1b[33m";
constexpr std::string_view kCyan = "\x1b[36m";
constexpr std::string_view kBlue = "\x1b[34m";
constexpr std::string_view kRed = "\x1b[31m";
constexpr std::string_view kReset = "\x1b[0m";
// Black background, clear screen, five blanks, bright cyan.
constexpr std::string_view kBannerStart = "\x1b[40m\x1b[2J     \x1b[0;1;36m";

// Code page 437 frame characters.
constexpr char kTopLeft = '\xDA', kHorizontal = '\xC4', kTopRight = '\xBF', kVertical = '\xB3', kLeftTee = '\xC3',
               kTopTee = '\xC2', kRightTee = '\xB4', kBottomLeft = '\xC0', kBottomTee = '\xC1',
               kBottomRight = '\xD9';

constexpr std::string_view kTitle = "Velgate v1.0";
constexpr std::string_view kMargin = "     ";

// Blanks up to width w after a value of n characters; none when it already fills it.
void padTo(std::string& line, std::size_t n, std::size_t w) {
  // n is the length of the value alone, not of the line, which also holds colour sequences that
  // take no room on screen. The test keeps the unsigned w - n from wrapping round for a value that
  // is too wide.
  if (n < w) line.append(w - n, ' ');
}

// A frame rule across the two columns of the box.
std::string ruleLine(char left, char middle, char right) {
  // Five blanks, three frame characters and two runs of 33 make 74 columns, the width of the top
  // line with its single run of 67.
  std::string s(kMargin);
  s += left;
  s.append(33, kHorizontal);
  s += middle;
  s.append(33, kHorizontal);
  s += right;
  return s;
}

}  // namespace

std::string_view monthName(int month) {
  // The table is indexed by the month's own number, so its element 0 is not used here.
  return month >= 1 && month <= 12 ? monthNames[static_cast<std::size_t>(month)] : std::string_view();
}

void openCallerLine(System& system, RunState& state) {
  state.carrierPresent = false;
  system.line.init(state.fossilPort());
  std::uint16_t status = system.line.status(state.fossilPort());
  // Bit 0x80 of the FOSSIL status is carrier detect. The port must be initialized before it is
  // asked.
  state.carrierPresent = (status & 0x80) != 0;
}

void sendLine(System& system, const RunState& state, std::string_view text) {
  if (!state.carrierPresent) {
    system.line.localWriteText(state.fossilPort(), text);
    system.line.localWriteText(state.fossilPort(), "\r\n");
    return;
  }
  for (char c : text) system.line.transmit(state.fossilPort(), static_cast<std::uint8_t>(c));
  system.line.transmit(state.fossilPort(), '\r');
  system.line.transmit(state.fossilPort(), '\n');
}

void drainOutput(System& system, const RunState& state) {
  system.line.watchdog(state.fossilPort(), true);
  system.line.flush(state.fossilPort());
  // The watchdog covers the flush alone; the pause after a refusal runs without it.
  system.line.watchdog(state.fossilPort(), false);
}

void closeCallerLine(System& system, const RunState& state) { system.line.deinit(state.fossilPort()); }

std::vector<std::string> bannerLines(const RunState& state, const DateTime& now) {
  const bool graphics = state.caller.graphics();
  // Without graphics this yields an empty text, so appending a colour adds nothing.
  auto colour = [graphics](std::string_view seq) { return graphics ? seq : std::string_view(); };
  const DoorUserEntry& entry = state.entry;
  const DoorRecord& door = state.door;
  // Month 0 marks an entry that has no recorded play yet.
  const bool firstVisit = entry.lastMonth == 0;

  const std::string& key = state.caller.name;
  const std::string lastDay = twoDigits(firstVisit ? now.day : entry.lastDay);
  // A first visit shows today's day but always January: on 4 July it reads 04-Jan.
  const std::string_view lastMonth = monthName(firstVisit ? 1 : entry.lastMonth);
  // An entry stores no year, so the clock's year is shown even beside an old date.
  const std::string year = std::to_string(now.year);
  const std::string lastTime = twoDigits(entry.lastHour) + ":" + twoDigits(entry.lastMinute);
  const std::string timesOpened = std::to_string(door.timesOpened);
  const std::string minWait = std::to_string(door.minWait);
  const std::string totalPlays = std::to_string(entry.totalPlays);
  const std::string playLength = std::to_string(door.playLength);

  std::vector<std::string> lines;
  // Takes the place of the clear-screen sequence, so a plain banner has 11 lines and a coloured
  // one 10.
  if (!graphics) lines.emplace_back();

  std::string s(graphics ? kBannerStart : kMargin);
  s += kTopLeft;
  s.append(67, kHorizontal);
  s += kTopRight;
  lines.push_back(s);

  s.assign(kMargin);
  s += kVertical;
  s += ' ';
  s += colour(kGreen);
  s += kTitle;
  // One blank and 66 columns of title fill the 67 between the frame bars.
  padTo(s, kTitle.size(), 66);
  s += colour(kCyan);
  s += kVertical;
  lines.push_back(s);

  lines.push_back(ruleLine(kLeftTee, kTopTee, kRightTee));

  s.assign(kMargin);
  s += kVertical;
  s += "  ";
  s += colour(kYellow);
  s += "Name       : ";
  s += colour(kCyan);
  // The name's column is 17 wide. A name of 20 characters is cut to 17 and, as its full length
  // goes to padTo, gets no blanks; one of 10 gets 7.
  s += key.substr(0, 17);
  padTo(s, key.size(), 17);
  s += colour(kCyan);
  s += ' ';
  s += kVertical;
  s += ' ';
  s += colour(kYellow);
  s += "Door Name    : ";
  s += colour(kCyan);
  s += state.doorName;
  padTo(s, state.doorName.size(), 8);
  s.append(9, ' ');
  s += kVertical;
  lines.push_back(s);

  s.assign(kMargin);
  s += kVertical;
  s += "  ";
  s += colour(kYellow);
  s += "Last  Date : ";
  s += colour(kCyan);
  s += lastDay;
  s += '-';
  s += lastMonth;
  s += '-';
  s += year;
  // The date takes 11 columns when the month name has three letters; with the label and 7 blanks
  // that fills the column of 33. An empty month name leaves the bar three columns further left.
  s.append(7, ' ');
  s += kVertical;
  s += ' ';
  s += colour(kYellow);
  s += "Times Opened : ";
  s += colour(kCyan);
  s += timesOpened;
  s.append(13, ' ');
  // Room for four digits. A count of 12345 is shown whole and pushes the bar one column to the
  // right.
  padTo(s, timesOpened.size(), 4);
  s += kVertical;
  lines.push_back(s);

  s.assign(kMargin);
  s += kVertical;
  s += "  ";
  s += colour(kYellow);
  s += "Last  Time : ";
  s += colour(kCyan);
  s += lastTime;
  s.append(13, ' ');
  s += kVertical;
  s += ' ';
  s += colour(kYellow);
  s += "Minimum Wait : ";
  s += colour(kCyan);
  s += minWait;
  s += colour(kYellow);
  s += "       Minutes";
  s += colour(kCyan);
  // The padding comes after the word Minutes, not after the number, so the word moves with the
  // number's width while the bar stays put for up to three digits.
  padTo(s, minWait.size(), 3);
  s += kVertical;
  lines.push_back(s);

  s.assign(kMargin);
  s += kVertical;
  s += "  ";
  s += colour(kYellow);
  s += "Times Play : ";
  s += colour(kCyan);
  s += totalPlays;
  s.append(15, ' ');
  padTo(s, totalPlays.size(), 3);
  s += kVertical;
  s += ' ';
  s += colour(kYellow);
  s += "Maximum Time : ";
  s += colour(kCyan);
  s += playLength;
  s.append(15, ' ');
  padTo(s, playLength.size(), 2);
  s += kVertical;
  lines.push_back(s);

  lines.push_back(ruleLine(kBottomLeft, kBottomTee, kBottomRight));

  s.assign(20, ' ');
  s += colour(kBlue);
  s += "... H A V E   A   N I C E   T I M E ...";
  // Ends the colouring, so that what is shown next starts from the screen's default attributes.
  s += colour(kReset);
  lines.push_back(s);

  lines.emplace_back();
  return lines;
}

void showBanner(System& system, const RunState& state) {
  for (const std::string& line : bannerLines(state, system.clock.now())) sendLine(system, state, line);
}

void showRefusal(System& system, RunState& state) {
  const bool graphics = state.caller.graphics();
  openCallerLine(system, state);
  showBanner(system, state);
  sendLine(system, state, "");
  // The colour goes out as a line of its own, so with graphics the CR LF behind it adds a blank
  // line before the text.
  if (graphics) sendLine(system, state, kRed);
  sendLine(system, state, "     You may not pass at this time");
  sendLine(system, state, "     You will be allowed again " + state.refusalReason);
  if (graphics) sendLine(system, state, kReset);
  drainOutput(system, state);
  // Comes after the drain, so the two seconds start once the output has gone out.
  system.pause(2000);
}

// Takes the figures as they stand at this call; after recordPlay they would already include the
// new play.
void showGranted(System& system, RunState& state) { showGranted(system, state, bannerLines(state, system.clock.now())); }

void showGranted(System& system, RunState& state, const std::vector<std::string>& banner) {
  openCallerLine(system, state);
  for (const std::string& line : banner) sendLine(system, state, line);
  drainOutput(system, state);
}

}  // namespace velgate
