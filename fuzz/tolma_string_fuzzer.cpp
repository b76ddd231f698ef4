// TOLMAString against std::string as the model: each input byte pair is one
// operation (assign, append, appendRange with NULs inside, appendChar,
// truncate, reserve, copies). Length, text and capacity must stay in step.
// With TOLMA_FUZZ_ALIASING=1 the string is also appended to and assigned
// from its own text (off by default: that use is unsafe today).
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "frame/tolma_string.h"
#include "fuzz_support.h"

namespace {
const bool kAliasing = std::getenv("TOLMA_FUZZ_ALIASING") != nullptr;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  TOLMAString subject;
  std::string model;
  // A pool of source text with NULs, taken from the input itself.
  const std::string pool = fuzz::bytes(data, size) + std::string("\0abc\0", 5);
  for (size_t i = 0; i + 1 < size; i += 2) {
    const int op = data[i] % (kAliasing ? 11 : 9);
    const uint8_t arg = data[i + 1];
    const size_t offset = (arg * 7u) % pool.size();
    const size_t span = std::min<size_t>(arg % 40, pool.size() - offset);
    const std::string piece = pool.substr(offset, span);
    switch (op) {
      case 0:
        subject.assign(piece.c_str());
        model = fuzz::cText(piece);
        break;
      case 1:
        subject.append(piece.c_str());
        model += fuzz::cText(piece);
        break;
      case 2:
        subject.appendRange(pool.data() + offset, pool.data() + offset + span);
        model += fuzz::cText(piece);
        break;
      case 3:
        subject.appendChar(static_cast<char>(arg));
        if (arg != 0) model += static_cast<char>(arg);
        break;
      case 4: {
        const int32_t position = static_cast<int32_t>(arg) - 8;
        subject.truncate(position);
        if (position >= 0 && position < subject.capacity() && static_cast<size_t>(position) < model.size())
          model.resize(static_cast<size_t>(position));
        break;
      }
      case 5:
        subject.reserve(static_cast<int32_t>(arg) * 16 - 64);
        break;
      case 6: {
        const TOLMAString copy(subject);
        FUZZ_CHECK(std::strcmp(copy.text(), subject.text()) == 0 && copy.length() == subject.length());
        subject = copy;
        break;
      }
      case 7: {                             // self-assignment keeps the text
        const TOLMAString& self = subject;  // through a reference: clang warns of a plain x = x
        subject = self;
        break;
      }
      case 9: {  // append a tail of its own text
        const size_t from = std::min<size_t>(arg, model.size());
        subject.append(subject.text() + from);
        model += model.substr(from);
        break;
      }
      case 10: {  // assign a tail of its own text
        const size_t from = std::min<size_t>(arg, model.size());
        subject.assign(subject.text() + from);
        model = model.substr(from);
        break;
      }
      default: {
        TOLMAString other(piece.c_str());
        other = subject;
        subject = other;
        break;
      }
    }
    FUZZ_CHECK(subject.text() == model);
    FUZZ_CHECK(static_cast<size_t>(subject.length()) == model.size());
    FUZZ_CHECK(subject.capacity() == 0 || subject.capacity() > subject.length());
  }
  return 0;
}
