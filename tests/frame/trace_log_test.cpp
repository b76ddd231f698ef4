// The trace file: prefixes, texts, levels, reopening, permissions, sharing.
#include <gtest/gtest.h>
#ifdef _WIN32
#include <share.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <cctype>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <future>
#include <string>
#include <vector>

#include "support/files.h"
#include "support/tolma_library.h"
#include "support/trace_file.h"

namespace {

// Another process's writer of `path`: on Windows a file opened denying other
// writers, on POSIX the exclusive lock that every tolma writer takes.
class OtherWriter {
 public:
  explicit OtherWriter(const std::string& path) {
#ifdef _WIN32
    file_ = _fsopen(path.c_str(), "a", _SH_DENYWR);
#else
    fd_ = open(path.c_str(), O_WRONLY);
    if (fd_ >= 0 && flock(fd_, LOCK_EX | LOCK_NB) != 0) {
      close(fd_);
      fd_ = -1;
    }
#endif
  }
  OtherWriter(const OtherWriter&) = delete;
  OtherWriter& operator=(const OtherWriter&) = delete;
  ~OtherWriter() {
#ifdef _WIN32
    if (file_ != nullptr) std::fclose(file_);
#else
    if (fd_ >= 0) close(fd_);
#endif
  }
  // True when this writer got the file.
  bool holds() const {
#ifdef _WIN32
    return file_ != nullptr;
#else
    return fd_ >= 0;
#endif
  }

 private:
#ifdef _WIN32
  std::FILE* file_ = nullptr;
#else
  int fd_ = -1;
#endif
};

// True when a writer that asks for nothing but write access gets `path`:
// on Windows one that denies nothing, on POSIX one that takes the lock.
bool writerGetsIn(const std::string& path) {
#ifdef _WIN32
  std::FILE* file = _fsopen(path.c_str(), "a", _SH_DENYNO);
  if (file != nullptr) std::fclose(file);
  return file != nullptr;
#else
  return OtherWriter(path).holds();
#endif
}

bool isHex(const std::string& text) {
  return !text.empty() && text.find_first_not_of("0123456789abcdef") == std::string::npos;
}

void makeDocumentWithNullXml() {
  Status status;
  Result result(TOLMA_FN(NivraMakeVarnekXML)(&status.code, status.message(), &status.length, nullptr, "", "", "", "",
                                             "", "", nullptr));
}

class TraceLogTest : public ::testing::Test {
 protected:
  TempDir dir;
  std::string path = dir.file("trace.log");

  void trace(const char* level) { ASSERT_EQ(initSettings({"TraceFile", path.c_str(), "TraceLevel", level}).code, 0); }
};

TEST_F(TraceLogTest, FailedCallAtLevelNine) {
  trace("9");
  makeDocumentWithNullXml();
  const std::vector<std::string> lines = readTrace(path);
  ASSERT_EQ(lines.size(), 7u);
  EXPECT_EQ(lines[0], "Aufruf: NivraMakeVarnekXML");
  EXPECT_EQ(lines[1], "Fehler 251 erzeugt.XML == NULL");
  EXPECT_EQ(lines[2], "R\374ckgabe Fehlerwert 251 : XML == NULL");
  const std::string allocPrefix = "Aufruf: allocString ";
  ASSERT_EQ(lines[3].rfind(allocPrefix, 0), 0u);
  EXPECT_TRUE(isHex(lines[3].substr(allocPrefix.size()))) << lines[3];
  EXPECT_EQ(lines[4], "Return von NivraMakeVarnekXML");
  EXPECT_EQ(lines[5], "");  // the empty result at level 9
  // The application gives the result back: same block.
  EXPECT_EQ(lines[6], "Aufruf: FreeMemory " + lines[3].substr(allocPrefix.size()));
}

TEST_F(TraceLogTest, SucceedingCallsAtLevelNine) {
  trace("9");
  Status status;
  Result document(TOLMA_FN(NivraMakeVarnekXML)(&status.code, status.message(), &status.length,
                                               "<DatenTeil>D</DatenTeil>", "V", "A", "send-Offen", "0", "H", "L",
                                               nullptr));
  ASSERT_EQ(status.code, 0);
  Result answer(
      TOLMA_FN(NivraValidateVarnekXML)(&status.code, status.message(), &status.length, document.text().c_str()));
  ASSERT_EQ(status.code, 0);

  const std::vector<std::string> lines = readTrace(path);
  const std::string allocPrefix = "Aufruf: allocString ";
  // The whole document is one level-9 line (it holds no line feed).
  ASSERT_EQ(lines.size(), 6u) << readFile(path);
  EXPECT_EQ(lines[0], "Aufruf: NivraMakeVarnekXML");
  EXPECT_EQ(lines[1].rfind(allocPrefix, 0), 0u);
  EXPECT_EQ(lines[2], "Return von NivraMakeVarnekXML");
  EXPECT_EQ(lines[3], document.text());
  // Validation writes its entry line and the block it hands out, nothing more.
  EXPECT_EQ(lines[4], "Aufruf: NivraValidateVarnekXML");
  EXPECT_EQ(lines[5].rfind(allocPrefix, 0), 0u);
}

TEST_F(TraceLogTest, LevelZeroLeavesOutLevelNineAndMinusOneWritesNothing) {
  trace("0");
  makeDocumentWithNullXml();
  EXPECT_EQ(readTrace(path),
            (std::vector<std::string>{"Aufruf: NivraMakeVarnekXML", "Fehler 251 erzeugt.XML == NULL",
                                      "R\374ckgabe Fehlerwert 251 : XML == NULL", "Return von NivraMakeVarnekXML"}));
  trace("-1");  // reopening truncates the file
  makeDocumentWithNullXml();
  EXPECT_EQ(readFile(path), "");
}

TEST_F(TraceLogTest, CatalogueTextWhenTheExceptionHasNone) {
  trace("0");
  Status status;
  Result result(TOLMA_FN(NivraValidateVarnekXML)(&status.code, status.message(), &status.length, "no end"));
  const std::vector<std::string> lines = readTrace(path);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[1], "Fehler 254 erzeugt.");
  EXPECT_EQ(lines[2], "R\374ckgabe Fehlerwert 254 : Im xml-Parameter konnte der Text '</Datei>' nicht gefunden werden");
}

TEST_F(TraceLogTest, ReportLineShowsMessageEvenWhenNotCopied) {
  trace("0");
  int code = -1;
  int length = 0;
  Result result(TOLMA_FN(NivraValidateVarnekXML)(&code, nullptr, &length, nullptr));
  EXPECT_EQ(readTrace(path).back(), "R\374ckgabe Fehlerwert 251 : XML == NULL");
}

// A missing value shifts the pairs; the password then stands where a name
// belongs and must not reach the trace, at any level.
TEST_F(TraceLogTest, ShiftedPairsKeepThePasswordOut) {
  trace("9");
  EXPECT_EQ(initSettings({"ProxyUser", "ProxyPwd", "Geheim-4711", "TargetPort", "80"}).code, 251);
  const std::string trace = readFile(path);
  EXPECT_EQ(trace.find("Geheim-4711"), std::string::npos) << trace;
  EXPECT_NE(trace.find("Fehler 251 erzeugt.Der Parameter an Stelle 3 ist nicht bekannt"), std::string::npos) << trace;
}

TEST_F(TraceLogTest, FreeMemoryLines) {
  trace("9");
  TOLMA_FN(FreeMemory)(nullptr);
  char* none = nullptr;
  TOLMA_FN(FreeMemory)(&none);
  EXPECT_EQ(readTrace(path), (std::vector<std::string>{"Aufruf: FreeMemory 0", "Aufruf: FreeMemory 0"}));
}

#ifndef _WIN32
TEST_F(TraceLogTest, FileIsPrivateToItsOwnerWhateverTheMask) {
  const mode_t previous = umask(0);
  trace("0");
  const mode_t during = umask(previous);
  EXPECT_EQ(during, 0u) << "the library must not change the process's mask";
  struct stat info {};
  ASSERT_EQ(stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}
#endif

TEST_F(TraceLogTest, EmptyNameClosesAndMissingFolderLeavesTracingOff) {
  trace("0");
  ASSERT_EQ(initSettings({"TraceFile", ""}).code, 0);
  makeDocumentWithNullXml();
  EXPECT_EQ(readFile(path), "");

  const std::string unreachable = dir.file("no/such/folder/trace.log");
  EXPECT_EQ(initSettings({"TraceFile", unreachable.c_str()}).code, 0);
  makeDocumentWithNullXml();
  EXPECT_FALSE(std::filesystem::exists(unreachable));
}

TEST_F(TraceLogTest, AnotherWriterKeepsTheFileAndTracingStaysOff) {
  writeFile(path, "held by another writer\n");
  {
    const OtherWriter other(path);
    ASSERT_TRUE(other.holds());
    trace("0");
    makeDocumentWithNullXml();
  }
  EXPECT_EQ(readFile(path), "held by another writer\n");
}

TEST_F(TraceLogTest, WhileTracingReadersAreLetInAndWritersAreNot) {
  trace("0");
  makeDocumentWithNullXml();
  EXPECT_FALSE(writerGetsIn(path));
  std::FILE* reader = std::fopen(path.c_str(), "r");
  ASSERT_NE(reader, nullptr);
  std::fclose(reader);
  EXPECT_FALSE(readTrace(path).empty());
  // Closing the trace lets the next writer in.
  ASSERT_EQ(initSettings({"TraceFile", ""}).code, 0);
  EXPECT_TRUE(writerGetsIn(path));
}

#ifndef _WIN32
// Trace-file names that lead somewhere else than a plain file of the
// caller's own: each is refused at once, leaves tracing off and leaves what
// it leads to as it was.
class TraceFileRefusalTest : public TraceLogTest {
 protected:
  std::string victim = dir.file("victim.txt");
  static constexpr const char* kVictimText = "kept as it was\n";

  void SetUp() override {
    writeFile(victim, kVictimText);
    ASSERT_EQ(chmod(victim.c_str(), 0644), 0);
  }

  // Sets `name` as the trace file at level 9 in a thread of its own and then
  // makes a traced call. False when NivraInit has not returned within 5 s;
  // the thread is then let go by opening the FIFO for reading.
  bool traceReturnsAtOnce(const std::string& name) {
    std::future<int> init = std::async(std::launch::async, [&name] {
      return initSettings({"TraceFile", name.c_str(), "TraceLevel", "9"}).code;
    });
    if (init.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
      const int reader = open(name.c_str(), O_RDONLY | O_NONBLOCK);
      init.wait();
      if (reader >= 0) close(reader);
      return false;
    }
    EXPECT_EQ(init.get(), 0) << name;
    makeDocumentWithNullXml();
    return true;
  }

  void expectVictimUntouched(const std::string& what) {
    EXPECT_EQ(readFile(victim), kVictimText) << what;
    struct stat info {};
    ASSERT_EQ(stat(victim.c_str(), &info), 0) << what;
    EXPECT_EQ(info.st_mode & 0777, 0644u) << what;
  }
};

TEST_F(TraceFileRefusalTest, LinksAreNotFollowed) {
  const std::string missing = dir.file("missing.txt");
  const struct {
    const char* name;
    const char* file;
    int (*make)(const char* target, const char* link);
  } cases[] = {
      {"symbolic link to another file", "soft-link", symlink},
      {"second hard link of another file", "hard-link", link},
  };
  for (const auto& c : cases) {
    const std::string name = dir.file(c.file);
    ASSERT_EQ(c.make(victim.c_str(), name.c_str()), 0) << c.name;
    ASSERT_TRUE(traceReturnsAtOnce(name)) << c.name;
    expectVictimUntouched(c.name);
  }
  // A dangling link: nothing is created where it points.
  const std::string dangling = dir.file("dangling");
  ASSERT_EQ(symlink(missing.c_str(), dangling.c_str()), 0);
  ASSERT_TRUE(traceReturnsAtOnce(dangling));
  EXPECT_FALSE(std::filesystem::exists(missing));
  EXPECT_TRUE(std::filesystem::is_symlink(dangling));
}

TEST_F(TraceFileRefusalTest, FifoAndDirectoryLeaveTracingOffAtOnce) {
  const std::string fifo = dir.file("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // Without a reader an open for writing would wait for one.
  EXPECT_TRUE(traceReturnsAtOnce(fifo)) << "NivraInit blocked on a FIFO";
  // With a reader the open succeeds; the trace still does not go there.
  const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  EXPECT_TRUE(traceReturnsAtOnce(fifo));
  char byte = 0;
  EXPECT_LE(read(reader, &byte, 1), 0) << "trace lines reached the FIFO";
  close(reader);

  const std::string folder = dir.file("folder");
  ASSERT_TRUE(std::filesystem::create_directory(folder));
  EXPECT_TRUE(traceReturnsAtOnce(folder));
  EXPECT_TRUE(std::filesystem::is_directory(folder));
}

TEST_F(TraceFileRefusalTest, FileOfAnotherUserIsLeftAsItWas) {
  if (geteuid() != 0) {
    GTEST_SKIP() << "giving a file to another user needs root";
  }
  constexpr uid_t kOtherUser = 65534;
  ASSERT_EQ(chown(victim.c_str(), kOtherUser, kOtherUser), 0);
  ASSERT_TRUE(traceReturnsAtOnce(victim));
  expectVictimUntouched("file of another user");
  struct stat info {};
  ASSERT_EQ(stat(victim.c_str(), &info), 0);
  EXPECT_EQ(info.st_uid, kOtherUser);
}

TEST_F(TraceFileRefusalTest, ExistingOwnFileIsMadePrivateAndTraced) {
  for (const mode_t mode : {0644u, 0666u}) {
    writeFile(path, "earlier content\n");
    ASSERT_EQ(chmod(path.c_str(), mode), 0);
    ASSERT_TRUE(traceReturnsAtOnce(path));
    struct stat info {};
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u) << std::oct << mode;
    const std::vector<std::string> lines = readTrace(path);
    ASSERT_FALSE(lines.empty()) << std::oct << mode;
    EXPECT_EQ(lines[0], "Aufruf: NivraMakeVarnekXML");
    ASSERT_EQ(initSettings({"TraceFile", ""}).code, 0);
  }
}
#endif

}  // namespace
