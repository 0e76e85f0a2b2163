/*
 * Maps source frames to render frames by straight lines between sorted markers. from_points
 * accepts only markers that start at (0, 0) and never step back; the edit methods preserve that
 * order, and the lookups rely on it for binary search. A segment may be a hold, where only render
 * advances, or a cut, where only source advances. Stretch ratios are not part of the order check,
 * so check_ratios has to be run separately before rendering.
 */
#include "resample/time_map.h"

#include <algorithm>
#include <limits>
#include <new>

#include "base/muldiv.h"

namespace resample {

namespace {

// a at or after b in both coordinates and not equal to it.
bool strictly_after(const WarpMarker& a, const WarpMarker& b) noexcept {
  // One coordinate may stand still: after (5, 8), both (5, 10), a hold, and (9, 8), a cut, are
  // valid, but a repeated (5, 8) is not.
  return a.source >= b.source && a.render >= b.render && a != b;
}

std::uint64_t ceil_quarter(std::uint64_t v) noexcept {
  return v / 4 + (v % 4 != 0 ? 1 : 0);
}

// Number of markers with source <= x (markers are sorted by source).
std::size_t count_at_or_before(std::span<const WarpMarker> m, std::uint64_t x) noexcept {
  auto it = std::upper_bound(m.begin(), m.end(), x,
                             [](std::uint64_t v, const WarpMarker& w) { return v < w.source; });
  return static_cast<std::size_t>(it - m.begin());
}

}  // namespace

// Requires p.source <= x and q.source > p.source, or the division has no valid divisor. Between
// (100, 200) and (200, 500), x = 150 gives 200 + 50 * 300 / 100 = 350.
std::uint64_t interpolate_render(const WarpMarker& p, const WarpMarker& q,
                                 std::uint64_t x) noexcept {
  // x - p.source < q.source - p.source, so the quotient is below the render span.
  return p.render + *base::mul_div_floor(x - p.source, q.render - p.render, q.source - p.source);
}

// Tests the limits of 1/4 and 4 times without multiplying, so large lengths cannot overflow. For s
// = 10, r may run from 3 to 40; 41 fails because its quarter rounds up to 11.
bool ratio_unsupported(std::uint64_t s, std::uint64_t r) noexcept {
  return r < ceil_quarter(s) || s < ceil_quarter(r);
}

StretchResult<TimeMap> TimeMap::from_points(std::vector<WarpMarker> markers) {
  if (markers.empty() || markers.front() != WarpMarker{0, 0})
    return stretch_failure(StretchErrorKind::InvalidMap);
  for (std::size_t i = 1; i < markers.size(); ++i)
    if (!strictly_after(markers[i], markers[i - 1]))
      return stretch_failure(StretchErrorKind::InvalidMap);
  return TimeMap(std::move(markers));
}

TimeMap TimeMap::identity(std::uint64_t length) {
  // Two equal markers would break the ordering rule, so length zero gets just one.
  if (length == 0) return TimeMap({{0, 0}});
  return TimeMap({{0, 0}, {length, length}});
}

std::uint64_t TimeMap::source_end() const noexcept {
  return markers_.empty() ? 0 : markers_.back().source;
}

std::uint64_t TimeMap::render_end() const noexcept {
  return markers_.empty() ? 0 : markers_.back().render;
}

// Checking the markers is enough, since the lines between them follow. An empty map also counts as
// identity.
bool TimeMap::is_identity() const noexcept {
  return std::all_of(markers_.begin(), markers_.end(),
                     [](const WarpMarker& m) { return m.source == m.render; });
}

std::optional<std::uint64_t> TimeMap::render_position(std::uint64_t x) const noexcept {
  // Where markers share a source position the last one wins, so at a hold the result is the render
  // position after it.
  const std::size_t k = count_at_or_before(markers_, x);
  if (k == 0) return std::nullopt;
  const WarpMarker& p = markers_[k - 1];
  // Nothing follows the last marker, so only its exact source position can be mapped.
  if (k == markers_.size()) {
    if (x == p.source) return p.render;
    return std::nullopt;
  }
  const WarpMarker& q = markers_[k];
  if (q.render == p.render) return std::nullopt;
  return interpolate_render(p, q, x);
}

// A hold inside the range splits the result. With markers (0, 0), (100, 100), (100, 150), (200,
// 250), the source range [50, 150) gives [50, 100) and [150, 200).
std::vector<FrameSpan> TimeMap::mapped_spans(std::uint64_t start, std::uint64_t end) const {
  std::vector<FrameSpan> out;
  if (start >= end || markers_.size() < 2) return out;
  const std::size_t count = count_at_or_before(markers_, start);
  for (std::size_t i = count == 0 ? 0 : count - 1;
       i + 1 < markers_.size() && markers_[i].source < end; ++i) {
    const WarpMarker& p = markers_[i];
    const WarpMarker& q = markers_[i + 1];
    const std::uint64_t lo = std::max(start, p.source);
    const std::uint64_t hi = std::min(end, q.source);
    // An empty overlap also catches holds, which keeps the interpolation from dividing by zero.
    if (lo >= hi || q.render == p.render) continue;
    const std::uint64_t r0 = interpolate_render(p, q, lo);
    // hi may equal q.source, where the interpolation lands exactly on q.render.
    const std::uint64_t r1 = hi == q.source ? q.render : interpolate_render(p, q, hi);
    // Under compression both ends can round down to the same frame.
    if (r0 >= r1) continue;
    if (!out.empty() && out.back().end == r0) {
      out.back().end = r1;
    } else {
      out.push_back({r0, r1});
    }
  }
  return out;
}

StretchResult<void> TimeMap::check_ratios() const noexcept {
  for (std::size_t i = 0; i + 1 < markers_.size(); ++i) {
    const WarpMarker& p = markers_[i];
    const WarpMarker& q = markers_[i + 1];
    // Holds and cuts have no ratio and are exempt.
    if (q.source <= p.source || q.render == p.render) continue;
    if (ratio_unsupported(q.source - p.source, q.render - p.render))
      return stretch_failure(StretchError::unsupported_ratio(p.source, q.source));
  }
  return {};
}

// Skips the markers shared at the front and at the back and returns the render span between them,
// or nothing for equal maps. Moving the middle of (0, 0), (100, 100), (200, 200) to (100, 120)
// gives [0, 200).
std::optional<FrameSpan> TimeMap::changed_render_range(const TimeMap& a,
                                                       const TimeMap& b) noexcept {
  const auto& ma = a.markers_;
  const auto& mb = b.markers_;
  const std::size_t shorter = std::min(ma.size(), mb.size());
  std::size_t i = 0;
  while (i < shorter && ma[i] == mb[i]) ++i;
  if (i == ma.size() && i == mb.size()) return std::nullopt;

  const bool a_is_prefix = i == ma.size();
  std::uint64_t start = 0;
  if (a_is_prefix) {
    start = a.render_end();
  } else if (i > 0) {
    start = ma[i - 1].render;
  }
  std::uint64_t end = std::max(a.render_end(), b.render_end());
  if (!a_is_prefix) {
    // The limit keeps the backward match from counting markers already matched from the front.
    const std::size_t limit = std::min(ma.size() - i, mb.size() - i);
    std::size_t j = 0;
    while (j < limit && ma[ma.size() - 1 - j] == mb[mb.size() - 1 - j]) ++j;
    if (j > 0) end = ma[ma.size() - j].render;
  }
  if (start > end) return std::nullopt;
  return FrameSpan{start, end};
}

StretchResult<void> TimeMap::move_marker(std::size_t index, std::uint64_t source,
                                         std::uint64_t render) {
  // The first and last markers stay fixed, because the order check needs a neighbour on each side.
  if (index == 0 || index + 1 >= markers_.size())
    return stretch_failure(StretchErrorKind::InvalidMarker);
  const WarpMarker m{source, render};
  if (!strictly_after(m, markers_[index - 1]) || !strictly_after(markers_[index + 1], m))
    return stretch_failure(StretchErrorKind::InvalidMarker);
  markers_[index] = m;
  return {};
}

StretchResult<std::size_t> TimeMap::insert_marker(std::uint64_t source, std::uint64_t render) {
  const WarpMarker m{source, render};
  auto it = std::lower_bound(
      markers_.begin(), markers_.end(), m, [](const WarpMarker& a, const WarpMarker& b) {
        return a.source < b.source || (a.source == b.source && a.render < b.render);
      });
  const std::size_t k = static_cast<std::size_t>(it - markers_.begin());
  if (k == 0 || k == markers_.size()) return stretch_failure(StretchErrorKind::InvalidMarker);
  // Sorting by source does not guarantee render order: (50, 120) between (0, 0) and (100, 100) is
  // refused here, as is an exact duplicate.
  if (!strictly_after(m, markers_[k - 1]) || !strictly_after(markers_[k], m))
    return stretch_failure(StretchErrorKind::InvalidMarker);
  try {
    markers_.insert(markers_.begin() + static_cast<std::ptrdiff_t>(k), m);
  } catch (const std::bad_alloc&) {
    return stretch_failure(StretchErrorKind::Capacity);  // vector insert leaves the map unchanged
  }
  return k;
}

StretchResult<WarpMarker> TimeMap::remove_marker(std::size_t index) {
  if (index == 0 || index + 1 >= markers_.size())
    return stretch_failure(StretchErrorKind::InvalidMarker);
  const WarpMarker m = markers_[index];
  // No new order check is needed: the markers on both sides were already in order through the one
  // removed.
  markers_.erase(markers_.begin() + static_cast<std::ptrdiff_t>(index));
  return m;
}

// Shifts the marker and all later ones by the same render distance, keeping the later segments'
// lengths. Unlike move_marker it accepts the last marker. Moving index 1 of (0, 0), (100, 100),
// (200, 200) to 150 gives (100, 150) and (200, 250).
StretchResult<void> TimeMap::ripple_marker(std::size_t index, std::uint64_t new_render) {
  if (index == 0 || index >= markers_.size())
    return stretch_failure(StretchErrorKind::InvalidMarker);
  const WarpMarker& p = markers_[index - 1];
  const WarpMarker& m = markers_[index];
  if (p.render > new_render || WarpMarker{m.source, new_render} == p)
    return stretch_failure(StretchErrorKind::InvalidMarker);
  // The difference of two unsigned 64-bit values may be negative and needs more than 64 bits. The
  // range is checked before anything is written, so a failure leaves the map unchanged.
  const __int128 delta = static_cast<__int128>(new_render) - static_cast<__int128>(m.render);
  const __int128 last = static_cast<__int128>(markers_.back().render) + delta;
  if (last < 0 || last > static_cast<__int128>(std::numeric_limits<std::uint64_t>::max()))
    return stretch_failure(StretchErrorKind::Capacity);
  // Every later render lies between new_render and the new last render, so no step overflows.
  for (std::size_t i = index; i < markers_.size(); ++i)
    markers_[i].render =
        static_cast<std::uint64_t>(static_cast<__int128>(markers_[i].render) + delta);
  return {};
}

}  // namespace resample
