#pragma once

#include <string>
#include <utility>
#include <vector>

// How a program started by a test ended.
struct ProgramOutcome {
  bool finished = false;  // false: still running at the deadline, then ended
  unsigned long exitCode = 0;
  std::string output;  // standard output and standard error together
};

// Runs the Windows program `arguments[0]` with the further arguments, in
// `folder`, with this process's environment changed by `environment`: each
// name gets its value, or is left out when the value is empty. Waits up to
// `timeoutMs` and ends the program when it is still running then.
ProgramOutcome runProgram(const std::vector<std::string>& arguments,
                          const std::vector<std::pair<std::string, std::string>>& environment,
                          const std::string& folder, unsigned long timeoutMs = 60000);

// A path with backslashes, as Windows' own functions want it.
std::string windowsPath(std::string path);
