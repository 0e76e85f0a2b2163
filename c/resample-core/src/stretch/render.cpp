// Rendering a stretch plan: copy windows and WSOLA-stretched windows.
#include <algorithm>
#include <array>
#include <cmath>
#include <new>
#include <optional>
#include <stdexcept>

#include "base/saturate.h"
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
  // The window has one grain chain: each block continues the one before it, so
  // every crossfade, the blocks' first slots included, joins two grains matched
  // to each other. A chain started afresh at every block would meet its
  // predecessor out of phase on a steady tone (24·N·(Ls/M − 1) frames modulo the
  // period: a third of a period at 1.25×), which either cancels the tone at the
  // seam or, read at a sliding offset, bends its pitch by that much per block
  // (4.6 cents at 440 Hz). A range that starts inside the window searches the
  // blocks before it first, so it equals the same frames of a whole render.
  std::optional<GrainBlock> current;
  for (std::uint64_t blk = x / g; blk <= (y - 1) / g; ++blk) {
    const std::uint64_t block_start = blk * g;
    const std::uint64_t first = std::max(x, block_start);
    const std::uint64_t last = std::min(y, block_start + g);
    auto next = current ? next_grain_block(p, view, w, blk, *current, cancel)
                        : search_grain_block(p, view, w, blk, cancel);
    if (!next) return stretch_failure(next.error());
    current = std::move(*next);
    for (std::uint64_t i = first; i < last; ++i) {
      StereoFrame v = current->sample_at(p, view, w, i);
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
