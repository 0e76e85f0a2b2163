/*
 * Checks audio assets and their fingerprints, and converts them to and from JSON. Each record type
 * has one table of keys that serves both reading and writing, so the two directions can't drift
 * apart. Rules on values, such as the sample rate range, live in validate() and is_valid() and not
 * in the tables.
 */
#include "ludmark/domain/audio_asset.h"
#include "ludmark/domain/identifier_codec.h"

namespace ludmark {
namespace json = base::json;
using json::field;

namespace {

constexpr char kInvalidAsset[] = "invalid audio asset identity, path or sample geometry";

// A SHA-256 digest is 32 bytes, so 64 hex digits. Capitals are refused, which leaves each digest a
// single spelling and lets digests be compared as text.
bool is_lower_hex_digest(std::string_view digest) noexcept {
  if (digest.size() != 64) return false;
  for (char c : digest) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

constexpr json::Field<AssetFingerprint> kFingerprintFields[] = {
    field<&AssetFingerprint::encoded_bytes>("encodedBytes"),
    field<&AssetFingerprint::sha256>("sha256"),
};
constexpr json::RecordTable<AssetFingerprint> kFingerprint{"AssetFingerprint", kFingerprintFields,
                                                           json::UnknownFields::Refuse};

// A new member of AudioAsset needs a row here to be stored, and readers with the older table will
// refuse the new key.
constexpr json::Field<AudioAsset> kAssetFields[] = {
    field<&AudioAsset::id, IdentifierCodec<AssetId>>("id"),
    field<&AudioAsset::path, PathCodec>("path"),
    field<&AudioAsset::fingerprint, AssetFingerprintCodec>("fingerprint"),
    field<&AudioAsset::sample_rate>("sampleRate"),
    field<&AudioAsset::channels>("channels"),
    field<&AudioAsset::source_frames>("sourceFrames"),
};
constexpr json::RecordTable<AudioAsset> kAsset{"AudioAsset", kAssetFields,
                                               json::UnknownFields::Refuse};

}  // namespace

bool AssetFingerprint::is_valid() const noexcept {
  return encoded_bytes >= 1 && is_lower_hex_digest(sha256);
}

// One message covers every failed condition. Both rate limits are inclusive: 8000 and 192000 pass,
// 7999 does not.
std::expected<void, ProjectError> AudioAsset::validate() const {
  const bool valid = !id.is_nil() && is_absolute_path(path) && fingerprint.is_valid() &&
                     source_frames >= 1 && (channels == 1 || channels == 2) &&
                     sample_rate >= 8000 && sample_rate <= 192000;
  if (!valid) return std::unexpected(ProjectError::invalid(kInvalidAsset));
  return {};
}

// Looks at the text only, never at the disk. On Windows "C:/a" passes, while "C:a" and "/a" fail;
// elsewhere only a leading slash counts, so a path valid on one platform can fail on another.
bool is_absolute_path(std::string_view path) noexcept {
#ifdef _WIN32
  auto separator = [](char c) { return c == '\\' || c == '/'; };
  if (path.size() >= 2 && separator(path[0]) && separator(path[1])) return true;  // UNC, verbatim
  // The length test also guards the reads of path[1] and path[2] in the return.
  const bool drive = path.size() >= 3 &&
                     ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
  return drive && path[1] == ':' && separator(path[2]);
#else
  return !path.empty() && path.front() == '/';
#endif
}

std::expected<std::string, json::JsonError> PathCodec::read(const json::Value& v) {
  return json::read_path(v);
}
void PathCodec::write(json::Writer& w, const std::string& path) {
  if (!json::is_valid_utf8(path)) {
    w.fail("path contains invalid UTF-8 characters");
    // An empty string is still written after the failure, so the key is not left without a value.
    w.string("");
    return;
  }
  w.string(path);
}

std::expected<AssetFingerprint, json::JsonError> AssetFingerprintCodec::read(const json::Value& v) {
  return json::read_record(v, kFingerprint);
}
void AssetFingerprintCodec::write(json::Writer& w, const AssetFingerprint& fingerprint) {
  json::write_record(w, fingerprint, kFingerprint);
}

std::expected<AudioAsset, json::JsonError> AudioAssetCodec::read(const json::Value& v) {
  return json::read_record(v, kAsset);
}
void AudioAssetCodec::write(json::Writer& w, const AudioAsset& asset) {
  json::write_record(w, asset, kAsset);
}

}  // namespace ludmark
