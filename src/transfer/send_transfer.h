#pragma once

#include "frame/settings.h"
#include "frame/status.h"

// Posts `document` to the clearing servers in rotation (or to the target
// override of `settings`, one attempt), probing each server that failed,
// and reports the outcome of the last attempt through the status arguments.
// Returns the raw answer as a result block (FreeMemory) after status 0, or
// null after a failed send. Throws nothing.
char* sendTransferXML(const StatusArgs& status, const Settings& settings, const char* document) noexcept;
