#pragma once

// Time limits of every HTTP exchange. libcurl's defaults wait forever on a
// server that accepts and then stays silent; these end such an exchange.
//
//   connect timeout   30 s to set up the TCP connection;
//   stall guard       abort when fewer than 1 byte/s flow for 60 s
//                     (libcurl then returns CURLE_OPERATION_TIMEDOUT, 28,
//                     reported as status 279). libcurl counts body bytes
//                     only (the upload and the answer's body, not header
//                     lines) and averages the rate in whole bytes per
//                     second over the last 5 s, so a silent server is given
//                     up some 66 s after the attempt began, and a body
//                     trickling at about 1 byte/s may or may not be cut.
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
