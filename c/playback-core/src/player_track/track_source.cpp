/*
 * Reads a stereo frame at a fractional position from any kind of track source. read_track_frame
 * picks the source kind, then interpolates linearly between neighbouring frames; read_layout_frame
 * turns the stored channel layout into left and right. Positions outside the track and data that
 * isn't available give silence. The remaining functions prepare split planes and wrap them as
 * sources.
 */
#include "playback/track_source.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "base/invariant.h"
#include "base/saturate.h"
#include "playback/playback_frames.h"

namespace playback {

namespace {

bool readable(double x) {
  return std::isfinite(x) && x >= 0.0;
}  // -0.0 >= 0.0

float read_plane(const std::vector<float>& plane, double x) {
  const std::size_t n = plane.size();
  if (n == 0 || !readable(x) || x >= static_cast<double>(n)) return 0.0f;
  const std::size_t i = std::min(static_cast<std::size_t>(std::floor(x)), n - 1);
  // On the last sample both indexes are equal, so the final value is held. Elsewhere x = 2.25
  // gives 0.75 of sample 2 plus 0.25 of sample 3.
  const std::size_t j = std::min(i + 1, n - 1);
  const float f = static_cast<float>(x - static_cast<double>(i));
  return (1.0f - f) * plane[i] + f * plane[j];
}

StereoFrame read_block(const SourceLayout& layout, std::span<const float> samples,
                       std::uint64_t frames, double x) {
  if (frames == 0 || !readable(x) || x >= static_cast<double>(frames)) return {};
  const double fl = std::floor(x);
  const std::uint64_t c = std::min(static_cast<std::uint64_t>(fl), frames - 1);
  const StereoFrame a = read_layout_frame(layout, samples, c);
  // The last frame has no successor, so it is returned without interpolation; reading c + 1 would
  // go past the track.
  if (fl >= static_cast<double>(frames - 1)) return a;
  const StereoFrame b = read_layout_frame(layout, samples, c + 1);
  const float t = static_cast<float>(x - static_cast<double>(c));
  return {a.left + t * (b.left - a.left), a.right + t * (b.right - a.right)};
}

}  // namespace

std::uint64_t track_length(const TrackSource& source) noexcept {
  struct {
    // The left plane stands for both, since prepare_split_planes trims them to equal length.
    std::uint64_t operator()(const SplitPlanes& s) const { return s.left.size(); }
    std::uint64_t operator()(const PagedSource& s) const { return s.length; }
    std::uint64_t operator()(const DirectSource& s) const { return s.frames; }
    std::uint64_t operator()(const SharedSource& s) const { return s.frames; }
  } visitor;
  return std::visit(visitor, source);
}

bool is_paged(const TrackSource& source) noexcept {
  return std::holds_alternative<PagedSource>(source);
}

StereoFrame read_layout_frame(const SourceLayout& layout, std::span<const float> s,
                              std::uint64_t i) noexcept {
  auto at = [&](std::uint64_t index) {
    // A layout that doesn't match its block is treated as a broken invariant, not as silence.
    if (index >= s.size()) base::fail_invariant("track layout does not fit its sample block");
    return s[index];
  };
  switch (layout.kind) {
    case SourceLayout::Kind::MonoSamples: {
      const float v = at(i);
      return {v, v};
    }
    case SourceLayout::Kind::StereoInterleaved: return {at(2 * i), at(2 * i + 1)};
    // plane_stride is the distance between the starts of two planes, which may exceed the frame
    // count.
    case SourceLayout::Kind::StereoPlanar: return {at(i), at(i + layout.plane_stride)};
    case SourceLayout::Kind::MultiInterleaved:
    case SourceLayout::Kind::MultiPlanar: {
      const std::uint64_t k = layout.channels;
      if (k == 0) return {};
      float left = 0.0f, right = 0.0f;
      const bool planar = layout.kind == SourceLayout::Kind::MultiPlanar;
      // Even channels are summed into left and odd ones into right, then scaled. With 6 channels,
      // left gets 0, 2 and 4; planar data steps by plane_stride, interleaved data by one sample.
      for (std::uint64_t c = 0; c < k; ++c) {
        const float v = at(planar ? i + c * layout.plane_stride : i * k + c);
        (c % 2 == 0 ? left : right) += v;
      }
      return {left * layout.left_scale, right * layout.right_scale};
    }
  }
  return {};
}

StereoFrame read_track_frame(const TrackSource& source, double x) noexcept {
  if (const auto* split = std::get_if<SplitPlanes>(&source))
    return {read_plane(split->left, x), read_plane(split->right, x)};
  if (const auto* paged = std::get_if<PagedSource>(&source)) {
    const std::uint64_t h = base::saturating_floor<std::uint64_t>(x);
    // Checked before the lookup; it also ensures that length - 1 below can't wrap for an empty
    // track.
    if (h >= paged->length || !paged->pages) return {};
    const auto a = paged->pages->lookup_frame(h);
    if (!a) return {};
    const double frac = x - std::trunc(x);
    // A whole position needs no neighbour, which avoids a second lookup that might touch another
    // page.
    if (frac == 0.0) return *a;
    // The neighbour may lie in the next page. If that page is absent, the first frame is held
    // rather than blended towards silence.
    const auto b = paged->pages->lookup_frame(std::min(h + 1, paged->length - 1));
    if (!b) return *a;
    const float f = static_cast<float>(frac);
    return {a->left + f * (b->left - a->left), a->right + f * (b->right - a->right)};
  }
  if (const auto* direct = std::get_if<DirectSource>(&source)) {
    if (!direct->samples) return {};
    return read_block(direct->layout, *direct->samples, direct->frames, x);
  }
  const auto& shared = std::get<SharedSource>(source);
  if (!shared.block) return {};
  // The block is fetched anew for each frame, so the read uses whichever one is current at that
  // moment.
  return read_block(shared.layout, shared.block->current_block(), shared.frames, x);
}

// On success the source bytes move into the result along with the planes, so they live as long as
// the track does.
std::expected<SplitPlanes, resample::ResampleError> prepare_split_planes(
    const pcm::AudioBuffer& source, std::uint32_t output_rate, std::vector<std::uint8_t> bytes) {
  auto frames = prepare_playback_frames(source, output_rate);
  if (!frames) return std::unexpected(frames.error());  // `bytes` is released here
  // Both planes are cut to the shorter one, so a single length is valid for either.
  const std::size_t n = std::min(frames->left.size(), frames->right.size());
  frames->left.resize(n);
  frames->right.resize(n);
  return SplitPlanes{std::move(frames->left), std::move(frames->right), std::move(bytes)};
}

std::vector<TrackSource> wrap_split_plane_tracks(std::vector<SplitPlanes> planes) {
  std::vector<TrackSource> tracks;
  tracks.reserve(planes.size());
  for (auto& p : planes) tracks.emplace_back(std::move(p));
  return tracks;
}

}  // namespace playback
