#pragma once
// The offline jobs over a track: rendering the source through the mix chain at
// its own length, and matching the output's integrated loudness to a target by
// adjusting "Gain". Both report progress every 4096 frames and stop when the
// cell's cancel flag is seen; a cancelled job returns no partial result.

#include <expected>
#include <utility>
#include <vector>

#include "fx/mixbus/mix_chain.h"
#include "fx/mixbus/patch.h"
#include "nattle/service/tracks/track_audio.h"
#include "nattle/service/tracks/track_progress.h"

namespace nattle {

// One loudness-curve point, LUFS, each at least -120.
struct LoudnessPoint {
  float momentary = -120.0f;
  float short_term = -120.0f;
};

struct LoudnessMatch {
  fx::mixbus::MeterReading reading;  // of the chosen pass
  fx::mixbus::Patch patch;           // the patch that pass played
  std::vector<LoudnessPoint> curve;  // of that pass
  float target = 0.0f;               // LUFS
};

struct RenderedTrack {
  SharedTrack track;
  fx::mixbus::MeterReading reading;
};

// The track through a chain built with `patch`, latency removed and the tail
// flushed, so the output has the source's length; progress runs 0..0.88.
// An unclean patch is Invalid. [worker]
std::expected<RenderedTrack, FailureKind> render_track(const TrackAudio& track,
                                                       const fx::mixbus::Patch& patch,
                                                       ProgressCell& cell,
                                                       ProgressThrottle& throttle);

// Up to four passes that move "Gain" (never above its start + 9 dB) toward
// `target` LUFS with the limiter on; a pass no closer than the best ends the
// search and keeps the best. Invalid unless the patch is clean, -32 <= target
// <= -6, Bypass is off and Amount >= 10, or when a pass measures -70 LUFS or
// quieter. Progress (pass + fraction) x 0.25. [worker]
std::expected<LoudnessMatch, FailureKind> match_loudness(const TrackAudio& track,
                                                         const fx::mixbus::Patch& patch,
                                                         float target, ProgressCell& cell,
                                                         ProgressThrottle& throttle);

}  // namespace nattle
