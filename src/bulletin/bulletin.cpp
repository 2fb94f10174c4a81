#include "bulletin/bulletin.h"

#include <string_view>

#include "bulletin/bulletin_file.h"
#include "bulletin/ranking.h"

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
    auto database = system.files.tryOpen("DOORS.LCK", OpenMode::Read, &err);
    if (!database) {
      system.log().failure("The file Doors.lck was not found, Aborting", fileFailure(system.files, "DOORS.LCK", err));
      return abortWith(screen, "The file Doors.lck was not found, Aborting");
    }
    ranking = rankDoorDatabase(*database);
    database->close();
  }

  const std::string name = bulletinFileName(args[1]);
  system.log().set("bulletin", name);
  int err = 0;
  auto output = system.files.tryCreate(name, {}, &err);
  if (!output) {
    system.log().failure("The file " + name + " could not be opened, Aborting", fileFailure(system.files, name, err));
    return abortWith(screen, "The file " + name + " could not be opened, Aborting");
  }
  TextWriter writer(std::move(*output));
  for (const std::string& line : bulletinLines(ranking)) writer.writeLine(line);
  writer.close();

  screen.writeLine("File " + name + " created, exiting");
  return 0;
}

}  // namespace velgate
