// The programs pause for a caller or sysop to read a refusal or an error (two
// seconds and more). Run by the hundred, those pauses were most of the suite's
// time, so every program these tests start lets them pass at once; the test of
// the pause itself asks for it back.
#include <cstdlib>

namespace {
[[maybe_unused]] const bool pausesOff = [] { return ::setenv("VELGATE_PAUSES", "off", 0) == 0; }();
}  // namespace
