#pragma once
// The updater's HTTPS client: one libcurl easy handle per query or download, used
// on the job's own thread and then dropped. HTTPS only (any other scheme is
// refused before a connection is made), redirects never followed (a 3xx reply is
// the reply), connect time-out 10 s, read time-out 45 s (the longest wait for the
// reply's head and then between two reads of its body), no header of our own and
// the TLS library's default certificate verification. [worker]

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "pcm/cancel_token.h"

namespace update {

struct HttpClientSettings {
  std::chrono::milliseconds connect_timeout{10'000};
  std::chrono::milliseconds read_timeout{45'000};
  // Certificates (PEM) to trust instead of the system's store. Empty in the
  // program; only tests pass one, for a loopback server. Peer and host name are
  // verified either way.
  std::string trust_anchor_pem;
  // Cancelled when the program closes: the exchange then ends within about a second
  // (libcurl's progress callback) with "request to <url> was cancelled".
  pcm::CancelToken cancel;
};

struct ResponseHead {
  long status = 0;
  std::optional<std::uint64_t> content_length;  // absent when the reply declares none
};

// A handler that returns a text stops the transfer; get() then returns that text.
using HeadHandler = std::function<std::optional<std::string>(const ResponseHead&)>;
using ChunkHandler = std::function<std::optional<std::string>(std::span<const std::byte>)>;

class HttpClient {
 public:
  HttpClient(HttpClient&&) noexcept;
  HttpClient& operator=(HttpClient&&) noexcept;
  ~HttpClient();

  // GET `url` (no query added, no extra header). `on_head` sees the final reply's
  // status and declared length before any body byte; `on_chunk` then sees the body
  // piece by piece. `total_timeout` bounds the whole exchange when given. Errors
  // are the client's own one-line texts naming the URL.
  std::expected<void, std::string> get(const std::string& url,
                                       std::optional<std::chrono::milliseconds> total_timeout,
                                       const HeadHandler& on_head, const ChunkHandler& on_chunk);

 private:
  friend std::expected<HttpClient, std::string> build_http_client(const HttpClientSettings&);
  struct Handle;
  explicit HttpClient(std::unique_ptr<Handle> handle);
  std::unique_ptr<Handle> handle_;
};

std::expected<HttpClient, std::string> build_http_client(const HttpClientSettings& settings = {});

// The client's text for a reply with an error status: "HTTP status 404 (client
// error) for url https://…".
std::string http_status_error_text(long status, std::string_view url);

}  // namespace update
