#include "verdict.h"

namespace {

// The content of the first <name>...</name> (or <name/>) in text[from, to).
bool elementContent(const std::string& text, size_t from, size_t to, const std::string& name, std::string* content,
                    size_t* end = nullptr) {
  const std::string open = "<" + name + ">";
  const std::string close = "</" + name + ">";
  const std::string empty = "<" + name + "/>";
  const size_t openAt = text.find(open, from);
  const size_t emptyAt = text.find(empty, from);
  if (emptyAt < to && emptyAt < openAt) {
    content->clear();
    if (end != nullptr) {
      *end = emptyAt + empty.size();
    }
    return true;
  }
  if (openAt >= to) {
    return false;
  }
  const size_t begin = openAt + open.size();
  const size_t closeAt = text.find(close, begin);
  if (closeAt == std::string::npos || closeAt + close.size() > to) {
    return false;
  }
  *content = text.substr(begin, closeAt - begin);
  if (end != nullptr) {
    *end = closeAt + close.size();
  }
  return true;
}

std::string resolveEntities(const std::string& text) {
  static const struct {
    const char* reference;
    char character;
  } kEntities[] = {{"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
  std::string resolved;
  for (size_t at = 0; at < text.size(); ++at) {
    bool replaced = false;
    if (text[at] == '&') {
      for (const auto& entity : kEntities) {
        const std::string reference = entity.reference;
        if (text.compare(at, reference.size(), reference) == 0) {
          resolved.push_back(entity.character);
          at += reference.size() - 1;
          replaced = true;
          break;
        }
      }
    }
    if (!replaced) {
      resolved.push_back(text[at]);
    }
  }
  return resolved;
}

std::string trimmed(const std::string& text) {
  const char* const kBlanks = " \t\r\n";
  const size_t first = text.find_first_not_of(kBlanks);
  if (first == std::string::npos) {
    return std::string();
  }
  return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

ReturnEntry readEntry(const std::string& element) {
  ReturnEntry entry;
  std::string content;
  if (elementContent(element, 0, element.size(), "Code", &content)) {
    entry.code = trimmed(content);
  }
  if (elementContent(element, 0, element.size(), "Text", &content)) {
    entry.text = resolveEntities(content);
  }
  return entry;
}

bool isNumber(const std::string& text) {
  const size_t digits = !text.empty() && text[0] == '-' ? 1 : 0;
  return text.size() > digits && text.find_first_not_of("0123456789", digits) == std::string::npos;
}

}  // namespace

bool Verdict::accepted() const {
  const size_t digits = !result.code.empty() && result.code[0] == '-' ? 1 : 0;
  return isNumber(result.code) && result.code.find_first_not_of('0', digits) == std::string::npos;
}

bool readVerdict(const std::string& answer, Verdict* verdict, std::string* problem) {
  const size_t blockStart = answer.find("<RC>");
  const size_t blockEnd = blockStart == std::string::npos ? std::string::npos : answer.find("</RC>", blockStart);
  if (blockEnd == std::string::npos) {
    *problem = "the answer has no return-code block <RC>";
    return false;
  }
  std::string content;
  size_t next = blockStart;
  if (!elementContent(answer, blockStart, blockEnd, "Rueckgabe", &content, &next)) {
    *problem = "the answer's return-code block has no <Rueckgabe>";
    return false;
  }
  verdict->result = readEntry(content);
  if (!isNumber(verdict->result.code)) {
    *problem = "the answer's return code is not a number";
    return false;
  }
  verdict->stack.clear();
  while (elementContent(answer, next, blockEnd, "Stack", &content, &next)) {
    verdict->stack.push_back(readEntry(content));
  }
  return true;
}

std::string verdictLines(const Verdict& verdict) {
  std::string lines = "Code: " + verdict.result.code + "\nText: " + verdict.result.text + "\n";
  for (const ReturnEntry& entry : verdict.stack) {
    lines += "Stack: " + entry.code + (entry.text.empty() ? "" : " " + entry.text) + "\n";
  }
  return lines;
}
