// decodeWithTransportKey (the work of NivraDecodeVarnekXML_ND) with a fixed
// certificate and private key. The first byte picks what the rest is:
//   0: the whole document;
//   1: DER, Base64-encoded between <Nutzdaten> and </Nutzdaten>;
//   2: the gzip member, enveloped here for the certificate;
//   3: plain text, gzipped and enveloped here: the call must give it back.
// Each document is decoded twice: with the key as MakeTransportKey hands it
// out (PKCS#1, which the library reads RSA-specifically) and with the same
// key as PKCS#8 (read by OpenSSL's generic decoder): code, message and
// result must agree.
#include <cstdlib>
#include <cstring>
#include <string>

#include "envelope/session_cipher.h"
#include "frame/tolma_exception.h"
#include "fuzz_support.h"
#include "transportkey/transport_key_decode.h"

namespace {
struct Outcome {
  int code = 0;
  std::string message;
  std::string out;
};

Outcome decode(const char* document, const std::string& keyText) {
  Outcome outcome;
  try {
    const TOLMAString decoded =
        decodeWithTransportKey(document, fuzz::transportCertificateText().c_str(), keyText.c_str());
    outcome.out = decoded.text();
  } catch (const TOLMAException& failure) {
    outcome.code = failure.code();
    outcome.message = failure.message().text();
  }
  return outcome;
}

const std::string kHead = "<?xml version=\"1.0\" encoding=\"ISO-8859-15\"?>\n<Datei><Nutzdaten>";
const std::string kTail = "</Nutzdaten>\n<Nutzdaten>zweites Element</Nutzdaten></Datei>\n";
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::silenceStdout();
  registerSessionCipher();
  fuzz::transportCertificateDer();
  fuzz::transportKeyPkcs8Text();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (64u << 10)) return 0;
  const int mode = data[0] % 4;
  const std::string rest = fuzz::bytes(data + 1, size - 1);
  std::string document;
  switch (mode) {
    case 0:
      document = fuzz::cText(rest);
      break;
    case 1:
      document = kHead + toBase64Line(rest) + kTail;
      break;
    case 2:
      document = kHead + toBase64Line(envelopeFor(rest, fuzz::transportCertificateDer())) + kTail;
      break;
    default:
      document = kHead + toBase64Line(envelopeFor(gzipMember(rest), fuzz::transportCertificateDer())) + kTail;
      break;
  }
  // An exact-size heap copy, so that a read past the NUL is caught.
  char* exact = fuzz::exactCopy(document);

  const Outcome outcome = decode(exact, fuzz::transportKeyText());
  const Outcome generic = decode(exact, fuzz::transportKeyPkcs8Text());
  std::free(exact);
  FUZZ_CHECK(outcome.code == generic.code && outcome.message == generic.message && outcome.out == generic.out);
  const int code = outcome.code;
  const std::string& out = outcome.out;

  if (mode == 1 && rest.empty()) {
    FUZZ_CHECK(code == 0 && out == document);
  } else if (mode == 2) {
    bool complete = false;
    const std::string reference = gunzipFirstMember(rest, size_t{1} << 30, &complete);
    FUZZ_CHECK(complete ? code == 0 : code == 275);
    if (complete) FUZZ_CHECK(out == kHead + fuzz::cText(reference) + kTail);
  } else if (mode == 3) {
    FUZZ_CHECK(code == 0);
    FUZZ_CHECK(out == kHead + fuzz::cText(rest) + kTail);
  }
  return 0;
}
