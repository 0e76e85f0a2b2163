#pragma once
// A loopback HTTPS server for tests: listens on 127.0.0.1 on a port the system
// picks, presents a certificate made by TestCertificates, and answers each request
// with a scripted reply (status, declared length or chunked or close-delimited
// framing, body pieces, stalls, early close). Serves one connection at a time on
// its own thread and records every request head it read.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "support/test_certificates.h"

namespace update_test {

struct ScriptedReply {
  enum class Framing { Length, Chunked, Close };

  std::string status_line = "HTTP/1.1 200 OK";
  std::vector<std::string> headers;  // further header lines, e.g. "Location: https://…"
  Framing framing = Framing::Length;
  // Content-Length to declare (Length framing); the body's size when absent.
  std::optional<std::uint64_t> declared_length;
  // Body pieces, each sent with one write (one chunk each when chunked).
  std::vector<std::string> pieces;
  // Generated body of this many bytes after the pieces (fill_pattern), in 64 KiB
  // writes: large bodies without holding them.
  std::uint64_t pattern_bytes = 0;
  std::chrono::milliseconds stall_before_head{0};
  std::chrono::milliseconds stall_between_pieces{0};
  // End the connection after the pieces without finishing the body.
  bool close_early = false;

  static ScriptedReply ok(std::string body);
};

// The generated body's bytes from `offset` on.
void fill_pattern(std::uint64_t offset, std::span<std::byte> out);

class LoopbackHttpsServer {
 public:
  using Handler = std::function<ScriptedReply(const std::string& request_head)>;

  LoopbackHttpsServer(const TestCertificates& certificates, Handler handler);
  ~LoopbackHttpsServer();

  std::uint16_t port() const { return port_; }
  // "https://127.0.0.1:<port>" + path
  std::string url(std::string_view path) const;

  int connections() const { return connections_.load(); }
  int failed_handshakes() const { return failed_handshakes_.load(); }
  // The request heads read so far, in order.
  std::vector<std::string> requests() const;
  // The request line of the last request ("GET /x HTTP/1.1"), empty when none.
  std::string last_request_line() const;

 private:
  void run();
  void serve(int fd);
  bool pause(std::chrono::milliseconds d);

  Handler handler_;
  struct Tls;
  std::unique_ptr<Tls> tls_;
  int listen_fd_ = -1;
  int wake_[2] = {-1, -1};
  std::uint16_t port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<int> connections_{0};
  std::atomic<int> failed_handshakes_{0};
  mutable std::mutex mutex_;
  std::vector<std::string> requests_;
  std::thread thread_;
};

}  // namespace update_test
