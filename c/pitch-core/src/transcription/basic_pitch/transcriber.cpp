/*
 * Puts opening, running and decoding behind one class whose failures are all TranscriptionError.
 * Each method passes its arguments to the matching free function and converts the stage error it
 * may return. A caller opens a session, runs it over audio, then decodes the output; decoding
 * needs no session, so one output can be decoded again with other params.
 */
#include <thread>

#include "pitch/transcription/basic_pitch_transcriber.h"

namespace pitch {

std::expected<BasicPitchSession, TranscriptionError> BasicPitchTranscriber::open(
    const std::filesystem::path& model_path, const onnx::RuntimeIdentity& runtime,
    const ModelFileIdentity& identity, unsigned hardware_threads) {
  // Zero means use the machine's own count, which the standard library may also report as 0 when
  // unknown.
  const unsigned hw = hardware_threads ? hardware_threads : std::thread::hardware_concurrency();
  auto session = open_basic_pitch_session(model_path, runtime, identity, hw);
  if (!session) return std::unexpected(to_transcription_error(session.error()));
  return std::move(*session);
}

std::expected<BasicPitchOutput, TranscriptionError> BasicPitchTranscriber::run(
    const BasicPitchSession& session, const pcm::AudioBuffer& audio, const pcm::CancelToken& cancel,
    const ProgressSink& progress) {
  auto output = run_basic_pitch(session, audio, cancel, progress);
  if (!output) return std::unexpected(to_transcription_error(output.error()));
  return std::move(*output);
}

std::expected<std::vector<TranscribedNote>, TranscriptionError> BasicPitchTranscriber::decode(
    const BasicPitchOutput& output, const BasicPitchDecodeParams& params,
    const pcm::CancelToken* cancel) {
  auto notes = decode_basic_pitch_notes(output, params, cancel);
  if (!notes) return std::unexpected(to_transcription_error(notes.error()));
  return std::move(*notes);
}

}  // namespace pitch
