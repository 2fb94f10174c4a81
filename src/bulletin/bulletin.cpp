#include "bulletin/bulletin.h"

namespace velgate {

int velrankMain(System&, std::vector<std::string>) { return 1; }

}  // namespace velgate
