#pragma once

// Interrupts and the files they must not leave behind.

namespace platform {

// Makes an interrupt (SIGINT, SIGTERM, SIGHUP; Ctrl+C on Windows) remove the
// temporary files of writeTemporaryBeside before the process ends as the
// signal would end it, and makes a write to a closed pipe an error instead
// of the end of the process.
void prepareInterrupts();
// While one exists, an interrupt waits: files are staged and put in place
// as a whole.
class InterruptHold {
 public:
  InterruptHold();
  InterruptHold(const InterruptHold&) = delete;
  InterruptHold& operator=(const InterruptHold&) = delete;
  ~InterruptHold();
};

// Interrupts go to other threads than the one that calls this, so that
// they find the thread that holds them back (see InterruptHold).
void keepInterruptsFromThisThread();

}  // namespace platform
