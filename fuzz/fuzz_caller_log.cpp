// TESTDOOR.lck: any bytes as the door's caller log, through the whole runner
// (the entry lookup, the decision, the banner, the status screen, the record
// of the play), once for the caller and once for a caller it does not hold.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "installation.h"

using namespace velgate;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  fuzz::Installation inst(size > 0 ? static_cast<DropFileKind>(data[0] % 5) : DropFileKind::Callinfo);
  inst.files.put(fuzz::kCallerLogPath, bytes);
  int code = inst.runRunner();
  // A run that ends as it should keeps the log as it was but for the caller's
  // entry, or one new entry at its end.
  const std::string after = inst.files.get(fuzz::kCallerLogPath);
  if (code == 0 && after.size() != size && after.size() != size + 50) __builtin_trap();
  if (code == 1 && after != bytes) __builtin_trap();
  inst.files.put(fuzz::kCallerPath, fuzz::Installation::callerRecord("Somebody New", 0));
  inst.files.put(fuzz::kCallerLogPath, bytes);
  inst.runRunner();
  return 0;
}
