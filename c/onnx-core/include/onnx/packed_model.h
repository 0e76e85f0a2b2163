#pragma once
// The packed model container and model-byte loading.
//
// Layout (little-endian): "OPAK", version 1, stride (1, 2 or 4), u64 decoded
// length, 32-byte SHA-256 of the model bytes, then a zstd stream (one or more
// frames) of the model bytes after a byte-plane shuffle with that stride.
// A model file's packed twin is its whole file name followed by ".opak".
// All functions are synchronous and stateless. [worker]

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace onnx {

inline constexpr std::size_t kPackedModelHeaderBytes = 46;
inline constexpr std::size_t kPackedModelSignatureBytes = 5;  // "OPAK" and version 1

using Sha256 = std::array<std::uint8_t, 32>;

Sha256 sha256_digest(std::span<const std::byte> bytes);

// True only when the file opens and its first five bytes are the signature.
bool is_packed_model_file(const std::filesystem::path& path);

// "model.onnx" -> "model.onnx.opak".
std::filesystem::path packed_model_path(const std::filesystem::path& model_path);

// The path itself when it is a regular file, else its packed twin when that is
// one, else nothing.
std::optional<std::filesystem::path> find_model_or_packed_variant(
    const std::filesystem::path& model_path);

// What a caller knows of a model before it reads one: the model's size (or the
// largest it accepts) and, when known, its SHA-256. A container whose header
// claims more bytes or another digest is refused before anything is decoded, so
// a small file claiming gigabytes cannot make the reader take them.
struct ModelExpectation {
  std::uint64_t max_bytes = 0;
  std::optional<Sha256> sha256;
};

// 64 hexadecimal digits (either case) as a digest; nothing for any other text.
std::optional<Sha256> parse_sha256_hex(std::string_view hex) noexcept;

// Restores the model bytes of a container, refusing any container whose
// contents do not match its header or whose header does not fit `expected`
// ("packed-model length exceeds the expected size: {length} > {max}", or the
// digest text). Memory use is bounded by the container's size plus twice the
// header's length; decoding stops one byte past that length ("packed-model
// length mismatch: expected {length}, decoded {length + 1}").
std::expected<std::vector<std::byte>, std::string> unpack_packed_model(
    std::span<const std::byte> container, const ModelExpectation& expected);

// The model bytes of a plain model file or of its packed twin. The file is read
// only when it is a regular file no larger than a container of
// `expected.max_bytes` can be.
std::expected<std::vector<std::byte>, std::string> read_model_bytes(
    const std::filesystem::path& model_path, const ModelExpectation& expected);

// Byte-plane shuffle helpers (exposed for tests and packing tools): the
// stored order is plane 0 of every element, then plane 1, ..., then the tail.
void shuffle_byte_planes(std::span<const std::byte> model, std::size_t stride,
                         std::span<std::byte> stored);
void unshuffle_byte_planes(std::span<const std::byte> stored, std::size_t stride,
                           std::span<std::byte> model);

}  // namespace onnx
