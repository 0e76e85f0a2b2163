#pragma once
// The keyboard clean-up around the piano model, and the two transcription
// roads that use it: a keyboard stem handed over beside its sibling stems, and
// a recording with the keyboard stem separated from it. Notes come back sorted
// by start, then pitch; failures are the texts the engine shows. [worker]

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "dovrel/service/analysis_progress.h"
#include "onnx/runtime_identity.h"
#include "pcm/audio_buffer.h"
#include "pcm/cancel_token.h"
#include "pitch/transcription/model_stage.h"
#include "pitch/transcription/transcribed_note.h"
#include "pitch/transcription/transcription_error.h"

namespace dovrel {

using NoteList = std::vector<pitch::TranscribedNote>;

// The models the roads run: the piano model (audio, onset threshold, its 0..1
// progress) and the piano passage detector. `stored` binds the models this
// build carries to `runtime`; tests hand in their own.
struct KeyboardModels {
  std::function<std::expected<NoteList, pitch::TranscriptionError>(const pcm::AudioBuffer&, float,
                                                                   const pitch::ProgressSink&)>
      transcribe;
  std::function<std::expected<std::vector<std::uint8_t>, pitch::TranscriptionError>(
      const pcm::AudioBuffer&)>
      detect_passages;
  // False when the build stores neither the piano model nor the passage
  // detector's classifier: a recording then goes to the note model, as one
  // without piano passages does, rather than failing on models a user cannot add.
  bool present = true;

  static KeyboardModels stored(const onnx::RuntimeIdentity& runtime,
                               const pcm::CancelToken& cancel);
};

struct GatedAudio {
  pcm::AudioBuffer audio;
  float level = 0.0f;  // 0: the signal holds no keyboard
};

// The recording level the gate's floors are set for: the largest finite sample
// magnitude (full scale 1.0). [any thread]
float take_peak(std::span<const float> samples) noexcept;

// Everything but the loud keyboard passages silenced (12 ms attack, 80 ms
// release), with the gate's threshold as the level. The floors follow the take's
// level: they hold as written for a take peaking at -12 dBFS or louder and scale
// with a lower `reference_peak` (the audio's own peak unless given), so the same
// playing recorded quieter is gated the same way; a take peaking below -60 dBFS
// holds no keyboard. [any thread]
GatedAudio gate_keyboard_audio(const pcm::AudioBuffer& audio,
                               std::optional<float> reference_peak = std::nullopt);

// RMS of the samples from start - 15 ms to start + 90 ms at least `threshold`.
bool attack_is_loud(const pcm::AudioBuffer& audio, std::uint64_t start_ms, float threshold);

// Drops notes two octaves or an octave and a fifth above a much louder note
// starting within 35 ms, when their own confidence is below 0.48; order kept.
NoteList remove_harmonic_ghosts(const NoteList& notes);

// Whether `reference` (sorted by start) holds a note of `note`'s pitch starting
// within `tolerance_ms` of it with a confidence of at least `min_confidence`.
bool has_matching_note(std::span<const pitch::TranscribedNote> reference,
                       const pitch::TranscribedNote& note, std::uint64_t tolerance_ms,
                       float min_confidence);

// Keyboard stem K, the sum of the other stems A, and the guitar stem G when
// there is one; mono at one rate.
std::expected<NoteList, std::string> transcribe_keyboard_stem(
    const pcm::AudioBuffer& keyboard, const pcm::AudioBuffer& accompaniment,
    const std::optional<pcm::AudioBuffer>& guitar, const KeyboardModels& models, float sensitivity,
    const pcm::CancelToken& cancel, AnalysisProgress* progress);

// A recording and the keyboard stem separated from it.
std::expected<NoteList, std::string> transcribe_isolated_keyboard(const pcm::AudioBuffer& recording,
                                                                  const pcm::AudioBuffer& keyboard,
                                                                  const KeyboardModels& models,
                                                                  float sensitivity,
                                                                  const pcm::CancelToken& cancel,
                                                                  AnalysisProgress* progress);

}  // namespace dovrel
