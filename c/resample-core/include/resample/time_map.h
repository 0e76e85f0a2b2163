#pragma once
// TimeMap: where each source frame lands in the time-stretched render. A
// piecewise-linear map from source frames to render frames given by ordered
// warp markers; all positions are frames at the source rate, and interpolation
// is exact (128-bit products, quotients truncated toward zero).
//
// A plain value without synchronisation: concurrent queries are fine, an editor
// shared between threads guards the map itself. [any thread]

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "resample/stretch_error.h"

namespace resample {

// One point of the map. Serialised as a record {"source", "render"} in that order.
struct WarpMarker {
  std::uint64_t source = 0;  // frame in the source recording
  std::uint64_t render = 0;  // frame in the rendered result

  friend constexpr bool operator==(const WarpMarker&, const WarpMarker&) = default;
};

// Half-open frame range [start, end).
struct FrameSpan {
  std::uint64_t start = 0;
  std::uint64_t end = 0;

  friend constexpr bool operator==(const FrameSpan&, const FrameSpan&) = default;
};

class TimeMap {
 public:
  // An empty marker list: only useful as a placeholder (source and render end 0).
  TimeMap() = default;

  // Accepts the list unchanged when it starts at (0, 0) and every marker is at or
  // after its predecessor in both coordinates and differs from it; else InvalidMap.
  static StretchResult<TimeMap> from_points(std::vector<WarpMarker> markers);
  // (0, 0) alone for length 0, else (0, 0) and (length, length).
  static TimeMap identity(std::uint64_t length);

  std::span<const WarpMarker> markers() const noexcept { return markers_; }
  std::size_t size() const noexcept { return markers_.size(); }

  std::uint64_t source_end() const noexcept;  // last marker's source; 0 when empty
  std::uint64_t render_end() const noexcept;  // last marker's render; 0 when empty
  FrameSpan render_range() const noexcept { return {0, render_end()}; }
  bool is_identity() const noexcept;  // every marker lies on the diagonal

  // Render frame of source frame x; none past the end and inside cut segments.
  std::optional<std::uint64_t> render_position(std::uint64_t x) const noexcept;
  // Render ranges the source frames [start, end) play over: ordered, never
  // touching (touching pieces are merged). Allocates the result.
  std::vector<FrameSpan> mapped_spans(std::uint64_t start, std::uint64_t end) const;
  // UnsupportedRatio {start, end} for the first ordinary segment whose render
  // duration is outside 1/4 to 4 times its source duration.
  StretchResult<void> check_ratios() const noexcept;
  // The render range to render again after an edit turned map a into map b;
  // none when the maps are equal.
  static std::optional<FrameSpan> changed_render_range(const TimeMap& a, const TimeMap& b) noexcept;

  // Edits validate fully first: on failure the map is unchanged.
  // Moves an inner marker (not the first or last) between its neighbours.
  StretchResult<void> move_marker(std::size_t index, std::uint64_t source, std::uint64_t render);
  // Inserts strictly between two existing markers; returns the new index.
  StretchResult<std::size_t> insert_marker(std::uint64_t source, std::uint64_t render);
  // Removes an inner marker and returns it.
  StretchResult<WarpMarker> remove_marker(std::size_t index);
  // Sets marker `index` (not the first; the last may ripple) to `new_render` and
  // shifts every later marker by the same amount, so later segments keep their
  // render durations. InvalidMarker or Capacity (render positions overflow).
  StretchResult<void> ripple_marker(std::size_t index, std::uint64_t new_render);

  friend bool operator==(const TimeMap&, const TimeMap&) = default;

 private:
  explicit TimeMap(std::vector<WarpMarker> m) : markers_(std::move(m)) {}
  std::vector<WarpMarker> markers_;
};

// The render position of source frame x inside the segment p..q (p.source <= x <
// q.source): p.render + (x - p.source) * (q.render - p.render) / (q.source - p.source).
std::uint64_t interpolate_render(const WarpMarker& p, const WarpMarker& q,
                                 std::uint64_t x) noexcept;

// True when a segment of `source_frames` over `render_frames` is outside 1/4 to 4
// times; callers exempt cut and hold segments.
bool ratio_unsupported(std::uint64_t source_frames, std::uint64_t render_frames) noexcept;

}  // namespace resample
