#include "library_calls.h"

#include <cstring>
#include <stdexcept>

#include "tool_errors.h"

namespace {

constexpr int kMessageSize = 4096;
constexpr int kUnwritten = -1;

// The three status arguments of one call.
class Status {
 public:
  int* code() { return &code_; }
  char* message() { return message_; }
  int* length() { return &length_; }
  bool written() const { return code_ != kUnwritten; }

  // Throws the reported status when it is not 0.
  void check() const {
    if (code_ != 0) {
      throw LibraryFailure(code_, std::string(message_, strnlen(message_, sizeof message_)));
    }
  }

 private:
  int code_ = kUnwritten;
  char message_[kMessageSize] = {};
  int length_ = kMessageSize;
};

// A string the library returned, given back through FreeMemory.
class Returned {
 public:
  Returned(const TolmaFunctions& functions, char* pointer) : functions_(functions), pointer_(pointer) {}
  Returned(const Returned&) = delete;
  Returned& operator=(const Returned&) = delete;
  ~Returned() {
    if (pointer_ != nullptr) {
      functions_.freeMemory(&pointer_);
    }
  }
  bool empty() const { return pointer_ == nullptr || *pointer_ == '\0'; }
  std::string text() const { return pointer_ != nullptr ? std::string(pointer_) : std::string(); }

 private:
  const TolmaFunctions& functions_;
  char* pointer_;
};

// The text of a successful call that must not come back empty.
std::string document(const Status& status, const Returned& result, const char* function) {
  status.check();
  if (result.empty()) {
    throw std::runtime_error(std::string(function) + " reported success but returned nothing");
  }
  return result.text();
}

const char* optionalText(const std::optional<std::string>& value) { return value ? value->c_str() : nullptr; }

}  // namespace

void Tolma::init(const std::vector<std::pair<std::string, std::string>>& settings) {
  std::vector<const char*> pairs;
  for (const auto& setting : settings) {
    pairs.push_back(setting.first.c_str());
    pairs.push_back(setting.second.c_str());
  }
  pairs.push_back(nullptr);
  Status status;
  functions_.nivraInit(status.code(), status.message(), status.length(), pairs.data());
  status.check();
}

std::string Tolma::makeTransferDocument(const std::string& xml, const HeaderValues& header) {
  Status status;
  const Returned result(functions_, functions_.nivraMakeVarnekXML(
                                        status.code(), status.message(), status.length(), xml.c_str(),
                                        header.verfahren.c_str(), header.datenart.c_str(), header.vorgang.c_str(),
                                        header.testmerker.c_str(), header.herstellerid.c_str(),
                                        header.datenLieferant.c_str(), optionalText(header.transportSchluessel)));
  return document(status, result, "NivraMakeVarnekXML");
}

std::string Tolma::makeSendingDocument(const std::string& transferDocument, SessionKey* key) {
  Status status;
  int keyLength = 0;
  const Returned result(functions_, functions_.makeVarnekXML(status.code(), status.message(), status.length(),
                                                             transferDocument.c_str(), key->bytes, &keyLength));
  std::string sending = document(status, result, "MakeVarnekXML");
  if (keyLength != static_cast<int>(SessionKey::kSize)) {
    throw std::runtime_error("MakeVarnekXML made a session key of " + std::to_string(keyLength) + " bytes");
  }
  return sending;
}

std::string Tolma::encodeSigUser(const std::string& sendingDocument, const SessionKey& key) {
  Status status;
  const int keyLength = static_cast<int>(SessionKey::kSize);
  const Returned result(functions_, functions_.encodeSigUser(status.code(), status.message(), status.length(),
                                                             sendingDocument.c_str(), key.bytes, &keyLength));
  return document(status, result, "EncodeSigUser");
}

std::string Tolma::transfer(const std::string& sendingDocument, const SessionKey& key) {
  Status status;
  const int keyLength = static_cast<int>(SessionKey::kSize);
  const Returned result(functions_, functions_.nivraTransfer(status.code(), status.message(), status.length(),
                                                             sendingDocument.c_str(), key.bytes, &keyLength));
  return document(status, result, "NivraTransfer");
}

std::string Tolma::validate(const std::string& anyDocument) {
  Status status;
  const Returned result(functions_, functions_.nivraValidateVarnekXML(status.code(), status.message(), status.length(),
                                                                      anyDocument.c_str()));
  return document(status, result, "NivraValidateVarnekXML");
}

TransportKey Tolma::makeTransportKey(const TransportKeySubject& subject) {
  Status status;
  char* privateKey = nullptr;
  const Returned certificate(
      functions_, functions_.makeTransportKey(
                      status.code(), status.message(), status.length(), optionalText(subject.commonName),
                      optionalText(subject.email), optionalText(subject.organisation), optionalText(subject.unit),
                      optionalText(subject.locality), optionalText(subject.country), &privateKey));
  const Returned key(functions_, privateKey);
  // A failed key generation may leave the status arguments as they were:
  // then the empty certificate is what tells.
  if (status.written()) {
    status.check();
  }
  if (certificate.empty() || key.empty()) {
    throw std::runtime_error("MakeTransportKey made no transport key");
  }
  return TransportKey{certificate.text(), key.text()};
}

std::string Tolma::decodePayload(const std::string& answer, const std::string& certificate,
                                 const std::string& privateKey) {
  Status status;
  const Returned result(functions_,
                        functions_.nivraDecodeVarnekXMLND(status.code(), status.message(), status.length(),
                                                          answer.c_str(), certificate.c_str(), privateKey.c_str()));
  return document(status, result, "NivraDecodeVarnekXML_ND");
}
