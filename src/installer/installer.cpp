#include "installer/installer.h"

#include <string_view>

#include "installer/install_commands.h"
#include "installer/install_input.h"
#include "installer/install_screens.h"
#include "platform/client_cache.h"
#include "platform/counted_string.h"
#include "platform/program_exit.h"
#include "platform/run_error.h"
#include "screenkit/field_editor.h"
#include "screenkit/screen_kit.h"
#include "shared/system_config.h"

namespace velgate {

namespace {

using Answer = CountedString<255>;

constexpr std::uint8_t kWhiteOnBlack = attribute(colour::kWhite, colour::kBlack);
constexpr std::string_view kPressReturn = "Press Return To Continue";

// One of the four questions after the directory: its texts and default.
struct Question {
  std::string_view question;
  std::string_view byDefault;
  std::string_view confirmation;
  bool allowSpaces;
  bool directory = false;
};

constexpr Question kMaximusQuestion{"Enter the drive / path where the Maximus files are located.", "c:\\max",
                                    "Is this the proper path for the Maximus CBCS files ?   (Y/n)", false, true};
constexpr Question kBbsNameQuestion{"Enter the Name of your BBS as it should appear in doors", "Harbour Light BBS",
                                    "Is this the correct name for your BBS ?  (Y/n)", true};
constexpr Question kFirstNameQuestion{"Enter the firstname of the Sysop as it should appear in doors", "Robin",
                                      "Is this the correct sysop's firstname ?   (Y/n)", true};
constexpr Question kLastNameQuestion{"Enter the lastname of the Sysop as it should appear in doors", "Ashford",
                                     "Is this the correct sysop's lastname ?   (Y/n)", true};

class Installer {
 public:
  Installer(System& system, std::string ownDirectory)
      : system_(system), screen_(system.screen()), ownDirectory_(std::move(ownDirectory)),
        comspec_(comspecPath(system.environment)) {}

  int run() {
    showIntroduction();
    askVelgateDirectory();
    maximusDirectory_ = ask(kMaximusQuestion);
    bbsName_ = ask(kBbsNameQuestion);
    sysopFirstName_ = ask(kFirstNameQuestion);
    sysopLastName_ = ask(kLastNameQuestion);
    writeConfiguration();
    if (!copyPrograms()) return reportIncomplete();
    writeAt(system_, 2, 16, "Installation Completed, Press return to return to Dos");
    readConsoleLine(system_);
    const std::string whereTold = changeToVelgateDirectory();
    screen_.clearScreen();
    screen_.writeLine("Run Velhook.exe to install the Velgate control system");
    if (!whereTold.empty()) screen_.writeLine(whereTold);
    showCursor(system_);
    return 0;
  }

 private:
  void showHeader() { showScreenRows(kit_, system_, 1, installHeaderRows()); }

  void showIntroduction() {
    screen_.setTextAttr(kWhiteOnBlack);
    screen_.clearScreen();
    locateVideoBuffer(kit_, system_);
    showHeader();
    showScreenRows(kit_, system_, 5, installIntroductionRows());
    hideCursor(system_);
    writeAt(system_, 30, 25, kPressReturn);
    readConsoleLine(system_);
    screen_.clearScreen();
  }

  // The answer field of the question box, over editLines line 1. A directory
  // typed as a host path ("/srv/bbs/velgate") keeps its case: on POSIX it
  // names another directory in capitals.
  void editAnswer(bool allowSpaces, bool directory) {
    EditOptions options;
    options.upperCase = true;
    options.hostPathKeepsCase = directory;
    options.allowSpaces = allowSpaces;
    options.allowSymbols = true;
    editText(kit_, system_, kFieldLeft, kQuestionFieldRow, kFieldRight, kQuestionFieldRow, options);
  }

  void askVelgateDirectory() {
    for (;;) {
      showHeader();
      showQuestionBox(system_, "Enter the drive / path where Velgate will be install.   Example: C:\\velgate");
      showCursor(system_);
      clearEditLines(kit_);
      kit_.editLines[1] = "C:\\max\\velgate";
      kit_.viewOnly = false;
      editAnswer(false, true);
      velgateDirectory_ = withClosingBackslash(kit_.editLines[1].text());

      if (directoryExists(system_.files, velgateDirectory_.text())) {
        showValueBox(kit_, system_, "Do you wish to install Velgate in the directory Below ?        (Y/n)");
        const bool done = askYesNo(system_);
        showCursor(system_);
        if (done) return;
        continue;
      }
      showValueBox(kit_, system_, "This directory does not exist, Is it OK to create it ?     (Y/n)");
      if (!askYesNo(system_)) continue;
      const std::string name = withoutLastCharacter(velgateDirectory_.text());
      makeDirectory(name);
      if (directoryExists(system_.files, velgateDirectory_.text())) return;
      screen_.clearScreen();
      screen_.writeLine("");
      screen_.writeLine("");
      throw ProgramExit{1, "Unable to create directory " + name};
    }
  }

  Answer ask(const Question& q) {
    for (;;) {
      showQuestionBox(system_, q.question);
      showCursor(system_);
      kit_.editLines[1] = q.byDefault;
      kit_.viewOnly = false;
      do {
        editAnswer(q.allowSpaces, q.directory);
      } while (kit_.editLines[1].empty());
      const Answer answer = kit_.editLines[1].text();
      showValueBox(kit_, system_, q.confirmation);
      if (askYesNo(system_)) return answer;
    }
  }

  void writeConfiguration() {
    const std::string& directory = velgateDirectory_.text();
    kit_.editLines[1] = directory + "Velgate.cfg";
    showValueBox(kit_, system_, "Creating Velgate.cfg in the Velgate directory as listed below.");
    SystemConfig config;
    config.bbsName = bbsName_.text();
    config.sysopFirstName = sysopFirstName_.text();
    config.sysopLastName = sysopLastName_.text();
    config.maximusDirectory = maximusDirectory_.text();
    config.velgateDirectory = directory;
    // Written beside the old one and renamed over it: a runner starting now
    // reads the old configuration or the new, whole, never half of one, and a
    // link at the name is replaced, not written through.
    const std::string target = directory + "velgate.cfg";
    int error = 0;
    auto replacement = FileReplacement::begin(system_.files, target, directory + "velcfg.$$$", {}, &error);
    if (!replacement) throw RunError(error, directory + "velcfg.$$$");
    {
      TextWriter writer{File(replacement->file().handle())};
      writeSystemConfig(writer, config);
      writer.finish();
    }
    if (const int renamed = replacement->commit(); renamed != 0) throw RunError(renamed, target);
    warnOfClientCopies(target);
    writeAt(system_, 2, 16, kPressReturn);
    readConsoleLine(system_);
  }

  // An installation on a GlusterFS volume whose clients keep quick-read copies
  // that they will not drop loses the counts of nodes on several machines; the
  // screens have no room for it, the run log says so.
  void warnOfClientCopies(const std::string& configPath) {
    if (auto volume = unsafeQuickReadVolume(system_.files.resolve(configPath)))
      system_.log().warning(quickReadWarning(*volume));
  }

  // --- the DOS commands: through the interpreter when one is named, here otherwise

  void makeDirectory(const std::string& name) {
    if (!comspec_.empty()) runDosCommand(system_, comspec_, "/c MD " + name);
    else system_.files.makeDirectory(name);
  }

  // True when every program is in the Velgate directory. A program from the
  // current directory (a distribution directory) is copied; one found only
  // beside velinstall's own file is installed system-wide (the package's
  // /usr/bin), so it is linked, and an upgrade of it reaches this installation.
  // The runner started through that link reads the Velgate.cfg beside the link.
  bool copyPrograms() {
    const std::string& directory = velgateDirectory_.text();
    const std::string target = withoutLastCharacter(directory);
    bool allCopied = true;
    for (const ProgramFile& program : kProgramFiles) {
      kit_.editLines[1] = directory + std::string(program.name);
      showValueBox(kit_, system_, program.notice);
      const std::string name(program.name);
      const auto source = findProgramFile(system_.files, name, ownDirectory_);
      if (!source) {
        failures_.push_back("Unable to find " + name + " in " + searchedDirectories());
        allCopied = false;
        continue;
      }
      const bool systemWide = *source != name;
      bool copied = false;
      if (systemWide) {
        // Never through the interpreter: a DOS copy command cannot make a link.
        copied = linkProgramFile(system_.files, *source, directory + name) == 0;
      } else if (!comspec_.empty()) {
        runDosCommand(system_, comspec_, "/c copy " + *source + " " + target + " >> nul");
        const auto size = fileSizeOf(system_.files, directory + name);
        copied = size && size == fileSizeOf(system_.files, *source);
      } else {
        copied = copyProgramFile(system_.files, *source, directory + name) == 0;
      }
      if (!copied) {
        failures_.push_back("Unable to " + std::string(systemWide ? "link " : "copy ") + name + " to " + target);
        allCopied = false;
      }
    }
    if (writeVelgateDoc(system_.files, directory + "velgate.doc") != 0) {
      failures_.push_back("Unable to write velgate.doc to " + target);
      allCopied = false;
    }
    return allCopied;
  }

  std::string searchedDirectories() const {
    const std::string current = system_.files.resolve(".");
    // The stored directory ends in a separator, so adding "." makes a name for the directory
    // itself: /usr/lib/velgate/ becomes /usr/lib/velgate/. and is then resolved. An empty one
    // stands for the current directory.
    const std::string own = ownDirectory_.empty() ? current : system_.files.resolve(ownDirectory_ + ".");
    // Both are compared in resolved form, so the same place is not listed twice.
    return own == current ? current : current + " or " + own;
  }

  // The configuration file is already written by now and stays in place; only the program copies
  // are incomplete.
  int reportIncomplete() {
    screen_.clearScreen();
    screen_.writeLine("");
    screen_.writeLine("");
    for (const std::string& failure : failures_) screen_.writeLine(failure);
    screen_.writeLine("Installation not completed");
    showCursor(system_);
    return 1;
  }

  // A child cannot change the directory of the shell that started velinstall,
  // so without an interpreter the sysop is told where the installation is.
  std::string changeToVelgateDirectory() {
    const std::string& directory = velgateDirectory_.text();
    if (comspec_.empty()) return "Velgate is installed in " + system_.files.resolve(withoutLastCharacter(directory));
    runDosCommand(system_, comspec_, "/c cd " + withoutLastCharacter(directory));
    runDosCommand(system_, comspec_, "/c " + directory.substr(0, 2));
    return {};
  }

  System& system_;
  // Refers to the screen owned by the system, which has to outlive this object.
  TextScreen& screen_;
  ScreenKit kit_;
  std::string ownDirectory_;
  std::string comspec_;
  Answer velgateDirectory_, maximusDirectory_, bbsName_, sysopFirstName_, sysopLastName_;
  std::vector<std::string> failures_;
};

}  // namespace

int velinstallMain(System& system, std::vector<std::string> args) {
  // With no arguments, or a program name without a separator, the own directory is empty and
  // programs are looked for in the current directory alone.
  Installer installer(system, args.empty() ? std::string() : ownDirectoryOf(args[0]));
  return installer.run();
}

}  // namespace velgate
