#include "document_checks.h"

#include <optional>
#include <vector>

namespace {

bool isBase64Blank(char character) {
  return character == ' ' || character == '\t' || character == '\r' || character == '\n';
}

int base64Value(char character) {
  if (character >= 'A' && character <= 'Z') {
    return character - 'A';
  }
  if (character >= 'a' && character <= 'z') {
    return character - 'a' + 26;
  }
  if (character >= '0' && character <= '9') {
    return character - '0' + 52;
  }
  if (character == '+') {
    return 62;
  }
  if (character == '/') {
    return 63;
  }
  return -1;
}

// Decodes Base64 with blanks and line ends between the characters; nullopt
// for no characters at all, any other byte, an incomplete last group, or
// "=" anywhere but the last one or two places.
std::optional<std::vector<unsigned char>> decodeBase64(const std::string& text) {
  std::string characters;
  for (const char character : text) {
    if (!isBase64Blank(character)) {
      characters.push_back(character);
    }
  }
  const size_t size = characters.size();
  if (size == 0 || size % 4 != 0) {
    return std::nullopt;
  }
  size_t padding = 0;
  if (characters[size - 1] == '=') {
    padding = characters[size - 2] == '=' ? 2 : 1;
  }
  std::vector<unsigned char> bytes;
  bytes.reserve(size / 4 * 3);
  for (size_t group = 0; group < size; group += 4) {
    unsigned value = 0;
    for (size_t place = 0; place < 4; ++place) {
      const size_t at = group + place;
      const int digit = at >= size - padding ? 0 : base64Value(characters[at]);
      if (digit < 0) {
        return std::nullopt;
      }
      value = (value << 6) | static_cast<unsigned>(digit);
    }
    const size_t count = group + 4 == size ? 3 - padding : 3;
    for (size_t at = 0; at < count; ++at) {
      bytes.push_back(static_cast<unsigned char>(value >> (16 - 8 * at)));
    }
  }
  return bytes;
}

// The content of the first <name>...</name>; nullopt when there is none.
// An empty element <name/> before it counts as empty content.
std::optional<std::string> firstElementContent(const std::string& document, const std::string& name) {
  const std::string open = "<" + name + ">";
  const size_t openAt = document.find(open);
  const size_t emptyAt = document.find("<" + name + "/>");
  if (emptyAt < openAt) {
    return std::string();
  }
  if (openAt == std::string::npos) {
    return std::nullopt;
  }
  const size_t begin = openAt + open.size();
  const size_t closeAt = document.find("</" + name + ">", begin);
  if (closeAt == std::string::npos) {
    return std::nullopt;
  }
  return document.substr(begin, closeAt - begin);
}

bool isEncryptedPart(const std::optional<std::string>& content) {
  return content && decodeBase64(*content).has_value();
}

// One DER element: its tag and where its content lies.
struct DerElement {
  unsigned char tag = 0;
  size_t contentAt = 0;
  size_t contentLength = 0;
};

// Reads the element at bytes[at], which must end by `end`: the definite
// length in the short form or the long form of one to four bytes.
std::optional<DerElement> readDerElement(const std::vector<unsigned char>& bytes, size_t at, size_t end) {
  if (at + 2 > end) {
    return std::nullopt;
  }
  DerElement element;
  element.tag = bytes[at];
  const unsigned char first = bytes[at + 1];
  size_t length = first;
  size_t lengthBytes = 0;
  if (first >= 0x80) {
    lengthBytes = first & 0x7Fu;
    // 0x80 is the indefinite length, which DER never uses.
    if (lengthBytes == 0 || lengthBytes > 4 || at + 2 + lengthBytes > end) {
      return std::nullopt;
    }
    length = 0;
    for (size_t place = 0; place < lengthBytes; ++place) {
      length = (length << 8) | bytes[at + 2 + place];
    }
  }
  element.contentAt = at + 2 + lengthBytes;
  if (length > end - element.contentAt) {
    return std::nullopt;
  }
  element.contentLength = length;
  return element;
}

constexpr unsigned char kInteger = 0x02;
constexpr unsigned char kSequence = 0x30;
constexpr unsigned char kExplicitVersion = 0xA0;  // [0] of the TBSCertificate

}  // namespace

bool isSealedSendingDocument(const std::string& document, std::string* problem) {
  const std::optional<std::string> dataPart = firstElementContent(document, "DatenTeil");
  if (!dataPart) {
    *problem = "it has no <DatenTeil> element";
    return false;
  }
  if (!isEncryptedPart(dataPart)) {
    *problem = "its data part is not encrypted";
    return false;
  }
  const std::optional<std::string> supplier = firstElementContent(document, "DatenLieferant");
  if (!supplier) {
    *problem = "it has no <DatenLieferant> element";
    return false;
  }
  if (!isEncryptedPart(supplier)) {
    *problem = "its data supplier is not encrypted";
    return false;
  }
  problem->clear();
  return true;
}

TransportKeyForm transportKeyForm(const std::string& text) {
  if (text.find("-----BEGIN") != std::string::npos) {
    return TransportKeyForm::kPem;
  }
  const std::optional<std::vector<unsigned char>> der = decodeBase64(text);
  if (!der) {
    return TransportKeyForm::kNotAKey;
  }
  const std::optional<DerElement> outer = readDerElement(*der, 0, der->size());
  // The whole text is one SEQUENCE, with nothing behind it.
  if (!outer || outer->tag != kSequence || outer->contentAt + outer->contentLength != der->size()) {
    return TransportKeyForm::kNotAKey;
  }
  const size_t end = der->size();
  const std::optional<DerElement> first = readDerElement(*der, outer->contentAt, end);
  if (!first) {
    return TransportKeyForm::kNotAKey;
  }
  if (first->tag == kInteger) {
    // The version of a private key is 0 or 1; a public key (PKCS#1) starts
    // with its modulus instead.
    const bool version = first->contentLength == 1 && (*der)[first->contentAt] <= 1;
    return version ? TransportKeyForm::kPrivateKey : TransportKeyForm::kNotAKey;
  }
  if (first->tag == kSequence) {
    // A TBSCertificate starts with its version [0] or its serial number; the
    // algorithm of a public key (SubjectPublicKeyInfo) with an OID.
    const size_t firstEnd = first->contentAt + first->contentLength;
    const std::optional<DerElement> inner = readDerElement(*der, first->contentAt, firstEnd);
    if (inner && (inner->tag == kExplicitVersion || inner->tag == kInteger)) {
      return TransportKeyForm::kCertificate;
    }
  }
  return TransportKeyForm::kNotAKey;
}

std::string describeTransportKeyProblem(TransportKeyForm form, const std::string& path) {
  switch (form) {
    case TransportKeyForm::kCertificate:
      return std::string();
    case TransportKeyForm::kPrivateKey:
      return path +
             " holds a private key: the transport key sent with a filing is the certificate that "
             "tolma keygen wrote with --cert-out; the private key never leaves this machine";
    case TransportKeyForm::kPem:
      return path +
             " is in PEM form; the transport key is the certificate text that tolma keygen writes with "
             "--cert-out (Base64 DER without the BEGIN/END lines)";
    case TransportKeyForm::kNotAKey:
      break;
  }
  return path +
         " holds no transport-key certificate; the transport key is the certificate text that tolma keygen "
         "writes with --cert-out (Base64 DER)";
}
