/*
 * Resolves a model path to a plain file or its packed variant and accepts it only when the SHA-256
 * of its content matches an expected digest. Plain files are hashed block by block, while packed
 * ones are decoded first and hashed over the decoded bytes. Both routes leave a hex string in
 * actual for one shared comparison. On success the path of the file that was really checked is
 * returned, which can differ from the one passed in.
 */
#include "demix/model_verification.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include "base/read_file.h"
#include "base/sha256.h"
#include "demix/model_spec.h"
#include "onnx/packed_model.h"

namespace demix {

namespace {

using Kind = SeparationError::Kind;

SeparationError io_error(int error) {
  return SeparationError::with_text(Kind::Io, std::strerror(error));
}

std::expected<std::string, SeparationError> hash_plain_file(const std::filesystem::path& path,
                                                            const SeparationRequest& request) {
  auto opened = base::open_regular_file(path);
  if (!opened) {
    return std::unexpected(SeparationError::with_text(Kind::Io, opened.error().message()));
  }
  const int fd = opened->fd.get();
  base::Sha256 hasher;
  std::vector<unsigned char> block(kModelVerifyBlockBytes);
  for (;;) {
    // Polled before each block, so a cancelled request waits for one read at most.
    if (request.cancelled()) return std::unexpected(SeparationError::cancelled());
    const ssize_t n = ::read(fd, block.data(), block.size());
    if (n < 0) {
      // A signal interrupted the read before any data arrived; nothing was hashed, so the read can
      // simply be repeated.
      if (errno == EINTR) continue;
      return std::unexpected(io_error(errno));
    }
    // Zero means end of file. Short reads are fine, as only the n bytes received are hashed.
    if (n == 0) break;
    hasher.update(std::span(block.data(), static_cast<std::size_t>(n)));
  }
  return base::lower_hex(hasher.finish());
}

}  // namespace

std::expected<std::filesystem::path, SeparationError> verify_separation_model(
    const std::filesystem::path& path, const SeparationRequest& request,
    std::string_view expected_digest, std::uint64_t expected_bytes) {
  const auto resolved = onnx::find_model_or_packed_variant(path);
  if (!resolved)
    return std::unexpected(SeparationError::with_text(Kind::ModelNotFound, path.string()));
  if (request.cancelled()) return std::unexpected(SeparationError::cancelled());
  report_progress(request, SeparationStage::Verifying, 0.02f);

  std::string actual;
  if (onnx::is_packed_model_file(*resolved)) {
    if (request.cancelled()) return std::unexpected(SeparationError::cancelled());
    // Only the size bounds the unpacking here: a wrong digest is reported below
    // as the integrity failure it is, naming both digests.
    auto bytes = onnx::read_model_bytes(*resolved, {expected_bytes, std::nullopt});
    if (!bytes)
      return std::unexpected(SeparationError::with_text(Kind::InferenceFailed, bytes.error()));
    const auto digest = onnx::sha256_digest(*bytes);
    actual = base::lower_hex(digest);
  } else {
    auto hashed = hash_plain_file(*resolved, request);
    if (!hashed) return std::unexpected(std::move(hashed.error()));
    actual = std::move(*hashed);
  }

  // Only this copy is lowered for the comparison and expected_digest is not, so the caller must
  // pass the digest in lower case or it never matches.
  std::string lowered = actual;
  for (char& c : lowered)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  if (lowered.size() != 64 || lowered != expected_digest) {
    return std::unexpected(SeparationError::model_integrity(std::string(expected_digest), actual));
  }
  if (request.cancelled()) return std::unexpected(SeparationError::cancelled());
  report_progress(request, SeparationStage::Verifying, 0.08f);
  if (request.cancelled()) return std::unexpected(SeparationError::cancelled());
  return *resolved;
}

// Checks against the digest and size held in HTDEMUCS_6S; the size limits only the packed route.
std::expected<std::filesystem::path, SeparationError> verify_separation_model(
    const std::filesystem::path& path, const SeparationRequest& request) {
  return verify_separation_model(path, request, HTDEMUCS_6S.digest, HTDEMUCS_6S.file_size);
}

}  // namespace demix
