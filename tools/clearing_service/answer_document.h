#pragma once

#include <openssl/evp.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "service_options.h"

// The answer document to a sending document: the request's header with a
// return-code block behind its "</Datei>", and a data part that holds the
// answer text, encrypted under the filing's session key. The answer text
// acknowledges the filing and echoes the decrypted data supplier and data
// part. A filing with a non-empty transport key (a certificate text) also
// gets "<Nutzdaten>" directly behind the return-code block: a notice
// enveloped for that certificate.
// A request that cannot be opened gets a document of its own whose
// return-code block names the reason and whose data part is empty (codes 1
// to 4: data part, data supplier, transport key, no certificate). `fault`
// selects the refuse (code 30 after opening everything), broken-part,
// wrong-key and large variants; other modes do not touch the document.
// Inflating is bounded by `maxFiling`, the largest filing the service takes:
// the text of the data part and of the data supplier may be 16 times that,
// the transport key's (read whole) that once; a part whose text runs longer
// is refused as one that cannot be opened. Neither the data part's text nor
// the supplier's is ever held whole, and the request is let go once its
// parts are open, so that the memory an answer takes follows the filing's
// size, not its text's.
std::string answerFiling(std::string request, EVP_PKEY* key, FaultMode fault, std::uint64_t maxFiling);
