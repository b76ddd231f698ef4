#include <openssl/evp.h>
#include <openssl/pkcs7.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <memory>
#include <new>
#include <utility>

#include "envelope/recipient_certificate.h"
#include "openssl_base/made_once.h"
#include "openssl_base/openssl_handles.h"

namespace {

using IssuerAndSerial = std::unique_ptr<PKCS7_ISSUER_AND_SERIAL, openssl::Releaser<PKCS7_ISSUER_AND_SERIAL_free>>;

void releaseRecipient(ParsedRecipient* recipient) {
  EVP_PKEY_CTX_free(recipient->keyEncryption);
  PKCS7_ISSUER_AND_SERIAL_free(recipient->issuerAndSerial);
  X509_free(recipient->certificate);
  delete recipient;
}

// The certificate's issuer and serial number as a recipient info holds them.
// The name is copied through DER here, once: the copy comes out of decoding
// with its encoding cached, so writing it out later only reads it.
IssuerAndSerial issuerAndSerialOf(X509* certificate) {
  IssuerAndSerial made(PKCS7_ISSUER_AND_SERIAL_new());
  if (made == nullptr || X509_NAME_set(&made->issuer, X509_get_issuer_name(certificate)) != 1) {
    return nullptr;
  }
  ASN1_INTEGER_free(made->serial);
  made->serial = ASN1_INTEGER_dup(X509_get0_serialNumber(certificate));
  return made->serial != nullptr ? std::move(made) : nullptr;
}

// Parsing the certificate decodes its RSA key through OpenSSL's decoders,
// which costs more than encrypting a small part: done once, not per part,
// together with what every part's recipient info takes from it.
ParsedRecipient* parseRecipient() {
  const unsigned char* bytes = recipientCertificate;
  openssl::Certificate certificate(d2i_X509(nullptr, &bytes, recipientCertificateLength));
  // The key is decoded along with the certificate; a certificate whose key
  // could not be decoded for want of memory must not be kept, nor one whose
  // key OpenSSL could not take the size of (it would stay without it).
  EVP_PKEY* key = certificate != nullptr ? X509_get0_pubkey(certificate.get()) : nullptr;
  if (key == nullptr || EVP_PKEY_get_size(key) <= 0 || EVP_PKEY_get_bits(key) <= 0) {
    return nullptr;
  }
  IssuerAndSerial issuerAndSerial = issuerAndSerialOf(certificate.get());
  openssl::PkeyContext keyEncryption = rsaKeyEncryptionFor(key);
  if (issuerAndSerial == nullptr || keyEncryption == nullptr) {
    return nullptr;
  }
  ParsedRecipient* parsed = new (std::nothrow) ParsedRecipient{};
  if (parsed == nullptr) {
    return nullptr;
  }
  parsed->certificate = certificate.release();
  parsed->issuerAndSerial = issuerAndSerial.release();
  parsed->keyEncryption = keyEncryption.release();
  return parsed;
}

MadeOnce<ParsedRecipient> sharedRecipient(parseRecipient, releaseRecipient);

}  // namespace

openssl::PkeyContext rsaKeyEncryptionFor(EVP_PKEY* key) {
  openssl::PkeyContext context(EVP_PKEY_CTX_new(key, nullptr));
  if (context == nullptr || EVP_PKEY_encrypt_init(context.get()) <= 0 ||
      EVP_PKEY_CTX_set_rsa_padding(context.get(), RSA_PKCS1_PADDING) <= 0) {
    return nullptr;
  }
  return context;
}

const ParsedRecipient* parsedRecipient() { return sharedRecipient.get(); }
