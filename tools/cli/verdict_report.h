#pragma once

// How the tool shows the service's verdict on a filing (file, verdict):
// lines for people, an optional line of JSON for scripts, and the exit
// status. Texts from the answer are shown with their control characters
// made visible: the answer is not authenticated, and its text must not
// drive the terminal.

#include <optional>
#include <string>

#include "verdict.h"

struct VerdictReport {
  bool quiet = false;              // failures only
  bool json = false;               // the JSON line on standard output
  bool linesToStandardOutput = false;  // verdict: the lines are its output
  std::string progressPrefix;      // "4/4 " for file, else empty
  std::string source;              // named in the message when there is no verdict
  std::optional<bool> decryptedDataPart;
  std::optional<std::string> answerFile;
  std::optional<std::string> rescueFile;
};

// True when the answer's first data part holds anything: the library
// leaves it empty when the answer carried none, or none that decrypted.
bool hasDecryptedDataPart(const std::string& answer);

// Shows the verdict of `answer` as `report` asks; returns kExitSuccess when
// the service accepted the filing, else kExitRefused. Throws FileError when
// standard output cannot be written.
int showVerdict(const std::string& answer, const VerdictReport& report);
