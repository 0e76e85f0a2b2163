// Stretch planning: windows, attack splits, supports and plan comparison.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "base/invariant.h"
#include "base/muldiv.h"
#include "base/saturate.h"
#include "resample/stretch_plan.h"

namespace resample {

namespace {

using base::saturating_add;
using base::saturating_sub;

// Dividing first and then adding one for a remainder cannot overflow, which (v + 3) / 4 could near
// the top of the range: 4 gives 1, 5 gives 2.
std::uint64_t ceil_quarter(std::uint64_t v) noexcept {
  return v / 4 + (v % 4 != 0 ? 1 : 0);
}

// plan_transient_windows appending to `out` (reused across segments); returns the reach.
StretchResult<std::uint64_t> append_transient_windows(const WarpPiece& seg, std::uint64_t limit,
                                                      std::uint64_t lead_in, std::uint64_t tail,
                                                      std::span<const std::uint64_t> transients,
                                                      std::vector<WarpPiece>& out,
                                                      StretchCancel cancel) {
  const std::uint64_t s0 = seg.source_start, s1 = seg.source_end, d0 = seg.render_start,
                      d1 = seg.render_end;
  // A reversed render range counts as zero length, so the subtraction cannot wrap.
  const std::uint64_t sl = s1 - s0, rl = d1 >= d0 ? d1 - d0 : 0;
  // With equal lengths there is nothing to stretch, so the segment passes through whole. The reach
  // of zero tells the caller that no attack was consulted.
  if (s1 <= s0 || rl == sl) {
    out.push_back(seg);
    return std::uint64_t{0};
  }
  // o and m are the source and render positions up to which windows have been emitted. They
  // advance together, so the pieces tile the segment without gaps.
  std::uint64_t o = s0, m = d0;
  std::size_t pieces = 0;
  std::size_t examined = 0;
  // The binary search and the early stop at s1 both need `transients` in ascending order.
  for (auto it = std::lower_bound(transients.begin(), transients.end(), s0);
       it != transients.end() && *it < s1; ++it, ++examined) {
    if (examined % 32 == 0 && cancel()) return stretch_failure(StretchErrorKind::Cancelled);
    const std::uint64_t w = *it;
    // Below rl, so the sum stays below d1.
    const std::uint64_t t = d0 + *base::mul_div_floor(w - s0, rl, sl);
    // The range tests come first because the later subtractions and sums would wrap without them.
    // The strict comparisons leave at least one source frame before and after the attack window;
    // the next test does the same for output frames. An attack too close to the segment edge or to
    // the previous attack window is skipped and gets no window of its own.
    if (w < lead_in || w > UINT64_MAX - tail || !(o < w - lead_in) || !(w + tail < s1) ||
        t < lead_in || t > UINT64_MAX - tail)
      continue;
    if (!(t + tail < d1) || !(m < t - lead_in)) continue;
    const std::uint64_t src_before = w - lead_in - o, out_before = t - lead_in - m;
    const std::uint64_t src_after = s1 - w - tail, out_after = d1 - t - tail;
    // The attack window takes as many frames from the output as from the source, which pushes the
    // ratio of what remains further from one. Both remainders must stay within 1/4 to 4 times. For
    // 1000 source frames rendered to 4000 with lead_in 10 and tail 100, an attack at 500 maps to
    // 2000 and leaves 490 source frames for 1990 output frames; a quarter of 1990 rounds up to
    // 498, so the attack is skipped.
    if (out_before < ceil_quarter(src_before) || src_before < ceil_quarter(out_before) ||
        out_after < ceil_quarter(src_after) || src_after < ceil_quarter(out_after))
      continue;
    out.push_back({o, w - lead_in, m, t - lead_in, pieces == 0 ? seg.fade_in : false, false});
    // Source and render lengths are both lead_in + tail, so this stretch plays at the source's own
    // speed. It joins its neighbours inside the segment and therefore carries no fade.
    out.push_back({w - lead_in, w + tail, t - lead_in, t + tail, false, false});
    pieces += 2;
    // Attacks up to and including w decided the windows so far, hence the reach of w + 1. The
    // checks above measure against d1 and not `limit`, so stopping here yields a prefix of the
    // windows the full segment would get.
    if (t + tail >= limit) return w + 1;  // the rest lies beyond the requested output
    o = w + tail;
    m = t + tail;
  }
  // The tests on each accepted attack guarantee that this last piece is not empty. The fade-in
  // goes to it only when no attack window was placed.
  out.push_back({o, s1, m, d1, pieces == 0 ? seg.fade_in : false, seg.fade_out});
  return s1;
}

// Both ranges are half-open, so a window that ends exactly at `start` does not count.
bool overlaps(const StretchWindow& w, std::uint64_t start, std::uint64_t end) noexcept {
  return w.render_start < end && w.render_end > start;
}

// [lo, hi) ∩ [start, end), or nothing.
bool clip(std::uint64_t lo, std::uint64_t hi, std::uint64_t start, std::uint64_t end,
          FrameSpan& out) noexcept {
  // On an empty intersection `out` keeps its old value, so callers may read it only after a true
  // result.
  const std::uint64_t a = std::max(lo, start), b = std::min(hi, end);
  if (a >= b) return false;
  out = {a, b};
  return true;
}

}  // namespace

// Wraps the appending helper for a single segment and turns a failed allocation into a Capacity
// error.
StretchResult<TransientWindows> plan_transient_windows(const WarpPiece& segment,
                                                       std::uint64_t render_limit,
                                                       std::uint64_t lead_in, std::uint64_t tail,
                                                       std::span<const std::uint64_t> transients,
                                                       StretchCancel cancel) {
  try {
    TransientWindows result;
    auto reach = append_transient_windows(segment, render_limit, lead_in, tail, transients,
                                          result.pieces, cancel);
    if (!reach) return stretch_failure(reach.error());
    result.reach = *reach;
    return result;
  } catch (const std::bad_alloc&) {
    return stretch_failure(StretchErrorKind::Capacity);
  }
}

FrameSpan StretchPlan::selection() const noexcept {
  if (selection_start > selection_end) base::fail_invariant("stored output selection is ordered");
  return {selection_start, selection_end};
}

// Needs windows sorted by render_start with no two sharing a start, because only the first
// candidate is compared. plan_wsola_windows provides this: it walks the segments in render order
// and its pieces have positive render length.
bool StretchPlan::contains_window(const StretchWindow& w) const noexcept {
  auto it =
      std::lower_bound(windows.begin(), windows.end(), w.render_start,
                       [](const StretchWindow& a, std::uint64_t r) { return a.render_start < r; });
  return it != windows.end() && *it == w;
}

// Returns the source frames needed to render output offsets [x, y) of the window. Requires x < y
// <= M; with y at zero, y - 1 would wrap.
FrameSpan window_support(const WsolaProfile& profile, const StretchWindow& w, std::uint64_t x,
                         std::uint64_t y) noexcept {
  const std::uint64_t M = w.render_end - w.render_start;
  const std::uint64_t Ls = w.source_end - w.source_start;
  const std::uint64_t T = profile.transient_len;
  // Must match fade_len in the renderer, or the support would miss frames that the edge blends
  // read. Capping at half of each length keeps the two blends from overlapping.
  const std::uint64_t E = std::min({M / 2, Ls / 2, T});
  FrameSpan s;
  if (M == Ls) {
    s = {w.source_start + x, w.source_start + y};
  } else {
    const std::uint64_t N = profile.window_len, R = profile.search_radius;
    // One search block covers 24 grains of N output frames. It has to agree with the block size
    // that render_stretched steps by.
    const std::uint64_t G = 24 * N;
    // The window's grains form one chain searched from its first grain, so
    // every range reads the span from its start.
    const std::uint64_t l = (y - 1) / G;
    // h is the last grain that may be read, one past the final block but never beyond the window.
    // With N = 100, M = 10000, Ls = 5000, R = 50 and y = 2401, l is 1 and h is min(99, 48) = 48.
    // The end then falls at 100 * 48 * 5000 / 10000 + 200 + 50 + 17 = 2667 frames into the span.
    const std::uint64_t h = std::min((M - 1) / N, 24 * l + 24);
    s.start = w.source_start;
    // Grains past the end read the span mirrored back from its end; a grain
    // between two frames reads 17 beyond its last one.
    s.end = std::min(
        w.source_end,
        saturating_add(w.source_start + *base::mul_div_floor(N * h, Ls, M), 2 * N + R + 17));
  }
  // The raw-source edge blends read the first and last E frames of the span.
  if (x < E) {
    s.start = w.source_start;
    s.end = std::max(s.end, w.source_start + E);
  }
  // E is at most M / 2, so the subtraction cannot wrap.
  if (y > M - E) {
    s.end = w.source_end;
    s.start = std::min(s.start, w.source_end - E);
  }
  return s;
}

StretchResult<StretchPlan> plan_wsola_windows(const WsolaProfile& profile,
                                              const AttackList& attacks, const TimeMap& map,
                                              std::uint64_t render_start, std::uint64_t render_end,
                                              StretchCancel cancel) {
  if (attacks.sample_rate != profile.rate) return stretch_failure(StretchErrorKind::SourceFormat);
  // A reversed request would store an unordered selection: refuse it up front.
  if (render_start > render_end) return stretch_failure(StretchErrorKind::RenderRange);
  if (cancel()) return stretch_failure(StretchErrorKind::Cancelled);
  const auto pts = map.markers();
  // A map without markers fits only an empty source and an empty request.
  if (pts.empty()) {
    if (attacks.frames != 0) return stretch_failure(StretchErrorKind::SourceFormat);
    if (render_end != 0) return stretch_failure(StretchErrorKind::RenderRange);
  } else {
    if (pts.back().source != attacks.frames) return stretch_failure(StretchErrorKind::SourceFormat);
    if (pts.back().render < render_end) return stretch_failure(StretchErrorKind::RenderRange);
  }
  // The error is passed on as it is because it carries the source span of the offending segment.
  if (auto ok = map.check_ratios(); !ok) return stretch_failure(ok.error());

  StretchPlan plan;
  plan.source_frames = attacks.frames;
  plan.selection_start = render_start;
  plan.selection_end = render_end;
  plan.rate = profile.rate;
  // The furthest source position up to which attacks influenced the chosen windows.
  std::uint64_t horizon = 0;
  // The first window must set the support outright; merging it with the plan's initial values
  // could stretch the span over frames nobody needs.
  bool have_support = false;
  try {
    std::vector<StretchWindow> pieces;
    for (std::size_t i = 0; i + 1 < pts.size(); ++i) {
      if (i % 32 == 0 && cancel()) return stretch_failure(StretchErrorKind::Cancelled);
      const WarpMarker& p = pts[i];
      const WarpMarker& q = pts[i + 1];
      if (p.render >= render_end) break;   // renders only grow: nothing later is requested
      if (q.source <= p.source) continue;  // a hold: silence
      // Besides segments outside the selection, this drops cuts, whose two renders are equal, and
      // every segment when the selection is empty.
      if (!(std::max(render_start, p.render) < std::min(q.render, render_end))) continue;
      StretchWindow seg{p.source, q.source, p.render, q.render, false, false};
      // A neighbouring segment in which one coordinate stands still is a hold or a cut, so the
      // sound does not continue across that edge and needs a fade. The outer ends of the map get
      // none.
      seg.fade_in = i > 0 && (pts[i - 1].source == p.source || pts[i - 1].render == p.render);
      seg.fade_out =
          i + 2 < pts.size() && (pts[i + 2].source == q.source || pts[i + 2].render == q.render);
      pieces.clear();
      // Each attack keeps the source's speed from 1 ms before it to 10 ms after.
      auto h = append_transient_windows(seg, std::min(q.render, render_end), profile.pre_roll(),
                                        profile.post_roll(), attacks.attacks, pieces, cancel);
      if (!h) return stretch_failure(h.error());
      horizon = std::max(horizon, *h);
      for (const StretchWindow& w : pieces) {
        if (!overlaps(w, render_start, render_end)) continue;
        // Windows are stored whole even where the selection cuts through them; the renderer and
        // changed_render_ranges do the clipping.
        plan.windows.push_back(w);
        // The overlap test together with a non-empty selection gives x < y, as window_support
        // requires.
        const std::uint64_t x = std::max(render_start, w.render_start) - w.render_start;
        const std::uint64_t y = std::min(render_end, w.render_end) - w.render_start;
        const FrameSpan s = window_support(profile, w, x, y);
        if (!have_support) {
          plan.support_start = s.start;
          plan.support_end = s.end;
          have_support = true;
        } else {
          plan.support_start = std::min(plan.support_start, s.start);
          plan.support_end = std::max(plan.support_end, s.end);
        }
      }
    }
  } catch (const std::bad_alloc&) {
    return stretch_failure(StretchErrorKind::Capacity);
  }
  if (plan.support_start > plan.support_end) base::fail_invariant("ordered WSOLA support");
  const std::uint64_t block = profile.attack_block();
  // Rounds up to a whole attack block and leaves exact multiples alone: with a block of 480, a
  // horizon of 1000 becomes 960 + 480 = 1440. The result is then capped at the source length.
  const std::uint64_t rounded =
      horizon % block == 0 ? horizon : saturating_add(horizon - horizon % block, block);
  plan.attack_horizon = std::min(plan.source_frames, rounded);
  return plan;
}

// Moves attack positions from source frames to render frames, dropping those that fall in a cut or
// past the end of the source.
StretchResult<AttackList> render_attacks(const AttackList& attacks, const TimeMap& map) {
  const auto pts = map.markers();
  if (map.source_end() != attacks.frames) return stretch_failure(StretchErrorKind::SourceFormat);
  AttackList out;
  out.frames = map.render_end();
  out.sample_rate = attacks.sample_rate;
  try {
    for (std::uint64_t a : attacks.attacks) {
      if (a >= map.source_end()) continue;
      // Finds the last marker at or before the attack, even where several share one source
      // position. So q.source > p.source, and the interpolation never divides by zero.
      auto it = std::upper_bound(pts.begin(), pts.end(), a,
                                 [](std::uint64_t v, const WarpMarker& m) { return v < m.source; });
      if (it == pts.begin() || it == pts.end()) continue;
      const WarpMarker& p = *(it - 1);
      const WarpMarker& q = *it;
      if (q.render == p.render) continue;  // cut: the attack is not rendered
      const std::uint64_t r = interpolate_render(p, q, a);
      if (r >= out.frames) continue;
      // Compression can fold neighbouring attacks onto one frame: at a quarter of the duration,
      // 100 and 102 both land on 25. Comparing with the last entry is enough while the input is
      // sorted.
      if (!out.attacks.empty() && out.attacks.back() == r) continue;
      out.attacks.push_back(r);
    }
  } catch (const std::bad_alloc&) {
    return stretch_failure(StretchErrorKind::Capacity);
  }
  return out;
}

// Sorts, drops empty ranges and merges those that overlap or touch: [10, 20), [0, 10) and [5, 8)
// become [0, 20). The result is ascending and disjoint.
std::vector<FrameSpan> normalize_ranges(std::vector<FrameSpan> ranges) {
  std::sort(ranges.begin(), ranges.end(), [](const FrameSpan& a, const FrameSpan& b) {
    return a.start < b.start || (a.start == b.start && a.end < b.end);
  });
  std::vector<FrameSpan> out;
  out.reserve(ranges.size());
  for (const FrameSpan& r : ranges) {
    if (r.start >= r.end) continue;
    if (!out.empty() && r.start <= out.back().end) {
      out.back().end = std::max(out.back().end, r.end);
    } else {
      out.push_back(r);
    }
  }
  return out;
}

// `changed` holds edited source frames, while the result holds output frames that may differ
// between the plans. Both plans must share rate, source length and selection, otherwise their
// positions could not be compared.
StretchResult<std::vector<FrameSpan>> changed_render_ranges(const StretchPlan& old_plan,
                                                            const StretchPlan& new_plan,
                                                            const std::vector<FrameSpan>& changed,
                                                            StretchCancel cancel) {
  if (cancel()) return stretch_failure(StretchErrorKind::Cancelled);
  if (old_plan.rate != new_plan.rate || old_plan.source_frames != new_plan.source_frames ||
      old_plan.selection_start != new_plan.selection_start ||
      old_plan.selection_end != new_plan.selection_end)
    return stretch_failure(StretchErrorKind::SourceFormat);
  for (const FrameSpan& c : changed)
    if (c.end > old_plan.source_frames) return stretch_failure(StretchErrorKind::SourceFormat);
  try {
    // Once normalized, the ends ascend as well as the starts, which the search by end below
    // depends on.
    const std::vector<FrameSpan> edits = normalize_ranges(changed);
    const FrameSpan old_sel = old_plan.selection();
    const FrameSpan new_sel = new_plan.selection();
    std::vector<FrameSpan> out;
    FrameSpan piece;
    for (std::size_t i = 0; i < old_plan.windows.size(); ++i) {
      if (i % 32 == 0 && cancel()) return stretch_failure(StretchErrorKind::Cancelled);
      const StretchWindow& w = old_plan.windows[i];
      // A window the new plan lacks invalidates all of its selected output.
      if (!new_plan.contains_window(w)) {
        if (clip(w.render_start, w.render_end, old_sel.start, old_sel.end, piece))
          out.push_back(piece);
        continue;
      }
      auto first = std::upper_bound(edits.begin(), edits.end(), w.source_start,
                                    [](std::uint64_t v, const FrameSpan& r) { return v < r.end; });
      // Copied frames map one to one, so only the edited part changes. For source [1000, 1500)
      // rendered at [3000, 3500), an edit of [1100, 1200) reports [3100, 3200).
      if (w.is_copy()) {
        for (auto it = first; it != edits.end() && it->start < w.source_end; ++it) {
          const std::uint64_t lo = std::max(it->start, w.source_start);
          const std::uint64_t hi = std::min(it->end, w.source_end);
          if (lo >= hi) continue;
          if (clip(w.render_start + (lo - w.source_start), w.render_start + (hi - w.source_start),
                   old_sel.start, old_sel.end, piece))
            out.push_back(piece);
        }
      } else if (first != edits.end() && first->start < w.source_end) {
        // In a stretched window the grains are matched in a chain, so an edit can shift what
        // follows it; the whole window is reported.
        if (clip(w.render_start, w.render_end, old_sel.start, old_sel.end, piece))
          out.push_back(piece);
      }
    }
    for (std::size_t i = 0; i < new_plan.windows.size(); ++i) {
      if (i % 32 == 0 && cancel()) return stretch_failure(StretchErrorKind::Cancelled);
      const StretchWindow& w = new_plan.windows[i];
      // Windows present in both plans were already handled in the first loop.
      if (old_plan.contains_window(w)) continue;
      if (clip(w.render_start, w.render_end, new_sel.start, new_sel.end, piece))
        out.push_back(piece);
    }
    // Removed and added windows often cover the same output, so the pieces are merged again.
    out = normalize_ranges(std::move(out));
    for (const FrameSpan& r : out)
      if (r.start >= r.end) base::fail_invariant("ordered changed WSOLA output");
    return out;
  } catch (const std::bad_alloc&) {
    return stretch_failure(StretchErrorKind::Capacity);
  }
}

StretchResult<StretchRenderSource> StretchRenderSource::bind(const WsolaProfile& profile,
                                                             const StretchPlan& plan,
                                                             const pcm::AudioBuffer& buffer,
                                                             std::uint64_t buffer_start) {
  const std::uint64_t frames = buffer.frames();
  // Checked before the sum, so buffer_end cannot wrap.
  if (frames > UINT64_MAX - buffer_start) return stretch_failure(StretchErrorKind::Capacity);
  const std::uint64_t buffer_end = buffer_start + frames;
  if (plan.rate != profile.rate || plan.source_frames < buffer_end)
    return stretch_failure(StretchErrorKind::SourceFormat);
  // An empty support means that no window reads the source, so any position of the buffer will do.
  if (plan.support_start < plan.support_end &&
      (plan.support_start < buffer_start || buffer_end < plan.support_end))
    return stretch_failure(StretchErrorKind::SourceFormat);
  // The offset lets the plan keep its absolute source positions although the buffer may hold only
  // a section. The view points into `buffer`, which must outlive the returned object.
  auto view = StretchSourceView::with_offset(buffer, plan.rate, buffer_start);
  if (!view) return stretch_failure(StretchErrorKind::SourceFormat);
  return StretchRenderSource(profile, plan, *view);
}

}  // namespace resample
