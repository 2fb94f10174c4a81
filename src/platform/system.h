#pragma once
// What a program may use of the outside world. Entry points take a System&;
// main() builds the real one, tests build theirs from doubles.
#include <string>

#include "platform/caller_line.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/run_log.h"

namespace velgate {

struct System {
  Clock& clock;
  Environment& environment;
  FileSystem& files;
  ProcessRunner& processes;
  Console& console;
  CallerLine& line;
  // The run log; none means a log that writes nothing.
  RunLog* runLog = nullptr;

  RunLog& log() {
    static RunLog none;
    return runLog ? *runLog : none;
  }
  TextScreen& screen() { return console.screen(); }
  Keyboard& keyboard() { return console.keyboard(); }
  // A pause the sysop can see: the screen is shown first.
  void pause(int ms) {
    console.present();
    clock.sleepMs(ms);
  }
  // Runs a child with the terminal handed over to it for the time it runs.
  int runChild(const ChildRun& child) {
    console.suspend();
    int rc = processes.run(child);
    console.resume();
    return rc;
  }
};

}  // namespace velgate
