#pragma once
// TranscriptionError: how a keyboard transcription (the piano model, the piano
// passage classifier, the note model) fails, with the texts the keyboard
// engine shows.

#include <ostream>
#include <string>

#include "pitch/transcription/model_stage.h"
#include "resample/resample_error.h"

namespace pitch {

struct TranscriptionError {
  enum class Kind : std::uint8_t {
    Resample,   // the conversion to the model's rate: its own text
    Cancelled,  // "operation cancelled"
    Backend,    // runtime, model or session: "backend unavailable: {text}"
    Analysis,   // bad arguments, runs, outputs: "analysis failed: {text}"
  };
  Kind kind = Kind::Analysis;
  std::string text;
  resample::ResampleError resample;

  static TranscriptionError cancelled() { return {Kind::Cancelled, {}, {}}; }
  static TranscriptionError backend(std::string text) {
    return {Kind::Backend, std::move(text), {}};
  }
  static TranscriptionError analysis(std::string text) {
    return {Kind::Analysis, std::move(text), {}};
  }
  static TranscriptionError from_resample(resample::ResampleError e) {
    return {Kind::Resample, {}, std::move(e)};
  }
  friend bool operator==(const TranscriptionError&, const TranscriptionError&) = default;
};

std::string error_text(const TranscriptionError& error);
std::ostream& operator<<(std::ostream& os, const TranscriptionError& error);

// The keyboard engine's reading of a model stage failure: setup failures are
// Backend ("model size mismatch: {path}", "model SHA-256 mismatch: {path}" for a
// note model that is not the trusted one), run failures Analysis.
TranscriptionError to_transcription_error(const ModelStageError& error);

}  // namespace pitch
