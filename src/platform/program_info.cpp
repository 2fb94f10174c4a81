/*
 * Builds the --help and --version texts from a ProgramInfo; infoRequestText first lets
 * isInfoRequest judge the command line, then picks one of the two.
 */
#include "platform/program_info.h"

#ifndef VELGATE_VERSION
#error "VELGATE_VERSION is set by the build"
#endif

namespace velgate {

std::string_view velgateVersion() { return VELGATE_VERSION; }

std::string helpText(const ProgramInfo& info) {
  std::string name(info.name);
  std::string text = "Usage: " + name;
  if (!info.synopsis.empty()) text += " " + std::string(info.synopsis);
  // Seven spaces, the width of "Usage: ", put the second form under the first.
  text += "\n       " + name + " --help | --version\n";
  text += std::string(info.summary) + "\n";
  // The details end in their own newline, so the one that opens the options below leaves a blank
  // line.
  if (!info.details.empty()) text += "\n" + std::string(info.details);
  text += "\n  --help     show this help and exit\n  --version  show the version and exit\n";
  return text;
}

std::string versionText(const ProgramInfo& info) {
  return std::string(info.name) + " (Velgate) " + std::string(velgateVersion()) +
         "\nCopyright (c) 2026 the Velgate developers.\n"
         "MIT licence: free to use, copy, change and pass on; there is NO WARRANTY.\n";
}

bool isInfoRequest(const std::vector<std::string>& args) {
  // Argument 0 counts, so "velrank --help x" has size 3 and is no request.
  return args.size() == 2 && (args[1] == "--help" || args[1] == "--version");
}

std::string infoRequestText(const ProgramInfo& info, const std::vector<std::string>& args) {
  if (!isInfoRequest(args)) return {};
  // Only two words pass the check, so what is not --help is --version.
  return args[1] == "--help" ? helpText(info) : versionText(info);
}

}  // namespace velgate
