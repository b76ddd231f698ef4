/*
 * Counts, for each given marker, the '<' positions in the text where it begins, then compares the
 * counts in the caller's order, so that the first mismatch decides the message.
 */
#include "send/clear_markers.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "frame/error_catalogue.h"
#include "frame/tolma_exception.h"

void requireMarkersOnlyAroundEncryptedParts(const char* sent, std::initializer_list<BoundingMarker> markers) {
  std::vector<int> counts(markers.size(), 0);
  // One pass over the tags: every marker begins with '<'.
  for (const char* tag = std::strchr(sent, '<'); tag != nullptr; tag = std::strchr(tag + 1, '<')) {
    size_t i = 0;
    for (const BoundingMarker& m : markers) {
      // There is no break after a match: a tag counts for every marker it begins with, so markers
      // that share a prefix each get their own count.
      if (std::strncmp(tag, m.marker, std::strlen(m.marker)) == 0) {
        ++counts[i];
      }
      ++i;
    }
  }
  size_t i = 0;
  for (const BoundingMarker& m : markers) {
    if (counts[i++] != m.expected) {
      char message[160];
      std::snprintf(message, sizeof message,
                    "Im xml-Parameter steht der Text '%s' an einer Stelle, die unverschl\374sselt bliebe", m.shown);
      throw TOLMAException(status_code::kInvalidParameter, message);
    }
  }
}
