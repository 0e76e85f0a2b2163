#pragma once
// The release feed query: asks the maker's product API whether a newer stable
// release of the running product exists for its platform, and turns the answer
// into exactly one outcome: an update to offer (the validated `Download`), no
// update, or an error text shown to the user unchanged.
//
// The only check on an offered installer is its size and the SHA-256 that this
// same reply carries; installers are not signed. Whoever can answer for the API
// host can therefore offer any installer. [worker]

#include <chrono>
#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "update/http_client.h"
#include "update/records.h"

namespace update {

// The service's addresses; this build's hosts are fixed at configure time.
struct ReleaseEndpoints {
  std::string release_api_base;  // "https://<api host>/api/products/"
  std::string downloads_base;    // "https://<download host>/downloads"
  std::string repairs_base;      // "https://<download host>/repairs"

  static ReleaseEndpoints built_in();
  static ReleaseEndpoints for_hosts(std::string_view api_host, std::string_view download_host);
};

inline constexpr std::size_t kReplyLimitBytes = 131'072;
inline constexpr std::chrono::milliseconds kQueryTimeout{20'000};

inline constexpr std::string_view kReplyTooLargeText = "Update information exceeds the size limit.";
inline constexpr std::string_view kInconsistentReplyText =
    "The update service returned inconsistent release information.";

// A download to offer, nothing (no update), or an error text.
using FeedOutcome = std::expected<std::optional<Download>, std::string>;

// Checks a complete reply body against the asking product, version and platform.
// Every reading or content fault gives kInconsistentReplyText. Pure.
FeedOutcome validate_release_reply(
    std::string_view product, std::string_view current_version, Platform platform,
    std::string_view body, const ReleaseEndpoints& endpoints = ReleaseEndpoints::built_in());

// Where a query goes and how its client is built; the program uses the defaults.
struct ReleaseService {
  ReleaseEndpoints endpoints = ReleaseEndpoints::built_in();
  HttpClientSettings client;
};

// GET <release_api_base><product>/updates/latest?currentVersion=…&platform=…
// &arch=…&channel=stable within 20 s, then validate_release_reply. Blocks the
// calling job's thread.
FeedOutcome query_release_feed(std::string_view product, std::string_view current_version,
                               Platform platform, const ReleaseService& service = {});

// The request URL of a query (the product inserted as given, the values
// form-urlencoded).
std::string release_query_url(const ReleaseEndpoints& endpoints, std::string_view product,
                              std::string_view current_version, Platform platform);

}  // namespace update
