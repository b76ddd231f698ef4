/*
 * Cuts text out of documents by plain search for markers, without parsing XML. between reports a
 * missing marker through an empty result and `found`, while the element functions share
 * findElement and throw.
 */
#include "support/document_text.h"

#include <stdexcept>

namespace {

// Where the content of the first <name>...</name> begins and ends; throws
// when the element is absent.
void findElement(const std::string& document, const std::string& name, size_t* begin, size_t* end) {
  // The tag must match exactly, so an element with attributes is not found.
  const std::string open = "<" + name + ">";
  const size_t start = document.find(open);
  *end = start == std::string::npos ? start : document.find("</" + name + ">", start + open.size());
  if (*end == std::string::npos) throw std::runtime_error("no element " + name);
  *begin = start + open.size();
}

}  // namespace

std::string between(const std::string& text, const std::string& start, const std::string& end, bool* found) {
  const size_t begin = text.find(start);
  // The end is searched only behind the start marker. In "<a>x</a>" begin is 0 and stop is 4,
  // which leaves one character from position 3.
  const size_t stop = begin == std::string::npos ? std::string::npos : text.find(end, begin + start.size());
  if (found != nullptr) {
    *found = stop != std::string::npos;
  }
  if (stop == std::string::npos) {
    return std::string();
  }
  return text.substr(begin + start.size(), stop - begin - start.size());
}

std::string elementContent(const std::string& document, const std::string& name) {
  size_t begin = 0;
  size_t end = 0;
  findElement(document, name, &begin, &end);
  return document.substr(begin, end - begin);
}

std::string withContent(const std::string& document, const std::string& name, const std::string& content) {
  size_t begin = 0;
  size_t end = 0;
  findElement(document, name, &begin, &end);
  // Both tags stay, as only the text between them is replaced.
  return document.substr(0, begin) + content + document.substr(end);
}
