#pragma once
// Joining a held note reported in pieces: a note of the same pitch starting at
// most 90 ms after the previous one ends continues it, unless a strong onset
// and a dip of the energy just before it show a re-attack.

#include <cstdint>
#include <span>
#include <vector>

#include "grumbolt/service/transcribe/crepe/crepe_frames.h"
#include "grumbolt/service/transcribe/postprocess/note_cleanup.h"
#include "pitch/transcription/basic_pitch.h"

namespace grumbolt {

// [worker]
std::vector<TranscribedNote> merge_repeated_notes(std::vector<TranscribedNote> notes,
                                                  const pitch::BasicPitchOutput& activations,
                                                  std::span<const CrepeFrame> frames,
                                                  std::uint8_t lowest, std::uint8_t highest);

// The largest onset activation of lowest..highest within 40 ms of time_ms.
float onset_peak_near(const pitch::BasicPitchOutput& activations, std::uint64_t time_ms,
                      std::uint8_t lowest, std::uint8_t highest) noexcept;

// True when the frames' RMS dips in the 80 ms before time_ms to at most 0.9 x
// the lower of the peaks 180..80 ms before and 0..100 ms after.
bool energy_dip_confirms_attack(std::span<const CrepeFrame> frames, std::uint64_t time_ms) noexcept;

}  // namespace grumbolt
