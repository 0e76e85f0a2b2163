#pragma once
// Three measures the note passes ask of their evidence: the strongest Basic
// Pitch activation near a time over a pitch band, the strongest note activation
// of one pitch over a time span, and the level of the audio at each note's start.

#include <cstdint>
#include <span>
#include <vector>

#include "grumbolt/service/transcribe/postprocess/note_cleanup.h"
#include "pitch/transcription/basic_pitch.h"

namespace grumbolt {

// Largest onset (use_onsets) or note activation of pitches lowest..highest over
// the frames whose time lies within 80 ms of time_ms; 0 when lowest > highest.
// Pitches outside 21..108 and frames beyond the grid read 0. [worker]
float activation_peak_near(const pitch::BasicPitchOutput& activations, std::uint64_t time_ms,
                           std::uint8_t lowest, std::uint8_t highest, bool use_onsets) noexcept;

// Largest note activation of pitch - 1 .. pitch + 1 (within 0..127) over the
// frames whose time lies in from_ms..to_ms inclusive. [worker]
float note_activation_peak_between(const pitch::BasicPitchOutput& activations,
                                   std::uint64_t from_ms, std::uint64_t to_ms,
                                   std::uint8_t pitch) noexcept;

// Level in dB of each note's first 160 ms (or of the whole note when shorter)
// in interleaved `samples`, at least -100 dB; -100 for a note starting at or
// after the end of the audio. Non-finite samples count as 0. [worker]
std::vector<float> note_attack_level_db(std::span<const float> samples, std::uint64_t channels,
                                        std::uint64_t sample_rate,
                                        std::span<const DetectedNote> notes);

}  // namespace grumbolt
