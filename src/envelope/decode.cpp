#include "envelope/decode.h"

#include <openssl/evp.h>
#include <openssl/objects.h>

#include <cstdlib>
#include <limits>
#include <new>
#include <utility>

#include "codecs/base64.h"
#include "envelope/session_cipher.h"
#include "frame/error_catalogue.h"
#include "frame/malloc_block.h"
#include "frame/tolma_exception.h"
#include "frame/trace_log.h"
#include "openssl_base/openssl_errors.h"
#include "openssl_base/openssl_handles.h"

namespace {

[[noreturn]] void failWithEntry(Pkcs7Failure failure) {
  recordPkcs7Failure(failure);
  throwDecodeFailure();
}

[[noreturn]] void failParsing(int code, const char* traceLine) {
  if (traceLine != nullptr) {
    traceLog().write(0, "%s\n", traceLine);
  }
  throw TOLMAException(code, nullptr);
}

}  // namespace

openssl::BioChain encryptedDataDecode(PKCS7* p7, const unsigned char* key, int32_t keyLength) {
  const int type = OBJ_obj2nid(p7->type);
  registerSessionCipher();
  if (type != NID_pkcs7_encrypted) {
    failWithEntry(Pkcs7Failure::kDecodeUnsupportedContentType);
  }
  // Content and encrypted content are optional in the syntax; a structure
  // without them carries nothing to decrypt.
  if (p7->d.encrypted == nullptr || p7->d.encrypted->enc_data == nullptr ||
      p7->d.encrypted->enc_data->algorithm == nullptr || p7->d.encrypted->enc_data->enc_data == nullptr) {
    throw TOLMAException(status_code::kDecryptFailed, nullptr);
  }
  X509_ALGOR* algorithm = p7->d.encrypted->enc_data->algorithm;
  ASN1_OCTET_STRING* content = p7->d.encrypted->enc_data->enc_data;

  // The session cipher is the one registered under its name, fetched once
  // per process; it is taken as fetched, so that its decoding does not
  // depend on OpenSSL's name table, which an allocation failure in its first
  // use leaves unusable for good. Any other cipher is looked up by name and
  // fetched by the context as the table's entry leads it.
  const int cipherNid = OBJ_obj2nid(algorithm->algorithm);
  const EVP_CIPHER* cipher = nullptr;
  if (cipherNid == NID_des_ede3_cbc) {
    cipher = sessionCipher();
    if (cipher == nullptr) {
      throw std::bad_alloc();  // only an exhausted heap or a broken OpenSSL keeps it from being fetched
    }
  } else {
    cipher = EVP_get_cipherbyname(OBJ_nid2sn(cipherNid));
    if (cipher == nullptr) {
      failWithEntry(Pkcs7Failure::kDecodeUnsupportedCipherType);
    }
  }

  openssl::BioChain filter(BIO_new(BIO_f_cipher()));
  if (!filter) {
    // Only an exhausted heap keeps OpenSSL from making a filter of its own
    // kind, whether or not it recorded that: 291, after the usual entry.
    recordPkcs7Failure(Pkcs7Failure::kDecodeBioLibrary);
    throw std::bad_alloc();
  }
  EVP_CIPHER_CTX* context = nullptr;
  BIO_get_cipher_ctx(filter.get(), &context);
  // OpenSSL knows some ciphers by name whose implementation is not loaded
  // (RC2, single DES and others of the legacy provider): refuse them here,
  // as a context without a cipher must not reach the parameter decoding.
  if (context == nullptr || EVP_CipherInit_ex(context, cipher, nullptr, nullptr, nullptr, 0) != 1) {
    filter.reset();
    failWithEntry(Pkcs7Failure::kDecodeUnsupportedCipherType);
  }
  // OpenSSL 3 may report a failure with 0 as well as with a negative result.
  if (EVP_CIPHER_asn1_to_param(context, algorithm->parameter) <= 0) {
    filter.reset();
    throwDecodeFailure();
  }
  if (keyLength != EVP_CIPHER_CTX_get_key_length(context) && EVP_CIPHER_CTX_set_key_length(context, keyLength) <= 0) {
    filter.reset();
    failWithEntry(Pkcs7Failure::kDecodeWrongKeyLength);
  }
  // Without the key the stream would decrypt under none; without its source
  // it would read as empty: neither may pass for a decryption.
  if (EVP_CipherInit_ex(context, nullptr, nullptr, key, nullptr, 0) != 1) {
    filter.reset();
    throwDecodeFailure();
  }

  openssl::BioChain source(content->length > 0 ? BIO_new_mem_buf(content->data, content->length)
                                               : BIO_new(BIO_s_mem()));
  if (!source) {
    throw std::bad_alloc();
  }
  if (content->length <= 0) {
    BIO_set_mem_eof_return(source.get(), 0);
  }
  BIO_push(filter.get(), source.release());
  return filter;
}

openssl::Pkcs7 pkcs7FromBase64(const char* text, size_t length, Pkcs7ParseTrace trace) {
  MallocBlock bytes;
  int32_t count = 0;
  if (length > static_cast<size_t>(std::numeric_limits<int32_t>::max()) ||
      !decodeBase64(text, static_cast<int32_t>(length), &bytes, &count)) {
    failParsing(status_code::kBase64Failed, trace.notBase64);
  }
  const unsigned char* cursor = bytes.get();
  openssl::Pkcs7 p7(d2i_PKCS7(nullptr, &cursor, count));
  if (!p7) {
    throwIfOpenSslHeapExhausted();
    failParsing(status_code::kPkcs7Failed, trace.notPkcs7);
  }
  return p7;
}

DecryptedRead readDecryptedMember(BIO* stream, uint32_t front, uint32_t back, FramedText* plain) {
  *plain = FramedText{};
  const long pending = BIO_ctrl(stream, BIO_CTRL_PENDING, 0, nullptr);
  if (pending < 0 || pending >= std::numeric_limits<int>::max()) {
    return DecryptedRead::kBadPadding;
  }
  // Decryption yields at most as many bytes as are encrypted; the spare byte
  // lets the last read see the end of the data. Where nothing is encrypted,
  // nothing is read: the empty member then fails as cut short.
  const size_t capacity = static_cast<size_t>(pending) + 1;
  const MallocBlock buffer(static_cast<unsigned char*>(std::malloc(capacity)));
  if (!buffer) {
    throw std::bad_alloc();
  }
  size_t used = 0;
  int got = 0;
  while (pending > 0 && used < capacity) {
    got = BIO_read(stream, buffer.get() + used, static_cast<int>(capacity - used));
    if (got <= 0) {
      break;
    }
    used += static_cast<size_t>(got);
  }
  BIO* cipher = BIO_find_type(stream, BIO_TYPE_CIPHER);
  if (got < 0 || cipher == nullptr || BIO_get_cipher_status(cipher) != 1) {
    return DecryptedRead::kBadPadding;
  }
  bool intact = false;
  FramedText decompressed = gunzipFramed(buffer.get(), static_cast<uint32_t>(used), front, back, &intact);
  if (!intact) {
    return DecryptedRead::kBadMember;
  }
  *plain = std::move(decompressed);
  return DecryptedRead::kDone;
}
