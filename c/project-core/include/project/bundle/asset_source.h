#pragma once
// The assets handed to the bundle writer, and their preparation: every declaration
// checked, every asset measured and hashed before anything is written, so that a
// bundle breaking a limit leaves no file behind. [worker: blocking I/O]

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <system_error>
#include <variant>
#include <vector>

#include "project/bundle/bundle_error.h"
#include "project/bundle/bundle_spec.h"

namespace project::bundle {

// A readable, seekable byte stream; an asset of this form is read twice by the
// writer (hashing, then copying) and must give the same bytes both times.
class AssetStream {
 public:
  enum class Whence : std::uint8_t { Start, End, Current };
  virtual ~AssetStream() = default;
  // Up to buffer.size() bytes; 0 at the end.
  virtual std::expected<std::size_t, std::error_code> read(std::span<std::byte> buffer) = 0;
  // The new position from the start.
  virtual std::expected<std::uint64_t, std::error_code> seek(std::int64_t offset,
                                                             Whence whence) = 0;
};

// A file on disk (opened by the preparation), bytes in memory, or a stream.
using AssetData =
    std::variant<std::filesystem::path, std::vector<std::byte>, std::unique_ptr<AssetStream>>;

struct AssetSource {
  std::string entry;          // ZIP entry name
  std::string original_name;  // declared as "originalName"
  std::string media_type;     // declared as "mediaType"
  AssetData data;
};

struct PreparedAsset {
  std::string entry;
  std::string original_name;
  std::string media_type;
  std::uint64_t size_bytes = 0;
  std::string sha256;  // 64 lower-case hexadecimal digits
  // The bytes, or a stream (the opened file, or the caller's) at its start.
  std::variant<std::vector<std::byte>, std::unique_ptr<AssetStream>> content;
};

// In the caller's order: declaration rules, no entry twice (ASCII case ignored;
// the second is named), size within max_asset_bytes before any hashing, then the
// digest. The first failure drops every asset opened so far.
std::expected<std::vector<PreparedAsset>, BundleError> prepare_assets(
    const BundleSpec& spec, std::vector<AssetSource> assets);

}  // namespace project::bundle
