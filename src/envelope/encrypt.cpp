#include "envelope/encrypt.h"

#include <openssl/asn1.h>
#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/rand.h>
#include <openssl/x509.h>

#include <cstddef>
#include <limits>

#include "codecs/base64.h"
#include "codecs/gzip.h"
#include "envelope/recipient_certificate.h"
#include "envelope/session_cipher.h"
#include "frame/malloc_block.h"
#include "frame/trace_log.h"
#include "openssl_base/openssl_errors.h"
#include "openssl_base/openssl_handles.h"

namespace {

// An RSA encryption context with PKCS#1 v1.5 padding for the key of
// `certificate`: for the built-in certificate a duplicate of the one set up
// once (no fetch of the RSA implementation), for any other a new one.
openssl::PkeyContext keyEncryptionFor(X509* certificate) {
  const ParsedRecipient* builtIn = parsedRecipient();
  if (builtIn != nullptr && certificate == builtIn->certificate) {
    return openssl::PkeyContext(EVP_PKEY_CTX_dup(builtIn->keyEncryption));
  }
  return rsaKeyEncryptionFor(X509_get0_pubkey(certificate));
}

// Encrypts `keyLength` key bytes for one recipient's certificate with PKCS#1
// v1.5 padding into `out` (of `capacity` bytes); returns the length written,
// 0 on failure.
size_t encryptKeyFor(X509* certificate, const unsigned char* key, int32_t keyLength, unsigned char* out,
                     size_t capacity) {
  const openssl::PkeyContext context = keyEncryptionFor(certificate);
  size_t written = capacity;
  if (context == nullptr || EVP_PKEY_encrypt(context.get(), out, &written, key, static_cast<size_t>(keyLength)) <= 0) {
    return 0;
  }
  return written;
}

// Puts the session key, encrypted for each recipient's certificate, into the
// recipients' encrypted-key fields.
bool encryptKeyForRecipients(STACK_OF(PKCS7_RECIP_INFO) * recipients, const unsigned char* key, int32_t keyLength) {
  const int count = sk_PKCS7_RECIP_INFO_num(recipients);
  int largest = 0;
  for (int i = 0; i < count; ++i) {
    PKCS7_RECIP_INFO* recipient = sk_PKCS7_RECIP_INFO_value(recipients, i);
    if (recipient->cert == nullptr) {
      recordPkcs7Failure(Pkcs7Failure::kEnvelopeMissingRecipientInfo);
      return false;
    }
    const EVP_PKEY* publicKey = X509_get0_pubkey(recipient->cert);
    if (publicKey == nullptr) {
      recordPkcs7Failure(Pkcs7Failure::kEnvelopeEvpLibrary);
      return false;
    }
    const int size = EVP_PKEY_get_size(publicKey);
    if (size > largest) {
      largest = size;
    }
  }
  if (largest <= 0) {
    recordPkcs7Failure(Pkcs7Failure::kEnvelopeEvpLibrary);
    return false;
  }
  openssl::Buffer<unsigned char> buffer(static_cast<unsigned char*>(OPENSSL_malloc(static_cast<size_t>(largest))));
  if (buffer == nullptr) {
    recordPkcs7Failure(Pkcs7Failure::kEnvelopeMallocFailure);
    return false;
  }
  if (keyLength <= 0) {
    recordPkcs7Failure(Pkcs7Failure::kEnvelopeEvpLibrary);
    return false;
  }
  for (int i = 0; i < count; ++i) {
    PKCS7_RECIP_INFO* recipient = sk_PKCS7_RECIP_INFO_value(recipients, i);
    const size_t written = encryptKeyFor(recipient->cert, key, keyLength, buffer.get(), static_cast<size_t>(largest));
    if (written == 0 || ASN1_STRING_set(recipient->enc_key, buffer.get(), static_cast<int>(written)) != 1) {
      recordPkcs7Failure(Pkcs7Failure::kEnvelopeEvpLibrary);
      return false;
    }
  }
  return true;
}

// A recipient info that holds the built-in recipient's shared certificate
// and its issuer and serial number in place of its own (no reference taken:
// counting references to the shared certificate from every thread costs
// more than the rest of a recipient info), until this goes: then it gets its
// own issuer and serial back and lets go of the certificate, so that freeing
// the structure frees neither shared object. Declared after the structure,
// so that it goes first on every path.
class LentRecipient {
 public:
  LentRecipient() = default;
  LentRecipient(const LentRecipient&) = delete;
  LentRecipient& operator=(const LentRecipient&) = delete;
  ~LentRecipient() {
    if (info_ != nullptr) {
      info_->issuer_and_serial = own_;
      info_->cert = nullptr;
    }
  }
  void lend(PKCS7_RECIP_INFO* info, const ParsedRecipient& recipient) {
    info_ = info;
    own_ = info->issuer_and_serial;
    info->issuer_and_serial = recipient.issuerAndSerial;
    info->cert = recipient.certificate;
  }

 private:
  PKCS7_RECIP_INFO* info_ = nullptr;
  PKCS7_ISSUER_AND_SERIAL* own_ = nullptr;
};

// Adds the built-in certificate as a recipient, as PKCS7_add_recipient does
// (version 0, its issuer and serial number, rsaEncryption with NULL
// parameters as the key encryption algorithm, the certificate), but with
// the issuer and serial encoded once per process in place of a copy through
// DER for every part.
bool addBuiltInRecipient(PKCS7* p7, const ParsedRecipient& recipient, LentRecipient* lent) {
  PKCS7_RECIP_INFO* info = PKCS7_RECIP_INFO_new();
  if (info == nullptr) {
    return false;
  }
  if (ASN1_INTEGER_set(info->version, 0) != 1 ||
      X509_ALGOR_set0(info->key_enc_algor, OBJ_nid2obj(NID_rsaEncryption), V_ASN1_NULL, nullptr) != 1 ||
      PKCS7_add_recipient_info(p7, info) != 1) {
    PKCS7_RECIP_INFO_free(info);
    return false;
  }
  lent->lend(info, recipient);
  return true;
}

// The Base64 text of the structure's DER encoding, or the empty text.
TOLMAString derInBase64(PKCS7* p7) {
  const int length = i2d_PKCS7(p7, nullptr);
  if (length <= 0) {
    return TOLMAString();
  }
  openssl::Buffer<unsigned char> der(static_cast<unsigned char*>(OPENSSL_malloc(static_cast<size_t>(length))));
  if (der == nullptr) {
    return TOLMAString();
  }
  unsigned char* out = der.get();
  if (i2d_PKCS7(p7, &out) != length) {
    return TOLMAString();
  }
  return toBase64(der.get(), length);
}

// The member encrypted with the context, the last block padded, in a block
// from OPENSSL_malloc (as the encrypted content owns it); null on failure.
openssl::Buffer<unsigned char> encryptedMember(EVP_CIPHER_CTX* context, const unsigned char* member,
                                               uint32_t memberSize, size_t* encryptedSize) {
  if (memberSize > static_cast<uint32_t>(std::numeric_limits<int>::max() - EVP_MAX_BLOCK_LENGTH)) {
    return nullptr;
  }
  openssl::Buffer<unsigned char> out(
      static_cast<unsigned char*>(OPENSSL_malloc(static_cast<size_t>(memberSize) + EVP_MAX_BLOCK_LENGTH)));
  int written = 0;
  int last = 0;
  if (out == nullptr || EVP_EncryptUpdate(context, out.get(), &written, member, static_cast<int>(memberSize)) != 1 ||
      EVP_EncryptFinal_ex(context, out.get() + written, &last) != 1) {
    return nullptr;
  }
  *encryptedSize = static_cast<size_t>(written) + static_cast<size_t>(last);
  return out;
}

TOLMAString encodingFailed() {
  traceLog().write(0, "Error encoding data\n");
  return TOLMAString();
}

}  // namespace

bool makeSessionKey(unsigned char* key, int32_t* keyLength) {
  const EVP_CIPHER* cipher = EVP_des_ede3_cbc();
  *keyLength = EVP_CIPHER_get_key_length(cipher);
  if (!openSslUsable() || RAND_bytes(key, *keyLength) <= 0) {
    traceLog().write(0, "Error generating Sessionkey\n");
    return false;
  }
  return true;
}

openssl::CipherContext envelopeDataInit(PKCS7* p7, KeyBuffer key, int32_t keyLength) {
  if (OBJ_obj2nid(p7->type) != NID_pkcs7_enveloped) {
    recordPkcs7Failure(Pkcs7Failure::kEnvelopeUnsupportedContentType);
    return nullptr;
  }
  STACK_OF(PKCS7_RECIP_INFO)* recipients = p7->d.enveloped->recipientinfo;
  PKCS7_ENC_CONTENT* content = p7->d.enveloped->enc_data;
  X509_ALGOR* algorithm = content->algorithm;
  const EVP_CIPHER* cipher = content->cipher;
  if (cipher == nullptr) {
    recordPkcs7Failure(Pkcs7Failure::kEnvelopeCipherNotInitialized);
    return nullptr;
  }

  // In place of a cipher filter BIO: making a BIO takes OpenSSL's global
  // lock of extra data twice (made and freed), which threads that encrypt at
  // once wait for. Its failure is recorded as the filter's was.
  openssl::CipherContext context(EVP_CIPHER_CTX_new());
  if (context == nullptr) {
    recordPkcs7Failure(Pkcs7Failure::kEnvelopeBioLibrary);
    return nullptr;
  }

  ASN1_OBJECT_free(algorithm->algorithm);
  algorithm->algorithm = OBJ_nid2obj(EVP_CIPHER_get_type(cipher));
  if (algorithm->algorithm == nullptr) {
    return nullptr;
  }
  // The cipher reads its whole key length from the buffer, the recipients
  // get `keyLength` bytes of it: neither may reach past the buffer.
  const int cipherKeyLength = EVP_CIPHER_get_key_length(cipher);
  if (key.bytes == nullptr || cipherKeyLength <= 0 || static_cast<size_t>(cipherKeyLength) > key.size ||
      keyLength < 0 || static_cast<size_t>(keyLength) > key.size) {
    return nullptr;
  }

  // A failing random generator leaves no usable IV: no encryption then.
  unsigned char iv[EVP_MAX_IV_LENGTH] = {};
  const int ivLength = EVP_CIPHER_get_iv_length(cipher);
  if (ivLength > 0 && RAND_bytes(iv, ivLength) <= 0) {
    return nullptr;
  }
  if (EVP_CipherInit_ex(context.get(), cipher, nullptr, key.bytes, iv, 1) <= 0) {
    return nullptr;
  }
  if (ivLength > 0) {
    if (algorithm->parameter == nullptr) {
      algorithm->parameter = ASN1_TYPE_new();
    }
    // OpenSSL 3 reports a failed parameter (an IV it could not store) with 0,
    // not only with a negative result: either leaves the IV out.
    if (algorithm->parameter == nullptr || EVP_CIPHER_param_to_asn1(context.get(), algorithm->parameter) <= 0) {
      return nullptr;
    }
  }

  if (!encryptKeyForRecipients(recipients, key.bytes, keyLength)) {
    return nullptr;
  }
  return context;
}

TOLMAString encryptRange(const char* text, int32_t length, KeyBuffer key, int32_t keyLength) {
  if (length < 0 || !openSslUsable()) {
    return encodingFailed();
  }
  const ParsedRecipient* recipient = parsedRecipient();
  const EVP_CIPHER* cipher = sessionCipher();

  MallocBlock member;
  uint32_t memberSize = 0;
  gzipCompress(text, static_cast<uint32_t>(length), &member, &memberSize);
  if (memberSize > static_cast<uint32_t>(std::numeric_limits<int>::max())) {
    return encodingFailed();
  }

  openssl::Pkcs7 p7(PKCS7_new());
  LentRecipient lent;
  if (recipient == nullptr || cipher == nullptr || member == nullptr || p7 == nullptr ||
      PKCS7_set_type(p7.get(), NID_pkcs7_enveloped) != 1 || PKCS7_set_cipher(p7.get(), cipher) != 1 ||
      !addBuiltInRecipient(p7.get(), *recipient, &lent)) {
    return encodingFailed();
  }
  const openssl::CipherContext context = envelopeDataInit(p7.get(), key, keyLength);
  if (context == nullptr) {
    return encodingFailed();
  }
  size_t encryptedSize = 0;
  openssl::Buffer<unsigned char> encrypted = encryptedMember(context.get(), member.get(), memberSize, &encryptedSize);
  if (encrypted == nullptr) {
    return encodingFailed();
  }
  // What PKCS7_dataFinal does for enveloped data: the ciphertext becomes the
  // encrypted content.
  PKCS7_ENC_CONTENT* content = p7->d.enveloped->enc_data;
  if (content->enc_data == nullptr) {
    content->enc_data = ASN1_OCTET_STRING_new();
    if (content->enc_data == nullptr) {
      return TOLMAString();
    }
  }
  ASN1_STRING_set0(content->enc_data, encrypted.release(), static_cast<int>(encryptedSize));
  return derInBase64(p7.get());
}
