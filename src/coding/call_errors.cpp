#include "coding/call_errors.h"

#include <openssl/err.h>

void clearCallErrors() { ERR_clear_error(); }
