#include "command_line.h"

#include "tool_errors.h"

namespace {

const std::string kOut = "--out";

const OptionSpec* findOption(const std::vector<OptionSpec>& options, const std::string& name) {
  for (const OptionSpec& option : options) {
    if (option.name == name) {
      return &option;
    }
  }
  return nullptr;
}

std::string joined(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& name : names) {
    text += (text.empty() ? "" : " ") + name;
  }
  return text;
}

}  // namespace

const std::string* ParsedCommand::value(const std::string& option) const {
  const auto found = values_.find(option);
  return found == values_.end() ? nullptr : &found->second;
}

const std::string& ParsedCommand::required(const std::string& option) const {
  const std::string* given = value(option);
  if (given == nullptr) {
    throw UsageError("missing " + option);
  }
  return *given;
}

void ParsedCommand::requireDistinctFiles(const std::vector<std::string>& options) const {
  for (size_t first = 0; first < options.size(); ++first) {
    for (size_t second = first + 1; second < options.size(); ++second) {
      const std::string* one = value(options[first]);
      const std::string* other = value(options[second]);
      if (one != nullptr && other != nullptr && *one == *other) {
        throw UsageError(options[first] + " and " + options[second] + " name the same file");
      }
    }
  }
}

bool parseCommand(const std::string& command, const std::vector<OptionSpec>& options,
                  const std::vector<std::string>& fileNames, const std::vector<std::string>& arguments,
                  ParsedCommand* parsed) {
  bool optionsEnded = false;
  for (size_t at = 0; at < arguments.size(); ++at) {
    // -o is --out, as with other tools that write files.
    const std::string& argument =
        arguments[at] == "-o" && !optionsEnded && findOption(options, "--out") != nullptr ? kOut : arguments[at];
    if (optionsEnded || argument.size() < 2 || argument[0] != '-') {
      parsed->files.push_back(argument);
      continue;
    }
    if (argument == "--") {
      optionsEnded = true;
      continue;
    }
    if (argument == "--help" || argument == "-h") {
      return false;
    }
    const size_t equals = argument.find('=');
    const std::string name = argument.substr(0, equals);
    if (name.compare(0, 16, "--proxy-password") == 0 && findOption(options, name) == nullptr &&
        findOption(options, "--proxy-password-file") != nullptr) {
      throw UsageError(
          "the proxy password is never taken on the command line: "
          "use --proxy-password-file FILE or --proxy-password-env NAME");
    }
    const OptionSpec* option = findOption(options, name);
    if (option == nullptr) {
      throw UsageError("unknown option " + name + " for " + command);
    }
    if (parsed->has(name)) {
      throw UsageError(name + " is given twice");
    }
    if (!option->takesValue()) {
      if (equals != std::string::npos) {
        throw UsageError(name + " takes no value");
      }
      parsed->set(name, std::string());
    } else if (equals != std::string::npos) {
      parsed->set(name, argument.substr(equals + 1));
    } else if (at + 1 < arguments.size()) {
      parsed->set(name, arguments[++at]);
    } else {
      throw UsageError("missing value for " + name);
    }
  }
  if (parsed->files.size() < fileNames.size()) {
    throw UsageError(command + " needs " + joined(fileNames));
  }
  std::vector<std::string> missing;
  for (const OptionSpec& option : options) {
    if (option.required && !parsed->has(option.name)) {
      missing.push_back(option.name);
    }
  }
  if (!missing.empty()) {
    std::string list = missing.front();
    for (size_t at = 1; at < missing.size(); ++at) {
      list += (at + 1 == missing.size() ? " and " : ", ") + missing[at];
    }
    throw UsageError("missing " + list);
  }
  if (parsed->files.size() > fileNames.size()) {
    throw UsageError(fileNames.empty() ? command + " takes no file names: " + parsed->files[fileNames.size()]
                                       : command + " takes " + joined(fileNames) + " only, not also " +
                                             parsed->files[fileNames.size()]);
  }
  return true;
}
