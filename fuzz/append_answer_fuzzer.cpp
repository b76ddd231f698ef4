// appendAnswer, libcurl's write callback, fed an answer in network pieces
// split out of the input, against a model: the answer grows by each piece
// up to its first NUL, the callback returns size * count, and the sink is
// never marked exhausted. Pieces come as size/count splits of their bytes
// (1 x n, n x 1, 2 x n/2) and as empty pieces (count or size 0, also with a
// null pointer); each is a heap block of exactly its size, so a read past
// the piece is caught. The answer may hold text before the first piece.
//   input: [start text NUL] then per piece: head byte (shape in the top two
//   bits, length high bits below), length low byte, the piece's bytes.
#include <cstdlib>
#include <cstring>
#include <string>

#include "frame/tolma_string.h"
#include "fuzz_support.h"
#include "input_reader.h"
#include "transfer/http_post.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (64u << 10)) return 0;
  fuzz::InputReader in(data, size);
  const std::string start = in.text();
  TOLMAString answer(start.c_str());
  std::string model = start;
  AnswerSink sink{answer, false};

  while (!in.empty()) {
    const uint8_t head = in.byte();
    const size_t length = static_cast<size_t>(head & 0x0f) << 8 | in.byte();
    const std::string piece = in.bytes(length);
    std::size_t pieceSize = 1;
    std::size_t count = piece.size();
    switch (head >> 6) {
      case 1:
        pieceSize = piece.size();
        count = 1;
        break;
      case 2:
        if (piece.size() % 2 == 0) {
          pieceSize = 2;
          count = piece.size() / 2;
        }
        break;
      case 3:  // no bytes at all: size or count 0
        if ((head & 0x20) != 0) {
          pieceSize = 0;
        } else {
          count = 0;
        }
        break;
      default:
        break;
    }
    const bool empty = pieceSize * count == 0;
    char* block = static_cast<char*>(std::malloc(piece.size() > 0 ? piece.size() : 1));
    FUZZ_CHECK(block != nullptr);
    std::memcpy(block, piece.data(), piece.size());
    char* given = empty && (head & 0x10) != 0 ? nullptr : block;
    const std::size_t taken = appendAnswer(given, pieceSize, count, &sink);
    std::free(block);

    FUZZ_CHECK(taken == pieceSize * count);
    FUZZ_CHECK(!sink.exhausted);
    if (!empty) model += fuzz::cText(piece);
    FUZZ_CHECK(static_cast<size_t>(answer.length()) == model.size());
    FUZZ_CHECK(std::strlen(answer.text()) == model.size());
    FUZZ_CHECK(answer.text() == model);
    FUZZ_CHECK(answer.capacity() == 0 || answer.capacity() > answer.length());
  }
  return 0;
}
