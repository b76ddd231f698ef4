#pragma once

// Once a filing was sent its answer must not be lost: what cannot be
// written where it was asked for goes to a rescue file, and the tool says
// where.

#include <map>
#include <string>
#include <vector>

#include "output_files.h"

struct RescueLabel {
  std::string what;    // "the answer"
  std::string prefix;  // of the rescue file's name: "tolma-answer"
  std::string suffix;  // "xml"
};

// Reports each failure, keeps the bytes of each failed output in a rescue
// file (readable by its owner only) and names it. Returns the path of the
// rescue file of each failed output, empty where none could be written; an
// empty map when nothing failed.
std::map<PendingOutputs::Id, std::string> rescueFailedOutputs(const PendingOutputs& outputs,
                                                              const std::vector<PendingOutputs::Failure>& failures,
                                                              const std::map<PendingOutputs::Id, RescueLabel>& labels);
