#pragma once
// The installer download: fetches the installer a validated `Download` announces
// into the product's cache folder and returns the path of a file whose size and
// SHA-256 equal the record's. The body streams into a temporary ".tmp" + 6
// characters in the same folder while it is hashed, and only a complete, verified
// file is renamed onto its name. "download.lock" keeps two program instances from
// downloading into the folder at once (the second fails at once), and an intact
// installer already in place is returned without any request. [worker]

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "update/http_client.h"
#include "update/records.h"

namespace update {

inline constexpr std::string_view kDownloadLockedText =
    "Another instance is downloading this update.";
inline constexpr std::string_view kUnexpectedResponseText =
    "The download server returned an unexpected response.";
inline constexpr std::string_view kDownloadTooLargeText =
    "The update is larger than its release record.";
inline constexpr std::string_view kDigestMismatchText =
    "The update does not match the published SHA-256.";

// Called after every chunk that has been written and hashed, with the bytes
// received so far (the record's "size" is the total). Not called when a cached
// file is reused.
using DownloadProgress = std::function<void(std::uint64_t received)>;

struct DownloadOptions {
  // The folder to use instead of updates_cache_dir(product); the program leaves it
  // empty.
  std::optional<std::filesystem::path> folder;
  HttpClientSettings client;
};

// Blocks the calling job's thread until the file is in place or an error text
// says why not. No step is retried; every failure after the temporary was made
// removes it, and an existing target is never touched by a failure.
std::expected<std::filesystem::path, std::string> download_installer(
    std::string_view product, const Download& download, const DownloadProgress& progress,
    const DownloadOptions& options = {});

// Where download progress is published: the update controller in the program.
class DownloadProgressSink {
 public:
  virtual ~DownloadProgressSink() = default;
  // Under the sink's own lock: status Downloading with these counts. [worker]
  virtual void set_downloading(std::uint64_t received, std::uint64_t total) = 0;
  // Asks the user interface to draw again. [worker]
  virtual void request_repaint() = 0;
};

// The progress callback of a download job: publishes at most once per 120 ms, and
// always the final count (received = total).
class DownloadProgressReporter {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;

  // `job_started` counts as the last publication.
  DownloadProgressReporter(DownloadProgressSink& sink, std::uint64_t total,
                           std::chrono::steady_clock::time_point job_started,
                           Clock clock = std::chrono::steady_clock::now);

  void report_download_progress(std::uint64_t received);
  DownloadProgress callback() {
    return [this](std::uint64_t received) { report_download_progress(received); };
  }

  static constexpr std::chrono::milliseconds kInterval{120};

 private:
  DownloadProgressSink& sink_;
  std::uint64_t total_;
  std::chrono::steady_clock::time_point last_;
  Clock clock_;
};

}  // namespace update
