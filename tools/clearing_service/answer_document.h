#pragma once

#include <openssl/evp.h>

#include <string>

#include "service_options.h"

// The answer document to a sending document: the request's header with a
// return-code block behind its "</Datei>", and a data part that holds the
// answer text, encrypted under the filing's session key. The answer text
// acknowledges the filing and echoes the decrypted data supplier and data
// part. A request that cannot be opened gets a document whose return-code
// block names the reason and whose data part is empty; the data supplier
// and a non-empty transport key must open as well. `fault` selects the
// broken-part, wrong-key and large variants; other modes do not touch the
// document.
std::string answerFiling(const std::string& request, EVP_PKEY* key, FaultMode fault);
