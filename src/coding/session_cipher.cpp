#include "coding/session_cipher.h"

#include <openssl/evp.h>

#include <mutex>

void registerSessionCipher() {
  static std::once_flag registered;
  std::call_once(registered, [] { EVP_add_cipher(EVP_des_ede3_cbc()); });
}
