#include "runner/status_screen.h"

#include <algorithm>
#include <cstring>
#include <span>
#include <string>
#include <string_view>

#include "runner/caller_output.h"

namespace velgate {

namespace {

constexpr std::uint8_t kValueAttr = 0x1E;  // yellow on blue
constexpr std::uint8_t kNormalAttr = 0x07;

// A run of columns painted in one attribute.
struct Span {
  int from, to;
  std::uint8_t attr;
};
using Spans = std::span<const Span>;

// Attribute layouts of the panel's rows: cyan sky, the blue panel with its
// dark-grey shadow on the left and below, and the dark-grey ground under it.
constexpr Span kSky[] = {{1, 80, 0x3F}};
constexpr Span kTopEdge[] = {{1, 4, 0x3F}, {5, 5, 0x1F}, {6, 78, 0x1A}, {79, 80, 0x3A}};
constexpr Span kTitle[] = {{1, 2, 0x3A}, {3, 5, 0x18}, {6, 7, 0x1A}, {8, 76, 0x1E}, {77, 78, 0x1A}, {79, 80, 0x3A}};
constexpr Span kFrame[] = {{1, 2, 0x3A}, {3, 5, 0x18}, {6, 78, 0x1A}, {79, 80, 0x3A}};
constexpr Span kHeadings[] = {{1, 2, 0x3A},  {3, 5, 0x18},   {6, 15, 0x1A},  {16, 40, 0x1E},
                             {41, 50, 0x1A}, {51, 76, 0x1E}, {77, 78, 0x1A}, {79, 80, 0x3A}};
constexpr Span kFields[] = {{1, 2, 0x3A},  {3, 5, 0x18},   {6, 9, 0x1A},   {10, 40, 0x1F},
                           {41, 44, 0x1A}, {45, 76, 0x1F}, {77, 78, 0x1A}, {79, 80, 0x3A}};
constexpr Span kShadowBelow[] = {{1, 2, 0x3A}, {3, 75, 0x18}, {76, 80, 0x38}};
constexpr Span kGround[] = {{1, 80, 0x38}};

constexpr std::uint8_t kBlock = 0xDB;

// Paints onto a blank image of rows 1-14; positions are 1-based like the screen's.
class Painter {
 public:
  explicit Painter(StatusImage& image) : image_(image) {
    for (std::size_t i = 0; i < image_.size(); i += 2) {
      image_[i] = ' ';
      image_[i + 1] = kNormalAttr;
    }
  }
  void put(int column, int row, std::uint8_t ch) { image_[at(column, row)] = ch; }
  void text(int column, int row, std::string_view s) {
    for (char c : s) put(column++, row, static_cast<std::uint8_t>(c));
  }
  void repeat(int from, int to, int row, std::uint8_t ch) {
    for (int column = from; column <= to; ++column) put(column, row, ch);
  }
  void paint(int row, Spans spans) {
    for (const Span& span : spans)
      for (int column = span.from; column <= span.to; ++column) image_[at(column, row) + 1] = span.attr;
  }
  // The panel's frame runs from column 6 to 77 and is split at column 41;
  // `middle` 0 leaves the rule undivided.
  void rule(int row, std::uint8_t left, std::uint8_t fill, std::uint8_t middle, std::uint8_t right) {
    put(6, row, left);
    repeat(7, 76, row, fill);
    if (middle != 0) put(41, row, middle);
    put(77, row, right);
  }
  void sides(int row, std::uint8_t outer, std::uint8_t middle) {
    put(6, row, outer);
    put(41, row, middle);
    put(77, row, outer);
  }
  void shadowLeft(int row) { repeat(3, 4, row, kBlock); }

 private:
  static std::size_t at(int column, int row) {
    return static_cast<std::size_t>(((row - 1) * TextScreen::kColumns + (column - 1)) * 2);
  }
  StatusImage& image_;
};

StatusImage buildStatusImage() {
  StatusImage image{};
  Painter p(image);

  p.paint(1, kSky);

  p.paint(2, kTopEdge);
  p.rule(2, 0xDA, 0xC4, 0, 0xBF);

  p.paint(3, kTitle);
  p.shadowLeft(3);
  p.put(6, 3, 0xB3);
  p.put(77, 3, 0xB3);
  p.text(8, 3, "Velgate v1.0");

  p.paint(4, kFrame);
  p.shadowLeft(4);
  p.rule(4, 0xC0, 0xC4, 0, 0xD9);

  p.paint(5, kFrame);
  p.shadowLeft(5);
  p.rule(5, 0xC9, 0xCD, 0xD1, 0xBB);

  p.paint(6, kHeadings);
  p.shadowLeft(6);
  p.sides(6, 0xBA, 0xB3);
  p.text(16, 6, "User Information");
  p.text(51, 6, "Door Information");

  p.paint(7, kFrame);
  p.shadowLeft(7);
  p.rule(7, 0xC7, 0xC4, 0xC5, 0xB6);

  struct Labels {
    int row;
    std::string_view user, door;
  };
  for (const Labels& l : {Labels{8, "Username     :", "Door Name    :"}, Labels{9, "Door Status  :", "Time Per Day :"},
                          Labels{10, "Last Date on :", "Between Delay:"}, Labels{11, "Last Time on :", "Time Opened  :"}}) {
    p.paint(l.row, kFields);
    p.shadowLeft(l.row);
    p.sides(l.row, 0xBA, 0xB3);
    p.text(10, l.row, l.user);
    p.text(45, l.row, l.door);
  }

  p.paint(12, kFrame);
  p.shadowLeft(12);
  p.rule(12, 0xC8, 0xCD, 0xCF, 0xBC);

  p.paint(13, kShadowBelow);
  p.repeat(3, 75, 13, kBlock);

  p.paint(14, kGround);
  return image;
}

void writeAt(TextScreen& screen, int column, int row, std::string_view text) {
  screen.gotoXY(column, row);
  screen.write(text);
}

// The log entry's stored name bytes exactly as they are, NULs and whatever follows
// them in lastuser.bbs included. They go into the cells directly: through the
// console a stray BS, CR or LF among them would move the cursor over the frame.
void putStoredName(TextScreen& screen, int column, int row, const DoorUserEntry& entry, std::size_t count) {
  std::size_t length = std::min<std::size_t>({entry.callerName[0], entry.callerName.size() - 1, count});
  for (std::size_t i = 0; i < length; ++i)
    screen.putCell(column + static_cast<int>(i), row, entry.callerName[1 + i], screen.textAttr());
}

}  // namespace

const StatusImage& statusImage() {
  static const StatusImage image = buildStatusImage();
  return image;
}

std::uint8_t* locateVideoBuffer(System& system) { return system.screen().videoBuffer(); }

void showLocalStatus(System& system, const RunState& state, bool granted) {
  TextScreen& screen = system.screen();
  screen.setWindow(1, 1, TextScreen::kColumns, TextScreen::kRows);
  screen.setTextAttr(kNormalAttr);
  screen.clearScreen();

  const StatusImage& image = statusImage();
  std::memcpy(locateVideoBuffer(system), image.data(), image.size());
  screen.touch();  // the copy bypassed the console

  const DateTime now = system.clock.now();
  const DoorUserEntry& entry = state.entry;
  const bool firstVisit = entry.lastMonth == 0;
  const std::string lastDay = twoDigits(firstVisit ? now.day : entry.lastDay);
  const std::string lastDate =
      std::string(monthName(firstVisit ? now.month : entry.lastMonth)) + " " + lastDay + " " + std::to_string(now.year);
  const std::string lastTime = firstVisit ? twoDigits(now.hour) + ":" + twoDigits(now.minute)
                                          : twoDigits(entry.lastHour) + ":" + twoDigits(entry.lastMinute);

  screen.setTextAttr(kValueAttr);
  putStoredName(screen, 25, 8, entry, 14);
  writeAt(screen, 25, 9, granted ? "Opened" : "** Locked **");
  writeAt(screen, 25, 10, lastDate);
  writeAt(screen, 25, 11, lastTime);
  writeAt(screen, 62, 8, state.doorName);
  writeAt(screen, 62, 9, std::to_string(state.door.playsPerDay));
  writeAt(screen, 62, 10, std::to_string(state.door.minWait));
  writeAt(screen, 62, 11, std::to_string(state.door.timesOpened));

  screen.gotoXY(1, 15);
  screen.setTextAttr(kNormalAttr);
  system.console.present();
}

}  // namespace velgate
