#pragma once
// Format 0 export: one melody track on one channel, with its pitch-bend curve and
// controller changes, preceded by the announcement of the pitch-bend range. The
// input is checked whole before anything is built, so every returned file is
// well formed, declares its bend range and holds no overlapping notes of one pitch.

#include <cstdint>
#include <expected>
#include <span>
#include <vector>

#include "midi/smf_writer.h"

namespace midi {

// One point of the bend curve: `semitones` from the written note pitch, up positive.
struct SmfBend {
  std::uint64_t track = 0;  // must be 0: the file has one track
  std::uint64_t tick = 0;
  float semitones = 0.0f;
};

// The file's bytes, or the first failed check. `bend_range` in semitones, 1..=96.
std::expected<std::vector<std::uint8_t>, SmfExportError> write_format0(
    const SmfExportHeader& song, const ExportTrack& track, std::span<const SmfBend> bends,
    std::span<const SmfControl> controls, std::uint8_t bend_range);

// The 14-bit Pitch Bend value of an offset (8192 is the centre).
std::uint16_t pitch_bend_value(float semitones, std::uint8_t bend_range);

}  // namespace midi
