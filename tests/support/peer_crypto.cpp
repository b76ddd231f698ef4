#include "support/peer_crypto.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/pkcs7.h>
#include <openssl/x509.h>

#include <memory>
#include <stdexcept>

#include "support/openssl_owners.h"

namespace {

using peer::Bio;
using peer::Pkcs7;
using peer::Certificate;
using peer::Key;

Bio memoryOf(const std::string& bytes) {
  return Bio(BIO_new_mem_buf(bytes.data(), static_cast<int>(bytes.size())));
}

std::string drain(BIO* bio) {
  std::string out;
  char chunk[4096];
  int got;
  while ((got = BIO_read(bio, chunk, sizeof chunk)) > 0) {
    out.append(chunk, static_cast<size_t>(got));
  }
  return out;
}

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

}  // namespace

std::string openEnveloped(const std::string& der, const std::string& keyPem, const std::string& certificateDer) {
  const unsigned char* cursor = reinterpret_cast<const unsigned char*>(der.data());
  Pkcs7 envelope(d2i_PKCS7(nullptr, &cursor, static_cast<long>(der.size())));
  if (!envelope || !PKCS7_type_is_enveloped(envelope.get())) throw std::runtime_error("not enveloped data");
  Key key(PEM_read_bio_PrivateKey(memoryOf(keyPem).get(), nullptr, nullptr, nullptr));
  if (!key) throw std::runtime_error("not a PEM private key");
  const Certificate certificate = certificateOf(certificateDer);
  Bio out(BIO_new(BIO_s_mem()));
  if (PKCS7_decrypt(envelope.get(), key.get(), certificate.get(), out.get(), PKCS7_BINARY) != 1) {
    throw std::runtime_error("PKCS7_decrypt failed");
  }
  return drain(out.get());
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
