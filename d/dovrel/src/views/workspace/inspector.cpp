/*
 * Shows the focused note as a row of editable fields and turns a finished edit into one UpdateNote
 * action. show_note_inspector_row picks the working copy (the pending edit or the stored note),
 * converts its ticks to seconds, lets note_inspector_row change the fields, and has
 * apply_inspector_fields convert them back. The `editing` flag then decides the path: while it is
 * raised the result waits in `state.pending_note_edit`, and once it is down the result is compared
 * with the stored note and queued if it differs.
 */
#include "views/workspace/inspector.h"

#include <algorithm>
#include <cmath>

#include "ostrel/components/select.h"
#include "ostrel/i18n/catalog_format.h"
#include "ostrel/theme/theme.h"
#include "ui/area.h"
#include "ui/containers.h"
#include "ui/context.h"
#include "ui/drag_value.h"
#include "ui/ui.h"
#include "views/workspace/catalog.h"
#include "views/workspace/score_header.h"

namespace dovrel {
namespace {

// Indexed by pitch modulo 12, so the order from C upwards is fixed.
constexpr const char* kPitchClassNames[12] = {"C", "C\u266F", "D", "E\u266D", "E", "F", "F\u266F",
                                              "G", "A\u266D", "A", "B\u266D", "B"};

// The kit's select leaves 10 points before its label and 30 after it (the chevron): 40
// and a little slack keep the longer staff name whole instead of elided.
constexpr float kStaffSelectPadding = 42;

void text_item(ui::Ui& ui, std::string_view text, float size, ui::Color32 colour) {
  // The infinite width keeps the text on one line, and the space taken is exactly that of the
  // laid-out text.
  const ui::GalleyPtr g =
      ui.ctx().layout_text(text, ui::FontId{size, "proportional"}, colour, INFINITY);
  const ui::Rect r = ui.allocate_space(g->size);
  ui.painter().galley(r.min, g);
}

// Raises the row's flags from one drag field's response.
void raise_flags(const ui::Response& r, InspectorFields& f) {
  // Both flags are combined with their old value, so a field that is idle cannot clear what an
  // earlier field in the row raised.
  f.editing = f.editing || r.dragged || r.has_focus;
  f.commit = f.commit || r.drag_stopped || r.lost_focus;
}

}  // namespace

std::string pitch_name_text(double value) {
  // The value is made finite and clamped before the cast, because converting an out-of-range or
  // NaN double to an 8-bit integer is undefined. NaN thus reads as 0, which gives "C-1".
  const double held = std::clamp(std::isfinite(value) ? value : 0.0, 0.0, 255.0);
  const auto p = static_cast<std::uint8_t>(held);
  // For 63 the remainder 3 picks E♭ and 63 / 12 - 1 gives 4, so the text is "E♭4". The subtraction
  // is done in int, so pitches below 12 give octave -1 instead of wrapping.
  return std::string(kPitchClassNames[p % 12]) + std::to_string(p / 12 - 1);
}

std::string confidence_text(ostrel::Language language, float confidence) {
  // Rounds to the nearest whole percent: 0.876 becomes 88. The test below also turns NaN into 0,
  // since the comparison is false for it; values above 1 are not capped.
  const double percent = std::round(static_cast<double>(confidence) * 100.0);
  return ostrel::format_percent(language, percent > 0 ? static_cast<std::uint32_t>(percent) : 0u);
}

ui::Color32 inspector_fill(const ostrel::Theme& theme) {
  return theme.background.lerp_to(theme.accent, theme.dark ? 0.12f : 0.08f);
}

void note_inspector_row(ui::Ui& ui, float height, InspectorFields& f, const Project& project,
                        const ostrel::Catalog& catalog, ostrel::Language language, const Note& note,
                        ActionList& actions) {
  const ostrel::Theme theme = ostrel::Theme::for_ui(ui);
  const ui::Rect rect = ui::Rect::from_min_size(ui.cursor(), {ui.available_size().x, height});
  // The full row is reserved in the parent first, so whatever follows is placed below it; the
  // fields are then laid out in a child over the same rectangle.
  ui.allocate_space(rect.size());
  ui::Ui row = ui.child(rect, ui::Layout::left_to_right(ui::Align::center), "dvk-note-row");

  text_item(row, catalog.text("note.title"), 13, theme.text);

  // The drag field edits a double, so the pitch is widened here and narrowed again afterwards. The
  // range 21 to 108 runs from A0 to C8 and fits the 8-bit field.
  double pitch = f.pitch;
  const ui::Response pitch_r = ui::DragValue(row.make_id("dvk-note-pitch"), pitch)
                                   .speed(0.25)
                                   .range(21, 108)
                                   .max_decimals(0)
                                   .custom_text(pitch_name_text)
                                   .show(row);
  ui::show_tooltip_text(pitch_r, catalog.text("note.pitch"));
  f.pitch = static_cast<std::uint8_t>(pitch);
  raise_flags(pitch_r, f);

  const ostrel::SelectOption staves[2] = {{std::nullopt, std::string(catalog.text("note.left"))},
                                          {std::nullopt, std::string(catalog.text("note.right"))}};
  // The select is sized for the longer of the two labels, so its width stays the same when the
  // staff changes. A label 61.3 points wide gives 61.3 + 42, rounded up to 104.
  float widest = 0;
  for (const auto& s : staves)
    widest = std::max(
        widest, row.ctx()
                    .layout_text(s.label, ui::FontId{13, "proportional"}, theme.text, INFINITY)
                    ->size.x);
  // Index 0 is the left hand and 1 the right, matching the order of `staves`. The select raises no
  // flag, so a new staff is queued in the same frame unless another field is being edited.
  std::size_t staff = f.hand == Hand::Left ? 0 : 1;
  ostrel::Select("dvk-note-staff")
      .size(ostrel::ButtonSize::Medium)
      .min_width(std::ceil(widest + kStaffSelectPadding))
      .show_index(row, staff, staves);
  f.hand = staff == 0 ? Hand::Left : Hand::Right;

  text_item(row, catalog.text("note.velocity"), 13, theme.text_muted);
  double velocity = f.velocity;
  raise_flags(ui::DragValue(row.make_id("dvk-note-velocity"), velocity)
                  .speed(0.25)
                  .range(1, 127)
                  .max_decimals(0)
                  .show(row),
              f);
  f.velocity = static_cast<std::uint8_t>(velocity);

  const double end = project.end_seconds();
  text_item(row, catalog.text("note.start"), 13, theme.text_muted);
  raise_flags(ui::DragValue(row.make_id("dvk-note-start"), f.start)
                  .speed(0.01)
                  .range(0, end)
                  .max_decimals(3)
                  .suffix(" s")
                  .show(row),
              f);
  text_item(row, catalog.text("note.length"), 13, theme.text_muted);
  // The upper bound is held to at least 0.01, so the range stays in order for a project that ends
  // at 0 seconds.
  raise_flags(ui::DragValue(row.make_id("dvk-note-length"), f.length)
                  .speed(0.01)
                  .range(0.01, std::max(end, 0.01))
                  .max_decimals(3)
                  .suffix(" s")
                  .show(row),
              f);

  if (f.confidence) {
    const std::string text = confidence_text(language, *f.confidence);
    const ui::GalleyPtr g =
        row.ctx().layout_text(text, ui::FontId{12, "proportional"}, theme.text_muted, INFINITY);
    const ui::Rect r = row.allocate_space(g->size);
    row.painter().galley(r.min, g);
    // Painted text gives no response of its own, so its rectangle is registered for hovering to
    // carry the tooltip and the label for assistive tools.
    const ui::Response hover =
        row.interact(r, row.make_id("dvk-note-confidence"), ui::Sense::hover());
    hover.widget_info([&] {
      ui::WidgetInfo info;
      info.kind = ui::Role::label;
      info.label = text;
      return info;
    });
    ui::show_tooltip_text(hover, catalog.text("note.confidence"));
  }

  // The buttons get the values as the fields have just left them, so they act on what the row
  // shows even before the edit is queued.
  show_note_actions(row, catalog, note.id, f.pitch, f.velocity, actions);
}

Note apply_inspector_fields(const Note& copy, const InspectorFields& before,
                            const InspectorFields& after, const Clock& clock) {
  Note n = copy;
  n.pitch = after.pitch;
  n.velocity = after.velocity;
  n.hand = after.hand;
  // The caller starts `after` as a copy of `before`, so an exact comparison shows whether a time
  // was edited. Without this test a change of pitch alone would send the ticks through seconds and
  // back, where rounding could shift them.
  if (after.start != before.start || after.length != before.length) {
    n.start = clock.tick_at_seconds(after.start);
    // The end follows from the new start plus the length, so moving the start moves the whole
    // note: from 2.0 s to 2.25 s with length 0.5 s, the end goes to the tick at 2.75 s. If start
    // and end land on the same tick, say 960, the end becomes 961.
    n.end = std::max(n.start + 1, clock.tick_at_seconds(after.start + after.length));
  }
  return n;
}

bool show_note_inspector_row(ui::Ui& ui, const WorkspaceFrameInput& frame, EditorState& state,
                             ActionList& actions) {
  const Project& project = frame.project();
  const Note* stored = state.focused_note ? project.note_by_id(*state.focused_note) : nullptr;
  if (stored == nullptr) {
    state.pending_note_edit.reset();
    return false;
  }
  // A pending edit counts only for the note it was made on; after the focus moves, the row starts
  // from the stored values. The note is taken by value because the pending edit is replaced or
  // reset further down.
  const Note copy = state.pending_note_edit && state.pending_note_edit->id == stored->id
                        ? state.pending_note_edit->note
                        : *stored;
  const Clock& clock = project.clock;
  InspectorFields before;
  before.pitch = copy.pitch;
  before.velocity = copy.velocity;
  before.hand = copy.hand;
  before.confidence = copy.confidence;
  before.start = clock.seconds_at_tick(copy.start);
  before.length = clock.seconds_at_tick(copy.end) - before.start;
  InspectorFields after = before;

  const ostrel::Theme theme = ostrel::Theme::for_ui(ui);
  const ostrel::Catalog catalog = dovrel_catalog(state.language);
  ui::Frame frame_box = ui::Frame::none();
  frame_box.inner_margin = ui::Margin{8, 8, 3, 3};
  frame_box.fill = inspector_fill(theme);
  frame_box.show(ui, [&](ui::Ui& inner) {
    note_inspector_row(inner, kInspectorRowHeight, after, project, catalog, state.language, copy,
                       actions);
  });

  const Note edited = apply_inspector_fields(copy, before, after, clock);
  if (after.editing) {
    state.pending_note_edit = PendingNoteEdit{stored->id, edited};
    return true;
  }
  state.pending_note_edit.reset();
  // Compared with the stored note and not with `copy`: in the frame after a drag the fields no
  // longer change, yet the copy still holds the dragged values that have to be queued. An edit
  // brought back to the stored values queues nothing.
  if (edited != *stored) {
    WorkspaceAction a;
    a.tag = WorkspaceAction::Tag::UpdateNote;
    a.note = edited;
    actions.push_back(std::move(a));
  }
  return true;
}

}  // namespace dovrel
