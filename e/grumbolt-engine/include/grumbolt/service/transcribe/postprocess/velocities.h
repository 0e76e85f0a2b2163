#pragma once
// Velocities from loudness: each note's level relative to the other notes of
// the take, spread over 34..125 so the quietest notes land near 34 and the
// loudest near 125.

#include <span>

#include "grumbolt/service/transcribe/postprocess/note_cleanup.h"
#include "pcm/audio_buffer.h"

namespace grumbolt {

// Writes the velocity of the first min(notes, levels) notes from `levels` (dB):
// the floor is 1.5 dB under the 10th percentile, the span at least 6 dB plus
// 2.5 dB of headroom; results within 28..125. [worker]
void map_levels_to_velocities(std::span<DetectedNote> notes, std::span<const float> levels);

// Measures each note's attack level in `take` and maps the levels; no notes or
// an empty take change nothing. [worker]
void assign_loudness_velocities(std::span<DetectedNote> notes, const pcm::AudioBuffer& take);

}  // namespace grumbolt
