// FreeLibrary unloads the library completely, also after calls: the trace
// file is closed (another writer gets in), the settings go with the library
// (a fresh load files to its built-in server table, not to the target set
// before) and the heap of the process is back where it was. The test
// variant of the library, whose server table lists loopback addresses of
// this build folder's own, is loaded, used and freed for a few rounds.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "child_program.h"
#include "heap_in_use.h"
#include "host_servers.h"
#include "loopback_listener.h"
#include "support/files.h"
#include "support/library_by_path.h"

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
      const LibraryByPath library(kLibraryPath);
      ASSERT_EQ(initSettingsOf(library, {"TraceFile", trace.c_str(), "TargetIP", service.host.c_str(), "TargetPort",
                                         servicePort.c_str(), "TargetFile", "/Varnek2/EMS"}),
                0);
      EXPECT_EQ(fileOnceWith(library), 0);
    }
    EXPECT_EQ(GetModuleHandleA(kLibraryPath.c_str()), nullptr) << "FreeLibrary left the library loaded";
    const ProgramOutcome writer = runProgram({OPEN_FOR_WRITING_PATH, trace}, {}, dir.path());
    EXPECT_EQ(writer.exitCode, 0u) << "the trace file is still held: " << writer.output;
    EXPECT_NE(readFile(trace).find("Aufruf: NivraTransfer"), std::string::npos);
    {
      const LibraryByPath library(kLibraryPath);
      const int before = table.connections();
      EXPECT_NE(fileOnceWith(library), 0) << "the filing reached the clearing service set before the reload";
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
