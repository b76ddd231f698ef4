#pragma once

#include <string>

// OpenSSL and zlib called directly, as the service and the transport-key
// peers do: the checks of what the library encrypts and decrypts, for test
// programs that cannot run the openssl tool or must check many parts fast.

std::string fromBase64(const std::string& text);
std::string toBase64Line(const std::string& bytes);
std::string gzipMember(const std::string& bytes);
std::string gunzipMember(const std::string& bytes);

// Opens DER enveloped data with the PEM private key and DER certificate of
// its recipient; throws when it does not open.
std::string openEnveloped(const std::string& der, const std::string& keyPem, const std::string& certificateDer);
// Envelops `content` with DES-EDE3-CBC for the DER certificate; returns DER.
std::string envelopeFor(const std::string& content, const std::string& certificateDer);

// The content of the first <name>...</name> of `document`; throws when absent.
std::string elementContent(const std::string& document, const std::string& name);
