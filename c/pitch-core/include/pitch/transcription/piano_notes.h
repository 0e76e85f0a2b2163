#pragma once
// Notes from the piano model's four activation matrices (onset regression,
// offset regression, frame activity, velocity; frames of 10 ms, 88 key
// columns): one small state machine per key that lives across segments, peaks
// refined to whole milliseconds, a note ended by falling activity. [worker]

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "pitch/transcription/transcribed_note.h"

namespace pitch {

// One segment's four matrices, frames x 88 each, row-major.
struct PianoActivations {
  std::span<const float> onsets;
  std::span<const float> offsets;
  std::span<const float> frames;
  std::span<const float> velocities;
  std::size_t frame_count = 0;
};

// The peak test at (frame, key) and its shift in milliseconds (-5..5): none
// when the value is not above `threshold`, a neighbour within `radius` frames
// breaks the rise, or the top is flat. [any thread]
std::optional<std::int64_t> refine_peak(std::span<const float> matrix, std::size_t frame_count,
                                        std::size_t frame, std::size_t key, float threshold,
                                        std::size_t radius);

class PianoNoteDecoder {
 public:
  // `onset_threshold` in [0, 1], checked by the caller.
  explicit PianoNoteDecoder(float onset_threshold);

  // Decodes local frames [first, end) of a segment whose local frame 0 is
  // global frame `segment_start`. Segments come in time order.
  void decode_frames(const PianoActivations& segment, std::uint64_t segment_start,
                     std::size_t first, std::size_t end);

  // Ends every sounding key at `duration_ms` and gives all notes sorted by
  // start, then pitch.
  std::vector<TranscribedNote> finish(std::uint64_t duration_ms);

 private:
  enum class Phase : std::uint8_t { Idle, Sounding, SoundingWithOffset };
  struct Key {
    Phase phase = Phase::Idle;
    std::uint64_t onset_ms = 0;
    std::uint64_t offset_ms = 0;
    float confidence = 0.0f;
    std::uint8_t velocity = 0;
  };
  void emit(std::size_t key, std::uint64_t end_ms);

  std::array<Key, 88> keys_{};
  std::vector<TranscribedNote> notes_;
  float onset_threshold_;
};

}  // namespace pitch
