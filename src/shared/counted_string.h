#pragma once
// A text slot of the data files: one length byte (0..N), then N character bytes
// of which only the first `length` mean anything.
#include <cstddef>
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/bytes.h"

namespace velgate {

template <std::size_t N>
struct CountedString {
  static constexpr std::size_t kCapacity = N;
  static constexpr std::size_t kWidth = N + 1;
  std::string text;  // at most N bytes

  CountedString() = default;
  // Longer texts are cut to the capacity, as a DOS string assignment does.
  CountedString(std::string_view s) : text(s.substr(0, std::min(s.size(), N))) {}  // NOLINT: implicit on purpose
  CountedString(const char* s) : CountedString(std::string_view(s)) {}              // NOLINT
  CountedString(const std::string& s) : CountedString(std::string_view(s)) {}       // NOLINT

  // A length byte above N is read as N: the slot holds no more.
  static CountedString decode(ConstBytes slot) {
    std::size_t len = std::min<std::size_t>(slot[0], N);
    return CountedString(asText(slot.subspan(1, len)));
  }
  // Unused bytes of the slot are written as 0.
  void encode(Bytes slot) const {
    slot[0] = static_cast<std::uint8_t>(text.size());
    for (std::size_t i = 0; i < N; ++i) slot[1 + i] = i < text.size() ? static_cast<std::uint8_t>(text[i]) : 0;
  }
  bool operator==(const CountedString&) const = default;
};

}  // namespace velgate
