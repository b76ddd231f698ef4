// buildTransferDocument on fuzzed header values and data parts. The input is
// split at NUL bytes into up to seven header values and the document text;
// missing values are fixed ones. On success the data part is copied
// unchanged, <DatenGroesse> gives its content length and the supplier is
// escaped; markup in a value inserted unescaped fails with 251, then a
// missing data part with 252 or 253.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "document/escape_xml.h"
#include "document/transfer_document.h"
#include "frame/tolma_exception.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (64u << 10)) return 0;
  std::vector<std::string> fields;
  const std::string input = fuzz::bytes(data, size);
  size_t from = 0;
  while (fields.size() < 7) {
    const size_t nul = input.find('\0', from);
    if (nul == std::string::npos) break;
    fields.push_back(input.substr(from, nul - from));
    from = nul + 1;
  }
  const std::string xml = from == 0 ? input : input.substr(from);
  const char* defaults[] = {"Meldung", "Monat", "send-Auth", "000000000", "48213", "Kuehnlein & Co", ""};
  std::vector<std::string> values;
  for (size_t i = 0; i < 7; ++i) values.push_back(i < fields.size() ? fields[i] : defaults[i]);
  const std::string document = fuzz::cText(xml);

  TransferHeader header{values[0].c_str(), values[1].c_str(), values[2].c_str(), values[3].c_str(),
                        values[4].c_str(), values[5].c_str(), values[6].c_str()};
  char* exact = fuzz::exactCopy(document);
  int code = 0;
  std::string out;
  try {
    out = buildTransferDocument(header, exact).text();
  } catch (const TOLMAException& failure) {
    code = failure.code();
  }
  std::free(exact);

  for (size_t i : {0u, 1u, 2u, 3u, 4u, 6u}) {
    if (values[i].find_first_of("<&") != std::string::npos) {
      FUZZ_CHECK(code == 251);
      return 0;
    }
  }
  const size_t start = document.find("<DatenTeil>");
  const size_t end = start == std::string::npos ? start : document.find("</DatenTeil>", start);
  if (start == std::string::npos) {
    FUZZ_CHECK(code == 252);
    return 0;
  }
  if (end == std::string::npos) {
    FUZZ_CHECK(code == 253);
    return 0;
  }
  FUZZ_CHECK(code == 0);
  const std::string part = document.substr(start, end + 12 - start);
  FUZZ_CHECK(out.size() >= part.size() + 9 &&
             out.compare(out.size() - part.size() - 9, std::string::npos, part + "</Varnek>") == 0);
  const std::string sizeElement = "<DatenGroesse>" + std::to_string(end - start - 11) + "</DatenGroesse>";
  FUZZ_CHECK(out.find(sizeElement) != std::string::npos);
  const std::string supplier =
      std::string("<DatenLieferant>") + escapeXml(values[5].c_str()).text() + "</DatenLieferant>";
  FUZZ_CHECK(out.find(supplier) != std::string::npos);
  return 0;
}
