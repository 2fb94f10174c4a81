/*
 * Turns the text of a key script into a flat list of keys and snapshot marks, in one pass from
 * left to right. The loop skips blanks and # comments, splits quoted text into characters, and
 * takes anything else up to the next blank as a token. A token is tried as a marker, then against
 * the table of names, then as a control letter, then as hex. A pending `Ahead` is the one state
 * carried between tokens; it is cleared once the next key token's keys are stored. Errors throw,
 * so the caller gets the whole script or nothing.
 */
#include "platform/key_script.h"

#include <array>
#include <cctype>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <utility>

#include "platform/keyboard.h"

namespace velgate {

namespace {

struct NamedKey {
  std::string_view name;
  std::uint8_t code;
  bool extended;
};

// Names stand here without a plus, since the lookup removes it from "Ctrl+Left" first. The array
// size has to grow with the list, or a new row does not compile.
constexpr std::array<NamedKey, 29> kNamedKeys = {{
    {"F1", scan::kF1, true},         {"F2", scan::kF2, true},
    {"F3", scan::kF3, true},         {"F4", scan::kF4, true},
    {"F5", scan::kF5, true},         {"F6", scan::kF6, true},
    {"F7", scan::kF7, true},         {"F8", scan::kF8, true},
    {"F9", scan::kF9, true},         {"F10", scan::kF10, true},
    {"Up", scan::kUp, true},         {"Down", scan::kDown, true},
    {"Left", scan::kLeft, true},     {"Right", scan::kRight, true},
    {"PgUp", scan::kPgUp, true},     {"PgDn", scan::kPgDn, true},
    {"Home", scan::kHome, true},     {"End", scan::kEnd, true},
    {"Ins", scan::kIns, true},       {"Del", scan::kDel, true},
    {"CtrlLeft", scan::kCtrlLeft, true}, {"CtrlRight", scan::kCtrlRight, true},
    {"CtrlEnd", scan::kCtrlEnd, true},
    {"Return", 13, false},           {"Enter", 13, false},
    {"Esc", 27, false},              {"Tab", 9, false},
    {"Backspace", 8, false},         {"Space", 32, false},
}};

bool sameName(std::string_view a, std::string_view b) {
  // Lengths must agree, so "F1" does not match the start of "F10".
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

// Returns -1 for anything but a hex digit, because 0 is a valid result.
int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "0x41" or "x41": one or two hex digits.
std::optional<std::uint8_t> hexByte(std::string_view token) {
  if (token.size() >= 2 && token[0] == '0' && (token[1] == 'x' || token[1] == 'X')) token.remove_prefix(2);
  else if (!token.empty() && (token[0] == 'x' || token[0] == 'X')) token.remove_prefix(1);
  else return std::nullopt;
  // Two digits at most keep the value within 255, so the cast below loses nothing: "0x41" gives 4
  // * 16 + 1 = 65, while "0x123" is refused rather than cut short. A bare "x" is empty by now and
  // is refused too.
  if (token.empty() || token.size() > 2) return std::nullopt;
  int value = 0;
  for (char c : token) {
    int d = hexDigit(c);
    if (d < 0) return std::nullopt;
    value = value * 16 + d;
  }
  return static_cast<std::uint8_t>(value);
}

// "CtrlY" or "Ctrl+Y".
std::optional<std::uint8_t> controlLetter(std::string_view token) {
  if (token.size() < 5 || !sameName(token.substr(0, 4), "Ctrl")) return std::nullopt;
  std::string_view rest = token.substr(4);
  // The plus goes only when one character follows it; "Ctrl+" keeps its plus and then fails the
  // letter test.
  if (rest.size() == 2 && rest[0] == '+') rest.remove_prefix(1);
  if (rest.size() != 1 || !std::isalpha(static_cast<unsigned char>(rest[0]))) return std::nullopt;
  // Y is 89 and A is 65, so "CtrlY" gives 89 - 65 + 1 = 25.
  return static_cast<std::uint8_t>(std::toupper(static_cast<unsigned char>(rest[0])) - 'A' + 1);
}

[[noreturn]] void unknownToken(std::string_view token) {
  throw std::runtime_error("unknown key in key script: " + std::string(token));
}

[[noreturn]] void aheadWithoutKey(std::string_view token) {
  throw std::runtime_error("no key after " + std::string(token) + " in key script");
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

}  // namespace

KeyScript parseKeyScript(std::string_view script) {
  KeyScript out;
  // The `Ahead` token whose key token is still to come, if any.
  std::optional<std::string_view> ahead;
  // Looks at `ahead` at the moment of the call, so a branch must add all its keys before it resets
  // `ahead`.
  auto addKey = [&](std::string bytes) { out.push_back(KeyScriptItem::key(std::move(bytes), ahead.has_value())); };
  std::size_t i = 0;
  while (i < script.size()) {
    if (isBlank(script[i])) {
      ++i;
      continue;
    }
    // Starts a comment only where a token could begin; in "F1#x" it is part of the token. A
    // pending `Ahead` lasts through the comment.
    if (script[i] == '#') {
      while (i < script.size() && script[i] != '\n') ++i;
      continue;
    }
    if (script[i] == '"') {
      std::size_t start = i++;
      bool closed = false;
      while (i < script.size()) {
        char c = script[i++];
        if (c == '"') {
          closed = true;
          break;
        }
        if (c == '\\') {
          if (i < script.size() && (script[i] == '"' || script[i] == '\\')) {
            addKey(std::string(1, script[i++]));
            continue;
          }
          // The quoted excerpt runs from the opening quote through the character after the
          // backslash; substr shortens it when the script ends there.
          throw std::runtime_error("bad escape in key script text: " + std::string(script.substr(start, i - start + 1)));
        }
        addKey(std::string(1, c));
      }
      if (!closed) throw std::runtime_error("unterminated text in key script: " + std::string(script.substr(start)));
      // Reset only after the closing quote, so each character of the text is marked as typed
      // ahead.
      ahead.reset();
      continue;
    }
    std::size_t start = i;
    while (i < script.size() && !isBlank(script[i])) ++i;
    std::string_view token = script.substr(start, i - start);

    if (sameName(token, "Ahead") || sameName(token, "Snapshot")) {
      if (ahead) aheadWithoutKey(*ahead);
      if (sameName(token, "Snapshot")) {
        out.push_back(KeyScriptItem::snapshot());
        continue;
      }
      // A typed-ahead key arrives without the program waiting, so no snapshot
      // can be taken just before it.
      if (!out.empty() && out.back().isSnapshot())
        throw std::runtime_error("Ahead cannot follow Snapshot in key script: " + std::string(token));
      ahead = token;
      continue;
    }

    std::optional<std::string> key;
    // "Ctrl+Left" and friends spelled with a plus.
    std::string compact(token);
    // Erases the plus at index 4. "Ctrl+Y" becomes "CtrlY", finds no name, and goes on to
    // controlLetter in its original spelling.
    if (compact.size() > 5 && sameName(compact.substr(0, 5), "Ctrl+")) compact.erase(4, 1);
    for (const NamedKey& named : kNamedKeys) {
      if (sameName(compact, named.name)) {
        // Built from a list of characters because the leading 0 would end a C string: F1 becomes
        // the two bytes 0 and 59.
        key = named.extended ? std::string{'\0', static_cast<char>(named.code)}
                             : std::string(1, static_cast<char>(named.code));
        break;
      }
    }
    if (!key) {
      if (auto b = controlLetter(token)) key = std::string(1, static_cast<char>(*b));
      else if (auto h = hexByte(token)) key = std::string(1, static_cast<char>(*h));
      else unknownToken(token);
    }
    addKey(std::move(*key));
    ahead.reset();
  }
  if (ahead) aheadWithoutKey(*ahead);
  return out;
}

}  // namespace velgate
