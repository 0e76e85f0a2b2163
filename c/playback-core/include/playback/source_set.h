#pragma once
// SourceSet: a new set of track sources for the renderer, handed over through
// the studio's source-set mailbox and installed between blocks. The old tracks
// travel back inside the same record so the control side frees them.

#include <cstdint>
#include <utility>
#include <vector>

#include "playback/track_source.h"

namespace playback {

struct SourceSet {
  bool reposition = false;          // jump to `requested_frame` (clears ended)
  std::uint64_t requested_frame = 0;
  std::vector<TrackSource> tracks;  // must match the renderer's track count
  std::vector<std::vector<std::pair<std::uint64_t, std::uint64_t>>> silence_ranges;  // per track
  bool reset = false;               // reset the studio and every stage
};

}  // namespace playback
