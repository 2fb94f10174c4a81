#pragma once
// Code page 437 as the PC's character generator draws it, for the way to a
// terminal: every code is a glyph (the control codes too), so no character-set
// converter may stand in between and turn them into controls.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velgate {

// The glyph of a code; 00h and 20h are both a blank.
char32_t cp437ToUnicode(std::uint8_t code);
// The code whose glyph is `glyph`; a blank gives 20h, a glyph the PC lacks nothing.
std::optional<std::uint8_t> unicodeToCp437(char32_t glyph);

void appendUtf8(std::string& out, char32_t glyph);
// Every byte drawn as its glyph, in UTF-8.
std::string cp437ToUtf8(std::string_view bytes);

}  // namespace velgate
