/*
 * Passes the command line and `velgateMain` to `runProgramMain`, whose result becomes the exit
 * status.
 */
#include "platform/program_main.h"
#include "runner/runner.h"

int main(int argc, char** argv) {
  return velgate::runProgramMain(argc, argv, velgate::velgateMain, velgate::kVelgateProgram);
}
