/*
 * Runs the openssl and gzip command-line tools through the shell and returns or parses what they
 * print. The exported helpers all go through tool, which turns a non-zero exit code into an
 * exception, so none of them checks results itself. Data reaches the tools in files, and
 * intermediate ones stay beside the target under an added suffix. Paths and names enter the
 * commands unquoted, so they must not contain blanks or shell characters.
 */
#include "transportkey/openssl_tool.h"

#include <algorithm>
#include <sstream>
#include <stdexcept>

#include "support/files.h"

std::string tool(const std::string& command) {
  std::string output;
  if (runCommand(command, &output) != 0) {
    throw std::runtime_error("failed: " + command);
  }
  return output;
}

std::string derFromBase64(const std::string& text, const std::string& derPath) {
  writeFile(derPath + ".b64", text);
  tool("openssl base64 -d -in " + derPath + ".b64 -out " + derPath);
  return readFile(derPath);
}

std::string base64OfFile(const std::string& path, bool oneLine) {
  return tool("openssl base64 " + std::string(oneLine ? "-A " : "") + "-in " + path);
}

namespace {

// The type and value column of an `openssl asn1parse` line of a primitive,
// e.g. "OBJECT" for "... prim: OBJECT            :commonName".
std::string primitiveType(const std::string& line, std::string* value) {
  const size_t at = line.find("prim: ");
  if (at == std::string::npos) {
    return "";
  }
  const size_t typeStart = at + 6;
  const size_t typeEnd = line.find(' ', typeStart);
  // Searching from the type onwards skips the earlier colons of the line, such as the one in
  // "prim:".
  const size_t colon = line.find(':', typeStart);
  if (value != nullptr) {
    *value = colon == std::string::npos ? "" : line.substr(colon + 1);
  }
  // The type ends at the blank or the colon, whichever comes first. A missing one is npos, the
  // largest value, so std::min ignores it.
  return line.substr(typeStart, std::min(typeEnd, colon) - typeStart);
}

bool endsWith(const std::string& text, const std::string& end) {
  // The size comparison comes first because the subtraction would wrap around for a text shorter
  // than the ending.
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

}  // namespace

std::vector<std::pair<std::string, std::string>> nameAttributes(const std::string& derPath) {
  const std::string listing = tool("openssl asn1parse -inform DER -in " + derPath);
  // An attribute is an OBJECT line directly followed by a string line.
  std::vector<std::pair<std::string, std::string>> attributes;
  std::istringstream lines(listing);
  std::string line;
  std::string object;
  while (std::getline(lines, line)) {
    std::string value;
    const std::string type = primitiveType(line, &value);
    if (type == "OBJECT") {
      object = value;
      continue;
    }
    // OCTET STRING and BIT STRING do not match, since primitiveType cuts them at the blank.
    if (!object.empty() && endsWith(type, "STRING")) {
      attributes.emplace_back(object, type);
    }
    // Any other line breaks the pair, so the OBJECT of an algorithm followed by NULL is not taken
    // for an attribute.
    object.clear();
  }
  return attributes;
}

void writeGzipped(const std::string& content, const std::string& path) {
  writeFile(path + ".plain", content);
  // With -n gzip stores neither file name nor time, so equal content gives equal bytes.
  tool("gzip -n -c " + path + ".plain > " + path);
}

ToolKey makeToolKey(const std::string& folder, const std::string& name, int bits) {
  const std::string base = folder + "/" + name;
  ToolKey key;
  key.certificatePem = base + ".crt.pem";
  key.keyPem = base + ".key.pem";
  tool("openssl req -x509 -newkey rsa:" + std::to_string(bits) + " -nodes -subj /CN=" + name + " -days 2 -keyout " +
       key.keyPem + " -out " + key.certificatePem + " 2>/dev/null");
  tool("openssl x509 -in " + key.certificatePem + " -outform DER -out " + base + ".crt.der");
  // -traditional asks for the PKCS#1 form instead of PKCS#8.
  tool("openssl rsa -in " + key.keyPem + " -traditional -outform DER -out " + base + ".key.der 2>/dev/null");
  key.certificateText = base64OfFile(base + ".crt.der");
  key.keyText = base64OfFile(base + ".key.der");
  return key;
}
