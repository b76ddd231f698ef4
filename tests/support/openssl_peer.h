#pragma once

#include <string>
#include <vector>

// What the openssl command-line tool, as an independent peer, makes of one
// encrypted part with the stand-in recipient key certs/recipient-key.pem.
struct OpenedPart {
  bool base64Decoded = false;
  std::string der;            // the structure, Base64-decoded by openssl
  bool cmsDecrypted = false;  // openssl cms -decrypt accepted it
  bool smimeDecrypted = false;
  std::string cmsContent;  // what each of them decrypted: the gzip member
  std::string smimeContent;
  bool gunzipped = false;    // gzip -dc read the member to its end
  std::string text;          // the member's content
  std::string sessionKey;    // the encryptedKey, RSA-decrypted with pkeyutl
  std::string encryptedKey;  // the encryptedKey as it stands
  std::string structure;     // openssl asn1parse -i
  std::string printed;       // openssl cms -cmsout -print
};

OpenedPart openPart(const std::string& base64);

// One line of openssl asn1parse output, e.g.
// "  236:d=5  hl=4 l= 256 prim:      OCTET STRING      [HEX DUMP]:844D...".
struct Asn1Item {
  unsigned long offset = 0;
  int depth = 0;
  unsigned long header = 0;
  unsigned long length = 0;
  bool constructed = false;
  std::string what;  // "OCTET STRING      [HEX DUMP]:844D...", "OBJECT            :rsaEncryption"
};
std::vector<Asn1Item> asn1Items(const std::string& structure);
