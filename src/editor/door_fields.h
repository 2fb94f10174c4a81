#pragma once
// A door's fields as scripts give them (velconf's command-line mode and the
// door files it imports): the names they go by, the rules of the door edit
// form each value must keep, and the change they make to a DoorRecord.
//
// Texts reach the programs in UTF-8 and are stored in code page 437: a
// character is stored as the byte whose glyph it is, as the terminal draws
// it, so that every stored byte comes back as the character it was.
#include <array>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "shared/door_record.h"

namespace velgate {

// A value a field does not take: the field as it was named and the rule it
// breaks. Whoever knows the door adds its name.
class DoorValueError : public std::runtime_error {
 public:
  DoorValueError(std::string field, std::string rule)
      : std::runtime_error(field + ": " + rule), field_(std::move(field)), rule_(std::move(rule)) {}
  const std::string& field() const { return field_; }
  const std::string& rule() const { return rule_; }

 private:
  std::string field_, rule_;
};

enum class DoorField {
  name,
  minWait,
  playLength,
  playsPerDay,
  timesOpened,
  statisticsName,
  directExec,
  doorMode,
  outputFile,
  commands,     // the whole list of command lines
  commandLine,  // one of them, by number
};

struct FieldName {
  DoorField field;
  int line = 0;  // 1..10 for DoorField::commandLine
};

// "plays", "playsPerDay", "times-opened", "command3", ...; nullopt for no field.
std::optional<FieldName> lookUpField(std::string_view key);
// The names the fields go by in door files (and in velgate(5)).
std::string_view jsonFieldName(DoorField field);

// What a command or one door of a door file sets; what it leaves out stays as
// the door has it (a new door: the new-door defaults).
struct DoorChanges {
  std::optional<std::string> name;
  std::optional<std::int16_t> minWait, playLength, playsPerDay, timesOpened;
  std::optional<std::string> statisticsName, outputFile;
  std::optional<std::uint8_t> directExec, doorMode;
  std::optional<std::vector<std::string>> commands;
  std::array<std::optional<std::string>, DoorRecord::kCommandCount> commandLines;

  void applyTo(DoorRecord& record) const;

  // The changes in a few bytes (the values as stored, each field flagged), for
  // an import that holds the doors of a large file while it merges them.
  void packInto(std::string& out) const;
  static DoorChanges unpack(std::string_view packed);
};

// The checks, on code-page bytes; `field` names the field in the error.
// A door name: 1 to 8 letters and digits, handed back in capitals.
std::string checkDoorName(std::string_view bytes, std::string_view field = "name");
std::int16_t checkNumber(std::string_view digits, int lowest, int highest, std::string_view field);
void checkNumberRange(long long value, int lowest, int highest, std::string_view field);
void checkText(std::string_view bytes, std::size_t capacity, bool blanks, std::string_view field);
std::uint8_t checkDropFileKind(std::string_view text, std::string_view field);
void checkCommandCount(std::size_t lines, std::string_view field);

// One FIELD=VALUE (or --FIELD VALUE) of the command line, the value in UTF-8.
// A second "command" adds a line to the list the first one started.
void setFieldFromText(DoorChanges& changes, std::string_view key, std::string_view utf8Value);

// "PCB14", "PCB12", "DORINFO", "CALLINFO", "CHAIN"; "" for another value.
std::string_view dropFileKindName(std::uint8_t doorMode);

// UTF-8 to code-page bytes, character by character; nullopt for text that is
// not UTF-8 or holds a character the code page lacks.
std::optional<std::string> utf8ToCp437(std::string_view utf8);
std::optional<std::string> codePointsToCp437(std::u32string_view text);
std::optional<std::u32string> utf8ToCodePoints(std::string_view utf8);

// Code points for the stored bytes: ASCII as it is, every other byte as the
// glyph the PC draws for it (a control code as itself, so that it stays
// apart from the glyphs).
char32_t storedByteToCodePoint(std::uint8_t byte);

}  // namespace velgate
