/*
 * Holds the constant that describes the shipped model and finds its file on disk. The search tries
 * two places under each root, and its file name comes from that same constant.
 */
#include "demix/model_spec.h"

#include <system_error>

namespace demix {

// Constant initialisation lets other static objects read this safely whatever their own
// initialisation order. The hop is three quarters of the segment, so neighbouring segments share
// 85,995 frames, exactly the ramp length crossfade_window gives for this segment. The output names
// must keep the model's order, which differs from that of StemKind.
constinit const SeparationModelSpec HTDEMUCS_6S{
    "htdemucs_6s_onnx",
    "htdemucs-6s-fp16weights",
    "htdemucs-6s-fp16weights",
    "htdemucs_6s_fp16weights.onnx",
    DEMIX_SEPARATION_MODEL_SHA256,
    {"drums", "bass", "other", "vocals", "guitar", "piano"},
    DEMIX_SEPARATION_MODEL_BYTES,
    343'980,
    257'985,
};

std::vector<std::string> SeparationModelSpec::output_name_list() const {
  return {output_names.begin(), output_names.end()};
}

onnx::ModelExpectation SeparationModelSpec::expectation() const {
  return {file_size, onnx::parse_sha256_hex(digest)};
}

namespace {
bool names_regular_file(const std::filesystem::path& path) {
  std::error_code ec;
  return std::filesystem::is_regular_file(path, ec);  // unreadable counts as absent
}
}  // namespace

std::vector<std::filesystem::path> separation_model_candidates(const std::filesystem::path& root) {
  const std::string file(HTDEMUCS_6S.file_name);
  return {root / "models/htdemucs-6s" / file, root / "htdemucs-6s" / file};
}

std::expected<std::filesystem::path, SeparationError> locate_separation_model(
    const SeparationModelLocation& location) {
  using Kind = SeparationError::Kind;
  // An explicit path is final: when it is not a regular file the search fails at once, without
  // falling back to the roots.
  if (location.explicit_path) {
    if (names_regular_file(*location.explicit_path)) return *location.explicit_path;
    return std::unexpected(SeparationError::with_text(
        Kind::ModelNotFound,
        "explicit universal stem model is not a file: " + location.explicit_path->string()));
  }
  std::string searched;
  for (const auto& root : location.roots) {
    for (const auto& candidate : separation_model_candidates(root)) {
      // The first hit wins, so earlier roots take priority; misses are collected for the error
      // text.
      if (names_regular_file(candidate)) return candidate;
      if (!searched.empty()) searched += ", ";
      searched += candidate.string();
    }
  }
  return std::unexpected(SeparationError::with_text(
      Kind::ModelNotFound, "universal six-stem model `" + std::string(HTDEMUCS_6S.file_name) +
                               "` was not found; searched " + searched));
}

}  // namespace demix
