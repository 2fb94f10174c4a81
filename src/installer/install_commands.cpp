#include "installer/install_commands.h"

#include <vector>

#include "platform/dos_path.h"
#include "platform/run_error.h"

namespace velgate {

std::string comspecPath(const Environment& environment) {
  std::string value = environment.get("COMSPEC").value_or(std::string());
  if (value.size() > 255) value.resize(255);
  return value;
}

std::string withoutLastCharacter(std::string_view text) {
  return std::string(text.substr(0, text.empty() ? 0 : text.size() - 1));
}

bool directoryExists(FileSystem& files, std::string_view velgateDirectory) {
  const std::string name = withoutLastCharacter(velgateDirectory);
  // An empty name would resolve to the current directory, which DOS's search
  // for "" never finds.
  if (name.empty()) return false;
  return files.exists(name);
}

void runDosCommand(System& system, const std::string& comspec, std::string_view commandLine) {
  ChildRun child;
  child.program = comspec;
  std::size_t pos = 0;
  // Splits at spaces only, so quotes have no effect and a path with a space becomes two arguments.
  // "/c MD C:\DOORS" gives "/c", "MD" and "C:\DOORS".
  while (pos < commandLine.size()) {
    while (pos < commandLine.size() && commandLine[pos] == ' ') ++pos;
    std::size_t end = commandLine.find(' ', pos);
    if (end == std::string_view::npos) end = commandLine.size();
    // After trailing spaces pos and end both equal the line's length; this test keeps an empty
    // argument out.
    if (end > pos) child.arguments.emplace_back(commandLine.substr(pos, end - pos));
    pos = end;
  }
  child.environment = system.environment.entries();
  system.runChild(child);
}

std::string ownDirectoryOf(std::string_view argument0) {
  return std::string(dosDirectoryOf(argument0));
}

namespace {
bool holdsFile(FileSystem& files, const std::string& path) { return files.exists(path) && !files.isDirectory(path); }
}  // namespace

std::optional<std::string> findProgramFile(FileSystem& files, std::string_view name, std::string_view ownDirectory) {
  for (const std::string& candidate : {std::string(name), std::string(ownDirectory) + std::string(name)})
    if (holdsFile(files, candidate)) return candidate;
  return std::nullopt;
}

std::optional<std::int64_t> fileSizeOf(FileSystem& files, std::string_view dosPath) {
  auto file = files.tryOpen(dosPath, OpenMode::Read);
  if (!file) return std::nullopt;
  const std::int64_t size = file->size();
  file->close();
  return size;
}

int copyProgramFile(FileSystem& files, const std::string& source, const std::string& target) {
  const auto from = files.identityOf(source);
  if (from && from == files.identityOf(target)) return 0;

  // Exactly the source's bits: the umask may take some away, and a program
  // file must keep its run permission.
  ReplaceOptions options;
  options.exactPermissions = files.permissionsOf(source).value_or(0755) & 0777;
  try {
    return copyFileWhole(files, source, target, target + ".$$$", options);
  } catch (const RunError& e) {
    return e.code();
  }
}

int linkProgramFile(FileSystem& files, const std::string& source, const std::string& target) {
  const auto from = files.identityOf(source);
  if (from && from == files.identityOf(target)) return 0;
  const std::string temporary = target + ".$$$";
  files.remove(temporary);  // left by a run that never ended
  if (int error = files.symbolicLink(source, temporary); error != 0) return error;
  return renameIntoPlace(files, temporary, target);
}

int writeVelgateDoc(FileSystem& files, const std::string& target) {
  const std::string temporary = target.substr(0, target.size() - 1) + "$";
  const std::string_view text = velgateDocText();
  ReplaceOptions options;
  options.exactPermissions = 0644;
  try {
    return replaceFileWith(files, target, temporary,
                           ConstBytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), options);
  } catch (const RunError& e) {
    return e.code();
  }
}

}  // namespace velgate
