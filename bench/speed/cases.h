#pragma once

#include <cstddef>
#include <string>

#include "bare_crypto.h"
#include "timing.h"

// Each path at one size: its input made once, checked once untimed, then the
// library's call and the floor timed alternately. Each throws
// std::runtime_error when a call fails or a check does not hold.

struct CaseResult {
  PairTiming timing;
  std::string note;  // shown behind the line
};

// MakeVarnekXML on the transfer document against the bare sealing of its
// three parts; the note gives the data part's gzip ratio.
CaseResult measureSend(const BareCrypto& crypto, const std::string& transferDocument, const TimingPlan& plan);

// The library's answer reading against the answer floor, on an answer of the
// service's making around a plain text of `size` bytes. Checks first that
// both give the same document.
CaseResult measureAnswer(const BareCrypto& crypto, std::size_t size, const TimingPlan& plan);

// NivraTransfer against a bare POST to the same service plus the answer
// floor, both with one sending document of the library's making.
CaseResult measureTransfer(const BareCrypto& crypto, const std::string& transferDocument, const std::string& url,
                           const TimingPlan& plan);

// MakeTransportKey against a bare RSA-2048 generation, both drawing the same
// random stream where OpenSSL lets it be fixed.
CaseResult measureKeygen(const TimingPlan& plan);
