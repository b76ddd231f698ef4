#pragma once

#include <cstdio>
#include <ctime>

// The few things that differ between Windows and POSIX.
namespace platform {

// Opens `name` for writing, created or truncated, so that other processes may
// read it but not write it while it is open. New files are readable and
// writable by their owner only; the process's permission mask is left alone.
// Null when the file cannot be opened or another process writes it. On
// POSIX also null, without blocking and with the file untouched, unless the
// name denotes a regular file of the process's effective user directly (no
// symbolic link as last component, no second hard link, no FIFO or device);
// an existing file is made readable and writable by its owner only.
std::FILE* openTraceFile(const char* name);

// Breaks `when` down as local time into `out`.
void localTime(std::time_t when, std::tm* out);

}  // namespace platform
