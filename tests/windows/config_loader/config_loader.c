/*
 * An application with an OpenSSL of its own, the static libcrypto.a that the
 * library is built with, which asks for OpenSSL's configuration:
 * OPENSSL_init_crypto with OPENSSL_INIT_LOAD_CONFIG reads the file that
 * OPENSSL_CONF names, or else openssl.cnf in the compiled-in configuration
 * folder, and loads the provider modules it names. Prints "loaded" or
 * OpenSSL's errors; exits 0 when OpenSSL reports success.
 */
#include <stdio.h>

#include <openssl/crypto.h>
#include <openssl/err.h>

int main(void) {
  if (OPENSSL_init_crypto(OPENSSL_INIT_LOAD_CONFIG, NULL) != 1) {
    ERR_print_errors_fp(stdout);
    return 1;
  }
  printf("loaded\n");
  return 0;
}
