// lastuser.bbs: the first 180 bytes are the caller record; a byte after it
// picks the door's drop-file kind and two more the baud rate, so every drop
// file, the banner and the status screen see the record's fields.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "installation.h"

using namespace velgate;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::size_t record = std::min<std::size_t>(size, 180);
  auto kind = static_cast<DropFileKind>(size > 180 ? data[180] % 5 : 3);
  std::string baud = "2400";
  if (size > 182) baud = std::to_string(static_cast<std::int16_t>(data[181] | (data[182] << 8)));
  fuzz::Installation inst(kind);
  inst.files.put(fuzz::kCallerPath, bytes.substr(0, record));
  inst.runRunner("1", baud, "2");
  // Without a carrier the banner goes through the local ANSI screen instead.
  inst.line.setCarrier(false);
  inst.files.put(fuzz::kCallerLogPath, "");
  inst.runRunner("3", baud, "1");
  return 0;
}
