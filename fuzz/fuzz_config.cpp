// Velgate.cfg: any bytes as the five text lines, read as the runner and as
// velhook read them, then the whole runner started with it.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "installation.h"
#include "shared/system_config.h"

using namespace velgate;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  fuzz::Installation inst;
  inst.files.put(fuzz::kConfigPath, bytes);
  for (bool closeDirectories : {true, false}) {
    TextReader reader(inst.files.open(fuzz::kConfigPath, OpenMode::Read));
    SystemConfig config = readSystemConfig(reader, closeDirectories);
    if (config.bbsName.size() > SystemConfig::kNameLimit || config.maximusDirectory.size() > SystemConfig::kDirectoryLimit + 1)
      __builtin_trap();
  }
  inst.runRunner();
  return 0;
}
