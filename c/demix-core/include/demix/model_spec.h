#pragma once
// The one separation model the runtime knows (six stems, HTDemucs exported to
// ONNX), its location on disk and the handle of a separator ready to run.

#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "demix/separation_error.h"
#include "onnx/packed_model.h"

namespace demix {

struct SeparationModelSpec {
  std::string_view id;
  std::string_view variant_id;
  std::string_view display_id;
  std::string_view file_name;
  // SHA-256 of the model file, 64 lowercase hexadecimal digits; empty when the
  // build names no model (then nothing verifies against it).
  std::string_view digest;
  std::array<std::string_view, 6> output_names;  // model output order
  std::uint64_t file_size = 0;                   // bytes; 0 when the build names no model
  std::uint64_t segment = 0;                     // frames per model call, at 44100 Hz
  std::uint64_t hop = 0;                         // frames between segment starts

  std::vector<std::string> output_name_list() const;
  // The size and digest a packed container of this model must declare.
  onnx::ModelExpectation expectation() const;
};

// The shipped model. Its digest and size are build configuration (the
// identities file named at configure time).
extern const SeparationModelSpec HTDEMUCS_6S;

struct SeparationModelLocation {
  std::optional<std::filesystem::path> explicit_path;
  std::vector<std::filesystem::path> roots;  // searched in order
};

// root/"models/htdemucs-6s"/file, then root/"htdemucs-6s"/file.
std::vector<std::filesystem::path> separation_model_candidates(const std::filesystem::path& root);

// The explicit file, or the first candidate that is a regular file; otherwise
// ModelNotFound with the search's text. [worker]
std::expected<std::filesystem::path, SeparationError> locate_separation_model(
    const SeparationModelLocation& location);

// A verified model on a bound runtime, ready for separate_stream.
struct SixStemSeparator {
  std::filesystem::path verified_path;
  std::filesystem::path session_path;  // the same file
  SeparationModelSpec spec = HTDEMUCS_6S;
};

}  // namespace demix
