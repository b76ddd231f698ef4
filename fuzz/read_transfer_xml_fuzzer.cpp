// NivraReadTransferXML with the fixed session key on fuzzed answers. The
// first byte picks the shape: even, the bytes go between a fixed answer head
// (up to "<DatenTeil>") and tail; odd, the bytes are the whole answer.
#include <cstdlib>
#include <cstring>
#include <string>

#include "frame/status.h"
#include "fuzz_support.h"
#include "transfer/read_transfer_xml.h"

namespace {
const std::string kHead =
    "<?xml version=\"1.0\" encoding=\"ISO-8859-15\"?><Varnek><TransferHeader><RC><Rueckgabe><Code>0</Code>"
    "</Rueckgabe></RC></TransferHeader><DatenTeil>";
const std::string kTail = "</DatenTeil></Varnek>\n";
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::silenceStdout();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (256u << 10)) return 0;
  const std::string body = fuzz::bytes(data + 1, size - 1);
  const std::string answer = fuzz::cText((data[0] & 1) == 0 ? kHead + body + kTail : body);
  // An exact-size heap copy, so that a read past the NUL is caught.
  char* exact = fuzz::exactCopy(answer);

  int32_t code = -1;
  char message[512];
  int32_t length = sizeof message;
  const StatusArgs status{&code, message, &length};
  char* result = NivraReadTransferXML(status, exact, fuzz::kSessionKey, fuzz::kSessionKeyLength);
  FUZZ_CHECK(result != nullptr);
  FUZZ_CHECK(code == 0 || std::strlen(result) == 0);
  if (code == 0) {
    // The text around the data part comes back unchanged.
    const size_t start = answer.find("<DatenTeil>");
    FUZZ_CHECK(start != std::string::npos);
    const size_t end = answer.find("</DatenTeil>", start + 11);
    FUZZ_CHECK(end != std::string::npos);
    const std::string out(result);
    FUZZ_CHECK(out.compare(0, start + 11, answer, 0, start + 11) == 0);
    FUZZ_CHECK(out.size() >= answer.size() - end &&
               out.compare(out.size() - (answer.size() - end), std::string::npos, answer, end) == 0);
  }
  std::free(result);
  std::free(exact);
  return 0;
}
