/*
 * Makes documents encrypted for a transport key and opens them again with direct OpenSSL and zlib
 * calls. transportKeyDocument compresses, envelopes and Base64-encodes a text; decodeFloor undoes
 * these steps in reverse and puts the plain text back between the same tags. The key and
 * certificate it needs come from parseTransportKey, which is kept apart so that their parsing
 * stays out of the decoding time.
 */
#include "decode_floor.h"

#include <openssl/pkcs7.h>
#include <openssl/x509.h>

#include <climits>
#include <stdexcept>

#include "floor_steps.h"
#include "service_codec.h"
#include "support/base64.h"
#include "support/gzip.h"
#include "support/peer_crypto.h"

namespace {

const char kFloor[] = "decode";
const char kOpen[] = "<Nutzdaten>";
const char kClose[] = "</Nutzdaten>";

[[noreturn]] void fail(const std::string& step) { throw std::runtime_error("decode floor: " + step + " failed"); }

std::string base64Bytes(const std::string& text, const char* what) {
  std::string der;
  if (!decodeBase64Text(text, &der)) {
    fail(std::string("decoding the ") + what);
  }
  return der;
}

}  // namespace

std::string transportKeyDocument(const std::string& text, const std::string& certificateText) {
  const std::string payload = envelopeFor(gzipMember(text), base64Bytes(certificateText, "certificate text"));
  return std::string(
             "<?xml version=\"1.0\" encoding=\"ISO-8859-15\"?><Varnek><TransferHeader><Verfahren>Meldung"
             "</Verfahren><DatenArt>Bescheid</DatenArt></TransferHeader><DatenTeil>") +
         kOpen + toBase64Lines(payload) + kClose + "</DatenTeil></Varnek>";
}

ParsedTransportKey parseTransportKey(const TransportKeyTexts& texts) {
  const std::string certificate = base64Bytes(texts.certificate, "certificate text");
  const std::string key = base64Bytes(texts.privateKey, "private-key text");
  ParsedTransportKey parsed;
  const unsigned char* cursor = reinterpret_cast<const unsigned char*>(certificate.data());
  parsed.certificate.reset(d2i_X509(nullptr, &cursor, static_cast<long>(certificate.size())));
  // d2i_X509 has moved the cursor past the certificate, so it is set anew for the key.
  cursor = reinterpret_cast<const unsigned char*>(key.data());
  parsed.key.reset(d2i_PrivateKey(EVP_PKEY_RSA, nullptr, &cursor, static_cast<long>(key.size())));
  if (!parsed.certificate || !parsed.key) {
    fail("parsing the transport key");
  }
  return parsed;
}

std::string decodeFloor(const ParsedTransportKey& parsed, const std::string& document) {
  std::size_t begin = 0;
  std::size_t end = 0;
  findPart(kFloor, document, kOpen, kClose, &begin, &end);
  std::size_t derSize = 0;
  const RawBlock der = base64Decoded(kFloor, document.data() + begin, end - begin, &derSize);
  const unsigned char* cursor = der.get();
  const peer::Pkcs7 p7(d2i_PKCS7(nullptr, &cursor, static_cast<long>(derSize)));
  // The type is checked before the union member d.enveloped is read. The encrypted content is
  // optional in PKCS#7, hence the null check.
  if (!p7 || OBJ_obj2nid(p7->type) != NID_pkcs7_enveloped || p7->d.enveloped->enc_data->enc_data == nullptr) {
    fail("d2i_PKCS7 of enveloped data");
  }
  // Recovers the content key with the private key and returns a BIO that decrypts as it is read.
  // It reads from p7's content, so p7 is declared first and destroyed last.
  const peer::Bio stream(PKCS7_dataDecode(p7.get(), parsed.key.get(), nullptr, parsed.certificate.get()));
  if (!stream) {
    fail("PKCS7_dataDecode");
  }
  // The encrypted length is room enough: CBC padding adds 1 to 8 bytes, so the plain member is
  // shorter.
  const int length = p7->d.enveloped->enc_data->enc_data->length;
  RawBlock member = rawBlock(static_cast<std::size_t>(length) + 1);
  const int read = BIO_read(stream.get(), member.get(), length);
  if (read <= 0) {
    fail("BIO_read");
  }
  std::size_t textSize = 0;
  // A member cut short by the read would be caught here, because inflated demands a complete gzip
  // stream.
  const RawBlock text = inflated(kFloor, member.get(), static_cast<std::size_t>(read), &textSize);
  return spliced(document, begin, end, text.get(), textSize);
}
