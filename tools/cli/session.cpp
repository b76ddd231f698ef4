#include "session.h"

Tolma& Session::library() {
  if (!library_) {
    library_.emplace(loadTolma(libraryToLoad(chosenLibrary_)));
  }
  return *library_;
}
