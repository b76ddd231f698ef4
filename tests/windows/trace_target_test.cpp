// Only an ordinary disk file takes the trace on Windows. Anything else that
// opens like one leaves tracing off at once and the calls undisturbed: a
// pipe that nobody reads would block every traced call once its buffer is
// full, a device swallows the trace or shows it on the console, and a
// folder cannot hold it.
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <future>
#include <string>
#include <vector>

#include "child_program.h"
#include "host_servers.h"
#include "support/files.h"
#include "support/tolma_library.h"
#include "transfer/filing.h"

namespace {

using std::chrono::milliseconds;

// How many handles of this process lead to a disk file, a character device
// or a pipe (sockets included), by GetFileType of each handle value up to
// `highest`.
struct OpenFiles {
  int disk = 0;
  int character = 0;
  int pipe = 0;
};
OpenFiles openFiles(uintptr_t highest) {
  OpenFiles files;
  for (uintptr_t value = 4; value <= highest; value += 4) {
    switch (GetFileType(reinterpret_cast<HANDLE>(value))) {
      case FILE_TYPE_DISK:
        ++files.disk;
        break;
      case FILE_TYPE_CHAR:
        ++files.character;
        break;
      case FILE_TYPE_PIPE:
        ++files.pipe;
        break;
      default:
        break;
    }
  }
  return files;
}

// A handle value above every one that this process holds now or gets while
// a few more are opened: a new handle takes a freed value or one of the
// next above those in use, and the values in use lie close together.
// Each GetFileType is a round trip to the wineserver under Wine, so the
// counts stop there rather than at the largest value there could be.
uintptr_t handlesBound() {
  constexpr uintptr_t kMargin = 4 * 256;
  uintptr_t highest = 0;
  for (uintptr_t value = 4; value <= highest + kMargin; value += 4) {
    SetLastError(NO_ERROR);
    if (GetFileType(reinterpret_cast<HANDLE>(value)) != FILE_TYPE_UNKNOWN || GetLastError() == NO_ERROR) {
      highest = value;
    }
  }
  return highest + kMargin;
}

// Runs `call` on a thread of its own; false when it has not returned within
// `limit`. `release` then lets the call go on (cutting off the pipe it
// writes into), so that the test fails instead of hanging.
bool returnsWithin(milliseconds limit, const std::function<void()>& call, const std::function<void()>& release) {
  std::future<void> done = std::async(std::launch::async, call);
  if (done.wait_for(limit) == std::future_status::ready) {
    return true;
  }
  release();
  done.wait();
  return false;
}

// The server end of a named pipe that nobody reads, with no buffer of its
// own: a writer blocks until the system's buffer (under Wine: a reader)
// takes its bytes.
class UnreadPipe {
 public:
  UnreadPipe()
      : name_("\\\\.\\pipe\\tolma-trace-" + std::to_string(GetCurrentProcessId()) + "-" +
              std::to_string(GetTickCount())),
        server_(CreateNamedPipeA(name_.c_str(), PIPE_ACCESS_INBOUND, PIPE_TYPE_BYTE | PIPE_WAIT, 1, 0, 0, 0, nullptr)) {
  }
  UnreadPipe(const UnreadPipe&) = delete;
  UnreadPipe& operator=(const UnreadPipe&) = delete;
  ~UnreadPipe() {
    if (server_ != INVALID_HANDLE_VALUE) CloseHandle(server_);
  }

  bool made() const { return server_ != INVALID_HANDLE_VALUE; }
  const std::string& name() const { return name_; }
  // The most bytes seen waiting in the pipe.
  size_t bytesArrived() {
    DWORD waiting = 0;
    if (PeekNamedPipe(server_, nullptr, 0, nullptr, &waiting, nullptr) && waiting > seen_) seen_ = waiting;
    return seen_;
  }
  // Cuts a writer off: its blocked write and every later one fail at once.
  void cutOff() {
    bytesArrived();
    DisconnectNamedPipe(server_);
  }

 private:
  std::string name_;
  HANDLE server_;
  size_t seen_ = 0;
};

class TraceTarget : public ::testing::Test {
 protected:
  void SetUp() override {
    const HostServer service = clearingService();
    targetService(service.host, service.port);
    // One untraced filing first: what the first calls of the process open
    // for good (sockets, system libraries) is open before handles are counted.
    ASSERT_EQ(fileOnce(), 0);
    handlesBound_ = handlesBound();
  }

  // Sets `name` as the trace file at level 9, which traces whole documents,
  // then files once. NivraInit must return within 2 s and the filing within
  // 10 s (each takes some milliseconds); `release` lets a blocked call go on.
  // Returns the handles open after NivraInit less those open before it.
  OpenFiles traceAndFile(
      const std::string& name, const std::function<void()>& release = [] {}) {
    const OpenFiles before = openFiles(handlesBound_);
    int initStatus = -1;
    EXPECT_TRUE(returnsWithin(
        milliseconds(2000),
        [&] {
          initStatus = initSettings({"TraceFile", name.c_str(), "TraceLevel", "9"}).code;
        },
        release))
        << "NivraInit blocked";
    EXPECT_EQ(initStatus, 0);
    const OpenFiles after = openFiles(handlesBound_);
    int filingStatus = -1;
    EXPECT_TRUE(returnsWithin(
        milliseconds(10000), [&] { filingStatus = fileOnce(); }, release))
        << "the filing blocked";
    EXPECT_EQ(filingStatus, 0);
    return {after.disk - before.disk, after.character - before.character, after.pipe - before.pipe};
  }

  static int fileOnce() { return transfer(prepareFiling("<Meldung><Betrag>318</Betrag></Meldung>")).code; }

  void TearDown() override { initSettings({"TraceFile", ""}); }

  TempDir dir_;
  uintptr_t handlesBound_ = 0;
};

TEST_F(TraceTarget, PipeThatNobodyReadsLeavesTracingOffAtOnce) {
  UnreadPipe pipe;
  ASSERT_TRUE(pipe.made()) << GetLastError();
  const OpenFiles kept = traceAndFile(pipe.name(), [&pipe] { pipe.cutOff(); });
  EXPECT_EQ(kept.pipe, 0) << "the library holds the pipe open";
  EXPECT_EQ(pipe.bytesArrived(), 0u) << "trace lines went into the pipe";
}

TEST_F(TraceTarget, FoldersAndDevicesLeaveTracingOff) {
  const std::string folder = dir_.file("folder");
  ASSERT_TRUE(std::filesystem::create_directory(folder));
  const struct {
    std::string name;
    const char* why;
  } cases[] = {
      {windowsPath(folder), "a folder cannot hold a trace"},
      {windowsPath(folder) + "\\", "the same folder named with a trailing separator"},
      {"NUL", "the null device swallows the trace unseen"},
      {"CONOUT$", "the console, where the process has one, is no trace file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name + ": " + c.why);
    const OpenFiles kept = traceAndFile(c.name);
    EXPECT_EQ(kept.disk, 0);
    EXPECT_EQ(kept.character, 0);
    EXPECT_EQ(kept.pipe, 0);
    ASSERT_EQ(initSettings({"TraceFile", ""}).code, 0);
  }
  // Nothing was made in the folder, or beside it in its name.
  EXPECT_TRUE(std::filesystem::is_empty(folder));
  std::vector<std::string> beside;
  for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) {
    beside.push_back(entry.path().filename().string());
  }
  EXPECT_EQ(beside, std::vector<std::string>{"folder"});
}

TEST_F(TraceTarget, OrdinaryFileTakesTheTrace) {
  const std::string file = dir_.file("trace.log");
  const OpenFiles kept = traceAndFile(windowsPath(file));
  EXPECT_EQ(kept.disk, 1) << "the trace file is held open while tracing";
  ASSERT_EQ(initSettings({"TraceFile", ""}).code, 0);
  const std::string trace = readFile(file);
  EXPECT_NE(trace.find("Aufruf: NivraTransfer\r\n"), std::string::npos) << trace.substr(0, 2000);
  EXPECT_NE(trace.find("<DatenTeil>"), std::string::npos) << "level 9 traces whole documents";
}

}  // namespace
