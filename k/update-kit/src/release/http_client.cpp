#include "update/http_client.h"

#include <curl/curl.h>
#include <fmt/format.h>
#include <openssl/crypto.h>

#include <mutex>
#include <utility>

namespace update {
namespace {

using Clock = std::chrono::steady_clock;

// An update job may still be inside a TLS exchange when the program exits, and
// OpenSSL's exit handler would free its global state under it. Asked before any other
// OpenSSL call of the process (so in a static initializer), OpenSSL registers none;
// libcurl's global state is likewise never cleaned up. The process's end frees both.
[[maybe_unused]] const bool kOpenSslKeptUntilExit =
    OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr) == 1;

// Process-wide setup of libcurl and its TLS library, once, before the first handle.
std::expected<void, std::string> global_init() {
  static std::once_flag once;
  static CURLcode code = CURLE_OK;
  std::call_once(once, [] { code = curl_global_init(CURL_GLOBAL_DEFAULT); });
  if (code != CURLE_OK) {
    return std::unexpected(fmt::format("HTTP client setup failed: {}", curl_easy_strerror(code)));
  }
  return {};
}

bool starts_with_https(std::string_view url) {
  constexpr std::string_view kScheme = "https://";
  if (url.size() < kScheme.size()) return false;
  for (std::size_t i = 0; i < kScheme.size(); ++i) {
    char c = url[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != kScheme[i]) return false;
  }
  return true;
}

// State of one exchange, reached from libcurl's callbacks.
struct Exchange {
  CURL* curl = nullptr;
  const HeadHandler* on_head = nullptr;
  const ChunkHandler* on_chunk = nullptr;
  std::chrono::milliseconds read_timeout{};
  const pcm::CancelToken* cancel = nullptr;
  std::string url;
  bool head_seen = false;
  bool request_sent = false;
  Clock::time_point last_activity = Clock::now();
  std::optional<std::string> stop;  // why we stopped the transfer ourselves

  void touch() { last_activity = Clock::now(); }
};

size_t on_header(char* data, size_t size, size_t count, void* user) {
  auto& x = *static_cast<Exchange*>(user);
  const size_t n = size * count;
  x.touch();
  const std::string_view line(data, n);
  if (line != "\r\n" && line != "\n") return n;
  // The blank line that ends a head: an interim 1xx head is followed by another.
  long status = 0;
  curl_easy_getinfo(x.curl, CURLINFO_RESPONSE_CODE, &status);
  if (status < 200 || x.head_seen) return n;
  x.head_seen = true;
  ResponseHead head{status, std::nullopt};
  curl_off_t length = -1;
  if (curl_easy_getinfo(x.curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK &&
      length >= 0) {
    head.content_length = static_cast<std::uint64_t>(length);
  }
  if (x.on_head != nullptr && *x.on_head) {
    if (auto stop = (*x.on_head)(head)) {
      x.stop = std::move(*stop);
      return 0;
    }
  }
  return n;
}

size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto& x = *static_cast<Exchange*>(user);
  const size_t n = size * count;
  x.touch();
  if (x.on_chunk != nullptr && *x.on_chunk) {
    if (auto stop = (*x.on_chunk)(std::as_bytes(std::span(data, n)))) {
      x.stop = std::move(*stop);
      return CURL_WRITEFUNC_ERROR;
    }
  }
  return n;
}

// Cancellation and the read time-out: libcurl calls this at least about once a second, also while
// nothing arrives. The clock starts when the request has gone out (connecting is
// bounded by the connect time-out) and restarts with every byte of head or body.
int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto& x = *static_cast<Exchange*>(user);
  if (x.cancel->is_cancelled()) {
    x.stop = fmt::format("request to {} was cancelled", x.url);
    return 1;
  }
  if (!x.request_sent) {
    curl_off_t pretransfer = 0;
    curl_easy_getinfo(x.curl, CURLINFO_PRETRANSFER_TIME_T, &pretransfer);
    if (pretransfer <= 0) return 0;
    x.request_sent = true;
    x.touch();
    return 0;
  }
  if (Clock::now() - x.last_activity < x.read_timeout) return 0;
  x.stop = fmt::format("request to {} failed: no data received for {} ms", x.url,
                       x.read_timeout.count());
  return 1;
}

}  // namespace

struct HttpClient::Handle {
  CURL* curl = nullptr;
  HttpClientSettings settings;
  ~Handle() {
    if (curl != nullptr) curl_easy_cleanup(curl);
  }
};

HttpClient::HttpClient(std::unique_ptr<Handle> handle) : handle_(std::move(handle)) {}
HttpClient::HttpClient(HttpClient&&) noexcept = default;
HttpClient& HttpClient::operator=(HttpClient&&) noexcept = default;
HttpClient::~HttpClient() = default;

std::expected<HttpClient, std::string> build_http_client(const HttpClientSettings& settings) {
  if (auto ready = global_init(); !ready) return std::unexpected(std::move(ready.error()));
  auto handle = std::make_unique<HttpClient::Handle>();
  handle->settings = settings;
  handle->curl = curl_easy_init();
  if (handle->curl == nullptr) return std::unexpected(std::string("HTTP client setup failed"));
  CURL* c = handle->curl;
  CURLcode code = CURLE_OK;
  const auto set = [&](auto option, auto value) {
    if (code == CURLE_OK) code = curl_easy_setopt(c, option, value);
  };
  set(CURLOPT_PROTOCOLS_STR, "https");
  set(CURLOPT_REDIR_PROTOCOLS_STR, "https");
  set(CURLOPT_FOLLOWLOCATION, 0L);
  set(CURLOPT_NOSIGNAL, 1L);  // several jobs may run on their own threads
  set(CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(settings.connect_timeout.count()));
  set(CURLOPT_BUFFERSIZE, 65536L);
  if (!settings.trust_anchor_pem.empty()) {
    curl_blob blob{const_cast<char*>(handle->settings.trust_anchor_pem.data()),
                   handle->settings.trust_anchor_pem.size(), CURL_BLOB_COPY};
    set(CURLOPT_CAINFO_BLOB, &blob);
  }
  if (code != CURLE_OK) {
    return std::unexpected(fmt::format("HTTP client setup failed: {}", curl_easy_strerror(code)));
  }
  return HttpClient(std::move(handle));
}

std::expected<void, std::string> HttpClient::get(
    const std::string& url, std::optional<std::chrono::milliseconds> total_timeout,
    const HeadHandler& on_head, const ChunkHandler& on_chunk) {
  if (!starts_with_https(url)) {
    return std::unexpected(fmt::format("refused to fetch {}: only https URLs are allowed", url));
  }
  CURL* c = handle_->curl;
  Exchange x;
  x.curl = c;
  x.on_head = &on_head;
  x.on_chunk = &on_chunk;
  x.read_timeout = handle_->settings.read_timeout;
  x.cancel = &handle_->settings.cancel;
  x.url = url;
  char detail[CURL_ERROR_SIZE] = {};
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
  curl_easy_setopt(c, CURLOPT_TIMEOUT_MS,
                   total_timeout ? static_cast<long>(total_timeout->count()) : 0L);
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, detail);
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, &x);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &x);
  curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, on_progress);
  curl_easy_setopt(c, CURLOPT_XFERINFODATA, &x);
  curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
  const CURLcode code = curl_easy_perform(c);
  // The handle outlives this call; none of its callbacks may see `x` again.
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, nullptr);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, nullptr);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, nullptr);
  curl_easy_setopt(c, CURLOPT_XFERINFODATA, nullptr);
  if (x.stop) return std::unexpected(std::move(*x.stop));
  if (code != CURLE_OK) {
    const std::string_view why = detail[0] != '\0' ? detail : curl_easy_strerror(code);
    return std::unexpected(fmt::format("request to {} failed: {}", url, why));
  }
  if (!x.head_seen && on_head) {
    // A reply without a blank line after its head cannot reach here; keep the
    // handlers' contract anyway.
    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    if (auto stop = on_head(ResponseHead{status, std::nullopt})) return std::unexpected(*stop);
  }
  return {};
}

std::string http_status_error_text(long status, std::string_view url) {
  const char* kind = status < 500 ? "client error" : "server error";
  return fmt::format("HTTP status {} ({}) for url {}", status, kind, url);
}

}  // namespace update
