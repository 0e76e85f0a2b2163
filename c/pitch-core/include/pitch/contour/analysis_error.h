#pragma once
// PitchAnalysisError: the one error of contour analysis (threshold checks,
// preparation, both detectors and the stored-track checks).

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>

#include "resample/resample_error.h"

namespace pitch {

struct PitchAnalysisError {
  // Declaration order is the documented order; the names are the debug names.
  enum class Kind : std::uint8_t {
    InvalidInput,      // text: "invalid pitch analysis input: {}"
    Cancelled,         // "pitch analysis cancelled"
    ModelUnavailable,  // text: "pitch model unavailable: {}"
    ModelIdentity,     // a model file that is not the expected one
    Inference,         // text: "pitch inference failed: {}"
    Resample,          // the conversion error's own text
  };

  Kind kind = Kind::Cancelled;
  std::string text;                  // InvalidInput, ModelUnavailable, Inference
  resample::ResampleError resample;  // Resample

  static PitchAnalysisError invalid_input(std::string_view text);
  static PitchAnalysisError cancelled();
  static PitchAnalysisError model_unavailable(std::string text);
  static PitchAnalysisError model_identity();
  static PitchAnalysisError inference(std::string text);
  static PitchAnalysisError resample_failed(resample::ResampleError error);

  friend bool operator==(const PitchAnalysisError&, const PitchAnalysisError&) = default;
};

// The display text, e.g. "pitch analysis cancelled". [any thread]
std::string error_text(const PitchAnalysisError& e);
std::string_view debug_name(PitchAnalysisError::Kind kind) noexcept;
std::ostream& operator<<(std::ostream& os, const PitchAnalysisError& e);

}  // namespace pitch
