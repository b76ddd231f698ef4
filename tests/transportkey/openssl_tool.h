#pragma once

#include <string>
#include <vector>

// The openssl and gzip command-line tools as independent peers of the
// library. Each helper throws std::runtime_error naming the command when a
// tool fails, which fails the test that called it.

// Runs a shell command and returns what it wrote to standard output.
std::string tool(const std::string& command);

// Decodes Base64 text with `openssl base64 -d` into the file `derPath`
// and returns the DER bytes.
std::string derFromBase64(const std::string& text, const std::string& derPath);

// Base64 of a file as `openssl base64` writes it: lines of 64 characters,
// or one line when `oneLine` is set.
std::string base64OfFile(const std::string& path, bool oneLine = false);

// The (object, string type) pairs of every name attribute in a DER
// certificate, in the order of `openssl asn1parse`: issuer, then subject.
std::vector<std::pair<std::string, std::string>> nameAttributes(const std::string& derPath);

// gzip -n of `content`, written to `path`.
void writeGzipped(const std::string& content, const std::string& path);

// A self-signed RSA certificate and its PKCS#1 private key made by the tool,
// as PEM files and as the Base64 texts the library takes.
struct ToolKey {
  std::string certificatePem;
  std::string keyPem;
  std::string certificateText;
  std::string keyText;
};
ToolKey makeToolKey(const std::string& folder, const std::string& name, int bits = 2048);
