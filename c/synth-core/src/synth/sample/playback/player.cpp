#include <algorithm>
#include <cmath>
#include <numbers>

#include "synth/numeric.h"
#include "synth/sample_playback.h"

namespace synth {
namespace {

// x mod m made non-negative.
double positive_remainder(double x, double m) noexcept {
  double r = std::fmod(x, m);
  if (r < 0.0) r += m;
  if (r >= m) r = 0.0;
  return r;
}

// A loop's region [s, e) and its overlap y in frames.
struct LoopEnds {
  double s;
  double e;
  double y;
};

// Within the overlap before the loop's end (or after its start when playing backwards),
// the frame is blended with its partner across the seam, by a raised cosine or a line as
// the overlap shape gives (1 = cosine). [audio thread]
void blend_loop_overlap(const PreparedLevels& levels, const SamplePlaybackControls& controls,
                        const LoopEnds& ends, double cursor, double r, double offset,
                        const StereoFrame& first, PlaybackStep& result) noexcept {
  const auto [s, e, y] = ends;
  double partner = 0.0;
  double t = -1.0;
  if (r >= 0.0 && cursor >= e - y) {
    partner = s + (cursor - (e - y));
    t = (cursor - (e - y)) / y;
  } else if (r < 0.0 && cursor < s + y) {
    partner = (e - y) + (cursor - s);
    t = (s + y - cursor) / y;
  }
  if (t < 0.0) return;
  const double c = std::isfinite(controls.overlap_shape)
                       ? std::clamp(static_cast<double>(controls.overlap_shape), 0.0, 1.0)
                       : 1.0;
  const double w = c * (0.5 - 0.5 * std::cos(std::numbers::pi * t)) + (1.0 - c) * t;
  const StereoFrame second = levels.read(partner + offset, r);
  result.left = static_cast<float>((1.0 - w) * first.left + w * second.left);
  result.right = static_cast<float>((1.0 - w) * first.right + w * second.right);
}

}  // namespace

SamplePlayback::SamplePlayback(std::shared_ptr<const PreparedLevels> levels, double engine_rate)
    : levels_(std::move(levels)) {
  if (levels_ == nullptr || levels_->source == nullptr) {
    invariant_failure("sample playback without a prepared sample");
  }
  frames_ = std::max<std::size_t>(levels_->source->frames(), 1);
  sample_rate_ = static_cast<double>(levels_->source->sample_rate);
  s_ = 0;
  e_ = frames_;
  speed_scale_ = sample_rate_ / clamp_engine_rate(engine_rate);
}

void SamplePlayback::reset() noexcept {
  s_ = 0;
  e_ = frames_;
  cursor_ = 0.0;
  travel_ = 0.0;
  mode_ = 0;
  started_ = false;
  finished_ = false;
  pending_start_ = false;
  previous_gate_ = false;
  previous_trigger_ = false;
}

// A launch on a trigger or gate edge (a gate only restarts when the controls ask for it
// or nothing started yet); otherwise a changed region or mode keeps the cursor inside the
// new region, and a ping-pong on its way back keeps its direction. [audio thread]
void SamplePlayback::follow_edges_and_region(const SamplePlaybackControls& controls,
                                             const SampleRegion& region, std::uint8_t mode,
                                             double r, bool gate, bool trigger) noexcept {
  const double s = static_cast<double>(region.s);
  const double e = static_cast<double>(region.e);
  const bool trigger_edge = trigger && !previous_trigger_;
  const bool gate_edge = (gate && !previous_gate_) || pending_start_;
  const bool launch = trigger_edge || (gate_edge && (controls.restart_on_note || !started_));
  previous_gate_ = gate;
  previous_trigger_ = trigger;
  pending_start_ = false;

  if (launch) {
    double u = std::isfinite(controls.note_start)
                   ? std::clamp(static_cast<double>(controls.note_start), 0.0, 1.0)
                   : 0.0;
    if (r < 0.0) u = 1.0 - u;
    cursor_ = s + (e - s - 1.0) * u;
    travel_ = cursor_ - s;
    started_ = true;
    finished_ = false;
  } else if (region.s != s_ || region.e != e_ || mode != mode_) {
    const double old_span = static_cast<double>(e_) - static_cast<double>(s_) - 1.0;
    const bool returning = mode_ == 2 && travel_ > old_span;
    cursor_ = std::clamp(cursor_, s, e - 1.0);
    travel_ = returning ? 2.0 * (e - s - 1.0) - (cursor_ - s) : cursor_ - s;
  }
  s_ = region.s;
  e_ = region.e;
  mode_ = mode;
}

// The cursor moved by r frames: a one-shot finishes outside the region, a loop wraps
// into its part past the overlap y, a ping-pong folds its travel. [audio thread]
void SamplePlayback::advance(std::uint8_t mode, double r, double s, double e, double y) noexcept {
  const double span = e - s - 1.0;
  switch (mode) {
    case 0:
      cursor_ += r;
      if (cursor_ < s || cursor_ >= e) finished_ = true;
      travel_ = cursor_ - s;
      break;
    case 1: {
      const double next = cursor_ + r;
      const double loop = e - s - y;
      if (next >= e) {
        cursor_ = s + y + positive_remainder(next - e, loop);
      } else if (next < s) {
        cursor_ = (e - y) - positive_remainder(s - next, loop);
        if (cursor_ == e) cursor_ = s;
      } else {
        cursor_ = next;
      }
      travel_ = cursor_ - s;
      break;
    }
    default:
      if (span == 0.0) {
        cursor_ = s;
        travel_ = 0.0;
      } else {
        const double period = 2.0 * span;
        travel_ += r;
        if (!(travel_ >= 0.0 && travel_ < period)) travel_ = positive_remainder(travel_, period);
        cursor_ = travel_ <= span ? s + travel_ : s + period - travel_;
      }
      break;
  }
}

PlaybackStep SamplePlayback::step(const SamplePlaybackControls& controls, double speed,
                                  float displacement, bool gate, bool trigger) noexcept {
  const SampleRegion region = SampleRegion::of(controls.region_start, controls.region_end, frames_);
  const std::uint8_t mode = controls.mode > 2 ? 2 : controls.mode;
  const double r =
      std::isfinite(speed) ? std::clamp(speed, -1000000.0, 1000000.0) * speed_scale_ : 0.0;
  const double s = static_cast<double>(region.s);
  const double e = static_cast<double>(region.e);
  follow_edges_and_region(controls, region, mode, r, gate, trigger);

  PlaybackStep result;
  result.cursor = cursor_;
  result.finished = finished_;
  if (!started_ || finished_) return result;

  const double span = e - s - 1.0;
  const double overlap_ms =
      std::isfinite(controls.loop_overlap)
          ? std::clamp(static_cast<double>(controls.loop_overlap), 0.0, 2000.0)
          : 0.0;
  const double y = std::min(0.5 * (e - s), sample_rate_ * overlap_ms / 1000.0);
  const double d =
      std::isfinite(displacement) ? std::clamp(static_cast<double>(displacement), -4.0, 4.0) : 0.0;
  const PreparedLevels& levels = *levels_;
  const StereoFrame first = levels.read(cursor_ + d * span, r);
  result.left = first.left;
  result.right = first.right;
  if (mode == 1 && y > 0.0) {
    const LoopEnds ends{s, e, y};
    blend_loop_overlap(levels, controls, ends, cursor_, r, d * span, first, result);
  }

  if (controls.frozen) return result;
  advance(mode, r, s, e, y);
  return result;
}

}  // namespace synth
