#include <algorithm>
#include <cmath>

#include "pitch/synthesis/geometry.h"
#include "pitch/synthesis/prepared_source.h"

namespace pitch {

namespace {

bool same_point(const PitchPoint& a, const PitchPoint& b) noexcept {
  return a.position == b.position && a.pitch.has_value() == b.pitch.has_value() &&
         (!a.pitch || a.pitch->hz() == b.pitch->hz());
}

// Whether both curves are voiced at x and differ there by more than 0.005 cents.
bool differs_at(const SourcePitchCurve& s, const SourcePitchCurve& t, std::uint64_t x) {
  const std::optional<float> ps = s.pitch_at(x);
  const std::optional<float> pt = t.pitch_at(x);
  if (!ps || !pt) return false;
  const double cents = 1200.0 * std::log2(static_cast<double>(*ps) / static_cast<double>(*pt));
  return std::fabs(cents) > 0.005;
}

// The smallest point position above `pos`, or `fallback`.
std::uint64_t next_cut(const std::vector<PitchPoint>& points, std::uint64_t pos,
                       std::uint64_t fallback) {
  const auto it =
      std::upper_bound(points.begin(), points.end(), pos,
                       [](std::uint64_t p, const PitchPoint& q) { return p < q.position; });
  return it == points.end() ? fallback : std::min(fallback, it->position);
}

void append_merged(std::vector<FrameSpan>& spans, FrameSpan span, bool touching_merges) {
  if (!spans.empty() &&
      (touching_merges ? span.first <= spans.back().second : span.first == spans.back().second)) {
    spans.back().second = std::max(spans.back().second, span.second);
    return;
  }
  spans.push_back(span);
}

// The points of `curve` covering span: from the last at or before its start to the
// first at or after its end.
std::span<const PitchPoint> covering_points(const SourcePitchCurve& curve, FrameSpan span) {
  const std::vector<PitchPoint>& p = curve.points();
  if (p.empty()) return {};
  auto after_start =
      std::upper_bound(p.begin(), p.end(), span.first,
                       [](std::uint64_t x, const PitchPoint& q) { return x < q.position; });
  auto from = after_start == p.begin() ? p.begin() : after_start - 1;
  auto to = std::lower_bound(p.begin(), p.end(), span.second,
                             [](const PitchPoint& q, std::uint64_t x) { return q.position < x; });
  if (to == p.end()) to = p.end() - 1;
  if (to < from) to = from;
  return std::span<const PitchPoint>(&*from, static_cast<std::size_t>(to - from) + 1);
}

bool same_cover(const SourcePitchCurve& a, const SourcePitchCurve& b, FrameSpan span) {
  const auto pa = covering_points(a, span);
  const auto pb = covering_points(b, span);
  return std::equal(pa.begin(), pa.end(), pb.begin(), pb.end(), same_point);
}

// Both lists cut to window w, empty pieces dropped.
std::vector<FrameSpan> clipped(const std::vector<FrameSpan>& spans, FrameSpan w) {
  std::vector<FrameSpan> out;
  for (const FrameSpan& s : spans) {
    const FrameSpan c{std::max(s.first, w.first), std::min(s.second, w.second)};
    if (c.first < c.second) out.push_back(c);
  }
  return out;
}

// Every span of a or b that is not the same in both with the same covering points
// under old and new, in order.
void walk_together(const std::vector<FrameSpan>& a, const std::vector<FrameSpan>& b,
                   const SourcePitchCurve& old_target, const SourcePitchCurve& new_target,
                   std::vector<FrameSpan>& out) {
  std::size_t i = 0, j = 0;
  while (i < a.size() || j < b.size()) {
    if (i < a.size() && j < b.size() && a[i] == b[j]) {
      if (!same_cover(old_target, new_target, a[i])) append_merged(out, a[i], true);
      ++i;
      ++j;
    } else if (j == b.size() || (i < a.size() && a[i] < b[j])) {
      append_merged(out, a[i++], true);
    } else {
      append_merged(out, b[j++], true);
    }
  }
}

}  // namespace

bool same_points(const SourcePitchCurve& a, const SourcePitchCurve& b) noexcept {
  return std::equal(a.points().begin(), a.points().end(), b.points().begin(), b.points().end(),
                    same_point);
}

std::vector<FrameSpan> pitch_change_spans(const SourcePitchCurve& s, const SourcePitchCurve& t) {
  std::vector<FrameSpan> spans;
  const std::uint64_t frames = s.frames();
  for (std::uint64_t pos = 0; pos < frames;) {
    const std::uint64_t next = next_cut(t.points(), pos, next_cut(s.points(), pos, frames));
    // Both curves glide in log frequency between points, so a difference inside a
    // segment shows at one of its ends.
    if (differs_at(s, t, pos) || differs_at(s, t, next - 1)) {
      append_merged(spans, {pos, next}, false);
    }
    pos = next;
  }
  return spans;
}

std::expected<std::vector<FrameSpan>, SynthesisError> changed_render_spans(
    const SourcePitchCurve& source, const SourcePitchCurve& old_target,
    const SourcePitchCurve& new_target, std::optional<std::span<const EpochRun>> runs) {
  if (old_target.rate() != source.rate() || new_target.rate() != source.rate() ||
      old_target.frames() != source.frames() || new_target.frames() != source.frames()) {
    return std::unexpected(SynthesisError::invalid_input("mismatched pitch change clocks"));
  }
  std::vector<FrameSpan> changed;
  if (same_points(old_target, new_target)) return changed;
  const std::vector<FrameSpan> a = pitch_change_spans(source, old_target);
  const std::vector<FrameSpan> b = pitch_change_spans(source, new_target);
  if (!runs) {
    walk_together(a, b, old_target, new_target, changed);
    return changed;
  }
  // Outside the epoch runs a render never changes the source.
  for (const EpochRun& run : *runs) {
    const FrameSpan window{run.first, run.last};
    walk_together(clipped(a, window), clipped(b, window), old_target, new_target, changed);
  }
  return changed;
}

}  // namespace pitch
