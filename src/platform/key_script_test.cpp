/*
 * Checks parseKeyScript from two sides, then its errors. The first table compares the joined bytes
 * of all keys, which is easy to read but hides where one key ends and the next begins. The second
 * compares a notation that shows key boundaries, typed-ahead marks and snapshots. The error tests
 * walk lists of bad scripts and check that each one throws, and mostly also that the message names
 * the culprit.
 */
#include "platform/key_script.h"

#include <gtest/gtest.h>

#include <ostream>
#include <stdexcept>
#include <string>

namespace velgate {
namespace {

using namespace std::string_literals;

struct ScriptCase {
  const char* script;
  // A std::string, since the expected bytes contain zeros. The s suffix on the literals keeps
  // their full length; a plain literal would stop at the first 0.
  std::string bytes;
};

// The bytes of all the keys, in order.
std::string bytesOf(const KeyScript& items) {
  // Key boundaries are lost here: "F1" and "0x0 x3B" both give the bytes 0 and 59. In notation()
  // they differ, as "0:59" and "0 59".
  std::string out;
  for (const KeyScriptItem& item : items) out += item.bytes;
  return out;
}

// Items in a short notation: a key as its byte values joined by ":", "+" in
// front when it is typed ahead; "S" for a snapshot.
std::string notation(const KeyScript& items) {
  std::string out;
  for (const KeyScriptItem& item : items) {
    if (!out.empty()) out += ' ';
    if (item.isSnapshot()) {
      out += 'S';
      continue;
    }
    if (item.ahead) out += '+';
    for (std::size_t i = 0; i < item.bytes.size(); ++i) {
      if (i > 0) out += ':';
      // Without the cast, 0xFF would print as -1 where char is signed.
      out += std::to_string(static_cast<unsigned char>(item.bytes[i]));
    }
  }
  return out;
}

class KeyScriptTest : public ::testing::TestWithParam<ScriptCase> {};

TEST_P(KeyScriptTest, GivesTheDosKeyBytes) {
  const ScriptCase& c = GetParam();
  KeyScript items = parseKeyScript(c.script);
  EXPECT_EQ(bytesOf(items), c.bytes) << c.script;
  for (const KeyScriptItem& item : items) {
    // A snapshot adds no bytes, so the comparison above would not notice a stray one.
    EXPECT_FALSE(item.isSnapshot()) << c.script;
    EXPECT_FALSE(item.ahead) << c.script;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Scripts, KeyScriptTest,
    ::testing::Values(
        ScriptCase{"", ""}, ScriptCase{"  \n\t ", ""},
        ScriptCase{"F1 F10", "\0\x3B\0\x44"s},
        ScriptCase{"F2 F3 F4 F5 F6 F7 F8 F9", "\0\x3C\0\x3D\0\x3E\0\x3F\0\x40\0\x41\0\x42\0\x43"s},
        ScriptCase{"Up Down Left Right", "\0\x48\0\x50\0\x4B\0\x4D"s},
        ScriptCase{"PgUp PgDn Home End Ins Del", "\0\x49\0\x51\0\x47\0\x4F\0\x52\0\x53"s},
        ScriptCase{"CtrlLeft CtrlRight CtrlEnd", "\0\x73\0\x74\0\x75"s},
        ScriptCase{"Ctrl+Left", "\0\x73"s},
        ScriptCase{"Return Enter Esc Tab Backspace Space", "\r\r\x1B\t\b "s},
        ScriptCase{"CtrlA CtrlY Ctrl+Z ctrlc", "\x01\x19\x1A\x03"s},
        ScriptCase{"up f1 RETURN", "\0\x48\0\x3B\r"s},
        ScriptCase{"\"MyDoor\" Return", "MyDoor\r"s},
        ScriptCase{"\"two words\"", "two words"s},
        ScriptCase{R"("say \"hi\" \\ now")", "say \"hi\" \\ now"s},
        ScriptCase{"\"\"", ""s},
        ScriptCase{"0x41 x42 0x0 xFF 0xc9", "AB\0\xFF\xC9"s},
        ScriptCase{"\"a\"\"b\"", "ab"s},
        ScriptCase{"F1 # help first\n\"y\" # then yes", "\0\x3By"s}));

struct ItemsCase {
  const char* script;
  const char* items;  // in notation()
};

// GoogleTest finds this by its name and argument type, and shows the script as the parameter of a
// failing case.
void PrintTo(const ItemsCase& c, std::ostream* os) { *os << c.script; }

class KeyScriptItemsTest : public ::testing::TestWithParam<ItemsCase> {};

TEST_P(KeyScriptItemsTest, SplitIntoKeysAndMarks) {
  EXPECT_EQ(notation(parseKeyScript(GetParam().script)), GetParam().items) << GetParam().script;
}

// In "Return Ahead \"xy\" F1" both characters of the text carry the plus (+120 +121), and F1 after
// it does not. Quoted marker names are plain text, so they come out as letters.
INSTANTIATE_TEST_SUITE_P(
    Scripts, KeyScriptItemsTest,
    ::testing::Values(
        // an extended key is one key of two bytes; text is one key a character
        ItemsCase{"F1 \"ab\" Return", "0:59 97 98 13"}, ItemsCase{"0x0 x3B", "0 59"},
        ItemsCase{"Return Ahead \"xy\" F1", "13 +120 +121 0:59"},
        ItemsCase{"Ahead F2 x41", "+0:60 65"}, ItemsCase{"Ahead 0xFF", "+255"},
        ItemsCase{"ahead Ctrl+Y SNAPSHOT snapshot", "+25 S S"},
        ItemsCase{"\"a\" Snapshot Return", "97 S 13"}, ItemsCase{"Snapshot", "S"},
        ItemsCase{"Esc Ahead # typed with it\n Tab Space", "27 +9 32"},
        ItemsCase{"\"Ahead\" \"Snapshot\"", "65 104 101 97 100 83 110 97 112 115 104 111 116"}));

TEST(KeyScriptErrorTest, AheadNeedsAKeyToken) {
  // The cases up to the comment one leave `Ahead` without a key, at the end of the script or
  // before another marker. The last two do have a key, but stand right after a snapshot.
  const char* bad[] = {"Ahead", "Return Ahead", "Ahead Snapshot", "Ahead Ahead x41", "Ahead # a comment is no key",
                       "Return Snapshot Ahead \"x\"", "Snapshot ahead F1"};
  for (const char* script : bad) {
    try {
      parseKeyScript(script);
      ADD_FAILURE() << "accepted " << script;
    } catch (const std::runtime_error& e) {
      std::string what = e.what();
      EXPECT_TRUE(what.find("Ahead") != std::string::npos || what.find("ahead") != std::string::npos) << what;
    }
  }
}

TEST(KeyScriptErrorTest, NamesTheUnknownToken) {
  const char* bad[] = {"F11", "Return Frobnicate", "0x123", "0xG1", "Ctrl1", "CtrlAB", "Ctrl+", "x"};
  for (const char* script : bad) {
    try {
      parseKeyScript(script);
      ADD_FAILURE() << "accepted " << script;
    } catch (const std::runtime_error& e) {
      std::string last = script;
      // Takes the word after the last space, or the whole script when there is none: "Return
      // Frobnicate" must be reported as "Frobnicate".
      last = last.substr(last.find_last_of(' ') == std::string::npos ? 0 : last.find_last_of(' ') + 1);
      EXPECT_NE(std::string(e.what()).find(last), std::string::npos) << e.what();
    }
  }
}

TEST(KeyScriptErrorTest, RejectsBrokenText) {
  EXPECT_THROW(parseKeyScript("\"no end"), std::runtime_error);
  // The raw literal hands the parser a backslash and an n. A real line break inside the quotes
  // would be accepted as a key.
  EXPECT_THROW(parseKeyScript(R"("bad \n escape")"), std::runtime_error);
}

}  // namespace
}  // namespace velgate
