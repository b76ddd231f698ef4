// encodeSigUserBlock (the work of EncodeSigUser) with the fixed session key
// on fuzzed documents. Real RSA and 3DES per call: give it fewer runs. The
// encrypted block must open to the text it replaced, the rest be unchanged;
// a second block's marker fails the call with 251.
#include <cstdlib>
#include <cstring>
#include <string>

#include "envelope/session_cipher.h"
#include "frame/tolma_exception.h"
#include "fuzz_support.h"
#include "send/sig_user_block.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::silenceStdout();
  registerSessionCipher();
  fuzz::recipient();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (32u << 10)) return 0;
  const std::string document = fuzz::cText(fuzz::bytes(data, size));
  char* exact = fuzz::exactCopy(document);
  int code = 0;
  std::string out;
  try {
    out = encodeSigUserBlock(exact, fuzz::kSessionKey, fuzz::kSessionKeyLength).text();
  } catch (const TOLMAException& failure) {
    code = failure.code();
  }
  std::free(exact);

  const size_t start = document.find("<SigUser>");
  const size_t end = start == std::string::npos ? start : document.find("</SigUser>", start + 9);
  if (end == std::string::npos) {
    FUZZ_CHECK(code == 0 && out == document);
    return 0;
  }
  const size_t begin = start + 9;
  // Markers of a block beside the first would leave that one in the clear.
  const std::string clear = document.substr(0, begin) + document.substr(end);
  if (clear.find("<SigUser>") != clear.rfind("<SigUser>") || clear.find("</SigUser>") != clear.rfind("</SigUser>")) {
    FUZZ_CHECK(code == 251);
    return 0;
  }
  FUZZ_CHECK(code == 0);
  FUZZ_CHECK(out.compare(0, begin, document, 0, begin) == 0);
  const size_t tail = document.size() - end;
  FUZZ_CHECK(out.size() > begin + tail && out.compare(out.size() - tail, tail, document, end, tail) == 0);
  fuzz::expectOpensTo(out.substr(begin, out.size() - tail - begin), document.substr(begin, end - begin));
  return 0;
}
