// Makes the stand-in for the clearing service's recipient certificate, in
// the form the library expects of the real one: X.509 version 1 (no version
// field), serial 0, md5WithRSAEncryption, issuer equal to subject, validity
// 2002-01-01 00:00:00 UTC to 9999-12-31 23:59:59 UTC as GeneralizedTime,
// RSA 2048 with exponent 65537, 988 bytes of DER. The subject's common name
// is padded until the DER comes out at exactly that size.
//
//   make_recipient_cert CERT.der KEY.pem
//
// The private key is for tests and the local clearing service only.

#include <openssl/asn1.h>
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "openssl_base/openssl_handles.h"

namespace {

constexpr int kWantedDerLength = 988;

struct GeneralizedTimeFree {
  void operator()(ASN1_GENERALIZEDTIME* time) const { ASN1_GENERALIZEDTIME_free(time); }
};

bool fail(const char* what) {
  std::fprintf(stderr, "make_recipient_cert: %s\n", what);
  ERR_print_errors_fp(stderr);
  return false;
}

bool setGeneralizedTime(X509* certificate, bool notBefore, const char* text) {
  std::unique_ptr<ASN1_GENERALIZEDTIME, GeneralizedTimeFree> time(ASN1_GENERALIZEDTIME_new());
  if (time == nullptr || ASN1_GENERALIZEDTIME_set_string(time.get(), text) != 1) {
    return false;
  }
  return (notBefore ? X509_set1_notBefore(certificate, time.get()) : X509_set1_notAfter(certificate, time.get())) == 1;
}

bool addEntry(X509_NAME* name, const char* field, const std::string& value) {
  return X509_NAME_add_entry_by_txt(name, field, MBSTRING_ASC, reinterpret_cast<const unsigned char*>(value.c_str()),
                                    -1, -1, 0) == 1;
}

// The certificate with a common name of `commonName`, signed with `key`.
openssl::Certificate makeCertificate(EVP_PKEY* key, const std::string& commonName) {
  openssl::Certificate certificate(X509_new());
  if (certificate == nullptr) {
    return nullptr;
  }
  X509* cert = certificate.get();
  // Version 1 is the default of a new X509 and is written without a version
  // field; the serial of a new X509 is 0.
  if (X509_set_version(cert, X509_VERSION_1) != 1 || ASN1_INTEGER_set(X509_get_serialNumber(cert), 0) != 1) {
    return nullptr;
  }
  X509_NAME* name = X509_get_subject_name(cert);
  if (!addEntry(name, "C", "DE") || !addEntry(name, "O", "Varnek Clearingstelle") ||
      !addEntry(name, "OU", "Nur fuer Tests und den lokalen Clearingdienst") || !addEntry(name, "CN", commonName) ||
      X509_set_issuer_name(cert, name) != 1) {
    return nullptr;
  }
  if (!setGeneralizedTime(cert, true, "20020101000000Z") || !setGeneralizedTime(cert, false, "99991231235959Z")) {
    return nullptr;
  }
  if (X509_set_pubkey(cert, key) != 1 || X509_sign(cert, key, EVP_md5()) <= 0) {
    return nullptr;
  }
  return certificate;
}

bool writeDer(X509* certificate, const char* path) {
  const int length = i2d_X509(certificate, nullptr);
  if (length <= 0) {
    return false;
  }
  std::vector<unsigned char> der(static_cast<size_t>(length));
  unsigned char* out = der.data();
  if (i2d_X509(certificate, &out) != length) {
    return false;
  }
  std::FILE* file = std::fopen(path, "wb");
  if (file == nullptr) {
    return false;
  }
  const bool written = std::fwrite(der.data(), 1, der.size(), file) == der.size();
  return std::fclose(file) == 0 && written;
}

bool writeKey(EVP_PKEY* key, const char* path) {
  openssl::BioChain file(BIO_new_file(path, "w"));
  return file != nullptr && PEM_write_bio_PrivateKey(file.get(), key, nullptr, nullptr, 0, nullptr, nullptr) == 1;
}

bool run(const char* certificatePath, const char* keyPath) {
  openssl::Pkey key(EVP_RSA_gen(2048));
  if (key == nullptr) {
    return fail("RSA key generation failed");
  }
  // Each character of the common name adds one byte to the issuer and one
  // to the subject.
  for (size_t length = 1; length <= 64; ++length) {
    std::string commonName = "Empfaengerzertifikat Stellvertreter, nicht fuer den Echtbetrieb";
    commonName.resize(length, '.');
    openssl::Certificate certificate = makeCertificate(key.get(), commonName);
    if (certificate == nullptr) {
      return fail("building the certificate failed");
    }
    const int derLength = i2d_X509(certificate.get(), nullptr);
    if (derLength == kWantedDerLength) {
      if (!writeDer(certificate.get(), certificatePath)) {
        return fail("writing the certificate failed");
      }
      if (!writeKey(key.get(), keyPath)) {
        return fail("writing the private key failed");
      }
      return true;
    }
  }
  return fail("no common name length gives 988 bytes of DER");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: make_recipient_cert CERT.der KEY.pem\n");
    return 2;
  }
  return run(argv[1], argv[2]) ? 0 : 1;
}
