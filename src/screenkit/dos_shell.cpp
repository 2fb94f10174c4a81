#include "screenkit/dos_shell.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace velgate {

namespace {

// Unicode of the code page 437 characters 80h..FFh.
constexpr std::array<char32_t, 128> kUpperHalf = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

void appendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

bool startsWith(const std::string& entry, std::string_view prefix) {
  return entry.compare(0, prefix.size(), prefix) == 0;
}

}  // namespace

std::string shellBanner(std::string_view middleText) {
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
    if (c == '$' && i + 1 < banner.size() && banner[i + 1] == '_') {
      out.push_back('\n');
      ++i;
    } else if (c == '$' || c == '`' || c == '\\') {
      // The shell would expand these; the banner is meant to be shown as it stands.
    } else if (c >= 0x80) {
      appendUtf8(out, kUpperHalf[c - 0x80]);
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
  for (const auto& e : entries)
    if (!startsWith(e, "PROMPT=") && !startsWith(e, "PS1=")) out.push_back(e);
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
  child.environment = shellEnvironment(system.environment.entries(), banner.text);
  system.runChild(child);
}

}  // namespace velgate
