#include "answer_floor.h"

#include <openssl/pkcs7.h>

#include <stdexcept>

#include "floor_steps.h"

namespace {

const char kFloor[] = "answer";
constexpr int kBlockBytes = 8;

[[noreturn]] void fail(const char* step) { throw std::runtime_error(std::string("answer floor: ") + step + " failed"); }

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

}  // namespace

std::string answerFloor(const BareCrypto& crypto, const std::string& answer, const unsigned char* key) {
  std::size_t begin = 0;
  std::size_t end = 0;
  findPart(kFloor, answer, "<DatenTeil>", "</DatenTeil>", &begin, &end);
  std::size_t derSize = 0;
  const RawBlock der = base64Decoded(kFloor, answer.data() + begin, end - begin, &derSize);
  const unsigned char* cursor = der.get();
  const peer::Pkcs7 p7(d2i_PKCS7(nullptr, &cursor, static_cast<long>(derSize)));
  if (!p7) {
    fail("d2i_PKCS7");
  }
  std::size_t memberSize = 0;
  const RawBlock member = decrypted(crypto, p7.get(), key, &memberSize);
  std::size_t textSize = 0;
  const RawBlock text = inflated(kFloor, member.get(), memberSize, &textSize);
  return spliced(answer, begin, end, text.get(), textSize);
}
