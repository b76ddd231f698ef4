#pragma once

#include <string>

// NTLM as a proxy speaks it, with NTLM (version 1) responses: the
// challenge message, and the reading and checking of the client's answer.

// The base64 challenge message (type 2) with the proxy's fixed challenge.
std::string ntlmChallengeMessage();

// What an NTLM message of the client (type 1 or 3) holds.
struct NtlmMessage {
  int type = 0;
  // Type 3: "DOMAIN\user" or "user" as ISO-8859-1 bytes, and the NT response.
  std::string user;
  std::string ntResponse;
};
// Reads a base64 NTLM message; type 0 when it is none.
NtlmMessage readNtlmMessage(const std::string& base64);

// The NT response to the fixed challenge for `password` (ISO-8859-1).
std::string ntlmResponseFor(const std::string& password);
