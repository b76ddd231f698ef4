#include "alloc_failure/recipient_check.h"

#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/pem.h>
#include <openssl/pkcs7.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <memory>
#include <stdexcept>

#include "support/base64.h"
#include "support/files.h"
#include "support/gzip.h"
#include "support/openssl_owners.h"

namespace {

using peer::Pkcs7;
using peer::Certificate;
using peer::Key;
using peer::KeyContext;
using peer::CipherContext;

struct Recipient {
  Key key;
  Certificate certificate;
};

const Recipient& recipient() {
  static const Recipient loaded = [] {
    Recipient made;
    const std::string pem = readFile(sourcePath("certs/recipient-key.pem"));
    BIO* memory = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
    made.key.reset(PEM_read_bio_PrivateKey(memory, nullptr, nullptr, nullptr));
    BIO_free(memory);
    const std::string der = readFile(sourcePath("certs/recipient.der"));
    const unsigned char* cursor = reinterpret_cast<const unsigned char*>(der.data());
    made.certificate.reset(d2i_X509(nullptr, &cursor, static_cast<long>(der.size())));
    if (!made.key || !made.certificate) {
      throw std::runtime_error("cannot read the recipient's key and certificate");
    }
    return made;
  }();
  return loaded;
}

std::string decryptSessionKey(const ASN1_OCTET_STRING* encrypted) {
  KeyContext context(EVP_PKEY_CTX_new(recipient().key.get(), nullptr));
  unsigned char out[512];
  size_t length = sizeof out;
  if (!context || EVP_PKEY_decrypt_init(context.get()) <= 0 ||
      EVP_PKEY_CTX_set_rsa_padding(context.get(), RSA_PKCS1_PADDING) <= 0 ||
      EVP_PKEY_decrypt(context.get(), out, &length, encrypted->data, static_cast<size_t>(encrypted->length)) <= 0) {
    return std::string();
  }
  return std::string(reinterpret_cast<const char*>(out), length);
}

bool decryptContent(const std::string& key, const std::string& iv, const ASN1_OCTET_STRING* content,
                    std::string* plain) {
  CipherContext context(EVP_CIPHER_CTX_new());
  std::string out(static_cast<size_t>(content->length) + 16, '\0');
  int written = 0;
  int last = 0;
  if (!context ||
      EVP_DecryptInit_ex(context.get(), EVP_des_ede3_cbc(), nullptr, reinterpret_cast<const unsigned char*>(key.data()),
                         reinterpret_cast<const unsigned char*>(iv.data())) != 1 ||
      EVP_DecryptUpdate(context.get(), reinterpret_cast<unsigned char*>(&out[0]), &written, content->data,
                        content->length) != 1 ||
      EVP_DecryptFinal_ex(context.get(), reinterpret_cast<unsigned char*>(&out[0]) + written, &last) != 1) {
    return false;
  }
  out.resize(static_cast<size_t>(written + last));
  *plain = out;
  return true;
}

}  // namespace

RecipientOpening openAsRecipient(const std::string& base64) {
  RecipientOpening part;
  std::string der;
  if (!decodeStrictBase64(base64, &der)) {
    part.problem = "no strict Base64";
    return part;
  }
  const unsigned char* cursor = reinterpret_cast<const unsigned char*>(der.data());
  const Pkcs7 p7(d2i_PKCS7(nullptr, &cursor, static_cast<long>(der.size())));
  if (!p7 || OBJ_obj2nid(p7->type) != NID_pkcs7_enveloped) {
    part.problem = "no DER enveloped data";
    return part;
  }
  const STACK_OF(PKCS7_RECIP_INFO)* recipients = p7->d.enveloped->recipientinfo;
  if (sk_PKCS7_RECIP_INFO_num(recipients) != 1) {
    part.problem = "not exactly one recipient";
    return part;
  }
  const PKCS7_RECIP_INFO* info = sk_PKCS7_RECIP_INFO_value(recipients, 0);
  X509* certificate = recipient().certificate.get();
  if (X509_NAME_cmp(info->issuer_and_serial->issuer, X509_get_issuer_name(certificate)) != 0 ||
      ASN1_INTEGER_cmp(info->issuer_and_serial->serial, X509_get0_serialNumber(certificate)) != 0) {
    part.problem = "the recipient is not the recipient certificate";
    return part;
  }
  part.sessionKey = decryptSessionKey(info->enc_key);
  if (part.sessionKey.size() != 24) {
    part.problem = "the encrypted key does not open to 24 bytes";
    return part;
  }
  const PKCS7_ENC_CONTENT* content = p7->d.enveloped->enc_data;
  const ASN1_TYPE* parameter = content->algorithm->parameter;
  if (OBJ_obj2nid(content->algorithm->algorithm) != NID_des_ede3_cbc || parameter == nullptr ||
      parameter->type != V_ASN1_OCTET_STRING || parameter->value.octet_string->length != 8) {
    part.problem = "the content cipher is not DES-EDE3-CBC with an 8-byte IV";
    return part;
  }
  if (content->enc_data == nullptr) {
    part.problem = "no encrypted content";
    return part;
  }
  const std::string iv(reinterpret_cast<const char*>(parameter->value.octet_string->data), 8);
  std::string member;
  if (!decryptContent(part.sessionKey, iv, content->enc_data, &member)) {
    part.problem = "the content does not decrypt with the session key";
    return part;
  }
  try {
    part.text = gunzipMember(member);
  } catch (const std::exception&) {
    part.problem = "the content is no intact gzip member";
  }
  return part;
}
