#pragma once

#include "bare_crypto.h"
#include "library_calls.h"
#include "options.h"
#include "report.h"

// The threads section: sending, answer reading, decoding with a transport
// key and transfer on 1, 2, 4, 8 ... threads at once, each beside its floor
// on as many threads, at the sizes and counts of `options`; transfers go to
// a fast responder of the program's own. `transportKey` is the filings'.
void measureThreads(const Options& options, const BareCrypto& crypto, const TransportKeyTexts& transportKey,
                    Report& report);
