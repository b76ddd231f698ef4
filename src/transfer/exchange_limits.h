#pragma once

// Time limits of every HTTP exchange. libcurl's defaults wait forever on a
// server that accepts and then stays silent; these end such an exchange
// without ever cutting off a slow but live one.
//
//   connect timeout   30 s to set up the TCP connection;
//   stall guard       abort when fewer than 1 byte/s flow for 60 s
//                     (libcurl then returns CURLE_OPERATION_TIMEDOUT, 28,
//                     reported as status 279). libcurl averages the rate
//                     over about 5 s that take in the upload, so the guard
//                     fires up to that much later.
//
// A test-only build of the library may shorten them with the compile
// definitions TOLMA_TEST_CONNECT_TIMEOUT and TOLMA_TEST_STALL_SECONDS; the
// library itself reads no setting or environment variable for them.
namespace exchange_limits {

#ifdef TOLMA_TEST_CONNECT_TIMEOUT
constexpr long kConnectTimeoutSeconds = TOLMA_TEST_CONNECT_TIMEOUT;
#else
constexpr long kConnectTimeoutSeconds = 30;
#endif

constexpr long kStallBytesPerSecond = 1;

#ifdef TOLMA_TEST_STALL_SECONDS
constexpr long kStallSeconds = TOLMA_TEST_STALL_SECONDS;
#else
constexpr long kStallSeconds = 60;
#endif

}  // namespace exchange_limits
