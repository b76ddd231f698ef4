#pragma once

// What a command writes. Files are staged as temporary files in their own
// folders and put in place together at the end, so that a command that
// fails leaves no output file behind and a reader never sees half a file.

#include <string>
#include <vector>

class PendingOutputs {
 public:
  enum class Access { kShared, kOwnerOnly };

  PendingOutputs() = default;
  PendingOutputs(const PendingOutputs&) = delete;
  PendingOutputs& operator=(const PendingOutputs&) = delete;
  // Removes what was staged and not committed.
  ~PendingOutputs();

  // Stages the file now; throws FileError when it cannot be written, and
  // UsageError when another output of the command names the same file.
  // kOwnerOnly files are readable and writable by their owner alone.
  void addFile(const std::string& path, const std::string& bytes, Access access = Access::kShared);
  // A document for standard output, written after the files.
  void addStandardOutput(const std::string& bytes);
  // The document to `path` when it is given, else to standard output.
  void addDocument(const std::string* path, const std::string& bytes);

  // Puts every staged file in place, then writes standard output; throws
  // FileError when a file cannot be put in place (the ones already put in
  // place are removed again).
  void commit();

 private:
  struct Staged {
    std::string path;
    std::string temporary;
  };
  std::vector<Staged> staged_;
  std::string standardOutput_;
  bool hasStandardOutput_ = false;
};
