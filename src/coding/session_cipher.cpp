#include "coding/session_cipher.h"

#include <openssl/evp.h>

namespace {
bool gRegistered = false;
}  // namespace

void registerSessionCipher() {
  if (gRegistered) {
    return;
  }
  gRegistered = true;
  EVP_add_cipher(EVP_des_ede3_cbc());
}
