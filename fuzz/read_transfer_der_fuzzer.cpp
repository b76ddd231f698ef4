// NivraReadTransferXML reaching the PKCS#7 parser, the decryption stream and
// gunzip. The first byte picks what the rest is:
//   0: DER, Base64-encoded into the data part (d2i_PKCS7, encryptedDataDecode);
//   1: the gzip member, encrypted here with the session key and a valid padding;
//   2: plain text, gzipped and encrypted here: the call must give it back;
//   3: encrypted data built here with a fuzzed algorithm identifier (any
//      object known to OpenSSL), fuzzed parameters and content, the content
//      encrypted with that cipher when it is one and asked for.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include <openssl/asn1t.h>
#include <openssl/objects.h>
#include <openssl/pkcs7.h>

#include "frame/status.h"
#include "fuzz_support.h"
#include "support/openssl_owners.h"
#include "transfer/read_transfer_xml.h"

namespace {
const std::string kHead =
    "<?xml version=\"1.0\" encoding=\"ISO-8859-15\"?><Varnek><TransferHeader><RC><Rueckgabe><Code>0</Code>"
    "</Rueckgabe></RC></TransferHeader><DatenTeil>";
const std::string kTail = "</DatenTeil></Varnek>\n";
const unsigned char kIv[8] = {0x10, 0x32, 0x54, 0x76, 0x98, 0xba, 0xdc, 0xfe};

// Mode 3. Layout: NID (2 bytes), parameter shape, parameter length, content
// shape, then the parameter bytes and the content bytes.
std::string fuzzedAlgorithmDer(const std::string& in) {
  if (in.size() < 5) return std::string();
  const int nid = (static_cast<unsigned char>(in[0]) << 8 | static_cast<unsigned char>(in[1])) % 1300;
  const int paramShape = static_cast<unsigned char>(in[2]) % 6;
  const size_t paramLength = std::min<size_t>(static_cast<unsigned char>(in[3]) % 40, in.size() - 5);
  const int contentShape = static_cast<unsigned char>(in[4]) % 4;
  const std::string param = in.substr(5, paramLength);
  std::string content = in.substr(5 + paramLength);
  ASN1_OBJECT* object = OBJ_nid2obj(nid);
  if (object == nullptr || OBJ_length(object) == 0) return std::string();

  ASN1_TYPE* parameter = nullptr;
  switch (paramShape) {
    case 0:  // absent
      break;
    case 1: {  // OCTET STRING (an IV)
      ASN1_OCTET_STRING* octets = ASN1_OCTET_STRING_new();
      ASN1_OCTET_STRING_set(octets, reinterpret_cast<const unsigned char*>(param.data()),
                            static_cast<int>(param.size()));
      parameter = ASN1_TYPE_new();
      ASN1_TYPE_set(parameter, V_ASN1_OCTET_STRING, octets);
      break;
    }
    case 2:  // NULL
      parameter = ASN1_TYPE_new();
      ASN1_TYPE_set(parameter, V_ASN1_NULL, nullptr);
      break;
    case 3: {  // INTEGER
      parameter = ASN1_TYPE_new();
      ASN1_INTEGER* number = ASN1_INTEGER_new();
      ASN1_INTEGER_set(number, static_cast<long>(param.size()) * 7 - 20);
      ASN1_TYPE_set(parameter, V_ASN1_INTEGER, number);
      break;
    }
    default: {  // any DER the fuzzer gives (a SEQUENCE of GCM or RC2 parameters, ...)
      const unsigned char* cursor = reinterpret_cast<const unsigned char*>(param.data());
      parameter = d2i_ASN1_TYPE(nullptr, &cursor, static_cast<long>(param.size()));
      break;
    }
  }
  if (contentShape == 3) {
    // Encrypted with the cipher that the identifier names, when it has one.
    const EVP_CIPHER* cipher = EVP_get_cipherbyname(OBJ_nid2sn(nid));
    const peer::CipherContext ownedContext(EVP_CIPHER_CTX_new());
    EVP_CIPHER_CTX* context = ownedContext.get();
    unsigned char iv[EVP_MAX_IV_LENGTH] = {};
    std::memcpy(iv, param.data(), std::min<size_t>(param.size(), sizeof iv));
    std::string out(content.size() + 64, '\0');
    int written = 0;
    int last = 0;
    if (cipher != nullptr && EVP_EncryptInit_ex(context, cipher, nullptr, nullptr, nullptr) == 1 &&
        EVP_CIPHER_CTX_get_key_length(context) == fuzz::kSessionKeyLength &&
        EVP_EncryptInit_ex(context, nullptr, nullptr, fuzz::kSessionKey, iv) == 1 &&
        EVP_EncryptUpdate(context, reinterpret_cast<unsigned char*>(&out[0]), &written,
                          reinterpret_cast<const unsigned char*>(content.data()),
                          static_cast<int>(content.size())) == 1 &&
        EVP_EncryptFinal_ex(context, reinterpret_cast<unsigned char*>(&out[0]) + written, &last) == 1) {
      content = out.substr(0, static_cast<size_t>(written + last));
    }
  }

  const peer::Pkcs7 envelope(PKCS7_new());
  PKCS7* p7 = envelope.get();
  PKCS7_set_type(p7, NID_pkcs7_encrypted);
  PKCS7_ENC_CONTENT* encrypted = p7->d.encrypted->enc_data;
  ASN1_OBJECT_free(encrypted->algorithm->algorithm);
  encrypted->algorithm->algorithm = object;
  ASN1_TYPE_free(encrypted->algorithm->parameter);
  encrypted->algorithm->parameter = parameter;
  if (contentShape != 0) {  // 0: no encrypted content at all
    encrypted->enc_data = ASN1_OCTET_STRING_new();
    if (contentShape != 1)  // 1: empty
      ASN1_OCTET_STRING_set(encrypted->enc_data, reinterpret_cast<const unsigned char*>(content.data()),
                            static_cast<int>(content.size()));
  }
  unsigned char* der = nullptr;
  const int length = i2d_PKCS7(p7, &der);
  std::string result = length > 0 ? std::string(reinterpret_cast<const char*>(der), static_cast<size_t>(length)) : "";
  OPENSSL_free(der);
  return result;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::silenceStdout();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (64u << 10)) return 0;
  const int mode = data[0] % 4;
  const std::string rest = fuzz::bytes(data + 1, size - 1);
  std::string der;
  switch (mode) {
    case 0:
      der = rest;
      break;
    case 1:
      der = encryptedDataDer(rest, fuzz::kSessionKey, kIv);
      break;
    case 2:
      der = encryptedDataDer(gzipMember(rest), fuzz::kSessionKey, kIv);
      break;
    default:
      der = fuzzedAlgorithmDer(rest);
      if (der.empty()) return 0;
      break;
  }
  const std::string answer = kHead + toBase64Line(der) + kTail;

  int32_t code = -1;
  char message[512];
  int32_t length = sizeof message;
  const StatusArgs status{&code, message, &length};
  char* result = NivraReadTransferXML(status, answer.c_str(), fuzz::kSessionKey, fuzz::kSessionKeyLength);
  FUZZ_CHECK(result != nullptr);
  if (mode == 0 && der.empty()) {
    FUZZ_CHECK(code == 0 && answer == result);
  } else if (mode == 1) {
    bool complete = false;
    const std::string reference = gunzipFirstMember(rest, size_t{1} << 30, &complete);
    // A whole member is decoded; a corrupt or cut one is refused.
    FUZZ_CHECK(complete ? code == 0 : code == 275);
    if (complete) FUZZ_CHECK(kHead + fuzz::cText(reference) + kTail == result);
  } else if (mode == 2) {
    FUZZ_CHECK(code == 0);
    FUZZ_CHECK(kHead + fuzz::cText(rest) + kTail == result);
  }
  std::free(result);
  return 0;
}
