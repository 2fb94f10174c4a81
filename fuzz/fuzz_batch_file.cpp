// velhook's line rules for the files it reads besides the control files: any
// bytes as a BBS batch file (the errorlevel label search, the block's end, CALL
// lines), as a door's own batch file and as a display file's first line, each
// line also taken as a menu option line to convert.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "installation.h"
#include "menuinst/control_lines.h"
#include "menuinst/door_entries.h"

using namespace velgate;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  fuzz::Installation inst;
  inst.files.put("C:\\MAX\\BBS.BAT", bytes);
  TextReader reader(inst.files.open("C:\\MAX\\BBS.BAT", OpenMode::Read));
  std::string line;
  std::string label;
  while (reader.readLine(line)) {
    if (line.size() > 255) __builtin_trap();
    if (auto found = errorlevelLabel(line, "5")) label = *found;
    if (!label.empty()) (void)isLabelLine(line, label);
    (void)endsLabelBlock(withoutLeadingWhitespace(line));
    (void)calledBatchFile(line);
    (void)markedDropFile(line);
    const std::string normal = normaliseLine(line);
    (void)displayFileName(normal);
    if (const auto words = doorEntryWords(upperCaseWithBlanks(line))) {
      const std::string argument = entryArgument(normal);
      (void)commandFile(argument);
      (void)startsTheRunner(line);
      // Only the door words change: the rest of the line stays byte for byte.
      const std::string converted = convertedLine(line, *words, "FUZZ", "Xtern_Run");
      if (words->argumentStart < words->argumentEnd &&
          converted.substr(converted.size() - (line.size() - words->argumentEnd)) != line.substr(words->argumentEnd))
        __builtin_trap();
      (void)dosErlvlArgument(errorlevelOf(argument), "FUZZ");
    }
  }
  return 0;
}
