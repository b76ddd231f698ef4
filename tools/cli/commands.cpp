#include "commands.h"

#include "platform.h"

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

OptionSpec outputOption() {
  return {"--out", "FILE", "write the document to FILE, not standard output"};
}

std::string toolHelp() {
  std::string help =
      "Usage: tolma [--library PATH] COMMAND [ARGUMENTS...]\n"
      "       tolma COMMAND --help\n"
      "\n"
      "Prepares, seals and files documents of the Varnek tax-filing service through\n"
      "the tolma library, which it loads at run time like any application.\n"
      "\n"
      "Commands:\n";
  for (const Command& command : allCommands()) {
    help += "  " + command.name + std::string(10 - command.name.size(), ' ') + command.summary + "\n";
  }
  help +=
      "\n"
      "Options:\n"
      "  --library PATH  the library to load, also behind the command; without it\n"
      "                  the environment variable TOLMA_LIBRARY, else " +
      std::string(platform::defaultLibraryName()) +
      "\n"
      "                  as the system finds it (the tool's own library folder first)\n"
      "  --help          this text\n"
      "\n"
      "Documents are read and written as bytes (ISO-8859-15) and go to standard\n"
      "output unless --out FILE is given. Output files appear whole, and only once\n"
      "every step of the command has worked. Values typed on the command line are\n"
      "taken in the terminal's character set and converted to ISO-8859-15.\n"
      "\n"
      "Exit status: 0 success; 1 the library reported a failure (\"tolma: CODE:\n"
      "MESSAGE\"), or the service refused the filing; 2 wrong usage, or a file that\n"
      "cannot be read or written.\n";
  return help;
}

std::string commandHelp(const Command& command) {
  std::vector<OptionSpec> options = command.options;
  for (const OptionSpec& common : commonOptions()) {
    options.push_back(common);
  }
  return "Usage: tolma " + command.synopsis + "\n\n" + command.description + "\nOptions:\n" + optionLines(options);
}
