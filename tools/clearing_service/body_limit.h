#pragma once

#include <httplib.h>

#include <cstdint>
#include <string>

// How much of a request the service takes: no body longer than --max-filing,
// whether its length is declared or not (chunked, or up to the connection's
// end), and none beyond what it has counted so far.

// True when the request declares a body (Content-Length) longer than `limit`.
bool declaresMoreThan(const httplib::Request& request, std::uint64_t limit);

// Reads the body through `reader` into *body, or drops it when `body` is
// null. False, with the rest of the body left unread, once more than `limit`
// bytes have come; a body that ends early is kept as far as it came.
bool readBodyWithin(const httplib::Request& request, const httplib::ContentReader& reader, std::uint64_t limit,
                    std::string* body);

// The answer to a body longer than `limit`: status 413 with a short reason
// as text/plain, written to standard error too; the connection ends behind
// the answer, so that the unread rest of the body is never taken for the
// next request.
void refuseTooLarge(const httplib::Request& request, httplib::Response& response, std::uint64_t limit);
