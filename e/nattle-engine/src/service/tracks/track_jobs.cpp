/*
 * Runs whole tracks through the mix chain, frame by frame. render_track keeps the output as a new
 * track, while match_loudness keeps only the meter readings and repeats the run with an adjusted
 * gain until the loudness is near a target. Both feed silence after the last frame to flush the
 * chain's latency, and both stop when report_progress says the job was cancelled.
 */
#include "nattle/service/tracks/track_jobs.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace nattle {

namespace {

using fx::mixbus::kChainLatency;
using fx::mixbus::MixChain;
using fx::mixbus::Patch;
using fx::mixbus::StereoFrame;

constexpr std::uint64_t kReportFrames = 4096;
// render_track moves the progress from 0 to this value and never to 1.
constexpr float kRenderShare = 0.88f;

// Returns silence past the end, which is what flushes the last kChainLatency output frames.
StereoFrame frame_at(const TrackAudio& track, std::uint64_t i) noexcept {
  return i < track.frames() ? StereoFrame{track.left(i), track.right(i)} : StereoFrame{};
}

float floored(float lufs) noexcept {
  // The comparison is false for NaN, so NaN becomes -120 as well.
  return lufs >= -120.0f ? lufs : -120.0f;
}

}  // namespace

std::expected<RenderedTrack, FailureKind> render_track(const TrackAudio& track, const Patch& patch,
                                                       ProgressCell& cell,
                                                       ProgressThrottle& throttle) {
  if (!patch.is_clean()) return std::unexpected(FailureKind::Invalid);
  auto chain = MixChain::create(static_cast<double>(track.rate()), patch);
  std::vector<float> out;
  out.reserve(track.sample_count());
  const std::uint64_t total = track.frames() + kChainLatency;
  for (std::uint64_t i = 0; i < total; ++i) {
    if (i % kReportFrames == 0) {
      const double f = kRenderShare * static_cast<double>(i) / static_cast<double>(total);
      if (report_progress(cell, throttle, static_cast<float>(std::min(1.0, f))))
        return std::unexpected(FailureKind::Cancelled);
    }
    const bool past_latency = i >= kChainLatency;
    const StereoFrame y = chain->process(frame_at(track, i), past_latency);
    // The first kChainLatency outputs precede the track's first frame. Dropping them keeps the
    // result aligned with the input and equally long.
    if (past_latency) {
      out.push_back(y.left);
      out.push_back(y.right);
    }
  }
  if (report_progress(cell, throttle, kRenderShare)) return std::unexpected(FailureKind::Cancelled);
  const auto reading = chain->finish_meters();
  // create checks every sample again, so a render that produced a NaN or infinity fails here as
  // Invalid.
  auto rendered = TrackAudio::create(track.rate(), std::move(out));
  if (!rendered) return std::unexpected(rendered.error());
  return RenderedTrack{std::move(*rendered), reading};
}

// Makes up to four full passes and returns the one closest to the target, with the patch, reading
// and curve that belong together. The result can still miss the target when the gain reaches its
// ceiling.
std::expected<LoudnessMatch, FailureKind> match_loudness(const TrackAudio& track,
                                                         const Patch& patch, float target,
                                                         ProgressCell& cell,
                                                         ProgressThrottle& throttle) {
  using fx::mixbus::kAmount;
  using fx::mixbus::kBypass;
  using fx::mixbus::kGain;
  using fx::mixbus::kLimiterEnabled;
  // Written so that a NaN target or Amount fails too.
  if (!patch.is_clean() || !(target >= -32.0f && target <= -6.0f) || patch.param(kBypass) != 0.0f ||
      !(patch.param(kAmount) >= 10.0f))
    return std::unexpected(FailureKind::Invalid);

  Patch working = patch;
  working.set_param(kLimiterEnabled, 1.0f);
  // The search may add at most 9 dB to the gain the patch came with.
  const float ceiling = working.param(kGain) + 9.0f;
  const std::uint64_t frames = track.frames();
  const std::uint64_t block = (track.rate() + 5) / 10;
  const std::uint64_t blocks = frames / block;
  // Thins the curve to at most 768 points. For 180 s at 48 kHz, 1800 blocks give a stride of 3
  // blocks, so one point every 0.3 s.
  const std::uint64_t stride = block * std::max<std::uint64_t>(1, (blocks + 767) / 768);
  const std::uint64_t total = frames + kChainLatency;
  // The step at which the last frame of the first full block leaves the chain.
  const std::uint64_t first_point = block + kChainLatency - 1;

  LoudnessMatch best;
  best.target = target;
  float best_distance = std::numeric_limits<float>::infinity();
  for (unsigned pass = 0; pass < 4; ++pass) {
    auto chain = MixChain::create(static_cast<double>(track.rate()), working);
    std::vector<LoudnessPoint> curve;
    for (std::uint64_t i = 0; i < total; ++i) {
      if (i % kReportFrames == 0) {
        const double f = (pass + static_cast<double>(i) / static_cast<double>(total)) * 0.25;
        if (report_progress(cell, throttle, static_cast<float>(std::min(1.0, f))))
          return std::unexpected(FailureKind::Cancelled);
      }
      chain->process(frame_at(track, i), i >= kChainLatency);
      if (i >= first_point && (i - first_point) % stride == 0) {
        const auto r = chain->meter_reading();
        curve.push_back({floored(r[fx::mixbus::kMomentary]), floored(r[fx::mixbus::kShortTerm])});
      }
    }
    const auto reading = chain->finish_meters();
    const float loudness = reading[fx::mixbus::kIntegrated];
    // A pass this quiet, or a NaN reading, gives no usable distance to correct by.
    if (!(loudness > -70.0f)) return std::unexpected(FailureKind::Invalid);
    const float d = target - loudness;
    // A pass that came no closer ends the search, and best still holds the earlier one.
    if (std::fabs(d) >= best_distance) break;
    best.reading = reading;
    // Saved before the gain changes below, so that the patch matches its reading.
    best.patch = working;
    best.curve = std::move(curve);
    best_distance = std::fabs(d);

    const float previous = working.param(kGain);
    // A smaller Amount needs a larger step: 3 dB short at an Amount of 50 adds 6 dB. The check for
    // at least 10 limits the factor to ten.
    float candidate = previous + d * 100.0f / working.param(kAmount);
    if (!(candidate <= ceiling)) candidate = ceiling;  // NaN too
    working.set_param(kGain, candidate);
    // Compares the gain as the patch now holds it, so another pass is not spent on a setting that
    // barely moved.
    if (std::fabs(d) < 0.12f || std::fabs(working.param(kGain) - previous) < 0.01f) break;
  }
  if (report_progress(cell, throttle, 1.0f)) return std::unexpected(FailureKind::Cancelled);
  return best;
}

}  // namespace nattle
