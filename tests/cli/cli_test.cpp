#include "cli_test.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

const std::string kDataPart =
    "<Monatsbericht zeitraum=\"2026-11\"><Position nr=\"1\"><Bezeichnung>Ums\xe4tze zum Regelsatz</Bezeichnung>\r\n"
    "<Betrag>9160.47</Betrag></Position></Monatsbericht>";
const std::string kSupplierInDocument = "Gebr\xfc" "der K\xfchn &amp; S\xf6hne OHG";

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
  std::vector<std::string> options = {"--verfahren",     "Meldung",   "--datenart",    "Monatsbericht",
                                      "--vorgang",       "send-Auth", "--testmerker",  "482913706",
                                      "--herstellerid",  "48213",     "--datenlieferant",
                                      "Gebr\xc3\xbc" "der K\xc3\xbchn & S\xc3\xb6hne OHG"};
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
  return content.size() == 49 && content.back() == '\n' &&
         content.find_first_not_of("0123456789abcdef") == 48;
}
