#pragma once
// Velgate.cfg: five DOS text lines (BBS name, sysop first and last name, the
// Maximus directory, the Velgate directory).
#include <optional>
#include <string>
#include <string_view>

#include "platform/files.h"

namespace velgate {

struct SystemConfig {
  static constexpr std::size_t kNameLimit = 30;
  static constexpr std::size_t kDirectoryLimit = 255;

  std::string bbsName;
  std::string sysopFirstName;
  std::string sysopLastName;
  std::string maximusDirectory;
  std::string velgateDirectory;
};

// Appends "\" unless the text already ends in one (so "" becomes "\").
std::string withClosingBackslash(std::string_view directory);

// Reads the five lines with their limits; missing lines leave fields empty.
// With `closeDirectories` (as the runner reads it) lines 4 and 5 get their closing "\".
SystemConfig readSystemConfig(TextReader& reader, bool closeDirectories = true);

// Writes the file as the installer does: line 5 with a closing "\", line 4 as typed.
void writeSystemConfig(TextWriter& writer, const SystemConfig& config);

}  // namespace velgate
