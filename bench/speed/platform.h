#pragma once

// What the speed program needs from the operating system and differs between
// POSIX systems and Windows: the machine's description, the program's own
// path and a child run of it, resident memory, the calling thread's CPU
// time, and standard output kept apart from the report. Everything else in
// the program is portable, but for the few socket calls of fast_responder.cpp.

#include <cstddef>
#include <cstdio>
#include <string>

namespace platform {

// The processors this process may run on, and the CPU model's name (empty
// when unknown).
unsigned processorCount();
std::string cpuModel();

// The path of the running program, for a child run of it; empty when unknown.
std::string ownProgramPath();
// Runs `program` with `arguments` and returns the first line it writes to
// standard output (without the line end); false when it cannot be started
// or ends with another status than 0.
bool firstOutputLine(const std::string& program, const std::string& arguments, std::string* line);

// Resident memory of this process now, in bytes (0 when unknown).
std::size_t residentBytes();
// Makes the high-water mark of resident memory start again from the
// present; false when the system cannot (the mark then counts from the
// start of the process).
bool resetPeakResident();
// The high-water mark of resident memory in bytes (0 when unknown).
std::size_t peakResidentBytes();
// Gives memory that was freed back to the system where the heap keeps it,
// so that a baseline taken next is not inflated by earlier work.
void releaseFreedMemory();

// The CPU time the calling thread has used, in seconds.
double threadCpuSeconds();

// Points standard output (file descriptor 1) at a scratch file for the rest
// of the process, so that the lines the library prints do not mix into the
// report, and returns a stream on the original standard output. Null when
// it cannot.
std::FILE* divertStandardOutput();
// What was written to the diverted standard output so far.
std::string divertedOutput();

}  // namespace platform
