// Waveform overview points and their zoom-level pyramid.

#include <algorithm>
#include <cmath>

#include "base/saturate.h"
#include "tamblin/waveform_overview.h"

namespace tamblin {
namespace {

constexpr std::uint64_t kMinPoints = 640;
constexpr std::uint64_t kMaxPoints = 16384;
// The limits above take over at both ends: audio under 7,680 ms (640 × 12) still asks for 640
// points, and from 196,608 ms (16384 × 12) on the count stays at 16384.
constexpr std::uint64_t kMsPerPoint = 12;
constexpr float kDefaultSpacingMs = 12.0f;

std::uint64_t frames_of(std::uint64_t samples, std::uint64_t channels) {
  return channels == 0 ? 0 : samples / channels;
}

// The lower of two values where NaN loses to a number.
float lower(float a, float b) {
  if (std::isnan(a)) return b;
  if (std::isnan(b)) return a;
  return b < a ? b : a;
}
// Mirrors lower: the result is NaN only if both values are.
float higher(float a, float b) {
  if (std::isnan(a)) return b;
  if (std::isnan(b)) return a;
  return b > a ? b : a;
}

}  // namespace

std::uint64_t overview_point_count(const pcm::AudioBuffer& audio) noexcept {
  if (audio.sample_rate == 0) return kMinPoints;
  const std::uint64_t frames = frames_of(audio.samples.size(), audio.channels());
  const double ms = static_cast<double>(frames) / static_cast<double>(audio.sample_rate) * 1000.0;
  const std::uint64_t points = base::saturating_cast<std::uint64_t>(ms) / kMsPerPoint;
  return std::clamp(points, kMinPoints, kMaxPoints);
}

// Bucket i of n covers the frames from i * frames / n up to the start of bucket i + 1, so
// neighbours meet without gap or overlap while n is at most the frame count. Ten frames in four
// buckets start at 0, 2, 5 and 7. Both c and n must be nonzero, as both are divisors.
WaveformPoint waveform_point(std::span<const float> interleaved, std::uint64_t i, std::uint64_t n,
                             std::uint64_t c, std::uint32_t sample_rate) noexcept {
  const std::uint64_t frames = interleaved.size() / c;
  // 128-bit products: i * frames cannot overflow for any buffer that fits memory,
  // but the arithmetic is cheap enough to make it impossible.
  const auto b = static_cast<std::uint64_t>(static_cast<unsigned __int128>(i) * frames / n);
  // At least one frame per bucket, even where rounding makes both bounds equal.
  const auto e = std::max(
      static_cast<std::uint64_t>(static_cast<unsigned __int128>(i + 1) * frames / n), b + 1);
  const std::uint64_t end_sample = std::min<std::uint64_t>(e * c, interleaved.size());
  std::uint64_t k = 0;
  float sum_squares = 0.0f;
  float lo = 0.0f;
  float hi = 0.0f;
  for (std::uint64_t s = b * c; s < end_sample; ++s) {
    const float x = interleaved[s];
    // NaN and infinite samples are left out of k too, so they do not dilute the rms.
    if (!std::isfinite(x)) continue;
    const float y = std::clamp(x, -1.0f, 1.0f);
    // The first usable sample seeds both bounds; starting from 0 would report a minimum of 0 for a
    // bucket holding only positive samples.
    if (k == 0) {
      lo = hi = y;
    } else {
      lo = std::min(lo, y);
      hi = std::max(hi, y);
    }
    sum_squares += y * y;
    ++k;
  }
  WaveformPoint point;
  // Rounded down to whole milliseconds: frame 529 at 44100 Hz gives 11. A rate of 0 counts as 1 to
  // avoid dividing by zero.
  point.offsetMs = static_cast<std::uint64_t>(static_cast<unsigned __int128>(b) * 1000 /
                                              std::max<std::uint32_t>(sample_rate, 1));
  point.min = lo;
  point.max = hi;
  if (k > 0) point.rms = std::sqrt(sum_squares / static_cast<float>(k));
  return point;
}

std::vector<WaveformPoint> compute_waveform_points(const pcm::AudioBuffer& audio,
                                                   std::uint64_t count) {
  const std::uint64_t c = audio.channels();
  if (c == 0 || count == 0 || audio.samples.size() < c) return {};
  // waveform_point needs interleaved samples. Only planar audio pays for a copy, and the copy must
  // stay in scope as long as the reference below.
  const pcm::AudioBuffer interleaved_copy =
      audio.planar ? audio.to_interleaved() : pcm::AudioBuffer{};
  const std::vector<float>& samples = audio.planar ? interleaved_copy.samples : audio.samples;
  const std::uint64_t frames = samples.size() / c;
  // Short audio gives fewer points than asked for: 100 frames with a count of 640 yield 100
  // points.
  const std::uint64_t buckets = std::max<std::uint64_t>(std::min(count, frames), 1);
  std::vector<WaveformPoint> points;
  points.reserve(buckets);
  for (std::uint64_t i = 0; i < buckets; ++i) {
    points.push_back(waveform_point(samples, i, buckets, c, audio.sample_rate));
  }
  return points;
}

// The last group may be smaller: five points in groups of two give three. A group of 0 is treated
// as 1, since the loop would otherwise not advance.
std::vector<WaveformPoint> merge_overview_points(std::span<const WaveformPoint> points,
                                                 std::uint64_t group) {
  std::vector<WaveformPoint> out;
  if (points.empty()) return out;
  group = std::max<std::uint64_t>(group, 1);
  out.reserve((points.size() + group - 1) / group);
  for (std::size_t start = 0; start < points.size(); start += group) {
    const std::size_t end = std::min<std::size_t>(points.size(), start + group);
    WaveformPoint merged;
    merged.offsetMs = points[start].offsetMs;
    merged.min = points[start].min;
    merged.max = points[start].max;
    float sum_squares = 0.0f;
    std::size_t present = 0;
    for (std::size_t j = start; j < end; ++j) {
      const WaveformPoint& p = points[j];
      // Both ends of each point are compared with both bounds, so a point whose min and max are
      // swapped still widens the range correctly.
      merged.min = lower(lower(merged.min, p.min), p.max);
      merged.max = higher(higher(merged.max, p.min), p.max);
      if (p.rms) {
        sum_squares += *p.rms * *p.rms;
        ++present;
      }
    }
    // Root of the mean square, each point weighing the same: 0.3 and 0.4 give about 0.354. Points
    // without an rms are not in the divisor.
    if (present > 0) merged.rms = std::sqrt(sum_squares / static_cast<float>(present));
    out.push_back(merged);
  }
  return out;
}

OverviewLevels build_overview_levels(WaveformPoints points) {
  if (!points) points = std::make_shared<const std::vector<WaveformPoint>>();
  float spacing = kDefaultSpacingMs;
  // Takes the first pair whose offsets really grow, because offsets in whole milliseconds can
  // repeat on very short audio. Without such a pair the default spacing stands.
  for (std::size_t i = 1; i < points->size(); ++i) {
    const std::uint64_t a = (*points)[i - 1].offsetMs;
    const std::uint64_t b = (*points)[i].offsetMs;
    if (b > a) {
      spacing = static_cast<float>(b - a);
      break;
    }
  }
  auto levels = std::make_shared<std::vector<OverviewLevel>>();
  levels->push_back(OverviewLevel{points, points->size(), 1, spacing});
  // Each level halves the one before, rounding up, until at most 640 points remain: 1500 points
  // give levels of 1500, 750 and 375.
  while (levels->back().count > kMinPoints) {
    const OverviewLevel& last = levels->back();
    auto merged =
        std::make_shared<const std::vector<WaveformPoint>>(merge_overview_points(*last.points, 2));
    // Built in full before the push_back, which may reallocate the vector and leave last dangling.
    OverviewLevel next{merged, merged->size(), last.factor * 2, last.spacingMs * 2.0f};
    levels->push_back(std::move(next));
  }
  return levels;
}

WaveformOverview build_waveform_overview(const pcm::AudioBuffer& audio) {
  auto points = std::make_shared<const std::vector<WaveformPoint>>(
      compute_waveform_points(audio, overview_point_count(audio)));
  // Passes the pointer by copy, so the first level and the overview share one vector of points.
  OverviewLevels levels = build_overview_levels(points);
  return WaveformOverview{std::move(points), std::move(levels)};
}

}  // namespace tamblin
