#include "send_floor.h"

#include <openssl/rand.h>
#include <openssl/rsa.h>
#include <zlib.h>

#include <climits>
#include <stdexcept>

#include "support/document_text.h"

namespace {

// A fixed made-up session key: the floor pays for the cipher, not the key.
const unsigned char kFloorKey[24] = {0x3a, 0x91, 0x5c, 0x07, 0xe2, 0x48, 0xbd, 0x16, 0x70, 0xcf, 0x29, 0x84,
                                     0x5e, 0xa3, 0x0b, 0xf6, 0x61, 0x9d, 0x32, 0xc8, 0x15, 0x7a, 0xe4, 0x4f};
constexpr int kGzipWindowBits = 31;
constexpr int kMemLevel = 8;
constexpr int kIvBytes = 8;

[[noreturn]] void fail(const char* step) { throw std::runtime_error(std::string("send floor: ") + step + " failed"); }

int intLength(std::size_t bytes) {
  if (bytes > static_cast<std::size_t>(INT_MAX) / 2) {
    fail("a part too large for one call");
  }
  return static_cast<int>(bytes);
}

// One deflate stream for each thread, reset for each part: the same bytes
// as a fresh stream, without setting up its 256 KiB of state every time.
class ReusedDeflate {
 public:
  ReusedDeflate() {
    ready_ = deflateInit2(&stream_, Z_BEST_COMPRESSION, Z_DEFLATED, kGzipWindowBits, kMemLevel, Z_DEFAULT_STRATEGY) ==
             Z_OK;
  }
  ReusedDeflate(const ReusedDeflate&) = delete;
  ReusedDeflate& operator=(const ReusedDeflate&) = delete;
  ~ReusedDeflate() {
    if (ready_) {
      deflateEnd(&stream_);
    }
  }
  z_stream* reset() { return ready_ && deflateReset(&stream_) == Z_OK ? &stream_ : nullptr; }

 private:
  z_stream stream_{};
  bool ready_ = false;
};

// One gzip member in one buffer of deflateBound bytes.
RawBlock deflated(const std::string& text, std::size_t* size) {
  thread_local ReusedDeflate reused;
  z_stream* stream = reused.reset();
  if (stream == nullptr) {
    fail("deflateInit2");
  }
  const uLong bound = deflateBound(stream, static_cast<uLong>(text.size()));
  RawBlock out = rawBlock(bound);
  stream->next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  stream->avail_in = static_cast<uInt>(text.size());
  stream->next_out = out.get();
  stream->avail_out = static_cast<uInt>(bound);
  const int result = deflate(stream, Z_FINISH);
  *size = stream->total_out;
  if (result != Z_STREAM_END) {
    fail("deflate");
  }
  return out;
}

RawBlock encrypted(const BareCrypto& crypto, const unsigned char* data, std::size_t size, std::size_t* outSize) {
  unsigned char iv[kIvBytes];
  if (RAND_bytes(iv, kIvBytes) != 1) {
    fail("RAND_bytes");
  }
  const peer::CipherContext context(EVP_CIPHER_CTX_new());
  RawBlock out = rawBlock(size + kIvBytes);
  int written = 0;
  int last = 0;
  if (!context || EVP_EncryptInit_ex2(context.get(), crypto.cipher.get(), kFloorKey, iv, nullptr) != 1 ||
      EVP_EncryptUpdate(context.get(), out.get(), &written, data, intLength(size)) != 1 ||
      EVP_EncryptFinal_ex(context.get(), out.get() + written, &last) != 1) {
    fail("DES-EDE3-CBC encryption");
  }
  *outSize = static_cast<std::size_t>(written + last);
  return out;
}

// Base64 in lines of 64 characters, as EVP_EncodeUpdate writes them.
std::size_t base64Lines(const unsigned char* data, std::size_t size) {
  const peer::EncodeContext context(EVP_ENCODE_CTX_new());
  if (!context) {
    fail("EVP_ENCODE_CTX_new");
  }
  const int length = intLength(size);
  RawBlock out = rawBlock(static_cast<std::size_t>(EVP_ENCODE_LENGTH(length)));
  EVP_EncodeInit(context.get());
  int written = 0;
  int last = 0;
  if (EVP_EncodeUpdate(context.get(), out.get(), &written, data, length) != 1) {
    fail("EVP_EncodeUpdate");
  }
  EVP_EncodeFinal(context.get(), out.get() + written, &last);
  return static_cast<std::size_t>(written + last);
}

void wrapKey(const BareCrypto& crypto) {
  const peer::KeyContext context(EVP_PKEY_CTX_new(crypto.recipientKey.get(), nullptr));
  unsigned char wrapped[512];
  std::size_t length = sizeof wrapped;
  if (!context || EVP_PKEY_encrypt_init(context.get()) <= 0 ||
      EVP_PKEY_CTX_set_rsa_padding(context.get(), RSA_PKCS1_PADDING) <= 0 ||
      EVP_PKEY_encrypt(context.get(), wrapped, &length, kFloorKey, sizeof kFloorKey) <= 0) {
    fail("RSA encryption of the key");
  }
}

std::size_t sealPart(const BareCrypto& crypto, const std::string& text, std::size_t* deflatedSize) {
  const RawBlock member = deflated(text, deflatedSize);
  std::size_t cipherSize = 0;
  const RawBlock cipherText = encrypted(crypto, member.get(), *deflatedSize, &cipherSize);
  wrapKey(crypto);
  return base64Lines(cipherText.get(), cipherSize);
}

}  // namespace

SendParts sendPartsOf(const std::string& transferDocument) {
  return SendParts{elementContent(transferDocument, "DatenLieferant"),
                   elementContent(transferDocument, "TransportSchluessel"),
                   elementContent(transferDocument, "DatenTeil")};
}

SendFloorResult sendFloor(const BareCrypto& crypto, const SendParts& parts) {
  SendFloorResult result;
  std::size_t ignored = 0;
  result.encodedBytes += sealPart(crypto, parts.supplier, &ignored);
  result.encodedBytes += sealPart(crypto, parts.transportKey, &ignored);
  result.encodedBytes += sealPart(crypto, parts.dataPart, &result.deflatedDataPart);
  return result;
}
