// A tiny program for the terminal tests: paints a known screen through the
// console, then shows every key it reads as its DOS bytes ("KEY 0 59" for F1,
// "KEY 65" for A) until it reads "q". On "!" it hands the terminal to a shell
// child that asks for a line, the way a door or the DOS shell would. On "d" it
// discards the keys already waiting, as the screens of the programs do, and
// shows how many bytes it dropped ("DROPPED 2").
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/program_main.h"
#include "platform/system.h"

namespace {

void paint(velgate::TextScreen& s) {
  s.setTextAttr(0x1F);
  s.clearScreen();  // the whole screen white on blue, then row by row below
  s.setTextAttr(0x07);
  s.setWindow(1, 2, 80, 25);
  s.clearScreen();
  s.setWindow(1, 1, 80, 25);
  s.setTextAttr(0x1F);
  s.gotoXY(2, 1);
  s.write("Velgate console probe");

  // A double frame in light green on blue around yellow text.
  s.setTextAttr(0x1A);
  s.gotoXY(3, 3);
  s.write("\xC9" + std::string(26, '\xCD') + "\xBB");
  s.gotoXY(3, 4);
  s.write("\xBA");
  s.setTextAttr(0x1E);
  s.write(" Frame                    ");
  s.setTextAttr(0x1A);
  s.write("\xBA");
  s.gotoXY(3, 5);
  s.write("\xC8" + std::string(26, '\xCD') + "\xBC");

  s.setTextAttr(0x07);
  s.gotoXY(3, 7);
  s.write("\xDA\xC4\xBF \xDB\xB0 \x01\x03");

  const struct {
    int column;
    std::uint8_t attr;
    const char* text;
  } samples[] = {{3, 0x08, "DARKGREY"}, {15, 0x8C, "BLINK"}, {25, 0x30, "CYANBG"}, {35, 0x4F, "WHITERED"}};
  for (const auto& sample : samples) {
    s.gotoXY(sample.column, 9);
    s.setTextAttr(sample.attr);
    s.write(sample.text);
  }
  s.setTextAttr(0x07);
  s.gotoXY(1, 11);
  s.write("READY");
}

int probeMain(velgate::System& system, std::vector<std::string>) {
  velgate::TextScreen& s = system.screen();
  paint(s);
  s.setWindow(1, 13, 80, 25);
  for (;;) {
    std::uint8_t key = system.keyboard().readKey();
    std::string line = "KEY " + std::to_string(key);
    if (key == 0) line += " " + std::to_string(system.keyboard().readKey());
    s.writeLine(line);
    if (key == 'q') break;
    if (key == 'd') {
      int dropped = 0;
      for (; system.keyboard().keyPressed(); ++dropped) system.keyboard().readKey();
      s.writeLine("DROPPED " + std::to_string(dropped));
    }
    if (key == '!') {
      system.console.suspend();
      int rc = std::system("printf 'CHILD: '; read a; echo \"GOT $a\"; read b");
      system.console.resume();
      s.writeLine(rc == 0 ? "BACK" : "CHILD FAILED");
    }
  }
  s.write("BYE");
  return 0;
}

}  // namespace

int main(int argc, char** argv) { return velgate::runProgramMain(argc, argv, probeMain); }
