#pragma once

#include <initializer_list>

// A marker of a confidential element and how often the text that goes out
// may hold it: once for each encrypted part it bounds, nowhere else.
struct BoundingMarker {
  const char* marker;  // searched for, a prefix of the tag for a start tag with attributes
  const char* shown;   // how the refusal names it
  int expected;
};

// Refuses a sending document in which a confidential element's marker
// stands where its content would go out unencrypted: a second data part,
// an end tag behind the encrypted one that leaves the rest in the clear,
// elements injected into a header value ahead of the real ones. Since the
// encrypted parts are Base64 text, which holds no '<', every marker that
// `sent` holds stands in the clear. Throws TOLMAException 251 naming the
// first marker, in the order given, whose count differs.
void requireMarkersOnlyAroundEncryptedParts(const char* sent, std::initializer_list<BoundingMarker> markers);
