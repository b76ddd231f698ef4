// A multi-threaded filing server: eight threads file at once through every
// export while another thread keeps calling NivraInit, switching the trace
// file and level and re-applying the same target. Every answer must carry
// its own thread's data, every part must open, and no request may reach the
// built-in server table. Built with -fsanitize=thread, the same run shows
// the library free of data races.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "clearing_service_runner.h"
#include "connection_watcher.h"
#include "support/base64.h"
#include "support/child_process.h"
#include "support/document_text.h"
#include "support/files.h"
#include "support/gzip.h"
#include "support/peer_crypto.h"
#include "support/tolma_library.h"

namespace {

constexpr int kThreads = 8;
constexpr int kFilingsPerThread = FILINGS_PER_THREAD;

// The failures seen by all threads, reported once they have ended.
class Failures {
 public:
  void add(const std::string& what) {
    const std::lock_guard<std::mutex> hold(lock_);
    if (list_.size() < 20) {
      list_.push_back(what);
    }
    ++count_;
  }
  int count() const { return count_; }
  std::string summary() const {
    std::string text;
    for (const std::string& line : list_) {
      text += line + "\n";
    }
    return text;
  }

 private:
  std::mutex lock_;
  std::vector<std::string> list_;
  std::atomic<int> count_{0};
};

struct TransportKeyTexts {
  std::string certificate;
  std::string privateKey;
};

// Everything one thread does, filing after filing, with data of its own.
class FilingThread {
 public:
  FilingThread(int number, Failures& failures) : number_(number), failures_(failures) {}

  void run() {
    if (!makeTransportKey()) {
      return;
    }
    for (int filing = 0; filing < kFilingsPerThread; ++filing) {
      fileOnce(filing);
    }
  }

 private:
  void fail(int filing, const std::string& what) {
    failures_.add("thread " + std::to_string(number_) + " filing " + std::to_string(filing) + ": " + what);
  }

  bool makeTransportKey() {
    Status status;
    char* privateKey = nullptr;
    Result certificate(TOLMA_FN(MakeTransportKey)(&status.code, status.message(), &status.length, "Faden",
                                                  "faden@example.org", "Kuehn und Soehne OHG", "Steuern", "Ulm", "DE",
                                                  &privateKey));
    Result key(privateKey);
    if (status.code != 0 || certificate.text().empty() || key.text().empty()) {
      fail(-1, "MakeTransportKey " + std::to_string(status.code));
      return false;
    }
    transportKey_ = {certificate.text(), key.text()};
    return true;
  }

  void fileOnce(int filing) {
    const std::string tag = std::to_string(number_) + "-" + std::to_string(filing);
    const std::string data = "<Fall><Nr>" + tag + "</Nr><Betrag>" + std::to_string(filing * 7) + "</Betrag></Fall>";
    const std::string supplier = "Firma " + tag;
    const std::string xml = "<Anmeldung><DatenTeil>" + data + "</DatenTeil></Anmeldung>";

    Status built;
    Result transfer(TOLMA_FN(NivraMakeVarnekXML)(&built.code, built.message(), &built.length, xml.c_str(), "Meldung",
                                                 "Monatsbericht", "send-Auth", "482913706", "48213", supplier.c_str(),
                                                 transportKey_.certificate.c_str()));
    if (built.code != 0 || transfer.text().find(data) == std::string::npos) {
      return fail(filing, "NivraMakeVarnekXML " + std::to_string(built.code));
    }

    Status sealed;
    unsigned char key[24] = {};
    int keyLength = 0;
    Result sending(
        TOLMA_FN(MakeVarnekXML)(&sealed.code, sealed.message(), &sealed.length, transfer.get(), key, &keyLength));
    if (sealed.code != 0 || keyLength != 24) {
      return fail(filing, "MakeVarnekXML " + std::to_string(sealed.code) + " " + sealed.text());
    }

    Status signedStatus;
    Result signedDocument(TOLMA_FN(EncodeSigUser)(&signedStatus.code, signedStatus.message(), &signedStatus.length,
                                                  sending.get(), key, &keyLength));
    if (signedStatus.code != 0 || signedDocument.isNull()) {
      return fail(filing, "EncodeSigUser " + std::to_string(signedStatus.code));
    }
    checkSigUserOpens(filing, transfer.text(), signedDocument.text());

    Status sent;
    Result answer(
        TOLMA_FN(NivraTransfer)(&sent.code, sent.message(), &sent.length, signedDocument.get(), key, &keyLength));
    if (sent.code != 0) {
      return fail(filing, "NivraTransfer " + std::to_string(sent.code) + " " + sent.text());
    }
    if (answer.text().find("<Eingang>" + data + "</Eingang>") == std::string::npos ||
        answer.text().find("<DatenLieferant>" + supplier + "</DatenLieferant>") == std::string::npos) {
      return fail(filing, "answer of another filing: " + answer.text().substr(0, 300));
    }

    decodePayload(filing, "<Bescheid>Erstattung " + tag + "</Bescheid>");
  }

  void checkSigUserOpens(int filing, const std::string& transfer, const std::string& signedDocument) {
    try {
      const std::string block = elementContent(transfer, "SigUser");
      const std::string part = elementContent(signedDocument, "SigUser");
      const Opening opened = openAsRecipient(part);
      if (!opened.problem.empty()) {
        fail(filing, "SigUser does not open: " + opened.problem);
      } else if (opened.text != block) {
        fail(filing, "SigUser opens to another block");
      }
    } catch (const std::exception& failure) {
      fail(filing, std::string("SigUser does not open: ") + failure.what());
    }
  }

  void decodePayload(int filing, const std::string& plain) {
    const std::string payload = toBase64Line(envelopeFor(gzipMember(plain), fromBase64(transportKey_.certificate)));
    const std::string xml = "<Datei><Nutzdaten>" + payload + "</Nutzdaten></Datei>";
    Status status;
    Result decoded(TOLMA_FN(NivraDecodeVarnekXML_ND)(&status.code, status.message(), &status.length, xml.c_str(),
                                                     transportKey_.certificate.c_str(),
                                                     transportKey_.privateKey.c_str()));
    if (status.code != 0 || decoded.text() != "<Datei><Nutzdaten>" + plain + "</Nutzdaten></Datei>") {
      fail(filing, "NivraDecodeVarnekXML_ND " + std::to_string(status.code) + " " + status.text());
    }
  }

  int number_;
  Failures& failures_;
  TransportKeyTexts transportKey_;
};

// Lines of the call trace that start a line of their own. A line that two
// writers mixed shows one of them behind other text.
const char* const kLineStarts[] = {"Aufruf: ", "Return von ", "Beginn: ", "Ende: "};

// Where a line start stands behind anything but a line end and a time
// prefix "hhmmss:"; npos when every one is in its place.
size_t misplacedLineStart(const std::string& trace) {
  for (const char* start : kLineStarts) {
    for (size_t at = trace.find(start); at != std::string::npos; at = trace.find(start, at + 1)) {
      const bool prefixed = at >= 7 && trace[at - 1] == ':' &&
                            trace.find_first_not_of("0123456789", at - 7) == at - 1 &&
                            (at == 7 || trace[at - 8] == '\n');
      if (!prefixed) {
        return at;
      }
    }
  }
  return std::string::npos;
}

TEST(ConcurrentCalls, EveryThreadGetsItsOwnResultsWhileSettingsChange) {
  clearProxyEnvironment();
  TempDir dir;
  const std::string traces[] = {dir.file("trace-a.txt"), dir.file("trace-b.txt")};

  std::vector<std::unique_ptr<ConnectionWatcher>> table;
  for (int row = 1; row <= 4; ++row) {
    table.push_back(
        std::make_unique<ConnectionWatcher>("127." ROTATION_SERVERS "." + std::to_string(row), ROTATION_PORT));
  }
  ClearingService service;
  const std::string port = std::to_string(service.port());
  const std::vector<const char*> target = {"TargetIP",   service.host().c_str(), "TargetPort",
                                           port.c_str(), "TargetFile",           "/Varnek2/EMS"};
  std::vector<const char*> first = target;
  first.insert(first.end(), {"TraceFile", traces[0].c_str(), "TraceLevel", "9"});
  ASSERT_EQ(initSettings(first).code, 0);

  Failures failures;
  std::atomic<bool> filing{true};
  std::atomic<int> switches{0};
  std::thread settingsThread([&] {
    for (int round = 0; filing; ++round) {
      const Status trace = initSettings({"TraceFile", traces[round % 2].c_str(), "TraceLevel", round % 3 ? "0" : "9"});
      const Status sameTarget = initSettings(target);
      if (trace.code != 0 || sameTarget.code != 0) {
        failures.add("NivraInit " + std::to_string(trace.code) + " " + std::to_string(sameTarget.code));
      }
      ++switches;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  });

  std::vector<std::unique_ptr<FilingThread>> filers;
  for (int number = 0; number < kThreads; ++number) {
    filers.push_back(std::make_unique<FilingThread>(number, failures));
  }
  std::vector<std::thread> threads;
  for (const std::unique_ptr<FilingThread>& filer : filers) {
    threads.emplace_back([thread = filer.get()] { thread->run(); });
  }
  for (std::thread& thread : threads) {
    thread.join();
  }
  filing = false;
  settingsThread.join();
  ASSERT_EQ(initSettings({"TraceFile", ""}).code, 0);

  EXPECT_EQ(failures.count(), 0) << failures.summary();
  EXPECT_GT(switches.load(), 10) << "the settings hardly changed while the threads filed";
  for (size_t row = 0; row < table.size(); ++row) {
    EXPECT_EQ(table[row]->connections(), 0) << "a filing reached table row " << row;
  }
  for (const std::string& trace : traces) {
    const std::string text = readFile(trace);
    const size_t misplaced = misplacedLineStart(text);
    EXPECT_EQ(misplaced, std::string::npos)
        << trace << ": mixed line near " << text.substr(misplaced > 80 ? misplaced - 80 : 0, 160);
  }
}

}  // namespace
