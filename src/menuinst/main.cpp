/*
 * Hands the command line to velhookMain through runProgramMain, returning its result.
 */
#include "menuinst/velhook.h"
#include "platform/program_main.h"

int main(int argc, char** argv) {
  return velgate::runProgramMain(argc, argv, velgate::velhookMain, velgate::kVelhookProgram);
}
