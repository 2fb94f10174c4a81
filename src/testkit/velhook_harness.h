#pragma once
// A temporary Maximus installation for velhook's tests: drive C: holds \MAX with
// the control files the test writes, the current directory holds Velgate.cfg,
// and keys arrive from a key script whose Snapshot marks keep the screen's cells.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "menuinst/velhook.h"
#include "platform/key_script.h"
#include "platform/program_main.h"
#include "testkit/screen_shot.h"
#include "testkit/testkit.h"

namespace velgate::velhook_testing {

using testing::Shot;

struct VelhookHarness {
  VelhookHarness() {
    testing::makeDirs(ts.host("c/MAX/VELGATE"));
    ts.console.keys().onSnapshot([this] { shots.push_back(Shot::of(ts.console.screen())); });
  }

  // Velgate.cfg in the current directory, as the installer writes it.
  void writeConfig(std::string_view maximusDirectory = "c:\\max", std::string_view velgateDirectory = "C:\\MAX\\VELGATE\\") {
    testing::writeFile(ts.host("Velgate.cfg"), "HARBOUR LIGHT BBS\r\nROBIN\r\nASHFORD\r\n" + std::string(maximusDirectory) +
                                                   "\r\n" + std::string(velgateDirectory) + "\r\n");
  }
  // A control file in C:\MAX.
  void control(std::string_view name, std::string_view text) {
    testing::writeFile(ts.host("c/MAX/" + std::string(name)), text);
  }
  void type(std::string_view script) { ts.console.keys().append(parseKeyScript(script)); }
  std::size_t keysLeft() { return ts.console.keys().pending(); }

  int velhook(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), "velhook");
    return runGuarded(ts.system, arguments, velhookMain);
  }

  // The scan as the run makes it once the intro is done, for menu `menu`.
  void scan(std::string_view menu, std::string_view maximusDirectory = "C:\\MAX\\") {
    run.menuName = menu;
    run.maximusDirectory = maximusDirectory;
    showScanScreen(run);
    scanControlFiles(run);
  }

  Shot screenNow() const { return Shot::of(ts.console.screen()); }

  testing::TestSystem ts;
  Velhook run{ts.system};
  std::vector<Shot> shots;
};

}  // namespace velgate::velhook_testing
