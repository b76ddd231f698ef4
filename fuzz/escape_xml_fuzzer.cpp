// escapeXml on any text: no raw special character may remain, an ampersand
// may only stand at the start of one of the five references, escaping twice
// changes nothing, and undoing the references that were added gives the text.
#include <cstdlib>
#include <cstring>
#include <string>

#include "document/escape_xml.h"
#include "fuzz_support.h"

namespace {
const char* const kReferences[] = {"&amp;", "&lt;", "&gt;", "&quot;", "&apos;"};

bool referenceAt(const std::string& text, size_t at) {
  for (const char* reference : kReferences)
    if (text.compare(at, std::strlen(reference), reference) == 0) return true;
  return false;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (64u << 10)) return 0;
  const std::string text = fuzz::cText(fuzz::bytes(data, size));
  char* exact = fuzz::exactCopy(text);
  const TOLMAString escaped = escapeXml(exact);
  std::free(exact);
  const std::string out = escaped.text();
  FUZZ_CHECK(static_cast<size_t>(escaped.length()) == out.size());

  for (size_t i = 0; i < out.size(); ++i) {
    FUZZ_CHECK(out[i] != '<' && out[i] != '>' && out[i] != '"' && out[i] != '\'');
    if (out[i] == '&') FUZZ_CHECK(referenceAt(out, i));
  }
  FUZZ_CHECK(escapeXml(out.c_str()).text() == out);

  // Rebuild the input: each character of the input is either kept (a
  // non-special one, or an ampersand starting a reference) or replaced.
  std::string rebuilt;
  size_t at = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const bool special = c == '&' || c == '<' || c == '>' || c == '"' || c == '\'';
    if (!special || (c == '&' && referenceAt(text, i))) {
      FUZZ_CHECK(at < out.size() && out[at] == c);
      ++at;
    } else {
      const char* reference = c == '&'   ? "&amp;"
                              : c == '<' ? "&lt;"
                              : c == '>' ? "&gt;"
                              : c == '"' ? "&quot;"
                                         : "&apos;";
      FUZZ_CHECK(out.compare(at, std::strlen(reference), reference) == 0);
      at += std::strlen(reference);
    }
    rebuilt += c;
  }
  FUZZ_CHECK(at == out.size());
  return 0;
}
