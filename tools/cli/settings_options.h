#pragma once

// The options that become the library's settings (send, file): target,
// proxy and trace. The proxy password is taken from a file or from the
// environment only, never from the command line, and is never printed.

#include <string>
#include <utility>
#include <vector>

#include "command_line.h"

std::vector<OptionSpec> settingsOptions();

// Name/value pairs for NivraInit, in the order they are to be applied (the
// trace first, so that it sees the rest). The password is wiped when the
// object goes.
class TransferSettings {
 public:
  TransferSettings() = default;
  TransferSettings(const TransferSettings&) = delete;
  TransferSettings& operator=(const TransferSettings&) = delete;
  TransferSettings(TransferSettings&&) = default;
  ~TransferSettings();

  void add(const std::string& name, const std::string& value) { pairs_.emplace_back(name, value); }
  bool empty() const { return pairs_.empty(); }
  const std::vector<std::pair<std::string, std::string>>& pairs() const { return pairs_; }

 private:
  std::vector<std::pair<std::string, std::string>> pairs_;
};

// Throws UsageError or FileError.
TransferSettings readTransferSettings(const ParsedCommand& arguments);
