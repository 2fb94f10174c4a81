/*
 * Hands velrankMain and its ProgramInfo to runProgramMain and returns the result.
 */
#include "bulletin/bulletin.h"
#include "platform/program_main.h"

int main(int argc, char** argv) {
  return velgate::runProgramMain(argc, argv, velgate::velrankMain, velgate::kVelrankProgram);
}
