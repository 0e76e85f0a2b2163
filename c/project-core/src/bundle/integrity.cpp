/*
 * Checks asset content against a declared size and SHA-256 while it streams through in pieces.
 * hash_stream() measures a source and leaves it rewound, ready for a later copy. The copy
 * functions each wrap their source in a `next` function for copy_checked(), where a DeclaredCopy
 * counts and hashes a piece before the sink gets it and judges the whole at the end. The sink
 * therefore holds bytes before the digest is known, so a caller must not rely on them until the
 * copy has returned success.
 */
#include "project/bundle/integrity.h"

#include <array>
#include <limits>
#include <vector>

#include "base/sha256.h"
#include "project/bundle/digest.h"

namespace project::bundle {

namespace {

// `path` is a label for the message: copy_checked() passes an entry name here, not a file path.
BundleError io(std::string_view stage, std::string_view path, std::error_code code) {
  return BundleError::io(stage, std::filesystem::path(path), code);
}

// Copies pieces from `next` (a function giving the next piece, empty at the end)
// into `sink`, checked against the declaration.
template <class Next>
std::expected<void, BundleError> copy_checked(Next next, const EntrySink& sink, DeclaredCopy copy,
                                              std::string_view entry) {
  for (;;) {
    auto piece = next();
    if (!piece) return std::unexpected(std::move(piece.error()));
    // An empty piece means the end, so empty content goes straight to finish() and passes if zero
    // bytes were declared with the matching digest.
    if (piece->empty()) return copy.finish();
    // take() comes before the sink, so a piece that runs past the declared size is not written.
    if (auto taken = copy.take(*piece); !taken) return taken;
    if (auto written = sink(*piece); !written) {
      return std::unexpected(io("writing a declared asset", entry, written.error()));
    }
  }
}

}  // namespace

DeclaredCopy::DeclaredCopy(std::string entry, std::uint64_t size, std::string sha256)
    : entry_(std::move(entry)), size_(size), sha256_(std::move(sha256)) {}
DeclaredCopy::DeclaredCopy(const PreparedAsset& asset)
    : DeclaredCopy(asset.entry, asset.size_bytes, asset.sha256) {}
DeclaredCopy::~DeclaredCopy() = default;
DeclaredCopy::DeclaredCopy(DeclaredCopy&&) noexcept = default;
DeclaredCopy& DeclaredCopy::operator=(DeclaredCopy&&) noexcept = default;

// An error is final for this object: total_ has already moved past the refused piece.
std::expected<void, BundleError> DeclaredCopy::take(std::span<const std::byte> piece) {
  // Without this check a wrapped total could look small enough to pass the comparison below.
  if (__builtin_add_overflow(total_, piece.size(), &total_)) {
    return std::unexpected(BundleError{errors::SizeOverflow{}});
  }
  if (total_ > size_) {
    return std::unexpected(BundleError{errors::SizeMismatch{entry_, total_, size_}});
  }
  digest_.update(piece);
  return {};
}

std::expected<void, BundleError> DeclaredCopy::finish() {
  // take() has refused any excess, so a difference here means the content was too short.
  if (total_ != size_) {
    return std::unexpected(BundleError{errors::SizeMismatch{entry_, total_, size_}});
  }
  // The declared digest may be in upper case; the computed one is lower case.
  if (!digest_text_matches(base::lower_hex(digest_.finish()), sha256_)) {
    return std::unexpected(BundleError{errors::DigestMismatch{entry_}});
  }
  return {};
}

std::expected<std::string, BundleError> hash_stream(AssetStream& stream, std::uint64_t size,
                                                    std::string_view path) {
  if (auto at = stream.seek(0, AssetStream::Whence::Start); !at) {
    return std::unexpected(io("rewinding a local asset", path, at.error()));
  }
  // One byte beyond the declared size shows a source that grew.
  const std::uint64_t limit = size == std::numeric_limits<std::uint64_t>::max() ? size : size + 1;
  std::vector<std::byte> buffer(kCopyPieceBytes);
  base::Sha256 digest;
  std::uint64_t count = 0;
  while (count < limit) {
    // Bounded by the buffer, so the cast to size_t loses nothing. With a declared size of 9, limit
    // is 10 and a longer source stops at count 10.
    const std::uint64_t want = std::min<std::uint64_t>(buffer.size(), limit - count);
    auto got = stream.read(std::span(buffer.data(), static_cast<std::size_t>(want)));
    if (!got) return std::unexpected(io("hashing a local asset", path, got.error()));
    if (*got == 0) break;
    digest.update(std::span<const std::byte>(buffer.data(), *got));
    count += *got;
  }
  // For a longer source, count is size + 1 and not its real length.
  if (count != size) {
    return std::unexpected(BundleError{errors::SizeMismatch{std::string(path), count, size}});
  }
  if (auto at = stream.seek(0, AssetStream::Whence::Start); !at) {
    return std::unexpected(io("rewinding a local asset", path, at.error()));
  }
  return base::lower_hex(digest.finish());
}

std::expected<void, BundleError> copy_declared_bytes(std::span<const std::byte> bytes,
                                                     const EntrySink& sink,
                                                     const PreparedAsset& asset) {
  std::size_t offset = 0;
  auto next = [&]() -> std::expected<std::span<const std::byte>, BundleError> {
    // At the end n is 0, and the empty piece tells copy_checked() to finish.
    const std::size_t n = std::min(kCopyPieceBytes, bytes.size() - offset);
    auto piece = bytes.subspan(offset, n);
    offset += n;
    return piece;
  };
  return copy_checked(next, sink, DeclaredCopy(asset), asset.entry);
}

std::expected<void, BundleError> copy_declared_reader(AssetStream& stream, const EntrySink& sink,
                                                      const PreparedAsset& asset) {
  std::vector<std::byte> buffer(kCopyPieceBytes);
  auto next = [&]() -> std::expected<std::span<const std::byte>, BundleError> {
    auto got = stream.read(buffer);
    if (!got) {
      return std::unexpected(io("reading a declared asset", asset.original_name, got.error()));
    }
    // The span points into `buffer`, which the next call overwrites; copy_checked() is done with a
    // piece before it asks for another.
    return std::span<const std::byte>(buffer.data(), *got);
  };
  return copy_checked(next, sink, DeclaredCopy(asset), asset.entry);
}

std::expected<void, BundleError> read_declared_asset(AssetStream& entry, const EntrySink& sink,
                                                     const AssetManifest& declaration) {
  std::vector<std::byte> buffer(kCopyPieceBytes);
  auto next = [&]() -> std::expected<std::span<const std::byte>, BundleError> {
    auto got = entry.read(buffer);
    if (!got) {
      return std::unexpected(io("reading a declared asset", declaration.originalName, got.error()));
    }
    return std::span<const std::byte>(buffer.data(), *got);
  };
  return copy_checked(next, sink,
                      DeclaredCopy(declaration.entry, declaration.sizeBytes, declaration.sha256),
                      declaration.entry);
}

}  // namespace project::bundle
