#include "commands.h"

#include "platform.h"
#include "tolma.h"

namespace {

constexpr size_t kOptionColumn = 30;

std::string optionLines(const std::vector<OptionSpec>& options) {
  std::string lines;
  for (const OptionSpec& option : options) {
    std::string left = "  " + option.name + (option.takesValue() ? " " + option.valueName : "");
    left += left.size() + 2 <= kOptionColumn ? std::string(kOptionColumn - left.size(), ' ')
                                             : "\n" + std::string(kOptionColumn, ' ');
    lines += left + option.help + "\n";
  }
  return lines;
}

}  // namespace

std::vector<Command> allCommands() {
  return {buildCommand(),    sealCommand(),   sendCommand(), verdictCommand(),
          validateCommand(), keygenCommand(), openCommand(), fileCommand()};
}

std::vector<OptionSpec> commonOptions() {
  return {{"--library", "PATH", "the library to load (see tolma --help)"}, {"--help", "", "this text"}};
}

OptionSpec outputOption() { return {"--out", "FILE", "write the document to FILE (-o FILE too; - : standard output)"}; }

OptionSpec quietOption() { return {"--quiet", "", "show failures only, no progress"}; }

OptionSpec jsonOption() { return {"--json", "", "the verdict as one line of JSON on standard output"}; }

std::string toolVersion() { return std::string("tolma ") + TOLMA_VERSION_STRING + "\n"; }

std::string exitStatusHelp() {
  return "Exit status:\n"
         "  0  success; for file and verdict: the service accepted the filing\n"
         "  1  the library reported a failure (\"tolma: CODE: MESSAGE\"), network failures\n"
         "     included\n"
         "  2  wrong usage or an unusable input or output; nothing was sent\n"
         "  3  the service did not accept the filing (\"tolma: refused: CODE: TEXT\"), or\n"
         "     its answer carries no verdict\n"
         "  4  the answer arrived but could not be written where asked; it was kept in a\n"
         "     rescue file, whose path is shown\n"
         "  5  the library cannot be loaded or lacks a function\n";
}

std::string toolHelp() {
  std::string help =
      "Usage: tolma [--library PATH] COMMAND [ARGUMENTS...]\n"
      "       tolma COMMAND --help | tolma help [COMMAND] | tolma --version\n"
      "\n"
      "Prepares, seals and files documents of the Varnek tax-filing service through\n"
      "the tolma library, which it loads at run time like any application.\n"
      "\n"
      "Commands:\n";
  for (const Command& command : allCommands()) {
    help += "  " + command.name + std::string(10 - command.name.size(), ' ') + command.summary + "\n";
  }
  help +=
      "  help      this text, or the help of a command\n"
      "\n"
      "Options:\n"
      "  --library PATH  the library to load, also behind the command; without it\n"
      "                  the environment variable TOLMA_LIBRARY, else " +
      std::string(platform::defaultLibraryName()) +
      "\n"
      "                  as the system finds it (the tool's own library folder first)\n"
      "  --help          this text\n"
      "  --version       the tool's version\n"
      "\n"
      "Documents are read and written as bytes (ISO-8859-15). A file name - is\n"
      "standard input; output goes to standard output unless --out FILE is given.\n"
      "Every output is checked before anything is sent, and files appear whole and\n"
      "only once every step of the command has worked. Once a filing was sent its\n"
      "answer is never lost: what cannot be written where asked goes to a rescue\n"
      "file. Values typed on the command line are taken in the locale's character\n"
      "set (use a UTF-8 locale) and converted to ISO-8859-15.\n"
      "\n" +
      exitStatusHelp();
  return help;
}

std::string commandHelp(const Command& command) {
  std::vector<OptionSpec> options = command.options;
  for (const OptionSpec& common : commonOptions()) {
    options.push_back(common);
  }
  return "Usage: tolma " + command.synopsis + "\n\n" + command.description + "\nOptions:\n" + optionLines(options) +
         "\nThe exit statuses are listed by tolma --help.\n";
}
