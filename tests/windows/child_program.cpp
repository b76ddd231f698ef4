/*
 * Runs a program with given arguments, environment changes and working folder, and returns its
 * exit code and output. runProgram builds the command line and environment block, starts the child
 * on inherited handles and waits up to the timeout. Standard output and error go to a file instead
 * of a pipe, so the child cannot stall on a full pipe while the parent waits, and the file is read
 * after the process has ended. A failed start throws; a timeout is reported in the outcome.
 */
#include "child_program.h"

#include <windows.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <stdexcept>

#include "support/files.h"

namespace {

// Windows ignores case in variable names, so a change to PATH has to hit an existing Path.
// Comparing in upper case also sets the order: AB comes before A_, which lower case would reverse.
struct CaseInsensitiveLess {
  bool operator()(const std::string& a, const std::string& b) const {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
      return std::toupper(static_cast<unsigned char>(x)) < std::toupper(static_cast<unsigned char>(y));
    });
  }
};

// "NAME=VALUE\0...\0\0", sorted by name as Windows keeps it.
std::string environmentBlock(const std::vector<std::pair<std::string, std::string>>& changes) {
  std::map<std::string, std::string, CaseInsensitiveLess> variables;
  char* current = GetEnvironmentStringsA();
  for (const char* entry = current; *entry != '\0'; entry += std::strlen(entry) + 1) {
    // Entries such as "=C:=C:\..." begin with '='; their name includes it.
    const char* equals = std::strchr(entry + 1, '=');
    if (equals != nullptr) {
      variables[std::string(entry, equals)] = equals + 1;
    }
  }
  FreeEnvironmentStringsA(current);
  for (const auto& change : changes) {
    // An empty value removes the variable; erasing an absent one does nothing.
    if (change.second.empty()) {
      variables.erase(change.first);
    } else {
      variables[change.first] = change.second;
    }
  }
  std::string block;
  for (const auto& variable : variables) {
    block += variable.first + "=" + variable.second;
    block.push_back('\0');
  }
  block.push_back('\0');
  return block;
}

// Quoted as the C runtime splits a command line; the arguments here hold no
// quotes of their own.
std::string commandLine(const std::vector<std::string>& arguments) {
  std::string line;
  for (const std::string& argument : arguments) {
    if (argument.find('"') != std::string::npos) {
      throw std::invalid_argument("an argument with a quote: " + argument);
    }
    line += (line.empty() ? "\"" : " \"") + argument + "\"";
  }
  return line;
}

// A handle the child inherits.
HANDLE inheritable(const std::string& path, DWORD access, DWORD disposition) {
  SECURITY_ATTRIBUTES security = {sizeof security, nullptr, TRUE};
  return CreateFileA(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, &security, disposition,
                     FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace

ProgramOutcome runProgram(const std::vector<std::string>& arguments,
                          const std::vector<std::pair<std::string, std::string>>& environment,
                          const std::string& folder, unsigned long timeoutMs) {
  const TempDir outputFolder;
  const std::string outputPath = windowsPath(outputFolder.file("output.txt"));
  HANDLE output = inheritable(outputPath, GENERIC_WRITE, CREATE_ALWAYS);
  HANDLE input = inheritable("NUL", GENERIC_READ, OPEN_EXISTING);
  if (output == INVALID_HANDLE_VALUE || input == INVALID_HANDLE_VALUE) {
    throw std::runtime_error("cannot open the child's standard handles");
  }
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = input;
  startup.hStdOutput = output;
  // One handle for both streams means one file position, so they append to each other instead of
  // overwriting.
  startup.hStdError = output;
  PROCESS_INFORMATION process = {};
  std::string line = commandLine(arguments);
  std::string block = environmentBlock(environment);
  // Passed as the application name too, so CreateProcess does not search for the program; the
  // command line repeats it as the child's argument 0.
  const std::string program = windowsPath(arguments.at(0));
  const std::string directory = windowsPath(folder);
  // Wine now and then fails to bring a new process up and reports
  // ERROR_INTERNAL_ERROR, which Windows does not give for a program that
  // cannot start; a second try starts it.
  const auto start = [&] {
    return CreateProcessA(program.c_str(), &line[0], nullptr, nullptr, TRUE, 0, &block[0], directory.c_str(), &startup,
                          &process);
  };
  BOOL started = start();
  if (!started && GetLastError() == ERROR_INTERNAL_ERROR) {
    started = start();
  }
  // Read before CloseHandle, which may replace the last error.
  const DWORD startError = started ? 0 : GetLastError();
  CloseHandle(output);
  CloseHandle(input);
  if (!started) {
    throw std::runtime_error("cannot start " + program + ": error " + std::to_string(startError));
  }
  ProgramOutcome outcome;
  outcome.finished = WaitForSingleObject(process.hProcess, timeoutMs) == WAIT_OBJECT_0;
  if (!outcome.finished) {
    TerminateProcess(process.hProcess, 1);
    // TerminateProcess only requests the end; without this wait the exit code and the output might
    // be read too early. The exit code is then normally 1, so finished has to be looked at first.
    WaitForSingleObject(process.hProcess, INFINITE);
  }
  DWORD exitCode = 0;
  GetExitCodeProcess(process.hProcess, &exitCode);
  outcome.exitCode = exitCode;
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  outcome.output = readFile(outputPath);
  return outcome;
}

std::string windowsPath(std::string path) {
  std::replace(path.begin(), path.end(), '/', '\\');
  return path;
}
