#include "ludmark/domain/editing/notes.h"

#include <algorithm>
#include <limits>

#include "ludmark/domain/note_json.h"
#include "ludmark/domain/project.h"

namespace ludmark {

namespace {

using Result = std::expected<void, ProjectError>;
using resample::FrameSpan;
using resample::WarpMarker;

constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();

// Snapping reaches: a request this far into a neighbour lands on it, a start this
// close after the previous note (or an end this close before the next) is pulled
// onto it when the note's stretch stays supported.
constexpr std::uint64_t kOverlapSnap = 65;  // exclusive
constexpr std::uint64_t kStartGapSnap = 5;  // exclusive
constexpr std::uint64_t kEndGapSnap = 4;    // inclusive
// Bridges are allowed to push a boundary this many frames to keep ratios legal.
constexpr std::uint64_t kBridgeSlack = 2;  // inclusive
constexpr std::uint64_t kLimitSlack = 3;   // exclusive

std::unexpected<ProjectError> invalid(std::string text) {
  return std::unexpected(ProjectError::invalid(std::move(text)));
}

std::unexpected<ProjectError> note_failure(const pitch::NoteAnalysisError& e) {
  return invalid(pitch::error_text(e));
}

constexpr std::uint64_t ceil_quarter(std::uint64_t x) noexcept {
  return x / 4 + (x % 4 != 0);
}

constexpr std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) noexcept {
  return a > kMax - b ? kMax : a + b;
}

constexpr std::uint64_t distance(std::uint64_t a, std::uint64_t b) noexcept {
  return a > b ? a - b : b - a;
}

// Both durations within a factor of four of each other (quarters rounded up).
constexpr bool ratio_ok(std::uint64_t x, std::uint64_t y) noexcept {
  return ceil_quarter(x) <= y && ceil_quarter(y) <= x;
}

// The render extent of a note's source range; none when it plays nowhere.
std::optional<FrameSpan> render_extent(const resample::TimeMap& map, const pitch::Note& note) {
  const std::vector<FrameSpan> spans = map.mapped_spans(note.range.start, note.range.end);
  if (spans.empty()) return std::nullopt;
  return FrameSpan{spans.front().start, spans.back().end};
}

class PointList {
 public:
  void push(WarpMarker m) {
    if (points_.empty() || points_.back() != m) points_.push_back(m);
  }
  void append(WarpMarker m) { points_.push_back(m); }
  bool empty() const noexcept { return points_.empty(); }
  const WarpMarker& back() const { return points_.back(); }
  std::vector<WarpMarker> take() && { return std::move(points_); }

  // From (a, r0) to (b, r1) through at most one extra point, so that no segment
  // on the way leaves the supported stretch: a render gap too short for the
  // source is played at unit speed and then cut, one too long is played at unit
  // speed and then held.
  void bridge(std::uint64_t a, std::uint64_t r0, std::uint64_t b, std::uint64_t r1) {
    push({a, r0});
    if (a >= b) {
      if (r0 < r1) push({a, r1});
      return;
    }
    if (r0 < r1) {
      const std::uint64_t rl = r1 - r0;
      const std::uint64_t sl = b - a;
      if (rl < ceil_quarter(sl)) {
        push({a + rl, r1});
      } else if (sl < ceil_quarter(rl)) {
        push({b, r0 + sl});
      }
      push({b, r1});
      return;
    }
    push({b, r0});
  }

 private:
  std::vector<WarpMarker> points_;
};

std::ptrdiff_t index_of_edit(const std::vector<pitch::NoteEdit>& edits, pitch::NoteId id) {
  auto it = std::ranges::find(edits, id, &pitch::NoteEdit::id);
  return it == edits.end() ? -1 : it - edits.begin();
}

std::ptrdiff_t index_of_formant(const std::vector<NoteFormant>& formants, pitch::NoteId id) {
  auto it = std::ranges::find(formants, id, &NoteFormant::note);
  return it == formants.end() ? -1 : it - formants.begin();
}

}  // namespace

std::expected<std::pair<std::uint64_t, std::uint64_t>, ProjectError> note_range(
    const pitch::NoteSequence& notes, pitch::NoteId id) {
  auto it = std::ranges::find(notes.notes, id, &pitch::Note::id);
  if (it == notes.notes.end())
    return std::unexpected(ProjectError::missing("note " + pitch::debug_text(id)));
  return std::pair{it->range.start, it->range.end};
}

std::vector<pitch::DrawnPoint> clip_curve(const pitch::NoteEdit& edit, std::uint64_t start,
                                          std::uint64_t end) {
  std::vector<pitch::DrawnPoint> out;
  if (edit.curve.empty() || end <= start) return out;
  const std::uint64_t last = end - 1;
  const auto value = [&](std::uint64_t at) {
    return pitch::DrawnPoint{at, static_cast<float>(pitch::drawn_offset_at(edit.curve, at))};
  };
  out.reserve(edit.curve.size() + 2);
  for (const pitch::DrawnPoint& point : edit.curve)
    if (point.position >= start && point.position <= last) out.push_back(point);
  if (out.empty() || out.front().position != start) out.insert(out.begin(), value(start));
  // Against the result, not the kept points: a one-frame range must not get
  // the same position twice (the curve has to increase strictly).
  if (out.back().position != last) out.push_back(value(last));
  return out;
}

void Clip::own_notes(const AnalysisResult* analysis) {
  if (!notes && analysis) notes = analysis->notes;
}

void Clip::upsert_note_edit(const AnalysisResult* analysis, pitch::NoteEdit edit) {
  own_notes(analysis);
  auto it = std::ranges::find(note_edits, edit.id, &pitch::NoteEdit::id);
  if (it != note_edits.end()) {
    *it = std::move(edit);
  } else {
    note_edits.push_back(std::move(edit));
  }
}

namespace {

// One note operation on the clip's own notes, with the note edits, formants and
// manual reference matches that follow the notes.
struct NoteOperationApplier {
  Clip& clip;
  pitch::NoteSequence& seq;
  const pitch::PitchTrack& track;

  Result operator()(const NoteOperation::AddNote& op) {
    std::optional<pitch::PitchHz> center;
    if (op.center) {
      center = pitch::PitchHz::from_hz(*op.center);
      // A centre that is no pitch (NaN, infinite, not above 0).
      if (!center)
        return note_failure(
            pitch::NoteAnalysisError::invalid("invalid note, analysis data or identifier"));
    }
    if (auto r = seq.insert_note(track, op.start, op.end, center); !r)
      return note_failure(r.error());
    return {};
  }

  Result operator()(const NoteOperation::RemoveNote& op) {
    if (auto r = seq.remove_note(op.note); !r) return note_failure(r.error());
    std::erase_if(clip.note_edits, [&](const pitch::NoteEdit& e) { return e.id == op.note; });
    std::erase_if(clip.note_formants, [&](const NoteFormant& f) { return f.note == op.note; });
    if (clip.reference)
      std::erase_if(clip.reference->manual,
                    [&](const ManualMatch& m) { return m.source_id == op.note.value; });
    return {};
  }

  Result operator()(const NoteOperation::SplitNote& op) {
    auto created = seq.split_note(track, op.note, op.position);
    if (!created) return note_failure(created.error());
    if (const std::ptrdiff_t i = index_of_edit(clip.note_edits, op.note); i >= 0) {
      auto head = note_range(seq, op.note);
      if (!head) return std::unexpected(std::move(head.error()));
      auto tail = note_range(seq, *created);
      if (!tail) return std::unexpected(std::move(tail.error()));
      pitch::NoteEdit& edit = clip.note_edits[static_cast<std::size_t>(i)];
      pitch::NoteEdit copy = edit;
      copy.id = *created;
      // Both curves are cut from the edit as it was before the split.
      copy.curve = clip_curve(edit, tail->first, tail->second);
      edit.curve = clip_curve(edit, head->first, head->second);
      clip.note_edits.push_back(std::move(copy));
    }
    if (const std::ptrdiff_t i = index_of_formant(clip.note_formants, op.note); i >= 0) {
      NoteFormant copy = clip.note_formants[static_cast<std::size_t>(i)];
      copy.note = *created;
      clip.note_formants.push_back(copy);
    }
    return {};
  }

  Result operator()(const NoteOperation::MergeNotes& op) {
    if (auto r = seq.merge_notes(track, op.first, op.second); !r) return note_failure(r.error());
    auto& edits = clip.note_edits;
    if (const std::ptrdiff_t i = index_of_edit(edits, op.second); i >= 0) {
      pitch::NoteEdit removed = std::move(edits[static_cast<std::size_t>(i)]);
      edits.erase(edits.begin() + i);
      if (const std::ptrdiff_t k = index_of_edit(edits, op.first); k >= 0) {
        // The first note's settings stay; only the drawn points join, and of
        // points at one position the first note's (listed first) wins.
        auto& curve = edits[static_cast<std::size_t>(k)].curve;
        curve.insert(curve.end(), removed.curve.begin(), removed.curve.end());
        std::ranges::stable_sort(curve, {}, &pitch::DrawnPoint::position);
        auto dup = std::ranges::unique(curve, {}, &pitch::DrawnPoint::position);
        curve.erase(dup.begin(), dup.end());
      } else {
        removed.id = op.first;
        edits.push_back(std::move(removed));
      }
    }
    auto& formants = clip.note_formants;
    if (const std::ptrdiff_t i = index_of_formant(formants, op.second); i >= 0) {
      const fx::FormantSettings removed = formants[static_cast<std::size_t>(i)].settings;
      formants.erase(formants.begin() + i);
      if (index_of_formant(formants, op.first) < 0)
        formants.push_back(NoteFormant{op.first, removed});
    }
    if (clip.reference) {
      auto& manual = clip.reference->manual;
      const bool first_matched = std::ranges::any_of(
          manual, [&](const ManualMatch& m) { return m.source_id == op.first.value; });
      if (first_matched) {
        std::erase_if(manual, [&](const ManualMatch& m) { return m.source_id == op.second.value; });
      } else {
        auto it = std::ranges::find(manual, op.second.value, &ManualMatch::source_id);
        if (it != manual.end()) it->source_id = op.first.value;
      }
    }
    return {};
  }

  Result operator()(const NoteOperation::ResizeNote& op) {
    if (auto r = seq.resize_note(track, op.note, op.start, op.end); !r)
      return note_failure(r.error());
    auto it = std::ranges::find(clip.note_edits, op.note, &pitch::NoteEdit::id);
    if (it != clip.note_edits.end()) it->curve = clip_curve(*it, op.start, op.end);
    return {};
  }
};

}  // namespace

std::expected<void, ProjectError> Clip::apply_note_operation(const NoteOperation& operation,
                                                             const AnalysisResult& analysis) {
  own_notes(&analysis);
  pitch::NoteSequence& seq = *notes;
  const pitch::PitchTrack& track = analysis.pitch;

  return std::visit(NoteOperationApplier{*this, seq, track}, operation.kind);
}

namespace {

// The retimed note and the nearest audible neighbours that fence it in, in source
// and render frames.
struct RetimeFence {
  std::uint64_t s = 0, e = 0;  // the note's source range
  std::uint64_t len = 0;
  std::uint64_t old_start = 0, old_end = 0;  // its render span before
  std::uint64_t prev_source_end = 0;
  std::uint64_t prev_render_end = 0;
  std::uint64_t next_render_start = 0;
  std::uint64_t next_source_start = 0;
};

RetimeFence fence_of(const std::vector<pitch::Note>& list, std::size_t k,
                     const resample::TimeMap& map, FrameSpan own) {
  RetimeFence f;
  f.s = list[k].range.start;
  f.e = list[k].range.end;
  f.len = f.e > f.s ? f.e - f.s : 0;
  f.old_start = own.start;
  f.old_end = own.end;
  for (std::size_t i = k; i-- > 0;) {
    if (auto extent = render_extent(map, list[i])) {
      f.prev_source_end = list[i].range.end;
      f.prev_render_end = extent->end;
      break;
    }
  }
  f.next_render_start = map.render_end();
  f.next_source_start = map.source_end();
  for (std::size_t i = k + 1; i < list.size(); ++i) {
    if (auto extent = render_extent(map, list[i])) {
      f.next_render_start = extent->start;
      f.next_source_start = list[i].range.start;
      break;
    }
  }
  return f;
}

// The asked span snapped to the neighbours: a small overlap or gap closes, when the
// note's speed stays within bounds. Without ripple a note past the last audible one
// moves the unit-speed tail behind it. Fails when the span still overlaps.
std::expected<FrameSpan, ProjectError> snap_retimed_span(RetimeFence& f,
                                                         const resample::TimeMap& map,
                                                         std::uint64_t start, std::uint64_t end,
                                                         bool ripple) {
  if (start < f.prev_render_end && f.prev_render_end - start < kOverlapSnap) {
    start = f.prev_render_end;
  } else if (start != f.old_start && distance(start, f.prev_render_end) < kStartGapSnap &&
             f.prev_render_end < end && f.len > 0 && ratio_ok(f.len, end - f.prev_render_end)) {
    start = f.prev_render_end;
  }
  if (!ripple) {
    if (f.next_render_start < end && f.next_source_start == map.source_end()) {
      // Past the last audible note: the tail after it keeps unit speed behind
      // the new end.
      f.next_render_start =
          saturating_add(end, f.next_source_start >= f.e ? f.next_source_start - f.e : 0);
    } else if (f.next_render_start < end && end - f.next_render_start < kOverlapSnap) {
      end = f.next_render_start;
    } else if (end != f.old_end && distance(end, f.next_render_start) <= kEndGapSnap &&
               start < f.next_render_start && f.len > 0 &&
               ratio_ok(f.len, f.next_render_start - start)) {
      end = f.next_render_start;
    }
  }
  if (start < f.prev_render_end || start >= end || (!ripple && end > f.next_render_start))
    return invalid("retimed note overlaps neighboring note");
  return FrameSpan{start, end};
}

// The markers before the previous note's end, bridged to the note's new start (the
// previous tail gives way by a frame or two rather than be squeezed below a quarter
// of its source), then the note's own two. May move the start later.
PointList markers_up_to_note(const RetimeFence& f, std::span<const WarpMarker> old,
                             std::uint64_t& start, std::uint64_t end) {
  PointList points;
  for (const WarpMarker& m : old) {
    if (m.source >= f.prev_source_end) break;
    points.append(m);
  }
  if (points.empty()) points.append({0, 0});
  std::uint64_t bridge = f.prev_render_end;
  if (const WarpMarker last = points.back();
      last.source < f.prev_source_end && last.render < f.prev_render_end) {
    const std::uint64_t n =
        saturating_add(last.render, ceil_quarter(f.prev_source_end - last.source));
    if (n > f.prev_render_end && n < end && n - f.prev_render_end <= kBridgeSlack) {
      start = std::max(start, n);
      bridge = n;
    }
  }
  points.bridge(f.prev_source_end, bridge, f.s, start);
  points.push({f.s, start});
  points.push({f.e, end});
  return points;
}

// With ripple every later marker moves by the note's change of end.
std::expected<void, ProjectError> ripple_later_markers(PointList& points, const RetimeFence& f,
                                                       std::span<const WarpMarker> old,
                                                       std::uint64_t end) {
  const __int128 shift = static_cast<__int128>(end) - static_cast<__int128>(f.old_end);
  for (const WarpMarker& m : old) {
    if (!(m.source > f.e || (m.source == f.e && m.render > f.old_end))) continue;
    const __int128 moved = static_cast<__int128>(m.render) + shift;
    if (moved < 0 || moved > static_cast<__int128>(kMax)) return invalid("ripple timing overflow");
    points.append({m.source, static_cast<std::uint64_t>(moved)});
  }
  return {};
}

// Without ripple the note's end is bridged to the next note, which may give way a
// little when the marker after it would be squeezed; the later markers stay.
void keep_later_markers(PointList& points, RetimeFence& f, const resample::TimeMap& map,
                        std::span<const WarpMarker> old, std::uint64_t end) {
  auto after = std::ranges::find_if(
      old, [&](const WarpMarker& m) { return m.source > f.next_source_start; });
  if (after != old.end()) {
    const std::uint64_t pull = ceil_quarter(after->source - f.next_source_start);
    const std::uint64_t lim = after->render > pull ? after->render - pull : 0;
    if (f.next_render_start < after->render && lim < f.next_render_start && lim >= end &&
        f.next_render_start - lim < kLimitSlack)
      f.next_render_start = lim;
  }
  points.bridge(f.e, end, f.next_source_start, f.next_render_start);
  for (; after != old.end(); ++after) points.push(*after);
  if (points.empty() || points.back().source < map.source_end())
    points.push({map.source_end(), std::max(f.next_render_start, map.render_end())});
}

}  // namespace

std::expected<void, ProjectError> Clip::retime_note(const AnalysisResult* analysis,
                                                    pitch::NoteId note_id,
                                                    std::uint64_t render_start,
                                                    std::uint64_t render_end, bool ripple) {
  const pitch::NoteSequence* sequence = notes ? &*notes : analysis ? &analysis->notes : nullptr;
  if (!sequence)
    return std::unexpected(ProjectError::missing("analysis for " + base::to_string(asset.uuid)));
  const std::vector<pitch::Note>& list = sequence->notes;
  auto found = std::ranges::find(list, note_id, &pitch::Note::id);
  if (found == list.end())
    return std::unexpected(ProjectError::missing("note " + pitch::debug_text(note_id)));
  const std::size_t k = static_cast<std::size_t>(found - list.begin());
  const resample::TimeMap& map = time_map;
  const std::optional<FrameSpan> own = render_extent(map, *found);
  if (!own) return invalid("note has no audible render span");

  RetimeFence fence = fence_of(list, k, map, *own);
  auto span = snap_retimed_span(fence, map, render_start, render_end, ripple);
  if (!span) return std::unexpected(std::move(span.error()));
  std::uint64_t start = span->start;
  const std::uint64_t end = span->end;
  const std::span<const WarpMarker> old = map.markers();
  PointList points = markers_up_to_note(fence, old, start, end);
  if (ripple) {
    if (auto rippled = ripple_later_markers(points, fence, old, end); !rippled)
      return std::unexpected(std::move(rippled.error()));
  } else {
    keep_later_markers(points, fence, map, old, end);
  }

  auto rebuilt = resample::TimeMap::from_points(std::move(points).take());
  if (!rebuilt) return invalid(resample::error_text(rebuilt.error()));
  if (auto ratios = rebuilt->check_ratios(); !ratios)
    return invalid(resample::error_text(ratios.error()));
  time_map = std::move(*rebuilt);
  return {};
}

}  // namespace ludmark
