#pragma once

#include <string>

// OpenSSL called directly, as the service and the transport-key peers do:
// the checks of what the library encrypts and decrypts, for test programs
// that cannot run the openssl tool or must check many parts fast.

// Opens DER enveloped data with the PEM private key and DER certificate of
// its recipient; throws when it does not open.
std::string openEnveloped(const std::string& der, const std::string& keyPem, const std::string& certificateDer);
// Envelops `content` with DES-EDE3-CBC for the DER certificate; returns DER.
std::string envelopeFor(const std::string& content, const std::string& certificateDer);
// Envelops `content` in the same way but encrypts it as it stands, adding no
// padding: `content` fills whole 8-byte blocks, and its last block is what a
// reader takes for the padding.
std::string unpaddedEnvelopeFor(const std::string& content, const std::string& certificateDer);
// `bytes`, zero bytes up to the 8-byte block boundary and a padding block
// whose last byte is wrong (0 where 8 belongs), to be encrypted as it stands:
// padding removal fails, and the block it drops holds nothing of `bytes`.
std::string withBadPadding(const std::string& bytes);

