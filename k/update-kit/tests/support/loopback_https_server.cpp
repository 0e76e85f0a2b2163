/*
 * Runs a small HTTPS server on a thread of its own and answers each request with the reply that
 * the handler returns for its head. The constructor sets up TLS, the listening socket and the wake
 * pipe before it starts the thread; run accepts a connection and serve takes it through handshake,
 * request head and scripted reply. The destructor sets the stop flag and writes to the wake pipe,
 * which ends the waits in run and pause, then joins the thread. The recorded heads are shared with
 * the test's threads under a mutex, the counters and the stop flag are atomics.
 */
#include "support/loopback_https_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace update_test {
namespace {

// Tests talk to 127.0.0.1 only; a proxy named by the environment must not carry
// them elsewhere, and a client that hangs up must not kill the test with SIGPIPE.
const bool g_environment_prepared = [] {
  for (const char* name : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
    ::unsetenv(name);
  ::signal(SIGPIPE, SIG_IGN);
  return true;
}();

// Repeats SSL_write until nothing is left. Empty input succeeds without a call to SSL_write; a
// closed connection or a send timeout gives false, and serve then gives up on the reply.
bool write_all(SSL* ssl, std::string_view bytes) {
  while (!bytes.empty()) {
    const int n = SSL_write(ssl, bytes.data(), static_cast<int>(bytes.size()));
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace

ScriptedReply ScriptedReply::ok(std::string body) {
  ScriptedReply r;
  r.pieces.push_back(std::move(body));
  return r;
}

// Each byte depends only on its absolute offset, so a body can be produced or compared in blocks
// of any size. The cast keeps the low 8 bits: offset 0 gives 0x00, and offset 1 gives 2654435761
// >> 13 = 324027, whose low byte is 0xbb.
void fill_pattern(std::uint64_t offset, std::span<std::byte> out) {
  for (std::size_t i = 0; i < out.size(); ++i) {
    const std::uint64_t k = offset + i;
    out[i] = static_cast<std::byte>((k * 2654435761u >> 13) ^ (k >> 20));
  }
}

struct LoopbackHttpsServer::Tls {
  SSL_CTX* ctx = nullptr;
  ~Tls() { SSL_CTX_free(ctx); }
};

LoopbackHttpsServer::LoopbackHttpsServer(const TestCertificates& certificates, Handler handler)
    : handler_(std::move(handler)), tls_(std::make_unique<Tls>()) {
  (void)g_environment_prepared;
  tls_->ctx = SSL_CTX_new(TLS_server_method());
  if (tls_->ctx == nullptr) throw std::runtime_error("SSL_CTX_new failed");
  certificates.use_server_certificate(tls_->ctx);

  listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = 0;
  socklen_t len = sizeof addr;
  // The port was requested as 0, so getsockname has to overwrite addr with the one the system
  // chose before port_ is read from it.
  if (listen_fd_ < 0 || ::bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(listen_fd_, 8) != 0 ||
      ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0 ||
      ::pipe2(wake_, O_CLOEXEC) != 0) {
    throw std::runtime_error(std::string("loopback server setup failed: ") + std::strerror(errno));
  }
  port_ = ntohs(addr.sin_port);
  // Started last, since run uses the sockets, the pipe and the TLS context at once.
  thread_ = std::thread([this] { run(); });
}

LoopbackHttpsServer::~LoopbackHttpsServer() {
  stopping_ = true;
  // This byte is never read back, so the pipe stays readable and every later poll on it returns at
  // once. A read or write blocked on a connection is not woken by it and ends through the socket
  // timeout set in run.
  const char byte = 1;
  (void)::write(wake_[1], &byte, 1);
  // The descriptors may be closed only after the join, because the thread still polls them until
  // then.
  thread_.join();
  ::close(listen_fd_);
  ::close(wake_[0]);
  ::close(wake_[1]);
}

std::string LoopbackHttpsServer::url(std::string_view path) const {
  return fmt::format("https://127.0.0.1:{}{}", port_, path);
}

std::vector<std::string> LoopbackHttpsServer::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

std::string LoopbackHttpsServer::last_request_line() const {
  std::lock_guard lock(mutex_);
  if (requests_.empty()) return {};
  return requests_.back().substr(0, requests_.back().find("\r\n"));
}

// Sleeps unless the server is stopping; false when it is.
bool LoopbackHttpsServer::pause(std::chrono::milliseconds d) {
  if (d.count() <= 0) return !stopping_;
  pollfd p{wake_[0], POLLIN, 0};
  // poll returns 0 only when the full time has passed; a readable wake pipe gives 1 and so false.
  return ::poll(&p, 1, static_cast<int>(d.count())) == 0 && !stopping_;
}

void LoopbackHttpsServer::run() {
  while (!stopping_) {
    pollfd fds[2] = {{listen_fd_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0 || (fds[1].revents & POLLIN) != 0) break;
    const int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    // Counted before the handshake, so a failed handshake adds to both counters.
    ++connections_;
    // A client that stops talking must not hold the server for long.
    timeval timeout{5, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    serve(fd);
    ::close(fd);
  }
}

void LoopbackHttpsServer::serve(int fd) {
  SSL* ssl = SSL_new(tls_->ctx);
  SSL_set_fd(ssl, fd);
  // Frees the TLS object on every return path. SSL_set_fd does not hand over ownership of fd, so
  // run closes it afterwards.
  struct Free {
    SSL* ssl;
    ~Free() { SSL_free(ssl); }
  } free_ssl{ssl};
  if (SSL_accept(ssl) != 1) {
    ++failed_handshakes_;
    return;
  }
  std::string head;
  char buffer[4096];
  // Searches the whole head after each read, so an end mark split over two reads is still found.
  while (head.find("\r\n\r\n") == std::string::npos) {
    const int n = SSL_read(ssl, buffer, sizeof buffer);
    if (n <= 0) return;
    head.append(buffer, static_cast<std::size_t>(n));
  }
  head.resize(head.find("\r\n\r\n") + 4);
  {
    // The head is recorded before the handler runs, and the lock is released by then, so a handler
    // may call requests() and will find its own request there.
    std::lock_guard lock(mutex_);
    requests_.push_back(head);
  }
  const ScriptedReply reply = handler_(head);
  if (!pause(reply.stall_before_head)) return;

  using Framing = ScriptedReply::Framing;
  std::uint64_t body_size = reply.pattern_bytes;
  for (const auto& p : reply.pieces) body_size += p.size();
  std::string out = reply.status_line + "\r\nConnection: close\r\n";
  if (reply.framing == Framing::Length) {
    // A declared length may differ from the real one: with a 10-byte body and 20 declared, the
    // client is left waiting for 10 bytes that never come.
    out += fmt::format("Content-Length: {}\r\n", reply.declared_length.value_or(body_size));
  } else if (reply.framing == Framing::Chunked) {
    out += "Transfer-Encoding: chunked\r\n";
  }
  for (const auto& h : reply.headers) out += h + "\r\n";
  out += "\r\n";
  if (!write_all(ssl, out)) return;

  // A chunk is its size in hex, the data and a line break, so a full block of 65536 bytes starts
  // with "10000". An empty piece gives "0" and two line breaks, which a client reads as the end of
  // the body.
  const auto send_piece = [&](std::string_view piece) {
    if (reply.framing != Framing::Chunked) return write_all(ssl, piece);
    return write_all(ssl, fmt::format("{:x}\r\n", piece.size())) && write_all(ssl, piece) &&
           write_all(ssl, "\r\n");
  };
  for (std::size_t i = 0; i < reply.pieces.size(); ++i) {
    if (i > 0 && !pause(reply.stall_between_pieces)) return;
    if (!send_piece(reply.pieces[i])) return;
  }
  std::string block(65536, '\0');
  // The last block may be short: 70000 pattern bytes go out as 65536 and then 4464.
  for (std::uint64_t sent = 0; sent < reply.pattern_bytes;) {
    const std::size_t n =
        static_cast<std::size_t>(std::min<std::uint64_t>(block.size(), reply.pattern_bytes - sent));
    fill_pattern(sent, std::as_writable_bytes(std::span(block.data(), n)));
    if (!send_piece(std::string_view(block.data(), n))) return;
    sent += n;
  }
  // close_early leaves out the final zero chunk of a chunked reply. With Length framing, a body
  // falls short through a larger declared_length instead.
  if (!reply.close_early && reply.framing == Framing::Chunked && !write_all(ssl, "0\r\n\r\n"))
    return;
  // Sends the TLS close notice, which marks the end of the body under Close framing. The early
  // returns above skip it.
  SSL_shutdown(ssl);
}

}  // namespace update_test
