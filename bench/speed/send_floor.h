#pragma once

#include <cstddef>
#include <string>

#include "bare_crypto.h"

// The three confidential contents of a transfer document, as MakeVarnekXML
// encrypts them: data supplier, transport key and data part.
struct SendParts {
  std::string supplier;
  std::string transportKey;
  std::string dataPart;
};
// Throws std::runtime_error when a marker is missing.
SendParts sendPartsOf(const std::string& transferDocument);

// What one floor run made: the Base64 bytes of the three parts, and the
// size of the data part's gzip member (for the compression ratio).
struct SendFloorResult {
  std::size_t encodedBytes = 0;
  std::size_t deflatedDataPart = 0;
};

// The bare work of a sending on the same bytes: for each part, deflate
// (level 9, gzip wrapper, memLevel 8; one stream reset for each part) into
// one buffer of deflateBound,
// DES-EDE3-CBC under a fixed key and a random IV, Base64 in lines of 64;
// and for each part one RSA PKCS#1 v1.5 encryption of the 24-byte key for
// the recipient. Throws std::runtime_error when a step fails.
SendFloorResult sendFloor(const BareCrypto& crypto, const SendParts& parts);
