#pragma once

// Checks on the form of files before they go to the library, so that a
// wrong file gets a message saying what it is rather than a status of the
// service or the library.

#include <string>

// A sending document as `tolma seal` makes it: the content of its first
// <DatenTeil>...</DatenTeil> and of its first
// <DatenLieferant>...</DatenLieferant> is the Base64 text of an encrypted
// part (blanks, tabs and line ends allowed between the characters). False,
// with *problem a short reason ("its data part is not encrypted"), when an
// element is missing, empty or holds anything but Base64.
bool isSealedSendingDocument(const std::string& document, std::string* problem);

// What a transport-key text is, told from its DER structure: the library
// writes a certificate (X.509) and a private key (PKCS#1) as Base64 of DER
// in lines of 64.
enum class TransportKeyForm {
  kCertificate,  // SEQUENCE { SEQUENCE (the TBSCertificate) ... }
  kPrivateKey,   // SEQUENCE { INTEGER 0 or 1 (the version) ... }, PKCS#1 or PKCS#8
  kPem,          // holds "-----BEGIN"
  kNotAKey,      // anything else, a public key included
};
TransportKeyForm transportKeyForm(const std::string& text);

// The message for a transport-key file at `path` whose text has `form`,
// saying how to get the certificate; empty for kCertificate.
std::string describeTransportKeyProblem(TransportKeyForm form, const std::string& path);
