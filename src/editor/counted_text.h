#pragma once
// Reading and assigning the editor's counted texts (record fields and editLines)
// in one place, so that a change of the counted string's interface is one edit.
#include <cstddef>
#include <string>
#include <string_view>

#include "platform/counted_string.h"

namespace velgate {

template <std::size_t N>
std::string_view textOf(const CountedString<N>& s) {
  return s.text();
}

// Cut to the capacity, as a DOS string assignment does.
template <std::size_t N>
void assignText(CountedString<N>& s, std::string_view text) {
  s = text;
}

}  // namespace velgate
