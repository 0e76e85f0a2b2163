/*
 * Builds the pitch analysis errors and turns them into text. Each factory fills the kind and just
 * the payload that kind uses, a text or a resampler error, and error_text picks the payload by the
 * same kind, so the two must change together.
 */
#include "pitch/contour/analysis_error.h"

#include <utility>

namespace pitch {

// Copies the text, so the caller's view need not outlive the error.
PitchAnalysisError PitchAnalysisError::invalid_input(std::string_view text) {
  return {Kind::InvalidInput, std::string(text), {}};
}
PitchAnalysisError PitchAnalysisError::cancelled() {
  return {Kind::Cancelled, {}, {}};
}
PitchAnalysisError PitchAnalysisError::model_unavailable(std::string text) {
  return {Kind::ModelUnavailable, std::move(text), {}};
}
PitchAnalysisError PitchAnalysisError::model_identity() {
  return {Kind::ModelIdentity, {}, {}};
}
PitchAnalysisError PitchAnalysisError::inference(std::string text) {
  return {Kind::Inference, std::move(text), {}};
}
PitchAnalysisError PitchAnalysisError::resample_failed(resample::ResampleError error) {
  return {Kind::Resample, {}, std::move(error)};
}

// Kinds without a payload have a fixed sentence; the others put a prefix before the stored text.
std::string error_text(const PitchAnalysisError& e) {
  using Kind = PitchAnalysisError::Kind;
  switch (e.kind) {
    case Kind::InvalidInput:
      return "invalid pitch analysis input: " + e.text;
    case Kind::Cancelled:
      return "pitch analysis cancelled";
    case Kind::ModelUnavailable:
      return "pitch model unavailable: " + e.text;
    case Kind::ModelIdentity:
      return "pitch model file has a different SHA-256 or length from SwiftF0 0.3.0";
    case Kind::Inference:
      return "pitch inference failed: " + e.text;
    case Kind::Resample:
      // The resampler's own text passes through without a prefix.
      return resample::error_text(e.resample);
  }
  // Reached just for a value outside the enumerators, which gives an empty text.
  return {};
}

std::string_view debug_name(PitchAnalysisError::Kind kind) noexcept {
  using Kind = PitchAnalysisError::Kind;
  switch (kind) {
    case Kind::InvalidInput:
      return "InvalidInput";
    case Kind::Cancelled:
      return "Cancelled";
    case Kind::ModelUnavailable:
      return "ModelUnavailable";
    case Kind::ModelIdentity:
      return "ModelIdentity";
    case Kind::Inference:
      return "Inference";
    case Kind::Resample:
      return "Resample";
  }
  return {};
}

// Prints the kind before the text, as in "Cancelled: pitch analysis cancelled".
std::ostream& operator<<(std::ostream& os, const PitchAnalysisError& e) {
  return os << debug_name(e.kind) << ": " << error_text(e);
}

}  // namespace pitch
