#pragma once
// Steadies each frame's pitch-class evidence with neighbouring frames that sound
// alike, and keeps a single-note flag only where the neighbourhood agrees.

#include <span>

#include "tonality/frame_analysis.h"

namespace tonality {

// Rewrites chroma, bass, clarity and single_note of every frame in place (time,
// end_time and rms stay). The window is round(smoothing_seconds * 5) frames, held
// in 1 .. 10, on each side; every weight reads the frames as they were before the
// call. [worker]
void smooth_evidence(std::span<FrameAnalysis> frames, float smoothing_seconds);

}  // namespace tonality
