#pragma once

// The subcommands of the tool. Each lives in a file of its own
// (command_NAME.cpp) and describes itself with a Command.

#include <string>
#include <vector>

#include "command_line.h"

class Session;

struct Command {
  std::string name;
  std::string synopsis;     // the usage line(s) behind "tolma "
  std::string summary;      // one line for tolma --help
  std::string description;  // the paragraph(s) of its --help
  std::vector<std::string> fileNames;
  std::vector<OptionSpec> options;
  // Runs the command; returns the exit status or throws (tool_errors.h).
  int (*run)(const ParsedCommand& arguments, Session& session);
};

Command buildCommand();
Command sealCommand();
Command sendCommand();
Command verdictCommand();
Command validateCommand();
Command keygenCommand();
Command openCommand();
Command fileCommand();

// Every subcommand, in the order tolma --help lists them.
std::vector<Command> allCommands();

// --library and --help, which every subcommand takes as well.
std::vector<OptionSpec> commonOptions();
// --out FILE.
OptionSpec outputOption();
// --quiet, for the commands that report progress.
OptionSpec quietOption();
// --json, for the commands that judge an answer.
OptionSpec jsonOption();

std::string toolVersion();
std::string toolHelp();
std::string commandHelp(const Command& command);
