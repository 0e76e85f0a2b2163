/*
 * Turns failures of the pitch stages into the service's own error kinds, and those into text for a
 * message. A kind fills at most one payload, the text or the resample error, and error_text reads
 * just that one.
 */
#include "grumbolt/service/transcribe/model_error.h"

namespace grumbolt {

std::string error_text(const TranscriptionModelError& error) {
  switch (error.kind) {
    case TranscriptionModelError::Kind::Resample:
      return resample::error_text(error.resample);
    case TranscriptionModelError::Kind::Cancelled:
      return "operation cancelled";
    case TranscriptionModelError::Kind::BackendUnavailable:
      return "backend unavailable: " + error.text;
    case TranscriptionModelError::Kind::AnalysisFailed:
      // Leaves the switch, so a kind value outside the enumerators also ends in a return.
      break;
  }
  return "analysis failed: " + error.text;
}

TranscriptionModelError from_stage_error(const pitch::ModelStageError& error,
                                         std::string_view model) {
  using Stage = pitch::ModelStageError::Kind;
  using Kind = TranscriptionModelError::Kind;
  switch (error.kind) {
    case Stage::Cancelled:
      return {Kind::Cancelled, {}, {}};
    case Stage::Resample:
      return {Kind::Resample, {}, error.resample};
    case Stage::Setup:
      return {Kind::BackendUnavailable, error.text, {}};
    // Both failures share one text; error_text later puts "backend unavailable: " in front of it.
    case Stage::ModelSize:
    case Stage::ModelDigest:
      return {Kind::BackendUnavailable,
              std::string(model) + " model SHA-256 mismatch: " + error.model_path.string(),
              {}};
    case Stage::Run:
      break;
  }
  return {Kind::AnalysisFailed, error.text, {}};
}

}  // namespace grumbolt
