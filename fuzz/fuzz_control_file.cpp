// velhook's control files: any bytes as max.ctl and as the file its INCLUDE
// names, scanned for the menu GAME by the whole velhook run, with Return for
// every key it waits for.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "installation.h"
#include "menuinst/velhook.h"
#include "platform/program_main.h"

using namespace velgate;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  fuzz::Installation inst;
  inst.files.put("Velgate.cfg", "Fuzz BBS\r\nSam\r\nSysop\r\nC:\\MAX\r\nC:\\MAX\\VELGATE\\\r\n");
  inst.files.put("C:\\MAX\\max.ctl", bytes);
  inst.files.put("C:\\MAX\\MENUS.CTL", bytes);
  for (int i = 0; i < 64; ++i) inst.console.keys().push("\r");
  runGuarded(inst.system, {"velhook", "GAME"}, velhookMain);
  return 0;
}
