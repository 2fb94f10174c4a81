#pragma once
// A text slot of the data files: one length byte (0..N), then N character bytes
// of which only the first `length` mean anything.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/bytes.h"

namespace velgate {

template <std::size_t N>
class CountedString {
  static_assert(N <= 255, "the length must fit its one byte");

 public:
  static constexpr std::size_t kCapacity = N;
  static constexpr std::size_t kWidth = N + 1;
  // A slot is exactly the length byte and N characters, so a decoder handed a
  // shorter piece of a record fails to compile instead of reading past it.
  using Slot = std::span<std::uint8_t, kWidth>;
  using ConstSlot = std::span<const std::uint8_t, kWidth>;

  CountedString() = default;
  // Longer texts are cut to the capacity, as a DOS string assignment does; the
  // conversions are implicit so that `field = "text"` assigns the same way.
  CountedString(std::string_view s) : text_(s.substr(0, std::min(s.size(), N))) {}  // NOLINT
  CountedString(const char* s) : CountedString(std::string_view(s)) {}              // NOLINT
  CountedString(const std::string& s) : CountedString(std::string_view(s)) {}       // NOLINT

  const std::string& text() const { return text_; }
  std::size_t size() const { return text_.size(); }
  bool empty() const { return text_.empty(); }

  // A length byte above N is read as N: the slot holds no more.
  static CountedString decode(ConstSlot slot) {
    const std::size_t length = std::min<std::size_t>(slot[0], N);
    return CountedString(asText(slot.subspan(1, length)));
  }
  // Unused bytes of the slot are written as 0.
  void encode(Slot slot) const {
    slot[0] = static_cast<std::uint8_t>(text_.size());
    std::span<std::uint8_t, N> characters = slot.template subspan<1>();
    auto end = std::transform(text_.begin(), text_.end(), characters.begin(),
                              [](char c) { return static_cast<std::uint8_t>(c); });
    std::fill(end, characters.end(), std::uint8_t{0});
  }

  bool operator==(const CountedString&) const = default;

 private:
  std::string text_;  // never more than N bytes
};

}  // namespace velgate
