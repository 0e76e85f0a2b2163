#pragma once
// Where the energy of a stereo signal sits between left, centre, right and out of
// phase: a 97-bin histogram of the stereo angle of every frame, smoothed, with rise and
// fall ballistics and a peak hold, and its two displays (a full-disc fan and a half-disc
// arc over a polar grid). Bin k stands for the angle k / 48 - 1: 0 and 96 out of phase,
// 24 hard left, 48 mono, 72 hard right.
//
// [ui thread]

#include <array>
#include <optional>
#include <span>

#include "ostrel/studio/analysis/stereo_frame.h"
#include "ui/geometry.h"
#include "ui/painter.h"

namespace ostrel::studio {

inline constexpr int kAngleBins = 97;
// Frames past this many in one slice are ignored.
inline constexpr int kAngleMaxFrames = 4096;

using AngleHistogram = std::array<float, kAngleBins>;
// The ramp from the centre (mono, first colour) to the out-of-phase edges (last).
using AngleRamp = std::array<ui::Color32, 3>;

// The folded stereo angle in -1..1 (mono 0, left only -0.5, right only +0.5, opposite
// polarity ±1); none when a sample is not finite or the frame is near silent (m² + s²
// at most 1e-12). A frame and its polarity-inverted copy give the same angle.
std::optional<float> stereo_angle(StereoFrame frame);

// The energy-weighted (m² + s², capped at 64) histogram of the first 4,096 frames,
// spread linearly between neighbouring bins, circularly smoothed and normalised by the
// weight sum; all zero for an empty or silent slice. Allocates nothing.
AngleHistogram angle_histogram(std::span<const StereoFrame> frames);

// The ramp colour at x in 0..1: the middle colour at 0.5, the last from 0.833 on.
ui::Color32 angle_ramp_colour(const AngleRamp& ramp, float x);

// The caller's per-display state, zero to start: values 0..96 the smoothed histogram of
// the primary frames, 97..193 its peak hold, 194..290 the smoothed histogram of the
// secondary frames.
struct StereoAngleState {
  std::array<float, 3 * kAngleBins> values{};

  // dt: seconds since the previous update, clamped to 0..1 (non-finite counts as 0). A
  // state without peaks, or dt 0, takes the new histograms at once. Allocates nothing.
  static void update(StereoAngleState& state, std::span<const StereoFrame> secondary,
                     std::span<const StereoFrame> primary, float dt);
};
static_assert(sizeof(StereoAngleState) == 291 * sizeof(float));

// The fan: a full disc in which every bin glows by its level, rim ticks and peak dots.
// Nothing when the radius min(w, h) / 2 - 2 is under 45 or no peak reaches 1e-9.
void paint_angle_fan(const StereoAngleState& state, const ui::Painter& painter, ui::Rect rect,
                     const AngleRamp& ramp);

// The arc: a half disc standing on the rectangle's bottom edge (half the width across,
// the full height up) with a polar grid, the secondary histogram as a faint curve and
// the primary one as a shaded body with a bright outline. Nothing under 16 x 10 points.
void paint_angle_arc(const StereoAngleState& state, const ui::Painter& painter, ui::Rect rect,
                     ui::Color32 grid, ui::Color32 secondary, const AngleRamp& ramp);

}  // namespace ostrel::studio
