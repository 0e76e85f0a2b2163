// Rendering a stretch plan: copy windows and WSOLA-stretched windows.
#include <algorithm>
#include <array>
#include <cmath>
#include <new>
#include <optional>
#include <stdexcept>

#include "base/saturate.h"
#include "resample/sinc_interpolator.h"
#include "resample/wsola_render.h"
#include "stretch/gain.h"
#include "stretch/grain_search.h"

namespace resample {

namespace {

class Output {
 public:
  Output(std::vector<float>& s, std::uint64_t frames, std::uint64_t channels, bool planar)
      : s_(s), frames_(frames), channels_(channels), planar_(planar) {}
  void write(std::uint64_t j, StereoFrame f) noexcept {
    if (channels_ == 1) {
      s_[j] = f.left;
    } else if (planar_) {
      s_[j] = f.left;
      s_[j + frames_] = f.right;
    } else {
      s_[2 * j] = f.left;
      s_[2 * j + 1] = f.right;
    }
  }

 private:
  std::vector<float>& s_;
  std::uint64_t frames_, channels_;
  bool planar_;
};

std::uint64_t fade_len(const WsolaProfile& p, const StretchWindow& w) noexcept {
  return std::min(
      {(w.render_end - w.render_start) / 2, (w.source_end - w.source_start) / 2, p.transient_len});
}

// Output frames [a, b) (absolute) of a copy window.
StretchResult<void> render_copy(const WsolaProfile& p, const StretchWindow& w, std::uint64_t a,
                                std::uint64_t b, std::uint64_t out_start,
                                const StretchSourceView& view, Output& out, StretchCancel cancel) {
  const std::uint64_t m = w.render_end - w.render_start;
  const std::uint64_t e = fade_len(p, w);
  for (std::uint64_t r = a; r < b; ++r) {
    if (r % 4096 == 0 && cancel()) return stretch_failure(StretchErrorKind::Cancelled);
    const std::uint64_t i = r - w.render_start;
    StereoFrame f = view.frame(w.source_start + i);
    if (i < e) {
      if (w.fade_in) f = gain_frame(f, smoothstep_ratio(i, e));
    } else if (m - 1 - i < e && w.fade_out) {
      f = gain_frame(f, smoothstep_ratio(m - 1 - i, e));
    }
    out.write(r - out_start, f);
  }
  return {};
}

// Block b's chain of grains (search_grain_block) starts from a nominal position
// three grains before the block, so the chains of two neighbouring blocks agree
// in content but not in phase: crossfading one into the other at the seam
// cancels a steady tone by up to its whole level. Instead the block's first
// grain is matched once more against the previous block's last grain, and the
// whole block is read that many frames later, an offset that falls linearly to
// zero over the block's 24 slots (fractional offsets through the 32-tap sinc
// interpolator). Both grains of every crossfade are read at the same offset, so
// they stay in phase; the block ends on its own chain, so the next seam needs
// nothing older, and a window still equals the same frames of a whole render.
class PlayedGrains {
 public:
  PlayedGrains(const WsolaProfile& p, const StretchSourceView& view, const StretchWindow& w,
               std::uint64_t block, const GrainBlock* previous, const GrainBlock& current)
      : n_(p.window_len), window_(p.window.data()), view_(view), w_(w) {
    const std::uint64_t first = block * kGrainsPerBlock;
    const std::uint64_t last =
        std::min(current.first_grain + current.offsets.size() - 1, first + kGrainsPerBlock - 1);
    block_start_ = first * n_;
    first_grain_ = previous == nullptr ? first : first - 1;
    positions_.reserve(last - first + 2);
    if (previous != nullptr) {
      const std::uint64_t before = previous->offsets[first - 1 - previous->first_grain];
      const std::uint64_t own = current.offsets[first - current.first_grain];
      GrainReference reference;
      reference.copy_from(view, w, before + n_, n_);
      const std::uint64_t lo = std::max(w.source_start, base::saturating_sub(own, p.search_radius));
      const std::uint64_t hi =
          std::min(w.source_end - 1, base::saturating_add(own, p.search_radius));
      const std::uint64_t aligned =
          search_nearest_match(p, view, w, reference, own, lo, hi, kAlignTolerance);
      shift_ = static_cast<double>(aligned) - static_cast<double>(own);
      positions_.push_back(before);
      seam_ = true;
    }
    for (std::uint64_t k = first; k <= last; ++k)
      positions_.push_back(current.offsets[k - current.first_grain]);
  }

  // The grain signal at output offset i (from the window's render_start).
  StereoFrame sample_at(std::uint64_t i) const noexcept {
    const std::uint64_t k = i / n_, j = i % n_;
    const std::uint64_t idx = k - first_grain_;
    const double u =
        static_cast<double>(i - block_start_) / static_cast<double>(kGrainsPerBlock * n_);
    const double offset = shift_ * (1.0 - u);
    const StereoFrame current = read(positions_[idx] + j, offset);
    if (idx == 0) return current;  // the window's first grain: nothing to fade from
    // In the block's first slot the grain before is the previous block's last
    // one, which that block read at offset 0.
    const double before_offset = seam_ && idx == 1 ? offset - shift_ : offset;
    const StereoFrame before = read(positions_[idx - 1] + n_ + j, before_offset);
    return blend_frames(before, current, window_[j]);
  }

 private:
  // A candidate within this much similarity of the best aligns as well: the one
  // nearest the block's own grain keeps the offset, and so the change of pace,
  // smallest (at most half a period of a steady tone).
  static constexpr double kAlignTolerance = 0.02;

  // Frame at position pos + offset (mirrored at the window's source end, held at
  // its start).
  StereoFrame read(std::uint64_t pos, double offset) const noexcept {
    if (offset == 0.0) return view_.frame(mirrored_position(w_, pos));
    const double whole = std::floor(offset);
    const std::int64_t centre = static_cast<std::int64_t>(pos) + static_cast<std::int64_t>(whole);
    const std::int64_t first = centre - static_cast<std::int64_t>(kInterpolatorTaps / 2 - 1);
    const auto lowest = static_cast<std::int64_t>(w_.source_start);
    std::array<float, kInterpolatorTaps> left, right;
    const auto a = static_cast<std::uint64_t>(std::max(first, lowest));
    const std::uint64_t b = a + kInterpolatorTaps;
    if (first >= lowest && b <= w_.source_end && view_.covers(a, b)) {
      const float* l = view_.left_at(a);
      const float* r = view_.right_at(a);
      const std::uint64_t stride = view_.stride();
      for (std::size_t t = 0; t < kInterpolatorTaps; ++t) {
        left[t] = l[t * stride];
        right[t] = r != nullptr ? r[t * stride] : 0.0f;
      }
    } else {
      for (std::size_t t = 0; t < kInterpolatorTaps; ++t) {
        const auto q =
            static_cast<std::uint64_t>(std::max(first + static_cast<std::int64_t>(t), lowest));
        const StereoFrame x = view_.frame(mirrored_position(w_, q));
        left[t] = x.left;
        right[t] = x.right;
      }
    }
    const InterpolatedPair v = interpolator().interpolate(left, right, offset - whole);
    return {v.first, v.second};
  }

  static const SincInterpolator& interpolator() {
    static const SincInterpolator kInterpolator = *SincInterpolator::create(1.0);
    return kInterpolator;
  }

  std::uint64_t n_;
  const float* window_;
  const StretchSourceView& view_;
  const StretchWindow& w_;
  std::uint64_t block_start_ = 0;  // output offset of the block's first slot
  std::uint64_t first_grain_ = 0;  // grain of positions_[0]
  std::vector<std::uint64_t> positions_;
  double shift_ = 0.0;  // read offset at the block's start, in frames
  bool seam_ = false;   // positions_[0] is the previous block's last grain
};

// Output frames [a, b) (absolute) of a stretched window, block by block.
StretchResult<void> render_stretched(const WsolaProfile& p, const StretchWindow& w, std::uint64_t a,
                                     std::uint64_t b, std::uint64_t out_start,
                                     const StretchSourceView& view, Output& out,
                                     StretchCancel cancel) {
  const std::uint64_t n = p.window_len;
  const std::uint64_t g = kGrainsPerBlock * n;
  const std::uint64_t m = w.render_end - w.render_start;
  const std::uint64_t e = fade_len(p, w);
  const std::uint64_t x = a - w.render_start, y = b - w.render_start;
  std::optional<GrainBlock> previous;
  for (std::uint64_t blk = x / g; blk <= (y - 1) / g; ++blk) {
    const std::uint64_t block_start = blk * g;
    const std::uint64_t first = std::max(x, block_start);
    const std::uint64_t last = std::min(y, block_start + g);
    if (!previous && blk > 0) {
      auto prev = search_grain_block(p, view, w, blk - 1, cancel);
      if (!prev) return stretch_failure(prev.error());
      previous = std::move(*prev);
    }
    auto current = search_grain_block(p, view, w, blk, cancel);
    if (!current) return stretch_failure(current.error());
    const PlayedGrains grains(p, view, w, blk, previous ? &*previous : nullptr, *current);
    for (std::uint64_t i = first; i < last; ++i) {
      StereoFrame v = grains.sample_at(i);
      if (i < e) {
        const float s = smoothstep_ratio(i, e);
        v = blend_frames(view.frame(w.source_start + i), v, s);
        if (w.fade_in) v = gain_frame(v, s);
      } else if (m - 1 - i < e) {
        const std::uint64_t k = m - 1 - i;
        const float s = smoothstep_ratio(k, e);
        v = blend_frames(view.frame(w.source_end - 1 - k), v, s);
        if (w.fade_out) v = gain_frame(v, s);
      }
      out.write(w.render_start + i - out_start, v);
    }
    previous = std::move(*current);
  }
  return {};
}

}  // namespace

StretchResult<pcm::AudioBuffer> render_stretch_plan(const WsolaProfile& profile,
                                                    const StretchPlan& plan, std::uint64_t start,
                                                    std::uint64_t end,
                                                    const StretchSourceView& view,
                                                    StretchCancel cancel) {
  const FrameSpan sel = plan.selection();
  if (start < sel.start || end > sel.end) return stretch_failure(StretchErrorKind::RenderRange);
  // A view that cannot feed the plan would read outside the buffer: refuse it.
  if (profile.rate != plan.rate || view.rate() != plan.rate)
    return stretch_failure(StretchErrorKind::SourceFormat);
  if (plan.support_start < plan.support_end && !view.covers(plan.support_start, plan.support_end))
    return stretch_failure(StretchErrorKind::SourceFormat);
  if (cancel()) return stretch_failure(StretchErrorKind::Cancelled);

  const std::uint64_t frames = end > start ? end - start : 0;
  const std::uint64_t channels = view.channels();
  if (frames > UINT64_MAX / channels) return stretch_failure(StretchErrorKind::Capacity);
  pcm::AudioBuffer result;
  result.layout = view.buffer().layout;
  result.planar = view.buffer().planar;
  result.sample_rate = view.buffer().sample_rate;
  try {
    result.samples.assign(frames * channels, 0.0f);
  } catch (const std::bad_alloc&) {
    return stretch_failure(StretchErrorKind::Capacity);
  } catch (const std::length_error&) {
    return stretch_failure(StretchErrorKind::Capacity);
  }
  if (frames == 0) return result;

  Output out(result.samples, frames, channels, result.planar);
  auto it =
      std::upper_bound(plan.windows.begin(), plan.windows.end(), start,
                       [](std::uint64_t v, const StretchWindow& w) { return v < w.render_end; });
  try {
    for (; it != plan.windows.end() && it->render_start < end; ++it) {
      const std::uint64_t a = std::max(start, it->render_start);
      const std::uint64_t b = std::min(end, it->render_end);
      if (a >= b) continue;
      auto done = it->is_copy() ? render_copy(profile, *it, a, b, start, view, out, cancel)
                                : render_stretched(profile, *it, a, b, start, view, out, cancel);
      if (!done) return stretch_failure(done.error());
    }
  } catch (const std::bad_alloc&) {
    return stretch_failure(StretchErrorKind::Capacity);
  }
  return result;
}

StretchResult<pcm::AudioBuffer> StretchRenderSource::render(std::uint64_t start, std::uint64_t end,
                                                            StretchCancel cancel) const {
  return render_stretch_plan(*profile_, *plan_, start, end, view_, cancel);
}

}  // namespace resample
