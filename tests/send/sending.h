#pragma once

#include <string>
#include <vector>

#include "support/tolma_library.h"

// A transfer document from NivraMakeVarnekXML.
std::string transferDocument(const char* xml, const char* vorgang, const char* datenLieferant,
                             const char* transportSchluessel);

// The outcome of one MakeVarnekXML call.
struct Sending {
  Status status;
  std::string text;
  std::string key;  // the key buffer's first *keyLength bytes
  int keyLength = -1;
};
Sending makeSending(const char* xml);

// The outcome of one EncodeSigUser call.
struct SigUserResult {
  Status status;
  std::string text;
  bool isNull = false;
};
SigUserResult encodeSigUser(const char* xml, const std::string& key);

// Turns tracing on at level 9 into `path`.
void traceInto(const std::string& path);
// The trace file's entries: the time prefixes checked and taken off, a
// level-9 document with line feeds of its own in one entry.
std::vector<std::string> traceLines(const std::string& path);
// True when `wanted` appear in `lines` in this order (not necessarily
// next to each other).
bool appearInOrder(const std::vector<std::string>& lines, const std::vector<std::string>& wanted);

// Makes the process's random generator, which the library shares, fail
// after `goodCalls` further calls, for as long as the object lives.
class FailingRandomGenerator {
 public:
  explicit FailingRandomGenerator(int goodCalls);
  FailingRandomGenerator(const FailingRandomGenerator&) = delete;
  FailingRandomGenerator& operator=(const FailingRandomGenerator&) = delete;
  ~FailingRandomGenerator();
};
