#pragma once

#include <cstdint>

#include "frame/settings.h"
#include "frame/status.h"

// Posts `document` to the clearing servers in rotation (or to the target
// override of `settings`, one attempt), probing each server that failed,
// and reports the outcome of the last attempt through the status arguments.
// Returns the raw answer as a result block (FreeMemory) after status 0, or
// null after a failed send. Throws nothing.
char* sendTransferXML(const StatusArgs& status, const Settings& settings, const char* document) noexcept;

// The exchange of NivraTransfer: sends `document` as sendTransferXML does,
// then reads the raw answer with the session key (NivraReadTransferXML).
// Returns the answer read (FreeMemory), the empty text when reading it
// failed, or null after a failed send; the status arguments describe the
// outcome. Throws nothing.
char* transferFiling(const StatusArgs& status, const Settings& settings, const char* document, const unsigned char* key,
                     int32_t keyLength) noexcept;
