#pragma once

#include <cstdint>

#include "frame/tolma_string.h"

// The sending document made from a transfer document: the contents of
// <DatenLieferant>, of a non-empty <TransportSchluessel ...> and of
// <DatenTeil> each replaced by its encrypted part under the session key,
// <DatenGroesse> set to the length of the encrypted data part, and the XML
// declaration put in front when the document does not begin with "<?xml".
// Everything else is copied unchanged. `key` is the session key's buffer of
// kSessionKeyLength bytes; `keyLength` of them go to the recipient.
//
// Throws TOLMAException with the code of the first marker that is missing
// behind its predecessor (255, 256, 259, 260, 257, 258, 252, 253), 251 when
// one of these markers stands a second time where the content behind it
// would go out in the clear, and 291 when a part cannot be encrypted.
TOLMAString buildSendDocument(const char* document, const unsigned char* key, int32_t keyLength);
