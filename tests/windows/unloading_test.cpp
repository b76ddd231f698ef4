// FreeLibrary unloads the library completely, also after calls: the trace
// file is closed (another writer gets in), the settings go with the library
// (a fresh load files to its built-in server table, not to the target set
// before) and the heap of the process is back where it was. The test
// variant of the library, whose server table lists loopback addresses of
// this build folder's own, is loaded, used and freed for a few rounds. It
// is loaded here alone, never through the shared loader of the test
// helpers, which keeps its library loaded for good.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "child_program.h"
#include "heap_in_use.h"
#include "host_servers.h"
#include "loopback_listener.h"
#include "support/files.h"
#include "support/tolma_library.h"

namespace {

constexpr int kRounds = 4;
// A library unloaded without releasing its objects, OpenSSL and libcurl
// leaves 0.8 MiB (32-bit) to 1.2 MiB (64-bit) a round; a round moves the
// heap by a few KiB.
constexpr long long kMostGrowth = 128 * 1024;

const std::string kLibraryPath = windowsPath(TOLMA_VARIANT_PATH);

std::vector<std::string> serverTable() {
  std::vector<std::string> hosts;
  for (int row = 1; row <= 4; ++row) {
    hosts.push_back("127." ROTATION_SERVERS "." + std::to_string(row));
  }
  return hosts;
}

// The library loaded by its path, for as long as the object lives.
class LoadedLibrary {
 public:
  LoadedLibrary() : module_(LoadLibraryA(kLibraryPath.c_str())) {}
  LoadedLibrary(const LoadedLibrary&) = delete;
  LoadedLibrary& operator=(const LoadedLibrary&) = delete;
  ~LoadedLibrary() {
    if (module_ != nullptr) FreeLibrary(module_);
  }

  bool loaded() const { return module_ != nullptr; }

  // An export, typed as tolma.h declares it.
  template <typename Function>
  Function function(const char* name) const {
    const FARPROC symbol = GetProcAddress(module_, name);
    if (symbol == nullptr) throw std::runtime_error(std::string("the library does not export ") + name);
    Function typed;
    static_assert(sizeof typed == sizeof symbol, "function pointers differ in size");
    std::memcpy(&typed, &symbol, sizeof typed);
    return typed;
  }

  // A string the library returned, copied and given back through FreeMemory.
  std::string take(char* result) const {
    const std::string text = result != nullptr ? result : "";
    function<decltype(&::FreeMemory)>("FreeMemory")(&result);
    return text;
  }

 private:
  HMODULE module_;
};
#define EXPORT(library, name) (library).function<decltype(&::name)>(#name)

int init(const LoadedLibrary& library, std::vector<const char*> pairs) {
  pairs.push_back(nullptr);
  Status status;
  EXPORT(library, NivraInit)(&status.code, status.message(), &status.length, pairs.data());
  return status.code;
}

// Builds, seals and sends one filing; the status of NivraTransfer.
int fileOnce(const LoadedLibrary& library) {
  Status built;
  const std::string document = library.take(EXPORT(library, NivraMakeVarnekXML)(
      &built.code, built.message(), &built.length,
      "<Filing><DatenTeil><Meldung><Betrag>5</Betrag></Meldung></DatenTeil></Filing>", "Meldung", "Monatsbericht",
      "send-Auth", "482913706", "48213", "Olbrich Feinmechanik", nullptr));
  EXPECT_EQ(built.code, 0) << built.text();
  unsigned char key[24] = {};
  int keyLength = 0;
  Status sealed;
  const std::string sending = library.take(EXPORT(library, MakeVarnekXML)(
      &sealed.code, sealed.message(), &sealed.length, document.c_str(), key, &keyLength));
  EXPECT_EQ(sealed.code, 0) << sealed.text();
  Status sent;
  library.take(
      EXPORT(library, NivraTransfer)(&sent.code, sent.message(), &sent.length, sending.c_str(), key, &keyLength));
  return sent.code;
}

TEST(WindowsUnloading, FreeLibraryClosesTheTraceAndDropsTheSettings) {
  const HostServer service = clearingService();
  const std::string servicePort = service.portText();
  // The built-in table's servers: they take each connection and close it.
  LoopbackListener table(serverTable(), ROTATION_PORT);
  const TempDir dir;
  size_t afterFirstRound = 0;
  for (int round = 1; round <= kRounds && !::testing::Test::HasFailure(); ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const std::string trace = windowsPath(dir.file("trace-" + std::to_string(round) + ".log"));
    {
      const LoadedLibrary library;
      ASSERT_TRUE(library.loaded()) << "LoadLibrary: error " << GetLastError();
      ASSERT_EQ(init(library, {"TraceFile", trace.c_str(), "TargetIP", service.host.c_str(), "TargetPort",
                               servicePort.c_str(), "TargetFile", "/Varnek2/EMS"}),
                0);
      EXPECT_EQ(fileOnce(library), 0);
    }
    EXPECT_EQ(GetModuleHandleA(kLibraryPath.c_str()), nullptr) << "FreeLibrary left the library loaded";
    const ProgramOutcome writer = runProgram({OPEN_FOR_WRITING_PATH, trace}, {}, dir.path());
    EXPECT_EQ(writer.exitCode, 0u) << "the trace file is still held: " << writer.output;
    EXPECT_NE(readFile(trace).find("Aufruf: NivraTransfer"), std::string::npos);
    {
      const LoadedLibrary library;
      ASSERT_TRUE(library.loaded()) << "LoadLibrary: error " << GetLastError();
      const int before = table.connections();
      EXPECT_NE(fileOnce(library), 0) << "the filing reached the clearing service set before the reload";
      EXPECT_GT(table.connections(), before) << "the filing did not go to the built-in server table";
    }
    EXPECT_EQ(GetModuleHandleA(kLibraryPath.c_str()), nullptr) << "FreeLibrary left the library loaded";
    if (round == 1) afterFirstRound = heapInUse().bytes;
  }
  const size_t afterLastRound = heapInUse().bytes;
  const long long growth = static_cast<long long>(afterLastRound) - static_cast<long long>(afterFirstRound);
  std::printf("heap in use after round 1: %llu bytes; after round %d: %llu bytes (%+lld)\n",
              static_cast<unsigned long long>(afterFirstRound), kRounds,
              static_cast<unsigned long long>(afterLastRound), growth);
  EXPECT_LT(growth, kMostGrowth);
}

}  // namespace
