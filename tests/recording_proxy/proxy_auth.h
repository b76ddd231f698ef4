#pragma once

#include <string>

#include "http_request.h"

enum class ProxyScheme { kBasic, kDigest, kNtlm };

// The Proxy-Authenticate value the proxy asks for credentials with.
std::string proxyChallenge(ProxyScheme scheme);

// What a request's Proxy-Authorization showed.
struct CredentialCheck {
  bool carried = false;   // it carried credentials of the scheme
  std::string seen;       // basic: "user:password" as sent; digest, ntlm: the user name
  bool accepted = false;  // they are those of one of proxyAccounts()
  // A step of a handshake (NTLM's negotiation): the Proxy-Authenticate value
  // to answer with, on the same connection.
  std::string handshake;
};
CredentialCheck checkCredentials(ProxyScheme scheme, const HttpRequest& request);
