#pragma once
// What the installer asks of DOS: the command interpreter's path, the directory
// search, the commands it runs through the interpreter, and, where no
// interpreter is named, the same work done here (making the directory and
// copying the program files).
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/system.h"

namespace velgate {

// The value of COMSPEC, matched by its exact name, cut to 255 characters;
// empty when the variable is missing.
std::string comspecPath(const Environment& environment);

// The text without its last character: the directory without its closing "\".
std::string withoutLastCharacter(std::string_view text);

// DOS's search for a directory entry named like the directory without its
// closing "\". As with DOS, an ordinary file of that name is found too; an
// empty name finds nothing.
bool directoryExists(FileSystem& files, std::string_view velgateDirectory);

// Runs a DOS command line ("/c MD C:\DOORS") through the interpreter and waits.
// The interpreter gets the line's words as its arguments (no host shell sees
// them); what it makes of them is never examined.
void runDosCommand(System& system, const std::string& comspec, std::string_view commandLine);

// The programs an installation holds, in the order they are copied, each with
// the notice shown while it is copied.
struct ProgramFile {
  std::string_view name;
  std::string_view notice;
};
inline constexpr std::array<ProgramFile, 4> kProgramFiles{{
    {"velconf", "Copying Velconf.exe configuration program to the Velgate directory."},
    {"velhook", "Copying Velhook.exe installation program to the Velgate directory."},
    {"velgate", "Copying the Velgate.exe program to the Velgate directory."},
    {"velrank", "Copying the Velrank.exe program to the Velgate directory."},
}};

// The directory part of argument 0, with its closing separator; empty for a bare name.
std::string ownDirectoryOf(std::string_view argument0);

// Where a program file is taken from: the current directory (the distribution
// directory) when it holds the file, else the directory of velinstall's own
// file; nullopt when neither holds it.
std::optional<std::string> findProgramFile(FileSystem& files, std::string_view name, std::string_view ownDirectory);

// The size of a file, or nullopt when it cannot be opened.
std::optional<std::int64_t> fileSizeOf(FileSystem& files, std::string_view dosPath);

// Copies a program file into place: written under a temporary name beside the
// target and renamed over it, so that a failed copy leaves no torn program and
// an old copy that is running (a node in a door) is replaced, not overwritten.
// The copy gets the permission bits of the source. A source that already is the
// target is left alone. 0 on success, else the DOS error number.
int copyProgramFile(FileSystem& files, const std::string& source, const std::string& target);

// Puts a symbolic link to a program installed system-wide in place of the
// target, so that an upgrade of that program reaches every installation. Made
// under a temporary name beside the target and renamed over it, as a copy is;
// a target that already stands for the source is left alone. 0 on success,
// else the DOS error number.
int linkProgramFile(FileSystem& files, const std::string& source, const std::string& target);

// The plain-text guide an installation holds as velgate.doc (the file velhook's
// closing message names), and its writing: replaced whole, under a temporary
// name. 0 on success, else the DOS error number.
std::string_view velgateDocText();
int writeVelgateDoc(FileSystem& files, const std::string& target);

}  // namespace velgate
