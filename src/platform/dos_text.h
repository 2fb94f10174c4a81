#pragma once
// DOS's upper case: the letters a..z only; every other byte, code page 437
// letters included, stays as it is.
#include <string>
#include <string_view>

namespace velgate {

constexpr char upperCaseAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

inline std::string upperCaseAscii(std::string_view text) {
  std::string s(text);
  for (char& c : s) c = upperCaseAscii(c);
  return s;
}

}  // namespace velgate
