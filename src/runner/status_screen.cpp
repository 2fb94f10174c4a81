#include "runner/status_screen.h"

#include <algorithm>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/screen_design.h"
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

struct RowColours {
  int row;
  Spans spans;
};
constexpr RowColours kRowColours[] = {
    {1, kSky},     {2, kTopEdge},  {3, kTitle},   {4, kFrame},   {5, kFrame},         {6, kHeadings}, {7, kFrame},
    {8, kFields},  {9, kFields},   {10, kFields}, {11, kFields}, {12, kFrame},        {13, kShadowBelow},
    {14, kGround},
};

// The characters' own attributes are those the row colours give their cells.
constexpr std::uint8_t kFrameAttr = 0x1A, kTitleAttr = 0x1E, kLabelAttr = 0x1F, kShadowAttr = 0x18;
constexpr std::uint8_t kBlock = 0xDB;

// The panel: a single-framed title bar in rows 2-4 over a double-framed table in
// rows 5-12, split at column 41 into the caller's half and the door's.
constexpr int kLeft = 6, kRight = 77, kMiddle = 41;

constexpr ScreenDesign statusDesign() {
  ScreenDesign d(' ', kNormalAttr);
  for (const RowColours& r : kRowColours)
    for (const Span& span : r.spans) d.attrSpan(span.from, r.row, span.to - span.from + 1, span.attr);

  d.box(kLeft, 2, kRight, 4, kSingleBoxLines, kFrameAttr).text(8, 3, "Velgate v1.0", kTitleAttr);

  d.box(kLeft, 5, kRight, 12, kDoubleBoxLines, kFrameAttr)
      .vertical(kMiddle, 6, 11, 0xB3, kFrameAttr)
      .cell(kMiddle, 5, 0xD1, kFrameAttr)
      .cell(kMiddle, 12, 0xCF, kFrameAttr)
      .horizontal(kLeft + 1, kRight - 1, 7, 0xC4, kFrameAttr)
      .cell(kLeft, 7, 0xC7, kFrameAttr)
      .cell(kMiddle, 7, 0xC5, kFrameAttr)
      .cell(kRight, 7, 0xB6, kFrameAttr)
      .text(16, 6, "User Information", kTitleAttr)
      .text(51, 6, "Door Information", kTitleAttr);

  struct Labels {
    int row;
    std::string_view user, door;
  };
  for (const Labels& l : {Labels{8, "Username     :", "Door Name    :"}, Labels{9, "Door Status  :", "Time Per Day :"},
                          Labels{10, "Last Date on :", "Between Delay:"}, Labels{11, "Last Time on :", "Time Opened  :"}})
    d.text(10, l.row, l.user, kLabelAttr).text(45, l.row, l.door, kLabelAttr);

  // The shadow falls left of the panel and below it.
  d.fill(3, 3, 4, 12, kBlock, kShadowAttr).horizontal(3, 75, 13, kBlock, kShadowAttr);
  return d;
}

constexpr StatusImage buildStatusImage() {
  const ScreenImage whole = statusDesign().image();
  StatusImage image{};
  for (std::size_t i = 0; i < image.size(); ++i) image[i] = whole[i];
  return image;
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
  // Painted by the compiler: the runner starts for every entry.
  static constexpr StatusImage image = buildStatusImage();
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

  // The values go into the cells with the panel, so that a console showing only
  // text (the stream) gets each row whole, label and value together.
  screen.setTextAttr(kValueAttr);
  putStoredName(screen, 25, 8, entry, 14);
  screen.putText(25, 9, granted ? "Opened" : "** Locked **");
  screen.putText(25, 10, lastDate);
  screen.putText(25, 11, lastTime);
  screen.putText(62, 8, state.doorName);
  screen.putText(62, 9, std::to_string(state.door.playsPerDay));
  screen.putText(62, 10, std::to_string(state.door.minWait));
  screen.putText(62, 11, std::to_string(state.door.timesOpened));

  screen.gotoXY(1, 15);
  screen.setTextAttr(kNormalAttr);
  screen.echoRows(1, kStatusRows);
  system.console.present();
}

}  // namespace velgate
