#pragma once

// The accounts of the recording proxy, and the credentials the tests set
// for them, shared by the proxy program and the Linux and Windows tests.
// Texts are the bytes as set, ISO-8859-1 where they leave ASCII.

#include <string>
#include <vector>

struct ProxyCredentials {
  const char* what;
  const char* user;
  const char* password;
  // Whether the proxy has this account, so that the filing goes through.
  bool accepted;
};

// Each user name once, so that a record names its row. The last row sets
// the percent-encoded form of an account's password: it must arrive as set
// and be refused, not decoded into the account's password.
inline constexpr ProxyCredentials kProxyCredentialCases[] = {
    {"%41 in name and password", "kuehn%41", "a%41b", true},
    {"%25 in name and password", "kuehn%25", "%2541-Rest", true},
    {"a lone % before no hex digits and at the end", "kuehn-prozent", "97%ig%", true},
    {": in the password", "kuehn-doppelpunkt", "pass:wort:", true},
    {": in the user name", "buero:kuehn", "zugang", true},
    {"@ in name and password", "kuehn@buero", "ge@heim", true},
    {"a blank in name and password", "Jona Kuehn", "zwei Worte", true},
    {"a Latin-1 u-umlaut in name and password", "K\xfchn", "Gr\xfc\337e", true},
    {"the decoded form of the password is the account's", "kuehn-alt", "a%41b", false},
};

struct ProxyAccount {
  const char* user;
  const char* password;
};

// Accounts for the check that no block the library frees keeps the
// credentials: distinctive texts, with passwords longer than the first
// block of a string made from them, so that the texts built from them grow.
// The first reaches libcurl as "user:password"; the second, with a percent
// sequence, rides in the proxy text.
inline const std::vector<ProxyAccount>& distinctiveAccounts() {
  const auto repeated = [](const std::string& piece, int times) {
    std::string text;
    for (int i = 0; i < times; ++i) {
      text += piece;
    }
    return text;
  };
  static const std::string plain = repeated("xXHU0BScJXj675eVq30XYqaNUDqN9Nifp28uwCDydesokF5NSAllsNdV40J599dT", 10);
  static const std::string withPercent =
      "%41" + repeated("CZWZYvRSZeyx4Ag8SsaxTmknuj64AX6VM2ewMuBY6rfNcAKEIOUttYpATIk27f4t", 10);
  static const std::vector<ProxyAccount> accounts{{"M0XvqZjxTW3xvboSRt5Mh3", plain.c_str()},
                                                  {"dAwVtRMflhbmuaptt0Azn0", withPercent.c_str()}};
  return accounts;
}

// What the proxy lets through: the accepted rows, the account whose
// password is the last row's decoded, and the distinctive accounts.
inline std::vector<ProxyAccount> proxyAccounts() {
  std::vector<ProxyAccount> accounts = distinctiveAccounts();
  accounts.push_back({"kuehn-alt", "aAb"});
  for (const ProxyCredentials& row : kProxyCredentialCases) {
    if (row.accepted) {
      accounts.push_back({row.user, row.password});
    }
  }
  return accounts;
}

// Bytes as lower-case hex, as the proxy records them.
inline std::string hexOf(const std::string& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (const char byte : bytes) {
    const auto value = static_cast<unsigned char>(byte);
    hex += kDigits[value >> 4];
    hex += kDigits[value & 0xf];
  }
  return hex;
}

// The line the proxy records for a request that carries these credentials
// in `scheme` ("basic": the user name, a colon and the password as they
// arrived; "digest", "ntlm": the user name, and whether the response matched
// the account's password).
inline std::string proxyRecordFor(const std::string& scheme, const ProxyCredentials& credentials) {
  const std::string seen = scheme == "basic" ? std::string(credentials.user) + ":" + credentials.password
                                             : std::string(credentials.user);
  return scheme + " " + hexOf(seen) + (credentials.accepted ? " accepted" : " refused");
}

// The last line of a record file's text, or "" for none.
inline std::string lastProxyRecord(const std::string& records) {
  const std::size_t end = records.find_last_not_of('\n');
  if (end == std::string::npos) {
    return "";
  }
  const std::size_t lineEnd = records.rfind('\n', end);
  const std::size_t start = lineEnd == std::string::npos ? 0 : lineEnd + 1;
  return records.substr(start, end + 1 - start);
}
