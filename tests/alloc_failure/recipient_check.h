#pragma once

#include <string>

// The clearing service's side of an encrypted part, in process, as the
// loops check thousands of them: the session key from the one
// RecipientInfo, which must name the recipient certificate, decrypted with
// the recipient's private key (certs/recipient-key.pem); the content
// decrypted with that key and the IV of the algorithm parameter, its padding
// checked; and the gzip member unpacked.
struct RecipientOpening {
  std::string problem;  // empty when the part opened
  std::string sessionKey;
  std::string text;
};
RecipientOpening openAsRecipient(const std::string& base64);

