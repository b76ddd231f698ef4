#pragma once

#include <memory>
#include <string>

// OpenSSL called directly, as the service and the transport-key peers do:
// the checks of what the library encrypts and the makers of what it
// decrypts, for test programs, fuzz targets and the speed program that
// cannot run the openssl tool or must check many parts fast. Apart from the
// library's sources on purpose, so that a fault there cannot hide here.

// Envelops `content` with DES-EDE3-CBC for the DER certificate; returns DER.
std::string envelopeFor(const std::string& content, const std::string& certificateDer);
// Envelops `content` in the same way but encrypts it as it stands, adding no
// padding: `content` fills whole 8-byte blocks, and its last block is what a
// reader takes for the padding.
std::string unpaddedEnvelopeFor(const std::string& content, const std::string& certificateDer);
// `bytes`, zero bytes up to the 8-byte block boundary and a padding block
// whose last byte is wrong (0 where 8 belongs), to be encrypted as it stands:
// padding removal fails, and the block it drops holds nothing of `bytes`.
std::string withBadPadding(const std::string& bytes);
// DER of PKCS#7 encrypted data (version 0, DES-EDE3-CBC with the 8-byte
// `iv`) of `content` under the 24-byte `key`, padded as the cipher pads:
// what the service makes of an answer's data part.
std::string encryptedDataDer(const std::string& content, const unsigned char* key, const unsigned char* iv);

// The private key and certificate of the recipient of enveloped data,
// read once.
class Recipient {
 public:
  // A PEM private key and a DER certificate; throws when either does not
  // parse.
  Recipient(const std::string& keyPem, const std::string& certificateDer);
  ~Recipient();
  Recipient(Recipient&&) noexcept;
  Recipient& operator=(Recipient&&) noexcept;

  struct Keys;
  const Keys& keys() const { return *keys_; }

 private:
  std::unique_ptr<Keys> keys_;
};

// The service's recipient as the project's test stand-in has it:
// certs/recipient-key.pem and certs/recipient.der of the source tree.
const Recipient& standInRecipient();

// What the recipient made of an encrypted part.
struct Opening {
  std::string problem;     // empty when the part opened
  std::string sessionKey;  // the 24-byte content key, once decrypted
  std::string text;        // the gzip member's content
};

// Opens the Base64 text of DER enveloped data as `recipient`, strictly: the
// Base64 as fromBase64 takes it; exactly one RecipientInfo, naming the
// recipient's certificate by issuer and serial number; a session key of 24
// bytes under RSA PKCS#1 v1.5; the content under DES-EDE3-CBC with an 8-byte
// IV and valid padding; and in it exactly one whole gzip member. Each step
// is checked on its own, so that `problem` names the first that fails (a
// wrong key shows as a bad key, not as garbage content).
Opening openAsRecipient(const std::string& base64, const Recipient& recipient = standInRecipient());
