#pragma once

// The service's verdict on a filing: the return-code block of its answer,
//   <RC><Rueckgabe><Code>N</Code><Text>T</Text></Rueckgabe>
//       <Stack><Code>N</Code><Text>T</Text></Stack>...</RC>
// Code 0 means the filing was accepted.

#include <string>
#include <vector>

struct ReturnEntry {
  std::string code;  // as it stands, blanks around it dropped
  std::string text;  // ISO-8859-15, the five predefined entities resolved
};

struct Verdict {
  ReturnEntry result;
  std::vector<ReturnEntry> stack;
  bool accepted() const;
};

// Reads the first return-code block of an answer; false, with *problem
// saying why, when there is none or its result has no numeric code.
bool readVerdict(const std::string& answer, Verdict* verdict, std::string* problem);

// "Code: N", "Text: T" and one "Stack: N T" line per stack entry, each
// ended by a line feed (ISO-8859-15).
std::string verdictLines(const Verdict& verdict);
