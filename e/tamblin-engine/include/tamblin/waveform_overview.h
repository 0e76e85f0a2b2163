#pragma once
// The waveform overview of a song (one point per 12 ms, 640 to 16384 points) and
// its pyramid of coarser levels for zooming out (each half as long as the one
// before, until 640 points or fewer remain). Built once per loaded song. [worker]

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "pcm/audio_buffer.h"
#include "tamblin/waveform_point.h"

namespace tamblin {

struct OverviewLevel {
  WaveformPoints points;     // shared with the session ("waveform" is level 0's list)
  std::uint64_t count = 0;   // number of points
  std::uint64_t factor = 1;  // 1 for the full overview, doubled per level
  float spacingMs = 12.0f;   // distance of two points, doubled per level
};

using OverviewLevels = std::shared_ptr<const std::vector<OverviewLevel>>;

struct WaveformOverview {
  WaveformPoints points;
  OverviewLevels levels;  // finest first
};

// Chooses the number of points from the duration, computes them and builds the
// levels. Never fails.
WaveformOverview build_waveform_overview(const pcm::AudioBuffer& audio);

// The number of points build_waveform_overview uses for the buffer.
std::uint64_t overview_point_count(const pcm::AudioBuffer& audio) noexcept;

// `count` points (at most one per frame) over the buffer; empty without channels,
// samples or a requested count. Planar buffers are read in interleaved order.
std::vector<WaveformPoint> compute_waveform_points(const pcm::AudioBuffer& audio,
                                                   std::uint64_t count);

// One point of `point_count` over interleaved samples of `channels` channels:
// frames [i*F/n, max((i+1)*F/n, i*F/n + 1)); non-finite samples skipped, others
// clamped to -1..1. Requires 1 <= point_count <= frames, channels >= 1 and a sample
// rate >= 1. One pass, no allocation. [any thread]
WaveformPoint waveform_point(std::span<const float> interleaved, std::uint64_t point_index,
                             std::uint64_t point_count, std::uint64_t channels,
                             std::uint32_t sample_rate) noexcept;

// Level 0 is `points` itself; further levels merge pairs while more than 640 remain.
OverviewLevels build_overview_levels(WaveformPoints points);

// Merges each run of `group` consecutive points (the last run may be shorter) into
// one: first offset, lowest min, highest max, quadratic mean of the present rms.
std::vector<WaveformPoint> merge_overview_points(std::span<const WaveformPoint> points,
                                                 std::uint64_t group);

}  // namespace tamblin
