// The Windows side of platform.h. Windows cannot reset the peak working set:
// the peak counts from the start of the process there, so the making of the
// input shows in it too.
// windows.h before psapi.h, which needs its types.
#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <psapi.h>

#include <cstdlib>
#include <vector>

#include "platform.h"

namespace platform {

namespace {

std::FILE* scratchOutput = nullptr;

PROCESS_MEMORY_COUNTERS memoryCounters() {
  PROCESS_MEMORY_COUNTERS counters{};
  counters.cb = sizeof counters;
  if (!GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters)) {
    counters = PROCESS_MEMORY_COUNTERS{};
  }
  return counters;
}

}  // namespace

unsigned processorCount() {
  DWORD_PTR process = 0;
  DWORD_PTR system = 0;
  unsigned count = 0;
  if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system)) {
    for (; process != 0; process &= process - 1) {
      ++count;
    }
  }
  return count;
}

std::string cpuModel() {
  char name[256] = {};
  DWORD size = sizeof name;
  if (RegGetValueA(HKEY_LOCAL_MACHINE, "HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0", "ProcessorNameString",
                   RRF_RT_REG_SZ, nullptr, name, &size) != ERROR_SUCCESS) {
    return std::string();
  }
  return name;
}

std::string ownProgramPath() {
  std::vector<char> path(MAX_PATH * 4);
  const DWORD length = GetModuleFileNameA(nullptr, path.data(), static_cast<DWORD>(path.size()));
  return length > 0 && length < path.size() ? std::string(path.data(), length) : std::string();
}

bool firstOutputLine(const std::string& program, const std::string& arguments, std::string* line) {
  // cmd.exe drops the outer pair of quotes of a command that begins with one.
  std::FILE* child = _popen(("\"\"" + program + "\" " + arguments + "\"").c_str(), "r");
  if (child == nullptr) {
    return false;
  }
  line->clear();
  int c = 0;
  while ((c = std::fgetc(child)) != EOF && c != '\n') {
    if (c != '\r') {
      *line += static_cast<char>(c);
    }
  }
  while (c != EOF) {
    c = std::fgetc(child);
  }
  return _pclose(child) == 0;
}

std::size_t residentBytes() { return memoryCounters().WorkingSetSize; }

bool resetPeakResident() { return false; }

std::size_t peakResidentBytes() { return memoryCounters().PeakWorkingSetSize; }

void releaseFreedMemory() { HeapCompact(GetProcessHeap(), 0); }

double threadCpuSeconds() {
  FILETIME created;
  FILETIME ended;
  FILETIME kernel;
  FILETIME user;
  if (!GetThreadTimes(GetCurrentThread(), &created, &ended, &kernel, &user)) {
    return 0;
  }
  // Both in units of 100 ns.
  const auto ticks = [](const FILETIME& time) {
    return static_cast<double>(static_cast<unsigned long long>(time.dwHighDateTime) << 32 | time.dwLowDateTime);
  };
  return (ticks(kernel) + ticks(user)) * 1e-7;
}

std::FILE* divertStandardOutput() {
  std::fflush(stdout);
  const int original = _dup(1);
  scratchOutput = std::tmpfile();
  if (original < 0 || scratchOutput == nullptr || _dup2(_fileno(scratchOutput), 1) < 0) {
    return nullptr;
  }
  return _fdopen(original, "w");
}

std::string divertedOutput() {
  std::string text;
  if (scratchOutput == nullptr) {
    return text;
  }
  std::fflush(stdout);
  std::fflush(scratchOutput);
  std::rewind(scratchOutput);
  int c = 0;
  while ((c = std::fgetc(scratchOutput)) != EOF) {
    text += static_cast<char>(c);
  }
  std::fseek(scratchOutput, 0, SEEK_END);
  return text;
}

}  // namespace platform
