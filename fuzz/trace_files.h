// The only trace files a fuzz target lets the library open. TraceFile values
// never come from the input: a target maps each one to a choice below, so a
// fuzzed value cannot name any path outside a private temporary folder. The
// folder is made on first use and removed, with its files, at exit.
#pragma once

#include <string>

namespace fuzz {

// 0: the empty text (tracing off); 1 and 2: the two files of the folder;
// 3: a file in a subfolder that does not exist, so it cannot be opened.
constexpr int kTraceFileChoices = 4;
const char* traceFileChoice(int choice);

// The index (0 or 1) of the folder's file that `choice` names, or -1.
int traceFileIndex(int choice);
// The folder's file `index` (0 or 1).
const std::string& traceFilePath(int index);
// Whether the folder holds anything besides those two files.
bool traceFolderHoldsOthers();

}  // namespace fuzz
