// A small program for the terminal tests of the door screens, until the editor
// programs exist: shows the door edit form (or, with "view", the door view) for
// record N of a door database, as velconf and velhook do.
//
//   door_form_probe DATABASE N [view]
#include <cstdio>
#include <string>
#include <vector>

#include "editor/door_editor.h"
#include "editor/door_form.h"
#include "shared/door_database.h"
#include "platform/program_main.h"
#include "platform/run_error.h"
#include "platform/system.h"
#include "screenkit/screen_kit.h"

namespace {

int probeMain(velgate::System& system, std::vector<std::string> args) {
  if (args.size() < 3) {
    std::fprintf(stderr, "usage: door_form_probe DATABASE N [view]\n");
    return 2;
  }
  const std::int64_t n = std::stoll(args[2]);
  const bool view = args.size() > 3 && args[3] == "view";
  int err = 0;
  auto db = velgate::DoorDatabase::open(system.files, args[1], view ? velgate::OpenMode::Read : velgate::OpenMode::ReadWrite,
                                        &err);
  if (!db) throw velgate::RunError(err, args[1]);
  velgate::ScreenKit kit;
  velgate::locateVideoBuffer(kit, system);
  velgate::DoorEditor editor(system, kit);
  if (view)
    velgate::viewDoor(editor, *db, n);
  else
    velgate::editDoorForm(editor, *db, n);
  db->close();
  return 0;
}

}  // namespace

int main(int argc, char** argv) { return velgate::runProgramMain(argc, argv, probeMain); }
