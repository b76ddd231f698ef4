#pragma once

#include <string>
#include <vector>

// Allocation failures in the first call of a process. That call makes what
// OpenSSL and the library set up once per process (OpenSSL's providers,
// algorithm tables and random generators, the library's parsed certificate
// and fetched cipher, libcurl's initialisation), and a failure there can
// outlive the call, which no loop in a warmed-up process sees. So the test
// program runs itself again in fresh-process mode: it loads the library,
// makes nothing else, counts the allocations of the first call in a child,
// and then forks one child per allocation to refuse. Each child makes the
// call with that allocation refused and a second call, and checks:
// - the first call as the loops in a warmed-up process check it;
// - a transfer that failed before its exchange began sent nothing (the
//   local clearing service records every filing it takes);
// - the second call completes with a right result - unless OpenSSL itself
//   can no longer do what the call needs (OpenSSL 3.0 keeps some failures
//   of its first-use set-ups for the life of the process), which the child
//   asks OpenSSL directly, as a peer; then the second call must report 291
//   and, for a transfer, send nothing.
//
// The allocations refused are the first from every other call stack of the
// first call that a second call does not show (those of every call are the
// warmed-up loops' part), not every one: a first call makes thousands, most
// of them in loops over OpenSSL's algorithms, and a child costs a few
// milliseconds.
//
// OpenSSL's own process-wide initialisation (its configuration and default
// library context) is made before anything is refused: OpenSSL 3.0.22
// crashes inside that initialisation when some of its allocations fail,
// whatever the caller does. The scenarios "... without OpenSSL's default
// context" refuse the allocations of the default context alone, which the
// library must turn into 291 rather than let OpenSSL crash on.

// The scenarios: which call is the first of the process.
//   "MakeVarnekXML", "EncodeSigUser", "NivraDecodeVarnekXML_ND",
//   "NivraTransfer" - that export, with OpenSSL initialised and nothing else;
//   "NivraTransfer after MakeVarnekXML" - a transfer of a filing that a
//   MakeVarnekXML of the same process prepared, as an application makes it;
//   "MakeVarnekXML without OpenSSL's default context",
//   "NivraTransfer without OpenSSL's default context" - see above.
struct FreshPlan {
  std::string scenario;
  std::string inputs;  // the folder written by writeFreshInputs
  int shard = 0;       // this run refuses every shards-th chosen allocation from the shard-th on
  int shards = 1;
};

// What the test side prepares in its own process: the files the scenarios
// read, and where the local clearing service listens and records.
struct FreshInputs {
  int servicePort = 0;
  std::string serviceRecord;  // the service's --record file
  std::string document;       // a transfer document (with a transport key) for MakeVarnekXML
  std::string plainDocument;  // one without transport key, whose filings the service answers with data
  std::string sending;        // the sending document of plainDocument, and its session key
  std::string sessionKey;
  std::string payload;      // Base64 of a gzip member of kDataPart enveloped for the transport key below
  std::string certificate;  // MakeTransportKey's texts
  std::string privateKey;
};
void writeFreshInputs(const std::string& folder, const FreshInputs& inputs);

struct FreshReport {
  std::vector<std::string> problems;  // one per wrong outcome, naming the allocation
  std::string summary;                // the figures of the run
  unsigned long refused = 0;          // calls made with an allocation refused
};

// Test side: runs the plan in a fresh process and reports what it found.
FreshReport runInFreshProcess(const FreshPlan& plan);

// Program side: the entry of the fresh-process mode, when argv[1] is
// kFreshProcessOption; returns the exit status.
inline constexpr char kFreshProcessOption[] = "--fresh-process";
int freshProcessMain(int argc, char** argv);
