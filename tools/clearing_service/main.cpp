// The local clearing service: answers filings and server probes on a
// loopback address, with fault modes for tests.
#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <memory>
#include <mutex>
#include <thread>

#include "answer_document.h"
#include "body_limit.h"
#include "service_crypto.h"
#include "service_options.h"
#include "service_platform.h"

namespace {

constexpr const char kTransferPath[] = "/Varnek2/EMS";
constexpr const char kProbePath[] = "/Varnek2/serversnoop";
constexpr const char kContentType[] = "text/xml; charset=ISO-8859-15";
constexpr int kTricklePieces = 12;
constexpr auto kTricklePause = std::chrono::milliseconds(250);
constexpr auto kLongestStall = std::chrono::minutes(10);
constexpr auto kResetPause = std::chrono::milliseconds(100);

// Lets waiting handlers (stall, trickle) end at once when the service stops.
class StopSignal {
 public:
  void raise() {
    std::lock_guard<std::mutex> lock(mutex_);
    stopped_ = true;
    changed_.notify_all();
  }
  // Waits up to `pause`; true when the service is stopping.
  template <typename Duration>
  bool waitFor(Duration pause) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, pause, [this] { return stopped_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool stopped_ = false;
};

std::string probeAnswer() {
  const std::time_t now = std::time(nullptr);
  const std::tm utc = service_platform::utcTime(now);
  char text[64];
  std::strftime(text, sizeof text, "Uhrzeit: %Y-%m-%d %H:%M:%S UTC\n", &utc);
  return text;
}

// As httplib's set_content, but taking the content over instead of copying it.
void setContent(httplib::Response& response, std::string&& content, const char* type) {
  response.body = std::move(content);
  response.set_header("Content-Type", type);
}

// Only POSTs to the service's two paths are read; anything else is answered
// 404 at once, as httplib would after reading it, without taking its body.
bool isServicePath(const httplib::Request& request) {
  return request.method == "POST" && (request.path == kTransferPath || request.path == kProbePath);
}

// What is answered before any body is read; false lets the request through.
bool answeredBeforeTheBody(const httplib::Request& request, httplib::Response& response, std::uint64_t maxFiling) {
  if (!isServicePath(request)) {
    response.status = 404;
    if (request.has_header("Content-Length") || request.has_header("Transfer-Encoding")) {
      service_platform::closeAfterAnswer(request.remote_addr, request.remote_port);
    }
    return true;
  }
  if (declaresMoreThan(request, maxFiling)) {
    refuseTooLarge(request, response, maxFiling);
    return true;
  }
  return false;
}

// One line per filing taken, written before the answer goes out.
void recordFiling(const std::string& file, size_t bytes) {
  static std::mutex mutex;
  if (file.empty()) {
    return;
  }
  const std::lock_guard<std::mutex> lock(mutex);
  if (std::FILE* record = std::fopen(file.c_str(), "ab")) {
    std::fprintf(record, "filing %zu\n", bytes);
    std::fclose(record);
  }
}

void answerTransfer(std::string body, int remotePort, httplib::Response& response, const ServiceOptions& options,
                    EVP_PKEY* key, StopSignal& stop) {
  switch (options.fault) {
    case FaultMode::kHttp404:
      response.status = 404;
      response.set_content("not found", "text/plain");
      return;
    case FaultMode::kHttp500:
      response.status = 500;
      response.set_content("internal error", "text/plain");
      return;
    case FaultMode::kEmptyBody:
      response.status = 200;
      return;
    case FaultMode::kStall:
      stop.waitFor(kLongestStall);
      response.status = 503;
      return;
    default:
      break;
  }
  std::string answerText = answerFiling(std::move(body), key, options.fault, options.maxFiling);
  if (options.fault == FaultMode::kRedirect) {
    response.status = 302;
    response.set_header("Location", kTransferPath);
    setContent(response, std::move(answerText), kContentType);
    return;
  }
  if (options.fault != FaultMode::kReset && options.fault != FaultMode::kTrickle) {
    setContent(response, std::move(answerText), kContentType);
    return;
  }
  auto answer = std::make_shared<std::string>(std::move(answerText));
  if (options.fault == FaultMode::kReset) {
    // Announces the whole answer, sends half, then resets the connection.
    response.set_content_provider(answer->size(), kContentType,
                                  [answer, remotePort, &stop](size_t, size_t, httplib::DataSink& sink) {
                                    sink.write(answer->data(), answer->size() / 2);
                                    stop.waitFor(kResetPause);
                                    service_platform::resetConnection(remotePort);
                                    return false;
                                  });
  } else {
    response.set_chunked_content_provider(kContentType, [answer, &stop](size_t offset, httplib::DataSink& sink) {
      const size_t piece = answer->size() / kTricklePieces + 1;
      if (offset >= answer->size()) {
        sink.done();
        return true;
      }
      if (offset > 0 && stop.waitFor(kTricklePause)) {
        return false;
      }
      return sink.write(answer->data() + offset, std::min(piece, answer->size() - offset));
    });
  }
}

}  // namespace

int main(int argc, char** argv) {
  ServiceOptions options;
  int exitCode = 0;
  if (!parseOptions(argc, argv, &options, &exitCode)) {
    return exitCode;
  }
  // Before the first OpenSSL call: on Windows it readies the linked-in OpenSSL.
  service_platform::prepareProcess();
  const PrivateKey key = loadPrivateKey(options.keyFile);
  if (!key) {
    return 1;
  }

  StopSignal stop;
  const std::unique_ptr<httplib::Server> serverObject = service_platform::makeServer();
  httplib::Server& server = *serverObject;
  // A body longer than --max-filing is refused at once when its length is
  // declared, before libcurl sends it when it waits for "100 Continue".
  server.set_expect_100_continue_handler([&](const httplib::Request& request, httplib::Response& response) {
    return answeredBeforeTheBody(request, response, options.maxFiling) ? response.status : 100;
  });
  server.set_pre_routing_handler([&](const httplib::Request& request, httplib::Response& response) {
    return answeredBeforeTheBody(request, response, options.maxFiling) ? httplib::Server::HandlerResponse::Handled
                                                                       : httplib::Server::HandlerResponse::Unhandled;
  });
  // Bodies are read through content readers, which count them as they come:
  // posted the way libcurl posts by default (as form data), a body read
  // whole by httplib would be refused beyond httplib's limit for form data
  // (8 KiB), and every larger filing with it; and httplib reads a body of
  // undeclared length (chunked) without any limit.
  server.Post(kTransferPath,
              [&](const httplib::Request& request, httplib::Response& response, const httplib::ContentReader& reader) {
                std::string body;
                if (!readBodyWithin(request, reader, options.maxFiling, &body)) {
                  refuseTooLarge(request, response, options.maxFiling);
                  return;
                }
                recordFiling(options.recordFile, body.size());
                answerTransfer(std::move(body), request.remote_port, response, options, key.get(), stop);
              });
  server.Post(kProbePath,
              [&](const httplib::Request& request, httplib::Response& response, const httplib::ContentReader& reader) {
                if (!readBodyWithin(request, reader, options.maxFiling, nullptr)) {
                  refuseTooLarge(request, response, options.maxFiling);
                  return;
                }
                if (options.probeAnswers) {
                  response.set_content(probeAnswer(), "text/plain");
                } else {
                  response.status = 503;
                  response.set_content("probe refused", "text/plain");
                }
              });

  const int port = options.port == 0 ? server.bind_to_any_port(options.host)
                                     : (server.bind_to_port(options.host, options.port) ? options.port : -1);
  if (port <= 0) {
    std::fprintf(stderr, "clearing_service: cannot listen on %s:%d\n", options.host.c_str(), options.port);
    return 1;
  }
  std::thread listener([&server] { server.listen_after_bind(); });
  while (!server.is_running()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  std::printf("listening on %s:%d\n", options.host.c_str(), port);
  std::fflush(stdout);

  service_platform::waitForStop();
  stop.raise();
  server.stop();
  listener.join();
  return 0;
}
