#pragma once

#include <cstddef>
#include <vector>

// OpenSSL leaves the version field out of the encoding when it holds its
// default 0. Transport-key certificates carry it all the same, as the five
// bytes A0 03 02 01 00 at the start of the TBSCertificate.
//
// Returns the DER certificate with that field inserted and both enclosing
// lengths fixed, or an empty vector when `der` does not start with a
// certificate SEQUENCE holding a TBSCertificate SEQUENCE. A certificate that
// has a version field already comes back unchanged. The signature is not
// touched: the caller signs the result again.
std::vector<unsigned char> withExplicitVersionField(const unsigned char* der, size_t length);
