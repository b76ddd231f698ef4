#include "service_crypto.h"

#include <openssl/bio.h>
#include <openssl/cms.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/pkcs7.h>
#include <openssl/rsa.h>

#include <cstdio>
#include <vector>

#include "coding/openssl_handles.h"
#include "service_codec.h"

namespace {

struct CmsDeleter {
  void operator()(CMS_ContentInfo* cms) const { CMS_ContentInfo_free(cms); }
};

std::string openSslError() {
  char text[256];
  ERR_error_string_n(ERR_peek_last_error(), text, sizeof text);
  ERR_clear_error();
  return text;
}

bool recoverSessionKey(PKCS7* p7, EVP_PKEY* key, std::string* sessionKey) {
  STACK_OF(PKCS7_RECIP_INFO)* recipients = p7->d.enveloped->recipientinfo;
  if (sk_PKCS7_RECIP_INFO_num(recipients) < 1) {
    return false;
  }
  const ASN1_OCTET_STRING* encrypted = sk_PKCS7_RECIP_INFO_value(recipients, 0)->enc_key;
  openssl::PkeyContext context(EVP_PKEY_CTX_new(key, nullptr));
  size_t length = 0;
  if (!context || EVP_PKEY_decrypt_init(context.get()) <= 0 ||
      EVP_PKEY_CTX_set_rsa_padding(context.get(), RSA_PKCS1_PADDING) <= 0 ||
      EVP_PKEY_decrypt(context.get(), nullptr, &length, encrypted->data, static_cast<size_t>(encrypted->length)) <= 0) {
    return false;
  }
  std::vector<unsigned char> plain(length);
  if (EVP_PKEY_decrypt(context.get(), plain.data(), &length, encrypted->data,
                       static_cast<size_t>(encrypted->length)) <= 0) {
    return false;
  }
  sessionKey->assign(reinterpret_cast<const char*>(plain.data()), length);
  return true;
}

}  // namespace

PrivateKey loadPrivateKey(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "r");
  if (file == nullptr) {
    std::fprintf(stderr, "clearing_service: cannot open %s\n", path.c_str());
    return nullptr;
  }
  PrivateKey key(PEM_read_PrivateKey(file, nullptr, nullptr, nullptr));
  std::fclose(file);
  if (!key) {
    std::fprintf(stderr, "clearing_service: %s holds no private key: %s\n", path.c_str(), openSslError().c_str());
  }
  return key;
}

bool openPart(const std::string& base64, EVP_PKEY* key, OpenedPart* part, std::string* error) {
  std::string der;
  if (!decodeBase64Text(base64, &der)) {
    *error = "not Base64";
    return false;
  }
  const unsigned char* cursor = reinterpret_cast<const unsigned char*>(der.data());
  openssl::Pkcs7 p7(d2i_PKCS7(nullptr, &cursor, static_cast<long>(der.size())));
  if (!p7 || OBJ_obj2nid(p7->type) != NID_pkcs7_enveloped || p7->d.enveloped == nullptr) {
    *error = "not a DER PKCS#7 enveloped-data structure";
    return false;
  }
  if (!recoverSessionKey(p7.get(), key, &part->sessionKey)) {
    *error = "the session key does not decrypt with this private key: " + openSslError();
    return false;
  }
  openssl::BioChain out(BIO_new(BIO_s_mem()));
  if (PKCS7_decrypt(p7.get(), key, nullptr, out.get(), PKCS7_BINARY) != 1) {
    *error = "PKCS#7 decryption failed: " + openSslError();
    return false;
  }
  char* data = nullptr;
  const long length = BIO_get_mem_data(out.get(), &data);
  if (!gunzipMember(std::string(data, static_cast<size_t>(length)), &part->text)) {
    *error = "the decrypted content is no intact gzip member";
    return false;
  }
  return true;
}

std::string sealAnswerPart(const std::string& text, const std::string& sessionKey) {
  const std::string member = gzipMember(text);
  openssl::BioChain in(BIO_new_mem_buf(member.data(), static_cast<int>(member.size())));
  std::unique_ptr<CMS_ContentInfo, CmsDeleter> cms(
      CMS_EncryptedData_encrypt(in.get(), EVP_des_ede3_cbc(), reinterpret_cast<const unsigned char*>(sessionKey.data()),
                                sessionKey.size(), CMS_BINARY));
  if (!cms) {
    std::fprintf(stderr, "clearing_service: cannot encrypt the answer: %s\n", openSslError().c_str());
    return std::string();
  }
  unsigned char* der = nullptr;
  const int length = i2d_CMS_ContentInfo(cms.get(), &der);
  if (length <= 0) {
    return std::string();
  }
  const std::string bytes(reinterpret_cast<const char*>(der), static_cast<size_t>(length));
  OPENSSL_free(der);
  return encodeBase64Lines(bytes);
}
