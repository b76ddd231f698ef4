#include "support/trace_file.h"

#include <stdexcept>

#include "support/files.h"

namespace {

#ifdef _WIN32
const std::string kLineEnd = "\r\n";
#else
const std::string kLineEnd = "\n";
#endif
constexpr size_t kPrefixLength = 7;  // "hhmmss:"

int twoDigits(const std::string& line, size_t at) {
  const char tens = line[at];
  const char ones = line[at + 1];
  if (tens < '0' || tens > '9' || ones < '0' || ones > '9') return 99;
  return (tens - '0') * 10 + (ones - '0');
}

bool hasTimePrefix(const std::string& line) {
  return line.size() >= kPrefixLength && line[6] == ':' && twoDigits(line, 0) < 24 && twoDigits(line, 2) < 60 &&
         twoDigits(line, 4) < 60;
}

[[noreturn]] void fault(const char* what, const std::string& line) {
  throw std::runtime_error(std::string("trace ") + what + ": " + line.substr(0, 200));
}

}  // namespace

std::vector<std::string> traceEntries(const std::string& content, TraceDocuments documents) {
  std::vector<std::string> entries;
  size_t at = 0;
  while (at < content.size()) {
    const size_t end = content.find(kLineEnd, at);
    if (end == std::string::npos) fault("line without its line end", content.substr(at));
    const std::string line = content.substr(at, end - at);
    at = end + kLineEnd.size();
    if (hasTimePrefix(line)) {
      entries.push_back(line.substr(kPrefixLength));
    } else if (documents == TraceDocuments::kMayRunOverLines && !entries.empty()) {
      entries.back() += "\n" + line;
    } else {
      fault("line without its time prefix", line);
    }
  }
  return entries;
}

std::vector<std::string> readTrace(const std::string& path, TraceDocuments documents) {
  return traceEntries(readFile(path), documents);
}
