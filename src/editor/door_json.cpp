/*
 * Turns door records into JSON text, and a JSON array of doors back into checked changes. Reading
 * is a chain: a ByteSource hands out buffered bytes and counts the position, JsonParser builds a
 * JsonValue tree from them, doorFromJson maps the tree's members to door fields, and readDoorFile
 * drives this door by door, so that one tree exists at a time. The parser and readDoorFile consume
 * the same source, so each must leave it right after what it has used. Broken syntax throws
 * DoorFileError with the position; a value that breaks a field's rule throws DoorValueError, which
 * doorFromJson turns into DoorEntryError.
 */
#include "editor/door_json.h"

#include <charconv>
#include <cstring>
#include <optional>
#include <utility>

#include "platform/cp437.h"

namespace velgate {

// ---------------------------------------------------------------- writing

namespace {

// Bytes from 0x80 up go out as the UTF-8 form of their code point, and control bytes as escapes,
// since text() refuses raw bytes below 0x20 on the way back.
void appendJsonText(std::string& out, std::string_view bytes) {
  static constexpr char kHex[] = "0123456789abcdef";
  out.push_back('"');
  for (char c : bytes) {
    const auto b = static_cast<std::uint8_t>(c);
    if (b == '"' || b == '\\') {
      out.push_back('\\');
      out.push_back(c);
    } else if (b < 0x20 || b == 0x7F) {
      // The byte is below 0x80 here, so two hex digits after the zeros are enough: 0x1B takes
      // kHex[1] and kHex[11] and ends in 1b.
      out.append("\\u00");
      out.push_back(kHex[b >> 4]);
      out.push_back(kHex[b & 0x0F]);
    } else if (b < 0x80) {
      out.push_back(c);
    } else {
      appendUtf8(out, storedByteToCodePoint(b));
    }
  }
  out.push_back('"');
}

}  // namespace

// Members stand two blanks deeper than the braces and the command lines four: an indent of 2 gives
// 2, 4 and 6 blanks.
void appendDoorJson(std::string& out, const DoorRecord& r, int indent) {
  const std::string pad(static_cast<std::size_t>(indent), ' ');
  const std::string inner = pad + "  ";
  auto member = [&](std::string_view name) {
    out.append(inner);
    out.push_back('"');
    out.append(name);
    out.append("\": ");
  };
  out.append(pad).append("{\n");
  member("name");
  appendJsonText(out, r.name.text());
  out.append(",\n");
  member("minWait");
  out.append(std::to_string(r.minWait)).append(",\n");
  member("playLength");
  out.append(std::to_string(r.playLength)).append(",\n");
  member("playsPerDay");
  out.append(std::to_string(r.playsPerDay)).append(",\n");
  member("timesOpened");
  out.append(std::to_string(r.timesOpened)).append(",\n");
  member("statisticsName");
  appendJsonText(out, r.statisticsName.text());
  out.append(",\n");
  // Yes and no as the form shows them; another stored value as the number it is.
  member("directExec");
  // A stored 7 goes out as a bare 7, which setField takes back as a number from 0 to 255.
  out.append(r.directExec == 0 ? "false" : r.directExec == 1 ? "true" : std::to_string(r.directExec)).append(",\n");
  member("doorMode");
  // An empty kind name means the stored value has none, so the bare number is written. setField
  // tells the two forms apart by the kind of JSON value.
  if (auto kind = dropFileKindName(r.doorMode); !kind.empty())
    out.append("\"").append(kind).append("\"");
  else
    out.append(std::to_string(r.doorMode));
  out.append(",\n");
  member("outputFile");
  appendJsonText(out, r.outputFile.text());
  out.append(",\n");
  // Empty lines at the end are left out: a door file names as many as it gives.
  std::size_t lines = DoorRecord::kCommandCount;
  while (lines > 0 && r.commands[lines - 1].empty()) --lines;
  // Only the tail was cut: "A", "", "B", "" leaves three lines, because the empty one in the
  // middle keeps B in its place.
  member("commands");
  if (lines == 0) {
    out.append("[]\n");
  } else {
    out.append("[\n");
    for (std::size_t k = 0; k < lines; ++k) {
      out.append(inner).append("  ");
      appendJsonText(out, r.commands[k].text());
      out.append(k + 1 < lines ? ",\n" : "\n");
    }
    out.append(inner).append("]\n");
  }
  out.append(pad).append("}");
}

// ---------------------------------------------------------------- sources

int ByteSource::peek() {
  // Refills only once the buffer is used up. After fill() has returned 0, ended_ keeps it from
  // being called again, so every further peek gives -1. Bytes come back as 0 to 255 and can't be
  // mistaken for that -1.
  if (begin_ == end_ && !ended_) {
    begin_ = 0;
    end_ = fill(buffer_.data(), buffer_.size());
    if (end_ == 0) ended_ = true;
  }
  return begin_ == end_ ? -1 : buffer_[begin_];
}

// Line and column are those of the next byte to be read, so they move only after a byte is really
// consumed; at the end of the input they stay as they are.
int ByteSource::get() {
  const int c = peek();
  if (c < 0) return c;
  ++begin_;
  if (c == '\n') {
    ++line_;
    column_ = 1;
  } else if ((c & 0xC0) != 0x80) {
    ++column_;  // a character, not the inside of a UTF-8 sequence
  }
  return c;
}

// Once at_ has reached the end of the text, n is 0, which is how peek() learns of the end.
std::size_t StringSource::fill(std::uint8_t* out, std::size_t size) {
  const std::size_t n = std::min(size, text_.size() - at_);
  std::memcpy(out, text_.data() + at_, n);
  at_ += n;
  return n;
}

// A short read does no harm: the offset moves on by what arrived and the next call continues
// there. Only a count of 0 is taken as the end.
std::size_t FileSource::fill(std::uint8_t* out, std::size_t size) {
  const std::size_t n = file_.readSomeAt(offset_, Bytes(out, size));
  offset_ += static_cast<std::int64_t>(n);
  return n;
}

// ---------------------------------------------------------------- reading

namespace {

struct JsonMember;

// One node of the parsed tree. The kind says which of the other members counts. A number stays as
// its literal, so that integer() can refuse a fraction or an overflow instead of rounding it.
struct JsonValue {
  enum class Kind { null, boolean, number, text, array, object };
  Kind kind = Kind::null;
  bool boolean = false;
  std::string text;  // the number's literal, or the text in UTF-8
  std::vector<JsonValue> items;
  // In file order, and without repeats: object() refuses a key that is already here.
  std::vector<JsonMember> members;
};

// Holds a JsonValue by value, so it can only be defined after it; the vector in JsonValue makes do
// with the forward declaration.
struct JsonMember {
  std::string key;
  JsonValue value;
};

// Deeper than any door file goes; the bound keeps a hostile file from
// exhausting the stack.
constexpr int kMaxDepth = 16;

// A recursive descent parser that looks one byte ahead through peek() and keeps no byte back for
// itself. That is why readDoorFile may mix its own source.get() calls with calls of the parser.
class JsonParser {
 public:
  explicit JsonParser(ByteSource& source) : in_(source) {}

  // Never returns, so the code after a failed check can rely on the check having held.
  [[noreturn]] void fail(const std::string& what) const { throw DoorFileError(in_.line(), in_.column(), what); }

  void skipBlanks() {
    while (true) {
      const int c = in_.peek();
      if (c != ' ' && c != '\t' && c != '\n' && c != '\r') return;
      in_.get();
    }
  }

  int peekSignificant() {
    skipBlanks();
    return in_.peek();
  }

  // The cast matches peek(), which gives bytes as 0 to 255; the end, -1, never equals it.
  void expect(char c) {
    skipBlanks();
    if (in_.peek() != static_cast<unsigned char>(c)) fail(std::string("'") + c + "' expected");
    in_.get();
  }

  // Once 0xEF has been consumed there is no way back, so 0xBB and 0xBF must follow. Without a mark
  // nothing is consumed.
  void skipByteOrderMark() {
    if (in_.peek() != 0xEF) return;
    in_.get();
    if (in_.get() != 0xBB || in_.get() != 0xBF) fail("not UTF-8 text");
  }

  // The first byte is only peeked at, so each branch consumes it itself. Depth 16 still passes and
  // 17 fails, before any byte of that value is read.
  JsonValue value(int depth) {
    if (depth > kMaxDepth) fail("nested too deeply");
    const int c = peekSignificant();
    JsonValue v;
    switch (c) {
      case '{': object(v, depth); break;
      case '[':
        in_.get();
        v.kind = JsonValue::Kind::array;
        if (peekSignificant() == ']') {
          in_.get();
          break;
        }
        // After a comma a value has to follow, so "[1,]" fails: the next round finds ']' where a
        // value should start.
        while (true) {
          v.items.push_back(value(depth + 1));
          const int next = peekSignificant();
          in_.get();
          if (next == ']') break;
          if (next != ',') fail("',' or ']' expected");
        }
        break;
      case '"':
        v.kind = JsonValue::Kind::text;
        v.text = text();
        break;
      case 't': word("true", v, true); break;
      case 'f': word("false", v, false); break;
      case 'n':
        word("null", v, false);
        // word() has set the kind to boolean, so it must be set back afterwards.
        v.kind = JsonValue::Kind::null;
        break;
      case -1: fail("the file ends where a value should be");
      default:
        if (c == '-' || (c >= '0' && c <= '9')) {
          v.kind = JsonValue::Kind::number;
          v.text = number();
        } else {
          fail("a value expected");
        }
    }
    return v;
  }

  // Expects the source to stand on the opening brace. As in arrays, a comma before the closing
  // brace is refused, because a quoted name must follow it.
  void object(JsonValue& v, int depth) {
    in_.get();
    v.kind = JsonValue::Kind::object;
    if (peekSignificant() == '}') {
      in_.get();
      return;
    }
    while (true) {
      if (peekSignificant() != '"') fail("a member name expected");
      std::string key = text();
      for (const auto& member : v.members)
        if (member.key == key) fail("\"" + key + "\" given twice");
      expect(':');
      JsonValue item = value(depth + 1);
      v.members.push_back(JsonMember{std::move(key), std::move(item)});
      const int next = peekSignificant();
      in_.get();
      if (next == '}') return;
      if (next != ',') fail("',' or '}' expected");
    }
  }

  // Checks just the letters of the word. In "truex" the x is left over and fails in the caller,
  // which expects a comma or a closing bracket.
  void word(std::string_view w, JsonValue& v, bool truth) {
    for (char c : w)
      if (in_.get() != static_cast<unsigned char>(c)) fail("a value expected");
    v.kind = JsonValue::Kind::boolean;
    v.boolean = truth;
  }

  // Collects the literal by JSON's number grammar without converting it. "1.5e3" passes here and
  // is refused later by integer().
  std::string number() {
    std::string literal;
    auto digits = [&] {
      std::size_t n = 0;
      while (in_.peek() >= '0' && in_.peek() <= '9') {
        literal.push_back(static_cast<char>(in_.get()));
        ++n;
      }
      return n;
    };
    if (in_.peek() == '-') literal.push_back(static_cast<char>(in_.get()));
    const bool leadingZero = in_.peek() == '0';
    const std::size_t whole = digits();
    // "0" and "-0" pass; "-" has no digit and "007" has a leading zero followed by more, so both
    // fail.
    if (whole == 0 || (leadingZero && whole > 1)) fail("not a number");
    if (in_.peek() == '.') {
      literal.push_back(static_cast<char>(in_.get()));
      if (digits() == 0) fail("not a number");
    }
    if (in_.peek() == 'e' || in_.peek() == 'E') {
      literal.push_back(static_cast<char>(in_.get()));
      if (in_.peek() == '+' || in_.peek() == '-') literal.push_back(static_cast<char>(in_.get()));
      if (digits() == 0) fail("not a number");
    }
    return literal;
  }

  unsigned hex4() {
    unsigned value = 0;
    for (int i = 0; i < 4; ++i) {
      const int c = in_.get();
      value <<= 4;
      if (c >= '0' && c <= '9')
        value |= static_cast<unsigned>(c - '0');
      else if (c >= 'a' && c <= 'f')
        value |= static_cast<unsigned>(c - 'a' + 10);
      else if (c >= 'A' && c <= 'F')
        value |= static_cast<unsigned>(c - 'A' + 10);
      else
        fail("four hex digits expected after \\u");
    }
    return value;
  }

  // The text in UTF-8, escapes resolved. The bytes are checked to be UTF-8
  // where the text is turned into code-page bytes.
  std::string text() {
    in_.get();  // the opening quote
    std::string out;
    while (true) {
      const int c = in_.get();
      // This must come before the control character check, since -1 is below 0x20 as well.
      if (c < 0) fail("the file ends inside a text");
      if (c == '"') return out;
      if (c < 0x20) fail("a control character inside a text (write it as \\u00XX)");
      if (c != '\\') {
        out.push_back(static_cast<char>(c));
        continue;
      }
      const int e = in_.get();
      switch (e) {
        case '"': out.push_back('"'); break;
        case '\\': out.push_back('\\'); break;
        case '/': out.push_back('/'); break;
        case 'b': out.push_back('\b'); break;
        case 'f': out.push_back('\f'); break;
        case 'n': out.push_back('\n'); break;
        case 'r': out.push_back('\r'); break;
        case 't': out.push_back('\t'); break;
        case 'u': {
          char32_t point = hex4();
          if (point >= 0xDC00 && point <= 0xDFFF) fail("a lone surrogate in \\u");
          // A high surrogate needs a low one right after it. For d83d and de00 the sum is 0x10000
          // + (0x3D << 10) + 0x200 = 0x1F600.
          if (point >= 0xD800 && point <= 0xDBFF) {
            if (in_.get() != '\\' || in_.get() != 'u') fail("a lone surrogate in \\u");
            const unsigned low = hex4();
            if (low < 0xDC00 || low > 0xDFFF) fail("a lone surrogate in \\u");
            point = 0x10000 + ((point - 0xD800) << 10) + (low - 0xDC00);
          }
          appendUtf8(out, point);
          break;
        }
        default: fail("an unknown escape in a text");
      }
    }
  }

  ByteSource& in_;
};

// ---------------------------------------------------------------- one door

std::string codePageText(const JsonValue& v, std::string_view field) {
  if (v.kind != JsonValue::Kind::text) throw DoorValueError(std::string(field), "a text in quotes is needed");
  auto bytes = utf8ToCp437(v.text);
  if (!bytes) throw DoorValueError(std::string(field), "holds a character that code page 437 lacks");
  return *bytes;
}

// Gives the number only if the whole literal is a plain integer; anything else throws with the
// allowed range in the message.
long long integer(const JsonValue& v, int lowest, int highest, std::string_view field) {
  const std::string rule = "a number from " + std::to_string(lowest) + " to " + std::to_string(highest);
  if (v.kind != JsonValue::Kind::number) throw DoorValueError(std::string(field), "is not " + rule);
  long long value = 0;
  // from_chars stops at the first character it can't use. "1e2" ends at the e and is refused
  // although its value is whole, and a literal too big for long long comes back with an error in
  // ec.
  auto [end, ec] = std::from_chars(v.text.data(), v.text.data() + v.text.size(), value);
  if (ec != std::errc() || end != v.text.data() + v.text.size())
    throw DoorValueError(std::string(field), v.text + " is not " + rule);
  checkNumberRange(value, lowest, highest, field);
  return value;
}

// Converts and checks one JSON value before storing it in d, so a value that throws leaves its
// field untouched. The bounds given to integer() fit the types cast to. A null suits no field; a
// field that shall stay as it is must be left out.
void setField(DoorChanges& d, DoorField f, const JsonValue& v) {
  const std::string_view key = jsonFieldName(f);
  switch (f) {
    case DoorField::name: d.name = checkDoorName(codePageText(v, key), key); break;
    case DoorField::minWait: d.minWait = static_cast<std::int16_t>(integer(v, 1, 99, key)); break;
    case DoorField::playLength: d.playLength = static_cast<std::int16_t>(integer(v, 1, 99, key)); break;
    case DoorField::playsPerDay: d.playsPerDay = static_cast<std::int16_t>(integer(v, 1, 99, key)); break;
    case DoorField::timesOpened: d.timesOpened = static_cast<std::int16_t>(integer(v, 0, 32767, key)); break;
    case DoorField::statisticsName: {
      std::string bytes = codePageText(v, key);
      checkText(bytes, DoorRecord::StatisticsName::kCapacity, true, key);
      d.statisticsName = std::move(bytes);
      break;
    }
    case DoorField::outputFile: {
      std::string bytes = codePageText(v, key);
      checkText(bytes, DoorRecord::OutputFile::kCapacity, false, key);
      d.outputFile = std::move(bytes);
      break;
    }
    case DoorField::directExec:
      if (v.kind == JsonValue::Kind::boolean)
        d.directExec = v.boolean ? 1 : 0;
      else if (v.kind == JsonValue::Kind::number)
        d.directExec = static_cast<std::uint8_t>(integer(v, 0, 255, key));
      else
        throw DoorValueError(std::string(key), "true or false is needed");
      break;
    case DoorField::doorMode:
      // Any kind but a number goes through codePageText, which refuses what isn't a text.
      if (v.kind == JsonValue::Kind::number)
        d.doorMode = static_cast<std::uint8_t>(integer(v, 0, 4, key));
      else
        d.doorMode = checkDropFileKind(codePageText(v, key), key);
      break;
    case DoorField::commands:
    case DoorField::commandLine: {
      if (v.kind != JsonValue::Kind::array) throw DoorValueError(std::string(key), "an array of texts is needed");
      checkCommandCount(v.items.size(), key);
      // The lines gather here and reach d only when all have passed. Messages count them from 1,
      // so items[0] is "command 1".
      std::vector<std::string> lines;
      for (std::size_t k = 0; k < v.items.size(); ++k) {
        const std::string line = "command " + std::to_string(k + 1);
        std::string bytes = codePageText(v.items[k], line);
        checkText(bytes, DoorRecord::Command::kCapacity, true, line);
        lines.push_back(std::move(bytes));
      }
      d.commands = std::move(lines);
      break;
    }
  }
}

// The fields a member name is compared with. commandLine is not among them, so doorFromJson never
// passes it to setField.
constexpr DoorField kJsonFields[] = {DoorField::name,          DoorField::minWait,        DoorField::playLength,
                                     DoorField::playsPerDay,   DoorField::timesOpened,    DoorField::statisticsName,
                                     DoorField::directExec,    DoorField::doorMode,       DoorField::outputFile,
                                     DoorField::commands};

// Turns one parsed object into changes and stops at the first member, in file order, that breaks a
// rule.
DoorChanges doorFromJson(const JsonValue& v, std::size_t number) {
  // The name first, so that every later message can name the door.
  std::string door;
  const JsonValue* nameValue = nullptr;
  for (const auto& [key, value] : v.members)
    if (key == "name") nameValue = &value;
  // A name that code page 437 can't hold leaves door empty. The message then goes by the number
  // alone, and setField reports the name itself.
  if (nameValue && nameValue->kind == JsonValue::Kind::text)
    if (auto bytes = utf8ToCp437(nameValue->text)) door = cp437ToUtf8(*bytes);
  DoorChanges d;
  try {
    if (!nameValue) throw DoorValueError("name", "missing: every door needs its name");
    for (const auto& [key, value] : v.members) {
      std::optional<DoorField> field;
      for (DoorField f : kJsonFields)
        if (jsonFieldName(f) == key) field = f;
      if (!field)
        throw DoorValueError(key,
                             "no such field (the fields: name, minWait, playLength, playsPerDay, timesOpened, "
                             "statisticsName, directExec, doorMode, outputFile, commands)");
      setField(d, *field, value);
    }
  } catch (const DoorValueError& e) {
    // Adds the door's number and name, which setField doesn't know, to the field's message.
    throw DoorEntryError(number, door, e);
  }
  return d;
}

}  // namespace

// Reads the outer array itself rather than through value(), which would build the whole file as
// one tree. Each door is handed over before the rest is read, so an error further on is thrown
// after eachDoor has already received the earlier doors.
void readDoorFile(ByteSource& source, const std::function<void(DoorChanges&&, std::size_t)>& eachDoor) {
  JsonParser parser(source);
  parser.skipByteOrderMark();
  if (parser.peekSignificant() != '[') parser.fail("a door file is an array of doors: '[' expected");
  source.get();
  std::size_t number = 0;
  if (parser.peekSignificant() == ']') {
    source.get();
  } else {
    while (true) {
      if (parser.peekSignificant() != '{') parser.fail("a door object expected");
      // The outer array counts as no level of the parser: the door is depth 1, its members 2 and
      // the single commands 3.
      JsonValue door = parser.value(1);
      ++number;
      eachDoor(doorFromJson(door, number), number);
      const int next = parser.peekSignificant();
      source.get();
      if (next == ']') break;
      if (next != ',') parser.fail("',' or ']' expected");
    }
  }
  // Blanks and line ends may follow the array, but nothing else.
  if (parser.peekSignificant() != -1) parser.fail("something after the end of the array");
}

}  // namespace velgate
