// buildSendDocument (the work of MakeVarnekXML) with the fixed session key on
// fuzzed documents. Real RSA and 3DES per call: slow, give it fewer runs.
// On success every encrypted part is opened with the recipient's test key
// and compared with the text it replaced; the rest must be copied unchanged.
// A document with a confidential element's marker in the text copied in the
// clear is refused with 251.
#include <cstdlib>
#include <cstring>
#include <string>

#include "envelope/session_cipher.h"
#include "frame/tolma_exception.h"
#include "fuzz_support.h"
#include "send/send_document.h"

namespace {

const std::string kDeclaration = "<?xml version=\"1.0\" encoding=\"ISO-8859-15\"?>";

// Consumes the expected literal `piece` of `out` at `*at`.
void expectCopy(const std::string& out, size_t* at, const std::string& piece) {
  FUZZ_CHECK(out.compare(*at, piece.size(), piece) == 0);
  *at += piece.size();
}

// Consumes an encrypted part (Base64 up to the next "<") and checks it opens
// to `plain`.
void expectEncrypted(const std::string& out, size_t* at, const std::string& plain) {
  const size_t end = out.find('<', *at);
  FUZZ_CHECK(end != std::string::npos);
  const std::string part = out.substr(*at, end - *at);
  FUZZ_CHECK(!part.empty());
  fuzz::expectOpensTo(part, plain);
  *at = end;
}

// The documented marker chain, each searched behind its predecessor.
struct Chain {
  size_t supplierBegin, supplierEnd, sizeBegin, sizeEnd, keyBegin, keyEnd, dataBegin, dataEnd;
};

bool findChain(const std::string& d, Chain* c) {
  size_t at = d.find("<DatenLieferant>");
  if (at == std::string::npos) return false;
  c->supplierBegin = at + 16;
  if ((c->supplierEnd = d.find("</DatenLieferant>", c->supplierBegin)) == std::string::npos) return false;
  if ((at = d.find("<DatenGroesse>", c->supplierEnd)) == std::string::npos) return false;
  c->sizeBegin = at + 14;
  if ((c->sizeEnd = d.find("</DatenGroesse>", c->sizeBegin)) == std::string::npos) return false;
  if ((at = d.find("<TransportSchluessel", c->sizeEnd)) == std::string::npos) return false;
  const size_t close = d.find('>', at + 20);
  c->keyBegin = close == std::string::npos ? d.size() : close + 1;
  const bool selfClosing = d.compare(c->keyBegin - 2, 2, "/>") == 0;
  c->keyEnd = selfClosing ? c->keyBegin : d.find("</TransportSchluessel>", c->keyBegin);
  if (c->keyEnd == std::string::npos) return false;
  if ((at = d.find("<DatenTeil>", c->keyEnd)) == std::string::npos) return false;
  c->dataBegin = at + 11;
  return (c->dataEnd = d.find("</DatenTeil>", c->dataBegin)) != std::string::npos;
}

// How often `marker` stands in `text`.
size_t count(const std::string& text, const std::string& marker) {
  size_t n = 0;
  for (size_t at = text.find(marker); at != std::string::npos; at = text.find(marker, at + 1)) ++n;
  return n;
}

// True when a confidential element's marker stands in the text that is
// copied in the clear anywhere but around the encrypted part it bounds.
bool markerLeftInTheClear(const std::string& d, const Chain& c) {
  const std::string pieces[] = {d.substr(0, c.supplierBegin), d.substr(c.supplierEnd, c.sizeBegin - c.supplierEnd),
                                d.substr(c.sizeEnd, c.keyBegin - c.sizeEnd), d.substr(c.keyEnd, c.dataBegin - c.keyEnd),
                                d.substr(c.dataEnd)};
  const bool keyEncrypted = c.keyEnd != c.keyBegin || d.compare(c.keyBegin - 2, 2, "/>") != 0;
  const struct {
    const char* marker;
    size_t expected;
  } markers[] = {{"<DatenLieferant>", 1},     {"</DatenLieferant>", 1},
                 {"<TransportSchluessel", 1}, {"</TransportSchluessel>", keyEncrypted ? 1u : 0u},
                 {"<DatenTeil>", 1},          {"</DatenTeil>", 1}};
  for (const auto& m : markers) {
    size_t n = 0;
    for (const std::string& piece : pieces) n += count(piece, m.marker);
    if (n != m.expected) return true;
  }
  return false;
}

}  // namespace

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
  bool built = false;
  int code = 0;
  std::string out;
  try {
    const TOLMAString result = buildSendDocument(exact, fuzz::kSessionKey, fuzz::kSessionKeyLength);
    out = result.text();
    built = true;
  } catch (const TOLMAException& failure) {
    code = failure.code();
    FUZZ_CHECK(code != 291);
  }
  std::free(exact);

  Chain c{};
  if (!findChain(document, &c)) {
    FUZZ_CHECK(!built && code != 251);
    return 0;
  }
  if (markerLeftInTheClear(document, c)) {
    FUZZ_CHECK(!built && code == 251);
    return 0;
  }
  FUZZ_CHECK(built);
  size_t at = 0;
  if (document.compare(0, 5, "<?xml") != 0) expectCopy(out, &at, kDeclaration);
  expectCopy(out, &at, document.substr(0, c.supplierBegin));
  expectEncrypted(out, &at, document.substr(c.supplierBegin, c.supplierEnd - c.supplierBegin));
  expectCopy(out, &at, document.substr(c.supplierEnd, c.sizeBegin - c.supplierEnd));
  const size_t sizeEnd = out.find('<', at);
  FUZZ_CHECK(sizeEnd != std::string::npos);
  const std::string sizeText = out.substr(at, sizeEnd - at);
  at = sizeEnd;
  expectCopy(out, &at, document.substr(c.sizeEnd, c.keyBegin - c.sizeEnd));
  if (c.keyBegin != c.keyEnd) expectEncrypted(out, &at, document.substr(c.keyBegin, c.keyEnd - c.keyBegin));
  expectCopy(out, &at, document.substr(c.keyEnd, c.dataBegin - c.keyEnd));
  const size_t dataPartAt = at;
  expectEncrypted(out, &at, document.substr(c.dataBegin, c.dataEnd - c.dataBegin));
  FUZZ_CHECK(sizeText == std::to_string(at - dataPartAt));
  expectCopy(out, &at, document.substr(c.dataEnd));
  FUZZ_CHECK(at == out.size());
  return 0;
}
