#pragma once
// The engine's side of the CREPE pitch model: which 10 ms frames the model
// evaluates (near detected notes and strong note activations), its 360-bin
// activations read as one pitch frame per 10 ms within the bass range, the
// steady pitch around each frame, and note levels from the frames.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "grumbolt/service/transcribe/postprocess/note_cleanup.h"
#include "pcm/audio_buffer.h"
#include "pitch/transcription/basic_pitch.h"

namespace grumbolt {

inline constexpr std::size_t kCrepeBins = 360;

// One CREPE frame, every 10 ms of the take.
struct CrepeFrame {
  std::uint64_t time = 0;   // ms
  float pitch = 0.0f;       // fractional MIDI, within the bass range
  float confidence = 0.0f;  // activation of the chosen bin, 0..1
  float rms = 0.0f;         // of the take over 10 ms around the frame
  bool voiced = false;      // rms > 1e-7
};

// MIDI pitch of CREPE bin `bin` (20 cents per bin above 10 Hz x 2^(1997.38/1200)).
double crepe_bin_to_midi(std::size_t bin) noexcept;

// One byte per 10 ms slot of a take of `duration_ms` (plus 4): 1 within 30 ms
// of a detected note and within 20 ms of a frame whose note activation reaches
// 0.16 at some pitch of lowest..highest. [worker]
std::vector<std::uint8_t> crepe_window_mask(std::uint64_t duration_ms,
                                            const pitch::BasicPitchOutput& activations,
                                            std::span<const DetectedNote> notes,
                                            std::uint8_t lowest, std::uint8_t highest);

// The frames of `activations` (360 a frame) restricted to lowest..highest,
// with the RMS of `take` over the 10 ms around each frame. [worker]
std::vector<CrepeFrame> decode_crepe_frames(std::span<const float> activations,
                                            const pcm::AudioBuffer& take, std::uint8_t lowest,
                                            std::uint8_t highest);

// The median pitch of the confident frames within two frames of each frame;
// `median` means nothing where `usable` is false.
struct PitchMedian {
  bool usable = false;
  std::uint8_t median = 0;
};
std::vector<PitchMedian> crepe_pitch_median(std::span<const CrepeFrame> frames, std::uint8_t lowest,
                                            std::uint8_t highest);

// dB of 0.65 x the loudest frame of the note's first 130 ms plus 0.35 x the
// frames' RMS over the note, at least -100. [worker]
float note_level_db(const DetectedNote& note, std::span<const CrepeFrame> frames) noexcept;

// Velocities from note_level_db through map_levels_to_velocities; nothing
// changes without notes or frames. [worker]
void assign_note_velocities(std::span<DetectedNote> notes, std::span<const CrepeFrame> frames);

}  // namespace grumbolt
