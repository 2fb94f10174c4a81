#include "editor/action_keys.h"

#include <gtest/gtest.h>

#include "testkit/editor_harness.h"

namespace velgate {
namespace {

using editor_testing::EditorFixture;

using ActionKeys = EditorFixture;

TEST_F(ActionKeys, EveryKeyOfTheTable) {
  struct Case {
    const char* keys;
    ActionCode code;
  };
  const Case cases[] = {
      {"Return", ActionCode::Return}, {"Down", ActionCode::Down},   {"Up", ActionCode::Up},
      {"PgUp", ActionCode::PgUp},     {"PgDn", ActionCode::PgDn},   {"Right", ActionCode::Right},
      {"Left", ActionCode::Left},     {"F1", ActionCode::F1},       {"F2", ActionCode::F2},
      {"F3", ActionCode::F3},         {"F4", ActionCode::F4},       {"F5", ActionCode::F5},
      {"F6", ActionCode::F6},         {"F7", ActionCode::F7},       {"F8", ActionCode::F8},
      {"F9", ActionCode::F9},         {"F10", ActionCode::F10},     {"Esc", ActionCode::Esc},
      // Plain characters equal to a second code count as that key.
      {"\"H\"", ActionCode::Up},      {"\"P\"", ActionCode::Down},  {"\"I\"", ActionCode::PgUp},
      {"\"Q\"", ActionCode::PgDn},    {"\"M\"", ActionCode::Right}, {"\"K\"", ActionCode::Left},
      {"\";\"", ActionCode::F1},      {"\"<\"", ActionCode::F2},    {"\"=\"", ActionCode::F3},
      {"\">\"", ActionCode::F4},      {"\"?\"", ActionCode::F5},    {"\"D\"", ActionCode::F10},
      // Keys outside the table have no action.
      {"\"h\"", ActionCode::None},    {"\"x\"", ActionCode::None},  {"Home", ActionCode::None},
      {"Space", ActionCode::None},    {"Del", ActionCode::None},
  };
  for (const Case& c : cases) type(c.keys);
  for (const Case& c : cases) EXPECT_EQ(readActionKey(system), c.code) << c.keys;
  EXPECT_EQ(keysLeft(), 0u);
  EXPECT_EQ(static_cast<int>(ActionCode::F6), 16);
  EXPECT_EQ(static_cast<int>(ActionCode::F10), 20);
  EXPECT_EQ(static_cast<int>(ActionCode::Esc), 255);
}

// Keys typed ahead are thrown away, keys typed later are not; an extended key
// counts as one key.
TEST_F(ActionKeys, WaitForAnyKeyReadsOneKeyAndDropsWhatWasTypedAhead) {
  type("F1 Ahead \"xy\" Return Ahead Up \"z\"");
  waitForAnyKey(system);  // F1, with x and y behind it
  EXPECT_EQ(readActionKey(system), ActionCode::Return);
  waitForAnyKey(system);  // Up: its scan code is already waiting
  EXPECT_EQ(system.keyboard().readKey(), 'z');
}

TEST_F(ActionKeys, DiscardNeverWaits) {
  type("Ahead \"ab\" Return");
  discardWaitingKeys(system);
  EXPECT_EQ(readActionKey(system), ActionCode::Return);
  discardWaitingKeys(system);
  EXPECT_THROW(system.keyboard().readKey(), KeyScriptExhausted);
}

}  // namespace
}  // namespace velgate
