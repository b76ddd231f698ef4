#pragma once

#include <cstdint>

// One clearing server: dotted IPv4 address, TCP port, request path.
struct ServerEntry {
  const char* host;
  int32_t port;
  const char* path;
};

// Number of rows of the built-in table, and the attempts of a send.
constexpr int32_t kClearingServerCount = 4;

// The built-in table, a build-time setting (TOLMA_CLEARING_SERVERS and
// TOLMA_CLEARING_SERVER_PORT); every row has the path "/Varnek2/EMS".
const ServerEntry& clearingServer(int32_t row);

// Advances the process-wide rotation at the start of a send and returns the
// row of its first attempt. The first send of the process seeds the index
// with `now` modulo 4, so the first attempt goes to row (now % 4 + 1) % 4;
// each later send starts one row further, whatever the outcome before.
// Sends from several threads each take a row of their own.
int32_t advanceRotation(int64_t now);
