// The exported functions as an application calls them. The input is decoded
// into a sequence of calls with their arguments (texts from the input, null
// pointers, documents that earlier calls returned, the session key of an
// earlier MakeVarnekXML) and their status arguments: a code pointer or
// null, a message buffer of a chosen size (null, size 0, a negative size,
// one byte, short, long) or a null length pointer. Every call is checked
// against the status-argument contract of tolma.h: the code is stored and
// is a catalogue code; the message is copied bounded, NUL-padded to the end
// of the buffer and NUL-terminated; the length becomes the message's full
// length (0 on success), or stays when nothing could be copied and the
// buffer is then untouched. When a call's own status arguments hide its
// code or cut its message, it is made once more with full ones: the code
// must be the same and the cut message a prefix of the whole. Each result
// follows its function's rule (empty text or null on failure) and is given
// back through FreeMemory. Codes and messages are checked where the
// interface fixes them (arguments, markers, settings pairs).
//
// NivraTransfer only ever goes to 127.0.0.1, on a port that is bound here
// and never listened on, directly or through a "proxy" on that port, so
// each connection is refused at once; proxies from the environment are
// switched off. MakeTransportKey is left out: one
// RSA key generation takes longer than hundreds of other calls.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "input_reader.h"
#include "settings_pairs.h"
#include "tolma.h"
#include "trace_files.h"

namespace {

constexpr int kSentinelCode = -12345;
constexpr char kUnwritten = static_cast<char>(0xa5);
constexpr int32_t kFullSize = 1024;
constexpr size_t kKeyBytes = 24;
constexpr int kMostCalls = 24;
constexpr int kMostTransfers = 2;

const char kNoDataPartStart[] = "Im xml-Parameter konnte der Text '<DatenTeil>' nicht gefunden werden";
const char kNoDataPartEnd[] = "Im xml-Parameter konnte der Text '</DatenTeil>' nicht gefunden werden";
const char kNoFileEnd[] = "Im xml-Parameter konnte der Text '</Datei>' nicht gefunden werden";
const char kNoConnection[] = "Zu den Servern konnte keine Verbindung aufgebaut werden";

const std::string kPayloadHead = "<?xml version=\"1.0\" encoding=\"ISO-8859-15\"?>\n<Datei><Nutzdaten>";
const std::string kPayloadTail = "</Nutzdaten>\n</Datei>\n";

bool catalogueCode(int code) {
  return code == 0 || (code >= 251 && code <= 262) || (code >= 270 && code <= 281) || code == 291;
}

// A port on 127.0.0.1 that is bound for the life of the process and never
// listened on: a connection to it is refused, and no other program can
// take it meanwhile.
int closedPort() {
  static const int port = [] {
    const int socketId = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (socketId < 0 || bind(socketId, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        getsockname(socketId, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      fuzz::fail("cannot bind a port on 127.0.0.1");
    }
    return static_cast<int>(ntohs(address.sin_port));
  }();
  return port;
}

// How a call's status arguments look.
struct StatusShape {
  bool codePointer = true;
  bool lengthPointer = true;
  bool buffer = true;
  size_t allocated = kFullSize;  // bytes of the message buffer
  int32_t length = kFullSize;    // the length passed in
};

StatusShape readShape(fuzz::InputReader& in) {
  const int choice = in.byte();
  const int kind = choice % 16;
  const int more = choice >> 4;
  StatusShape shape;
  if (kind == 0) {
    shape.buffer = false;
    shape.length = 256;
  } else if (kind == 1) {
    shape.allocated = 16;
    shape.length = 0;
  } else if (kind == 2) {
    shape.allocated = 16;
    shape.length = -1 - more;
  } else if (kind == 3) {
    shape.allocated = 1;
    shape.length = 1;
  } else if (kind <= 7) {
    shape.allocated = static_cast<size_t>(2 + more * 4 + kind - 4);
    shape.length = static_cast<int32_t>(shape.allocated);
  } else if (kind == 14) {
    shape.lengthPointer = false;
    shape.allocated = 64;
  } else if (kind == 15) {
    shape.codePointer = false;
  }
  return shape;
}

// What the status arguments of one call showed.
struct Seen {
  bool codeKnown = false;
  int code = 0;
  bool copied = false;        // a message was copied into the buffer
  bool messageWhole = false;  // ... and not cut
  std::string message;        // what the buffer holds
  int32_t fullLength = 0;
};

// The three status arguments of one call, in exact-size heap blocks.
class CallStatus {
 public:
  explicit CallStatus(const StatusShape& shape)
      : shape_(shape), buffer_(shape.buffer ? static_cast<char*>(std::malloc(shape.allocated)) : nullptr) {
    if (shape.buffer) {
      FUZZ_CHECK(buffer_ != nullptr);
      std::memset(buffer_, kUnwritten, shape.allocated);
    }
    length_ = shape.length;
  }
  CallStatus(const CallStatus&) = delete;
  CallStatus& operator=(const CallStatus&) = delete;
  ~CallStatus() { std::free(buffer_); }

  int* code() { return shape_.codePointer ? &code_ : nullptr; }
  char* message() { return buffer_; }
  int* length() { return shape_.lengthPointer ? &length_ : nullptr; }

  // Checks what the call left against the contract.
  Seen check() const {
    Seen seen;
    if (shape_.codePointer) {
      FUZZ_CHECK(code_ != kSentinelCode);
      FUZZ_CHECK(catalogueCode(code_));
      seen.codeKnown = true;
      seen.code = code_;
    }
    if (!shape_.buffer || !shape_.lengthPointer || shape_.length <= 0) {
      if (shape_.lengthPointer) FUZZ_CHECK(length_ == shape_.length);
      for (size_t i = 0; shape_.buffer && i < shape_.allocated; ++i) FUZZ_CHECK(buffer_[i] == kUnwritten);
      return seen;
    }
    const size_t size = static_cast<size_t>(shape_.length);
    FUZZ_CHECK(buffer_[size - 1] == '\0');
    const size_t text = strnlen(buffer_, size);
    for (size_t i = text; i < size; ++i) FUZZ_CHECK(buffer_[i] == '\0');
    FUZZ_CHECK(length_ >= 0);
    seen.copied = true;
    seen.fullLength = length_;
    seen.message.assign(buffer_, text);
    if (length_ < shape_.length) {
      FUZZ_CHECK(text == static_cast<size_t>(length_));
      seen.messageWhole = true;
    } else {
      FUZZ_CHECK(text == size - 1);
    }
    // Success reports the empty message, every failure a text.
    if (seen.codeKnown) FUZZ_CHECK((seen.code == 0) == (length_ == 0));
    return seen;
  }

 private:
  StatusShape shape_;
  char* buffer_;
  int code_ = kSentinelCode;
  int length_ = 0;
};

enum class ResultRule { kNone, kEmptyOnFailure, kNullOnFailure, kTransfer };

void checkResult(ResultRule rule, int code, const char* result) {
  switch (rule) {
    case ResultRule::kNone:
      FUZZ_CHECK(result == nullptr);
      break;
    case ResultRule::kEmptyOnFailure:
      FUZZ_CHECK(result != nullptr);
      if (code != 0) FUZZ_CHECK(result[0] == '\0');
      break;
    case ResultRule::kNullOnFailure:
      FUZZ_CHECK((result != nullptr) == (code == 0));
      break;
    case ResultRule::kTransfer:
      if (code == 0) FUZZ_CHECK(result != nullptr);
      if (code != 0) FUZZ_CHECK(result == nullptr || result[0] == '\0');
      break;
  }
}

// Gives a result back as an application does; a second FreeMemory through
// the cleared variable must release nothing.
void giveBack(char* result) {
  FreeMemory(&result);
  FUZZ_CHECK(result == nullptr);
  FreeMemory(&result);
}

struct Outcome {
  int code;
  std::string message;
  std::optional<std::string> result;  // the text of a non-null result
};

// Makes the call with status arguments of `shape`, checks them and the
// result, and repeats the call with full status arguments when the first
// ones hid the code or cut the message.
template <typename Call>
Outcome runCall(const StatusShape& shape, ResultRule rule, Call&& call) {
  CallStatus status(shape);
  char* result = call(status.code(), status.message(), status.length());
  const Seen seen = status.check();
  Outcome outcome{seen.code, seen.message, std::nullopt};
  if (!seen.codeKnown || !seen.messageWhole) {
    CallStatus full{StatusShape{}};
    char* again = call(full.code(), full.message(), full.length());
    const Seen reference = full.check();
    FUZZ_CHECK(reference.codeKnown && reference.messageWhole);
    if (seen.codeKnown) FUZZ_CHECK(seen.code == reference.code);
    if (seen.copied) {
      FUZZ_CHECK(static_cast<size_t>(seen.fullLength) == reference.message.size());
      FUZZ_CHECK(reference.message.compare(0, seen.message.size(), seen.message) == 0);
    }
    checkResult(rule, reference.code, again);
    giveBack(again);
    outcome.code = reference.code;
    outcome.message = reference.message;
  }
  checkResult(rule, outcome.code, result);
  if (result != nullptr) outcome.result = std::string(result);
  giveBack(result);
  return outcome;
}

// A text argument in an exact-size heap block (so a read past its NUL is
// caught), or null.
class Argument {
 public:
  explicit Argument(const std::optional<std::string>& text) : block_(text ? fuzz::exactCopy(*text) : nullptr) {}
  Argument(const Argument&) = delete;
  Argument& operator=(const Argument&) = delete;
  ~Argument() { std::free(block_); }
  const char* get() const { return block_; }
  bool null() const { return block_ == nullptr; }
  bool contains(const char* marker) const { return block_ != nullptr && std::strstr(block_, marker) != nullptr; }

 private:
  char* block_;
};

// The 24 key bytes in an exact-size heap block, or null.
class KeyArgument {
 public:
  KeyArgument(bool present, const std::array<unsigned char, kKeyBytes>& bytes)
      : block_(present ? static_cast<unsigned char*>(std::malloc(kKeyBytes)) : nullptr) {
    if (block_ != nullptr) std::memcpy(block_, bytes.data(), kKeyBytes);
  }
  KeyArgument(const KeyArgument&) = delete;
  KeyArgument& operator=(const KeyArgument&) = delete;
  ~KeyArgument() { std::free(block_); }
  unsigned char* get() const { return block_; }

 private:
  unsigned char* block_;
};

class Session {
 public:
  explicit Session(fuzz::InputReader& in) : in_(in) {
    documents_.push_back("<Daten><DatenTeil><Wert>1</Wert></DatenTeil></Daten>");
    key_.fill(0x5a);
  }

  void step() {
    const int choice = in_.byte();
    switch (choice % 8) {
      case 0:
        init();
        break;
      case 1:
        makeTransferDocument();
        break;
      case 2:
        validate();
        break;
      case 3:
        makeSendingDocument();
        break;
      case 4:
        encodeSigUser();
        break;
      case 5:
        decodePayload();
        break;
      case 6:
        transfer();
        break;
      default:
        freeNothing();
        break;
    }
  }

 private:
  // A text argument: null, an earlier result or a text from the input.
  std::optional<std::string> text() {
    const int choice = in_.byte();
    if (choice % 8 == 0) return std::nullopt;
    if (choice % 8 <= 2) return documents_[static_cast<size_t>(choice >> 3) % documents_.size()];
    return in_.text();
  }

  void keep(const Outcome& outcome) {
    if (outcome.code != 0 || !outcome.result || outcome.result->empty()) return;
    if (documents_.size() >= 8) documents_.erase(documents_.begin() + 1);
    documents_.push_back(*outcome.result);
  }

  void init() {
    const fuzz::SettingsCall call = fuzz::readSettingsCall(in_, fuzz::NetworkValues::kLoopbackOnly);
    std::vector<const char*> array = call.array();
    const Outcome outcome = runCall(readShape(in_), ResultRule::kNone, [&](int* code, char* message, int* length) {
      NivraInit(code, message, length, call.pointer(array));
      return static_cast<char*>(nullptr);
    });
    const std::optional<fuzz::SettingsFailure> failure = fuzz::firstFailure(call);
    FUZZ_CHECK(outcome.code == (failure ? 251 : 0));
    FUZZ_CHECK(outcome.message == (failure ? failure->message : std::string()));
  }

  void makeTransferDocument() {
    const Argument xml(text());
    std::vector<std::optional<std::string>> values;
    for (int i = 0; i < 7; ++i)
      values.push_back(in_.byte() % 8 == 0 ? std::nullopt : std::optional<std::string>(in_.text()));
    const Argument verfahren(values[0]), datenart(values[1]), vorgang(values[2]), testmerker(values[3]),
        herstellerid(values[4]), lieferant(values[5]), transportKey(values[6]);
    const Outcome outcome =
        runCall(readShape(in_), ResultRule::kEmptyOnFailure, [&](int* code, char* message, int* length) {
          return NivraMakeVarnekXML(code, message, length, xml.get(), verfahren.get(), datenart.get(), vorgang.get(),
                                    testmerker.get(), herstellerid.get(), lieferant.get(), transportKey.get());
        });
    bool missing = xml.null();
    for (size_t i = 0; i < 6; ++i) missing = missing || !values[i];
    if (missing) {
      FUZZ_CHECK(outcome.code == 251);
      return;
    }
    // Values inserted unescaped may not hold markup.
    for (size_t i : {0u, 1u, 2u, 3u, 4u, 6u}) {
      if (values[i] && values[i]->find_first_of("<&") != std::string::npos) {
        FUZZ_CHECK(outcome.code == 251);
        return;
      }
    }
    const char* found = std::strstr(xml.get(), "<DatenTeil>");
    if (found == nullptr) {
      FUZZ_CHECK(outcome.code == 252 && outcome.message == kNoDataPartStart);
    } else if (std::strstr(found, "</DatenTeil>") == nullptr) {
      FUZZ_CHECK(outcome.code == 253 && outcome.message == kNoDataPartEnd);
    } else {
      FUZZ_CHECK(outcome.code == 0);
    }
    keep(outcome);
  }

  void validate() {
    const Argument xml(text());
    const Outcome outcome =
        runCall(readShape(in_), ResultRule::kEmptyOnFailure, [&](int* code, char* message, int* length) {
          return NivraValidateVarnekXML(code, message, length, xml.get());
        });
    if (xml.null()) {
      FUZZ_CHECK(outcome.code == 251);
    } else if (xml.contains("</Datei>")) {
      FUZZ_CHECK(outcome.code == 0);
    } else {
      FUZZ_CHECK(outcome.code == 254 && outcome.message == kNoFileEnd);
    }
  }

  void makeSendingDocument() {
    const Argument xml(text());
    const int form = in_.byte() % 4;  // 0: no key buffer, 1: no key length
    std::array<unsigned char, kKeyBytes> unset{};
    unset.fill(0xee);
    const KeyArgument key(form != 0, unset);
    int keyLength = -1;
    int* keyLengthArgument = form != 1 ? &keyLength : nullptr;
    const Outcome outcome =
        runCall(readShape(in_), ResultRule::kEmptyOnFailure, [&](int* code, char* message, int* length) {
          return MakeVarnekXML(code, message, length, xml.get(), key.get(), keyLengthArgument);
        });
    if (form <= 1) {
      FUZZ_CHECK(outcome.code == 251);
      return;
    }
    // The key is made before the document is looked at.
    FUZZ_CHECK(keyLength == static_cast<int>(kKeyBytes));
    std::memcpy(key_.data(), key.get(), kKeyBytes);
    if (xml.null()) {
      FUZZ_CHECK(outcome.code == 251);
      return;
    }
    // 251: a marker that would leave content in the clear.
    FUZZ_CHECK(outcome.code == 0 || (outcome.code >= 251 && outcome.code <= 260) || outcome.code == 291);
    keep(outcome);
  }

  void encodeSigUser() {
    const Argument xml(text());
    const int form = in_.byte();
    const KeyArgument key(form % 4 != 0, key_);
    int keyLength = form % 4 == 2 ? (form >> 2) : static_cast<int>(kKeyBytes);
    const int* keyLengthArgument = form % 4 != 1 ? &keyLength : nullptr;
    const Outcome outcome =
        runCall(readShape(in_), ResultRule::kNullOnFailure, [&](int* code, char* message, int* length) {
          return EncodeSigUser(code, message, length, xml.get(), key.get(), keyLengthArgument);
        });
    if (xml.null()) {
      FUZZ_CHECK(outcome.code == 291);
    } else if (form % 4 <= 1 || keyLength != static_cast<int>(kKeyBytes)) {
      FUZZ_CHECK(outcome.code == 251);
    } else {
      // 251: a second block's marker that would leave it in the clear.
      FUZZ_CHECK(outcome.code == 0 || outcome.code == 251 || outcome.code == 291);
      keep(outcome);
    }
  }

  // A text argument for the transport-key pair: the fixed pair, a text from
  // the input, or null.
  std::optional<std::string> pairText(const std::string& fixed) {
    const int choice = in_.byte() % 4;
    if (choice == 0) return std::nullopt;
    if (choice == 1) return in_.text();
    return fixed;
  }

  void decodePayload() {
    const int form = in_.byte();
    std::optional<std::string> plain;
    std::optional<std::string> document;
    if (form % 2 == 1) {  // a payload enveloped here for the fixed pair
      plain = in_.text();
      document =
          kPayloadHead + toBase64Line(envelopeFor(gzipMember(*plain), fuzz::transportCertificateDer())) + kPayloadTail;
    } else {
      document = text();
    }
    const Argument xml(document);
    const Argument certificate(pairText(fuzz::transportCertificateText()));
    const Argument privateKey(pairText(fuzz::transportKeyText()));
    const bool fixedPair = certificate.get() != nullptr && privateKey.get() != nullptr &&
                           fuzz::transportCertificateText() == certificate.get() &&
                           fuzz::transportKeyText() == privateKey.get();
    const Outcome outcome =
        runCall(readShape(in_), ResultRule::kEmptyOnFailure, [&](int* code, char* message, int* length) {
          return NivraDecodeVarnekXML_ND(code, message, length, xml.get(), certificate.get(), privateKey.get());
        });
    if (xml.null() || certificate.null() || privateKey.null()) {
      FUZZ_CHECK(outcome.code == 251);
      return;
    }
    if (plain && fixedPair) {
      FUZZ_CHECK(outcome.code == 0);
      FUZZ_CHECK(outcome.result == kPayloadHead + *plain + kPayloadTail);
    }
    keep(outcome);
  }

  // Points the transfer at the closed port (directly or through a proxy
  // there), whatever the settings held.
  void targetClosedPort(bool proxy) {
    const std::string port = std::to_string(closedPort());
    const char* pairs[] = {"TargetIP",   "127.0.0.1",    "TargetPort",  port.c_str(),
                           "TargetFile", "/Varnek2/EMS", "ProxyServer", proxy ? "127.0.0.1" : "",
                           "ProxyPort",  port.c_str(),   nullptr};
    int code = kSentinelCode;
    int length = 0;
    NivraInit(&code, nullptr, &length, pairs);
    FUZZ_CHECK(code == 0);
  }

  void transfer() {
    const int form = in_.byte();
    if (transfers_ >= kMostTransfers) return;
    ++transfers_;
    targetClosedPort((form & 4) != 0);
    const Argument xml(text());
    const KeyArgument key(form % 4 != 0, key_);
    const int keyLength = static_cast<int>(kKeyBytes);
    const int* keyLengthArgument = form % 4 != 1 ? &keyLength : nullptr;
    const Outcome outcome = runCall(readShape(in_), ResultRule::kTransfer, [&](int* code, char* message, int* length) {
      return NivraTransfer(code, message, length, xml.get(), key.get(), keyLengthArgument);
    });
    if (xml.null() || form % 4 <= 1) {
      FUZZ_CHECK(outcome.code == 251 && outcome.result == std::string());
    } else {
      FUZZ_CHECK(outcome.code == 278 && outcome.message == kNoConnection && !outcome.result);
    }
  }

  void freeNothing() {
    FreeMemory(nullptr);
    char* none = nullptr;
    FreeMemory(&none);
    FUZZ_CHECK(none == nullptr);
  }

  fuzz::InputReader& in_;
  std::vector<std::string> documents_;
  std::array<unsigned char, kKeyBytes> key_;
  int transfers_ = 0;
};

// Every setting back to its state at load: no trace file, level 0, no
// target, no proxy.
void resetSettings() {
  std::vector<const char*> pairs;
  for (const char* name : fuzz::kSettingNames) {
    pairs.push_back(name);
    pairs.push_back("");
  }
  pairs.push_back(nullptr);
  int code = kSentinelCode;
  int length = 0;
  NivraInit(&code, nullptr, &length, pairs.data());
  FUZZ_CHECK(code == 0);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::silenceStdout();
  // Only the settings may name a proxy, and here they name none beyond
  // loopback: libcurl must not take one from the environment.
  for (const char* variable : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) {
    unsetenv(variable);
  }
  closedPort();
  fuzz::transportCertificateDer();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (16u << 10)) return 0;
  resetSettings();
  fuzz::InputReader in(data, size);
  Session session(in);
  for (int calls = 0; calls < kMostCalls && !in.empty(); ++calls) session.step();
  resetSettings();
  FUZZ_CHECK(!fuzz::traceFolderHoldsOthers());
  return 0;
}
