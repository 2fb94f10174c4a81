/*
 * Builds a boxed banner, turns it into prompts for both DOS and POSIX shells, and runs COMSPEC
 * with them in its environment. The banner travels as a DOS prompt string, and posixPrompt
 * translates it.
 */
#include "screenkit/dos_shell.h"

#include <algorithm>
#include <cstdint>

#include "platform/cp437.h"

namespace velgate {

namespace {

bool startsWith(const std::string& entry, std::string_view prefix) {
  return entry.compare(0, prefix.size(), prefix) == 0;
}

}  // namespace

std::string shellBanner(std::string_view middleText) {
  // The two extra columns are the blanks around the text. The whole banner takes 3 * (n + 4) + 4
  // bytes, so a text of 74 just fits kShellBannerMax.
  const std::size_t inner = middleText.size() + 2;
  const std::string run(inner, static_cast<char>(196));
  std::string out;
  out += static_cast<char>(218);
  out += run;
  out += static_cast<char>(191);
  out += "$_";
  out += static_cast<char>(179);
  out += ' ';
  out += middleText;
  out += ' ';
  out += static_cast<char>(179);
  out += "$_";
  out += static_cast<char>(192);
  out += run;
  out += static_cast<char>(217);
  return out;
}

std::string posixPrompt(std::string_view banner) {
  std::string out;
  for (std::size_t i = 0; i < banner.size(); ++i) {
    const auto c = static_cast<std::uint8_t>(banner[i]);
    // Tested before the lone "$" below, which would otherwise swallow the line breaks.
    if (c == '$' && i + 1 < banner.size() && banner[i + 1] == '_') {
      out.push_back('\n');
      ++i;
    } else if (c == '$' || c == '`' || c == '\\') {
      // The shell would expand these; the banner is meant to be shown as it stands.
    } else if (c >= 0x80) {
      appendUtf8(out, cp437ToUnicode(c));
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  // Every POSIX shell expands parameters in PS1, so $PWD follows the directory.
  out += "\n$PWD> ";
  return out;
}

std::vector<std::string> shellEnvironment(const std::vector<std::string>& entries, std::string_view banner) {
  std::vector<std::string> out;
  out.reserve(entries.size() + 2);
  // The "=" keeps variables such as PROMPT_COMMAND.
  for (const auto& e : entries)
    if (!startsWith(e, "PROMPT=") && !startsWith(e, "PS1=")) out.push_back(e);
  // Both prompts use the cut banner; a "$_" split by the cut leaves a "$" that posixPrompt drops.
  const std::string_view kept = banner.substr(0, std::min(banner.size(), kShellBannerMax));
  out.push_back("PS1=" + posixPrompt(kept));
  out.push_back("PROMPT=$m" + std::string(kept) + "$_$p$g");
  return out;
}

void dosShell(System& system, const CountedString<255>& banner) {
  const auto comspec = system.environment.get("COMSPEC");
  if (!comspec || comspec->empty()) return;
  ChildRun child;
  child.program = *comspec;
  child.environment = shellEnvironment(system.environment.entries(), banner.text());
  system.runChild(child);
}

}  // namespace velgate
