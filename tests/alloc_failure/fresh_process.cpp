#include "alloc_failure/fresh_process.h"

#include <dlfcn.h>
#include <execinfo.h>
#include <fcntl.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "alloc_failure/allocator_control.h"
#include "alloc_failure/code_ranges.h"
#include "alloc_failure/export_checks.h"
#include "alloc_failure/failure_loop.h"
#include "support/base64.h"
#include "support/child_process.h"
#include "support/files.h"
#include "support/gzip.h"
#include "support/peer_crypto.h"
#include "support/tolma_library.h"

namespace {

constexpr char kServiceFile[] = "service";  // the service's port and record file, a line each
constexpr char kDocumentFile[] = "document.xml";
constexpr char kPlainDocumentFile[] = "plain-document.xml";
constexpr char kSendingFile[] = "sending.xml";
constexpr char kSessionKeyFile[] = "session.key";
constexpr char kPayloadFile[] = "payload.txt";
constexpr char kCertificateFile[] = "certificate.txt";
constexpr char kPrivateKeyFile[] = "private-key.txt";
constexpr char kDefaultContextSuffix[] = " without OpenSSL's default context";
// Every other call stack of the first call is refused: OpenSSL's first-use
// set-ups make a few allocations each, from stacks of their own, so half of
// the stacks still reach most of them, at half the cost. A process under
// AddressSanitizer costs several times as much to fork and end; that build,
// there to find memory errors on the paths of a failure, takes every fourth.
#if defined(__SANITIZE_ADDRESS__)
constexpr size_t kStackSample = 4;
#else
constexpr size_t kStackSample = 2;
#endif
constexpr int kShownProblems = 10;
constexpr int kMostProblems = 50;

std::string transportKeyDocument(const std::string& payload) {
  return "<Antwort><Kopf>Bescheid</Kopf><Nutzdaten>" + payload + "</Nutzdaten><Ende/></Antwort>";
}

bool endsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// ---- What OpenSSL itself still does, asked directly as a peer would ----

// OpenSSL 3.0 crashes in most calls once its default context failed to be
// made, so that is asked first.
bool defaultContextMade() { return OSSL_LIB_CTX_get0_global_default() != nullptr; }

bool openSslEnvelopes() {
  unsigned char bytes[8];
  if (!defaultContextMade() || RAND_bytes(bytes, sizeof bytes) != 1) {
    return false;
  }
  try {
    return !envelopeFor(gzipMember("Probe"), readFile(sourcePath("certs/recipient.der"))).empty();
  } catch (const std::exception&) {
    return false;
  }
}

bool openSslOpensForTransportKey(const std::string& payload, const std::string& certificate,
                                 const std::string& privateKey) {
  if (!defaultContextMade()) {
    return false;
  }
  try {
    const std::string pem = "-----BEGIN RSA PRIVATE KEY-----\n" + privateKey + "\n-----END RSA PRIVATE KEY-----\n";
    const Opening opened = openAsRecipient(payload, Recipient(pem, fromBase64(certificate)));
    return opened.problem.empty() && opened.text == kDataPart;
  } catch (const std::exception&) {
    return false;
  }
}

// Decryption under DES-EDE3-CBC, and libcurl (whose initialisation is
// OpenSSL's too) making a handle.
bool openSslDecryptsAndLibcurlWorks() {
  if (!defaultContextMade()) {
    return false;
  }
  EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
  const unsigned char key[24] = {1, 2, 3};
  const unsigned char iv[8] = {};
  const bool decrypts = context != nullptr && EVP_DecryptInit_ex(context, EVP_des_ede3_cbc(), nullptr, key, iv) == 1;
  EVP_CIPHER_CTX_free(context);
  void* curl = dlopen("libcurl.so.4", RTLD_NOW | RTLD_NOLOAD);
  if (!decrypts || curl == nullptr) {
    return false;
  }
  using Init = void* (*)();
  using Cleanup = void (*)(void*);
  const auto init = reinterpret_cast<Init>(dlsym(curl, "curl_easy_init"));
  const auto cleanup = reinterpret_cast<Cleanup>(dlsym(curl, "curl_easy_cleanup"));
  void* handle = init != nullptr ? init() : nullptr;
  if (handle != nullptr && cleanup != nullptr) {
    cleanup(handle);
  }
  dlclose(curl);
  return handle != nullptr;
}

// ---- The scenarios ----

FreshInputs readInputs(const std::string& folder) {
  FreshInputs inputs;
  const std::string service = readFile(folder + "/" + kServiceFile);
  const size_t lineEnd = service.find('\n');
  inputs.servicePort = std::atoi(service.substr(0, lineEnd).c_str());
  inputs.serviceRecord = service.substr(lineEnd + 1, service.find('\n', lineEnd + 1) - lineEnd - 1);
  inputs.document = readFile(folder + "/" + kDocumentFile);
  inputs.plainDocument = readFile(folder + "/" + kPlainDocumentFile);
  inputs.sending = readFile(folder + "/" + kSendingFile);
  inputs.sessionKey = readFile(folder + "/" + kSessionKeyFile);
  inputs.payload = readFile(folder + "/" + kPayloadFile);
  inputs.certificate = readFile(folder + "/" + kCertificateFile);
  inputs.privateKey = readFile(folder + "/" + kPrivateKeyFile);
  return inputs;
}

// Filings the service took so far.
unsigned long filingsTaken(const std::string& record) {
  unsigned long count = 0;
  for (const char c : readFile(record)) {
    count += c == '\n' ? 1U : 0U;
  }
  return count;
}

// One scenario's first call, the checks of its outcomes, and what it needs
// of OpenSSL.
struct FreshCase {
  ExportCall call;
  // The check of the first call (and of a later one that completed), as the
  // loops in a warmed-up process make it; `exchangeStart` is the number of
  // the call's first allocation inside the HTTP exchange.
  std::function<std::string(const CallOutcome&, const FailingAllocatorReport&, unsigned long exchangeStart,
                            const std::string& expected)>
      check;
  std::function<bool()> openSslCan;
  std::string recordFile;  // for a transfer: the service's record of filings
};

// Keeps the texts a case's calls read alive for the whole run.
struct CaseTexts {
  std::string document;
  std::string sending;
  std::string sessionKey;
  int keyLength = 24;
  std::string payload;
  std::string certificate;
  std::string privateKey;
};

FreshCase transferCase(const CaseTexts& texts, const std::string& record) {
  FreshCase fresh;
  fresh.call = [&texts](RawCall& raw) {
    raw.result = TOLMA_FN(NivraTransfer)(&raw.code, raw.message, &raw.length, texts.sending.c_str(),
                                         reinterpret_cast<const unsigned char*>(texts.sessionKey.data()),
                                         &texts.keyLength);
  };
  fresh.check = [](const CallOutcome& outcome, const FailingAllocatorReport& report, unsigned long exchangeStart,
                   const std::string& expected) -> std::string {
    // libcurl reports some of its own allocations that fail in an exchange
    // as failed exchanges, as in the warmed-up loop: a failed send then.
    const unsigned long refused = report.attempts[0] - report.afterFailure;
    const bool sendFailure = outcome.code == 271 || (outcome.code >= 278 && outcome.code <= 281);
    if (report.failed != 0 && refused >= exchangeStart && sendFailure) {
      return outcome.null ? "" : "a failed send returns null";
    }
    bool stepCode = false;
    return sameResultOr(expected, FailedResult::kEmptyOrNull, {273, 275})(outcome, report, &stepCode);
  };
  fresh.openSslCan = openSslDecryptsAndLibcurlWorks;
  fresh.recordFile = record;
  return fresh;
}

FreshCase makeSendingCase(const CaseTexts& texts) {
  FreshCase fresh;
  fresh.call = [&texts](RawCall& raw) {
    raw.result = TOLMA_FN(MakeVarnekXML)(&raw.code, raw.message, &raw.length, texts.document.c_str(), raw.sessionKey,
                                         &raw.sessionKeyLength);
  };
  fresh.check = [&texts](const CallOutcome& outcome, const FailingAllocatorReport& report, unsigned long,
                         const std::string&) -> std::string {
    if (outcome.code != 0) {
      return exhaustedHeapProblem(outcome, report, FailedResult::kEmpty);
    }
    if (outcome.sessionKey.empty()) {
      return "no 24-byte session key";
    }
    return sendingDocumentProblem(texts.document, outcome.text, outcome.sessionKey);
  };
  fresh.openSslCan = openSslEnvelopes;
  return fresh;
}

FreshCase sigUserCase(const CaseTexts& texts) {
  FreshCase fresh;
  fresh.call = [&texts](RawCall& raw) {
    raw.result = TOLMA_FN(EncodeSigUser)(&raw.code, raw.message, &raw.length, kSigUserDocument.c_str(),
                                         reinterpret_cast<const unsigned char*>(kSessionKey.data()), &texts.keyLength);
  };
  fresh.check = [](const CallOutcome& outcome, const FailingAllocatorReport& report, unsigned long,
                   const std::string&) -> std::string {
    if (outcome.code != 0) {
      return exhaustedHeapProblem(outcome, report, FailedResult::kNull);
    }
    return sigUserDocumentProblem(outcome.text, kSessionKey);
  };
  fresh.openSslCan = openSslEnvelopes;
  return fresh;
}

FreshCase transportKeyCase(const CaseTexts& texts) {
  FreshCase fresh;
  fresh.call = [&texts](RawCall& raw) {
    raw.result = TOLMA_FN(NivraDecodeVarnekXML_ND)(&raw.code, raw.message, &raw.length, texts.document.c_str(),
                                                   texts.certificate.c_str(), texts.privateKey.c_str());
  };
  fresh.check = [](const CallOutcome& outcome, const FailingAllocatorReport& report, unsigned long,
                   const std::string&) -> std::string {
    bool stepCode = false;
    return sameResultOr(transportKeyDocument(kDataPart), FailedResult::kEmpty, {273, 275})(outcome, report, &stepCode);
  };
  fresh.openSslCan = [&texts] {
    return openSslOpensForTransportKey(texts.payload, texts.certificate, texts.privateKey);
  };
  return fresh;
}

// The case of `scenario`; prepares in this process what the scenario says
// comes before the first call.
FreshCase caseOf(const std::string& scenario, const FreshInputs& inputs, CaseTexts& texts) {
  texts.payload = inputs.payload;
  texts.certificate = inputs.certificate;
  texts.privateKey = inputs.privateKey;
  const std::string exportName = endsWith(scenario, kDefaultContextSuffix)
                                     ? scenario.substr(0, scenario.size() - std::strlen(kDefaultContextSuffix))
                                     : scenario;
  if (exportName == "MakeVarnekXML") {
    texts.document = inputs.document;
    return makeSendingCase(texts);
  }
  if (exportName == "EncodeSigUser") {
    return sigUserCase(texts);
  }
  if (exportName == "NivraDecodeVarnekXML_ND") {
    texts.document = transportKeyDocument(inputs.payload);
    return transportKeyCase(texts);
  }
  if (exportName == "NivraTransfer") {
    texts.sending = inputs.sending;
    texts.sessionKey = inputs.sessionKey;
    return transferCase(texts, inputs.serviceRecord);
  }
  if (exportName == "NivraTransfer after MakeVarnekXML") {
    RawCall raw;
    raw.reset();
    raw.result = TOLMA_FN(MakeVarnekXML)(&raw.code, raw.message, &raw.length, inputs.plainDocument.c_str(),
                                         raw.sessionKey, &raw.sessionKeyLength);
    const CallOutcome made = takeOutcome(raw);
    if (made.code != 0 || made.sessionKey.empty()) {
      throw std::runtime_error("MakeVarnekXML failed before the transfer: " + made.message);
    }
    texts.sending = made.text;
    texts.sessionKey = made.sessionKey;
    return transferCase(texts, inputs.serviceRecord);
  }
  throw std::runtime_error("unknown scenario " + scenario);
}

// ---- Counting the first call ----

// What the classifier notes of each allocation; plain data, as it runs
// inside the allocator.
constexpr unsigned long kMostCounted = 1UL << 16;
struct CountingState {
  CodeRange exchange;        // curl_easy_perform
  CodeRange defaultContext;  // OSSL_LIB_CTX_get0_global_default
  CodeRange configuration;   // CONF_modules_load
  CodeRange library;         // the library under test
  uint64_t stacks[kMostCounted];
  unsigned char inDefaultContext[kMostCounted];
  unsigned long count;
  unsigned long exchangeStart;  // 1-based; 0 until an allocation comes from inside the exchange
} gCounting;

int noteAllocation(const void*) {
  void* frames[64];
  const int depth = backtrace(frames, 64);
  const unsigned long index = gCounting.count++;
  if (index >= kMostCounted) {
    return 0;
  }
  // The stack up to the library's outermost frame: the same path through the
  // library and what it calls, whichever call of the test made it.
  int outermost = depth - 1;
  while (outermost > 0 && !gCounting.library.contains(frames[outermost])) {
    --outermost;
  }
  uint64_t stack = 1469598103934665603ULL;
  for (int i = 1; i <= outermost; ++i) {
    stack = (stack ^ reinterpret_cast<uintptr_t>(frames[i])) * 1099511628211ULL;
  }
  gCounting.stacks[index] = stack;
  gCounting.inDefaultContext[index] =
      onStack(gCounting.defaultContext, frames, depth) && !onStack(gCounting.configuration, frames, depth) ? 1 : 0;
  if (gCounting.exchangeStart == 0 && onStack(gCounting.exchange, frames, depth)) {
    gCounting.exchangeStart = index + 1;
  }
  return 0;
}

struct Counted {
  unsigned long allocations = 0;
  unsigned long exchangeStart = 0;
  std::vector<unsigned long> chosen;  // 1-based numbers of the allocations to refuse
  std::string expected;               // the result of the call with nothing refused
  int code = -1;
};

void writeAll(int fd, const void* data, size_t size) {
  const char* bytes = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t written = write(fd, bytes, size);
    if (written <= 0) {
      _exit(3);
    }
    bytes += written;
    size -= static_cast<size_t>(written);
  }
}

std::string readAllFrom(int fd) {
  std::string data;
  char chunk[4096];
  for (ssize_t got = read(fd, chunk, sizeof chunk); got > 0; got = read(fd, chunk, sizeof chunk)) {
    data.append(chunk, static_cast<size_t>(got));
  }
  return data;
}

// What a child wrote to its pipe, and how it ended when it did not end well.
struct ChildAnswer {
  std::string data;
  std::string ended;  // empty when the child exited with status 0
};

// Runs `work` in a child, which writes its answer to the pipe.
ChildAnswer inChild(const std::function<void(int out)>& work) {
  int ends[2];
  if (pipe(ends) != 0) {
    throw std::runtime_error("cannot make a pipe");
  }
  std::fflush(stdout);
  const pid_t child = fork();
  if (child < 0) {
    throw std::runtime_error("cannot fork");
  }
  if (child == 0) {
    close(ends[0]);
    // The library's compression diagnostics must not mix into the report.
    const int quiet = open("/dev/null", O_WRONLY);
    dup2(quiet, STDOUT_FILENO);
    work(ends[1]);
    _exit(0);
  }
  close(ends[1]);
  ChildAnswer answer{readAllFrom(ends[0]), ""};
  close(ends[0]);
  int status = 0;
  waitpid(child, &status, 0);
  if (WIFSIGNALED(status)) {
    answer.ended = strsignal(WTERMSIG(status));
  } else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    answer.ended = "exit status " + std::to_string(WEXITSTATUS(status));
  }
  return answer;
}

Counted countFirstCall(const FreshCase& fresh, bool defaultContextOnly) {
  void* curl = dlopen("libcurl.so.4", RTLD_NOW | RTLD_NOLOAD);
  gCounting.exchange = curl != nullptr ? functionRange(dlsym(curl, "curl_easy_perform")) : CodeRange{};
  gCounting.defaultContext = functionRange(dlsym(RTLD_DEFAULT, "OSSL_LIB_CTX_get0_global_default"));
  gCounting.configuration = functionRange(dlsym(RTLD_DEFAULT, "CONF_modules_load"));
  gCounting.library = segmentHolding(tolmaSymbol("NivraInit"));
  const ChildAnswer child = inChild([&](int out) {
    gCounting.count = 0;
    gCounting.exchangeStart = 0;
    RawCall raw;
    raw.reset();
    armAllocator(0, 0, noteAllocation);
    fresh.call(raw);
    disarmAllocator();
    const CallOutcome outcome = takeOutcome(raw);
    const unsigned long allocations = gCounting.count;
    const unsigned long exchangeStart = gCounting.exchangeStart;
    const unsigned long noted = std::min(allocations, kMostCounted);
    const std::vector<uint64_t> stacks(gCounting.stacks, gCounting.stacks + noted);
    const std::vector<unsigned char> inDefaultContext(gCounting.inDefaultContext, gCounting.inDefaultContext + noted);
    // The stacks of a second call are those of every call, which the loops
    // in a warmed-up process refuse already.
    std::unordered_set<uint64_t> seen;
    gCounting.count = 0;
    raw.reset();
    armAllocator(0, 0, noteAllocation);
    fresh.call(raw);
    disarmAllocator();
    takeOutcome(raw);
    seen.insert(gCounting.stacks, gCounting.stacks + std::min(gCounting.count, kMostCounted));
    std::vector<unsigned long> chosen;
    for (unsigned long i = 0; i < noted; ++i) {
      const bool eligible = !defaultContextOnly || inDefaultContext[i] != 0;
      if (eligible && seen.insert(stacks[i]).second) {
        chosen.push_back(i + 1);
      }
    }
    const unsigned long header[4] = {allocations, exchangeStart, chosen.size(),
                                     static_cast<unsigned long>(outcome.code + 1000)};
    writeAll(out, header, sizeof header);
    writeAll(out, chosen.data(), chosen.size() * sizeof(unsigned long));
    writeAll(out, outcome.text.data(), outcome.text.size());
  });
  Counted counted;
  const std::string& answer = child.data;
  if (!child.ended.empty() || answer.size() < 4 * sizeof(unsigned long)) {
    throw std::runtime_error("the counting call did not report: " + child.ended);
  }
  unsigned long header[4];
  std::memcpy(header, answer.data(), sizeof header);
  counted.allocations = header[0];
  counted.exchangeStart = header[1] != 0 ? header[1] : ~0UL;
  counted.chosen.resize(header[2]);
  counted.code = static_cast<int>(header[3]) - 1000;
  std::memcpy(counted.chosen.data(), answer.data() + sizeof header, header[2] * sizeof(unsigned long));
  counted.expected = answer.substr(sizeof header + header[2] * sizeof(unsigned long));
  return counted;
}

// ---- One refused allocation ----

std::string describe(const CallOutcome& outcome) {
  return "status " + std::to_string(outcome.code) + " \"" + outcome.message.substr(0, 120) + "\"";
}

// Both calls are made before anything is checked, so that the checks' own
// OpenSSL work cannot make for the second call what the first left unmade.
// The answer: the verdict letter (E: nothing refused, C: the first call
// completed, F: it failed and the next one completed, P: the next one failed
// too, as OpenSSL can no longer do what it needs), then the problem, if any.
void refuseOne(const FreshCase& fresh, const Counted& counted, unsigned long number, int out) {
  const bool transfers = !fresh.recordFile.empty();
  unsigned long before = transfers ? filingsTaken(fresh.recordFile) : 0;
  RawCall first;
  first.reset();
  armAllocator(0, number, nullptr);
  fresh.call(first);
  const FailingAllocatorReport report = disarmAllocator();
  const CallOutcome one = takeOutcome(first);
  if (report.failed == 0) {
    writeAll(out, "E", 1);
    return;
  }
  const unsigned long sentFirst = transfers ? filingsTaken(fresh.recordFile) - before : 0;
  before = transfers ? filingsTaken(fresh.recordFile) : 0;
  RawCall second;
  second.reset();
  fresh.call(second);
  const CallOutcome two = takeOutcome(second);
  const unsigned long sentSecond = transfers ? filingsTaken(fresh.recordFile) - before : 0;

  std::string problem = fresh.check(one, report, counted.exchangeStart, counted.expected);
  if (problem.empty() && transfers && one.code != 0 && sentFirst > 0 && number < counted.exchangeStart) {
    problem = "a filing went out although the call failed before its exchange began";
  }
  char verdict = one.code == 0 ? 'C' : 'F';
  if (problem.empty() && two.code == 0) {
    const FailingAllocatorReport none{};
    const std::string later = fresh.check(two, none, counted.exchangeStart, counted.expected);
    if (!later.empty()) {
      problem = "the call after it: " + later;
    }
  } else if (problem.empty()) {
    verdict = 'P';
    if (fresh.openSslCan()) {
      problem = "the call after it fails (" + describe(two) + ") although OpenSSL itself still can do what it needs";
    } else if (two.code != 291 || two.message != "Unbenannter Fehler" || !two.text.empty()) {
      problem =
          "with OpenSSL unable to do what it needs, a later call must report 291 and no result, not " + describe(two);
    } else if (sentSecond > 0) {
      problem = "with OpenSSL unable to read its answer, a later transfer still sent its filing";
    }
  }
  if (!problem.empty()) {
    problem += "\n  first call: " + describe(one) + (one.null ? ", null" : "") + "; later call: " + describe(two) +
               "; " + std::to_string(report.failedSize) + " bytes asked for, " + std::to_string(report.afterFailure) +
               " allocations after it";
  }
  const std::string answer = std::string(1, verdict) + problem;
  writeAll(out, answer.data(), answer.size());
}

void reportLine(const std::string& kind, const std::string& text) {
  std::string line = kind + " " + text;
  for (char& c : line) {
    c = c == '\n' ? '\t' : c;
  }
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

int runPlan(const FreshPlan& plan) {
  const bool defaultContextOnly = endsWith(plan.scenario, kDefaultContextSuffix);
  if (!defaultContextOnly) {
    OPENSSL_init_crypto(OPENSSL_INIT_LOAD_CONFIG, nullptr);
  }
  void* frames[4];
  backtrace(frames, 4);  // loads the unwinder before anything is counted
  const FreshInputs inputs = readInputs(plan.inputs);
  const std::string port = std::to_string(inputs.servicePort);
  if (initSettings({"TargetIP", "127.0.0.1", "TargetPort", port.c_str(), "TargetFile", "/Varnek2/EMS"}).code != 0) {
    throw std::runtime_error("NivraInit failed");
  }
  CaseTexts texts;
  const FreshCase fresh = caseOf(plan.scenario, inputs, texts);
  const Counted counted = countFirstCall(fresh, defaultContextOnly);
  if (counted.code != 0) {
    throw std::runtime_error("the first call fails with nothing refused: status " + std::to_string(counted.code));
  }
  unsigned long refused = 0;
  unsigned long completed = 0;
  unsigned long persisting = 0;
  int problems = 0;
  for (size_t i = kStackSample * static_cast<size_t>(plan.shard); i < counted.chosen.size() && problems < kMostProblems;
       i += kStackSample * static_cast<size_t>(plan.shards)) {
    const unsigned long number = counted.chosen[i];
    const ChildAnswer child = inChild([&](int out) { refuseOne(fresh, counted, number, out); });
    const std::string& answer = child.data;
    if (child.ended.empty() && (answer.empty() || answer[0] == 'E')) {
      continue;
    }
    ++refused;
    const char verdict = child.ended.empty() ? answer[0] : 'X';
    completed += verdict == 'C' ? 1U : 0U;
    persisting += verdict == 'P' ? 1U : 0U;
    const std::string problem = child.ended.empty() ? answer.substr(1) : "the process ended: " + child.ended;
    if (!problem.empty() && ++problems <= kShownProblems) {
      reportLine("problem", "allocation " + std::to_string(number) + " of " + std::to_string(counted.allocations) +
                                " refused: " + problem);
    }
  }
  if (problems > kShownProblems) {
    reportLine("problem", std::to_string(problems - kShownProblems) + " more wrong outcomes" +
                              (problems >= kMostProblems ? " (run stopped)" : ""));
  }
  reportLine("summary", plan.scenario + ": first call of " + std::to_string(counted.allocations) + " allocations, " +
                            std::to_string(counted.chosen.size()) + " call stacks not seen in later calls; " +
                            std::to_string(refused) + " refused in this shard: " + std::to_string(completed) +
                            " completed, " + std::to_string(refused - completed - persisting) +
                            " failed and the next call completed, " + std::to_string(persisting) +
                            " failed for good as OpenSSL could no longer do what the call needs");
  reportLine("refused", std::to_string(refused));
  reportLine("done", "");
  return 0;
}

}  // namespace

void writeFreshInputs(const std::string& folder, const FreshInputs& inputs) {
  writeFile(folder + "/" + kServiceFile, std::to_string(inputs.servicePort) + "\n" + inputs.serviceRecord + "\n");
  writeFile(folder + "/" + kDocumentFile, inputs.document);
  writeFile(folder + "/" + kPlainDocumentFile, inputs.plainDocument);
  writeFile(folder + "/" + kSendingFile, inputs.sending);
  writeFile(folder + "/" + kSessionKeyFile, inputs.sessionKey);
  writeFile(folder + "/" + kPayloadFile, inputs.payload);
  writeFile(folder + "/" + kCertificateFile, inputs.certificate);
  writeFile(folder + "/" + kPrivateKeyFile, inputs.privateKey);
}

FreshReport runInFreshProcess(const FreshPlan& plan) {
  char self[4096];
  const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
  if (length <= 0) {
    throw std::runtime_error("cannot find the test program");
  }
  self[length] = '\0';
  ChildProcess fresh(
      {self, kFreshProcessOption, plan.scenario, plan.inputs, std::to_string(plan.shard), std::to_string(plan.shards)});
  FreshReport report;
  for (;;) {
    const std::string line = fresh.readLine(600000);
    const size_t blank = line.find(' ');
    const std::string kind = line.substr(0, blank);
    const std::string text = blank != std::string::npos ? line.substr(blank + 1) : "";
    if (kind == "done") {
      break;
    }
    if (kind == "problem") {
      report.problems.push_back(text);
    } else if (kind == "summary") {
      report.summary = text;
    } else if (kind == "refused") {
      report.refused = std::strtoul(text.c_str(), nullptr, 10);
    }
  }
  return report;
}

int freshProcessMain(int argc, char** argv) {
  if (argc != 6) {
    std::fprintf(stderr, "usage: %s %s SCENARIO INPUTS SHARD SHARDS\n", argv[0], kFreshProcessOption);
    return 2;
  }
  try {
    return runPlan(FreshPlan{argv[2], argv[3], std::atoi(argv[4]), std::atoi(argv[5])});
  } catch (const std::exception& failure) {
    reportLine("problem", std::string("the fresh process gave up: ") + failure.what());
    reportLine("done", "");
    return 1;
  }
}
