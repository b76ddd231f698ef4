#pragma once

// What a command writes. Every output is checked when it is planned, before
// the command does its work; regular files are staged as temporary files
// beside the file they replace and put in place together at the end, so
// that a command that fails leaves no output file behind and a reader never
// sees half a file. Standard output and other non-regular outputs (devices,
// pipes) are written directly, after the files.

#include <string>
#include <vector>

#include "platform_files.h"

class PendingOutputs {
 public:
  // Confidential content (decrypted or unsealed tax data, keys) makes a new
  // file readable and writable by its owner alone; an existing file keeps
  // its mode either way.
  enum class Content { kShared, kConfidential };
  enum class Existing { kReplace, kRefuse };
  using Id = size_t;

  struct Failure {
    Id id;
    std::string reason;  // "cannot write PATH: WHY"
  };

  PendingOutputs() = default;
  PendingOutputs(const PendingOutputs&) = delete;
  PendingOutputs& operator=(const PendingOutputs&) = delete;
  // Removes what was staged and not put in place.
  ~PendingOutputs();

  // Plans an output to `path`, or to standard output when `path` is null or
  // "-". Throws FileError when it cannot be written, or exists and
  // `existing` is kRefuse, and UsageError when another output of the
  // command goes to the same place.
  Id plan(const std::string* path, Content content, Existing existing = Existing::kReplace);
  void set(Id id, std::string bytes);
  const std::string& bytes(Id id) const { return outputs_[id].bytes; }

  // Writes every output that was given its bytes, leaving out none that can
  // be written, and returns those that could not.
  std::vector<Failure> commit();
  // Writes all or nothing: when one output fails, the files already put in
  // place are removed again and FileError says why.
  void commitAll();

 private:
  struct Output {
    std::string path;  // as given; empty for standard output
    platform::OutputPlace place;
    Content content = Content::kShared;
    Existing existing = Existing::kReplace;
    std::string bytes;
    bool hasBytes = false;
    std::string temporary;  // staged, not yet in place
  };
  // The path as given, or "standard output".
  std::string name(Id id) const;
  Failure failure(Id id, const std::string& error) const;
  bool stage(Output* output, std::string* error);
  // Stages the files, then puts them in place; with allOrNothing, nothing
  // stays in place once one fails.
  void placeFiles(bool allOrNothing, std::vector<Failure>* failures);
  // Standard output and the other outputs that are written directly.
  void writeStreams(std::vector<Failure>* failures) const;
  std::vector<Failure> write(bool allOrNothing);

  std::vector<Output> outputs_;
};

// A text for standard output: the help texts, verdict lines.
void writeStandardOutputOrThrow(const std::string& bytes);
