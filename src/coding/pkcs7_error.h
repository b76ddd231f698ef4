#pragma once

// Where a set of error-queue entries is recorded: the source unit and the
// OpenSSL function whose entries they stand in for.
struct Pkcs7ErrorOrigin {
  const char* file;
  const char* function;
};

// One failure: the OpenSSL reason code and the fixed line number that tells
// the failing step apart in the message.
struct Pkcs7Failure {
  int reason;
  int line;
};

// Records a failure in the calling thread's OpenSSL error queue as one of
// OpenSSL's own PKCS7 functions would: library PKCS7, the reason code, the
// given source unit, line and function name, and no data text (remark "",
// flags 0), even where the queue reuses a slot that held a text before.
void recordPkcs7Error(const Pkcs7ErrorOrigin& origin, const Pkcs7Failure& failure);
