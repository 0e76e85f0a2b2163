/*
 * Transcribes piano notes by running a stored model over overlapping segments of the conformed
 * audio and passing the activations to one PianoNoteDecoder. Each segment gives the decoder only
 * part of its frames, so that successive parts join in time order. The decoder keeps open notes
 * between segments, which is why a single one serves the whole recording and finish is called
 * after the last segment. Problems with the runtime or the model's setup are reported as backend
 * errors, failed runs and unusable outputs as analysis errors.
 */
#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <thread>

#include "codec/conform.h"
#include "onnx/runtime_binding.h"
#include "pitch/transcription/piano.h"
#include "pitch/transcription/piano_notes.h"

namespace pitch {

namespace {

constexpr codec::AudioConformSpec kPianoInput{pcm::ChannelLayout::mono(), true, kPianoRate, false};
// The order matters as well as the names: transcribe passes the outputs it finds to the decoder by
// position.
constexpr std::string_view kOutputs[] = {"reg_onset_output", "reg_offset_output", "frame_output",
                                         "velocity_output"};

// Returns bytes the caller owns, whether they were unpacked or merely copied. An empty model means
// that this build stores none.
std::expected<std::vector<std::byte>, TranscriptionError> stored_bytes(const StoredModel& model) {
  if (model.bytes.empty()) {
    return std::unexpected(
        TranscriptionError::backend("this build stores no piano transcription model"));
  }
  if (!model.packed) return std::vector<std::byte>(model.bytes.begin(), model.bytes.end());
  auto bytes = onnx::unpack_packed_model(model.bytes, model.expected);
  if (!bytes) return std::unexpected(TranscriptionError::backend(std::move(bytes.error())));
  return std::move(*bytes);
}

}  // namespace

// An unknown count of 0 gives one thread; otherwise the count is used up to 4, so 2 gives 2 and 16
// gives 4.
int piano_threads(unsigned hardware_threads) noexcept {
  return hardware_threads == 0 ? 1 : static_cast<int>(std::min(hardware_threads, 4u));
}

std::expected<std::vector<TranscribedNote>, TranscriptionError> PianoTranscriber::transcribe(
    const pcm::AudioBuffer& audio, const onnx::RuntimeIdentity& runtime, float onset_threshold,
    const pcm::CancelToken& cancel, const ProgressSink& progress, const StoredModel& model,
    unsigned hardware_threads) {
  if (cancel.is_cancelled()) return std::unexpected(TranscriptionError::cancelled());
  // NaN would pass both range comparisons, so it is ruled out by isfinite. The limits 0 and 1
  // themselves are allowed.
  if (!std::isfinite(onset_threshold) || onset_threshold < 0.0f || onset_threshold > 1.0f) {
    return std::unexpected(TranscriptionError::analysis("invalid piano onset threshold"));
  }
  auto mono = codec::conform_audio(audio, kPianoInput);
  if (!mono) return std::unexpected(TranscriptionError::from_resample(std::move(mono.error())));
  const std::vector<float>& x = mono->samples;
  if (x.empty()) return std::vector<TranscribedNote>{};

  if (auto bound = onnx::bind_exact_onnx_runtime(runtime); !bound) {
    return std::unexpected(TranscriptionError::backend(onnx::error_text(bound.error())));
  }
  auto bytes = stored_bytes(model);
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  if (cancel.is_cancelled()) return std::unexpected(TranscriptionError::cancelled());
  // Zero asks the system for the count, which may answer 0 too; piano_threads covers that case.
  const unsigned hw = hardware_threads ? hardware_threads : std::thread::hardware_concurrency();
  auto session = make_stage_session(*bytes, piano_threads(hw));
  if (!session)
    return std::unexpected(TranscriptionError::backend(std::move(session.error().text)));
  bytes->clear();
  // Every declared output is asked for, so a missing one is told by its name.
  auto declared = session->output_names();
  if (!declared) return std::unexpected(TranscriptionError::backend(std::move(declared.error())));

  PianoNoteDecoder decoder(onset_threshold);
  const std::size_t n = x.size();
  // Rounded up to match the end computed for the last segment, so that progress finishes at 1.
  const std::uint64_t total_frames = (n + kPianoFrameSamples - 1) / kPianoFrameSamples;
  const std::vector<std::string>& names = *declared;
  const std::vector<std::int64_t> shape = {1, static_cast<std::int64_t>(kPianoSegment)};
  const std::vector<std::int64_t> want = {1, static_cast<std::int64_t>(kPianoModelFrames), 88};
  std::vector<float> input(kPianoSegment);
  // The loop ends through last, so even very short audio gets one run. Another round starts only
  // if audio remains beyond the current segment.
  for (std::size_t start = 0;; start += kPianoSegmentHop) {
    if (cancel.is_cancelled()) return std::unexpected(TranscriptionError::cancelled());
    // The buffer is reused, so it is cleared to keep the previous segment's samples out of the
    // tail of a short one.
    std::fill(input.begin(), input.end(), 0.0f);
    const std::size_t take = std::min(kPianoSegment, n - start);
    std::copy_n(x.begin() + static_cast<std::ptrdiff_t>(start), take, input.begin());
    const onnx::InputTensor tensor{"waveform", shape, input};
    auto outputs = session->run(std::span(&tensor, 1), names, &cancel);
    if (!outputs) {
      if (outputs.error().cancelled || cancel.is_cancelled()) {
        return std::unexpected(TranscriptionError::cancelled());
      }
      return std::unexpected(TranscriptionError::analysis(std::move(outputs.error().message)));
    }
    const onnx::OutputTensor* found[4] = {};
    for (std::size_t i = 0; i < 4; ++i) {
      found[i] = find_output(*outputs, kOutputs[i]);
      if (!found[i]) {
        return std::unexpected(
            TranscriptionError::analysis(fmt::format("missing piano output {}", kOutputs[i])));
      }
      if (found[i]->element_type != onnx::ElementType::Float32) {
        return std::unexpected(TranscriptionError::analysis(
            fmt::format("piano output {} is not a 32-bit float tensor", kOutputs[i])));
      }
      // The decoder indexes these values as frame * 88 + key without checking, so both the shape
      // and the number of values must be exact.
      if (found[i]->shape != want || found[i]->f32.size() != kPianoModelFrames * 88) {
        return std::unexpected(TranscriptionError::analysis(fmt::format(
            "invalid piano output {} shape {}", kOutputs[i], bracketed_dims(found[i]->shape))));
      }
    }
    const bool last = start + kPianoSegment >= n;
    // The first 250 frames of a later segment were already decoded from the one before. Segment 0
    // gives frames 0 to 749; a segment starting at frame 500 goes on at 500 + 250 = 750. The 250
    // and 750 therefore belong with a kPianoSegmentHop of 500 frames.
    const std::size_t first = start == 0 ? 0 : 250;
    // The last segment is decoded up to the end of the audio, since no later one will cover its
    // final frames.
    const std::size_t end = last ? (n - start + kPianoFrameSamples - 1) / kPianoFrameSamples : 750;
    const std::uint64_t segment_start = start / kPianoFrameSamples;
    // The whole segment is passed along with the range, because peak detection looks at neighbours
    // outside first and end.
    decoder.decode_frames(
        {found[0]->f32, found[1]->f32, found[2]->f32, found[3]->f32, kPianoModelFrames},
        segment_start, first, end);
    if (cancel.is_cancelled()) return std::unexpected(TranscriptionError::cancelled());
    if (progress) {
      progress(static_cast<float>(segment_start + end) / static_cast<float>(total_frames));
    }
    if (last) break;
  }
  // round(n x 1000 / 16000), halves away from zero.
  const std::uint64_t duration_ms = (static_cast<std::uint64_t>(n) * 1000 + 8000) / 16000;
  // Notes still sounding are closed at the end of the audio.
  return decoder.finish(duration_ms);
}

}  // namespace pitch
