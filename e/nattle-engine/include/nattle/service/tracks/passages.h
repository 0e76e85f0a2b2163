#pragma once
// Passages: the short stretches (at most 8 s) of a track that the engine plays,
// measures and compares instead of the whole track. Finding them in the
// momentary loudness, choosing the listening passage, reading one frame by
// frame, and the processed passage report with its equal-loudness comparison.

#include <array>
#include <atomic>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "fx/mixbus/mix_chain.h"
#include "fx/mixbus/patch.h"
#include "nattle/service/tracks/track_analysis.h"

namespace nattle {

// A saved passage of the project: fractions 0..1 of the track, LUFS.
struct Passage {
  float start = 0.0f;
  float end = 0.0f;
  float loudness = 0.0f;
};

// start >= 0, end <= 1, finite loudness and at least 0.4 s long. [any thread]
bool passage_usable(const Passage& passage, std::uint64_t frames, std::uint32_t rate) noexcept;

struct FoundPassages {
  std::optional<PassageCandidate> quiet;
  std::optional<PassageCandidate> loud;
};

// Windows of 1.6..8 s over one momentary value per 100 ms block; nothing for
// tracks under 2 s or a non-finite loudness. [any thread]
FoundPassages find_passages(const std::vector<float>& momentary, float duration_s, float loudness);

using FrameBlock = std::vector<fx::mixbus::StereoFrame>;
using SharedFrameBlock = std::shared_ptr<const FrameBlock>;

// A readable stretch of stereo frames: a slice of a track, or captured 100 ms blocks.
struct PassageSource {
  struct TrackSlice {
    SharedTrack track;
    std::uint64_t first = 0;
    float start = 0.0f, end = 0.0f, loudness = 0.0f;
  };
  struct Captured {
    std::vector<SharedFrameBlock> blocks;
    std::uint64_t block_frames = 0;
  };

  std::optional<TrackSlice> slice;  // else captured
  Captured captured;
  std::uint64_t length = 0;  // frames
  std::uint32_t rate = 0;

  // Frame i of the stretch; silence past its end. [any thread]
  fx::mixbus::StereoFrame frame_at(std::uint64_t i) const noexcept;
};

// The slice of a usable passage, at most 8 s; a longer passage's end is
// rewritten to the slice's end. [any thread]
std::optional<PassageSource> passage_source_for(const SharedTrack& track, Passage& passage);
// The listening passage: a usable saved one, else the analysis's loud passage,
// else up to 8 s centred on the loudest overview bin. [any thread]
PassageSource choose_passage(const SharedTrack& track, const TrackAnalysis& analysis,
                             const std::optional<Passage>& saved);
// Captured blocks of rate / 10 frames each; nothing for an empty list or a
// block of another size. [any thread]
std::optional<PassageSource> captured_source(std::uint32_t rate,
                                             std::vector<SharedFrameBlock> blocks);

struct PassageReport {
  fx::mixbus::MeterReading meters;
  std::array<float, 360> envelope{};               // linear peak per 1/360 of the passage
  std::array<float, kTonalGroups> range_levels{};  // dB
};

// The request a report belongs to: it is stale once `generation` moves on.
struct ReportGuard {
  const std::atomic<std::uint64_t>* generation = nullptr;
  std::uint64_t expected = 0;
};

// The passage through a chain with `patch`, measured. Invalid for an unclean
// patch or an empty source; Cancelled when the request went stale. [worker]
std::expected<PassageReport, FailureKind> render_passage_report(const PassageSource& source,
                                                                const fx::mixbus::Patch& patch,
                                                                ReportGuard guard);

// Per range, dB: how the second report's tone differs from the first's once the
// loudness difference is removed; absent for ranges 55 dB under their loudness
// or when either report is at -70 LUFS or quieter. [any thread]
std::array<std::optional<float>, kTonalGroups> tone_at_equal_loudness(const PassageReport& first,
                                                                      const PassageReport& second);

}  // namespace nattle
