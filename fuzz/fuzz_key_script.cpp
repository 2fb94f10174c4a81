// Key scripts (VELGATE_KEYS): any text parsed, and the keys played back as a
// program reads them, discarding and waiting.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string_view>

#include "platform/headless_console.h"
#include "platform/key_script.h"
#include "platform/keyboard.h"

using namespace velgate;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  KeyScript script;
  try {
    script = parseKeyScript(text);
  } catch (const std::runtime_error&) {
    return 0;
  }
  HeadlessConsole console;
  console.keys().append(script);
  try {
    for (int turn = 0; turn < 4096; ++turn) {
      if (turn % 3 == 0) {
        while (console.keyboard().keyPressed()) console.keyboard().readKey();
      }
      console.keyboard().waitForKey();
      console.keyboard().readKey();
    }
  } catch (const KeyScriptExhausted&) {
    // The end of the script.
  }
  return 0;
}
