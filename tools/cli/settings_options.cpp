#include "settings_options.h"

#include <cstdlib>

#include "input_files.h"
#include "key_files.h"
#include "platform_files.h"
#include "tool_errors.h"

namespace {

constexpr char kDefaultTargetPath[] = "/Varnek2/EMS";

bool isDigits(const std::string& text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

constexpr char kHostCharacters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.-_";

// The library speaks HTTP itself: a URL is not what the option takes.
void refuseScheme(const std::string& text, const std::string& option, const std::string& form) {
  if (text.find("://") != std::string::npos) {
    throw UsageError(option + " takes " + form + " without a scheme such as http://: the library speaks HTTP itself");
  }
}

// "HOST:PORT" into its two parts; throws UsageError naming the option and
// the form it takes.
void splitHostPort(const std::string& text, const std::string& option, const std::string& form, std::string* host,
                   std::string* port) {
  const size_t colon = text.find(':');
  if (colon == std::string::npos) {
    throw UsageError(option + " takes " + form);
  }
  if (text.find(':', colon + 1) != std::string::npos) {
    throw UsageError(option + " holds more than one colon, but takes " + form + " (an IPv6 address cannot be given)");
  }
  if (colon == 0) {
    throw UsageError(option + " needs a host before the colon: it takes " + form);
  }
  *host = text.substr(0, colon);
  *port = text.substr(colon + 1);
  if (host->find_first_not_of(kHostCharacters) != std::string::npos) {
    throw UsageError(option + ": the host may hold only letters, digits, '.', '-' and '_'");
  }
  if (!isDigits(*port) || port->size() > 5 || std::atoi(port->c_str()) < 1 || std::atoi(port->c_str()) > 65535) {
    throw UsageError(option + ": the port must be a number from 1 to 65535");
  }
}

std::string passwordFromFile(const std::string& path) {
  std::string content = readTextFile(path);
  const size_t end = content.find_last_not_of("\r\n");
  std::string password = end == std::string::npos ? std::string() : content.substr(0, end + 1);
  const bool oneLine = password.find_first_of("\r\n") == std::string::npos;
  wipeText(&content);
  if (password.empty()) {
    throw FileError(path + " holds no password");
  }
  if (!oneLine) {
    wipeText(&password);
    throw FileError(path + " holds more than one line; the password file holds the password alone");
  }
  return password;
}

std::string passwordFromEnvironment(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  if (value == nullptr || *value == '\0') {
    throw UsageError("the environment variable " + name + " of --proxy-password-env is not set or empty");
  }
  return value;
}

}  // namespace

std::vector<OptionSpec> settingsOptions() {
  return {
      {"--target", "HOST:PORT[/PATH]", "this server only (PATH: /Varnek2/EMS)"},
      {"--proxy", "HOST:PORT", "go through this HTTP proxy"},
      {"--proxy-user", "USER", "user name for the proxy"},
      {"--proxy-password-file", "FILE", "the proxy password: the one line of FILE"},
      {"--proxy-password-env", "NAME", "the proxy password: the environment variable NAME"},
      {"--trace", "FILE", "the library's trace to FILE (emptied first)"},
      {"--trace-level", "N", "0: calls (default); 9: also whole documents"},
  };
}

TransferSettings::~TransferSettings() {
  for (auto& pair : pairs_) {
    if (pair.first == "ProxyPwd") {
      wipeText(&pair.second);
    }
  }
}

TransferSettings readTransferSettings(const ParsedCommand& arguments) {
  const std::string* passwordFile = arguments.value("--proxy-password-file");
  const std::string* passwordVariable = arguments.value("--proxy-password-env");
  if (passwordFile != nullptr && passwordVariable != nullptr) {
    throw UsageError("give the proxy password by --proxy-password-file or by --proxy-password-env, not both");
  }
  if ((passwordFile != nullptr || passwordVariable != nullptr) && !arguments.has("--proxy-user")) {
    throw UsageError("a proxy password needs --proxy-user");
  }
  if (arguments.has("--proxy-user") && !arguments.has("--proxy")) {
    throw UsageError("--proxy-user needs --proxy");
  }
  if (arguments.has("--trace-level") && !arguments.has("--trace")) {
    throw UsageError("--trace-level needs --trace");
  }

  TransferSettings settings;
  if (const std::string* traceFile = arguments.value("--trace")) {
    if (traceFile->empty()) {
      throw UsageError("--trace needs a file name");
    }
    // The library opens the trace itself and goes on without it when it
    // cannot: a trace that was asked for is checked here.
    platform::OutputPlace place;
    std::string error;
    if (!platform::inspectOutput(*traceFile, &place, &error)) {
      throw FileError("cannot write the trace to " + *traceFile + ": " + error);
    }
    settings.add("TraceFile", *traceFile);
  }
  if (const std::string* level = arguments.value("--trace-level")) {
    if (!isDigits(*level) || level->size() > 3) {
      throw UsageError("--trace-level takes a number, e.g. 0 or 9");
    }
    settings.add("TraceLevel", *level);
  }
  if (const std::string* proxy = arguments.value("--proxy")) {
    std::string host;
    std::string port;
    refuseScheme(*proxy, "--proxy", "HOST:PORT");
    splitHostPort(*proxy, "--proxy", "HOST:PORT", &host, &port);
    settings.add("ProxyServer", host);
    settings.add("ProxyPort", port);
  }
  if (const std::string* user = arguments.value("--proxy-user")) {
    if (user->empty()) {
      throw UsageError("--proxy-user needs a user name");
    }
    settings.add("ProxyUser", *user);
  }
  if (passwordFile != nullptr || passwordVariable != nullptr) {
    std::string password = passwordFile != nullptr ? passwordFromFile(*passwordFile)
                                                   : passwordFromEnvironment(*passwordVariable);
    settings.add("ProxyPwd", password);
    wipeText(&password);
  }
  if (const std::string* target = arguments.value("--target")) {
    const std::string form = "HOST:PORT[/PATH]";
    refuseScheme(*target, "--target", form);
    const size_t slash = target->find('/');
    const std::string path = slash == std::string::npos ? kDefaultTargetPath : target->substr(slash);
    std::string host;
    std::string port;
    splitHostPort(target->substr(0, slash), "--target", form, &host, &port);
    for (const char character : path) {
      if (static_cast<unsigned char>(character) <= ' ' || character == '\x7f') {
        throw UsageError("--target: the path may not hold blanks or control characters");
      }
    }
    settings.add("TargetIP", host);
    settings.add("TargetPort", port);
    settings.add("TargetFile", path);
  }
  return settings;
}
