// Where outputs go: checked before anything is sent, files replaced beside
// themselves (links stay links, modes stay), devices and standard output
// written as they are, and an answer that cannot be written where asked
// kept in a rescue file.
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "clearing_service_runner.h"
#include "cli_test.h"

namespace {

class Outputs : public CliTest {
 protected:
  std::vector<std::string> fileCommand(const std::string& target) {
    writeDataFile();
    return joined({"file", path("data.xml"), "--target", target}, headerOptions());
  }
  std::vector<std::string> fileCommand(const ClearingService& service) {
    return fileCommand("127.0.0.1:" + std::to_string(service.port()));
  }
  // The rescue files in the test's folder.
  std::vector<std::string> rescueFiles() const {
    std::vector<std::string> found;
    for (const std::string& name : folderEntries()) {
      if (name.rfind("tolma-answer-", 0) == 0) {
        found.push_back(path(name));
      }
    }
    return found;
  }
};

// A folder nobody may write into. The owner's write bit is taken away;
// root, whom modes do not stop, gets the folder made immutable where the
// file system allows it.
class LockedFolder {
 public:
  explicit LockedFolder(const std::string& path) : path_(path) {
    mkdir(path.c_str(), 0500);
    immutable_ = geteuid() == 0 && runCommand("chattr +i '" + path + "' 2>/dev/null") == 0;
  }
  LockedFolder(const LockedFolder&) = delete;
  LockedFolder& operator=(const LockedFolder&) = delete;
  ~LockedFolder() {
    if (immutable_) {
      runCommand("chattr -i '" + path_ + "'");
    }
  }
  bool locked() const { return geteuid() != 0 || immutable_; }

 private:
  std::string path_;
  bool immutable_ = false;
};

// The size the tool reported in "3/4 answer received (N bytes)".
size_t receivedSize(const std::string& err) {
  const std::string marker = "3/4 answer received (";
  const size_t at = err.find(marker);
  return at == std::string::npos ? 0 : std::stoul(err.substr(at + marker.size()));
}

TEST_F(Outputs, WhatCannotBeWrittenIsRefusedBeforeAnythingIsSent) {
  ASSERT_EQ(mkdir(path("folder").c_str(), 0700), 0);
  const LockedFolder locked(path("locked"));
  struct Case {
    std::string out;
    std::string message;
  };
  std::vector<Case> cases = {
      {path("missing/answer.xml"), "cannot write " + path("missing/answer.xml") + ": the folder " + path("missing") +
                                       " cannot be used: No such file or directory"},
      {path("folder"), "cannot write " + path("folder") + ": Is a directory"},
      {path("folder") + "/", "cannot write " + path("folder") + "/: Is a directory"},
  };
  if (locked.locked()) {
    cases.push_back({path("locked/answer.xml"), "cannot write " + path("locked/answer.xml") + ": the folder " +
                                                    path("locked") + " is not writable"});
  }
  for (const Case& refused : cases) {
    for (const char* command : {"file", "send"}) {
      SilentListener service;
      std::vector<std::string> arguments = fileCommand(service.target());
      if (command == std::string("send")) {
        write("sealed.xml", "<Varnek><DatenLieferant>MIIB</DatenLieferant><DatenTeil>MIIB</DatenTeil></Varnek>");
        write("session.key", std::string(48, '5') + "\n");
        arguments = {"send", path("sealed.xml"), "--key", path("session.key"), "--target", service.target()};
      }
      const ToolRun run = runTool(joined(arguments, {"--out", refused.out}));
      EXPECT_EQ(run.exitCode, 2) << refused.out << run.err;
      EXPECT_EQ(run.err.rfind("tolma: " + refused.message, 0), 0u) << run.err;
      EXPECT_FALSE(service.connected()) << command << " sent although " << refused.out << " cannot be written";
    }
  }
  // The trace the user asked for is an output too.
  SilentListener service;
  const ToolRun trace = runTool(joined(fileCommand(service.target()), {"--trace", path("missing/trace.txt")}));
  EXPECT_EQ(trace.exitCode, 2);
  EXPECT_EQ(trace.err.rfind("tolma: cannot write the trace to " + path("missing/trace.txt") + ": the folder", 0), 0u)
      << trace.err;
  EXPECT_FALSE(service.connected());
}

TEST_F(Outputs, FilesAreReplacedInPlaceAndDevicesWrittenAsTheyAre) {
  ClearingService service;
  write("kept.xml", "old");
  ASSERT_EQ(chmod(path("kept.xml").c_str(), 0640), 0);
  write("target.xml", "old");
  ASSERT_EQ(chmod(path("target.xml").c_str(), 0644), 0);
  ASSERT_EQ(symlink("target.xml", path("link.xml").c_str()), 0);
  struct Case {
    std::string out;
    std::string written;  // the file that must hold the answer; empty: none
    unsigned mode;        // its mode afterwards
    bool onStandardOutput;
  };
  const std::vector<Case> cases = {
      {path("new.xml"), path("new.xml"), 0600, false},
      {path("kept.xml"), path("kept.xml"), 0640, false},
      {path("link.xml"), path("target.xml"), 0644, false},
      {"/dev/null", "", 0, false},
      {"-", "", 0, true},
      {"/dev/stdout", "", 0, true},
  };
  for (const Case& output : cases) {
    const ToolRun run = runTool(joined(fileCommand(service), {"--out", output.out}));
    ASSERT_EQ(run.exitCode, 0) << output.out << ": " << run.err;
    EXPECT_EQ(run.out.empty(), !output.onStandardOutput) << output.out;
    if (output.onStandardOutput) {
      EXPECT_TRUE(isWholeDocument(run.out)) << run.out.substr(0, 200);
    }
    if (!output.written.empty()) {
      const std::string answer = readFile(output.written);
      EXPECT_TRUE(isWholeDocument(answer)) << output.out;
      EXPECT_EQ(answer.size(), receivedSize(run.err)) << run.err;
      EXPECT_EQ(permissions(output.written), output.mode) << output.out;
    }
    EXPECT_TRUE(rescueFiles().empty()) << output.out;
  }
  struct stat link {};
  ASSERT_EQ(lstat(path("link.xml").c_str(), &link), 0);
  EXPECT_TRUE(S_ISLNK(link.st_mode)) << "the link was replaced by a file";
  EXPECT_TRUE(exists("/dev/null") && !std::filesystem::is_regular_file("/dev/null"));
  // Only the outputs themselves are left: nothing staged.
  for (const std::string& name : folderEntries()) {
    EXPECT_NE(name[0], '.') << name;
  }
}

TEST_F(Outputs, AnAnswerThatCannotBeWrittenIsRescued) {
  ClearingService service;
  struct Case {
    std::string name;
    std::vector<std::string> extra;
    std::string standardOutput;
    std::string reason;  // in the first line about the failure
  };
  const std::vector<Case> cases = {
      {"full device", {"--out", "/dev/full"}, "", "cannot write /dev/full: No space left on device"},
      {"standard output on a full disk", {}, "/dev/full", "cannot write standard output: No space left on device"},
  };
  for (const Case& failing : cases) {
    RunOptions options;
    options.folder = dir_.path();
    options.standardOutput = failing.standardOutput;
    const ToolRun run = runToolWith(joined(fileCommand(service), failing.extra), options);
    EXPECT_EQ(run.exitCode, 4) << failing.name << ": " << run.err;
    EXPECT_NE(run.err.find("tolma: " + failing.reason + "\n"), std::string::npos) << run.err;
    const std::vector<std::string> rescued = rescueFiles();
    ASSERT_EQ(rescued.size(), 1u) << failing.name << ": " << run.err;
    EXPECT_NE(run.err.find("tolma: the answer is kept in " + rescued[0] + "\n"), std::string::npos) << run.err;
    const std::string answer = readFile(rescued[0]);
    EXPECT_TRUE(isWholeDocument(answer)) << failing.name;
    EXPECT_EQ(answer.size(), receivedSize(run.err));
    EXPECT_EQ(permissions(rescued[0]), 0600u);
    // The verdict is still shown.
    EXPECT_NE(run.err.find("tolma: 4/4 filing accepted\nCode: 0\n"), std::string::npos) << run.err;
    std::filesystem::remove(rescued[0]);
  }
}

TEST_F(Outputs, AFolderThatGoesWhileTheAnswerIsUnderWayDoesNotLoseIt) {
  // The answer comes in pieces over about three seconds; the folder of
  // --out is gone before it is complete.
  ClearingService service("trickle");
  ASSERT_EQ(mkdir(path("answers").c_str(), 0700), 0);
  std::thread remover([this] {
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    std::filesystem::remove_all(path("answers"));
  });
  RunOptions options;
  options.folder = dir_.path();
  const ToolRun run = runToolWith(joined(fileCommand(service), {"--out", path("answers/answer.xml")}), options);
  remover.join();
  EXPECT_EQ(run.exitCode, 4) << run.err;
  const std::vector<std::string> rescued = rescueFiles();
  ASSERT_EQ(rescued.size(), 1u) << run.err;
  EXPECT_TRUE(isWholeDocument(readFile(rescued[0])));
  EXPECT_EQ(readFile(rescued[0]).size(), receivedSize(run.err));
}

}  // namespace
