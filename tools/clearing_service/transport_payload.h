#pragma once

#include <openssl/x509.h>

#include <functional>
#include <string>
#include <string_view>

#include "openssl_base/openssl_handles.h"
#include "service_codec.h"

// The payload an answer carries for a filing's transport key: a notice for
// the data supplier, enveloped for the certificate the filing sent in its
// transport-key element.

// The certificate of a transport-key text: Base64 (blanks and line ends
// skipped) of one DER X.509 certificate and nothing behind it. Null, with
// the reason in *error, when the text is no such certificate.
openssl::Certificate readCertificateText(std::string_view text, std::string* error);

// The notice for the data supplier as a gzip member; `writeSupplier` adds the
// data supplier as the filing carried it (XML-escaped as it stands in the
// document).
std::string noticeMember(const std::function<void(GzipWriter&)>& writeSupplier);

// The content of "<Nutzdaten>": `member`, the notice's gzip member, as
// PKCS#7 enveloped data for `certificate` under DES-EDE3-CBC, DER, Base64 in
// lines of 64. Empty, with the reason in *error, when the certificate's key
// cannot be encrypted to (a key that is not RSA, for one).
std::string sealPayload(std::string_view member, X509* certificate, std::string* error);
