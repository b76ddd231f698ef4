#include "trace_files.h"

#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "fuzz_support.h"

namespace fuzz {

namespace {

struct TraceFolder {
  std::string folder;
  std::string files[2];
  std::string unopenable;
  std::string choices[kTraceFileChoices];
};

void removeFolder();

const TraceFolder& traceFolder() {
  static const TraceFolder made = [] {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base != nullptr && base[0] != '\0' ? base : "/tmp") + "/tolma-fuzz-XXXXXX";
    if (mkdtemp(&pattern[0]) == nullptr) fail("mkdtemp");
    TraceFolder folder;
    folder.folder = pattern;
    folder.files[0] = pattern + "/trace-a";
    folder.files[1] = pattern + "/trace-b";
    folder.unopenable = pattern + "/missing/trace";
    folder.choices[0] = "";
    folder.choices[1] = folder.files[0];
    folder.choices[2] = folder.files[1];
    folder.choices[3] = folder.unopenable;
    return folder;
  }();
  static const bool removedAtExit = std::atexit(removeFolder) == 0;
  (void)removedAtExit;
  return made;
}

void removeFolder() {
  const TraceFolder& made = traceFolder();
  for (const std::string& file : made.files) std::remove(file.c_str());
  rmdir(made.folder.c_str());
}

}  // namespace

const char* traceFileChoice(int choice) {
  return traceFolder().choices[((choice % kTraceFileChoices) + kTraceFileChoices) % kTraceFileChoices].c_str();
}

int traceFileIndex(int choice) {
  const int normal = ((choice % kTraceFileChoices) + kTraceFileChoices) % kTraceFileChoices;
  return normal == 1 || normal == 2 ? normal - 1 : -1;
}

const std::string& traceFilePath(int index) { return traceFolder().files[index != 0 ? 1 : 0]; }

bool traceFolderHoldsOthers() {
  DIR* folder = opendir(traceFolder().folder.c_str());
  if (folder == nullptr) return true;
  bool others = false;
  while (const dirent* entry = readdir(folder)) {
    const char* name = entry->d_name;
    if (std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0 && std::strcmp(name, "trace-a") != 0 &&
        std::strcmp(name, "trace-b") != 0) {
      others = true;
    }
  }
  closedir(folder);
  return others;
}

}  // namespace fuzz
