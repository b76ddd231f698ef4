#pragma once

#include "frame/status.h"

// The caller's three status arguments as the frame takes them.
inline StatusArgs statusArgs(int* code, char* message, int* length) { return StatusArgs{code, message, length}; }
