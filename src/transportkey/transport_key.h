#pragma once

#include <optional>

#include "frame/tolma_string.h"
#include "transportkey/subject_name.h"

// A transport key as handed to the application: the self-signed certificate
// and the PKCS#1 RSA private key, each as Base64 of its DER encoding. The
// private key's text is a secret string, as is its DER on the way.
struct TransportKey {
  TOLMAString certificate;
  TOLMAString privateKey{Secrecy::kSecret};  // empty unless asked for
};

// Makes an RSA 2048 key (exponent 65537) and a self-signed X.509 version 1
// certificate for it: serial number yyyymmdd of the local date, valid from
// 1 January 00:00:00 of the local year to 9999-12-31 22:59:59, signed with
// MD5 and RSA, subject (and issuer) from `subject`. The private key text is
// made only when `withPrivateKey` is set. Nothing when OpenSSL cannot make
// the key or the certificate. Blocks for the key generation.
std::optional<TransportKey> makeTransportKey(const SubjectValues& subject, bool withPrivateKey);
