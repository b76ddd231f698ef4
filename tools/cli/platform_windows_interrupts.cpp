// The Windows side of platform_interrupts.h: a console control handler that
// removes the staged temporaries, and one lock that it shares with
// InterruptHold.
#include <windows.h>

#include <string>
#include <vector>

#include "platform_interrupts.h"
#include "platform_temporaries.h"

namespace platform {

namespace {

// The temporaries of writeTemporaryBeside not yet placed or removed; the
// console's interrupt handler runs in a thread of its own and takes the
// same lock as InterruptHold.
struct Temporaries {
  Temporaries() { InitializeCriticalSection(&lock); }
  CRITICAL_SECTION lock;
  std::vector<std::string> names;
};
Temporaries& temporaries() {
  static Temporaries all;
  return all;
}

BOOL WINAPI removeTemporariesOnInterrupt(DWORD /*event*/) {
  EnterCriticalSection(&temporaries().lock);
  for (const std::string& name : temporaries().names) {
    DeleteFileA(name.c_str());
  }
  temporaries().names.clear();
  LeaveCriticalSection(&temporaries().lock);
  return FALSE;  // the default handler ends the process
}

}  // namespace

bool registerTemporary(const std::string& name) {
  temporaries().names.push_back(name);
  return true;
}

void unregisterTemporary(const std::string& name) {
  std::vector<std::string>& names = temporaries().names;
  for (auto entry = names.begin(); entry != names.end();) {
    entry = *entry == name ? names.erase(entry) : entry + 1;
  }
}

void prepareInterrupts() { SetConsoleCtrlHandler(removeTemporariesOnInterrupt, TRUE); }

InterruptHold::InterruptHold() { EnterCriticalSection(&temporaries().lock); }

InterruptHold::~InterruptHold() { LeaveCriticalSection(&temporaries().lock); }

// Interrupts come in a thread of the console's own on Windows.
void keepInterruptsFromThisThread() {}

}  // namespace platform
