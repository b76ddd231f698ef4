#include "service_crypto.h"

#include <openssl/bio.h>
#include <openssl/cms.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/pkcs7.h>
#include <openssl/rsa.h>

#include <cstdint>
#include <cstdio>
#include <vector>

#include "openssl_base/openssl_handles.h"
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
  if (EVP_PKEY_decrypt(context.get(), plain.data(), &length, encrypted->data, static_cast<size_t>(encrypted->length)) <=
      0) {
    return false;
  }
  sessionKey->assign(reinterpret_cast<const char*>(plain.data()), length);
  return true;
}

// The enveloped data of a part's Base64 text; null when it is none. The DER
// bytes are let go as soon as they are parsed.
openssl::Pkcs7 readEnveloped(std::string_view base64, const char** reason) {
  std::string der;
  if (!decodeBase64Text(base64, &der)) {
    *reason = "not Base64";
    return nullptr;
  }
  const unsigned char* cursor = reinterpret_cast<const unsigned char*>(der.data());
  openssl::Pkcs7 p7(d2i_PKCS7(nullptr, &cursor, static_cast<long>(der.size())));
  if (!p7 || OBJ_obj2nid(p7->type) != NID_pkcs7_enveloped || p7->d.enveloped == nullptr) {
    *reason = "not a DER PKCS#7 enveloped-data structure";
    return nullptr;
  }
  return p7;
}

// The content of enveloped data, decrypted as PKCS7_decrypt with
// PKCS7_BINARY does it, but into room made once for all of it (the
// encrypted content's length): a memory BIO would grow by copying.
bool decryptContent(PKCS7* p7, EVP_PKEY* key, std::string* content) {
  const ASN1_OCTET_STRING* encrypted = p7->d.enveloped->enc_data->enc_data;
  openssl::BioChain decrypting(encrypted != nullptr ? PKCS7_dataDecode(p7, key, nullptr, nullptr) : nullptr);
  if (!decrypting) {
    // The error PKCS7_decrypt reports, for the same reason text.
    ERR_raise(ERR_LIB_PKCS7, PKCS7_R_DECRYPT_ERROR);
    return false;
  }
  content->clear();
  content->reserve(static_cast<size_t>(encrypted->length));
  char piece[16384];
  for (;;) {
    const int got = BIO_read(decrypting.get(), piece, sizeof piece);
    if (got <= 0) {
      // The padding is checked at the end.
      return BIO_method_type(decrypting.get()) != BIO_TYPE_CIPHER || BIO_get_cipher_status(decrypting.get()) > 0;
    }
    content->append(piece, static_cast<size_t>(got));
  }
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

bool openPart(std::string_view base64, EVP_PKEY* key, std::uint64_t textLimit, OpenedPart* part, std::string* error) {
  const char* reason = nullptr;
  const openssl::Pkcs7 p7 = readEnveloped(base64, &reason);
  if (!p7) {
    *error = reason;
    return false;
  }
  if (!recoverSessionKey(p7.get(), key, &part->sessionKey)) {
    *error = "the session key does not decrypt with this private key: " + openSslError();
    return false;
  }
  if (!decryptContent(p7.get(), key, &part->member)) {
    *error = "PKCS#7 decryption failed: " + openSslError();
    return false;
  }
  switch (gunzipMember(part->member, textLimit)) {
    case Inflated::kWhole:
      return true;
    case Inflated::kTooLarge:
      *error = "the decrypted content inflates to more than " + std::to_string(textLimit) + " bytes";
      return false;
    case Inflated::kBroken:
      break;
  }
  *error = "the decrypted content is no intact gzip member";
  return false;
}

void writePlainText(const OpenedPart& part, GzipWriter& out) {
  gunzipMember(part.member, UINT64_MAX, [&out](std::string_view piece) { out.add(piece); });
}

std::string plainText(const OpenedPart& part) {
  std::string text;
  gunzipMember(part.member, UINT64_MAX, [&text](std::string_view piece) { text.append(piece); });
  return text;
}

std::string sealAnswerPart(const std::string& text, const std::string& sessionKey) {
  return sealAnswerMember(gzipMember(text), sessionKey);
}

std::string sealAnswerMember(std::string member, const std::string& sessionKey) {
  openssl::BioChain in(BIO_new_mem_buf(member.data(), static_cast<int>(member.size())));
  std::unique_ptr<CMS_ContentInfo, CmsDeleter> cms(
      in ? CMS_EncryptedData_encrypt(in.get(), EVP_des_ede3_cbc(),
                                     reinterpret_cast<const unsigned char*>(sessionKey.data()), sessionKey.size(),
                                     CMS_BINARY)
         : nullptr);
  if (!cms) {
    std::fprintf(stderr, "clearing_service: cannot encrypt the answer: %s\n", openSslError().c_str());
    return std::string();
  }
  in.reset();
  std::string().swap(member);
  unsigned char* der = nullptr;
  const int length = i2d_CMS_ContentInfo(cms.get(), &der);
  if (length <= 0) {
    return std::string();
  }
  const openssl::Buffer<unsigned char> owned(der);
  cms.reset();
  return encodeBase64Lines(std::string_view(reinterpret_cast<const char*>(der), static_cast<size_t>(length)));
}
