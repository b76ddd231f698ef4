#pragma once

// What the commands of one run share: the library, loaded when a command
// first needs it (verdict and the --help texts never do).

#include <optional>
#include <string>

#include "library_calls.h"

class Session {
 public:
  // chosenLibrary: the value of --library, or empty.
  explicit Session(std::string chosenLibrary) : chosenLibrary_(std::move(chosenLibrary)) {}

  // Throws LibraryUnavailable when the library cannot be loaded.
  Tolma& library();

 private:
  std::string chosenLibrary_;
  std::optional<Tolma> library_;
};
