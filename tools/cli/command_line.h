#pragma once

// The arguments behind a subcommand's name: options "--name VALUE" or
// "--name=VALUE", flags "--name", and file names; "--" ends the options.

#include <map>
#include <string>
#include <vector>

struct OptionSpec {
  std::string name;       // with its leading "--"
  std::string valueName;  // shown in the help; empty for a flag
  std::string help;       // one line for the subcommand's --help
  bool required = false;  // the command cannot do without it
  bool takesValue() const { return !valueName.empty(); }
};

class ParsedCommand {
 public:
  std::vector<std::string> files;

  bool has(const std::string& option) const { return values_.count(option) != 0; }
  // The value of an option that was given, else null.
  const std::string* value(const std::string& option) const;
  // The value of an option the command cannot do without; throws UsageError.
  const std::string& required(const std::string& option) const;

  // Throws UsageError when two of the given output options name one file.
  void requireDistinctFiles(const std::vector<std::string>& options) const;

  void set(const std::string& option, const std::string& value) { values_[option] = value; }

 private:
  std::map<std::string, std::string> values_;
};

// Parses `arguments` for the subcommand `command`, which takes `options`
// and exactly as many file names as `fileNames` lists. Returns false when
// --help was asked for. Throws UsageError for anything else that is wrong,
// naming every required option that is missing at once; its message never
// shows the value of an option.
bool parseCommand(const std::string& command, const std::vector<OptionSpec>& options,
                  const std::vector<std::string>& fileNames, const std::vector<std::string>& arguments,
                  ParsedCommand* parsed);
