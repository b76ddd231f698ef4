#pragma once

#include <string>

// Base64 of `bytes`, in one line.
std::string base64Encoded(const std::string& bytes);
// The bytes of a base64 text; "" when it is none.
std::string base64Decoded(const std::string& text);
