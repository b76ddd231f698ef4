#include "proxy_auth.h"

#include <openssl/evp.h>
#include <strings.h>

#include <map>

#include "ntlm.h"
#include "proxy_accounts.h"
#include "support/base64.h"

namespace {

constexpr const char kRealm[] = "tolma-recording-proxy";
constexpr const char kNonce[] = "6f1c93b2d4e85a07";

std::string afterScheme(const std::string& authorization, const std::string& scheme) {
  if (authorization.size() <= scheme.size() || strncasecmp(authorization.c_str(), scheme.c_str(), scheme.size()) != 0 ||
      authorization[scheme.size()] != ' ') {
    return "";
  }
  return authorization.substr(scheme.size() + 1);
}

std::string md5Hex(const std::string& text) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  // EVP_Digest sets length to 16 for MD5, so only those bytes of the larger buffer are used.
  EVP_Digest(text.data(), text.size(), digest, &length, EVP_md5(), nullptr);
  return hexOf(std::string(reinterpret_cast<const char*>(digest), length));
}

// The name="value" and name=token pairs of a Digest authorization; quoted
// values lose their quotes and backslash escapes.
std::map<std::string, std::string> digestFields(const std::string& text) {
  std::map<std::string, std::string> fields;
  std::size_t at = 0;
  while (at < text.size()) {
    // When nothing but separators is left, at becomes npos; the search for "=" from there finds
    // nothing, and the check below ends the loop before at is used.
    at = text.find_first_not_of(", ", at);
    const std::size_t equals = text.find('=', at);
    if (at == std::string::npos || equals == std::string::npos) {
      break;
    }
    const std::string name = text.substr(at, equals - at);
    std::string value;
    at = equals + 1;
    if (at < text.size() && text[at] == '"') {
      for (++at; at < text.size() && text[at] != '"'; ++at) {
        if (text[at] == '\\' && at + 1 < text.size()) {
          ++at;
        }
        value += text[at];
      }
      // Steps over the closing quote. If the quote was missing, at ends beyond the size and the
      // loop stops.
      ++at;
    } else {
      const std::size_t end = text.find(',', at);
      // An unquoted value runs to the next comma: nc=00000001,qop=auth gives "00000001" and leaves
      // the comma for the next round to skip.
      value = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
      at = end == std::string::npos ? text.size() : end;
    }
    fields[name] = value;
  }
  return fields;
}

CredentialCheck checkBasic(const std::string& encoded) {
  CredentialCheck check;
  check.carried = true;
  if (!decodeStrictBase64(encoded, &check.seen)) {
    check.seen.clear();
  }
  for (const ProxyAccount& account : proxyAccounts()) {
    if (check.seen == std::string(account.user) + ":" + account.password) {
      check.accepted = true;
    }
  }
  return check;
}

CredentialCheck checkDigest(const std::string& method, const std::string& text) {
  std::map<std::string, std::string> fields = digestFields(text);
  CredentialCheck check;
  check.carried = true;
  check.seen = fields["username"];
  if (fields["realm"] != kRealm || fields["nonce"] != kNonce || fields["qop"] != "auth") {
    return check;
  }
  const std::string methodAndUri = md5Hex(method + ":" + fields["uri"]);
  for (const ProxyAccount& account : proxyAccounts()) {
    if (check.seen != account.user) {
      continue;
    }
    const std::string secret = md5Hex(check.seen + ":" + kRealm + ":" + account.password);
    const std::string expected =
        md5Hex(secret + ":" + kNonce + ":" + fields["nc"] + ":" + fields["cnonce"] + ":auth:" + methodAndUri);
    if (strcasecmp(expected.c_str(), fields["response"].c_str()) == 0) {
      check.accepted = true;
    }
  }
  return check;
}

// A negotiation message gets the challenge; an authentication message is
// checked against the accounts.
CredentialCheck checkNtlm(const std::string& base64) {
  const NtlmMessage message = readNtlmMessage(base64);
  CredentialCheck check;
  // Type 1 leaves carried false because no credentials have come yet. A type other than 1 and 3
  // returns the defaults.
  if (message.type == 1) {
    check.handshake = "NTLM " + ntlmChallengeMessage();
  } else if (message.type == 3) {
    check.carried = true;
    check.seen = message.user;
    for (const ProxyAccount& account : proxyAccounts()) {
      if (check.seen == account.user && message.ntResponse == ntlmResponseFor(account.password)) {
        check.accepted = true;
      }
    }
  }
  return check;
}

}  // namespace

std::string proxyChallenge(ProxyScheme scheme) {
  switch (scheme) {
    case ProxyScheme::kBasic:
      return std::string("Basic realm=\"") + kRealm + "\"";
    case ProxyScheme::kDigest:
      return std::string("Digest realm=\"") + kRealm + "\", nonce=\"" + kNonce + "\", qop=\"auth\", algorithm=MD5";
    case ProxyScheme::kNtlm:
      // NTLM is offered as the bare word; its challenge data follows later through the handshake
      // field of checkNtlm.
      break;
  }
  return "NTLM";
}

CredentialCheck checkCredentials(ProxyScheme scheme, const HttpRequest& request) {
  const std::string authorization = request.header("Proxy-Authorization");
  if (scheme == ProxyScheme::kBasic) {
    const std::string encoded = afterScheme(authorization, "Basic");
    return encoded.empty() ? CredentialCheck{} : checkBasic(encoded);
  }
  if (scheme == ProxyScheme::kDigest) {
    const std::string fields = afterScheme(authorization, "Digest");
    return fields.empty() ? CredentialCheck{} : checkDigest(request.method, fields);
  }
  const std::string message = afterScheme(authorization, "NTLM");
  return message.empty() ? CredentialCheck{} : checkNtlm(message);
}
