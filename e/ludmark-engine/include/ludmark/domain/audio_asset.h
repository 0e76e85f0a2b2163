#pragma once
// One audio file the pitch project uses: where it is, which exact bytes it was
// (length and SHA-256) and the shape of the PCM it decodes to. Everything else in
// the document names audio only through the asset's identifier; the asset never
// carries samples. JSON: AudioAsset {"id", "path", "fingerprint", "sampleRate",
// "channels", "sourceFrames"} and AssetFingerprint {"encodedBytes", "sha256"}, every
// key required, other keys refused, also read from the array of their values.
// [any thread]

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "base/json.h"
#include "ludmark/domain/identifiers.h"
#include "ludmark/domain/project_error.h"

namespace pcm {
class CancelToken;
}

namespace ludmark {

// Two files are the same audio exactly when their fingerprints are equal.
struct AssetFingerprint {
  std::uint64_t encoded_bytes = 0;
  std::string sha256;  // 64 lower-case hexadecimal digits

  // At least one byte and a well-formed lower-case digest.
  bool is_valid() const noexcept;
  friend bool operator==(const AssetFingerprint&, const AssetFingerprint&) = default;
};

struct AudioAsset {
  AssetId id;
  std::string path;  // absolute; the bytes of the file name as the system gives them
  AssetFingerprint fingerprint;
  std::uint32_t sample_rate = 0;
  std::uint8_t channels = 0;
  std::uint64_t source_frames = 0;

  // A non-nil id, an absolute path, a valid fingerprint, at least one frame, mono
  // or stereo, 8000..=192000 Hz; else "invalid audio asset identity, path or
  // sample geometry" (Invalid).
  std::expected<void, ProjectError> validate() const;
  // The file at `path` is still there and byte for byte the fingerprinted one:
  // AssetMissing when it is gone, AssetChanged when its length or digest differs.
  // Reads the whole file. [worker]
  std::expected<void, ProjectError> verify_file(const pcm::CancelToken& cancel) const;
  friend bool operator==(const AudioAsset&, const AudioAsset&) = default;
};

// Whether a stored path is absolute on this system ("/" first here; a drive with
// a root, a UNC or a verbatim path on Windows).
bool is_absolute_path(std::string_view path) noexcept;

// A file path as document text. Writing a path that is not valid UTF-8 fails the
// whole write with "path contains invalid UTF-8 characters" (see
// base::json::try_to_text).
struct PathCodec {
  static std::expected<std::string, base::json::JsonError> read(const base::json::Value& v);
  static void write(base::json::Writer& w, const std::string& path);
};

struct AssetFingerprintCodec {
  static std::expected<AssetFingerprint, base::json::JsonError> read(const base::json::Value& v);
  static void write(base::json::Writer& w, const AssetFingerprint& fingerprint);
};

struct AudioAssetCodec {
  static std::expected<AudioAsset, base::json::JsonError> read(const base::json::Value& v);
  static void write(base::json::Writer& w, const AudioAsset& asset);
};

}  // namespace ludmark
