#include "display_text.h"

namespace {

bool isControl(unsigned char byte) { return byte < 0x20 || (byte >= 0x7F && byte <= 0x9F); }

void appendVisible(unsigned char byte, std::string* out) {
  constexpr char kHexDigits[] = "0123456789ABCDEF";
  out->append("\\x");
  out->push_back(kHexDigits[byte >> 4]);
  out->push_back(kHexDigits[byte & 0x0F]);
}

}  // namespace

std::string withVisibleControls(const std::string& text) {
  std::string shown;
  shown.reserve(text.size());
  for (const char character : text) {
    const auto byte = static_cast<unsigned char>(character);
    if (isControl(byte)) {
      appendVisible(byte, &shown);
    } else {
      shown.push_back(character);
    }
  }
  return shown;
}

std::string documentForDisplay(const std::string& document) {
  std::string shown;
  shown.reserve(document.size() + 1);
  for (size_t at = 0; at < document.size(); ++at) {
    const auto byte = static_cast<unsigned char>(document[at]);
    const bool beforeLineFeed = at + 1 < document.size() && document[at + 1] == '\n';
    const bool kept = byte == '\n' || byte == '\t' || (byte == '\r' && beforeLineFeed);
    if (isControl(byte) && !kept) {
      appendVisible(byte, &shown);
    } else {
      shown.push_back(document[at]);
    }
  }
  if (shown.empty() || shown.back() != '\n') {
    shown.push_back('\n');
  }
  return shown;
}
