#pragma once
// The keyboard transcriptions that run a model stored inside the plug-in: the
// piano model (10 s segments every 5 s, notes by PianoNoteDecoder) and the
// sound-class model that marks where the piano dominates (one mark per 0.48 s
// hop). Both bind the exact runtime they are given and stop promptly on a
// cancel, also during a model run. [worker]

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <vector>

#include "onnx/packed_model.h"
#include "onnx/runtime_identity.h"
#include "pcm/audio_buffer.h"
#include "pcm/cancel_token.h"
#include "pitch/transcription/model_stage.h"
#include "pitch/transcription/transcribed_note.h"
#include "pitch/transcription/transcription_error.h"

namespace pitch {

inline constexpr std::uint32_t kPianoRate = 16000;
inline constexpr std::size_t kPianoSegment = 160000;
inline constexpr std::size_t kPianoSegmentHop = 80000;
inline constexpr std::size_t kPianoFrameSamples = 160;
inline constexpr std::size_t kPianoModelFrames = 1001;

// A model kept in the program's read-only data: a packed container (unpacked
// under `expected`) or, for `packed` false, the plain model bytes.
struct StoredModel {
  std::span<const std::byte> bytes;
  bool packed = true;
  onnx::ModelExpectation expected;
};

// The stored models this build carries (empty bytes when it carries none).
StoredModel configured_piano_model() noexcept;
StoredModel configured_sound_class_model() noexcept;

// Intra-op threads of the piano model: min(hardware threads, 4), 1 when unknown.
int piano_threads(unsigned hardware_threads) noexcept;

struct PianoTranscriber {
  // Notes sorted by start then pitch. `onset_threshold` must be finite and in
  // [0, 1] ("analysis failed: invalid piano onset threshold"); empty audio
  // gives no notes without binding anything.
  static std::expected<std::vector<TranscribedNote>, TranscriptionError> transcribe(
      const pcm::AudioBuffer& audio, const onnx::RuntimeIdentity& runtime, float onset_threshold,
      const pcm::CancelToken& cancel, const ProgressSink& progress,
      const StoredModel& model = configured_piano_model(),
      unsigned hardware_threads = 0 /* 0: ask the machine */);
};

inline constexpr std::size_t kPassageHop = 7680;
inline constexpr std::size_t kPassageLookAhead = 7920;
inline constexpr std::size_t kPassageChunkHops = 16;
inline constexpr std::size_t kPianoScoreColumn = 148;

struct PianoPassageDetector {
  // One mark (0 or 1) per 7680-sample hop of the 16 kHz audio: 1 where the
  // piano score is at least 0.1 and above four times every competitor, after
  // a centred majority over five marks and filling single gaps.
  static std::expected<std::vector<std::uint8_t>, TranscriptionError> detect(
      const pcm::AudioBuffer& audio, const onnx::RuntimeIdentity& runtime,
      const pcm::CancelToken& cancel, const StoredModel& model = configured_sound_class_model());
};

// The marks from raw per-hop marks: majority smoothing, then gap filling.
std::vector<std::uint8_t> smooth_passage_marks(std::span<const std::uint8_t> raw);

// Whether one hop of a score row marks the piano (competitors that are not
// numbers are ignored).
bool piano_dominates(std::span<const float> scores);

bool any_flag_set(std::span<const std::uint8_t> marks) noexcept;

}  // namespace pitch
