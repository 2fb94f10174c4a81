#include "bulletin/bulletin.h"

#include <string>
#include <string_view>
#include <vector>

#include "bulletin/bulletin_file.h"
#include "bulletin/ranking.h"
#include "platform/bytes.h"
#include "platform/files.h"
#include "shared/door_database.h"

namespace velgate {

namespace {

constexpr int kBannerWidth = 50;

std::string framedRow(std::string_view text) {
  std::string row = "  \xBA";
  std::size_t left = (kBannerWidth - text.size()) / 2;
  row.append(left, ' ');
  row += text;
  row.append(kBannerWidth - left - text.size(), ' ');
  row += '\xBA';
  return row;
}

std::string ruleRow(char left, char fill, char right) {
  std::string row = "  ";
  row += left;
  row.append(kBannerWidth, fill);
  row += right;
  return row;
}

void writeBanner(TextScreen& screen) {
  screen.clearScreen();
  screen.writeLine(ruleRow('\xC9', '\xCD', '\xBB'));
  screen.writeLine("  \xBA" + std::string(18, ' ') + "Velrank v 1.0" + std::string(19, ' ') + "\xBA");
  screen.writeLine(ruleRow('\xC7', '\xC4', '\xB6'));
  screen.writeLine(framedRow(""));
  screen.writeLine(framedRow("Door popularity bulletin for callers"));
  screen.writeLine(framedRow("Part of the Velgate door manager"));
  screen.writeLine(framedRow(""));
  screen.writeLine(ruleRow('\xC8', '\xCD', '\xBC'));
  screen.writeLine("");
  screen.writeLine("");
}

// Foreseen failures clear the screen and leave the message without a line end.
int abortWith(TextScreen& screen, std::string_view message) {
  screen.clearScreen();
  screen.write(message);
  return 1;
}

// The new bulletin is written whole beside the old one and renamed over it, so
// that a failing write (a full disk, a file size limit) leaves the old one as
// it was: the BBS shows either bulletin, never a fragment. False when the
// bulletin cannot be put in place, with what failed in `failedAt`; write
// failures are run-time errors.
bool writeBulletin(System& system, const std::string& name, const std::vector<std::string>& lines,
                   FailureDetail& failedAt) {
  const std::string temp = bulletinTempName(name);
  std::string bytes;
  for (const std::string& line : lines) bytes += line + "\r\n";
  int createError = 0;
  if (const int err = replaceFileWith(system.files, name, temp, asBytes(bytes), {}, &createError); err != 0) {
    failedAt = fileFailure(system.files, temp, err);
    if (createError == 0) failedAt.note = "renaming it over " + name;
    return false;
  }
  return true;
}

}  // namespace

int velrankMain(System& system, std::vector<std::string> args) {
  TextScreen& screen = system.screen();
  writeBanner(screen);

  if (args.size() < 2) {
    system.log().failure("Command line error.", FailureDetail{{}, 0, 0, "no bulletin file name given"});
    screen.writeLine("Command line error.");
    screen.writeLine("Syntax : velrank <outfilename>");
    screen.writeLine("");
    screen.writeLine("Aborting");
    system.pause(1500);
    return 1;
  }

  screen.writeLine("Processing Doors statistics");
  screen.writeLine("");

  // The whole database is ranked before the bulletin is touched, so a database
  // that cannot be read leaves the old bulletin as it was.
  DoorRanking ranking;
  {
    int err = 0;
    auto database = DoorDatabase::open(system.files, "DOORS.LCK", OpenMode::Read, &err);
    if (!database) {
      system.log().failure("The file Doors.lck was not found, Aborting", fileFailure(system.files, "DOORS.LCK", err));
      return abortWith(screen, "The file Doors.lck was not found, Aborting");
    }
    // Under a shared lock: no record half written by the editor is ranked.
    database->forEachRecord([&ranking](ConstBytes record) { ranking.addRecord(record); });
    database->close();
  }

  const std::string name = bulletinFileName(args[1]);
  system.log().set("bulletin", name);
  FailureDetail failedAt;
  if (!writeBulletin(system, name, bulletinLines(ranking), failedAt)) {
    system.log().failure("The file " + name + " could not be opened, Aborting", failedAt);
    return abortWith(screen, "The file " + name + " could not be opened, Aborting");
  }

  screen.writeLine("File " + name + " created, exiting");
  return 0;
}

}  // namespace velgate
