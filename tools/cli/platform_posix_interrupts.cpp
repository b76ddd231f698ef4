// The POSIX side of platform_interrupts.h: signal handlers that remove the
// staged temporaries, and the signal mask that holds interrupts back.
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cstring>

#include "platform_interrupts.h"
#include "platform_temporaries.h"

namespace platform {

namespace {

// The temporaries of writeTemporaryBeside not yet placed or removed. Only
// changed while interrupts wait, so the handler never sees half an entry.
constexpr size_t kMostTemporaries = 8;
constexpr size_t kLongestTemporaryName = 4096;
char temporaries[kMostTemporaries][kLongestTemporaryName];
volatile sig_atomic_t temporaryUsed[kMostTemporaries];

void removeTemporariesAndEnd(int signalNumber) {
  for (size_t at = 0; at < kMostTemporaries; ++at) {
    if (temporaryUsed[at] != 0) {
      unlink(temporaries[at]);
      temporaryUsed[at] = 0;
    }
  }
  signal(signalNumber, SIG_DFL);
  raise(signalNumber);
}

constexpr int kInterrupts[] = {SIGINT, SIGTERM, SIGHUP};

sigset_t interruptSet() {
  sigset_t set;
  sigemptyset(&set);
  for (const int number : kInterrupts) {
    sigaddset(&set, number);
  }
  return set;
}

int holdDepth = 0;
sigset_t maskBeforeHold;

}  // namespace

bool registerTemporary(const std::string& name) {
  if (name.size() >= kLongestTemporaryName) {
    return false;
  }
  for (size_t at = 0; at < kMostTemporaries; ++at) {
    if (temporaryUsed[at] == 0) {
      std::memcpy(temporaries[at], name.c_str(), name.size() + 1);
      temporaryUsed[at] = 1;
      return true;
    }
  }
  return false;
}

void unregisterTemporary(const std::string& name) {
  for (size_t at = 0; at < kMostTemporaries; ++at) {
    if (temporaryUsed[at] != 0 && name == temporaries[at]) {
      temporaryUsed[at] = 0;
    }
  }
}

void prepareInterrupts() {
  struct sigaction action {};
  action.sa_handler = removeTemporariesAndEnd;
  sigemptyset(&action.sa_mask);
  for (const int number : kInterrupts) {
    struct sigaction previous {};
    // An interrupt that the caller chose to ignore (nohup) stays ignored.
    if (sigaction(number, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN) {
      continue;
    }
    sigaction(number, &action, nullptr);
  }
  signal(SIGPIPE, SIG_IGN);
}

InterruptHold::InterruptHold() {
  if (holdDepth++ == 0) {
    const sigset_t set = interruptSet();
    pthread_sigmask(SIG_BLOCK, &set, &maskBeforeHold);
  }
}

InterruptHold::~InterruptHold() {
  if (--holdDepth == 0) {
    pthread_sigmask(SIG_SETMASK, &maskBeforeHold, nullptr);
  }
}

void keepInterruptsFromThisThread() {
  const sigset_t set = interruptSet();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

}  // namespace platform
