#pragma once
// StretchPlan: a requested output range of a time-stretched source, cut into
// windows — copy windows that play unstretched (identity stretches and attack
// regions) and stretched windows that WSOLA renders. Planning reads only map
// points and attacks, never samples, so it may run on every edit. Plans are
// immutable values; every function here is stateless and lock-free. [any thread]

#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "pcm/audio_buffer.h"
#include "resample/stretch_cancel.h"
#include "resample/stretch_error.h"
#include "resample/stretch_source.h"
#include "resample/time_map.h"
#include "resample/wsola_profile.h"

namespace resample {

// A straight line from a source span to an output span (frames, half-open).
struct StretchWindow {
  std::uint64_t source_start = 0;
  std::uint64_t source_end = 0;
  std::uint64_t render_start = 0;
  std::uint64_t render_end = 0;
  bool fade_in = false;   // fade in from silence at render_start (the map jumps there)
  bool fade_out = false;  // fade out to silence at render_end

  bool is_copy() const noexcept { return source_end - source_start == render_end - render_start; }
  friend bool operator==(const StretchWindow&, const StretchWindow&) = default;
};

// A segment of a time map handed to the attack split, and each piece it returns:
// the marks are the fade flags (the marker before the start, or after the end,
// shares a coordinate with it: a jump or a hold adjoins).
using WarpPiece = StretchWindow;

struct TransientWindows {
  std::vector<WarpPiece> pieces;  // replace the segment, ascending
  std::uint64_t reach = 0;        // transients at or beyond this source frame cannot matter
};

// Cuts `segment` so that every transient that fits plays at source speed from
// `lead_in` frames before it to `tail` frames after it, stopping once a window ends
// at or past `render_limit`. Transients are ascending source frames; `cancel` is
// asked before every 32nd one examined (Cancelled). An unstretched segment comes
// back whole with reach 0. [any thread]
StretchResult<TransientWindows> plan_transient_windows(const WarpPiece& segment,
                                                       std::uint64_t render_limit,
                                                       std::uint64_t lead_in, std::uint64_t tail,
                                                       std::span<const std::uint64_t> transients,
                                                       StretchCancel cancel = {});

struct StretchPlan {
  std::vector<StretchWindow> windows;  // overlapping the selection, ascending in output
  std::uint64_t source_frames = 0;     // source length the plan was made for
  std::uint64_t selection_start = 0;   // requested output range
  std::uint64_t selection_end = 0;
  std::uint64_t support_start = 0;  // source frames the windows read ((0, 0) without windows)
  std::uint64_t support_end = 0;
  std::uint64_t attack_horizon = 0;  // attacks at or beyond this frame cannot change the plan
  std::uint32_t rate = 0;

  // (selection_start, selection_end); a reversed stored selection aborts.
  FrameSpan selection() const noexcept;
  // Whether an identical window is in the plan.
  bool contains_window(const StretchWindow& w) const noexcept;

  friend bool operator==(const StretchPlan&, const StretchPlan&) = default;
};

// Plans output [render_start, render_end) of the source described by `attacks`
// through `map`. SourceFormat (rates differ, map's source end is not the attack
// list's length), RenderRange (render_start > render_end, or the end beyond the
// map), UnsupportedRatio, Capacity or Cancelled. [worker]
StretchResult<StretchPlan> plan_wsola_windows(const WsolaProfile& profile,
                                              const AttackList& attacks, const TimeMap& map,
                                              std::uint64_t render_start, std::uint64_t render_end,
                                              StretchCancel cancel = {});

// Source frames window `w` reads to render its output offsets [x, y) (counted from
// w.render_start).
FrameSpan window_support(const WsolaProfile& profile, const StretchWindow& w, std::uint64_t x,
                         std::uint64_t y) noexcept;

// The attacks carried to output time; frames = the map's render end. SourceFormat
// when the map does not end at the attack list's length.
StretchResult<AttackList> render_attacks(const AttackList& attacks, const TimeMap& map);

// Output ranges to render again after the source frames in `changed` were edited
// and the map or the attacks may have moved. SourceFormat when the plans differ in
// rate, source length or selection, or a change ends past the source. [worker]
StretchResult<std::vector<FrameSpan>> changed_render_ranges(const StretchPlan& old_plan,
                                                            const StretchPlan& new_plan,
                                                            const std::vector<FrameSpan>& changed,
                                                            StretchCancel cancel = {});

// Sorted by (start, end), empty ranges dropped, overlapping or touching merged.
std::vector<FrameSpan> normalize_ranges(std::vector<FrameSpan> ranges);

// A plan bound to a buffer that holds only part of the source: source frames
// [buffer_start, buffer_start + frames). Refers to the profile, plan and buffer,
// which must outlive it.
class StretchRenderSource {
 public:
  // Capacity when the buffer end overflows; SourceFormat when rates differ, the
  // buffer runs past the source, misses the plan's support or fails validation.
  static StretchResult<StretchRenderSource> bind(const WsolaProfile& profile,
                                                 const StretchPlan& plan,
                                                 const pcm::AudioBuffer& buffer,
                                                 std::uint64_t buffer_start);

  const WsolaProfile& profile() const noexcept { return *profile_; }
  const StretchPlan& plan() const noexcept { return *plan_; }
  const StretchSourceView& view() const noexcept { return view_; }

  // Renders output frames [start, end) of the plan (a sub-range of its selection). [worker]
  StretchResult<pcm::AudioBuffer> render(std::uint64_t start, std::uint64_t end,
                                         StretchCancel cancel = {}) const;

 private:
  StretchRenderSource(const WsolaProfile& p, const StretchPlan& plan, StretchSourceView v)
      : profile_(&p), plan_(&plan), view_(v) {}
  const WsolaProfile* profile_;
  const StretchPlan* plan_;
  StretchSourceView view_;
};

}  // namespace resample
