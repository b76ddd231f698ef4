#include "output_files.h"

#include "platform.h"
#include "tool_errors.h"

PendingOutputs::~PendingOutputs() {
  for (const Staged& file : staged_) {
    platform::removeFile(file.temporary);
  }
}

void PendingOutputs::addFile(const std::string& path, const std::string& bytes, Access access) {
  if (path.empty()) {
    throw UsageError("an output file name is empty");
  }
  for (const Staged& file : staged_) {
    if (file.path == path) {
      throw UsageError("two outputs name the same file " + path);
    }
  }
  std::string error;
  const std::string temporary = platform::writeTemporaryBeside(path, bytes, access == Access::kOwnerOnly, &error);
  if (temporary.empty()) {
    throw FileError("cannot write " + path + ": " + error);
  }
  staged_.push_back(Staged{path, temporary});
}

void PendingOutputs::addStandardOutput(const std::string& bytes) {
  standardOutput_ += bytes;
  hasStandardOutput_ = true;
}

void PendingOutputs::addDocument(const std::string* path, const std::string& bytes) {
  if (path != nullptr) {
    addFile(*path, bytes);
  } else {
    addStandardOutput(bytes);
  }
}

void PendingOutputs::commit() {
  std::vector<std::string> placed;
  for (size_t at = 0; at < staged_.size(); ++at) {
    std::string error;
    if (!platform::replaceFile(staged_[at].temporary, staged_[at].path, &error)) {
      for (const std::string& path : placed) {
        platform::removeFile(path);
      }
      // The rest stays staged and goes with the destructor.
      staged_.erase(staged_.begin(), staged_.begin() + static_cast<std::ptrdiff_t>(at));
      throw FileError("cannot write " + staged_.front().path + ": " + error);
    }
    placed.push_back(staged_[at].path);
  }
  staged_.clear();
  if (hasStandardOutput_) {
    std::string error;
    if (!platform::writeStandardOutput(standardOutput_, &error)) {
      throw FileError("cannot write to standard output: " + error);
    }
  }
}
