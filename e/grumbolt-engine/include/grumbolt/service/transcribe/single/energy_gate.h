#pragma once
// Without the CREPE model, a decoded note must show energy at its attack in the
// gated take: notes whose RMS from 15 ms before to 90 ms after their start is
// below a threshold from the take's peak are dropped.

#include <cstdint>
#include <span>
#include <vector>

#include "grumbolt/service/transcribe/postprocess/note_cleanup.h"
#include "pcm/audio_buffer.h"

namespace grumbolt {

// max(0.025 x the largest finite |sample|, 0.004).
float energy_gate_threshold(std::span<const float> samples) noexcept;

// Removes, keeping the order of the rest, every note whose attack window in
// the mono `samples` at `sample_rate` has an RMS below `threshold` or lies
// beyond the take. [worker]
void gate_notes_by_energy(std::vector<DetectedNote>& notes, std::span<const float> samples,
                          std::uint32_t sample_rate, float threshold);

// The gate with the threshold of the take; a take without samples or with
// rate 0 leaves the notes alone. [worker]
void gate_notes_by_take_energy(std::vector<DetectedNote>& notes, const pcm::AudioBuffer& take);

}  // namespace grumbolt
