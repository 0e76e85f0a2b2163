/*
 * Words transcription failures for the user and translates the errors of the shared model stages
 * into them.
 */
#include "pitch/transcription/transcription_error.h"

namespace pitch {

std::string error_text(const TranscriptionError& error) {
  switch (error.kind) {
    case TranscriptionError::Kind::Resample:
      return resample::error_text(error.resample);
    case TranscriptionError::Kind::Cancelled:
      return "operation cancelled";
    case TranscriptionError::Kind::Backend:
      return "backend unavailable: " + error.text;
    case TranscriptionError::Kind::Analysis:
      break;
  }
  return "analysis failed: " + error.text;
}

std::ostream& operator<<(std::ostream& os, const TranscriptionError& error) {
  return os << error_text(error);
}

// The path of a mismatched model file is put into the text here, as TranscriptionError is given
// only a message for it. Setup and file mismatches become backend errors, which error_text words
// as an unavailable backend.
TranscriptionError to_transcription_error(const ModelStageError& error) {
  switch (error.kind) {
    case ModelStageError::Kind::Cancelled:
      return TranscriptionError::cancelled();
    case ModelStageError::Kind::Resample:
      return TranscriptionError::from_resample(error.resample);
    case ModelStageError::Kind::Setup:
      return TranscriptionError::backend(error.text);
    case ModelStageError::Kind::ModelSize:
      return TranscriptionError::backend("model size mismatch: " + error.model_path.string());
    case ModelStageError::Kind::ModelDigest:
      return TranscriptionError::backend("model SHA-256 mismatch: " + error.model_path.string());
    case ModelStageError::Kind::Run:
      break;
  }
  // A failed run becomes an analysis error: the backend was ready, but the model gave no usable
  // result.
  return TranscriptionError::analysis(error.text);
}

}  // namespace pitch
