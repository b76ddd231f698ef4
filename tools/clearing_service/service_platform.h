#pragma once

// What differs between POSIX systems and Windows in the service: how it is
// told to stop, the HTTP server (its socket options, its connection resets
// and closes), UTC time and address parsing. Everything else is portable.

#include <cstdint>
#include <ctime>
#include <memory>
#include <string>

namespace httplib {
class Server;
}

namespace service_platform {

// How the service is stopped, as the help text says it.
const char* stopHint();

// Readies the process before any thread starts and before any OpenSSL call:
// the stop request is kept for waitForStop, a peer that goes away never ends
// the process, and on Windows the linked-in OpenSSL reads no configuration.
void prepareProcess();
// Blocks until the service is asked to stop.
void waitForStop();

// The HTTP server; resetConnection and closeAfterAnswer work on its
// connections. Its listening socket is its own: a second server on the same
// address and port fails to bind instead of sharing the connections (a
// restart while the last one's connections linger in TIME_WAIT still binds
// on POSIX systems).
std::unique_ptr<httplib::Server> makeServer();
// Resets the TCP connection of the request being answered, whose peer uses
// `remotePort`: the peer sees a reset, never an orderly end. Called from the
// response's content provider, which then returns false.
void resetConnection(int remotePort);
// Ends the connection of the request being answered, whose peer is
// `remoteAddress`:`remotePort`, once its answer is written: for an answer
// given before the request's body was read whole. No further request is read
// from it; the answer goes out with an orderly end behind it, and what the
// peer still sends is read and dropped until it closes its end (a few
// seconds at most, or until the service stops, then the connection is
// reset). Closing at once would reset the connection over the unread body,
// and the reset could overtake the answer. Called from a request handler.
void closeAfterAnswer(const std::string& remoteAddress, int remotePort);

// `time` broken down in UTC.
std::tm utcTime(std::time_t time);

// Parses a dotted IPv4 address into *address (host byte order).
bool parseIPv4(const std::string& text, std::uint32_t* address);

}  // namespace service_platform
