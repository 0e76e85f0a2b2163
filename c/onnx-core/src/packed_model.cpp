#include "onnx/packed_model.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <unistd.h>
#include <zstd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <memory>
#include <new>
#include <system_error>

#include "base/read_file.h"
#include "base/sha256.h"
#include "file_util.h"

namespace onnx {
namespace {

constexpr std::byte kSignature[kPackedModelSignatureBytes] = {
    std::byte{'O'}, std::byte{'P'}, std::byte{'A'}, std::byte{'K'}, std::byte{1}};

std::uint64_t read_u64_le(std::span<const std::byte> bytes) {
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < 8; ++i) value |= std::uint64_t(bytes[i]) << (8 * i);
  return value;
}

bool has_signature(std::span<const std::byte> bytes) {
  return bytes.size() >= kPackedModelSignatureBytes &&
         std::equal(std::begin(kSignature), std::end(kSignature), bytes.begin());
}

struct DecodeResult {
  std::vector<std::byte> kept;  // at most `limit` bytes
  std::uint64_t total = 0;      // every decoded byte, kept or not
};

// Decodes the frames of `body` until their end or one byte past `limit`, where
// it stops: a total of limit + 1 means the stream holds more than the header
// claims. Storage grows with the bytes actually produced, so a header that lies
// about the length can neither make us reserve nor keep more than the stream
// really holds, nor more than the header claims, and a stream of endless zeros
// costs no more time than its claim.
std::expected<DecodeResult, std::string> decode_zstd_stream(std::span<const std::byte> body,
                                                            std::uint64_t limit) {
  struct DStreamDeleter {
    void operator()(ZSTD_DStream* s) const { ZSTD_freeDStream(s); }
  };
  std::unique_ptr<ZSTD_DStream, DStreamDeleter> stream(ZSTD_createDStream());
  if (!stream) return std::unexpected("packed-model zstd decode failed: out of memory");

  DecodeResult result;
  std::byte past;  // receives the one byte past `limit`
  ZSTD_inBuffer in{body.data(), body.size(), 0};
  std::size_t hint = 0;  // 0 once a frame has ended and been flushed
  try {
    for (;;) {
      // Decode straight into the kept bytes while they may still grow.
      std::byte* target;
      std::size_t room;
      const std::size_t kept = result.kept.size();
      if (kept < limit) {
        if (kept == result.kept.capacity()) {
          const std::size_t grown = std::max<std::size_t>(2 * kept, ZSTD_DStreamOutSize());
          result.kept.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(grown, limit)));
        }
        result.kept.resize(result.kept.capacity());
        target = result.kept.data() + kept;
        room = result.kept.size() - kept;
      } else {
        target = &past;
        room = 1;
      }
      ZSTD_outBuffer out{target, room, 0};
      const std::size_t input_before = in.pos;
      const std::size_t r = ZSTD_decompressStream(stream.get(), &out, &in);
      if (kept < limit) result.kept.resize(kept + out.pos);
      if (ZSTD_isError(r)) {
        return std::unexpected(
            fmt::format("packed-model zstd decode failed: {}", ZSTD_getErrorName(r)));
      }
      // A call without input after a finished frame only announces the next
      // frame's header; it must not count as an unfinished frame.
      if (out.pos == 0 && in.pos == input_before) break;
      hint = r;
      result.total += out.pos;
      if (result.total > limit) return result;
      // Done when the input is used up and the decoder has nothing left to flush.
      if (in.pos == in.size && out.pos < room) break;
    }
  } catch (const std::bad_alloc&) {
    return std::unexpected("packed-model zstd decode failed: out of memory");
  }
  if (hint != 0) return std::unexpected("packed-model zstd decode failed: incomplete frame");
  return result;
}

static_assert(std::endian::native == std::endian::little, "element assembly assumes little-endian");

// Each element is assembled from its plane bytes in a register and stored
// whole, which the compiler turns into wide interleaving loads and stores.
void unshuffle_2(const std::byte* stored, std::size_t elements, std::byte* model) {
  const auto* p0 = reinterpret_cast<const std::uint8_t*>(stored);
  const auto* p1 = p0 + elements;
  for (std::size_t i = 0; i < elements; ++i) {
    const std::uint16_t v = std::uint16_t(p0[i] | (p1[i] << 8));
    std::memcpy(model + 2 * i, &v, 2);
  }
}

void unshuffle_4(const std::byte* stored, std::size_t elements, std::byte* model) {
  const auto* p0 = reinterpret_cast<const std::uint8_t*>(stored);
  const auto* p1 = p0 + elements;
  const auto* p2 = p1 + elements;
  const auto* p3 = p2 + elements;
  for (std::size_t i = 0; i < elements; ++i) {
    const std::uint32_t v = std::uint32_t(p0[i]) | (std::uint32_t(p1[i]) << 8) |
                            (std::uint32_t(p2[i]) << 16) | (std::uint32_t(p3[i]) << 24);
    std::memcpy(model + 4 * i, &v, 4);
  }
}

}  // namespace

Sha256 sha256_digest(std::span<const std::byte> bytes) {
  return base::sha256(bytes);
}

void shuffle_byte_planes(std::span<const std::byte> model, std::size_t stride,
                         std::span<std::byte> stored) {
  const std::size_t n = std::min(model.size(), stored.size());
  const std::size_t k = n / stride;
  for (std::size_t p = 0; p < stride; ++p) {
    for (std::size_t i = 0; i < k; ++i) stored[p * k + i] = model[i * stride + p];
  }
  std::copy(model.begin() + stride * k, model.begin() + n, stored.begin() + stride * k);
}

void unshuffle_byte_planes(std::span<const std::byte> stored, std::size_t stride,
                           std::span<std::byte> model) {
  const std::size_t n = std::min(model.size(), stored.size());
  const std::size_t k = n / stride;
  switch (stride) {
    case 1:
      std::copy(stored.begin(), stored.begin() + n, model.begin());
      return;
    case 2:
      unshuffle_2(stored.data(), k, model.data());
      break;
    case 4:
      unshuffle_4(stored.data(), k, model.data());
      break;
    default:
      for (std::size_t p = 0; p < stride; ++p) {
        for (std::size_t i = 0; i < k; ++i) model[i * stride + p] = stored[p * k + i];
      }
  }
  std::copy(stored.begin() + stride * k, stored.begin() + n, model.begin() + stride * k);
}

std::optional<Sha256> parse_sha256_hex(std::string_view hex) noexcept {
  if (hex.size() != 64) return std::nullopt;
  auto nibble = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  Sha256 digest{};
  for (std::size_t i = 0; i < digest.size(); ++i) {
    const int hi = nibble(hex[2 * i]);
    const int lo = nibble(hex[2 * i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    digest[i] = static_cast<std::uint8_t>(hi << 4 | lo);
  }
  return digest;
}

bool is_packed_model_file(const std::filesystem::path& path) {
  auto opened = base::open_regular_file(path);
  if (!opened) return false;
  std::byte head[kPackedModelSignatureBytes];
  std::size_t got = 0;
  while (got < sizeof head) {
    const ssize_t n = ::read(opened->fd.get(), head + got, sizeof head - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    got += static_cast<std::size_t>(n);
  }
  return has_signature(head);
}

std::filesystem::path packed_model_path(const std::filesystem::path& model_path) {
  std::filesystem::path twin = model_path;
  twin += ".opak";
  return twin;
}

std::optional<std::filesystem::path> find_model_or_packed_variant(
    const std::filesystem::path& model_path) {
  std::error_code ec;
  if (std::filesystem::is_regular_file(model_path, ec)) return model_path;
  std::filesystem::path twin = packed_model_path(model_path);
  if (std::filesystem::is_regular_file(twin, ec)) return twin;
  return std::nullopt;
}

std::expected<std::vector<std::byte>, std::string> unpack_packed_model(
    std::span<const std::byte> container, const ModelExpectation& expected) {
  if (container.size() < kPackedModelHeaderBytes || !has_signature(container)) {
    return std::unexpected("invalid packed-model header");
  }
  const unsigned stride = static_cast<unsigned>(container[5]);
  if (stride != 1 && stride != 2 && stride != 4) {
    return std::unexpected(fmt::format("invalid packed-model stride: {}", stride));
  }
  const std::uint64_t length = read_u64_le(container.subspan(6, 8));
  const auto stored_digest = container.subspan(14, 32);
  if (length > expected.max_bytes) {
    return std::unexpected(fmt::format("packed-model length exceeds the expected size: {} > {}",
                                       length, expected.max_bytes));
  }
  const auto same_digest = [&](const Sha256& digest) {
    return std::equal(digest.begin(), digest.end(), stored_digest.begin(),
                      [](std::uint8_t a, std::byte b) { return a == std::uint8_t(b); });
  };
  if (expected.sha256 && !same_digest(*expected.sha256)) {
    return std::unexpected("packed-model SHA-256 verification failed");
  }

  auto decoded = decode_zstd_stream(container.subspan(kPackedModelHeaderBytes), length);
  if (!decoded) return std::unexpected(std::move(decoded.error()));
  if (decoded->total != length) {
    return std::unexpected(fmt::format("packed-model length mismatch: expected {}, decoded {}",
                                       length, decoded->total));
  }

  std::vector<std::byte> model;
  if (stride == 1) {
    model = std::move(decoded->kept);
  } else {
    try {
      model.resize(decoded->kept.size());
    } catch (const std::bad_alloc&) {
      return std::unexpected("packed-model zstd decode failed: out of memory");
    }
    unshuffle_byte_planes(decoded->kept, stride, model);
  }
  if (!same_digest(sha256_digest(model))) {
    return std::unexpected("packed-model SHA-256 verification failed");
  }
  return model;
}

std::expected<std::vector<std::byte>, std::string> read_model_bytes(
    const std::filesystem::path& model_path, const ModelExpectation& expected) {
  const auto resolved = find_model_or_packed_variant(model_path);
  if (!resolved) {
    return std::unexpected(fmt::format("ONNX model file was not found: {}", model_path.string()));
  }
  // The largest file that can hold such a model: a plain one of that size, or
  // a container of it in one incompressible frame.
  const std::uint64_t max_file =
      expected.max_bytes >= ZSTD_MAX_INPUT_SIZE
          ? UINT64_MAX
          : ZSTD_COMPRESSBOUND(expected.max_bytes) + kPackedModelHeaderBytes;
  auto bytes = base::read_regular_file_bytes(*resolved, max_file);
  if (!bytes) {
    return std::unexpected(fmt::format("failed to read ONNX model {}: {}", resolved->string(),
                                       bytes.error().message()));
  }
  if (has_signature(*bytes)) return unpack_packed_model(*bytes, expected);
  return std::move(*bytes);
}

}  // namespace onnx
