#include <openssl/evp.h>
#include <openssl/x509.h>

#include "envelope/recipient_certificate.h"
#include "openssl_base/made_once.h"
#include "openssl_base/openssl_handles.h"

namespace {

// Parsing the certificate decodes its RSA key through OpenSSL's decoders,
// which costs more than encrypting a small part: done once, not per part.
X509* parseRecipientCertificate() {
  const unsigned char* bytes = recipientCertificate;
  openssl::Certificate certificate(d2i_X509(nullptr, &bytes, recipientCertificateLength));
  // The key is decoded along with the certificate; a certificate whose key
  // could not be decoded for want of memory must not be kept, nor one whose
  // key OpenSSL could not take the size of (it would stay without it).
  const EVP_PKEY* key = certificate != nullptr ? X509_get0_pubkey(certificate.get()) : nullptr;
  if (key == nullptr || EVP_PKEY_get_size(key) <= 0 || EVP_PKEY_get_bits(key) <= 0) {
    return nullptr;
  }
  return certificate.release();
}

MadeOnce<X509> sharedRecipientCertificate(parseRecipientCertificate, X509_free);

}  // namespace

X509* parsedRecipientCertificate() { return sharedRecipientCertificate.get(); }
