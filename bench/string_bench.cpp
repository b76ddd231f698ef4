// Assembling large documents piece by piece: the cost of an append must
// follow the size of the piece, not of the text already there.
#include <benchmark/benchmark.h>

#include <string>

#include "frame/tolma_string.h"

namespace {

void AppendSmallPieces(benchmark::State& state) {
  const int64_t pieces = state.range(0);
  for (auto _ : state) {
    TOLMAString document;
    for (int64_t i = 0; i < pieces; ++i) {
      document.append("<Zeile>12</Zeile>");
    }
    benchmark::DoNotOptimize(document.text());
  }
  state.SetBytesProcessed(state.iterations() * pieces * 17);
  state.SetComplexityN(pieces);
}
BENCHMARK(AppendSmallPieces)->RangeMultiplier(4)->Range(1 << 10, 1 << 18)->Complexity(benchmark::oN);

void AppendRangeOfReceivedData(benchmark::State& state) {
  const std::string chunk(16384, 'x');
  const int64_t chunks = state.range(0);
  for (auto _ : state) {
    TOLMAString answer;
    for (int64_t i = 0; i < chunks; ++i) {
      answer.appendRange(chunk.data(), chunk.data() + chunk.size());
    }
    benchmark::DoNotOptimize(answer.text());
  }
  state.SetBytesProcessed(state.iterations() * chunks * 16384);
}
BENCHMARK(AppendRangeOfReceivedData)->Arg(64)->Arg(640);

}  // namespace
