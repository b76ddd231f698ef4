#include "transport_payload.h"

#include <openssl/err.h>
#include <openssl/pkcs7.h>

#include <memory>

#include "service_codec.h"

namespace {

struct CertificateStackFree {
  // The stack only lends the certificates; their owners free them.
  void operator()(STACK_OF(X509) * stack) const { sk_X509_free(stack); }
};

std::string openSslError() {
  char text[256];
  ERR_error_string_n(ERR_peek_last_error(), text, sizeof text);
  ERR_clear_error();
  return text;
}

}  // namespace

openssl::Certificate readCertificateText(std::string_view text, std::string* error) {
  std::string der;
  if (!decodeBase64Text(text, &der) || der.empty()) {
    *error = "not Base64";
    return nullptr;
  }
  const unsigned char* cursor = reinterpret_cast<const unsigned char*>(der.data());
  openssl::Certificate certificate(d2i_X509(nullptr, &cursor, static_cast<long>(der.size())));
  if (!certificate) {
    ERR_clear_error();
    *error = "not a DER X.509 certificate";
    return nullptr;
  }
  if (cursor != reinterpret_cast<const unsigned char*>(der.data()) + der.size()) {
    *error = "bytes behind the certificate";
    return nullptr;
  }
  return certificate;
}

std::string noticeMember(const std::function<void(GzipWriter&)>& writeSupplier) {
  GzipWriter notice;
  notice.add("<Mitteilung><Betreff>Monatsbericht verbucht</Betreff><Text>Die Meldung von ");
  writeSupplier(notice);
  notice.add(" wurde verbucht.</Text></Mitteilung>");
  return notice.finish();
}

std::string sealPayload(std::string_view member, X509* certificate, std::string* error) {
  std::unique_ptr<STACK_OF(X509), CertificateStackFree> recipients(sk_X509_new_null());
  openssl::BioChain in(BIO_new_mem_buf(member.data(), static_cast<int>(member.size())));
  if (!recipients || !in || sk_X509_push(recipients.get(), certificate) <= 0) {
    *error = "out of memory";
    return std::string();
  }
  // PKCS7_BINARY: the gzip member is taken as it is, not as text with line ends.
  openssl::Pkcs7 p7(PKCS7_encrypt(recipients.get(), in.get(), EVP_des_ede3_cbc(), PKCS7_BINARY));
  if (!p7) {
    *error = "cannot envelop for this certificate: " + openSslError();
    return std::string();
  }
  unsigned char* der = nullptr;
  const int length = i2d_PKCS7(p7.get(), &der);
  if (length <= 0) {
    *error = "cannot encode the envelope: " + openSslError();
    return std::string();
  }
  const openssl::Buffer<unsigned char> owned(der);
  return encodeBase64Lines(std::string_view(reinterpret_cast<const char*>(der), static_cast<size_t>(length)));
}
