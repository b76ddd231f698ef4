#include "envelope/session_cipher.h"

#include <openssl/crypto.h>

#include <atomic>
#include <memory>

#include "openssl_base/made_once.h"
#include "openssl_base/openssl_handles.h"

namespace {

EVP_CIPHER* fetchSessionCipher() { return EVP_CIPHER_fetch(nullptr, "DES-EDE3-CBC", nullptr); }

MadeOnce<EVP_CIPHER> fetchedSessionCipher(fetchSessionCipher, EVP_CIPHER_free);

}  // namespace

void registerSessionCipher() {
  static std::atomic<bool> registered{false};
  if (!registered.load(std::memory_order_acquire) && EVP_add_cipher(EVP_des_ede3_cbc()) == 1) {
    registered.store(true, std::memory_order_release);
  }
}

const EVP_CIPHER* sessionCipher() {
  if (!openSslUsable()) {
    return nullptr;
  }
  const EVP_CIPHER* fetched = fetchedSessionCipher.get();
  // Fetched while OpenSSL's name table was unusable, the implementation
  // lacks its NID, and with it the object identifier that a PKCS#7
  // structure records: the table's own DES-EDE3-CBC, which OpenSSL fetches
  // anew at every use, serves then.
  if (fetched != nullptr && EVP_CIPHER_get_nid(fetched) != NID_des_ede3_cbc) {
    return EVP_des_ede3_cbc();
  }
  return fetched;
}

bool openSslUsable() { return OSSL_LIB_CTX_get0_global_default() != nullptr; }

bool sessionDecryptionReady() {
  const EVP_CIPHER* cipher = sessionCipher();
  if (cipher == nullptr) {
    return false;
  }
  const openssl::CipherContext context(EVP_CIPHER_CTX_new());
  const unsigned char key[kSessionKeyLength] = {};
  const unsigned char iv[EVP_MAX_IV_LENGTH] = {};
  return context != nullptr && EVP_CipherInit_ex(context.get(), cipher, nullptr, key, iv, 0) == 1;
}
