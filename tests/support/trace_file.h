#pragma once

#include <string>
#include <vector>

// Whether a trace holds documents of level 9 that run over several lines.
enum class TraceDocuments {
  kOneLineEach,      // every line of the file is an entry of its own
  kMayRunOverLines,  // a line without the time prefix continues the entry before it
};

// The entries of a trace file's content, each without its time prefix and
// line end. Strict: every entry begins with "hhmmss:" (a valid hour, minute
// and second) and ends in a line end, "\r\n" on Windows, where the library
// writes the file in text mode, "\n" elsewhere. A level-9 document's own line
// feeds continue its entry only where `documents` allows it; the lines of an
// entry are joined with "\n". Throws std::runtime_error naming the first
// line at fault.
std::vector<std::string> traceEntries(const std::string& content,
                                      TraceDocuments documents = TraceDocuments::kOneLineEach);

// The entries of the trace file at `path`; none when it is missing or empty.
std::vector<std::string> readTrace(const std::string& path, TraceDocuments documents = TraceDocuments::kOneLineEach);
