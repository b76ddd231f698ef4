#pragma once

// The verdict for programs: one line of JSON (UTF-8) and a line feed,
//   {"accepted":true,"code":0,"text":"...","stack":[{"code":0,"text":"..."}]}
// followed, inside the braces and only when set, by "decryptedDataPart",
// "answerFile" and "rescueFile". A code that is an integer is a JSON number
// (leading zeros dropped, -0 as 0), any other code a string. Texts are taken
// as ISO-8859-15; file paths as UTF-8 bytes, a byte that is not UTF-8
// giving U+FFFD. Every control character is escaped.

#include <optional>
#include <string>

#include "verdict.h"

struct VerdictDetails {
  std::optional<bool> decryptedDataPart;
  std::optional<std::string> answerFile;
  std::optional<std::string> rescueFile;
};

std::string verdictJson(const Verdict& verdict, const VerdictDetails& details);
