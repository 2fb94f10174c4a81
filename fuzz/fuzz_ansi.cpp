// The local ANSI screen of the caller line (FOSSIL function 13h): any bytes
// written onto the text screen, in any window, then the screen file made of it.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/ansi_screen_writer.h"
#include "platform/headless_console.h"
#include "platform/text_screen.h"

using namespace velgate;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  TextScreen screen;
  if (size >= 4) {
    // The first four bytes choose the window the writing happens in.
    screen.setWindow(data[0] % 80 + 1, data[1] % 25 + 1, data[2] % 80 + 1, data[3] % 25 + 1);
    data += 4;
    size -= 4;
  }
  AnsiScreenWriter writer(screen);
  writer.write(std::string_view(reinterpret_cast<const char*>(data), size));
  (void)screenDump(screen);
  return 0;
}
