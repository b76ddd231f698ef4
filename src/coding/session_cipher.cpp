#include "coding/session_cipher.h"

#include <mutex>

#include "coding/made_once.h"

namespace {

EVP_CIPHER* fetchSessionCipher() { return EVP_CIPHER_fetch(nullptr, "DES-EDE3-CBC", nullptr); }

MadeOnce<EVP_CIPHER> fetchedSessionCipher(fetchSessionCipher, EVP_CIPHER_free);

}  // namespace

void registerSessionCipher() {
  static std::once_flag registered;
  std::call_once(registered, [] { EVP_add_cipher(EVP_des_ede3_cbc()); });
}

const EVP_CIPHER* sessionCipher() { return fetchedSessionCipher.get(); }
