#pragma once

#include <cstdint>

#include "frame/settings.h"

// Asks one server whether it is alive: a POST of the empty text to
// "/Varnek2/serversnoop" on a handle of its own, through the configured
// proxy. Alive when the exchange succeeds and the answer contains "Uhrzeit".
bool probeServer(const Settings& settings, const char* host, int32_t port);
