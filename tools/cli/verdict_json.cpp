#include "verdict_json.h"

#include <cstdio>

#include "iso885915.h"
#include "utf8.h"

namespace {

// The code point as a JSON string's content: quote, backslash and line feed
// by their short escapes, every other control (C1 and DEL included) as
// \u00XX, the rest as UTF-8.
void appendEscaped(char32_t codePoint, std::string* out) {
  if (codePoint == '"' || codePoint == '\\') {
    out->push_back('\\');
    out->push_back(static_cast<char>(codePoint));
  } else if (codePoint == '\n') {
    out->append("\\n");
  } else if (codePoint < 0x20 || (codePoint >= 0x7F && codePoint <= 0x9F)) {
    char escape[8];
    std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(codePoint));
    out->append(escape);
  } else {
    appendUtf8(codePoint, out);
  }
}

std::string iso885915String(const std::string& text) {
  std::string json = "\"";
  for (const char byte : text) {
    appendEscaped(iso885915CodePoint(static_cast<unsigned char>(byte)), &json);
  }
  return json + "\"";
}

std::string utf8String(const std::string& bytes) {
  std::string json = "\"";
  for (size_t at = 0; at < bytes.size();) {
    const Utf8Sequence sequence = readUtf8Sequence(bytes, at);
    appendEscaped(sequence.valid ? sequence.codePoint : U'\uFFFD', &json);
    at += sequence.length;
  }
  return json + "\"";
}

// An integer code as a JSON number, anything else as a string.
std::string codeValue(const std::string& code) {
  const size_t digits = !code.empty() && code[0] == '-' ? 1 : 0;
  if (code.size() == digits || code.find_first_not_of("0123456789", digits) != std::string::npos) {
    return iso885915String(code);
  }
  const size_t significant = code.find_first_not_of('0', digits);
  if (significant == std::string::npos) {
    return "0";
  }
  return (digits == 1 ? "-" : "") + code.substr(significant);
}

std::string entryMembers(const ReturnEntry& entry) {
  return "\"code\":" + codeValue(entry.code) + ",\"text\":" + iso885915String(entry.text);
}

}  // namespace

std::string verdictJson(const Verdict& verdict, const VerdictDetails& details) {
  std::string json = std::string("{\"accepted\":") + (verdict.accepted() ? "true" : "false") + "," +
                     entryMembers(verdict.result) + ",\"stack\":[";
  for (size_t at = 0; at < verdict.stack.size(); ++at) {
    json += (at == 0 ? "{" : ",{") + entryMembers(verdict.stack[at]) + "}";
  }
  json += "]";
  if (details.decryptedDataPart) {
    json += std::string(",\"decryptedDataPart\":") + (*details.decryptedDataPart ? "true" : "false");
  }
  if (details.answerFile) {
    json += ",\"answerFile\":" + utf8String(*details.answerFile);
  }
  if (details.rescueFile) {
    json += ",\"rescueFile\":" + utf8String(*details.rescueFile);
  }
  return json + "}\n";
}
