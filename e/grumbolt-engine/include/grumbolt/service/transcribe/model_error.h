#pragma once
// TranscriptionModelError: why a model pass of the bass transcription failed. The
// transcription wraps its text into the job's ("Basic Pitch ONNX load failed: ...").

#include <cstdint>
#include <string>
#include <string_view>

#include "pitch/transcription/model_stage.h"
#include "resample/resample_error.h"

namespace grumbolt {

struct TranscriptionModelError {
  enum class Kind : std::uint8_t {
    Resample,            // the conversion to the model's rate and layout (`resample`)
    Cancelled,           // "operation cancelled"
    BackendUnavailable,  // "backend unavailable: {text}": runtime, model file, session
    AnalysisFailed,      // "analysis failed: {text}": a run, its inputs or outputs
  };

  Kind kind = Kind::AnalysisFailed;
  std::string text;
  resample::ResampleError resample;

  friend bool operator==(const TranscriptionModelError&, const TranscriptionModelError&) = default;
};

// The display text of the variant.
std::string error_text(const TranscriptionModelError& error);

// A model stage's failure in this engine's terms. A model file that is not the
// trusted one is BackendUnavailable "{model} model SHA-256 mismatch: {path}", with
// `model` "Basic Pitch" or "CREPE".
TranscriptionModelError from_stage_error(const pitch::ModelStageError& error,
                                         std::string_view model);

}  // namespace grumbolt
