#pragma once

// Empties the calling thread's OpenSSL error queue. Every exported call
// starts with it, so that a message built from the queue describes this
// call's failure alone and reads the same however old the process is.
void clearCallErrors();
