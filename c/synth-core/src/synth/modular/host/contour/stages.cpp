/*
 * Runs a contour through delay, attack, hold, decay, sustain and release, one frame per tick. A
 * timed stage has a length, a position and a progress from 0 to 1 that places level between start
 * and target. tick_running moves the level and calls advance_stage at a stage's end. New settings
 * are sanitized first and then go through apply, which replans the current stage from the present
 * level only if they affect it.
 */
#include <algorithm>
#include <bit>
#include <cmath>

#include "synth/contour_stages.h"
#include "synth/numeric.h"

namespace synth {
namespace {

// The values are positions in ContourSettings and must match the order used by contour_settings_of
// and contour_params_of; change all three together.
enum Setting : std::size_t {
  kDelay = 0,
  kAttack = 1,
  kHold = 2,
  kDecay = 3,
  kSustain = 4,
  kRelease = 5,
  kAttackCurve = 6,
  kDecayCurve = 7,
  kReleaseCurve = 8,
};

// Compares bit patterns, so an unchanged NaN counts as equal and can still hit the memo, while 0
// and -0 differ.
bool same_bits(const ContourSettings& a, const ContourSettings& b) noexcept {
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::bit_cast<std::uint32_t>(a[i]) != std::bit_cast<std::uint32_t>(b[i])) return false;
  }
  return true;
}

}  // namespace

ContourSettings contour_settings_of(const ContourParams& p) noexcept {
  return {p.delay,
          p.attack,
          p.hold,
          p.decay,
          p.sustain,
          p.release,
          p.attack_curvature,
          p.decay_curvature,
          p.release_curvature};
}

ContourParams contour_params_of(const ContourSettings& s) noexcept {
  return {s[0], s[1], s[2], s[3], s[4], s[5], s[6], s[7], s[8]};
}

// Gives the factors for progress += growth * progress + step. After n of w frames this yields
// (exp(k * n / w) - 1) / (exp(k) - 1), which is 1 at n = w. With k = 0 it is a straight line: w =
// 4 adds 0.25 per frame.
SegmentCoefficients segment_coefficients(float k, std::uint64_t w) noexcept {
  w = std::max<std::uint64_t>(w, 1);
  SegmentCoefficients c;
  c.frames = w;
  c.curvature = k;
  const double frames = static_cast<double>(w);
  // Zero curvature needs its own branch, since the general formula would divide 0 by 0. expm1
  // keeps precision when k / frames is very small.
  if (k != 0.0f) {
    c.growth = std::expm1(static_cast<double>(k) / frames);
    c.step = c.growth / std::expm1(static_cast<double>(k));
  } else {
    c.growth = 0.0;
    c.step = 1.0 / frames;
  }
  return c;
}

// Rounds up to whole frames: 1.5 ms at 44100 is 66.15 and becomes 67.
std::uint64_t segment_length(double sample_rate, float ms) noexcept {
  double d = static_cast<double>(ms) * sample_rate / 1000.0;
  // Written as a negated comparison so that NaN gives 0 as well as zero and negative times.
  if (!(d > 0.0)) return 0;
  // The cap comes before the conversion, because converting a double that does not fit the integer
  // type is undefined.
  d = std::min(d, 4294967295.0);
  const auto whole = static_cast<std::uint64_t>(d);
  return d > static_cast<double>(whole) ? whole + 1 : whole;
}

SegmentCoefficients SegmentCoefficientCache::lookup(float k, std::uint64_t w) noexcept {
  const std::uint32_t kb = std::bit_cast<std::uint32_t>(k);
  const auto holds = [&](const SegmentCoefficients& s) {
    return s.frames == w && std::bit_cast<std::uint32_t>(s.curvature) == kb;
  };
  if (holds(last)) return last;
  // Each key has one possible slot out of eight, and a different key there is overwritten. With
  // curvature 0, widths 240 and 241 go to slots 0 and 1.
  const std::size_t index =
      (kb ^ static_cast<std::uint32_t>(w) ^ static_cast<std::uint32_t>(w >> 32)) & 7u;
  SegmentCoefficients& slot = slots[index];
  if (!holds(slot)) {
    slot = segment_coefficients(k, w);
    ++computed;
  }
  last = slot;
  return slot;
}

// Progress restarts at 0, so a caller must also set start to the level from which the new segment
// leaves.
void ContourStages::use(const SegmentCoefficients& c) noexcept {
  growth = c.growth;
  step = c.step;
  progress = 0.0;
  progress_carry = 0.0;
}

// Enters the following stage with position 0. Attack starts from the present level, so a contour
// that is still sounding does not jump to 0.
void ContourStages::advance_stage() noexcept {
  const ContourSettings& s = settings;
  switch (stage) {
    case ContourStage::Delay:
      stage = ContourStage::Attack;
      position = 0;
      length = segment_length(sample_rate, s[kAttack]);
      use(segment_coefficients(s[kAttackCurve], length));
      start = level;
      target = 1.0;
      break;
    case ContourStage::Attack:
      stage = ContourStage::Hold;
      // Set exactly, because the accumulated progress may end slightly off 1.
      level = 1.0;
      position = 0;
      length = segment_length(sample_rate, s[kHold]);
      start = target = 1.0;
      use(segment_coefficients(0.0f, length));
      break;
    case ContourStage::Hold:
      stage = ContourStage::Decay;
      position = 0;
      length = segment_length(sample_rate, s[kDecay]);
      use(segment_coefficients(s[kDecayCurve], length));
      start = level;
      target = s[kSustain];
      break;
    case ContourStage::Decay:
      stage = ContourStage::Sustain;
      level = s[kSustain];
      break;
    case ContourStage::Release:
      clear();
      break;
    case ContourStage::Idle:
    case ContourStage::Sustain:
      break;
  }
}

void ContourStages::plan(float ms, double to, float curvature,
                         SegmentCoefficientCache* cache) noexcept {
  length = segment_length(sample_rate, ms);
  // Only the rest of the stage is planned: a length of 240 at position 100 leaves 140 frames. If
  // the new length is already used up, the width is 1 and the next tick leaves the stage.
  const std::uint64_t w = position < length ? length - position : 1;
  use(cache != nullptr ? cache->lookup(curvature, w) : segment_coefficients(curvature, w));
  start = level;
  target = to;
}

void ContourStages::replan_cached(SegmentCoefficientCache* cache) noexcept {
  const ContourSettings& s = settings;
  switch (stage) {
    case ContourStage::Delay:
      plan(s[kDelay], level, 0.0f, cache);
      break;
    case ContourStage::Attack:
      plan(s[kAttack], 1.0, s[kAttackCurve], cache);
      break;
    case ContourStage::Hold:
      plan(s[kHold], level, 0.0f, cache);
      break;
    case ContourStage::Decay:
      plan(s[kDecay], s[kSustain], s[kDecayCurve], cache);
      break;
    case ContourStage::Release:
      plan(s[kRelease], 0.0, s[kReleaseCurve], cache);
      break;
    case ContourStage::Idle:
    case ContourStage::Sustain:
      break;
  }
}

void ContourStages::apply(const ContourSettings& next, SegmentCoefficientCache* cache) noexcept {
  bool equal = true;
  for (std::size_t i = 0; i < next.size(); ++i) equal = equal && next[i] == settings[i];
  if (equal) return;
  const ContourSettings old = settings;
  // Stored even if the current stage is unaffected, since advance_stage reads the settings when it
  // enters later stages.
  settings = next;
  const auto changed = [&](std::size_t i) { return !(old[i] == next[i]); };
  bool replan = false;
  switch (stage) {
    case ContourStage::Delay:
      replan = changed(kDelay);
      break;
    case ContourStage::Attack:
      replan = changed(kAttack) || changed(kAttackCurve);
      break;
    case ContourStage::Hold:
      replan = changed(kHold);
      break;
    case ContourStage::Decay:
      replan = changed(kDecay) || changed(kSustain) || changed(kDecayCurve);
      break;
    case ContourStage::Sustain:
      // A new sustain level is reached through a fresh decay from the present level instead of a
      // jump.
      if (changed(kSustain)) {
        stage = ContourStage::Decay;
        position = 0;
        replan = true;
      }
      break;
    case ContourStage::Release:
      replan = changed(kRelease) || changed(kReleaseCurve);
      break;
    case ContourStage::Idle:
      break;
  }
  if (replan) replan_cached(cache);
}

void ContourStages::set_settings(const ContourSettings& raw) noexcept {
  apply(contour_settings_of(contour_params_of(raw).sanitized()), nullptr);
}

void ContourStages::set_settings_cached(SanitizedSettingsMemo* memo, const ContourSettings& raw,
                                        SegmentCoefficientCache* cache) noexcept {
  ContourSettings clean;
  // The memo is keyed by the raw settings, so callers that pass the same ones share a single
  // sanitizing.
  if (memo != nullptr && memo->valid && same_bits(memo->raw, raw)) {
    clean = memo->sanitized;
  } else {
    clean = contour_settings_of(contour_params_of(raw).sanitized());
    if (memo != nullptr) *memo = {true, raw, clean};
  }
  apply(clean, cache);
}

void ContourStages::enter_delay() noexcept {
  stage = ContourStage::Delay;
  position = 0;
  length = segment_length(sample_rate, settings[kDelay]);
  use(segment_coefficients(0.0f, length));
  start = target = level;
}

void ContourStages::enter_release() noexcept {
  // A contour already at 0 goes idle at once instead of spending the release time in silence.
  if (level == 0.0) {
    clear();
    return;
  }
  stage = ContourStage::Release;
  position = 0;
  length = segment_length(sample_rate, settings[kRelease]);
  use(segment_coefficients(settings[kReleaseCurve], length));
  start = level;
  target = 0.0;
}

void ContourStages::clear() noexcept {
  stage = ContourStage::Idle;
  level = 0.0;
  position = length = 0;
  start = target = progress = progress_carry = growth = step = 0.0;
}

void ContourStages::tick_running() noexcept {
  const auto running = [this] {
    return stage != ContourStage::Idle && stage != ContourStage::Sustain;
  };
  // Passes stages of length 0 within the same frame. Delay to sustain takes at most four moves, so
  // five turns are enough.
  for (int t = 0; t < 5 && running() && position >= length; ++t) advance_stage();
  if (!running()) return;
  position += 1;
  if (stage == ContourStage::Attack || stage == ContourStage::Decay ||
      stage == ContourStage::Release) {
    progress = compensated_add(progress, growth * progress + step, progress_carry);
    level = start + std::clamp(progress, 0.0, 1.0) * (target - start);
  }
  // Leaving on the last frame makes that frame end on the stage's exact final level.
  if (position == length) advance_stage();
}

}  // namespace synth
