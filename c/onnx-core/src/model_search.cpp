/*
 * Finds an ONNX Runtime library, binds it for the process, and reads model files that must match
 * an expected size and digest. Locating yields a measured identity, and binding verifies the file
 * against that identity again before loading, so a file changed between the two steps is refused.
 */
#include "onnx/model_search.h"

#include <algorithm>
#include <system_error>

#include "base/sha256.h"
#include "onnx/packed_model.h"
#include "onnx/runtime_binding.h"

namespace onnx {

namespace fs = std::filesystem;

std::expected<RuntimeIdentity, ModelRuntimeError> locate_pinned_runtime(
    const RuntimeRequest& request, const std::optional<PinnedFile>& pinned) {
  // An explicit path is measured but not compared with `pinned`; the search folders are not
  // consulted, even when that path fails.
  if (request.explicit_path) {
    auto found = locate_runtime_library(request);
    if (!found) return std::unexpected(std::move(found.error()));
    return RuntimeIdentity::measure(*found);
  }
  std::string searched;
  std::string refused;
  for (const fs::path& dir : request.search_dirs) {
    for (const fs::path& candidate : runtime_platform_candidates(dir)) {
      if (!searched.empty()) searched += ", ";
      searched += candidate.string();
      std::error_code ec;
      if (!fs::is_regular_file(candidate, ec)) continue;
      auto measured = RuntimeIdentity::measure(candidate);
      // Without a pin no candidate can match, so a folder search then ends in NotFound. A file
      // that could not be measured is listed as refused too, and the search moves on to the next
      // candidate.
      if (measured && pinned && measured->bytes == pinned->bytes &&
          measured->sha256 == pinned->sha256) {
        return std::move(*measured);
      }
      if (!refused.empty()) refused += ", ";
      refused += candidate.string();
    }
  }
  std::string text =
      "ONNX Runtime binary was not found. Searched: " +
      (searched.empty() ? std::string("no supported platform candidates") : searched);
  if (!refused.empty()) text += "; not the pinned ONNX Runtime build: " + refused;
  return std::unexpected(ModelRuntimeError::not_found(std::move(text)));
}

std::expected<fs::path, ModelRuntimeError> load_pinned_runtime(const RuntimeRequest& request) {
  auto identity = locate_pinned_runtime(request);
  if (!identity) return std::unexpected(std::move(identity.error()));
  if (auto bound = bind_exact_onnx_runtime(*identity); !bound) {
    return std::unexpected(std::move(bound.error()));
  }
  return identity->path;
}

std::expected<std::vector<std::byte>, ModelCheckError> read_checked_model(const fs::path& path,
                                                                          std::uint64_t bytes,
                                                                          std::string_view sha256) {
  auto model = read_model_bytes(path, {bytes, parse_sha256_hex(sha256)});
  if (!model) {
    return std::unexpected(ModelCheckError{ModelCheckError::Kind::Unreadable, model.error()});
  }
  // Size is compared before the digest, so a file of the wrong length reports Size and is not
  // hashed here.
  if (model->size() != bytes)
    return std::unexpected(ModelCheckError{ModelCheckError::Kind::Size, {}});
  // An empty expected digest is a Digest failure, not a skipped check. The comparison is textual
  // against lowercase hex, so an uppercase digest does not match.
  if (sha256.empty() || base::lower_hex(sha256_digest(*model)) != sha256) {
    return std::unexpected(ModelCheckError{ModelCheckError::Kind::Digest, {}});
  }
  return std::move(*model);
}

}  // namespace onnx
