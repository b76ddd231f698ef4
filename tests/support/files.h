#pragma once

#include <string>

// A fresh folder under the system's temporary folder, removed with all its
// contents when the object goes.
class TempDir {
 public:
  TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  ~TempDir();

  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

std::string readFile(const std::string& path);
void writeFile(const std::string& path, const std::string& content);

#ifndef _WIN32
// Runs a shell command; returns its exit status and, when `output` is given,
// what it wrote to standard output.
int runCommand(const std::string& command, std::string* output = nullptr);
#endif

// The path of a file in the source tree, e.g. "certs/recipient.der".
std::string sourcePath(const std::string& relative);
