#include "support/peer_crypto.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/pem.h>
#include <openssl/pkcs7.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <stdexcept>

#include "support/base64.h"
#include "support/files.h"
#include "support/gzip.h"
#include "support/openssl_owners.h"

struct Recipient::Keys {
  peer::Key key;
  peer::Certificate certificate;
};

namespace {

using peer::Bio;
using peer::Certificate;
using peer::CipherContext;
using peer::Key;
using peer::KeyContext;
using peer::Pkcs7;

constexpr int kSessionKeyBytes = 24;
constexpr int kIvBytes = 8;

Bio memoryOf(const std::string& bytes) { return Bio(BIO_new_mem_buf(bytes.data(), static_cast<int>(bytes.size()))); }

Certificate certificateOf(const std::string& der) {
  const unsigned char* cursor = reinterpret_cast<const unsigned char*>(der.data());
  Certificate certificate(d2i_X509(nullptr, &cursor, static_cast<long>(der.size())));
  if (!certificate) throw std::runtime_error("not a DER certificate");
  return certificate;
}

std::string derOf(PKCS7* envelope) {
  unsigned char* der = nullptr;
  const int length = i2d_PKCS7(envelope, &der);
  if (length <= 0) throw std::runtime_error("i2d_PKCS7 failed");
  std::string bytes(reinterpret_cast<char*>(der), static_cast<size_t>(length));
  OPENSSL_free(der);
  return bytes;
}

// `data` encrypted or decrypted (`encrypt` 1 or 0) under DES-EDE3-CBC with
// standard padding; false when a step fails, padding removal included.
bool desEde3Cbc(int encrypt, const std::string& key, const std::string& iv, const unsigned char* data, int size,
                std::string* out) {
  const CipherContext context(EVP_CIPHER_CTX_new());
  std::string result(static_cast<size_t>(size) + 2 * kIvBytes, '\0');
  unsigned char* cursor = reinterpret_cast<unsigned char*>(&result[0]);
  int written = 0;
  int last = 0;
  if (!context ||
      EVP_CipherInit_ex(context.get(), EVP_des_ede3_cbc(), nullptr, reinterpret_cast<const unsigned char*>(key.data()),
                        reinterpret_cast<const unsigned char*>(iv.data()), encrypt) != 1 ||
      EVP_CipherUpdate(context.get(), cursor, &written, data, size) != 1 ||
      EVP_CipherFinal_ex(context.get(), cursor + written, &last) != 1) {
    return false;
  }
  result.resize(static_cast<size_t>(written + last));
  *out = result;
  return true;
}

std::string decryptSessionKey(EVP_PKEY* key, const ASN1_OCTET_STRING* encrypted) {
  const KeyContext context(EVP_PKEY_CTX_new(key, nullptr));
  unsigned char out[512];
  size_t length = sizeof out;
  if (!context || EVP_PKEY_decrypt_init(context.get()) <= 0 ||
      EVP_PKEY_CTX_set_rsa_padding(context.get(), RSA_PKCS1_PADDING) <= 0 ||
      EVP_PKEY_decrypt(context.get(), out, &length, encrypted->data, static_cast<size_t>(encrypted->length)) <= 0) {
    return std::string();
  }
  return std::string(reinterpret_cast<const char*>(out), length);
}

// The single RecipientInfo of `p7` when it names `certificate`; else null
// with `problem` set.
const PKCS7_RECIP_INFO* recipientInfoFor(const PKCS7* p7, X509* certificate, std::string* problem) {
  const STACK_OF(PKCS7_RECIP_INFO)* recipients = p7->d.enveloped->recipientinfo;
  if (sk_PKCS7_RECIP_INFO_num(recipients) != 1) {
    *problem = "not exactly one recipient";
    return nullptr;
  }
  const PKCS7_RECIP_INFO* info = sk_PKCS7_RECIP_INFO_value(recipients, 0);
  if (X509_NAME_cmp(info->issuer_and_serial->issuer, X509_get_issuer_name(certificate)) != 0 ||
      ASN1_INTEGER_cmp(info->issuer_and_serial->serial, X509_get0_serialNumber(certificate)) != 0) {
    *problem = "the recipient is not the recipient certificate";
    return nullptr;
  }
  return info;
}

// The IV of enveloped content under DES-EDE3-CBC; "" with `problem` set
// for another cipher, a missing IV or missing content.
std::string desEde3Iv(const PKCS7_ENC_CONTENT* content, std::string* problem) {
  const ASN1_TYPE* parameter = content->algorithm->parameter;
  if (OBJ_obj2nid(content->algorithm->algorithm) != NID_des_ede3_cbc || parameter == nullptr ||
      parameter->type != V_ASN1_OCTET_STRING || parameter->value.octet_string->length != kIvBytes) {
    *problem = "the content cipher is not DES-EDE3-CBC with an 8-byte IV";
    return std::string();
  }
  if (content->enc_data == nullptr) {
    *problem = "no encrypted content";
    return std::string();
  }
  return std::string(reinterpret_cast<const char*>(parameter->value.octet_string->data), kIvBytes);
}

}  // namespace

Recipient::Recipient(const std::string& keyPem, const std::string& certificateDer) : keys_(new Keys) {
  keys_->key.reset(PEM_read_bio_PrivateKey(memoryOf(keyPem).get(), nullptr, nullptr, nullptr));
  if (!keys_->key) throw std::runtime_error("not a PEM private key");
  keys_->certificate = certificateOf(certificateDer);
}

Recipient::~Recipient() = default;
Recipient::Recipient(Recipient&&) noexcept = default;
Recipient& Recipient::operator=(Recipient&&) noexcept = default;

const Recipient& standInRecipient() {
  static const Recipient recipient(readFile(sourcePath("certs/recipient-key.pem")),
                                   readFile(sourcePath("certs/recipient.der")));
  return recipient;
}

std::string envelopeFor(const std::string& content, const std::string& certificateDer) {
  const Certificate certificate = certificateOf(certificateDer);
  STACK_OF(X509)* recipients = sk_X509_new_null();
  sk_X509_push(recipients, certificate.get());
  Pkcs7 envelope(PKCS7_encrypt(recipients, memoryOf(content).get(), EVP_des_ede3_cbc(), PKCS7_BINARY));
  sk_X509_free(recipients);
  if (!envelope) throw std::runtime_error("PKCS7_encrypt failed");
  return derOf(envelope.get());
}

std::string unpaddedEnvelopeFor(const std::string& content, const std::string& certificateDer) {
  const Certificate certificate = certificateOf(certificateDer);
  Pkcs7 envelope(PKCS7_new());
  if (!envelope || PKCS7_set_type(envelope.get(), NID_pkcs7_enveloped) != 1 ||
      PKCS7_add_recipient(envelope.get(), certificate.get()) == nullptr ||
      PKCS7_set_cipher(envelope.get(), EVP_des_ede3_cbc()) != 1) {
    throw std::runtime_error("enveloped data not set up");
  }
  Bio chain(PKCS7_dataInit(envelope.get(), nullptr));
  EVP_CIPHER_CTX* context = nullptr;
  BIO* cipher = chain ? BIO_find_type(chain.get(), BIO_TYPE_CIPHER) : nullptr;
  if (cipher == nullptr || BIO_get_cipher_ctx(cipher, &context) != 1 || EVP_CIPHER_CTX_set_padding(context, 0) != 1 ||
      BIO_write(chain.get(), content.data(), static_cast<int>(content.size())) != static_cast<int>(content.size()) ||
      BIO_flush(chain.get()) != 1 || PKCS7_dataFinal(envelope.get(), chain.get()) != 1) {
    throw std::runtime_error("unpadded content not enveloped");
  }
  return derOf(envelope.get());
}

std::string withBadPadding(const std::string& bytes) {
  return bytes + std::string((8 - bytes.size() % 8) % 8, '\0') + std::string(7, '\x08') + '\0';
}

std::string encryptedDataDer(const std::string& content, const unsigned char* key, const unsigned char* iv) {
  std::string cipherText;
  if (!desEde3Cbc(1, std::string(reinterpret_cast<const char*>(key), kSessionKeyBytes),
                  std::string(reinterpret_cast<const char*>(iv), kIvBytes),
                  reinterpret_cast<const unsigned char*>(content.data()), static_cast<int>(content.size()),
                  &cipherText)) {
    throw std::runtime_error("DES-EDE3-CBC encryption failed");
  }
  Pkcs7 p7(PKCS7_new());
  if (!p7 || PKCS7_set_type(p7.get(), NID_pkcs7_encrypted) != 1) throw std::runtime_error("PKCS7_set_type failed");
  PKCS7_ENC_CONTENT* encrypted = p7->d.encrypted->enc_data;
  ASN1_OCTET_STRING* ivString = ASN1_OCTET_STRING_new();
  if (ivString == nullptr || ASN1_OCTET_STRING_set(ivString, iv, kIvBytes) != 1) {
    ASN1_OCTET_STRING_free(ivString);
    throw std::runtime_error("IV not set");
  }
  X509_ALGOR_set0(encrypted->algorithm, OBJ_nid2obj(NID_des_ede3_cbc), V_ASN1_OCTET_STRING, ivString);
  encrypted->enc_data = ASN1_OCTET_STRING_new();
  if (encrypted->enc_data == nullptr ||
      ASN1_OCTET_STRING_set(encrypted->enc_data, reinterpret_cast<const unsigned char*>(cipherText.data()),
                            static_cast<int>(cipherText.size())) != 1) {
    throw std::runtime_error("encrypted content not set");
  }
  return derOf(p7.get());
}

Opening openAsRecipient(const std::string& base64, const Recipient& recipient) {
  Opening part;
  std::string der;
  if (!decodeStrictBase64(base64, &der)) {
    part.problem = "no strict Base64";
    return part;
  }
  const unsigned char* cursor = reinterpret_cast<const unsigned char*>(der.data());
  const Pkcs7 p7(d2i_PKCS7(nullptr, &cursor, static_cast<long>(der.size())));
  if (!p7 || OBJ_obj2nid(p7->type) != NID_pkcs7_enveloped || p7->d.enveloped == nullptr) {
    part.problem = "no DER enveloped data";
    return part;
  }
  const PKCS7_RECIP_INFO* info = recipientInfoFor(p7.get(), recipient.keys().certificate.get(), &part.problem);
  if (info == nullptr) return part;
  part.sessionKey = decryptSessionKey(recipient.keys().key.get(), info->enc_key);
  if (part.sessionKey.size() != kSessionKeyBytes) {
    part.problem = "the encrypted key does not open to 24 bytes";
    return part;
  }
  const PKCS7_ENC_CONTENT* content = p7->d.enveloped->enc_data;
  const std::string iv = desEde3Iv(content, &part.problem);
  if (iv.empty()) return part;
  std::string member;
  if (!desEde3Cbc(0, part.sessionKey, iv, content->enc_data->data, content->enc_data->length, &member)) {
    part.problem = "the content does not decrypt with the session key";
    return part;
  }
  try {
    part.text = gunzipMember(member);
  } catch (const std::runtime_error&) {
    part.problem = "the content is no intact gzip member";
  }
  return part;
}
