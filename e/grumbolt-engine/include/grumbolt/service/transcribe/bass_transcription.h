#pragma once
// One bass take to fingered notes: the enhancement chain, Basic Pitch over the
// gated and the enhanced take, fusion and decoding, then either the CREPE
// refinement or the energy gate, clean-up, each note started at its pluck in the
// gated take, and note assembly. The model passes sit behind an interface so the
// order, ranges, progress and failure texts do not depend on real models.

#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "grumbolt/domain/note/editor_note.h"
#include "grumbolt/domain/tuning/tuning.h"
#include "grumbolt/service/transcribe/model_paths.h"
#include "pcm/audio_buffer.h"
#include "pcm/cancel_token.h"
#include "pitch/transcription/basic_pitch.h"
#include "pitch/transcription/model_stage.h"

namespace grumbolt {

// The model passes of one transcription; each error is the pass's own text,
// which transcribe_bass wraps. [worker]
class BassModelPasses {
 public:
  virtual ~BassModelPasses() = default;
  virtual std::expected<void, std::string> bind_runtime() = 0;
  virtual std::expected<void, std::string> load_basic_pitch() = 0;
  virtual std::expected<pitch::BasicPitchOutput, std::string> run_basic_pitch(
      const pcm::AudioBuffer& audio, const pcm::CancelToken& cancel,
      const pitch::ProgressSink& progress) = 0;
  // Loads the model and makes its runner, evaluating every second frame.
  virtual std::expected<void, std::string> load_crepe() = 0;
  // 360 activations per 10 ms frame over the frames the mask marks.
  virtual std::expected<std::vector<float>, std::string> run_crepe(
      const pcm::AudioBuffer& audio, std::span<const std::uint8_t> mask, float rms_gate,
      const pcm::CancelToken& cancel, const pitch::ProgressSink& progress) = 0;
};

// The passes on the process's ONNX Runtime with the resolved models, each file
// checked against the identity `trusted` gives it.
std::unique_ptr<BassModelPasses> onnx_bass_passes(const TranscriptionModels& models,
                                                  const TrustedModels& trusted);

// Lowest open string .. highest open string + 17: 28..60, 26..60 or 23..60.
struct BassPitchRange {
  std::uint8_t lowest = 28;
  std::uint8_t highest = 60;
};
BassPitchRange transcription_pitch_range(Tuning tuning) noexcept;

// The take as the enhancement chain and the energy gate expect it: a take peaking
// below -30 dBFS raised to that peak (their gate floors, compressor and drive work
// from there up), one peaking below -60 dBFS left as it is (it holds only the
// input's noise), any other returned unchanged. [worker]
pcm::AudioBuffer at_recording_level(const pcm::AudioBuffer& audio);

// The notes of `audio` (possibly none) or one failure text, from the take brought
// to its recording level first. `with_crepe` alone chooses the CREPE path; there is
// no fallback between paths. Progress is one fraction 0..1 over all passes. [worker]
std::expected<std::vector<EditorNote>, std::string> transcribe_bass(
    const pcm::AudioBuffer& audio, Tuning tuning, bool with_crepe, BassModelPasses& passes,
    const pcm::CancelToken& cancel, const pitch::ProgressSink& progress);

// The same with the ONNX passes; the CREPE path when a CREPE model was found.
std::expected<std::vector<EditorNote>, std::string> transcribe_bass(
    const pcm::AudioBuffer& audio, Tuning tuning, const TranscriptionModels& models,
    const TrustedModels& trusted, const pcm::CancelToken& cancel,
    const pitch::ProgressSink& progress);

}  // namespace grumbolt
