#include "messages.h"

#include <cstdio>

void printMessage(const std::string& text) {
  const std::string line = "tolma: " + text + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}
