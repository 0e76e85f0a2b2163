/*
 * Asks the release API for the latest stable version of a product and decides whether its answer
 * offers an installer. query_release_feed builds the URL, collects the body up to a limit and
 * hands it to validate_release_reply. That function rebuilds the file name and URLs it expects
 * from the product, version and platform, and rejects a reply that differs. The outcome is a
 * Download, an empty optional when there is nothing to install, or an error text.
 */
#include "update/release_feed.h"

#include <algorithm>

#include "update/semver.h"

#ifndef UPDATE_KIT_API_HOST
#error "UPDATE_KIT_API_HOST must name the release API host"
#endif
#ifndef UPDATE_KIT_DOWNLOAD_HOST
#error "UPDATE_KIT_DOWNLOAD_HOST must name the download host"
#endif

namespace update {
namespace {

// application/x-www-form-urlencoded: letters, digits and "*-._" stay, a space is
// "+", every other byte is %XX.
void append_form_encoded(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (const char ch : text) {
    // char may be signed, and a byte such as 0xC3 would then be negative and index kHex out of
    // range. As unsigned it gives "%C3".
    const auto c = static_cast<unsigned char>(ch);
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '*' ||
        c == '-' || c == '.' || c == '_') {
      out.push_back(ch);
    } else if (c == ' ') {
      out.push_back('+');
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    }
  }
}

bool is_product_id(std::string_view id) {
  return !id.empty() && std::all_of(id.begin(), id.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
  });
}

// Upper case is refused because the digest is later compared as text with the output of
// base::lower_hex, which it could then never equal.
bool is_lower_hex_digest(std::string_view s) {
  return s.size() == 64 && std::all_of(s.begin(), s.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

constexpr std::uint64_t kMaxInstallerBytes = 4'294'967'296;  // 4 GiB

// Compares the offer with values worked out here, not just with itself. For product "demo" and
// version 1.2.0 the file name must be "demo-1.2.0-" plus the platform's suffix, and the URL must
// end in that name. latest has to be the reply's own text, as it is matched character by
// character.
bool download_is_consistent(const Download& d, std::string_view product, std::string_view latest,
                            Platform platform, const ReleaseEndpoints& endpoints) {
  const PlatformTexts& texts = platform_texts(platform);
  const std::string file_name =
      std::string(product) + "-" + std::string(latest) + "-" + std::string(texts.suffix);
  const std::string url = endpoints.downloads_base + "/" + std::string(product) + "/" + file_name;
  // Only Linux installers may also come from the repairs path, which names the
  // version and digest.
  const bool repairs_url = platform == Platform::LinuxX64 &&
                           d.url == endpoints.repairs_base + "/" + std::string(product) + "/" +
                                        std::string(latest) + "/" + d.sha256 + "/" + file_name;
  return d.version == latest && d.fileName == file_name && (d.url == url || repairs_url) &&
         d.platform == texts.platform && d.arch == texts.arch && d.kind == texts.kind &&
         d.size >= 1 && d.size <= kMaxInstallerBytes && is_lower_hex_digest(d.sha256);
}

FeedOutcome inconsistent() {
  return std::unexpected(std::string(kInconsistentReplyText));
}

}  // namespace

// The API base ends in a slash and the two download bases do not. release_query_url appends the
// product directly, while download_is_consistent adds the slash itself, so the forms must stay as
// they are.
ReleaseEndpoints ReleaseEndpoints::for_hosts(std::string_view api_host,
                                             std::string_view download_host) {
  const std::string downloads = "https://" + std::string(download_host);
  return ReleaseEndpoints{"https://" + std::string(api_host) + "/api/products/",
                          downloads + "/downloads", downloads + "/repairs"};
}

ReleaseEndpoints ReleaseEndpoints::built_in() {
  return for_hosts(UPDATE_KIT_API_HOST, UPDATE_KIT_DOWNLOAD_HOST);
}

// Every failure gives the same text, whichever test found it. An unreadable current_version or an
// unsuitable product id also ends that way, though the caller supplied them.
FeedOutcome validate_release_reply(std::string_view product, std::string_view current_version,
                                   Platform platform, std::string_view body,
                                   const ReleaseEndpoints& endpoints) {
  const auto reply = read_reply(body);
  if (!reply) return inconsistent();
  const auto latest = SemVer::parse(reply->latestVersion);
  const auto current = SemVer::parse(current_version);
  if (!latest || !current || !is_product_id(product)) return inconsistent();
  // The reply must echo the question, so an answer about another product or another starting
  // version is not used.
  if (reply->product != product || reply->channel != "stable" ||
      reply->currentVersion != current_version) {
    return inconsistent();
  }
  // Only plain releases are accepted: 1.2.0-rc.1 and 1.2.0+7 both parse, but are refused here.
  if (!latest->pre.empty() || !latest->build.empty()) return inconsistent();

  const bool newer = *latest > *current;
  const bool offered = reply->download.has_value();
  // No download and no flag means nothing to install, whichever version is higher.
  if (!offered && !reply->updateAvailable) return std::optional<Download>{};
  // From here on the flag, the download and a higher version must all be present. A flag without a
  // download, or an offer of 1.2.0 to someone running 1.2.0, is a contradiction and not an update.
  if (!newer || !offered || !reply->updateAvailable) return inconsistent();
  if (!download_is_consistent(*reply->download, product, reply->latestVersion, platform,
                              endpoints)) {
    return inconsistent();
  }
  return reply->download;
}

std::string release_query_url(const ReleaseEndpoints& endpoints, std::string_view product,
                              std::string_view current_version, Platform platform) {
  const PlatformTexts& texts = platform_texts(platform);
  std::string url = endpoints.release_api_base + std::string(product) + "/updates/latest";
  const std::pair<std::string_view, std::string_view> query[] = {
      {"currentVersion", current_version},
      {"platform", texts.platform},
      {"arch", texts.arch},
      {"channel", "stable"},
  };
  // The first pair follows "?" and the later ones "&", as in "?currentVersion=1.2.0&platform=...".
  // A version such as 1.2.0+7 is sent as 1.2.0%2B7, since a bare plus would be read as a space.
  char separator = '?';
  for (const auto& [name, value] : query) {
    url.push_back(separator);
    append_form_encoded(url, name);
    url.push_back('=');
    append_form_encoded(url, value);
    separator = '&';
  }
  return url;
}

FeedOutcome query_release_feed(std::string_view product, std::string_view current_version,
                               Platform platform, const ReleaseService& service) {
  auto client = build_http_client(service.client);
  if (!client) return std::unexpected(std::move(client.error()));
  const std::string url = release_query_url(service.endpoints, product, current_version, platform);
  std::string body;
  auto exchanged = client->get(
      url, kQueryTimeout,
      [&](const ResponseHead& head) -> std::optional<std::string> {
        // Stops before the body is read. Other statuses pass, and their body must still get
        // through validate_release_reply.
        if (head.status >= 400 && head.status <= 599)
          return http_status_error_text(head.status, url);
        return std::nullopt;
      },
      [&](std::span<const std::byte> chunk) -> std::optional<std::string> {
        // Tested before appending, so body never grows past the limit; a reply of exactly that
        // size is accepted.
        if (body.size() + chunk.size() > kReplyLimitBytes) return std::string(kReplyTooLargeText);
        body.append(reinterpret_cast<const char*>(chunk.data()), chunk.size());
        return std::nullopt;
      });
  if (!exchanged) return std::unexpected(std::move(exchanged.error()));
  return validate_release_reply(product, current_version, platform, body, service.endpoints);
}

}  // namespace update
