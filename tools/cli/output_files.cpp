#include "output_files.h"

#include "display_text.h"
#include "platform.h"
#include "platform_interrupts.h"
#include "text_encoding.h"
#include "tool_errors.h"

namespace {

bool isStandardOutput(const platform::OutputPlace& place) {
  return place.kind == platform::OutputPlace::Kind::kStandardOutput;
}

bool samePlace(const platform::OutputPlace& one, const platform::OutputPlace& other) {
  return one.kind == other.kind && (isStandardOutput(one) || one.file == other.file);
}

}  // namespace

PendingOutputs::~PendingOutputs() {
  platform::InterruptHold hold;
  for (const Output& output : outputs_) {
    if (!output.temporary.empty()) {
      platform::removeFile(output.temporary);
    }
  }
}

PendingOutputs::Id PendingOutputs::plan(const std::string* path, Content content, Existing existing) {
  Output output;
  output.content = content;
  output.existing = existing;
  if (path != nullptr && path->empty()) {
    throw UsageError("an output file name is empty");
  }
  if (path == nullptr || *path == "-") {
    output.place.kind = platform::OutputPlace::Kind::kStandardOutput;
  } else {
    output.path = *path;
    std::string error;
    if (!platform::inspectOutput(*path, &output.place, &error)) {
      throw FileError("cannot write " + *path + ": " + error);
    }
    if (existing == Existing::kRefuse && output.place.exists) {
      throw FileError(*path + " exists already; give --force to replace it");
    }
  }
  for (const Output& other : outputs_) {
    if (samePlace(other.place, output.place)) {
      throw UsageError(isStandardOutput(output.place) ? "two outputs go to standard output; give one of them a file"
                                                      : "two outputs name the same file " + output.path);
    }
  }
  outputs_.push_back(std::move(output));
  return outputs_.size() - 1;
}

void PendingOutputs::set(Id id, std::string bytes) {
  outputs_[id].bytes = std::move(bytes);
  outputs_[id].hasBytes = true;
}

std::string PendingOutputs::name(Id id) const {
  return isStandardOutput(outputs_[id].place) ? "standard output" : outputs_[id].path;
}

bool PendingOutputs::stage(Output* output, std::string* error) {
  const unsigned mode = output->place.exists ? output->place.mode
                                             : platform::newFileMode(output->content == Content::kConfidential);
  output->temporary = platform::writeTemporaryBeside(output->place.file, output->bytes, mode, error);
  return !output->temporary.empty();
}

PendingOutputs::Failure PendingOutputs::failure(Id id, const std::string& error) const {
  return Failure{id, "cannot write " + name(id) + ": " + error};
}

void PendingOutputs::placeFiles(bool allOrNothing, std::vector<Failure>* failures) {
  // Staged and placed as a whole: an interrupt waits for the end of it.
  platform::InterruptHold hold;
  for (Id id = 0; id < outputs_.size(); ++id) {
    Output& output = outputs_[id];
    std::string error;
    if (output.hasBytes && output.place.kind == platform::OutputPlace::Kind::kFile && !stage(&output, &error)) {
      failures->push_back(failure(id, error));
    }
  }
  if (allOrNothing && !failures->empty()) {
    return;
  }
  std::vector<Id> placed;
  for (Id id = 0; id < outputs_.size(); ++id) {
    Output& output = outputs_[id];
    std::string error;
    if (output.temporary.empty()) {
      continue;
    }
    if (platform::placeFile(output.temporary, output.place.file, output.existing == Existing::kReplace, &error)) {
      output.temporary.clear();
      placed.push_back(id);
    } else {
      failures->push_back(failure(id, error));
      if (allOrNothing) {
        break;
      }
    }
  }
  if (allOrNothing && !failures->empty()) {
    // New files go again; a file that was replaced stays replaced, as
    // removing it would lose its old content as well.
    for (const Id id : placed) {
      if (!outputs_[id].place.exists) {
        platform::removeFile(outputs_[id].place.file);
      }
    }
  }
}

void PendingOutputs::writeStreams(std::vector<Failure>* failures) const {
  for (Id id = 0; id < outputs_.size(); ++id) {
    const Output& output = outputs_[id];
    if (!output.hasBytes || output.place.kind == platform::OutputPlace::Kind::kFile) {
      continue;
    }
    const bool toStandardOutput = isStandardOutput(output.place);
    const bool toTerminal = toStandardOutput ? platform::standardOutputIsTerminal()
                                             : platform::isTerminal(output.place.file);
    // A person reads it: in the terminal's character set, with nothing in
    // it that could drive the terminal, and with a line end at the end.
    const std::string shown = toTerminal ? iso885915ToTerminal(documentForDisplay(output.bytes)) : std::string();
    const std::string& bytes = toTerminal ? shown : output.bytes;
    std::string error;
    const bool written = toStandardOutput ? platform::writeStandardOutput(bytes, &error)
                                          : platform::writeDirect(output.place.file, bytes, &error);
    if (!written) {
      failures->push_back(failure(id, error));
    }
  }
}

std::vector<PendingOutputs::Failure> PendingOutputs::write(bool allOrNothing) {
  std::vector<Failure> failures;
  placeFiles(allOrNothing, &failures);
  if (!allOrNothing || failures.empty()) {
    writeStreams(&failures);
  }
  return failures;
}

std::vector<PendingOutputs::Failure> PendingOutputs::commit() { return write(false); }

void PendingOutputs::commitAll() {
  const std::vector<Failure> failures = write(true);
  if (!failures.empty()) {
    throw FileError(failures.front().reason);
  }
}

void writeStandardOutputOrThrow(const std::string& bytes) {
  std::string error;
  if (!platform::writeStandardOutput(bytes, &error)) {
    throw FileError("cannot write to standard output: " + error);
  }
}
