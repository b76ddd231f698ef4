#pragma once

// The library's functions as the tool calls them: strings in and out, a
// status other than 0 thrown as LibraryFailure, every result given back
// through FreeMemory.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "library_loader.h"
#include "session_key.h"

// The header values of a transfer document (ISO-8859-15 bytes).
struct HeaderValues {
  std::string verfahren;
  std::string datenart;
  std::string vorgang;
  std::string testmerker;
  std::string herstellerid;
  std::string datenLieferant;
  std::optional<std::string> transportSchluessel;
};

// The subject of a transport key; values not given are left out.
struct TransportKeySubject {
  std::optional<std::string> commonName;
  std::optional<std::string> email;
  std::optional<std::string> organisation;
  std::optional<std::string> unit;
  std::optional<std::string> locality;
  std::optional<std::string> country;
};

struct TransportKey {
  std::string certificate;
  std::string privateKey;
};

class Tolma {
 public:
  explicit Tolma(const TolmaFunctions& functions) : functions_(functions) {}

  void init(const std::vector<std::pair<std::string, std::string>>& settings);
  std::string makeTransferDocument(const std::string& xml, const HeaderValues& header);
  std::string makeSendingDocument(const std::string& document, SessionKey* key);
  std::string encodeSigUser(const std::string& document, const SessionKey& key);
  std::string transfer(const std::string& document, const SessionKey& key);
  std::string validate(const std::string& document);
  TransportKey makeTransportKey(const TransportKeySubject& subject);
  std::string decodePayload(const std::string& document, const std::string& certificate, const std::string& privateKey);

 private:
  TolmaFunctions functions_;
};
