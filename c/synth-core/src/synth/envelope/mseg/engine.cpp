/*
 * Runs a multi-segment function generator frame by frame, in a binary32 and a binary64 version
 * that share one state machine and differ mainly in curve arithmetic. A tick turns flag edges into
 * a start, release or reset, passes segments that are already over, then takes at most one curve
 * step. Entering a segment fixes its length in frames and plans a curve from the current value, so
 * planning itself never makes the output jump. Controls and segments are sanitized before they are
 * stored, and the state machine relies on their ranges.
 */
#include <algorithm>
#include <cmath>
#include <type_traits>

#include "double_double.h"
#include "synth/mseg.h"
#include "synth/numeric.h"
#include "synth/scaled_double_double.h"

namespace synth {
namespace {

template <typename T>
MsegSegmentOf<T> sanitized_segment(const MsegSegmentOf<T>& s) noexcept {
  return {sanitize_control(s.duration_ms, T(100), T(0), T(60000)),
          sanitize_control(s.target, T(0), T(-1000000), T(1000000)),
          sanitize_control(s.curvature, T(0), T(-8), T(8))};
}

std::uint64_t saturating_ceil(double x) noexcept {
  const double c = std::ceil(x);
  // NaN fails this comparison too, so NaN and anything from 2^64 up give UINT64_MAX instead of an
  // undefined cast.
  if (!(c < 0x1p64)) return UINT64_MAX;
  return c > 0.0 ? static_cast<std::uint64_t>(c) : 0;
}

// Endpoints are scaled up by 2^512 for the interpolation and double_double_to_binary64 scales
// back, so the low parts of tiny values do not underflow on the way.
constexpr double kScale = 0x1p512;

template <typename T, typename P>
std::vector<MsegSegmentOf<T>> segment_table(std::span<const P> p, std::size_t count) {
  // Segments start at parameter 10 with three values each, so 16 parameters hold (16 - 10) / 3 =
  // 2; the size test keeps the unsigned subtraction from wrapping.
  if (count > (p.size() < 10 ? 0 : (p.size() - 10) / 3)) {
    invariant_failure("function generator segments: parameter index out of range");
  }
  std::vector<MsegSegmentOf<T>> out;
  out.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t at = 10 + 3 * i;
    out.push_back(sanitized_segment(MsegSegmentOf<T>{
        static_cast<T>(p[at]), static_cast<T>(p[at + 1]), static_cast<T>(p[at + 2])}));
  }
  return out;
}

}  // namespace

std::vector<MsegSegment> segments32(std::span<const float> p, std::size_t count) {
  return segment_table<float>(p, count);
}
std::vector<MsegSegment64> segments64(std::span<const float> p, std::size_t count) {
  return segment_table<double>(p, count);
}
std::vector<MsegSegment64> segments64(std::span<const double> p, std::size_t count) {
  return segment_table<double>(p, count);
}

template <typename T, typename Curve>
MsegEngineOf<T, Curve>::MsegEngineOf(float sample_rate, bool gate_release,
                                     std::span<const Segment> segments,
                                     const Controls& controls) noexcept
    : count_(std::min(segments.size(), kMaxMsegSegments)),
      sample_rate_(
          static_cast<double>(sanitize_control(sample_rate, 48000.0f, 8000.0f, 1536000.0f))),
      gate_release_(gate_release) {
  for (std::size_t i = 0; i < count_; ++i) segments_[i] = sanitized_segment(segments[i]);
  controls_ = sanitized(controls);
  value_ = static_cast<double>(controls_.initial_value);
}

template <typename T, typename Curve>
typename MsegEngineOf<T, Curve>::Controls MsegEngineOf<T, Curve>::sanitized(
    const Controls& c) const noexcept {
  // The binary64 engine's lower bound is the binary32 0.001, so both engines agree.
  constexpr T kMinScale = std::is_same_v<T, float> ? T(0.001f) : T(0.0010000000474974513);
  Controls s = c;
  s.initial_value = sanitize_control(c.initial_value, T(0), T(-1000000), T(1000000));
  s.time_scale = sanitize_control(c.time_scale, T(1), kMinScale, T(1000));
  const auto last = static_cast<std::uint8_t>(count_ == 0 ? 0 : count_ - 1);
  s.loop_first = std::min(c.loop_first, last);
  s.loop_last = std::min(c.loop_last, last);
  // count_ itself is allowed: enter() then finds no such segment and completes at once.
  s.release_segment = std::min<std::size_t>(c.release_segment, count_) & 0xffu;
  s.hold_enabled = c.hold_enabled && c.hold_segment < count_;
  return s;
}

template <typename T, typename Curve>
std::uint64_t MsegEngineOf<T, Curve>::segment_length(std::size_t i) const noexcept {
  const double duration = static_cast<double>(segments_[i].duration_ms);
  // Rounded up: 0.5 ms at 44100 Hz and time scale 1 is 22.05, so 23 frames.
  const std::uint64_t n =
      saturating_ceil(static_cast<double>(controls_.time_scale) * duration * sample_rate_ / 1000.0);
  if constexpr (std::is_same_v<T, double>) {
    // A tiny binary64 duration can underflow to 0 in the product; only a duration of exactly 0 may
    // give a segment without frames.
    if (duration != 0.0) return std::max<std::uint64_t>(n, 1);
  }
  return n;
}

// Plans from the current value over the frames left, so it also works in mid-segment: at 100 of
// 480 frames, 380 steps remain. index_, length_ and elapsed_ must be set first. A length already
// used up plans one step, which avoids dividing by zero.
template <typename T, typename Curve>
void MsegEngineOf<T, Curve>::plan() noexcept {
  const std::uint64_t steps = length_ > elapsed_ ? length_ - elapsed_ : 1;
  const double k = static_cast<double>(segments_[index_].curvature);
  start_ = value_;
  target_ = static_cast<double>(segments_[index_].target);
  if constexpr (std::is_same_v<Curve, MsegKahanCurve>) {
    const double s = static_cast<double>(steps);
    if (k != 0.0) {
      // Repeating p = p + f p + g from 0 gives expm1(n k / s) / expm1(k) after n steps, which is 1
      // at n = s. Halfway, k = 8 gives about 0.018 and k = -8 about 0.982.
      curve_.f = std::expm1(k / s);
      curve_.g = curve_.f / std::expm1(k);
    } else {
      // The limit at k = 0, where the quotient above would be 0 / 0: four steps add 0.25 each.
      curve_.f = 0.0;
      curve_.g = 1.0 / s;
    }
    curve_.progress = 0.0;
    curve_.compensation = 0.0;
  } else {
    curve_ = MsegCurve{};
    curve_.start = start_;
    curve_.target = target_;
    curve_.steps = steps;
    curve_.curvature = k;
    curve_.taylor = std::fabs(k) <= 1.0 / 256.0;
    const dd::Value em = dd::expm1(dd::Value{k, 0.0});
    if (curve_.taylor) {
      // shape(t) = sum over j of k^j t^j / (j! expm1(k)); a straight line at k = 0.
      if (k == 0.0) {
        curve_.coefficients[0] = 1.0;
      } else {
        dd::Value term{1.0, 0.0};
        // Coefficient j is a hi, lo pair at 2 (j - 1), so j = 13 fills slots 24 and 25, where
        // advance_curve() begins.
        for (int j = 1; j <= 13; ++j) {
          term = dd::div(dd::mul(term, k), dd::Value{static_cast<double>(j), 0.0});
          const dd::Value c = dd::div(term, em);
          curve_.coefficients[2 * (j - 1)] = c.hi;
          curve_.coefficients[2 * (j - 1) + 1] = c.lo;
        }
      }
    } else {
      const dd::Value step =
          dd::two_sum(k / static_cast<double>(steps),
                      std::fma(-(k / static_cast<double>(steps)), static_cast<double>(steps), k) /
                          static_cast<double>(steps));
      const dd::Value f = dd::expm1(step);
      const dd::Value g = dd::div(f, em);
      curve_.f_hi = f.hi;
      curve_.f_lo = f.lo;
      curve_.g_hi = g.hi;
      curve_.g_lo = g.lo;
    }
  }
}

template <typename T, typename Curve>
void MsegEngineOf<T, Curve>::advance_curve() noexcept {
  if constexpr (std::is_same_v<Curve, MsegKahanCurve>) {
    curve_.progress = compensated_add(curve_.progress, curve_.f * curve_.progress + curve_.g,
                                      curve_.compensation);
    // Rounding can carry progress slightly past 1; the value is clamped, the running sum is not.
    const double p = std::clamp(curve_.progress, 0.0, 1.0);
    value_ = start_ + p * (target_ - start_);
  } else {
    if (curve_.n != UINT64_MAX) ++curve_.n;
    if (curve_.n >= curve_.steps || curve_.start == curve_.target) {
      value_ = curve_.target;
      return;
    }
    dd::Value p;
    if (curve_.taylor) {
      // t is formed anew from the step count, so this branch accumulates no error from frame to
      // frame.
      const dd::Value t = dd::div(dd::Value{static_cast<double>(curve_.n), 0.0},
                                  dd::Value{static_cast<double>(curve_.steps), 0.0});
      p = dd::Value{curve_.coefficients[24], curve_.coefficients[25]};
      for (int j = 11; j >= 0; --j) {
        p = dd::add(dd::mul(p, t),
                    dd::Value{curve_.coefficients[2 * j], curve_.coefficients[2 * j + 1]});
      }
      p = dd::mul(p, t);
    } else {
      const dd::Value f{curve_.f_hi, curve_.f_lo};
      p = dd::Value{curve_.p_hi, curve_.p_lo};
      p = dd::add(dd::add(p, dd::mul(p, f)), dd::Value{curve_.g_hi, curve_.g_lo});
    }
    curve_.p_hi = p.hi;
    curve_.p_lo = p.lo;
    if (dd::sign(dd::sub(p, dd::Value{1.0, 0.0})) >= 0) {
      value_ = curve_.target;
    } else if (dd::sign(p) <= 0) {
      value_ = curve_.start;
    } else {
      const dd::Value start{curve_.start * kScale, 0.0};
      const dd::Value span = dd::two_sum(curve_.target * kScale, -curve_.start * kScale);
      const dd::Value v = dd::add(start, dd::mul(p, span));
      // A halfway value goes toward the start, so the curve never passes its target.
      value_ = double_double_to_binary64(v.hi, v.lo, curve_.target > curve_.start ? -1 : 1);
    }
  }
}

template <typename T, typename Curve>
void MsegEngineOf<T, Curve>::enter(std::size_t i) noexcept {
  elapsed_ = 0;
  if (i >= count_) {
    state_ = MsegState::Complete;
    return;
  }
  state_ = MsegState::Running;
  index_ = static_cast<std::uint8_t>(i);
  length_ = segment_length(i);
  plan();
}

template <typename T, typename Curve>
bool MsegEngineOf<T, Curve>::hold_applies() const noexcept {
  return gate_was_high_ && !released_ && controls_.hold_enabled && index_ == controls_.hold_segment;
}

// Decides what follows segment i: a hold comes before a loop, and a loop before the next segment.
// A release ends both. Loop mode 2 repeats whatever the gate does, mode 1 only while it is high.
// With a loop over 1..2, the end of segment 2 enters 1 and marks a cycle.
template <typename T, typename Curve>
void MsegEngineOf<T, Curve>::end_segment(std::size_t i, MsegFrame& frame) noexcept {
  if (gate_was_high_ && !released_ && controls_.hold_enabled && i == controls_.hold_segment) {
    state_ = MsegState::Holding;
    return;
  }
  std::size_t next = i + 1;
  const bool loop_applies =
      controls_.loop_mode == 2 || (controls_.loop_mode == 1 && gate_was_high_);
  if (!released_ && controls_.loop_last >= controls_.loop_first && i == controls_.loop_last &&
      loop_applies) {
    frame.cycle = true;
    next = controls_.loop_first;
  }
  enter(next);
}

template <typename T, typename Curve>
void MsegEngineOf<T, Curve>::settle(MsegFrame& frame) noexcept {
  if (state_ == MsegState::Holding) {
    if (hold_applies()) return;
    end_segment(index_, frame);
  }
  std::uint64_t passed = 0;  // one bit per segment: each is visited at most once
  while (state_ == MsegState::Running && elapsed_ >= length_) {
    // The mask has 64 bits, so index_ must stay below 64 for this shift to be defined.
    const std::uint64_t bit = std::uint64_t{1} << index_;
    if ((passed & bit) != 0) {
      state_ = MsegState::BlockedLoop;
      return;
    }
    passed |= bit;
    value_ = static_cast<double>(segments_[index_].target);
    frame.segment_end = true;
    end_segment(index_, frame);
  }
}

template <typename T, typename Curve>
void MsegEngineOf<T, Curve>::gate_fall() noexcept {
  gate_was_high_ = false;
  const bool live = state_ == MsegState::Running || state_ == MsegState::Holding ||
                    state_ == MsegState::BlockedLoop;
  if (gate_release_ && !released_ && live) {
    released_ = true;
    enter(controls_.release_segment);
    return;
  }
  if (state_ != MsegState::BlockedLoop) return;
  // A loop in mode 2 ignores the gate and stays blocked; otherwise the segment is entered again so
  // that settle() can decide with the gate low.
  if (!released_ && controls_.loop_last >= controls_.loop_first && controls_.loop_mode == 2) return;
  enter(index_);
}

template <typename T, typename Curve>
void MsegEngineOf<T, Curve>::restart() noexcept {
  // Recorded as high so that a following tick with the gate up sees no rise and does not start
  // segment 0 a second time.
  gate_was_high_ = true;
  trigger_was_high_ = false;
  reset_was_high_ = false;
  released_ = false;
  if (controls_.restart_from_initial) value_ = static_cast<double>(controls_.initial_value);
  if (count_ > 0) {
    enter(0);
  } else {
    elapsed_ = 0;
    length_ = 0;
    state_ = MsegState::Complete;
  }
}

// Unlike the reset flag in tick(), this also forgets the gate, trigger and reset levels, so a gate
// still high at the next tick counts as a rise.
template <typename T, typename Curve>
void MsegEngineOf<T, Curve>::reset() noexcept {
  start_ = 0.0;
  target_ = 0.0;
  curve_ = Curve{};
  value_ = static_cast<double>(controls_.initial_value);
  elapsed_ = 0;
  length_ = 0;
  state_ = MsegState::Idle;
  index_ = 0;
  gate_was_high_ = false;
  trigger_was_high_ = false;
  reset_was_high_ = false;
  released_ = false;
}

template <typename T, typename Curve>
MsegFrame MsegEngineOf<T, Curve>::tick(MsegFlags flags) noexcept {
  const bool gate = (flags.bits & MsegFlags::kGate) != 0;
  const bool trigger = (flags.bits & MsegFlags::kTrigger) != 0;
  const bool reset = (flags.bits & MsegFlags::kReset) != 0;
  const bool hold = (flags.bits & MsegFlags::kHold) != 0;
  const bool start = (gate && !gate_was_high_) || (trigger && !trigger_was_high_);
  const bool falling = !gate && gate_was_high_;
  const bool reset_rise = reset && !reset_was_high_;
  gate_was_high_ = gate;
  trigger_was_high_ = trigger;
  reset_was_high_ = reset;

  MsegFrame frame;
  // Reset wins over a start in the same frame. The gate level is already stored, so a gate that
  // rose with the reset starts nothing until it falls and rises again.
  if (reset_rise) {
    value_ = static_cast<double>(controls_.initial_value);
    state_ = MsegState::Idle;
    elapsed_ = 0;
    length_ = 0;
    curve_ = Curve{};
    released_ = false;
  } else {
    if (start) {
      if (controls_.restart_from_initial) value_ = static_cast<double>(controls_.initial_value);
      released_ = false;
      if (count_ > 0) {
        enter(0);
      } else {
        state_ = MsegState::Complete;
      }
    } else if (falling) {
      gate_fall();
    }
    // The hold flag stops time: a start or release above still takes effect, but no segment is
    // passed and no frame is counted.
    if (!hold) {
      settle(frame);
      if (state_ == MsegState::Running) {
        ++elapsed_;
        advance_curve();
        // A segment of 480 frames ends on its 480th step, exactly at the target; settling again
        // lets zero-length segments behind it finish in the same frame.
        if (elapsed_ >= length_) {
          value_ = static_cast<double>(segments_[index_].target);
          frame.segment_end = true;
          end_segment(index_, frame);
          settle(frame);
        }
      }
    }
  }

  const bool live = state_ == MsegState::Running || state_ == MsegState::Holding ||
                    state_ == MsegState::BlockedLoop;
  frame.value = value_;
  frame.active = live;
  frame.complete = state_ == MsegState::Complete;
  frame.blocked_loop = state_ == MsegState::BlockedLoop;
  frame.in_segment = live;
  frame.segment = live ? index_ : 0;
  switch (state_) {
    case MsegState::Running:
      frame.phase =
          length_ == 0
              ? 0.0
              : std::min(static_cast<double>(elapsed_) / static_cast<double>(length_), 1.0);
      break;
    case MsegState::Holding:
    case MsegState::Complete:
      frame.phase = 1.0;
      break;
    default:
      frame.phase = 0.0;
  }
  return frame;
}

template <typename T, typename Curve>
void MsegEngineOf<T, Curve>::set_controls(const Controls& controls) noexcept {
  const Controls s = sanitized(controls);
  if (s == controls_) return;
  const bool rescaled = s.time_scale != controls_.time_scale;
  controls_ = s;
  // Elapsed frames are kept: doubling the scale at 100 of 480 frames leaves 860 of 960. If the new
  // length is already used up, the next settle() ends the segment at its target.
  if (state_ == MsegState::Running && rescaled) {
    length_ = segment_length(index_);
    plan();
  } else if (state_ == MsegState::BlockedLoop) {
    enter(index_);
  }
}

// Returns false only for an index out of range. Setting equal values leaves a running curve
// undisturbed.
template <typename T, typename Curve>
bool MsegEngineOf<T, Curve>::set_segment(std::size_t index, const Segment& segment) noexcept {
  if (index >= count_) return false;
  const Segment s = sanitized_segment(segment);
  if (s == segments_[index]) return true;
  const bool retargeted = s.target != segments_[index].target;
  segments_[index] = s;
  if (state_ == MsegState::BlockedLoop) {
    enter(index_);
  } else if (state_ == MsegState::Holding && index_ == index && retargeted) {
    // The held value travels to the new target over the segment's full length and is held there
    // again if the hold still applies.
    state_ = MsegState::Running;
    elapsed_ = 0;
    length_ = segment_length(index);
    plan();
  } else if (state_ == MsegState::Running && index_ == index) {
    length_ = segment_length(index);
    plan();
  }
  return true;
}

// Copies the segments and controls along with the running state; only the segment counts must
// already agree.
template <typename T, typename Curve>
void MsegEngineOf<T, Curve>::copy_from_checkpoint(const MsegEngineOf& other) noexcept {
  if (other.count_ != count_)
    invariant_failure("function engine checkpoint with another segment count");
  *this = other;
}

template class MsegEngineOf<float, MsegKahanCurve>;
template class MsegEngineOf<double, MsegCurve>;

}  // namespace synth
