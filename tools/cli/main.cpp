// tolma: the command-line tool. Picks the subcommand, runs it, and turns
// its failures into a message on standard error and the exit status.
#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "commands.h"
#include "display_text.h"
#include "messages.h"
#include "output_files.h"
#include "platform.h"
#include "platform_interrupts.h"
#include "session.h"
#include "text_encoding.h"
#include "tool_errors.h"

namespace {

constexpr char kLibraryOption[] = "--library";

void printHelp(const std::string& text) { writeStandardOutputOrThrow(text); }

std::string libraryValue(const std::string& value) {
  if (value.empty()) {
    throw UsageError("--library needs a path");
  }
  return value;
}

// tolma help [COMMAND]: the overview, or the help of one command.
int printCommandHelp(const std::vector<std::string>& names) {
  if (names.size() > 1) {
    throw UsageError("help takes one command name, not also " + names[1]);
  }
  if (names.empty() || names[0] == "help" || names[0] == "--help" || names[0] == "-h") {
    printHelp(toolHelp());
    return kExitSuccess;
  }
  for (const Command& command : allCommands()) {
    if (command.name == names[0]) {
      printHelp(commandHelp(command));
      return kExitSuccess;
    }
  }
  throw UsageError("unknown command " + names[0]);
}

// *helpHint: the --help to point at when the command line is wrong.
int runTool(const std::vector<std::string>& arguments, std::string* helpHint) {
  std::string library;
  size_t at = 0;
  for (; at < arguments.size() && arguments[at].size() > 1 && arguments[at][0] == '-'; ++at) {
    const std::string& argument = arguments[at];
    if (argument == "--help" || argument == "-h") {
      printHelp(toolHelp());
      return kExitSuccess;
    }
    if (argument == "--version") {
      printHelp(toolVersion());
      return kExitSuccess;
    }
    if (argument == kLibraryOption) {
      if (at + 1 >= arguments.size()) {
        throw UsageError("missing value for --library");
      }
      library = libraryValue(arguments[++at]);
    } else if (argument.compare(0, 10, "--library=") == 0) {
      library = libraryValue(argument.substr(10));
    } else {
      throw UsageError("unknown option " + argument.substr(0, argument.find('=')) +
                       " (the options of a command go behind its name)");
    }
  }
  if (at == arguments.size()) {
    throw UsageError("no command given");
  }
  const std::string& name = arguments[at];
  if (name == "help") {
    return printCommandHelp(
        std::vector<std::string>(arguments.begin() + static_cast<std::ptrdiff_t>(at) + 1, arguments.end()));
  }
  for (const Command& command : allCommands()) {
    if (command.name != name) {
      continue;
    }
    *helpHint = "tolma " + name + " --help";
    std::vector<OptionSpec> options = command.options;
    for (const OptionSpec& common : commonOptions()) {
      options.push_back(common);
    }
    ParsedCommand parsed;
    const std::vector<std::string> rest(arguments.begin() + static_cast<std::ptrdiff_t>(at) + 1, arguments.end());
    if (!parseCommand(name, options, command.fileNames, rest, &parsed)) {
      printHelp(commandHelp(command));
      return kExitSuccess;
    }
    if (const std::string* chosen = parsed.value(kLibraryOption)) {
      if (!library.empty()) {
        throw UsageError("--library is given twice");
      }
      library = libraryValue(*chosen);
    }
    Session session(library);
    return command.run(parsed, session);
  }
  throw UsageError("unknown command " + name);
}

}  // namespace

int main(int argc, char** argv) {
  platform::useTerminalCharacterSet();
  platform::divertStandardOutput();
  platform::prepareInterrupts();
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  std::string helpHint = "tolma --help";
  try {
    return runTool(arguments, &helpHint);
  } catch (const UsageError& error) {
    printMessage(error.what());
    printMessage("see '" + helpHint + "'");
    return kExitUsage;
  } catch (const FileError& error) {
    printMessage(error.what());
    return kExitUsage;
  } catch (const LibraryUnavailable& unavailable) {
    printMessage(unavailable.what());
    return kExitNoLibrary;
  } catch (const LibraryFailure& failure) {
    printMessage(std::to_string(failure.code()) + ": " + latin1ToTerminal(withVisibleControls(failure.what())));
    return kExitFailure;
  } catch (const std::bad_alloc&) {
    printMessage("out of memory");
    return kExitFailure;
  } catch (const std::exception& error) {
    printMessage(error.what());
    return kExitFailure;
  }
}
