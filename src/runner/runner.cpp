#include "runner/runner.h"

namespace velgate {

int velgateMain(System& system, std::vector<std::string>) {
  system.screen().writeLine("Error in the Xtern_Dos command line ");
  return 1;
}

}  // namespace velgate
