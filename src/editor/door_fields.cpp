/*
 * Turns named text values into checked changes to a door record, and carries such changes as a
 * compact byte string. A key is matched to a field, its UTF-8 value is converted to code page 437,
 * and the field's check either throws DoorValueError or lets the value into a DoorChanges. Fields
 * left unset there stay untouched when applyTo writes the changes into a record. packInto and
 * unpack form a pair that must agree byte for byte on order and layout.
 */
#include "editor/door_fields.h"

#include <charconv>

#include "editor/counted_text.h"
#include "platform/cp437.h"
#include "platform/dos_path.h"
#include "platform/dos_text.h"

namespace velgate {

namespace {

// Several keys may lead to one field. The views point at string literals, so they stay valid for
// the whole run.
struct FieldAlias {
  std::string_view key;
  DoorField field;
};

// The short names of the command line first, then the names of the door files.
constexpr FieldAlias kAliases[] = {
    {"name", DoorField::name},
    {"plays", DoorField::playsPerDay},
    {"playsPerDay", DoorField::playsPerDay},
    {"wait", DoorField::minWait},
    {"minWait", DoorField::minWait},
    {"minutes", DoorField::playLength},
    {"playLength", DoorField::playLength},
    {"times-opened", DoorField::timesOpened},
    {"timesOpened", DoorField::timesOpened},
    {"stats", DoorField::statisticsName},
    {"statisticsName", DoorField::statisticsName},
    {"exec", DoorField::directExec},
    {"directExec", DoorField::directExec},
    {"dropfile", DoorField::doorMode},
    {"doorMode", DoorField::doorMode},
    {"output", DoorField::outputFile},
    {"outputFile", DoorField::outputFile},
    {"command", DoorField::commands},
    {"commands", DoorField::commands},
};

// The position of a name is the number stored in doorMode: checkDropFileKind returns the index and
// dropFileKindName reads it back, so reordering would change the meaning of stored records.
// DORINFO, for instance, is 2.
constexpr std::string_view kKindNames[] = {"PCB14", "PCB12", "DORINFO", "CALLINFO", "CHAIN"};

bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isAsciiDigit(char c) { return c >= '0' && c <= '9'; }

std::string field(std::string_view name) { return std::string(name); }

// Decodes one UTF-8 sequence at `at`; nullopt for a malformed one.
std::optional<char32_t> nextUtf8(std::string_view s, std::size_t& at) {
  // The caller must pass an `at` inside the text. The lead byte gives the number of following
  // bytes and the top bits of the value: C3 A9 has one extra byte and starts with 3, then (3 << 6)
  // | 0x29 makes 0xE9.
  const auto lead = static_cast<unsigned char>(s[at]);
  int extra = 0;
  char32_t value = 0;
  if (lead < 0x80) {
    ++at;
    return lead;
  }
  if ((lead & 0xE0) == 0xC0) {
    extra = 1;
    value = lead & 0x1F;
  } else if ((lead & 0xF0) == 0xE0) {
    extra = 2;
    value = lead & 0x0F;
  } else if ((lead & 0xF8) == 0xF0) {
    extra = 3;
    value = lead & 0x07;
  } else {
    return std::nullopt;
  }
  // at + extra is the index of the sequence's last byte, so a sequence cut off by the end of the
  // text is refused before any byte past it is read.
  if (at + static_cast<std::size_t>(extra) >= s.size()) return std::nullopt;
  for (int i = 1; i <= extra; ++i) {
    const auto c = static_cast<unsigned char>(s[at + static_cast<std::size_t>(i)]);
    if ((c & 0xC0) != 0x80) return std::nullopt;
    value = (value << 6) | (c & 0x3F);
  }
  // Overlong forms, surrogates and values past Unicode are not characters.
  constexpr char32_t kSmallest[] = {0, 0x80, 0x800, 0x10000};
  // The smallest value is chosen by the number of extra bytes: C0 80 decodes to 0, which is below
  // 0x80 for one extra byte, and is refused.
  if (value < kSmallest[extra] || (value >= 0xD800 && value <= 0xDFFF) || value > 0x10FFFF) return std::nullopt;
  // Only a complete, valid sequence moves `at`; on every failure it stays on the lead byte.
  at += static_cast<std::size_t>(extra) + 1;
  return value;
}

}  // namespace

// Keys are compared exactly, case included. The alias table comes first, so "command" and
// "commands" mean the whole list before a numbered line is considered.
std::optional<FieldName> lookUpField(std::string_view key) {
  for (const FieldAlias& alias : kAliases)
    if (alias.key == key) return FieldName{alias.field};
  // command1 .. command10: one line of the list.
  if (key.starts_with("command") && key.size() > 7) {
    int line = 0;
    std::string_view digits = key.substr(7);
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), line);
    if (ec == std::errc() && end == digits.data() + digits.size() && digits[0] != '0' && line >= 1 &&
        line <= static_cast<int>(DoorRecord::kCommandCount))
      return FieldName{DoorField::commandLine, line};
  }
  return std::nullopt;
}

std::string_view jsonFieldName(DoorField f) {
  switch (f) {
    case DoorField::name: return "name";
    case DoorField::minWait: return "minWait";
    case DoorField::playLength: return "playLength";
    case DoorField::playsPerDay: return "playsPerDay";
    case DoorField::timesOpened: return "timesOpened";
    case DoorField::statisticsName: return "statisticsName";
    case DoorField::directExec: return "directExec";
    case DoorField::doorMode: return "doorMode";
    case DoorField::outputFile: return "outputFile";
    // A single line has no name of its own and is reported under the name of the list it belongs
    // to.
    case DoorField::commands:
    case DoorField::commandLine: return "commands";
  }
  return "";
}

// Text goes through assignText, numbers are copied directly. Values are not checked again here, so
// they should have passed the check functions before.
void DoorChanges::applyTo(DoorRecord& r) const {
  if (name) assignText(r.name, *name);
  if (minWait) r.minWait = *minWait;
  if (playLength) r.playLength = *playLength;
  if (playsPerDay) r.playsPerDay = *playsPerDay;
  if (timesOpened) r.timesOpened = *timesOpened;
  if (statisticsName) assignText(r.statisticsName, *statisticsName);
  if (directExec) r.directExec = *directExec;
  if (doorMode) r.doorMode = *doorMode;
  if (outputFile) assignText(r.outputFile, *outputFile);
  if (commands)
    for (std::size_t k = 0; k < DoorRecord::kCommandCount; ++k)
      assignText(r.commands[k], k < commands->size() ? std::string_view((*commands)[k]) : std::string_view());
  for (std::size_t k = 0; k < DoorRecord::kCommandCount; ++k)
    if (commandLines[k]) assignText(r.commands[k], *commandLines[k]);
}

namespace {

void packText(std::string& out, const std::optional<std::string>& text) {
  // The leading flag keeps an absent text apart from an empty one: absent is a single 0 byte,
  // empty is 1 followed by length 0.
  out.push_back(text ? '\1' : '\0');
  if (!text) return;
  out.push_back(static_cast<char>(text->size()));  // every field holds at most 127
  out.append(*text);
}

void packNumber(std::string& out, const std::optional<std::int16_t>& n) {
  out.push_back(n ? '\1' : '\0');
  if (!n) return;
  // Low byte first, whatever the machine's own byte order: 300 is 0x012C and goes out as 2C 01.
  out.push_back(static_cast<char>(*n & 0xFF));
  out.push_back(static_cast<char>((*n >> 8) & 0xFF));
}

void packByte(std::string& out, const std::optional<std::uint8_t>& b) {
  out.push_back(b ? '\1' : '\0');
  if (b) out.push_back(static_cast<char>(*b));
}

// Reads back what the pack functions wrote, moving one shared position forward, so calls must come
// in the order of packing. It only views the input, which must outlive it.
class Unpacker {
 public:
  explicit Unpacker(std::string_view in) : in_(in) {}
  // at() checks the position, so reading a byte past the end throws std::out_of_range.
  std::uint8_t byte() { return static_cast<std::uint8_t>(in_.at(at_++)); }
  bool present() { return byte() != 0; }
  std::string text() {
    // The length has to be read first, because byte() moves at_ to the start of the characters.
    const std::size_t n = byte();
    std::string s(in_.substr(at_, n));
    at_ += n;
    return s;
  }
  void text(std::optional<std::string>& out) {
    if (present()) out = text();
  }
  void number(std::optional<std::int16_t>& out) {
    if (!present()) return;
    // The two declarators are evaluated from left to right, so the low byte is read first, as
    // packNumber wrote it. Going through int16_t restores the sign: FE FF becomes -2.
    const int low = byte(), high = byte();
    out = static_cast<std::int16_t>(low | (high << 8));
  }
  void single(std::optional<std::uint8_t>& out) {
    if (present()) out = byte();
  }

 private:
  std::string_view in_;
  std::size_t at_ = 0;
};

}  // namespace

// Nothing in the output names a field; position alone identifies it. A field added or moved here
// needs the same change in unpack.
void DoorChanges::packInto(std::string& out) const {
  packText(out, name);
  packNumber(out, minWait);
  packNumber(out, playLength);
  packNumber(out, playsPerDay);
  packNumber(out, timesOpened);
  packText(out, statisticsName);
  packText(out, outputFile);
  packByte(out, directExec);
  packByte(out, doorMode);
  // The count is stored plus one so that 0 can mean no list at all: an empty list writes 1, three
  // lines write 4. The difference matters because applyTo clears all lines for an empty list and
  // none for an absent one.
  out.push_back(commands ? static_cast<char>(commands->size() + 1) : '\0');
  if (commands)
    for (const std::string& line : *commands) packText(out, line);
  // Every slot writes its flag even when unset, which lets unpack read them without a count.
  for (const auto& line : commandLines) packText(out, line);
}

DoorChanges DoorChanges::unpack(std::string_view packed) {
  Unpacker in(packed);
  DoorChanges d;
  in.text(d.name);
  in.number(d.minWait);
  in.number(d.playLength);
  in.number(d.playsPerDay);
  in.number(d.timesOpened);
  in.text(d.statisticsName);
  in.text(d.outputFile);
  in.single(d.directExec);
  in.single(d.doorMode);
  // Undoes the plus one: 1 creates an empty list without entering the loop, 4 reads three lines.
  if (const std::size_t lines = in.byte(); lines > 0) {
    d.commands.emplace();
    for (std::size_t k = 0; k + 1 < lines; ++k) {
      std::optional<std::string> line;
      in.text(line);
      // A line flagged absent still takes its place as an empty line, so the lines after it keep
      // their numbers.
      d.commands->push_back(line.value_or(""));
    }
  }
  for (auto& line : d.commandLines) in.text(line);
  return d;
}

// Takes code page 437 bytes, hence the conversion to UTF-8 for the messages, and returns the name
// in upper case, which is the form that gets stored.
std::string checkDoorName(std::string_view bytes, std::string_view fieldName) {
  if (bytes.empty() || bytes.size() > DoorRecord::Name::kCapacity)
    throw DoorValueError(field(fieldName), "\"" + cp437ToUtf8(bytes) + "\" is not 1 to 8 letters and digits");
  std::string upper;
  for (char c : bytes) {
    if (!isAsciiLetter(c) && !isAsciiDigit(c))
      throw DoorValueError(field(fieldName), "\"" + cp437ToUtf8(bytes) + "\" holds other characters than letters and digits");
    upper.push_back(upperCaseAscii(c));
  }
  return upper;
}

// Both limits are allowed values. The wide parameter lets a number be checked before it is
// narrowed to the field's size.
void checkNumberRange(long long value, int lowest, int highest, std::string_view fieldName) {
  if (value < lowest || value > highest)
    throw DoorValueError(field(fieldName), std::to_string(value) + " is not a number from " + std::to_string(lowest) +
                                               " to " + std::to_string(highest));
}

std::int16_t checkNumber(std::string_view digits, int lowest, int highest, std::string_view fieldName) {
  const std::string rule = "a number from " + std::to_string(lowest) + " to " + std::to_string(highest);
  // Nine digits at most keep the value below 1,000,000,000, so the conversion below cannot
  // overflow and its result needs no check. Leading zeros count as digits but are accepted: "007"
  // is 7.
  if (digits.empty() || digits.size() > 9)
    throw DoorValueError(field(fieldName), "\"" + std::string(digits) + "\" is not " + rule);
  for (char c : digits)
    if (!isAsciiDigit(c)) throw DoorValueError(field(fieldName), "\"" + std::string(digits) + "\" is not " + rule);
  long long value = 0;
  std::from_chars(digits.data(), digits.data() + digits.size(), value);
  checkNumberRange(value, lowest, highest, fieldName);
  // The cast loses nothing while the limits fit 16 bits; the highest one used in setFieldFromText
  // is 32767.
  return static_cast<std::int16_t>(value);
}

// The capacity counts code page 437 bytes, one per character. Empty text passes, and `blanks`
// tells whether spaces are allowed.
void checkText(std::string_view bytes, std::size_t capacity, bool blanks, std::string_view fieldName) {
  if (bytes.size() > capacity)
    throw DoorValueError(field(fieldName), std::to_string(bytes.size()) + " characters, more than the " +
                                               std::to_string(capacity) + " it holds");
  for (char c : bytes) {
    // Without the unsigned cast, bytes from 0x80 up could be negative where char is signed and
    // would be taken for control codes.
    const auto b = static_cast<unsigned char>(c);
    // A control code would end or break a line of the run batch or a drop file.
    if (b < 0x20 || b == 0x7F) throw DoorValueError(field(fieldName), "holds a control character");
    if (b == ' ' && !blanks) throw DoorValueError(field(fieldName), "holds a blank, which it does not take");
  }
}

std::uint8_t checkDropFileKind(std::string_view text, std::string_view fieldName) {
  for (std::size_t k = 0; k < std::size(kKindNames); ++k)
    if (sameNameIgnoringCase(text, kKindNames[k])) return static_cast<std::uint8_t>(k);
  throw DoorValueError(field(fieldName),
                       "\"" + std::string(text) + "\" is not one of DORINFO, CALLINFO, CHAIN, PCB12, PCB14");
}

void checkCommandCount(std::size_t lines, std::string_view fieldName) {
  if (lines > DoorRecord::kCommandCount)
    throw DoorValueError(field(fieldName), std::to_string(lines) + " command lines, at most 10");
}

// A number without a name gives an empty view instead of an error, so a record with an unknown
// doorMode can still be shown.
std::string_view dropFileKindName(std::uint8_t doorMode) {
  return doorMode < std::size(kKindNames) ? kKindNames[doorMode] : std::string_view();
}

// Conversion comes before the checks, so lengths are measured as stored: an accented letter of two
// UTF-8 bytes counts as one character. Errors carry the key as the caller spelled it, not the
// field's main name.
void setFieldFromText(DoorChanges& changes, std::string_view key, std::string_view utf8Value) {
  const auto name = lookUpField(key);
  if (!name) throw DoorValueError(std::string(key), "no such field");
  const auto points = utf8ToCodePoints(utf8Value);
  if (!points) throw DoorValueError(std::string(key), "is not UTF-8 text");
  const auto converted = codePointsToCp437(*points);
  if (!converted) throw DoorValueError(std::string(key), "holds a character that code page 437 lacks");
  const std::string& value = *converted;
  switch (name->field) {
    case DoorField::name: changes.name = checkDoorName(value, key); break;
    case DoorField::minWait: changes.minWait = checkNumber(value, 1, 99, key); break;
    case DoorField::playLength: changes.playLength = checkNumber(value, 1, 99, key); break;
    case DoorField::playsPerDay: changes.playsPerDay = checkNumber(value, 1, 99, key); break;
    case DoorField::timesOpened: changes.timesOpened = checkNumber(value, 0, 32767, key); break;
    case DoorField::statisticsName:
      checkText(value, DoorRecord::StatisticsName::kCapacity, true, key);
      changes.statisticsName = value;
      break;
    case DoorField::directExec:
      if (sameNameIgnoringCase(value, "yes"))
        changes.directExec = 1;
      else if (sameNameIgnoringCase(value, "no"))
        changes.directExec = 0;
      else
        throw DoorValueError(std::string(key), "\"" + std::string(utf8Value) + "\" is not yes or no");
      break;
    case DoorField::doorMode: changes.doorMode = checkDropFileKind(value, key); break;
    case DoorField::outputFile:
      checkText(value, DoorRecord::OutputFile::kCapacity, false, key);
      changes.outputFile = value;
      break;
    case DoorField::commands:
      checkText(value, DoorRecord::Command::kCapacity, true, key);
      // Each use of the key adds one more line, so repeating it builds the list in order. The
      // first use creates the list, which makes applyTo replace all the record's lines.
      if (!changes.commands) changes.commands.emplace();
      changes.commands->push_back(value);
      checkCommandCount(changes.commands->size(), key);
      break;
    case DoorField::commandLine:
      checkText(value, DoorRecord::Command::kCapacity, true, key);
      changes.commandLines[static_cast<std::size_t>(name->line - 1)] = value;
      break;
  }
}

// One character without a counterpart fails the whole text; nothing is dropped or substituted.
// Control codes below 0x20 pass unchanged here and are left for checkText to refuse.
std::optional<std::string> codePointsToCp437(std::u32string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char32_t c : text) {
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
      continue;
    }
    auto byte = unicodeToCp437(c);
    if (!byte) return std::nullopt;
    out.push_back(static_cast<char>(*byte));
  }
  return out;
}

// The loop has no step of its own because nextUtf8 advances `at`. Empty input gives an empty
// string, not nullopt.
std::optional<std::u32string> utf8ToCodePoints(std::string_view utf8) {
  std::u32string points;
  for (std::size_t at = 0; at < utf8.size();) {
    auto c = nextUtf8(utf8, at);
    if (!c) return std::nullopt;
    points.push_back(*c);
  }
  return points;
}

// nullopt covers both malformed UTF-8 and characters the code page lacks; setFieldFromText calls
// the two steps separately to report them apart.
std::optional<std::string> utf8ToCp437(std::string_view utf8) {
  auto points = utf8ToCodePoints(utf8);
  if (!points) return std::nullopt;
  return codePointsToCp437(*points);
}

// Splits at 0x80 just as codePointsToCp437 does, so a lower byte comes back as the code point it
// was made from.
char32_t storedByteToCodePoint(std::uint8_t byte) { return byte < 0x80 ? char32_t{byte} : cp437ToUnicode(byte); }

}  // namespace velgate
