#include "library_calls.h"

#include <cstdlib>
#include <stdexcept>

#include "filings.h"
#include "frame/status.h"
#include "tolma.h"
#include "transfer/read_transfer_xml.h"

namespace {

// The status arguments of one call.
struct CallStatus {
  int code = -1;
  char message[512] = {};
  int length = sizeof message;
};

[[noreturn]] void fail(const char* call, const CallStatus& status) {
  throw std::runtime_error(std::string(call) + " failed with status " + std::to_string(status.code) + ": " +
                           status.message);
}

// Takes a result of the library: its text when the call succeeded, else
// fails. The block goes back through FreeMemory in every case.
std::string taken(const char* call, const CallStatus& status, char* result, bool keep) {
  const bool ok = status.code == 0 && result != nullptr;
  std::string text = ok && keep ? std::string(result) : std::string();
  FreeMemory(&result);
  if (!ok) {
    fail(call, status);
  }
  return text;
}

// The subject of every transport key: made-up values.
char* transportKeyCall(CallStatus* status, char** privateKey) {
  return MakeTransportKey(&status->code, status->message, &status->length, "Monatsmelder 48213",
                          "meldung@kuehn-soehne.example", "Gebr\374der K\374hn & S\366hne OHG", "Buchhaltung",
                          "Wolmerstadt", "DE", privateKey);
}

}  // namespace

std::string makeTransportKey() { return makeTransportKeyTexts().certificate; }

TransportKeyTexts makeTransportKeyTexts() {
  CallStatus status;
  char* privateKey = nullptr;
  char* certificate = transportKeyCall(&status, &privateKey);
  TransportKeyTexts texts;
  texts.privateKey = privateKey != nullptr ? privateKey : "";
  FreeMemory(&privateKey);
  texts.certificate = taken("MakeTransportKey", status, certificate, true);
  if (texts.certificate.empty() || texts.privateKey.empty()) {
    fail("MakeTransportKey", status);
  }
  return texts;
}

std::string decodeOnce(const std::string& document, const TransportKeyTexts& key, bool keep) {
  CallStatus status;
  char* result = NivraDecodeVarnekXML_ND(&status.code, status.message, &status.length, document.c_str(),
                                         key.certificate.c_str(), key.privateKey.c_str());
  return taken("NivraDecodeVarnekXML_ND", status, result, keep);
}

std::string makeTransferDocument(const std::string& filingXml, const std::string& transportKey) {
  CallStatus status;
  char* document = NivraMakeVarnekXML(&status.code, status.message, &status.length, filingXml.c_str(),
                                      filing_header::kVerfahren, filing_header::kDatenart, filing_header::kVorgang,
                                      filing_header::kTestmerker, filing_header::kHerstellerid,
                                      filing_header::kDatenLieferant, transportKey.c_str());
  return taken("NivraMakeVarnekXML", status, document, true);
}

Sending makeSending(const std::string& transferDocument) {
  CallStatus status;
  Sending sending;
  char* document = MakeVarnekXML(&status.code, status.message, &status.length, transferDocument.c_str(), sending.key,
                                 &sending.keyLength);
  sending.document = taken("MakeVarnekXML", status, document, true);
  return sending;
}

void sendOnce(const std::string& transferDocument) {
  CallStatus status;
  unsigned char key[24];
  int keyLength = 0;
  char* document =
      MakeVarnekXML(&status.code, status.message, &status.length, transferDocument.c_str(), key, &keyLength);
  taken("MakeVarnekXML", status, document, false);
}

void targetService(const std::string& host, const std::string& port) {
  CallStatus status;
  const char* const settings[] = {"TargetIP",   host.c_str(),   "TargetPort", port.c_str(),
                                  "TargetFile", "/Varnek2/EMS", nullptr};
  NivraInit(&status.code, status.message, &status.length, settings);
  if (status.code != 0) {
    fail("NivraInit", status);
  }
}

std::string transferOnce(const Sending& sending, bool keep) {
  CallStatus status;
  char* answer = NivraTransfer(&status.code, status.message, &status.length, sending.document.c_str(), sending.key,
                               &sending.keyLength);
  return taken("NivraTransfer", status, answer, keep);
}

std::string readAnswerOnce(const std::string& answer, const unsigned char* key, int keyLength, bool keep) {
  CallStatus status;
  const StatusArgs args{&status.code, status.message, &status.length};
  char* result = NivraReadTransferXML(args, answer.c_str(), key, keyLength);
  const bool ok = status.code == 0 && result != nullptr;
  std::string text = ok && keep ? std::string(result) : std::string();
  // The internal call's block comes from this program's copy of the
  // library code, whose heap is malloc's.
  std::free(result);
  if (!ok) {
    fail("NivraReadTransferXML", status);
  }
  return text;
}

void transportKeyOnce() {
  CallStatus status;
  char* privateKey = nullptr;
  char* certificate = transportKeyCall(&status, &privateKey);
  FreeMemory(&privateKey);
  taken("MakeTransportKey", status, certificate, false);
}
