#pragma once
// The note model as the keyboard transcription uses it: the shared session,
// run and decoding, bound to the exact runtime the keyboard engine located and
// failing with TranscriptionError. [worker]

#include <expected>
#include <filesystem>
#include <vector>

#include "pitch/transcription/basic_pitch.h"
#include "pitch/transcription/basic_pitch_decode.h"
#include "pitch/transcription/transcription_error.h"

namespace pitch {

struct BasicPitchTranscriber {
  // 0 hardware threads: ask the machine.
  static std::expected<BasicPitchSession, TranscriptionError> open(
      const std::filesystem::path& model_path, const onnx::RuntimeIdentity& runtime,
      const ModelFileIdentity& identity = configured_basic_pitch_identity(),
      unsigned hardware_threads = 0);

  static std::expected<BasicPitchOutput, TranscriptionError> run(const BasicPitchSession& session,
                                                                 const pcm::AudioBuffer& audio,
                                                                 const pcm::CancelToken& cancel,
                                                                 const ProgressSink& progress);

  static std::expected<std::vector<TranscribedNote>, TranscriptionError> decode(
      const BasicPitchOutput& output, const BasicPitchDecodeParams& params,
      const pcm::CancelToken* cancel);
};

}  // namespace pitch
