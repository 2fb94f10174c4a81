/*
 * Hands the command line, velinstallMain and the program's description to runProgramMain, whose
 * result becomes the exit code.
 */
#include "installer/installer.h"
#include "platform/program_main.h"

int main(int argc, char** argv) {
  return velgate::runProgramMain(argc, argv, velgate::velinstallMain, velgate::kVelinstallProgram);
}
