#include "platform/key_script.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace velgate {
namespace {

using namespace std::string_literals;

struct ScriptCase {
  const char* script;
  std::string bytes;
};

class KeyScriptTest : public ::testing::TestWithParam<ScriptCase> {};

TEST_P(KeyScriptTest, GivesTheDosKeyBytes) {
  const ScriptCase& c = GetParam();
  EXPECT_EQ(parseKeyScript(c.script), c.bytes) << c.script;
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

TEST(KeyScriptErrorTest, NamesTheUnknownToken) {
  const char* bad[] = {"F11", "Return Frobnicate", "0x123", "0xG1", "Ctrl1", "CtrlAB", "Ctrl+", "x"};
  for (const char* script : bad) {
    try {
      parseKeyScript(script);
      ADD_FAILURE() << "accepted " << script;
    } catch (const std::runtime_error& e) {
      std::string last = script;
      last = last.substr(last.find_last_of(' ') == std::string::npos ? 0 : last.find_last_of(' ') + 1);
      EXPECT_NE(std::string(e.what()).find(last), std::string::npos) << e.what();
    }
  }
}

TEST(KeyScriptErrorTest, RejectsBrokenText) {
  EXPECT_THROW(parseKeyScript("\"no end"), std::runtime_error);
  EXPECT_THROW(parseKeyScript(R"("bad \n escape")"), std::runtime_error);
}

}  // namespace
}  // namespace velgate
