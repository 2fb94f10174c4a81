/*
 * Maps the five configuration lines to SystemConfig purely by position. The order of the field
 * pointers in the reader and of the writeLine calls in the writer must therefore stay the same.
 */
#include "shared/system_config.h"

namespace velgate {

std::string withClosingBackslash(std::string_view directory) {
  std::string s(directory);
  if (s.empty() || s.back() != '\\') s.push_back('\\');
  return s;
}

SystemConfig readSystemConfig(TextReader& reader, bool closeDirectories) {
  SystemConfig c;
  std::string* fields[] = {&c.bbsName, &c.sysopFirstName, &c.sysopLastName, &c.maximusDirectory, &c.velgateDirectory};
  for (int i = 0; i < 5; ++i) {
    // Indexes 0 to 2 are the names, 3 and 4 the directories.
    std::size_t keep = i < 3 ? SystemConfig::kNameLimit : SystemConfig::kDirectoryLimit;
    if (!reader.readLine(*fields[i], keep)) fields[i]->clear();
  }
  if (closeDirectories) {
    // This runs after the loop, so a directory whose line was missing becomes "\" and not "".
    c.maximusDirectory = withClosingBackslash(c.maximusDirectory);
    c.velgateDirectory = withClosingBackslash(c.velgateDirectory);
  }
  return c;
}

void writeSystemConfig(TextWriter& writer, const SystemConfig& config) {
  writer.writeLine(config.bbsName);
  writer.writeLine(config.sysopFirstName);
  writer.writeLine(config.sysopLastName);
  writer.writeLine(config.maximusDirectory);
  writer.writeLine(withClosingBackslash(config.velgateDirectory));
}

}  // namespace velgate
