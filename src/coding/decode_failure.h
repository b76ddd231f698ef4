#pragma once

#include "frame/tolma_string.h"

// The status text for a decryption that could not be set up, built from the
// newest entry of the calling thread's OpenSSL error queue, which is only
// peeked at, never cleared:
// "Fehler in Decode: File %s, Zeile %d, Remark: %s, Flags: %d"
// ("NA", 0, the empty text and 0 when the queue is empty).
TOLMAString decodeFailureMessage();
