#include "cli_test.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <stdexcept>

const std::string kDataPart =
    "<Monatsbericht zeitraum=\"2026-11\"><Position nr=\"1\"><Bezeichnung>Ums\xe4tze zum Regelsatz</Bezeichnung>\r\n"
    "<Betrag>9160.47</Betrag></Position></Monatsbericht>";
const std::string kSupplierInDocument = "Gebr\374der K\xfchn &amp; S\xf6hne OHG";

std::string CliTest::write(const std::string& name, const std::string& content) const {
  writeFile(path(name), content);
  return path(name);
}

std::string CliTest::writeDataFile(const std::string& name) const {
  return write(name, "<?xml version=\"1.0\" encoding=\"ISO-8859-15\"?>\n<Anmeldung><DatenTeil>" + kDataPart +
                         "</DatenTeil></Anmeldung>\n");
}

std::vector<std::string> CliTest::folderEntries() const {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::string> headerOptions(const std::string& option, const std::string& value) {
  std::vector<std::string> options = {
      "--verfahren",    "Meldung",   "--datenart",       "Monatsbericht",
      "--vorgang",      "send-Auth", "--testmerker",     "482913706",
      "--herstellerid", "48213",     "--datenlieferant", "Gebr\xc3\274der K\xc3\xbchn & S\xc3\xb6hne OHG"};
  for (size_t at = 0; at + 1 < options.size(); at += 2) {
    if (options[at] == option) {
      options[at + 1] = value;
    }
  }
  return options;
}

std::vector<std::string> joined(std::vector<std::string> first, const std::vector<std::string>& second) {
  first.insert(first.end(), second.begin(), second.end());
  return first;
}

bool exists(const std::string& path) {
  struct stat status {};
  return lstat(path.c_str(), &status) == 0;
}

unsigned permissions(const std::string& path) {
  struct stat status {};
  return stat(path.c_str(), &status) == 0 ? static_cast<unsigned>(status.st_mode & 07777) : 0u;
}

bool isSessionKeyFile(const std::string& content) {
  return content.size() == 49 && content.back() == '\n' && content.find_first_not_of("0123456789abcdef") == 48;
}

SilentListener::SilentListener() {
  socket_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (socket_ < 0 || bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(socket_, 16) != 0 || getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    throw std::runtime_error("cannot listen on 127.0.0.1");
  }
  port_ = ntohs(address.sin_port);
}

SilentListener::~SilentListener() { close(socket_); }

bool SilentListener::connected() const {
  const int connection = accept4(socket_, nullptr, nullptr, SOCK_CLOEXEC);
  if (connection < 0) {
    return false;
  }
  close(connection);
  return true;
}

bool isWholeDocument(const std::string& text) {
  return text.rfind("<?xml version=\"1.0\" encoding=\"ISO-8859-15\"?><Varnek ", 0) == 0 && text.size() >= 9 &&
         text.compare(text.size() - 9, 9, "</Varnek>") == 0;
}

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  for (size_t at = 0; at < text.size();) {
    const size_t end = text.find('\n', at);
    lines.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
    at = end == std::string::npos ? text.size() : end + 1;
  }
  return lines;
}
