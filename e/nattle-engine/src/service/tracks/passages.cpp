/*
 * Turns stretches of a track into short sources of frames and measures how they sound through a
 * mix chain. find_passages scans a loudness series for a loud and a quiet stretch, and
 * choose_passage turns a saved passage, the analysed loud one or a fallback into a PassageSource.
 * captured_source builds the same type from recorded blocks, so render_passage_report can read
 * either kind through frame_at. tone_at_equal_loudness then compares two finished reports.
 */
#include "nattle/service/tracks/passages.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace nattle {

namespace {

using fx::mixbus::StereoFrame;

constexpr std::uint64_t kMaxPassageSeconds = 8;
constexpr std::uint64_t kGuardFrames = 1024;

// IEEE 754 totalOrder on floats: -NaN < -inf < ... < -0 < +0 < ... < +inf < NaN.
std::int32_t order_key(float x) noexcept {
  // Read as integers, negative floats sort backwards, so their lower 31 bits are flipped. That
  // puts -0 at -1, just below +0 at 0.
  const auto bits = std::bit_cast<std::int32_t>(x);
  return bits < 0 ? bits ^ 0x7fffffff : bits;
}
bool total_less(float a, float b) noexcept {
  return order_key(a) < order_key(b);
}

// Round half away from zero, saturating at 0 for negatives (fractions here are >= 0).
std::uint64_t round_frames(float x) noexcept {
  const float r = std::round(x);
  return r > 0.0f ? static_cast<std::uint64_t>(r) : 0;
}

PassageSource track_slice(const SharedTrack& track, std::uint64_t first, std::uint64_t length,
                          float start, float end, float loudness) {
  PassageSource source;
  source.slice = PassageSource::TrackSlice{track, first, start, end, loudness};
  source.length = length;
  source.rate = track->rate();
  return source;
}

// Slice of the fractions [start, end) at most 8 s long; `end` shortened to match.
PassageSource slice_of(const SharedTrack& track, float start, float& end, float loudness) {
  const std::uint64_t frames = track->frames();
  const float e = static_cast<float>(frames);
  // Keeping first at frames - 1 or less leaves room for one frame, and makes first + 1 a valid
  // lower bound for the clamp below. The track must not be empty.
  const std::uint64_t first = std::min(round_frames(start * e), frames - 1);
  const std::uint64_t end_frame = std::clamp(round_frames(end * e), first + 1, frames);
  std::uint64_t length = end_frame - first;
  const std::uint64_t cap = kMaxPassageSeconds * track->rate();
  if (length > cap) {
    length = cap;
    // The caller's end has to follow the cut. In a 20 s track at 48 kHz, fractions 0 to 0.5 give
    // 480000 frames, which are cut to 384000, and end becomes 0.4.
    end = static_cast<float>(first + length) / e;
  }
  return track_slice(track, first, length, start, end, loudness);
}

}  // namespace

bool passage_usable(const Passage& p, std::uint64_t frames, std::uint32_t rate) noexcept {
  // The comparisons are negated so that a NaN start or end is refused as well.
  if (!(p.start >= 0.0f) || !(p.end <= 1.0f) || !std::isfinite(p.loudness) || rate == 0)
    return false;
  const double seconds = static_cast<double>(p.end - p.start) * static_cast<double>(frames) / rate;
  // This also refuses an end before the start, since the length is then negative.
  return seconds >= 0.4;
}

// Expects one momentary value for each tenth of a second. Both results stay empty for a track
// under 2 s, a NaN duration or a loudness that is not finite.
FoundPassages find_passages(const std::vector<float>& momentary, float duration_s, float loudness) {
  FoundPassages found;
  if (!(duration_s >= 2.0f) || !std::isfinite(loudness)) return found;
  // The window is 40 percent of the track, counted in tenths of a second and held between 1.6 s
  // and 8 s. A 10 s track gives 40 values, and anything from 20 s up gives 80.
  const std::size_t n =
      static_cast<std::size_t>(std::clamp(std::lround(4.0f * duration_s), 16L, 80L));
  // A loudness of -14 puts the gate at -30; the floor of -66 takes over once loudness is below
  // -50.
  const float gate = std::max(loudness - 16.0f, -66.0f);

  std::vector<PassageCandidate> candidates;
  for (std::size_t j = 4; j + n <= momentary.size(); j += 2) {
    const auto below = [&](float v) { return v < gate; };  // NaN is not below
    // A passage may not begin or end in a pause, whatever its average is.
    if (below(momentary[j]) || below(momentary[j + n - 1])) continue;
    std::size_t count = 0;
    double sum = 0.0;
    for (std::size_t k = j; k < j + n; ++k) {
      const float v = momentary[k];
      if (below(v)) ++count;
      sum += v > gate ? v : gate;  // NaN counts as the gate
    }
    // Up to a tenth of the window may lie below the gate: with n = 40, four values pass and five
    // do not.
    if (count * 10 > n) continue;
    // Index 4 maps to 0.3 s, so in a 10 s track with n = 40 the first candidate covers the
    // fractions 0.03 to 0.43.
    const float begin_s = static_cast<float>(j - 1) * 0.1f;
    candidates.push_back({begin_s / duration_s,
                          std::min(1.0f, (begin_s + 0.1f * static_cast<float>(n)) / duration_s),
                          static_cast<float>(sum / static_cast<double>(n))});
  }
  for (const auto& c : candidates)  // later wins a tie
    if (!found.loud || !total_less(c.loudness, found.loud->loudness)) found.loud = c;
  if (!found.loud) return found;
  const PassageCandidate loud = *found.loud;
  for (const auto& c : candidates) {  // earlier wins a tie
    // The quiet passage must lie clear of the loud one, though the two may touch. If no candidate
    // does, quiet stays empty.
    if (!(c.end <= loud.start || c.start >= loud.end)) continue;
    if (!found.quiet || total_less(c.loudness, found.quiet->loudness)) found.quiet = c;
  }
  return found;
}

StereoFrame PassageSource::frame_at(std::uint64_t i) const noexcept {
  // Silence past the end is relied on by render_passage_report, which reads beyond length to flush
  // the chain's latency.
  if (i >= length) return {};
  if (slice) {
    const std::uint64_t f = slice->first + i;
    return f < slice->track->frames() ? StereoFrame{slice->track->left(f), slice->track->right(f)}
                                      : StereoFrame{};
  }
  // With blocks of 4800 frames, frame 10000 is frame 400 of block 2. The index stays in range
  // because captured_source sets length to the block count times the block size.
  return (*captured.blocks[i / captured.block_frames])[i % captured.block_frames];
}

std::optional<PassageSource> passage_source_for(const SharedTrack& track, Passage& passage) {
  if (!passage_usable(passage, track->frames(), track->rate())) return std::nullopt;
  // slice_of writes a shortened end straight into the caller's passage, so the passage keeps
  // matching the frames that will be heard.
  return slice_of(track, passage.start, passage.end, passage.loudness);
}

// A usable saved passage comes first, then the analysed loud one, then up to 8 s around the
// loudest overview bin. Shortened ends go to local copies, so neither saved nor analysis changes.
PassageSource choose_passage(const SharedTrack& track, const TrackAnalysis& analysis,
                             const std::optional<Passage>& saved) {
  if (saved && passage_usable(*saved, track->frames(), track->rate())) {
    float end = saved->end;
    return slice_of(track, saved->start, end, saved->loudness);
  }
  if (analysis.loud_passage) {
    float end = analysis.loud_passage->end;
    return slice_of(track, analysis.loud_passage->start, end, analysis.loud_passage->loudness);
  }
  std::size_t loudest = 0;
  for (std::size_t b = 0; b < kOverviewBins; ++b)  // later wins a tie
    if (!total_less(analysis.rms_overview[b], analysis.rms_overview[loudest])) loudest = b;
  const std::uint64_t frames = track->frames();
  const std::uint64_t length = std::min<std::uint64_t>(frames, kMaxPassageSeconds * track->rate());
  const std::uint64_t centre = loudest * frames / kOverviewBins;
  // The test keeps the unsigned subtraction from wrapping when the centre lies near the start.
  std::uint64_t first = centre > length / 2 ? centre - length / 2 : 0;
  // Near the end the slice slides back instead of shrinking. For 2880000 frames at 48 kHz and a
  // centre of 2800000, first drops from 2608000 to 2496000.
  first = std::min(first, frames - length);
  const float e = static_cast<float>(frames);
  return track_slice(track, first, length, static_cast<float>(first) / e,
                     static_cast<float>(first + length) / e, analysis.integrated_loudness);
}

std::optional<PassageSource> captured_source(std::uint32_t rate,
                                             std::vector<SharedFrameBlock> blocks) {
  const std::uint64_t block_frames = rate / 10;
  // A rate under 10 Hz would make empty blocks that no frame index can address.
  if (blocks.empty() || block_frames == 0) return std::nullopt;
  // frame_at finds a block by plain division, so one missing or odd-sized block would shift or
  // break the reads after it.
  for (const auto& b : blocks)
    if (!b || b->size() != block_frames) return std::nullopt;
  PassageSource source;
  // The length has to be taken before blocks is moved away below.
  source.length = blocks.size() * block_frames;
  source.rate = rate;
  source.captured = {std::move(blocks), block_frames};
  return source;
}

std::expected<PassageReport, FailureKind> render_passage_report(const PassageSource& source,
                                                                const fx::mixbus::Patch& patch,
                                                                ReportGuard guard) {
  if (!patch.is_clean() || source.length == 0) return std::unexpected(FailureKind::Invalid);
  const auto stale = [&] {
    // Without a generation counter a render never counts as stale.
    return guard.generation && guard.generation->load(std::memory_order_relaxed) != guard.expected;
  };
  constexpr std::uint64_t kRing = kSpectrumFrames;
  constexpr std::uint64_t kLatency = fx::mixbus::kChainLatency;
  const std::uint64_t length = source.length;
  auto chain = fx::mixbus::MixChain::create(static_cast<double>(source.rate), patch);
  SpectrumAnalyzer analyzer;
  PassageReport report;
  std::vector<StereoFrame> ring(kRing);
  std::vector<float> left(kRing), right(kRing);
  // Long sources get wider hops to limit the number of spectra: 384000 frames give a hop of 8000
  // and 47 windows.
  const std::uint64_t hop = std::max<std::uint64_t>(4096, (length + 47) / 48);
  // v is the output count at which the next window closes. Starting at no more than length
  // guarantees at least one window, so the division by windows at the end is sound.
  std::uint64_t v = std::min(length, kRing);
  std::array<double, kTonalGroups> sums{};
  std::uint64_t windows = 0;

  // Output frame o leaves the chain at step o + kLatency, so the loop runs kLatency steps past the
  // source to collect all length frames.
  for (std::uint64_t j = 0; j < length + kLatency; ++j) {
    if (j % kGuardFrames == 0 && stale()) return std::unexpected(FailureKind::Cancelled);
    const StereoFrame out = chain->process(source.frame_at(j), j >= kLatency);
    if (j < kLatency) continue;
    const std::uint64_t o = j - kLatency;
    float& peak = report.envelope[o * 360 / length];
    const float m = std::max(std::fabs(out.left), std::fabs(out.right));
    if (!(peak >= m)) peak = m;  // a NaN entry is replaced
    ring[o % kRing] = out;
    if (o + 1 != v) continue;
    // The window: the last 8192 output frames, or all v of them centred in zeros.
    std::fill(left.begin(), left.end(), 0.0f);
    std::fill(right.begin(), right.end(), 0.0f);
    const std::uint64_t count = std::min(v, kRing);
    const std::uint64_t pad = (kRing - count) / 2;
    for (std::uint64_t k = 0; k < count; ++k) {
      const StereoFrame f = ring[(v - count + k) % kRing];
      left[pad + k] = f.left;
      right[pad + k] = f.right;
    }
    const SpectrumAnalysis a = analyze_spectrum(analyzer, source.rate, left, right, 0);
    // Levels are averaged as power, since a mean of decibels would underrate the loud windows.
    for (std::size_t r = 0; r < kTonalGroups; ++r) sums[r] += std::pow(10.0, a.tonal[r] / 10.0);
    ++windows;
    v += hop;
  }
  if (stale()) return std::unexpected(FailureKind::Cancelled);
  report.meters = chain->finish_meters();
  for (std::size_t r = 0; r < kTonalGroups; ++r)
    report.range_levels[r] = static_cast<float>(
        10.0 * std::log10(std::max(sums[r] / static_cast<double>(windows), 1e-12)));
  return report;
}

std::array<std::optional<float>, kTonalGroups> tone_at_equal_loudness(const PassageReport& first,
                                                                      const PassageReport& second) {
  std::array<std::optional<float>, kTonalGroups> deltas{};
  const float a = first.meters[fx::mixbus::kIntegrated];
  const float b = second.meters[fx::mixbus::kIntegrated];
  // Without a loudness above -70 on both sides, NaN included, there is nothing to align and every
  // delta stays empty.
  if (!(a > -70.0f) || !(b > -70.0f)) return deltas;
  for (std::size_t r = 0; r < kTonalGroups; ++r)
    if (first.range_levels[r] > a - 55.0f && second.range_levels[r] > b - 55.0f)
      deltas[r] = (second.range_levels[r] - first.range_levels[r]) - (b - a);
  return deltas;
}

}  // namespace nattle
