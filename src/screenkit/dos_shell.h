#pragma once
// The sysop's way out to a command prompt and back: COMSPEC runs as a child with
// a prompt that shows a banner box, so the sysop remembers the program is waiting.
#include <string>
#include <string_view>
#include <vector>

#include "platform/system.h"
#include "platform/counted_string.h"

namespace velgate {

inline constexpr std::string_view kVelconfShellText = "Velconf Dos Shell, enter \"EXIT\" to return to Velconf";
inline constexpr std::string_view kVelhookShellText = "Velhook Dos Shell, Use \"EXIT\" to return to Velhook";

// The banner's longest text, so that "PROMPT=$m" + banner + "$_$p$g" and two NULs fit in 255.
inline constexpr std::size_t kShellBannerMax = 238;

// Three lines of single-line box characters (code page 437) around " text ",
// joined by the prompt code "$_", all as wide as the middle line.
std::string shellBanner(std::string_view middleText);

// The prompt for POSIX shells, which do not read PROMPT: the banner with "$_" as
// line breaks, in UTF-8, then the working directory and "> ". Shell-active
// characters of the banner ($, `, \) are left out.
std::string posixPrompt(std::string_view banner);

// The child's environment: the program's own in its order, without PROMPT and PS1,
// then PS1 and, last, "PROMPT=$m" + banner + "$_$p$g".
std::vector<std::string> shellEnvironment(const std::vector<std::string>& entries, std::string_view banner);

// Runs COMSPEC with no arguments and waits; nothing happens when COMSPEC is unset
// or empty. The caller saves and redraws its own screen around it.
void dosShell(System& system, const CountedString<255>& banner);

}  // namespace velgate
