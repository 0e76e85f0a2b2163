#pragma once
// What the pointer meets on an engraved staff: note heads, rests, measures, the tick
// under a point, and the diatonic steps of a vertical pitch drag. Points are relative
// to the engraving's origin.
//
// [ui thread]

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <variant>

#include "engrave/staff/placement_model.h"
#include "ostrel/notation/staff/paint_chrome.h"
#include "ostrel/notation/staff/zoom.h"
#include "score/timeline.h"
#include "ui/ui.h"

namespace ostrel::notation {

struct SelectNote {
  std::optional<std::uint64_t> target_span;
  std::uint64_t note_id = 0;
  bool double_click = false;
  bool operator==(const SelectNote&) const = default;
};
struct Seek {
  std::uint64_t target_span = 0;
  std::uint64_t tick = 0;
  bool double_click = false;
  bool operator==(const Seek&) const = default;
};
struct TransposeNote {
  std::uint64_t note_id = 0;
  std::int8_t steps = 0;
  bool operator==(const TransposeNote&) const = default;
};
using StaffAction = std::variant<std::monostate, SelectNote, Seek, TransposeNote>;

struct NoteHit {
  std::uint64_t id = 0;
  std::uint64_t span_index = 0;
  bool rest = false;
  bool operator==(const NoteHit&) const = default;
};

// The nearest head whose box holds the point (edges included); the earlier on ties.
const engrave::PlacedNote* note_head_at(const engrave::NotationPlacement& placement,
                                        ui::Vec2 point, float s);
// A head, else the nearest rest within 0.95 s across and 1.25 s up or down.
std::optional<NoteHit> note_at(const engrave::NotationPlacement& placement, ui::Vec2 point,
                               float s);
// The span of the first system measure whose box (system top to bottom) holds the point.
std::optional<std::uint64_t> measure_at(const std::vector<engrave::StaffSystem>& systems,
                                        ui::Vec2 point);
// The span a view's click on `span` aims at: the pointer span list's entry nearest the
// cursor, or the span itself without such a list.
std::optional<std::uint64_t> target_span(const StaffView& view, std::uint64_t span);
// A seek to the tick under the point; none off the measures.
std::optional<Seek> seek_at(const StaffView& view, const StaffEngraving& engraving,
                            ui::Vec2 point, bool double_click);
// Diatonic steps of a drag from press_y to pointer_y at `step` points a step, rounded
// half away from zero and held to ±127; 0 for a step that is no positive number or an
// unknown pointer.
std::int8_t pitch_steps(float press_y, std::optional<float> pointer_y, float step);

// The note a context menu was opened on. The engraving is held weakly so that a new
// layout, even one placed at the old one's address, drops the target.
struct NoteMenuTarget {
  std::weak_ptr<const StaffEngraving> engraving;
  std::optional<std::uint64_t> target_span;
  std::uint64_t part_index = 0;
  std::uint64_t note_id = 0;
};
using NoteMenuBuilder =
    std::function<void(ui::Ui&, const ui::Response&, const NoteMenuTarget&)>;

struct PitchDragState {
  std::uint64_t note_id = 0;
  ui::Vec2 press, head;
  bool changed = false, cancelled = false;
};
struct PitchDragResult {
  enum class Kind : std::uint8_t { none, preview, commit, abort } kind = Kind::none;
  ui::Vec2 head, preview;
  std::uint64_t note_id = 0;
  std::int8_t steps = 0;
};

// A vertical drag of a head by diatonic steps of `step` points; Escape cancels it.
PitchDragResult pitch_drag(ui::Ui& ui, const ui::Response& response, bool editable, float step,
                           const engrave::NotationPlacement& placement, ui::Vec2 origin);

// The grand staff of `score`'s part in `rect`: engraved through the layout cache, kept
// steady over zoom changes, following the cursor, painted, and answering the pointer.
StaffAction staff_view(ui::Ui& ui, StaffView& view, FollowState& follow,
                       const score::ScoreTimeline& score, ui::Rect rect, bool editable,
                       const NoteMenuBuilder* note_menu, bool scrubbing);

}  // namespace ostrel::notation
