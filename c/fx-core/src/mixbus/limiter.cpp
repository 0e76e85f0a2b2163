#include "fx/mixbus/limiter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numbers>
#include <utility>

#include "base/invariant.h"
#include "mixbus/peak/kernels.h"
#include "stage_math.h"

namespace fx::mixbus {
namespace {

constexpr unsigned kWindow = TruePeakPredictor::kWindow;
constexpr unsigned kPhases = TruePeakPredictor::kPhases;
constexpr unsigned kCentre = kWindow / 2;  // tap 64
static_assert(kWindow == peak::kWindow && kPhases == peak::kPhases);

// The predictor's tables. Taps are the outer index so that the eight phases of
// one tap sit side by side and accumulate as independent lanes.
struct PredictorTables {
  alignas(32) peak::Taps taps[kWindow]{};
  // Bound on how far a change between window frames j and j + 1 can move an
  // interpolated point: the largest partial tap sum on that side of the centre.
  std::array<float, kWindow - 1> variation_bound{};
};

double sinc(double x) {
  if (x == 0.0) return 1.0;
  return std::sin(std::numbers::pi * x) / (std::numbers::pi * x);
}

PredictorTables build_tables() {
  std::array<std::array<double, kWindow>, kPhases> c{};
  c[0][kCentre] = 1.0;
  for (unsigned i = 1; i < kPhases; ++i) {
    double sum = 0.0;
    for (unsigned j = 0; j < kWindow; ++j) {
      const double offset = double(j) - double(kCentre);
      c[i][j] = sinc(i / double(kPhases) + offset) * sinc(offset / double(kCentre));
      sum += c[i][j];
    }
    for (double& v : c[i]) v /= sum;
  }

  PredictorTables t;
  for (unsigned i = 0; i < kPhases; ++i) {
    // Every phase's point lies between the two centre frames, with positive
    // weight on each side adding up to 1: that is what lets the centre frames'
    // magnitude stand for the unchanging part of the signal in the bound.
    double left = 0.0, right = 0.0;
    for (unsigned j = 0; j < kCentre; ++j) left += c[i][j];
    for (unsigned j = kCentre; j < kWindow; ++j) right += c[i][j];
    if (!(left >= 0.0 && right >= 0.0 && std::abs(left + right - 1.0) < 1e-6)) {
      base::fail_invariant(
          "limiter predictor: each phase weighs both centre sides, not negatively, adding up to 1");
    }
    for (unsigned j = 0; j < kWindow; ++j) t.taps[j][i] = float(c[i][j]);
  }
  // Summation by parts around the centre frames 63 and 64: a change between
  // frames j and j + 1 left of the centre moves the point by at most the tap
  // sum over 0..j times that change, right of it by the tap sum over
  // j + 1..128. The step between the two centre frames needs no term.
  for (unsigned j = 0; j + 1 < kWindow; ++j) {
    if (j == kCentre - 1) continue;
    double largest = 0.0;
    for (unsigned i = 0; i < kPhases; ++i) {
      double partial = 0.0;
      if (j < kCentre - 1)
        for (unsigned m = 0; m <= j; ++m) partial += c[i][m];
      else
        for (unsigned m = j + 1; m < kWindow; ++m) partial += c[i][m];
      largest = std::max(largest, std::abs(partial));
    }
    t.variation_bound[j] = float(largest);
  }
  return t;
}

const PredictorTables& tables() noexcept {
  static const PredictorTables t = build_tables();
  return t;
}

float sanitized(float v, float lo, float hi, float fallback) {
  if (!std::isfinite(v)) return fallback;
  return detail::clamp_to(v, lo, hi);
}

float db_to_gain(float db) {
  return std::pow(10.0f, db / 20.0f);
}

// The smaller request; a NaN stored value is replaced.
void tighten(float& stored, float request) {
  if (std::isnan(stored) || request < stored) stored = request;
}

}  // namespace

LimiterSettings LimiterSettings::sanitized() const noexcept {
  return {
      mixbus::sanitized(gain_db, -24.0f, 24.0f, 0.0f),
      mixbus::sanitized(ceiling_db, -24.0f, 0.0f, -1.0f),
      mixbus::sanitized(release_ms, 5.0f, 1000.0f, 75.0f),
      mixbus::sanitized(hold_ms, 0.0f, 200.0f, 0.0f),
      mixbus::sanitized(release_adapt, 0.0f, 1.0f, 0.35f),
      mixbus::sanitized(link, 0.0f, 1.0f, 1.0f),
      mixbus::sanitized(release_link, 0.0f, 1.0f, 1.0f),
      mixbus::sanitized(curve, 0.0f, 1.0f, 0.65f),
  };
}

void TruePeakPredictor::reset() noexcept {
  *this = TruePeakPredictor{};
}

PeakPrediction TruePeakPredictor::push(const GainedFrame& frame, unsigned frames_left_in_block,
                                       float threshold) noexcept {
  const unsigned f = frames_left_in_block;
  const float a_left = frame.left - frame.late_left, a_right = frame.right - frame.late_right;
  const float pa_left = previous_.left - previous_.late_left;
  const float pa_right = previous_.right - previous_.late_right;
  float v_left, v_right;
  if (f < kLimiterBlock) {
    v_left = std::abs(a_left - pa_left) + std::abs(frame.late_left - previous_.late_left);
    v_right = std::abs(a_right - pa_right) + std::abs(frame.late_right - previous_.late_right);
  } else {
    // The previous frame's late share and the new frame's early share go with
    // the same boundary.
    v_left = std::abs(frame.late_left) + std::abs(a_left - previous_.late_left) + std::abs(pa_left);
    v_right =
        std::abs(frame.late_right) + std::abs(a_right - previous_.late_right) + std::abs(pa_right);
  }
  previous_ = frame;

  const unsigned p = position_;
  if (left_[p] != 0.0f || right_[p] != 0.0f) --non_silent_;
  if (frame.left != 0.0f || frame.right != 0.0f) ++non_silent_;
  left_[p] = left_[p + kWindow] = frame.left;
  right_[p] = right_[p + kWindow] = frame.right;
  late_left_[p] = late_left_[p + kWindow] = frame.late_left;
  late_right_[p] = late_right_[p + kWindow] = frame.late_right;
  variation_[p] = variation_[p + kWindow] = detail::louder(v_left, v_right);
  position_ = p + 1 == kWindow ? 0 : p + 1;
  if (non_silent_ == 0) return {};

  const unsigned w = position_;  // window frame j is entry w + j, oldest first
  const PredictorTables& t = tables();
  float centre = 0.0f;
  for (unsigned j = kCentre - 1; j <= kCentre; ++j) {
    const float l = std::abs(left_[w + j] - late_left_[w + j]) + std::abs(late_left_[w + j]);
    const float r = std::abs(right_[w + j] - late_right_[w + j]) + std::abs(late_right_[w + j]);
    centre = detail::louder(centre, detail::louder(l, r));
  }
  // Eight interleaved partial sums: the bound carries a margin far above the
  // rounding that their order changes.
  const peak::Kernels& kernels = peak::chosen_kernels();
  float terms[kPhases];
  kernels.variation_terms(t.variation_bound.data(), &variation_[w], terms);
  float bound = 1.00025f * centre;
  for (unsigned i = 0; i < kPhases; ++i) bound += terms[i];
  if (threshold > bound) return {};

  // Per phase (one lane each), the share of each boundary: previous (P),
  // current (C), next (N).
  const peak::WindowView window{&left_[w], &late_left_[w], &right_[w], &late_right_[w],
                                &variation_[w]};
  peak::BoundaryShares s;
  kernels.boundary_shares(t.taps, window, f, s);
  PeakPrediction out;
  for (unsigned i = 0; i < kPhases; ++i) {
    out.peak_left =
        detail::louder(out.peak_left, std::abs(s.previous_left[i]) + std::abs(s.current_left[i]) +
                                          std::abs(s.next_left[i]));
    out.peak_right = detail::louder(
        out.peak_right,
        std::abs(s.previous_right[i]) + std::abs(s.current_right[i]) + std::abs(s.next_right[i]));
    out.affects_previous =
        out.affects_previous || s.previous_left[i] != 0.0f || s.previous_right[i] != 0.0f;
    out.affects_current =
        out.affects_current || s.current_left[i] != 0.0f || s.current_right[i] != 0.0f;
    out.affects_next = out.affects_next || s.next_left[i] != 0.0f || s.next_right[i] != 0.0f;
  }
  return out;
}

Limiter::Limiter(float rate, const LimiterSettings& settings) noexcept
    : settings_(settings.sanitized()),
      rate_(std::isfinite(rate) ? (rate < 1.0f ? 1.0f : rate) : 48000.0f),
      block_ms_(128000.0f / rate_),
      adapt_coef_(1.0f - std::exp(-block_ms_ / 120.0f)),
      makeup_coef_(1.0f - std::exp(-1.0f / (0.006f * rate_))),
      makeup_(db_to_gain(settings_.gain_db)),
      makeup_target_(makeup_),
      threshold_(db_to_gain(settings_.ceiling_db) * 0.98078525f) {
  (void)tables();  // built here, never on the audio thread
  (void)peak::chosen_kernels();
}

void Limiter::set(const LimiterSettings& settings) noexcept {
  const LimiterSettings s = settings.sanitized();
  if (s.gain_db != settings_.gain_db) makeup_target_ = db_to_gain(s.gain_db);
  if (s.ceiling_db != settings_.ceiling_db) threshold_ = db_to_gain(s.ceiling_db) * 0.98078525f;
  settings_ = s;
}

void Limiter::reset() noexcept {
  n_ = 0;
  delay_.fill({});
  delay_ramp_.fill(0.0f);
  slots_.fill({});
  current_ = {1.0f, 1.0f};
  hold_left_ = hold_right_ = 0;
  depth_left_ = depth_right_ = 0.0f;
  applied_gain_ = 1.0f;
  makeup_ = makeup_target_;
  predictor_.reset();
}

void Limiter::compute_boundary(Slot& slot) noexcept {
  const LimiterSettings& s = settings_;
  const float m = detail::at_most(slot.request_left, slot.request_right);
  const float q_left = slot.request_left + (m - slot.request_left) * s.link;
  const float q_right = slot.request_right + (m - slot.request_right) * s.link;
  depth_left_ += ((1.0f - q_left) - depth_left_) * adapt_coef_;
  depth_right_ += ((1.0f - q_right) - depth_right_) * adapt_coef_;

  const double hold_blocks = std::ceil(double(s.hold_ms) / double(block_ms_));
  const std::uint32_t hold = hold_blocks >= 4294967295.0 ? 4294967295u : std::uint32_t(hold_blocks);
  auto next_gain = [&](float g, float q, std::uint32_t& hold_counter, float depth) {
    if (g > q) {
      hold_counter = hold;
      return q;
    }
    if (hold_counter > 0) {
      --hold_counter;
      return g;
    }
    if (q - g < 1e-6f) return q;
    const float release =
        1.0f - std::exp(-block_ms_ / ((1.0f + 4.0f * s.release_adapt * depth) * s.release_ms));
    return g + (q - g) * release;
  };
  const float g_left = current_.left, g_right = current_.right;
  float new_left = next_gain(g_left, q_left, hold_left_, depth_left_);
  float new_right = next_gain(g_right, q_right, hold_right_, depth_right_);

  if (g_left < 1.0f && g_right < 1.0f) {
    // The faster release is slowed toward the slower one.
    auto rise = [](float d) { return d > 0.0f ? d : 0.0f; };  // NaN gives 0
    const float d_left = rise(new_left - g_left), d_right = rise(new_right - g_right);
    const float slower = d_left < d_right ? d_left : d_right;
    new_left -= s.release_link * (d_left - slower);
    new_right -= s.release_link * (d_right - slower);
  }
  slot.gain_left = new_left;
  slot.gain_right = new_right;
  current_ = {new_left, new_right};
}

StereoFrame Limiter::process(StereoFrame in) noexcept {
  const unsigned h = unsigned(n_ % kLimiterBlock);
  const std::uint64_t k = n_ / kLimiterBlock;
  auto slot = [this, k](int offset) -> Slot& {
    return slots_[unsigned((k + std::uint64_t(8 + offset)) % 8)];
  };
  if (h == 0) slot(1) = {};

  // Above a gain of 1 a float step of 1e-7 is below one ulp, so the glide also
  // lands once its step no longer moves the value.
  const float glided = makeup_ + (makeup_target_ - makeup_) * makeup_coef_;
  if (std::abs(makeup_target_ - makeup_) < 1e-7f || glided == makeup_)
    makeup_ = makeup_target_;
  else
    makeup_ = glided;

  const float t = float(h) / float(kLimiterBlock);
  const float r = t + (t * t * t * (10.0f + t * (6.0f * t - 15.0f)) - t) * settings_.curve;

  auto gained = [this](float x) {
    if (!std::isfinite(x)) return 0.0f;
    return detail::clamp_to(x * makeup_, -1e6f, 1e6f);
  };
  const float x_left = gained(in.left), x_right = gained(in.right);
  GainedFrame frame{x_left, x_right, x_left * r, x_right * r};

  const PeakPrediction p = predictor_.push(frame, kLimiterBlock - h, threshold_);
  const float q_left = p.peak_left > threshold_ ? threshold_ / p.peak_left : 1.0f;
  const float q_right = p.peak_right > threshold_ ? threshold_ / p.peak_right : 1.0f;
  auto record = [&](Slot& s) {
    tighten(s.request_left, q_left);
    tighten(s.request_right, q_right);
  };
  if (p.affects_previous) record(slot(-1));
  if (p.affects_current) record(slot(0));
  if (p.affects_next) record(slot(1));

  if (h == kLimiterBlock - 1 && n_ > kLimiterBlock - 1) compute_boundary(slot(-1));

  const unsigned pos = unsigned(n_ % kLimiterLatency);
  std::swap(delay_[pos], frame);
  float ramp = r;
  std::swap(delay_ramp_[pos], ramp);

  StereoFrame out;
  if (n_ >= kLimiterLatency) {
    const Slot& a = slot(-3);
    const Slot& b = slot(-2);
    auto apply = [](float x, float late, float ga, float gb) {
      if (ga == gb) return ga * x;
      return (x - late) * ga + late * gb;
    };
    out.left = apply(frame.left, frame.late_left, a.gain_left, b.gain_left);
    out.right = apply(frame.right, frame.late_right, a.gain_right, b.gain_right);
    auto applied = [ramp](float ga, float gb) { return ga == gb ? ga : ga + (gb - ga) * ramp; };
    applied_gain_ =
        detail::at_most(applied(a.gain_left, b.gain_left), applied(a.gain_right, b.gain_right));
  }
  ++n_;
  return out;
}

}  // namespace fx::mixbus
