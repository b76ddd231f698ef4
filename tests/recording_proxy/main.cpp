// A forward HTTP proxy for the tests, on 127.0.0.1: it asks for credentials
// in one scheme, records what each request carried, and passes requests with
// the credentials of one of its accounts on to a loopback server.
//   recording_proxy --scheme basic|digest|ntlm --record FILE [--port N]
// Prints "listening on 127.0.0.1:PORT" once it accepts connections. Each
// request with credentials adds a line "SCHEME HEX accepted|refused" to
// FILE (see proxy_accounts.h).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include "http_request.h"
#include "proxy_accounts.h"
#include "proxy_auth.h"

namespace {

constexpr int kSocketTimeoutSeconds = 30;

struct Options {
  ProxyScheme scheme = ProxyScheme::kBasic;
  std::string schemeName = "basic";
  std::string recordFile;
  int port = 0;
};

bool parseOptions(int argc, char** argv, Options& options) {
  for (int at = 1; at + 1 < argc; at += 2) {
    const std::string name = argv[at];
    const std::string value = argv[at + 1];
    if (name == "--scheme" && (value == "basic" || value == "digest" || value == "ntlm")) {
      options.schemeName = value;
      options.scheme = value == "basic"    ? ProxyScheme::kBasic
                       : value == "digest" ? ProxyScheme::kDigest
                                           : ProxyScheme::kNtlm;
    } else if (name == "--record") {
      options.recordFile = value;
    } else if (name == "--port") {
      options.port = std::atoi(value.c_str());
    } else {
      return false;
    }
  }
  return argc % 2 == 1 && !options.recordFile.empty();
}

void record(const Options& options, const CredentialCheck& check) {
  static std::mutex mutex;
  const std::lock_guard<std::mutex> lock(mutex);
  if (std::FILE* file = std::fopen(options.recordFile.c_str(), "ab")) {
    std::fprintf(file, "%s %s %s\n", options.schemeName.c_str(), hexOf(check.seen).c_str(),
                 check.accepted ? "accepted" : "refused");
    std::fclose(file);
  }
}

void setTimeouts(int socket) {
  timeval timeout{};
  timeout.tv_sec = kSocketTimeoutSeconds;
  setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  setsockopt(socket, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
}

std::string answer(const std::string& status, const std::string& extraHeaders = "", bool keepOpen = false) {
  return "HTTP/1.1 " + status + "\r\n" + extraHeaders +
         "Content-Length: 0\r\nConnection: " + (keepOpen ? "keep-alive" : "close") + "\r\n\r\n";
}

std::string demand(const std::string& challenge, bool keepOpen = false) {
  return answer("407 Proxy Authentication Required", "Proxy-Authenticate: " + challenge + "\r\n", keepOpen);
}

// A connection to the loopback server the absolute URL names, and the path
// to ask it for; -1 for any other URL.
int connectToTarget(const std::string& url, std::string& path) {
  const std::string prefix = "http://";
  if (url.compare(0, prefix.size(), prefix) != 0) {
    return -1;
  }
  const std::size_t pathStart = url.find('/', prefix.size());
  const std::string authority = url.substr(prefix.size(), pathStart - prefix.size());
  path = pathStart == std::string::npos ? "/" : url.substr(pathStart);
  const std::size_t colon = authority.rfind(':');
  const std::string host = authority.substr(0, colon);
  const int port = colon == std::string::npos ? 80 : std::atoi(authority.c_str() + colon + 1);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  // Loopback only: the proxy passes nothing on to any other host.
  if (inet_pton(AF_INET, host.c_str(), &address.sin_addr) != 1 || (ntohl(address.sin_addr.s_addr) >> 24) != 127) {
    return -1;
  }
  const int target = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  setTimeouts(target);
  if (connect(target, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    close(target);
    return -1;
  }
  return target;
}

bool isHopHeader(const std::string& name) {
  for (const char* hop : {"Proxy-Authorization", "Proxy-Connection", "Connection", "Keep-Alive", "Expect"}) {
    if (strcasecmp(name.c_str(), hop) == 0) {
      return true;
    }
  }
  return false;
}

// Sends the request on to its server as HTTP/1.0 and its whole answer back.
void passOn(int client, const HttpRequest& request) {
  std::string path;
  const int target = connectToTarget(request.target, path);
  if (target < 0) {
    writeAll(client, answer("502 Bad Gateway"));
    return;
  }
  std::string forwarded = request.method + " " + path + " HTTP/1.0\r\n";
  for (const auto& [name, value] : request.headers) {
    if (!isHopHeader(name)) {
      forwarded += name + ": " + value + "\r\n";
    }
  }
  forwarded += "Connection: close\r\n\r\n" + request.body;
  if (writeAll(target, forwarded)) {
    char piece[16384];
    ssize_t got;
    while ((got = recv(target, piece, sizeof piece, 0)) > 0) {
      if (!writeAll(client, std::string(piece, static_cast<std::size_t>(got)))) {
        break;
      }
    }
  }
  close(target);
}

// One request a connection, as an HTTP/1.0 proxy does; only a handshake
// (NTLM's, which authenticates the connection) goes on on the same one.
void serve(int client, const Options& options) {
  setTimeouts(client);
  for (HttpRequest request; readRequest(client, request); request = HttpRequest()) {
    const CredentialCheck check = checkCredentials(options.scheme, request);
    if (!check.handshake.empty()) {
      if (writeAll(client, demand(check.handshake, true))) {
        continue;
      }
      break;
    }
    if (check.carried) {
      record(options, check);
    }
    if (check.accepted) {
      passOn(client, request);
    } else {
      writeAll(client, demand(proxyChallenge(options.scheme)));
    }
    break;
  }
  close(client);
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!parseOptions(argc, argv, options)) {
    std::fprintf(stderr, "usage: recording_proxy --scheme basic|digest|ntlm --record FILE [--port N]\n");
    return 2;
  }
  const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int reuse = 1;
  setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(options.port));
  socklen_t length = sizeof address;
  if (bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 || listen(listener, 16) != 0 ||
      getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    std::perror("recording_proxy");
    return 1;
  }
  // A record left from an earlier run must not pass for this run's.
  if (std::FILE* file = std::fopen(options.recordFile.c_str(), "wb")) {
    std::fclose(file);
  }
  std::printf("listening on 127.0.0.1:%d\n", ntohs(address.sin_port));
  std::fflush(stdout);
  for (;;) {
    const int client = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (client >= 0) {
      std::thread(serve, client, std::cref(options)).detach();
    }
  }
}
