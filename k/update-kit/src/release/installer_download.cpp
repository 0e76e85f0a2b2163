/*
 * Fetches an installer into a folder, either the one in the options or the product's cache folder,
 * and returns its path. Under a lock in that folder it first tries to reuse a matching file;
 * otherwise chunks flow from the HTTP client through a size check, the file writer and the hasher.
 * Size and digest are checked before the producer reports success to the atomic writer.
 * DownloadProgressReporter thins out progress reports for a display.
 */
#include "update/installer_download.h"

#include <system_error>

#include "base/atomic_file.h"
#include "base/lock_file.h"
#include "base/sha256.h"
#include "update/installer_cache.h"
#include "write_error_text.h"

namespace update {
std::expected<std::filesystem::path, std::string> download_installer(
    std::string_view product, const Download& download, const DownloadProgress& progress,
    const DownloadOptions& options) {
  std::filesystem::path folder;
  if (options.folder) {
    folder = *options.folder;
  } else {
    auto dir = updates_cache_dir(product);
    if (!dir) return std::unexpected(std::move(dir.error()));
    folder = std::move(*dir);
  }
  auto client = build_http_client(options.client);
  if (!client) return std::unexpected(std::move(client.error()));
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) return std::unexpected(ec.message());
  auto lock = base::LockFile::open(folder / "download.lock");
  if (!lock) return std::unexpected(std::move(lock.error()));
  if (!lock->try_lock_exclusive()) return std::unexpected(std::string(kDownloadLockedText));

  const std::filesystem::path target = folder / download.fileName;
  // Tested only with the lock held, so a file that another holder of the lock is still fetching is
  // not examined here.
  if (cached_installer_matches(target, download)) return target;

  const auto produce = [&](const base::ByteSink& sink) -> std::expected<void, std::string> {
    base::Sha256 hasher;
    std::uint64_t received = 0;
    auto fetched = client->get(
        download.url, std::nullopt,
        [&](const ResponseHead& head) -> std::optional<std::string> {
          // A missing content length is accepted; the byte count below still catches a wrong size.
          if (head.status != 200 || (head.content_length && *head.content_length != download.size))
            return std::string(kUnexpectedResponseText);
          return std::nullopt;
        },
        [&](std::span<const std::byte> chunk) -> std::optional<std::string> {
          received += chunk.size();
          // Tested before writing: with size 100, 90 received and a chunk of 20, the total of 110
          // stops the transfer and the chunk is not written.
          if (received > download.size) return std::string(kDownloadTooLargeText);
          // A failed write is reported by the writer, naming the file.
          if (!sink(chunk)) return std::string("write failed");
          hasher.update(chunk);
          if (progress) progress(received);
          return std::nullopt;
        });
    if (!fetched) return std::unexpected(std::move(fetched.error()));
    if (received != download.size || base::lower_hex(hasher.finish()) != download.sha256)
      return std::unexpected(std::string(kDigestMismatchText));
    return {};
  };
  auto written = base::write_file_atomically_streamed(target, produce, detail::kUpdaterFileWrite);
  if (!written) return std::unexpected(detail::write_error_text(written.error()));
  return target;
}

DownloadProgressReporter::DownloadProgressReporter(
    DownloadProgressSink& sink, std::uint64_t total,
    std::chrono::steady_clock::time_point job_started, Clock clock)
    : sink_(sink), total_(total), last_(job_started), clock_(std::move(clock)) {}

void DownloadProgressReporter::report_download_progress(std::uint64_t received) {
  const auto now = clock_();
  // The final count is reported even within the interval, so a display can reach the end. As last_
  // starts at the job's start, the first interval passes without a report unless the download
  // finishes.
  if (received != total_ && now - last_ < kInterval) return;
  sink_.set_downloading(received, total_);
  sink_.request_repaint();
  last_ = now;
}

}  // namespace update
