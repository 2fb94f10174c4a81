// The console writers: text (code page 437 bytes, control characters and all)
// written through the text screen with its windows, cursor moves, clearing and
// colours, echoed by the stream console as UTF-8, and dumped as a screen file.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include <fuzzer/FuzzedDataProvider.h>

#include "platform/headless_console.h"
#include "platform/text_screen.h"

using namespace velgate;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  std::string echoed;
  StreamConsole console(std::make_unique<ScriptKeyboard>(), [&](std::string_view text) { echoed += text; }, [] {}, "");
  TextScreen& screen = console.screen();
  while (in.remaining_bytes() > 0) {
    switch (in.ConsumeIntegralInRange<int>(0, 7)) {
      case 0: screen.write(in.ConsumeRandomLengthString(200)); break;
      case 1: screen.writeLine(in.ConsumeRandomLengthString(200)); break;
      case 2: screen.gotoXY(in.ConsumeIntegralInRange<int>(-2, 90), in.ConsumeIntegralInRange<int>(-2, 30)); break;
      case 3:
        screen.setWindow(in.ConsumeIntegralInRange<int>(-2, 90), in.ConsumeIntegralInRange<int>(-2, 30),
                         in.ConsumeIntegralInRange<int>(-2, 90), in.ConsumeIntegralInRange<int>(-2, 30));
        break;
      case 4: screen.setTextAttr(in.ConsumeIntegral<std::uint8_t>()); break;
      case 5: screen.clearScreen(); break;
      case 6: screen.clearToEndOfLine(); break;
      default: console.present(); break;
    }
  }
  console.present();
  (void)streamText(echoed);
  (void)screenDump(screen);
  return 0;
}
