#pragma once

// The staged files an interrupt must remove: writeTemporaryBeside registers
// each, placeFile and removeFile take it off again. Called only while
// interrupts are held (InterruptHold), so that the interrupt handler never
// sees half an entry.

#include <string>

namespace platform {

// False when no more can be registered or the name is too long.
bool registerTemporary(const std::string& name);
void unregisterTemporary(const std::string& name);

}  // namespace platform
