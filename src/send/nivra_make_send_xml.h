#pragma once

#include <cstdint>

#include "frame/status.h"

// Does the work of MakeVarnekXML with a given session key: the sending
// document (see buildSendDocument) as a result block for FreeMemory, with
// its status in the status arguments. A failure gives the empty result
// block; the "Return von NivraMakeSendXML" lines are written except after a
// TOLMAException.
char* NivraMakeSendXML(const StatusArgs& status, const char* XML, const unsigned char* key, int32_t keyLength);
