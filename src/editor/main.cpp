/*
 * Passes velconfMain and its program description to the shared runner, whose result becomes the
 * exit code.
 */
#include "editor/velconf.h"
#include "platform/program_main.h"

int main(int argc, char** argv) {
  return velgate::runProgramMain(argc, argv, velgate::velconfMain, velgate::kVelconfProgram);
}
