#include "coding/pkcs7_error.h"

#include <openssl/err.h>

void recordPkcs7Error(const Pkcs7ErrorOrigin& origin, const Pkcs7Failure& failure) {
  ERR_new();
  ERR_set_debug(origin.file, failure.line, origin.function);
  ERR_set_error(ERR_LIB_PKCS7, failure.reason, nullptr);
  // A reused slot keeps its old text buffer, emptied but still flagged as
  // allocated; setting the empty text with flags 0 releases it.
  static char noText[] = "";
  ERR_set_error_data(noText, 0);
}
