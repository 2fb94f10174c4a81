/*
 * Turns a door's coded bytes into the fixed texts shown for them, and builds the record a new door
 * starts from. Nothing here keeps state, and a mode byte outside the known kinds gets a fallback
 * text instead of an error.
 */
#include "editor/door_values.h"

#include "editor/counted_text.h"

namespace velgate {

std::string_view doorModeLabel(std::uint8_t doorMode) { return dropFileLabel(doorMode); }

std::string_view defaultDropFileName(std::uint8_t doorMode) {
  switch (static_cast<DropFileKind>(doorMode)) {
    case DropFileKind::Pcb14:
    case DropFileKind::Pcb12: return "PCBOARD.SYS";
    case DropFileKind::Callinfo: return "CALLINFO.BBS";
    case DropFileKind::Wwiv: return "CHAIN.TXT";
    case DropFileKind::Dorinfo:
    default: return "DORINFO1.DEF";
  }
}

std::string directoryPart(std::string_view path) {
  // Only a backslash counts as a separator, so "C:DORINFO1.DEF" has no directory part; for
  // "\CHAIN.TXT" last is 0 and the result is "\".
  const std::size_t last = path.rfind('\\');
  if (last == std::string_view::npos) return {};
  return std::string(path.substr(0, last + 1));
}

std::string_view directExecLabel(std::uint8_t directExec) { return directExec != 0 ? "Autoexec" : "No Exec "; }

DoorRecord newDoorDefaults() {
  DoorRecord r;
  assignText(r.name, "New");
  r.minWait = 45;
  r.playLength = 15;
  r.playsPerDay = 3;
  r.timesOpened = 0;
  assignText(r.statisticsName, "");
  r.directExec = 0;
  r.doorMode = static_cast<std::uint8_t>(DropFileKind::Pcb12);
  assignText(r.outputFile, "c:\\doors\\dorinfo1.def");
  for (auto& command : r.commands) assignText(command, "");
  return r;
}

}  // namespace velgate
