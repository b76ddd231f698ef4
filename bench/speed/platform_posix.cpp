// The POSIX side of platform.h, with Linux's /proc for memory and the CPU.
#include <fcntl.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>
#ifdef __linux__
#include <sched.h>
#endif
#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <vector>

#include "platform.h"

namespace platform {

namespace {

// The scratch file behind file descriptor 1 once standard output is diverted.
std::FILE* scratchOutput = nullptr;

// A "Name:   value kB" field of /proc/self/status, in bytes.
std::size_t statusField(const std::string& name) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.compare(0, name.size() + 1, name + ":") == 0) {
      return static_cast<std::size_t>(std::strtoull(line.c_str() + name.size() + 1, nullptr, 10)) * 1024u;
    }
  }
  return 0;
}

// Single quotes keep the shell from reading anything in a path.
std::string shellQuoted(const std::string& text) {
  std::string quoted = "'";
  for (const char c : text) {
    quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  }
  return quoted + "'";
}

}  // namespace

unsigned processorCount() {
#ifdef __linux__
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    return static_cast<unsigned>(CPU_COUNT(&set));
  }
#endif
  const long online = sysconf(_SC_NPROCESSORS_ONLN);
  return online > 0 ? static_cast<unsigned>(online) : 0u;
}

std::string cpuModel() {
  std::ifstream info("/proc/cpuinfo");
  std::string line;
  while (std::getline(info, line)) {
    if (line.compare(0, 10, "model name") == 0) {
      const std::size_t colon = line.find(':');
      if (colon != std::string::npos) {
        const std::size_t start = line.find_first_not_of(' ', colon + 1);
        return start == std::string::npos ? std::string() : line.substr(start);
      }
    }
  }
  return std::string();
}

std::string ownProgramPath() {
  std::vector<char> path(4096);
  const ssize_t length = readlink("/proc/self/exe", path.data(), path.size() - 1);
  return length > 0 ? std::string(path.data(), static_cast<std::size_t>(length)) : std::string();
}

bool firstOutputLine(const std::string& program, const std::string& arguments, std::string* line) {
  std::FILE* child = popen((shellQuoted(program) + " " + arguments).c_str(), "r");
  if (child == nullptr) {
    return false;
  }
  line->clear();
  int c = 0;
  while ((c = std::fgetc(child)) != EOF && c != '\n') {
    *line += static_cast<char>(c);
  }
  while (c != EOF) {
    c = std::fgetc(child);
  }
  const int status = pclose(child);
  return status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::size_t residentBytes() { return statusField("VmRSS"); }

bool resetPeakResident() {
  // Linux 4.0 and later: 5 resets the peak resident set size to the present.
  const int fd = open("/proc/self/clear_refs", O_WRONLY);
  if (fd < 0) {
    return false;
  }
  const bool written = write(fd, "5", 1) == 1;
  close(fd);
  return written;
}

std::size_t peakResidentBytes() { return statusField("VmHWM"); }

void releaseFreedMemory() {
#ifdef __GLIBC__
  malloc_trim(0);
#endif
}

double threadCpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

std::FILE* divertStandardOutput() {
  std::fflush(stdout);
  const int original = dup(STDOUT_FILENO);
  scratchOutput = std::tmpfile();
  if (original < 0 || scratchOutput == nullptr || dup2(fileno(scratchOutput), STDOUT_FILENO) < 0) {
    return nullptr;
  }
  return fdopen(original, "w");
}

std::string divertedOutput() {
  std::string text;
  if (scratchOutput == nullptr) {
    return text;
  }
  std::fflush(stdout);
  char chunk[65536];
  off_t at = 0;
  ssize_t got = 0;
  while ((got = pread(fileno(scratchOutput), chunk, sizeof chunk, at)) > 0) {
    text.append(chunk, static_cast<std::size_t>(got));
    at += got;
  }
  return text;
}

}  // namespace platform
