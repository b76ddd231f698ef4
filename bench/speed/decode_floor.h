#pragma once

#include <string>

#include "library_calls.h"
#include "support/openssl_owners.h"

// A document whose "<Nutzdaten>" payload holds `text` as the service sends
// it to a transport key, made with OpenSSL alone: a gzip member, PKCS#7
// enveloped data under DES-EDE3-CBC for the certificate, DER, Base64 in
// lines. Throws std::runtime_error when the certificate text does not parse.
std::string transportKeyDocument(const std::string& text, const std::string& certificateText);

// The transport key parsed once, before anything is timed.
struct ParsedTransportKey {
  peer::Certificate certificate;
  peer::Key key;
};
ParsedTransportKey parseTransportKey(const TransportKeyTexts& texts);

// The bare work of decoding with a transport key, with the same result as
// NivraDecodeVarnekXML_ND: the payload Base64-decoded, parsed with
// d2i_PKCS7, opened with PKCS7_dataDecode for the parsed key and
// certificate, read in one BIO_read, inflated into one buffer, and the
// document written once around the plain text. Throws std::runtime_error
// on a step that fails.
std::string decodeFloor(const ParsedTransportKey& parsed, const std::string& document);
