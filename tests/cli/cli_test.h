#pragma once

// What the tests of the tolma tool share: a fresh folder per test, the
// made-up filing, and checks on files.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/files.h"
#include "tool_runner.h"

// The content of the made-up data file's <DatenTeil> (ISO-8859-15 bytes,
// with a line end the library must copy unchanged).
extern const std::string kDataPart;
// The data supplier as the document carries it: ISO-8859-15, escaped.
extern const std::string kSupplierInDocument;

class CliTest : public ::testing::Test {
 protected:
  void SetUp() override { clearProxyEnvironment(); }

  std::string path(const std::string& name) const { return dir_.file(name); }
  // Writes a file into the test's folder; returns its path.
  std::string write(const std::string& name, const std::string& content) const;
  // The data file around kDataPart.
  std::string writeDataFile(const std::string& name = "data.xml") const;
  // The names in the test's folder, sorted.
  std::vector<std::string> folderEntries() const;

  TempDir dir_;
};

// The six header options with the made-up values, as typed in a UTF-8
// terminal; `option`, when given, with `value` instead.
std::vector<std::string> headerOptions(const std::string& option = "", const std::string& value = "");
// `first` followed by `second`.
std::vector<std::string> joined(std::vector<std::string> first, const std::vector<std::string>& second);

// A TCP port on 127.0.0.1 that takes connections into its backlog and never
// answers: a tool that sends nothing leaves it untouched.
class SilentListener {
 public:
  SilentListener();
  SilentListener(const SilentListener&) = delete;
  SilentListener& operator=(const SilentListener&) = delete;
  ~SilentListener();
  std::string target() const { return "127.0.0.1:" + std::to_string(port_); }
  // True when anything connected.
  bool connected() const;

 private:
  int socket_ = -1;
  int port_ = 0;
};

// Whether `text` is a whole answer document of the local clearing service.
bool isWholeDocument(const std::string& text);
// The lines of a text, without their line feeds.
std::vector<std::string> linesOf(const std::string& text);

bool exists(const std::string& path);
// The permission bits of a file.
unsigned permissions(const std::string& path);
// The session key file format: 48 lower-case hexadecimal digits, a line feed.
bool isSessionKeyFile(const std::string& content);
