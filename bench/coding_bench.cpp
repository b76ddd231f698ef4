// Throughput of the payload codings on a document-sized text.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "codecs/base64.h"
#include "codecs/gzip.h"

namespace {

std::string sampleText(size_t size) {
  std::string text;
  while (text.size() < size) {
    text += "<Position><Betrag>" + std::to_string(text.size()) + "</Betrag></Position>";
  }
  return text;
}

void GzipRoundTrip(benchmark::State& state) {
  const std::string text = sampleText(static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    MallocBlock member;
    uint32_t size = 0;
    gzipCompress(text.data(), static_cast<uint32_t>(text.size()), &member, &size);
    benchmark::DoNotOptimize(gunzipToString(member.get(), size).length());
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(GzipRoundTrip)->Arg(1 << 16)->Arg(1 << 22);

void Base64RoundTrip(benchmark::State& state) {
  const std::string text = sampleText(static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    const TOLMAString encoded =
        toBase64(reinterpret_cast<const unsigned char*>(text.data()), static_cast<int32_t>(text.size()));
    MallocBlock bytes;
    int32_t count = 0;
    decodeBase64(encoded.text(), encoded.length(), &bytes, &count);
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(Base64RoundTrip)->Arg(1 << 16)->Arg(1 << 22);

}  // namespace
