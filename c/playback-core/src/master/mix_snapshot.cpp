/*
 * Turns a snapshot of mixer settings into playback state. Gains are cleaned and become smoothing
 * targets, while speed, looping, skipping and fade length take effect directly.
 */
#include "playback/mix_snapshot.h"

#include <algorithm>
#include <cmath>

#include "fx/setting_rules.h"

namespace playback {

double clamp_speed(double speed) noexcept {
  return std::isfinite(speed) ? std::clamp(speed, 0.25, 2.0) : 1.0;
}

double fade_frames_for(float fade_seconds, double rate) noexcept {
  // isnormal also turns away NaN, infinity and subnormal values. Longer fades are capped at 0.1 s,
  // so 0.5 s at 48000 Hz gives 4800 frames.
  if (!(std::isnormal(fade_seconds) && fade_seconds > 0.0f)) return 0.0;
  return std::min(static_cast<double>(fade_seconds), 0.1) * rate;
}

namespace {
float gain_value(float v) {
  return std::isfinite(v) ? std::clamp(v, 0.0f, 4.0f) : 1.0f;
}
}  // namespace

// Covers the half-open index range from first to end. A track without a gain entry gets unity, and
// each smoother starts at rest on its value.
std::vector<GainSmoother> build_gain_smoothers(const std::vector<float>& gains, std::size_t first,
                                               std::size_t end, float rate) {
  const float tau = std::max(rate, 1.0f) * 0.015f;
  const float k = fx::one_pole_coefficient(tau);
  std::vector<GainSmoother> out;
  for (std::size_t i = first; i < end; ++i) {
    const float g = gain_value(i < gains.size() ? gains[i] : 1.0f);
    out.push_back(GainSmoother{g, g, k});
  }
  return out;
}

void apply_mix_snapshot(MixState& state, const MixSnapshot& snapshot) noexcept {
  // Must be read before state.playing is overwritten below. Gains jump only when playback was
  // stopped beforehand, so a change during playback still glides.
  const bool jump = !state.playing && state.jump_gains;
  state.playing = snapshot.playing;
  state.speed = clamp_speed(snapshot.speed);
  const float master = gain_value(snapshot.master_volume);
  state.master_gain.target = master;
  if (jump) state.master_gain.current = master;
  // The state decides the track count: surplus snapshot gains are ignored and missing ones become
  // unity.
  for (std::size_t i = 0; i < state.gains.size(); ++i) {
    const float v = i < snapshot.gains.size() ? gain_value(snapshot.gains[i]) : 1.0f;
    state.gains[i].target = v;
    if (jump) state.gains[i].current = v;
  }
  state.loop = snapshot.loop;
  state.skip = snapshot.skip;
  state.end_behavior = snapshot.end_behavior;
  state.fade_frames = fade_frames_for(snapshot.fade_seconds, state.rate);
}

}  // namespace playback
