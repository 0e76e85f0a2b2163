#pragma once
// Pitch-bend points of a transcribed note from the pitch model's note activations: per
// model frame inside the note, the activation-weighted mean offset of the bins around the
// note's pitch. Runs on the transcription worker; allocates its result.

#include <cstdint>
#include <span>
#include <vector>

namespace synth {

struct PitchBendPoint {
  std::uint64_t time_ms = 0;
  float bend = 0.0f;  // semitones, -2..2
  friend bool operator==(const PitchBendPoint&, const PitchBendPoint&) = default;
};

// Start of model frame `frame` in whole milliseconds (hop 256 at 22050 Hz, with the
// window step correction every 172 frames).
std::uint64_t model_frame_time_ms(std::uint64_t frame) noexcept;

// `activations` is frame-major with 88 bins per frame (bin b is MIDI note 21 + b).
// An out-of-range pitch or an empty span gives no points.
std::vector<PitchBendPoint> note_pitch_bends(std::span<const float> activations, std::uint8_t pitch,
                                             std::uint64_t start_ms, std::uint64_t end_ms);

}  // namespace synth
