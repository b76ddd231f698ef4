// The OpenSSL inside the library takes no configuration from the machine it
// runs on. A configuration that names a marker module as a provider is
// planted wherever OpenSSL could look for one: the file that OPENSSL_CONF
// names, and openssl.cnf in each folder compiled into the static
// libcrypto.a (configuration, engines, provider modules), with the marker
// module as the "legacy" provider in the modules folders as well. A program
// that files through the library, and has no OpenSSL of its own, must not
// load the marker; a program of the same libcrypto.a that asks for its
// configuration does load it, which shows that the planted files work.
#include <gtest/gtest.h>
#include <openssl/crypto.h>
#include <windows.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "child_program.h"
#include "host_servers.h"
#include "support/files.h"

namespace {

// The folders compiled into libcrypto.a, as this program (linked with the
// same library) reports them.
struct CompiledInFolder {
  const char* what;
  int info;
  bool modules;  // provider modules are looked up here by name
};
const CompiledInFolder kCompiledInFolders[] = {
    {"configuration folder (OPENSSLDIR)", OPENSSL_INFO_CONFIG_DIR, false},
    {"engines folder (ENGINESDIR)", OPENSSL_INFO_ENGINES_DIR, false},
    {"provider modules folder (MODULESDIR)", OPENSSL_INFO_MODULES_DIR, true},
};

// Loading it loads the marker module as the provider "marker", then the
// provider "legacy" from the modules folder, where the marker waits too.
const char kPlantedConfiguration[] =
    "openssl_conf = planted_init\n"
    "[planted_init]\n"
    "providers = planted_providers\n"
    "[planted_providers]\n"
    "marker = planted_marker\n"
    "legacy = planted_legacy\n"
    "[planted_marker]\n"
    "module = " MARKER_MODULE_PATH
    "\n"
    "activate = 1\n"
    "[planted_legacy]\n"
    "activate = 1\n";

// Files and folders put in place by the test under the names that OpenSSL
// opens them by, so that they mean to this process what they mean to the
// programs it starts in the same working folder (Windows puts a name that
// starts with a separator on the current drive; Wine takes one that starts
// with a slash as a path of the host). remove() takes them away again,
// newest first. An existing file is never replaced.
class Plantings {
 public:
  Plantings() = default;
  Plantings(const Plantings&) = delete;
  Plantings& operator=(const Plantings&) = delete;
  ~Plantings() { remove(); }

  void remove() {
    for (auto made = made_.rbegin(); made != made_.rend(); ++made) {
      if (made->second) {
        RemoveDirectoryA(made->first.c_str());
      } else {
        DeleteFileA(made->first.c_str());
      }
    }
    made_.clear();
  }

  // Makes the folder `name` and any missing folders above it; false with
  // the Windows error when that is not possible.
  bool folder(const std::string& name, DWORD* error) {
    for (size_t end = name.find_first_of("/\\", 1);; end = name.find_first_of("/\\", end + 1)) {
      const std::string part = name.substr(0, end);
      const bool driveOnly = part.size() == 2 && part[1] == ':';
      if (!driveOnly && GetFileAttributesA(part.c_str()) == INVALID_FILE_ATTRIBUTES) {
        if (!CreateDirectoryA(part.c_str(), nullptr)) {
          *error = GetLastError();
          return false;
        }
        made_.emplace_back(part, true);
      }
      if (end == std::string::npos) return true;
    }
  }

  // Copies `from` to the new file `to`; false when one is there already.
  bool copy(const std::string& from, const std::string& to) {
    if (!CopyFileA(from.c_str(), to.c_str(), TRUE)) return false;
    made_.emplace_back(to, false);
    return true;
  }

  // Writes a new file; false when one is there already or it cannot be made.
  bool file(const std::string& name, const std::string& content) {
    HANDLE file = CreateFileA(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    made_.emplace_back(name, false);
    DWORD written = 0;
    const BOOL wrote = WriteFile(file, content.data(), static_cast<DWORD>(content.size()), &written, nullptr);
    CloseHandle(file);
    return wrote && written == content.size();
  }

 private:
  std::vector<std::pair<std::string, bool>> made_;  // name, is a folder
};

class PlantedOpenSslConfiguration : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(std::filesystem::create_directory(environmentFolder_));
    ASSERT_TRUE(std::filesystem::create_directory(workFolder_));
    // The programs run in the work folder; relative names are planted from
    // there too.
    GetCurrentDirectoryA(MAX_PATH, previousFolder_);
    ASSERT_TRUE(SetCurrentDirectoryA(windowsPath(workFolder_).c_str()));
    plantIn(windowsPath(environmentFolder_), "the folder of OPENSSL_CONF, OPENSSL_MODULES and OPENSSL_ENGINES", true);
    for (const CompiledInFolder& compiled : kCompiledInFolders) {
      const char* compiledIn = OPENSSL_info(compiled.info);
      ASSERT_NE(compiledIn, nullptr) << compiled.what;
      // As OpenSSL names the folder, and with backslashes, as its module
      // loader writes it: the same folder on Windows, but Wine takes a name
      // that starts with a slash as a path of the host and one that starts
      // with a backslash as a path on the current drive.
      std::vector<std::string> spellings = {compiledIn};
      if (windowsPath(compiledIn) != compiledIn) spellings.push_back(windowsPath(compiledIn));
      for (const std::string& name : spellings) {
        if (name != compiledIn && GetFileAttributesA((name + "\\openssl.cnf").c_str()) != INVALID_FILE_ATTRIBUTES) {
          continue;  // the same folder as the other spelling
        }
        SCOPED_TRACE(std::string(compiled.what) + " \"" + name + "\"");
        DWORD error = 0;
        if (!plantings_.folder(name, &error)) {
          // A name that no folder can have (< and > are reserved on Windows)
          // leaves nothing for OpenSSL to find there.
          EXPECT_EQ(GetFileAttributesA((name + "/openssl.cnf").c_str()), INVALID_FILE_ATTRIBUTES);
          std::printf("%s \"%s\" cannot be made (error %lu): nothing to plant there\n", compiled.what, name.c_str(),
                      error);
          break;
        }
        plantIn(name, compiled.what, compiled.modules);
        configurationFolderPlanted_ = configurationFolderPlanted_ || compiled.info == OPENSSL_INFO_CONFIG_DIR;
      }
    }
  }

  void TearDown() override {
    plantings_.remove();
    SetCurrentDirectoryA(previousFolder_);
  }

  void plantIn(const std::string& folder, const std::string& what, bool modules) {
    EXPECT_TRUE(plantings_.file(folder + "/openssl.cnf", kPlantedConfiguration))
        << what << ": openssl.cnf exists already";
    if (modules) {
      EXPECT_TRUE(plantings_.copy(windowsPath(MARKER_MODULE_PATH), folder + "/legacy.dll"))
          << what << ": legacy.dll exists already";
    }
  }

  // The environment of a program run here: OpenSSL's variables name the
  // planted folder (or, without `variables`, are not set), and
  // TOLMA_TEST_MARKER the file the marker module writes to.
  std::vector<std::pair<std::string, std::string>> environment(const std::string& marker, bool variables) {
    const std::string folder = windowsPath(environmentFolder_);
    return {{"OPENSSL_CONF", variables ? folder + "\\openssl.cnf" : ""},
            {"OPENSSL_MODULES", variables ? folder : ""},
            {"OPENSSL_ENGINES", variables ? folder : ""},
            {"TOLMA_TEST_MARKER", windowsPath(marker)}};
  }

  TempDir dir_;
  const std::string environmentFolder_ = dir_.file("environment");
  const std::string workFolder_ = dir_.file("work");
  char previousFolder_[MAX_PATH] = {};
  Plantings plantings_;
  bool configurationFolderPlanted_ = false;
};

// OpenSSL takes its configuration file and modules from the folders its
// variables name, or when they are not set, from the compiled-in folders; a
// program is run once each way.
struct ConfigurationSource {
  const char* what;
  bool variables;
  const char* marker;
};
const ConfigurationSource kConfigurationSources[] = {
    {"OPENSSL_CONF, OPENSSL_MODULES and OPENSSL_ENGINES name the planted folder", true, "marker-variables.txt"},
    {"no OpenSSL variables: the compiled-in folders", false, "marker-compiled-in.txt"},
};

TEST_F(PlantedOpenSslConfiguration, IsNotReadByTheLibrary) {
  const HostServer service = clearingService();
  for (const ConfigurationSource& source : kConfigurationSources) {
    SCOPED_TRACE(source.what);
    const std::string marker = dir_.file(source.marker);
    const ProgramOutcome filing = runProgram({WHOLE_FILING_PATH, TOLMA_DLL_PATH, service.host, service.portText()},
                                             environment(marker, source.variables), workFolder_);
    EXPECT_TRUE(filing.finished);
    EXPECT_EQ(filing.exitCode, 0u) << filing.output;
    EXPECT_EQ(GetFileAttributesA(windowsPath(marker).c_str()), INVALID_FILE_ATTRIBUTES)
        << "the library loaded the marker module as:\n"
        << readFile(marker);
  }
}

// The planted set-up works: OpenSSL reads it when asked to, wherever it
// could be planted.
TEST_F(PlantedOpenSslConfiguration, IsReadByAProgramThatAsksForIt) {
  for (const ConfigurationSource& source : kConfigurationSources) {
    if (!source.variables && !configurationFolderPlanted_) {
      continue;
    }
    SCOPED_TRACE(source.what);
    const std::string marker = dir_.file(source.marker);
    const ProgramOutcome loaded = runProgram({CONFIG_LOADER_PATH}, environment(marker, source.variables), workFolder_);
    EXPECT_TRUE(loaded.finished);
    EXPECT_NE(readFile(marker).find("marker_module.dll"), std::string::npos)
        << "the program that loads its configuration did not load the marker module: " << loaded.output;
  }
}

}  // namespace
