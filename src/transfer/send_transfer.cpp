#include "transfer/send_transfer.h"

#include <cstring>
#include <ctime>
#include <new>

#include "envelope/session_cipher.h"
#include "frame/call_frame.h"
#include "frame/error_catalogue.h"
#include "frame/settings.h"
#include "frame/trace_log.h"
#include "transfer/clearing_servers.h"
#include "transfer/curl_handle.h"
#include "transfer/http_post.h"
#include "transfer/read_transfer_xml.h"
#include "transfer/server_probe.h"

namespace {

struct Outcome {
  int code;
  const char* text;  // null: the catalogue text of the code
};

// The status of a send from the result of its last attempt, tested in this
// order; only the last attempt counts.
Outcome mapOutcome(int result, int successfulProbes, const char* errorText) {
  if (result == CURLE_OK) {
    return {status_code::kOk, nullptr};
  }
  // An exhausted heap is 291 like everywhere else, whatever the probes say.
  if (result == CURLE_OUT_OF_MEMORY) {
    return {status_code::kUnnamed, nullptr};
  }
  if (successfulProbes > 0) {
    return {status_code::kServersUnavailable, nullptr};
  }
  switch (result) {
    case CURLE_OPERATION_TIMEDOUT:
      return {status_code::kNoAnswerInTime, nullptr};
    case CURLE_COULDNT_RESOLVE_HOST:
      return {status_code::kUnnamed, "Keine Verbindung zum Internet"};
    case CURLE_COULDNT_CONNECT:
      return {status_code::kNoConnection, nullptr};
    case CURLE_HTTP_RETURNED_ERROR:
      if (std::strstr(errorText, "407") != nullptr) {
        return {status_code::kProxyNeedsCredentials, nullptr};
      }
      return {status_code::kUnnamed, errorText};
    case CURLE_WRITE_ERROR:
      return {status_code::kSendFailed, nullptr};
    case CURLE_RECV_ERROR:
      return {status_code::kNoAnswerInTime, nullptr};
    default:
      return {status_code::kUnnamed, errorText};
  }
}

bool targetOverrideActive(const Settings& current) {
  return current.targetIP.length() > 0 && current.targetFile.length() > 0 && current.targetPort != 0;
}

}  // namespace

char* sendTransferXML(const StatusArgs& status, const Settings& current, const char* document) noexcept {
  // Only an exhausted heap (the answer or the trace) throws in here: 291.
  CallFrame frame(status, FrameRules().failingWith(FailedResult::kNull));
  return frame.run([&] {
    CurlHandle handle = makeCurlHandle();
    if (!handle) {
      throw std::bad_alloc();  // libcurl fails to make a handle only when the heap is exhausted
    }
    // What reading the answer needs of OpenSSL is made on first use, and
    // OpenSSL keeps some failures of that for good: it is made now, before
    // anything is sent, so that no filing goes out whose answer cannot be read.
    if (!sessionDecryptionReady()) {
      throw std::bad_alloc();
    }
    int32_t attempts = kClearingServerCount;
    int successfulProbes = 0;
    const int32_t first = advanceRotation(static_cast<int64_t>(std::time(nullptr)));

    TOLMAString answer;
    char errorBuffer[kErrorBufferSize] = {};
    int result = CURLE_OK;
    for (int32_t attempt = 0; attempt < attempts; ++attempt) {
      ServerEntry server = clearingServer((first + attempt) % attempts);
      if (targetOverrideActive(current)) {
        server = ServerEntry{current.targetIP.text(), current.targetPort, current.targetFile.text()};
        attempts = 1;
      }
      result = httpPost(handle.get(), current, server.host, server.port, server.path, document, answer, errorBuffer);
      if (result == CURLE_OK) {
        break;
      }
      traceLog().write(0, "Error: %s\n", errorBuffer);
      const bool alive = probeServer(current, server.host, server.port);
      traceLog().write(0, "Serversnoop: %s: %s\n", server.host, alive ? "ok" : "error");
      if (alive) {
        ++successfulProbes;
      }
    }
    handle.reset();

    const Outcome outcome = mapOutcome(result, successfulProbes, errorBuffer);
    if (outcome.code != status_code::kOk) {
      return frame.fail(outcome.code, outcome.text);
    }
    return resultCopy(answer.text());
  });
}

char* transferFiling(const StatusArgs& status, const Settings& current, const char* document, const unsigned char* key,
                     int32_t keyLength) noexcept {
  // Success of the send overwrites the caller's buffer length with that of
  // the empty message; reading the answer gets the whole buffer again.
  const int32_t bufferLength = status.length != nullptr ? *status.length : 0;
  char* raw = sendTransferXML(status, current, document);
  if (raw == nullptr) {
    return nullptr;  // a failed send; the status arguments describe it
  }
  if (status.length != nullptr) {
    *status.length = bufferLength;
  }
  char* answer = NivraReadTransferXML(status, raw, key, keyLength);
  freeResult(&raw);
  return answer;
}
