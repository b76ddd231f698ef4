#include "support/openssl_peer.h"

#include <cstdio>
#include <sstream>

#include "support/files.h"

namespace {

std::string quoted(const std::string& path) { return "'" + path + "'"; }

// The contents of the first 256-byte OCTET STRING: the encryptedKey of the
// one recipient.
std::string encryptedKeyOf(const std::string& der, const std::string& structure) {
  for (const Asn1Item& item : asn1Items(structure)) {
    if (item.length == 256 && !item.constructed && item.what.rfind("OCTET STRING", 0) == 0) {
      const size_t begin = item.offset + item.header;
      return begin + 256 <= der.size() ? der.substr(begin, 256) : std::string();
    }
  }
  return std::string();
}

}  // namespace

OpenedPart openPart(const std::string& base64) {
  OpenedPart part;
  TempDir dir;
  const std::string key = quoted(sourcePath("certs/recipient-key.pem"));
  const std::string der = quoted(dir.file("part.der"));
  writeFile(dir.file("part.b64"), base64 + "\n");
  part.base64Decoded =
      runCommand("openssl base64 -d -in " + quoted(dir.file("part.b64")) + " -out " + der + " 2>/dev/null") == 0;
  part.der = readFile(dir.file("part.der"));
  if (!part.base64Decoded || part.der.empty()) {
    part.base64Decoded = false;
    return part;
  }
  runCommand("openssl asn1parse -inform DER -i -in " + der + " 2>&1", &part.structure);
  runCommand("openssl cms -cmsout -print -inform DER -in " + der + " 2>&1", &part.printed);

  part.cmsDecrypted = runCommand("openssl cms -decrypt -inform DER -binary -in " + der + " -inkey " + key + " -out " +
                                 quoted(dir.file("cms.gz")) + " 2>/dev/null") == 0;
  part.cmsContent = readFile(dir.file("cms.gz"));
  part.smimeDecrypted = runCommand("openssl smime -decrypt -inform DER -binary -in " + der + " -inkey " + key +
                                   " -out " + quoted(dir.file("smime.gz")) + " 2>/dev/null") == 0;
  part.smimeContent = readFile(dir.file("smime.gz"));
  part.gunzipped = part.cmsDecrypted &&
                   runCommand("gzip -dc < " + quoted(dir.file("cms.gz")) + " 2>/dev/null", &part.text) == 0;

  part.encryptedKey = encryptedKeyOf(part.der, part.structure);
  if (!part.encryptedKey.empty()) {
    writeFile(dir.file("key.enc"), part.encryptedKey);
    runCommand("openssl pkeyutl -decrypt -inkey " + key + " -pkeyopt rsa_padding_mode:pkcs1 -in " +
               quoted(dir.file("key.enc")) + " -out " + quoted(dir.file("key.bin")) + " 2>/dev/null");
    part.sessionKey = readFile(dir.file("key.bin"));
  }
  return part;
}

std::vector<Asn1Item> asn1Items(const std::string& structure) {
  std::vector<Asn1Item> items;
  std::istringstream lines(structure);
  for (std::string line; std::getline(lines, line);) {
    Asn1Item item;
    if (std::sscanf(line.c_str(), " %lu:d=%d hl=%lu l=%lu", &item.offset, &item.depth, &item.header, &item.length) !=
        4) {
      continue;
    }
    const size_t kind = line.find("prim:") != std::string::npos ? line.find("prim:") : line.find("cons:");
    if (kind == std::string::npos) {
      continue;
    }
    item.constructed = line.compare(kind, 5, "cons:") == 0;
    const size_t what = line.find_first_not_of(' ', kind + 5);
    const size_t last = line.find_last_not_of(' ');
    item.what = what == std::string::npos ? std::string() : line.substr(what, last + 1 - what);
    items.push_back(item);
  }
  return items;
}
