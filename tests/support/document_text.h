#pragma once

#include <string>

// Elements of documents found as the library finds them: by plain substring
// search, the end marker searched behind the start marker.

// The text between the first `start` and the `end` behind it, or "" with
// `found` false.
std::string between(const std::string& text, const std::string& start, const std::string& end, bool* found = nullptr);

// The content of the first <name>...</name> of `document`; throws
// std::runtime_error when absent.
std::string elementContent(const std::string& document, const std::string& name);

// `document` with the content of its first <name>...</name> replaced; throws
// std::runtime_error when absent.
std::string withContent(const std::string& document, const std::string& name, const std::string& content);
