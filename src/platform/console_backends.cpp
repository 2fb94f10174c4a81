/*
 * Picks and builds the console a program runs on, from environment settings and from whether
 * standard input and output are terminals. makeConsole asks chooseConsole for a kind and then
 * builds it; a terminal that cannot be opened may still end as the stream. The stream and headless
 * consoles can both be fed from the key script named by VELGATE_KEYS. An unknown console name or
 * an unreadable script ends in std::runtime_error.
 */
#include <unistd.h>

#include <cstdio>
#include <optional>
#include <stdexcept>

#include "platform/backends.h"
#include "platform/console_choice.h"
#include "platform/headless_console.h"
#include "platform/key_script.h"
#include "platform/posix_files.h"
#include "platform/terminal_console.h"

namespace velgate {

ConsoleKind chooseConsole(const Environment& environment, bool stdinIsTerminal, bool stdoutIsTerminal) {
  // Tested before VELGATE_CONSOLE is even read, so with the caller on standard input and output an
  // unknown console name passes without an error.
  if (environment.get("VELGATE_LINE").value_or("") == "stdio") return ConsoleKind::headless;
  std::string choice = environment.get("VELGATE_CONSOLE").value_or("");
  if (choice == "headless") return ConsoleKind::headless;
  if (choice == "terminal") return ConsoleKind::terminal;
  if (choice == "stream") return ConsoleKind::stream;
  // An empty value counts as unset and falls through to the terminal test below.
  if (!choice.empty())
    throw std::runtime_error("VELGATE_CONSOLE must be headless, terminal or stream, not \"" + choice + "\"");
  return stdinIsTerminal && stdoutIsTerminal ? ConsoleKind::terminal : ConsoleKind::stream;
}

namespace {

KeyScript readKeyScript(const std::string& path) {
  const std::optional<std::string> text = readHostFile(path);
  if (!text) throw std::runtime_error("cannot read the key script " + path);
  return parseKeyScript(*text);
}

std::unique_ptr<Console> makeStreamConsole(const Environment& environment) {
  std::unique_ptr<Keyboard> keys;
  // A second, non-owning pointer: keys is moved into the console before the snapshot hook can be
  // set, as the hook needs the finished console.
  ScriptKeyboard* scripted = nullptr;
  if (auto script = environment.get("VELGATE_KEYS")) {
    auto scriptKeys = std::make_unique<ScriptKeyboard>();
    scriptKeys->append(readKeyScript(*script));
    scripted = scriptKeys.get();
    keys = std::move(scriptKeys);
  } else {
    keys = std::make_unique<DescriptorKeyboard>(STDIN_FILENO);
  }
  auto console = std::make_unique<StreamConsole>(
      std::move(keys), [](std::string_view text) { std::fwrite(text.data(), 1, text.size(), stdout); },
      [] { std::fflush(stdout); }, environment.get("VELGATE_SCREEN").value_or(""));
  // The console owns the keyboard, so the hook never outlives it.
  if (scripted != nullptr) scripted->onSnapshot([c = console.get()] { c->snapshot(); });
  return console;
}

}  // namespace

std::string noTerminalMessage(const std::string& programName) {
  return "standard input and output are not a terminal, which " + programName +
         " needs for its screens (from a key script: VELGATE_CONSOLE=headless VELGATE_KEYS=FILE)";
}

std::unique_ptr<Console> makeConsole(const Environment& environment, const ConsoleNeeds& needs,
                                     std::vector<std::string>* notes) {
  bool inTty = ::isatty(STDIN_FILENO) != 0, outTty = ::isatty(STDOUT_FILENO) != 0;
  ConsoleKind kind = chooseConsole(environment, inTty, outTty);
  // Either setting lets a full-screen program run on the stream; VELGATE_KEYS alone does so
  // without changing the kind chosen.
  const bool askedFor = environment.get("VELGATE_CONSOLE").has_value() || environment.get("VELGATE_KEYS").has_value();
  if (kind == ConsoleKind::terminal) {
    std::string error, warning;
    // options holds the address of warning, which is read after the terminal has opened
    // successfully.
    TerminalOptions options{needs.minimumRows, needs.fullScreen, &warning, needs.programName};
    if (auto console = openTerminalConsole(error, options)) {
      if (notes && !warning.empty()) notes->push_back(warning);
      return console;
    }
    // Asked for by name, a missing terminal is an error, and so it is for a
    // full-screen program; chosen by default, the text still reaches standard
    // output, and the log says why.
    if (environment.get("VELGATE_CONSOLE").value_or("") == "terminal")
      throw std::runtime_error("VELGATE_CONSOLE=terminal: " + error);
    if (needs.fullScreen) throw std::runtime_error(error);
    if (notes) notes->push_back(error + ": the console is the stream on standard output");
    return makeStreamConsole(environment);
  }
  // Refused here rather than in chooseConsole, which does not know what the program needs.
  if (kind == ConsoleKind::stream && needs.fullScreen && !askedFor)
    throw std::runtime_error(noTerminalMessage(needs.programName));
  if (kind == ConsoleKind::stream) return makeStreamConsole(environment);
  auto console = std::make_unique<HeadlessConsole>(environment.get("VELGATE_SCREEN").value_or(""));
  // A script error surfaces here, before the program has a console.
  if (auto script = environment.get("VELGATE_KEYS")) console->keys().append(readKeyScript(*script));
  return console;
}

}  // namespace velgate
