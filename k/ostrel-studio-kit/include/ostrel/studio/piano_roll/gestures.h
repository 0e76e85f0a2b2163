#pragma once
// The note grid's gestures: which note lies under a point (and which part of it), the
// pointer cursor, the note context menu, and one frame of pointer and keyboard handling
// that turns input into `RollEvent`s and a `GestureOutcome` for the painter.
//
// The handler never changes a note; it changes the gesture fields of the
// `PianoRollState`, its `scroll` (panning, auto-scroll) and two records in the toolkit's
// per-id memory: the note drag under the grid's id, the background pan under
// grid id + "bg_pan". Both go when their gesture ends.
//
// [ui thread]

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "ostrel/studio/piano_roll/model.h"
#include "ostrel/studio/piano_roll/overview.h"
#include "ostrel/studio/piano_roll/selection.h"
#include "ui/geometry.h"

namespace ui {
class Ui;
struct Response;
}  // namespace ui

namespace ostrel::studio {

// How generous a hit test is, from the effective tool of the frame.
enum class HitMode : std::uint8_t { Select = 0, Draw = 1, Pan = 2, Exact = 3 };

// The mode of a tool; an uneditable roll (no effective tool) hits exactly.
HitMode hit_mode_of(std::optional<Tool> effective_tool);

struct NoteHit {
  std::optional<RollNote> note;  // none: no hit
  ui::Rect rect = ui::Rect::nothing();
  HitZone zone = HitZone::None;
};

// One note's claim on a point while the best is chosen.
struct HitCandidate {
  double distance = 0.0;  // s between the point and the note's time span
  bool near = false;      // a selected note within 1.5 points
  bool inside = false;    // distance 0
  bool selected = false;  // set by the dense rule only
  RollNote note;
  ui::Rect rect;
  HitZone zone = HitZone::None;
};

// The note under `point` and the zone hit (edges take a third of a note up to 18 points
// wide, 6 points on wider ones). Pure.
NoteHit hit_test(const NoteSource& notes, const NoteSelection& selection,
                 const RollGeometry& geometry, const std::optional<DensePlan>& plan,
                 ui::Vec2 point, HitMode mode);
std::optional<HitCandidate> note_hit(const RollNote& note, ui::Vec2 point, double time_at_point,
                                     const NoteSelection& selection, float tolerance, HitMode mode,
                                     const RollGeometry& geometry,
                                     const std::optional<DensePlan>& plan);
// Whether the new candidate b is preferred to the kept a (near, inside, closer, selected;
// a full tie goes to b, the note painted later).
bool better_hit(const HitCandidate& a, const HitCandidate& b);

// Everything the hit tests of a frame need besides the point and the mode.
struct HitContext {
  const NoteSource* notes = nullptr;
  const NoteSelection* selection = nullptr;
  const RollGeometry* geometry = nullptr;
  const std::optional<DensePlan>* plan = nullptr;

  NoteHit at(ui::Vec2 point, HitMode mode) const;
};

// hit_test at the press origin (none when there is no press).
std::optional<std::pair<ui::Vec2, NoteHit>> hit_at_press(const ui::Ui& ui, const HitContext& hits,
                                                          HitMode mode);
// hit_test at the pointer.
NoteHit hover_hit(const ui::Ui& ui, const HitContext& hits, HitMode mode);

// The resize grip under the pointer.
struct HoveredGrip {
  ui::Rect rect;
  HitZone edge = HitZone::StartEdge;  // StartEdge or EndEdge
};

// Sets the frame's pointer cursor over the grid (grab while panning or moving a note,
// resize over and on an edge, crosshair where a drag would draw or select, open hand where
// it would pan) and returns the hovered grip.
std::optional<HoveredGrip> hover_cursor(ui::Ui& ui, const ui::Response& grid,
                                        const RollGeometry& geometry, const PianoRollState& state,
                                        bool panning, bool editable_not_pan,
                                        bool marquee_or_draw, HitMode mode,
                                        const HitContext& hits);

// The note context menu step of a frame: opens on a secondary click on a note by an idle
// roll, calls the caller's operation while open, closes when the note vanishes or there is
// no operation. True when the rest of the frame's gestures are skipped.
bool note_context_menu(ui::Ui& ui, const ui::Response& grid, const RollGeometry& geometry,
                       const NoteSource& notes, const NoteSelection& selection, bool editable,
                       const NoteContextMenu& context_menu, PianoRollState& state,
                       std::vector<RollEvent>& events);
// What the caller's menu operation is told about the right-clicked note.
NoteContext build_note_context(const NoteSource& notes, const NoteSelection& selection,
                               const RollNote& note, std::optional<double> time, bool editable);

// What the painter previews this frame.
struct GestureOutcome {
  bool ghost = false;  // one note is being dragged
  std::uint64_t ghost_note = 0;
  double ghost_start = 0.0;
  double ghost_end = 0.0;
  double ghost_delta = 0.0;  // dt of a move; 0 for an edge drag
  std::uint8_t ghost_pitch = 0;
  bool draw_preview = false;
  double preview_start = 0.0;
  std::uint8_t preview_pitch = 0;
  double preview_end = 0.0;
  bool guide = false;
  double guide_time = 0.0;
  std::uint8_t group_preview = 2;  // Move 0, Resize 1, none 2
  std::uint8_t group_edge = 0;     // start 0, end 1
  std::int32_t group_pitch_delta = 0;
  double group_time_delta = 0.0;
  ui::Rect grip_rect = ui::Rect::nothing();
  std::uint8_t grip_edge = 2;  // start 0, end 1, none 2
  ui::Rect marquee_rect = ui::Rect::nothing();
  std::uint8_t marquee_mode = 2;  // Replace 0, Add 1, none 2
  float scroll_delta = 0.0f;      // points for the pitch viewport; positive moves content down
};

// Everything one frame of gestures reads besides the ui and the grid response.
struct GestureInput {
  const RollGeometry* geometry = nullptr;
  NoteSource notes;
  NoteSelection selection;
  bool editable = true;
  bool keyboard = true;
  const NoteContextMenu* context_menu = nullptr;
  double duration = 0.1;  // s: nothing is moved or created past it
  std::optional<DensePlan> plan;
};

// One frame of the note grid's pointer and keyboard handling.
GestureOutcome show_gestures(ui::Ui& ui, const ui::Response& grid, const GestureInput& in,
                             PianoRollState& state, std::vector<RollEvent>& events);

// The span a new note at time t gets: one snap cell, or a short default length; none when
// it would be shorter than 0.02 s.
std::optional<std::pair<double, double>> new_note_span(double t, const SnapSpec& snap,
                                                       double view_span, double duration);
// Appends AddNote at (x, y) (and its audition at velocity 96 when asked).
void draw_note_at(const RollGeometry& geometry, float x, float y, const SnapSpec& snap,
                  double duration, bool audition, std::vector<RollEvent>& events);
// -1..1: how hard to scroll towards the edge the pointer has moved to, only within the
// last quarter (at most 32 points) of the extent.
float edge_autoscroll(float reference, float pointer, float low, float high);
// Stops the grid's drag and forgets the note drag and the pan.
void cancel_gesture(ui::Ui& ui, const ui::Response& grid);

// The note drag, kept under the grid's id from the press on a note until the drag ends.
struct NoteDrag {
  std::uint64_t note = 0;
  ui::Vec2 press;
  HitZone zone = HitZone::Body;
  double press_view_start = 0.0;
  std::shared_ptr<const NoteIdSet> group;  // the selected set at the press, for a group
  float press_row = 0.0f;
  bool started = false;
};

// The background pan, kept under grid id + "bg_pan".
struct PanDrag {
  float scroll = 0.0f;
  float press_x = 0.0f;
  float last_y = 0.0f;
};

}  // namespace ostrel::studio
