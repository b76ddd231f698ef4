#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

// What one run of the tolma tool gave: its exit status (128 + the signal
// when a signal ended it) and everything it wrote to standard output and
// standard error.
struct ToolRun {
  int exitCode = -1;
  std::string out;
  std::string err;
};

// Changes to the tool's environment: a value, or nullopt to remove the
// variable.
using EnvironmentChanges = std::vector<std::pair<std::string, std::optional<std::string>>>;

struct RunOptions {
  EnvironmentChanges environment;
  std::string folder;          // the working folder; empty: the test's own
  std::string standardOutput;  // a file to open for standard output instead of a pipe
  std::string standardInput;   // bytes for standard input; empty: /dev/null
  bool terminal = false;       // standard output and error on one terminal (a pty): all in `out`
};

// Runs the tool as a child process with `arguments`, standard input from
// /dev/null, in the UTF-8 locale C.UTF-8 and without TOLMA_LIBRARY unless
// `environment` says otherwise. A run that takes longer than two minutes is
// killed and fails the test.
ToolRun runTool(const std::vector<std::string>& arguments, const EnvironmentChanges& environment = {});
ToolRun runToolWith(const std::vector<std::string>& arguments, const RunOptions& options);

// The tool's command line for execve: the tool's path, then `arguments`.
std::vector<std::string> toolCommandLine(const std::vector<std::string>& arguments);
// The environment runTool gives the tool.
std::vector<std::string> toolEnvironment(const EnvironmentChanges& changes = {});
// Pointers to the texts, ended by a null pointer, as execve takes them.
std::vector<char*> execPointers(std::vector<std::string>& texts);
