#pragma once
// Hashing of assets before they are declared, and the verified copy of declared
// bytes: every byte copied in or out of a bundle is counted and hashed again, and
// a copy that does not match its declaration fails. [worker: blocking I/O]

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>

#include "base/sha256.h"
#include "project/bundle/asset_source.h"
#include "project/bundle/bundle_error.h"
#include "project/bundle/manifest.h"

namespace project::bundle {

// Pieces of at most this many bytes pass through one reused buffer.
inline constexpr std::size_t kCopyPieceBytes = 65536;

// Rewinds, reads at most size + 1 bytes, rewinds again; the digest text, or Io
// ("rewinding a local asset", "hashing a local asset") at `path`, or SizeMismatch
// when the count differs from `size`. `path` is a file's path or a stream's
// original name.
std::expected<std::string, BundleError> hash_stream(AssetStream& stream, std::uint64_t size,
                                                    std::string_view path);

// The running check of one copy: count and digest of the pieces taken so far.
class DeclaredCopy {
 public:
  DeclaredCopy(std::string entry, std::uint64_t size, std::string sha256);
  explicit DeclaredCopy(const PreparedAsset& asset);
  ~DeclaredCopy();
  DeclaredCopy(DeclaredCopy&&) noexcept;
  DeclaredCopy& operator=(DeclaredCopy&&) noexcept;
  // SizeMismatch as soon as the total runs beyond the declared size (the piece is
  // then not to be passed on), SizeOverflow when it does not fit 64 bits.
  std::expected<void, BundleError> take(std::span<const std::byte> piece);
  // At the end of the content: SizeMismatch or DigestMismatch.
  std::expected<void, BundleError> finish();

 private:
  std::string entry_;
  std::uint64_t size_ = 0;
  std::string sha256_;
  std::uint64_t total_ = 0;
  base::Sha256 digest_;
};

// Where a copy goes (an open ZIP entry, say): takes all of a piece or fails.
using EntrySink = std::function<std::expected<void, std::error_code>(std::span<const std::byte>)>;

// Copies the asset's content into `sink`, failing at once when it runs beyond the
// declared size, and at the end on another size (SizeMismatch) or digest
// (DigestMismatch).
std::expected<void, BundleError> copy_declared_bytes(std::span<const std::byte> bytes,
                                                     const EntrySink& sink,
                                                     const PreparedAsset& asset);
std::expected<void, BundleError> copy_declared_reader(AssetStream& stream, const EntrySink& sink,
                                                      const PreparedAsset& asset);

// Copies one entry of a bundle out into `sink` against its declaration: read
// errors (a CRC mismatch among them) are Io at the original name; the sink has
// received exactly the declared bytes when this succeeds.
std::expected<void, BundleError> read_declared_asset(AssetStream& entry, const EntrySink& sink,
                                                     const AssetManifest& declaration);

}  // namespace project::bundle
