#include "answer_floor.h"

#include <openssl/pkcs7.h>
#include <zlib.h>

#include <climits>
#include <cstring>
#include <stdexcept>

namespace {

const char kStart[] = "<DatenTeil>";
const char kEnd[] = "</DatenTeil>";
constexpr std::size_t kStartLength = sizeof kStart - 1;
constexpr int kGzipWindowBits = 31;
constexpr int kBlockBytes = 8;

[[noreturn]] void fail(const char* step) { throw std::runtime_error(std::string("answer floor: ") + step + " failed"); }

RawBlock base64Decoded(const char* text, std::size_t length, std::size_t* size) {
  if (length > static_cast<std::size_t>(INT_MAX)) {
    fail("a data part too large for one call");
  }
  const peer::EncodeContext context(EVP_ENCODE_CTX_new());
  RawBlock out = rawBlock(length / 4 * 3 + 3);
  int written = 0;
  int last = 0;
  if (!context) {
    fail("EVP_ENCODE_CTX_new");
  }
  EVP_DecodeInit(context.get());
  if (EVP_DecodeUpdate(context.get(), out.get(), &written, reinterpret_cast<const unsigned char*>(text),
                       static_cast<int>(length)) < 0 ||
      EVP_DecodeFinal(context.get(), out.get() + written, &last) != 1) {
    fail("Base64 decoding");
  }
  *size = static_cast<std::size_t>(written + last);
  return out;
}

RawBlock decrypted(const BareCrypto& crypto, PKCS7* p7, const unsigned char* key, std::size_t* size) {
  if (OBJ_obj2nid(p7->type) != NID_pkcs7_encrypted || p7->d.encrypted == nullptr) {
    fail("finding encrypted data");
  }
  const PKCS7_ENC_CONTENT* content = p7->d.encrypted->enc_data;
  const ASN1_TYPE* parameter = content->algorithm->parameter;
  if (content->enc_data == nullptr || parameter == nullptr || parameter->type != V_ASN1_OCTET_STRING ||
      parameter->value.octet_string->length != kBlockBytes) {
    fail("finding the content and its IV");
  }
  const peer::CipherContext context(EVP_CIPHER_CTX_new());
  RawBlock out = rawBlock(static_cast<std::size_t>(content->enc_data->length) + kBlockBytes);
  int written = 0;
  int last = 0;
  if (!context ||
      EVP_DecryptInit_ex2(context.get(), crypto.cipher.get(), key, parameter->value.octet_string->data, nullptr) != 1 ||
      EVP_DecryptUpdate(context.get(), out.get(), &written, content->enc_data->data, content->enc_data->length) != 1 ||
      EVP_DecryptFinal_ex(context.get(), out.get() + written, &last) != 1) {
    fail("DES-EDE3-CBC decryption");
  }
  *size = static_cast<std::size_t>(written + last);
  return out;
}

// Inflates one gzip member into one buffer of its ISIZE plus one byte.
RawBlock inflated(const unsigned char* member, std::size_t size, std::size_t* textSize) {
  if (size < 18) {
    fail("finding the gzip trailer");
  }
  const unsigned char* trailer = member + size - 4;
  const std::size_t isize = static_cast<std::size_t>(trailer[0]) | static_cast<std::size_t>(trailer[1]) << 8 |
                            static_cast<std::size_t>(trailer[2]) << 16 | static_cast<std::size_t>(trailer[3]) << 24;
  RawBlock out = rawBlock(isize + 1);
  z_stream stream{};
  if (inflateInit2(&stream, kGzipWindowBits) != Z_OK) {
    fail("inflateInit2");
  }
  stream.next_in = const_cast<Bytef*>(member);
  stream.avail_in = static_cast<uInt>(size);
  stream.next_out = out.get();
  stream.avail_out = static_cast<uInt>(isize + 1);
  const int result = inflate(&stream, Z_FINISH);
  *textSize = stream.total_out;
  inflateEnd(&stream);
  if (result != Z_STREAM_END) {
    fail("inflate");
  }
  return out;
}

}  // namespace

std::string answerFloor(const BareCrypto& crypto, const std::string& answer, const unsigned char* key) {
  const std::size_t open = answer.find(kStart);
  const std::size_t close = open == std::string::npos ? open : answer.find(kEnd, open + kStartLength);
  if (close == std::string::npos) {
    fail("finding the data part");
  }
  const std::size_t partBegin = open + kStartLength;

  std::size_t derSize = 0;
  const RawBlock der = base64Decoded(answer.data() + partBegin, close - partBegin, &derSize);
  const unsigned char* cursor = der.get();
  const peer::Pkcs7 p7(d2i_PKCS7(nullptr, &cursor, static_cast<long>(derSize)));
  if (!p7) {
    fail("d2i_PKCS7");
  }
  std::size_t memberSize = 0;
  const RawBlock member = decrypted(crypto, p7.get(), key, &memberSize);
  std::size_t textSize = 0;
  const RawBlock text = inflated(member.get(), memberSize, &textSize);

  std::string document;
  document.reserve(partBegin + textSize + (answer.size() - close));
  document.append(answer, 0, partBegin);
  document.append(reinterpret_cast<const char*>(text.get()), textSize);
  document.append(answer, close, std::string::npos);
  return document;
}
