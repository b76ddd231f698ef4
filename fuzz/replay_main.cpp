// Runs a fuzz target's LLVMFuzzerTestOneInput over every file of the folders
// (or the files) named on the command line, in name order, without
// libFuzzer: the committed corpora replay as ordinary tests, built with the
// project's own compiler and, in a sanitizer build, its sanitizers. Each
// input is handed over in a heap block of exactly its size, so that a read
// past its end is caught. An empty or missing folder fails: a corpus that
// went missing must not pass as a replay of nothing.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* argc, char*** argv);

namespace {

bool collect(const std::filesystem::path& where, std::vector<std::filesystem::path>* inputs) {
  std::error_code error;
  if (std::filesystem::is_regular_file(where, error)) {
    inputs->push_back(where);
    return true;
  }
  if (!std::filesystem::is_directory(where, error)) {
    std::fprintf(stderr, "no such corpus: %s\n", where.c_str());
    return false;
  }
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(where, error)) {
    if (entry.is_regular_file(error)) files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  inputs->insert(inputs->end(), files.begin(), files.end());
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (LLVMFuzzerInitialize != nullptr) LLVMFuzzerInitialize(&argc, &argv);
  std::vector<std::filesystem::path> inputs;
  for (int i = 1; i < argc; ++i) {
    if (!collect(argv[i], &inputs)) return 1;
  }
  if (inputs.empty()) {
    std::fprintf(stderr, "no inputs to replay\n");
    return 1;
  }
  for (const auto& path : inputs) {
    std::string content;
    if (!fuzz::readWholeFile(path.c_str(), &content)) {
      std::fprintf(stderr, "cannot read %s\n", path.c_str());
      return 1;
    }
    const std::unique_ptr<uint8_t[]> exact(new uint8_t[content.size() > 0 ? content.size() : 1]);
    std::memcpy(exact.get(), content.data(), content.size());
    LLVMFuzzerTestOneInput(exact.get(), content.size());
  }
  std::fprintf(stderr, "%zu inputs replayed\n", inputs.size());
  return 0;
}
