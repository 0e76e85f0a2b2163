// The note inspector: global tuning knobs and preset row, the selected note's card,
// faders and pitch steps, and the group faders of a multiple selection.

#include "views/workspace/inspector.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <unordered_map>
#include <vector>

#include "ludmark/domain/project.h"
#include "ostrel/components/button.h"
#include "ostrel/components/list_rows.h"
#include "ostrel/components/menu_item.h"
#include "ostrel/pitch/canvas/pitch_names.h"
#include "ostrel/primitives/color.h"
#include "ostrel/primitives/text.h"
#include "ostrel/studio/instrument/studio_knob.h"
#include "ostrel/theme/theme.h"
#include "state/tuning_presets.h"
#include "ui/area.h"
#include "ui/context.h"
#include "ui/ui.h"
#include "views/shell/editor_catalog.h"
#include "views/workspace/control_helpers.h"
#include "views/workspace/glyph_button.h"
#include "views/workspace/knob_drag.h"
#include "views/workspace/pitch_steps.h"

namespace ludmark::editor {

namespace {

// A knob's position here is its identity: knob_grid casts the index to TuningKnob, and
// shown_knob_values and correction_from_knobs use the same order, so a reordering has to touch
// them together. The limits are in shown units (percent, ms, cents, semitones), and a negative
// minimum makes the knob bipolar.
constexpr TuningKnobSpec kKnobs[8] = {
    {"knob.center", 0.0f, 100.0f},   {"knob.retune", 0.0f, 250.0f},
    {"knob.drift", 0.0f, 100.0f},    {"knob.flex", 0.0f, 30.0f},
    {"knob.vibrato", 0.0f, 200.0f},  {"knob.humanize", 0.0f, 100.0f},
    {"knob.leveling", 0.0f, 100.0f}, {"knob.formant", -12.0f, 12.0f},
};

// Positions of the knob fields among the 18 correction values.
constexpr std::size_t kCenter = 0, kDrift = 2, kRetune = 5, kHumanize = 6, kFlex = 7,
                      kVibratoKeep = 10, kLeveling = 17;

ui::Color32 rgb(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  return ui::Color32{r, g, b, 255};
}

// std::clamp lets a NaN through because its comparisons are false, so tuning_knob replaces
// non-finite values here before it clamps. Infinities take the fallback too.
float finite_or(float v, float fallback) {
  return std::isfinite(v) ? v : fallback;
}

// `shown` is already in display units, so nothing is scaled here: a retune of 24.6 reads "25 ms".
// Center, drift, vibrato, humanize and leveling share the percent default.
std::string knob_readout(TuningKnob knob, float shown) {
  switch (knob) {
    case TuningKnob::Retune:
      return fmt::format("{:.0f} ms", shown);
    case TuningKnob::Flex:
      return fmt::format("{:.1f}\u00A2", shown);
    case TuningKnob::Formant:
      return signed_one_decimal(shown, " st");
    default:
      return whole_percent(shown);
  }
}

void text_line(ui::Ui& ui, std::string_view text, float size, ui::Color32 colour) {
  ostrel::text_block(ui, text, ui::FontId{size, "proportional"}, colour,
                     std::max(ui.available_size().x, 1.0f));
}

// One tuning knob in its grid cell; its value in shown units.
struct KnobOutcome {
  // The value moved by more than 0.0001 shown units and was written back to the caller.
  bool changed = false;
  // Set only together with `changed`; the release frame counts as dragging.
  bool dragged = false;
  // Set on release even when the value did not move in that frame, so that the caller can still
  // close the gesture.
  bool drag_ended = false;
};
// Maps `shown` to 0..1, lets knob_drag edit that fraction, maps it back and paints the result.
// `shown` is both input and output; the caller turns the outcome into commands.
KnobOutcome tuning_knob(ui::Ui& ui, std::size_t index, const KnobGridLayout& grid,
                        std::string_view title, ui::Color32 tint, bool active, float& shown) {
  const TuningKnobSpec& spec = kKnobs[index];
  const ui::Id id = ui.make_id(spec.key);
  const ui::Rect cell = ui.allocate_space({grid.cell_width, grid.row_height});
  // The whole cell takes the pointer, so a drag may also begin on the title or the readout and not
  // just on the dial.
  const ui::Response r = ui.interact(cell, id, ui::Sense::click_and_drag());
  const float title_band = 16.0f;
  const ui::Rect dial =
      ui::Rect::from_min_size({cell.center().x - grid.diameter / 2.0f, cell.min.y + title_band},
                              {grid.diameter, grid.diameter});
  const float span = spec.maximum - spec.minimum;
  // A retune of 125 in 0..250 gives 0.5, and a formant of 0 in -12..12 gives 12 / 24 = 0.5. A
  // value outside the range starts from the nearer end.
  float value = std::clamp((finite_or(shown, spec.minimum) - spec.minimum) / span, 0.0f, 1.0f);
  const ui::Modifiers mods = ui.ctx().input().modifiers;
  // Shift is the fine modifier, as in the suite's other drags; Ctrl-drag is relative.
  const KnobDragInput input{cell, dial, KnobOrientation::Vertical, mods.shift, mods.ctrl};
  KnobOutcome out;
  // The release frame still moves the value to where the pointer let go.
  ui::Response moved = r;
  moved.dragged = r.dragged || r.drag_stopped;
  if (knob_drag(ui, input, moved, value)) {
    const float next = spec.minimum + value * span;
    // Going to 0..1 and back can alter the last digits of a float; the tolerance keeps that noise
    // from counting as an edit.
    out.changed = std::fabs(next - shown) > 0.0001f;
    if (out.changed) shown = next;
  }
  out.dragged = moved.dragged && out.changed;
  out.drag_ended = r.drag_stopped;

  const ostrel::Theme theme = ostrel::Theme::for_ui(ui);
  const ui::Color32 colour = active ? tint : ostrel::scale_color(tint, 0.45f);
  const bool bipolar = spec.minimum < 0.0f;
  // Painting comes after the drag so that dial and readout show the new value in the same frame. A
  // bipolar arc starts at 0.5, which is zero because the formant range is symmetric. The pressed
  // look uses `r`, not `moved`, so it is gone on the release frame.
  ostrel::studio::paint_studio_knob(
      ui.painter(), cell, theme, title, theme.text_muted, title_band, grid.diameter,
      std::clamp((shown - spec.minimum) / span, 0.0f, 1.0f), bipolar ? 0.5f : 0.0f, bipolar, colour,
      {}, r.hovered, r.dragged, r.has_focus, knob_readout(static_cast<TuningKnob>(index), shown),
      grid.cell_width, false, nullptr);
  return out;
}

// Lays out the eight knobs, gathers their outcomes over the whole grid, and then sends at most
// three commands: the correction values, the formant and the end of the gesture.
void knob_grid(ui::Ui& ui, const EditorSnapshot& snapshot, Language language, float width,
               PendingCommands& commands) {
  const KnobGridLayout grid = knob_grid_layout(width);
  const GlobalTuning tuning = snapshot_tuning(snapshot);
  // A local copy taken from the snapshot on each call. The knobs edit it by reference, and an edit
  // leaves this function only through the commands below.
  std::array<float, 8> shown = shown_knob_values(tuning);
  const ostrel::Theme theme = ostrel::Theme::for_ui(ui);
  const ui::Color32 second = theme.dark ? rgb(0x38, 0xBD, 0xF8) : rgb(0x0E, 0x74, 0x90);
  bool correction_changed = false, formant_changed = false;
  bool correction_gesture = false, formant_gesture = false, ended = false;
  // knob_grid_layout yields 8, 4 or 2 columns, so the rows come out full. The step must stay above
  // zero or this loop would not end.
  for (std::size_t first = 0; first < 8; first += grid.columns) {
    ui.horizontal([&](ui::Ui& row) {
      row.style_mut().spacing.item_spacing.x = grid.gap;
      for (std::size_t i = first; i < first + grid.columns && i < 8; ++i) {
        const auto knob = static_cast<TuningKnob>(i);
        const KnobOutcome o =
            tuning_knob(row, i, grid, editor_text(language, kKnobs[i].key),
                        i < 4 ? theme.accent : second, knob_is_active(knob, shown[i]), shown[i]);
        ended |= o.drag_ended;
        // A release counts as a change even without movement, so a last command with the gesture
        // flag goes out before EndGesture.
        const bool counts = o.changed || o.drag_ended;
        const bool gesture = o.dragged || o.drag_ended;
        // Formant is kept apart because it travels in SetGlobalFormant and has no slot among the
        // correction values.
        if (knob == TuningKnob::Formant) {
          formant_changed |= counts;
          formant_gesture |= counts && gesture;
        } else {
          correction_changed |= counts;
          correction_gesture |= counts && gesture;
        }
      }
    });
  }
  // The command carries the full set of 18 values. Starting from snapshot_correction keeps those
  // that have no knob, such as transition and tilt, at their current setting.
  if (correction_changed)
    commands.push_back(EditorCommand{command::SetCorrectionParams{
        correction_from_knobs(snapshot_correction(snapshot), shown), correction_gesture}});
  if (formant_changed)
    commands.push_back(EditorCommand{
        command::SetGlobalFormant{std::clamp(shown[7], -12.0f, 12.0f), formant_gesture}});
  // Must come after the pushes above, so that the final values still belong to the gesture being
  // closed.
  if (ended) commands.push_back(EditorCommand{command::EndGesture{}});
}

// Linear search; the first note with the id wins, and null means the clip has no such note. The
// pointer refers into the snapshot and must not outlive its note list.
const NoteDisplay* find_note(const EditorSnapshot& snapshot, NoteId id) {
  for (const NoteDisplay& n : snapshot.analysis.notes)
    if (n.id == id) return &n;
  return nullptr;
}

// A fader's result turned into commands: the change (a reset instead of it), then the
// end of its gesture.
template <class MakeChange>
void push_fader(const InspectorFader::Result& res, PendingCommands& commands,
                std::vector<NoteId> ids, std::uint8_t parameter, MakeChange&& make_change) {
  // A reset beats a change made in the same frame, as when the clicks of a double click also moved
  // the value. `ids` is a copy, so moving from it leaves the caller's list intact for its next
  // fader. `parameter` is 0 pitch, 1 gain, 2 formant, 3 vibrato, 4 drift.
  if (res.reset) {
    commands.push_back(EditorCommand{command::ResetNoteParameter{std::move(ids), parameter}});
  } else if (res.changed || res.drag_ended) {
    commands.push_back(make_change(res.dragged || res.drag_ended));
  }
  // Sent after a reset as well, so a released drag is closed on either path.
  if (res.drag_ended) commands.push_back(EditorCommand{command::EndGesture{}});
}

// Fills in the two translated texts that the faders share. Callers format `value_text` before show
// runs, so the number is the one from the start of the frame, while the knob is already painted at
// the new value.
InspectorFader fader(Language language, std::string id, std::string_view label_key,
                     std::string value_text, float minimum, float maximum, bool bipolar,
                     bool overridden) {
  return InspectorFader{std::move(id),
                        std::string(editor_text(language, label_key)),
                        std::move(value_text),
                        minimum,
                        maximum,
                        bipolar,
                        overridden,
                        std::string(editor_text(language, "note.inherit_global")),
                        std::string(editor_text(language, "note.reset_inherit"))};
}

// Each fader edits a local value in shown units, and its command converts that back to what the
// note stores. Where a base or global part is included in the shown value, the command subtracts
// it again, so only the note's own share is sent.
void single_note(ui::Ui& ui, const EditorSnapshot& snapshot, const NoteDisplay& note,
                 Language language, PendingCommands& commands) {
  const ostrel::Theme theme = ostrel::Theme::for_ui(ui);
  const ostrel::pitch::PitchLabel label = ostrel::pitch::format_pitch_label(note.pitch);
  text_line(ui, fmt::format("{} {:+}\u00A2", label.name, label.cents), 14.5f, theme.text);
  const double concert = snapshot.project ? snapshot.project->concert_pitch : 440.0;
  // Equal temperament around note 69: with a concert pitch of 440, pitch 69 gives 440 Hz, 81 gives
  // 880 Hz and 57 gives 220 Hz.
  const double hz = concert * std::exp2((static_cast<double>(note.pitch) - 69.0) / 12.0);
  const double ms = std::round((note.end - note.start) * 1000.0);
  // Converting a double that does not fit the integer type is undefined, so large values stop at
  // 4294967295. Negative and NaN lengths fail `ms > 0.0` and show as 0.
  const std::uint32_t duration =
      ms > 0.0 ? (ms >= 4294967295.0 ? 4294967295u : static_cast<std::uint32_t>(ms)) : 0u;
  text_line(ui, fmt::format("{:.1f} Hz \u00B7 {} ms", hz, duration), 11.0f, theme.text_muted);
  // The vibrato line appears only for a depth above 2 cents.
  if (note.vibrato_depth > 2.0f)
    text_line(
        ui,
        fmt::format("{} {:.1f} Hz \u00B7 \u00B1{:.0f}\u00A2", editor_text(language, "lane.vibrato"),
                    note.vibrato_rate, note.vibrato_depth),
        10.5f, theme.text_muted);
  ui.add_space(4.0f);

  const std::vector<NoteId> ids{note.id};
  const float global_formant = snapshot_tuning(snapshot).formant_semitones;

  // The fader shows manual and base offset together, in semitones: 150 and -50 cents read +1.00
  // st. The override dot looks at the manual part alone.
  float pitch = (note.manual_offset_cents + note.base_offset_cents) / 100.0f;
  auto res =
      fader(language, "note-fader-pitch", "note.manual_pitch", signed_two_decimals(pitch, " st"),
            -12.0f, 12.0f, true, std::fabs(note.manual_offset_cents) > 0.05f)
          .show(ui, pitch);
  push_fader(res, commands, ids, 0, [&](bool g) {
    // Undoes the sum above: dragging to 2.00 st with a base of -50 cents sends 200 + 50 = 250
    // cents as the manual offset.
    return EditorCommand{command::SetNotePitchOffset{
        note.id, std::clamp(pitch * 100.0f - note.base_offset_cents, -3600.0f, 3600.0f), g}};
  });
  // The step buttons receive the manual offset from the snapshot, not a value dragged on the fader
  // in this frame.
  pitch_step_buttons(ui, SingleNoteTarget{note.id, note.manual_offset_cents}, commands);
  ui.add_space(2.0f);

  // Shown gain is override plus base, and the command takes the base off again: with a base of -3
  // dB, dragging to +2 dB sends an override of +5 dB.
  float gain = std::clamp(note.gain_override + note.base_gain, -24.0f, 12.0f);
  res = fader(language, "note-fader-gain", "note.gain", signed_one_decimal(gain, " dB"), -24.0f,
              12.0f, true, std::fabs(note.gain_override) > 0.05f)
            .show(ui, gain);
  push_fader(res, commands, ids, 1, [&](bool g) {
    return EditorCommand{
        command::SetNoteGain{note.id, std::clamp(gain - note.base_gain, -24.0f, 12.0f), g}};
  });

  float formant = std::clamp(note.formant_shown, -12.0f, 12.0f);
  res = fader(language, "note-fader-formant", "note.formant", signed_one_decimal(formant, " st"),
              -12.0f, 12.0f, true, std::fabs(note.formant_override) > 0.05f)
            .show(ui, formant);
  // The override is relative to the global formant: with a global shift of 2 st, a fader at 5 st
  // sends 3 st.
  push_fader(res, commands, ids, 2, [&](bool g) {
    return EditorCommand{
        command::SetNoteFormant{note.id, std::clamp(formant - global_formant, -12.0f, 12.0f), g}};
  });

  // A factor of 1.0 is 100 %, and the scale runs to 200 % because the command accepts factors up
  // to 2.0.
  float vibrato = note.vibrato_keep * 100.0f;
  res = fader(language, "note-fader-vibrato", "note.vibrato", whole_percent(vibrato), 0.0f, 200.0f,
              false, note.vibrato_overridden)
            .show(ui, vibrato);
  push_fader(res, commands, ids, 3, [&](bool g) {
    return EditorCommand{
        command::SetNoteVibrato{note.id, std::clamp(vibrato / 100.0f, 0.0f, 2.0f), g}};
  });

  float drift = note.drift_fix * 100.0f;
  res = fader(language, "note-fader-drift", "knob.drift", whole_percent(drift), 0.0f, 100.0f, false,
              note.drift_overridden)
            .show(ui, drift);
  push_fader(res, commands, ids, 4, [&](bool g) {
    return EditorCommand{command::SetNoteDrift{note.id, std::clamp(drift / 100.0f, 0.0f, 1.0f), g}};
  });
}

// Looks up the selected notes, shows the mean of their values on the shared faders, and on a
// change sends one command that gives a single value to the whole list of found notes.
void several_notes(ui::Ui& ui, const EditorSnapshot& snapshot, const std::vector<NoteId>& selection,
                   Language language, PendingCommands& commands) {
  const ostrel::Theme theme = ostrel::Theme::for_ui(ui);
  // One pass over the clip's notes (a take has thousands), then selection order.
  std::unordered_map<NoteId, const NoteDisplay*> by_id;
  by_id.reserve(selection.size());
  // Entries start as null and are filled by the pass below; an id that stays null has no note in
  // this clip and is skipped afterwards.
  for (const NoteId id : selection) by_id.emplace(id, nullptr);
  for (const NoteDisplay& n : snapshot.analysis.notes) {
    // Only the first note with an id is kept, which matches find_note.
    const auto it = by_id.find(n.id);
    if (it != by_id.end() && !it->second) it->second = &n;
  }
  std::vector<const NoteDisplay*> found;
  std::vector<NoteId> ids;
  for (const NoteId id : selection)
    if (const NoteDisplay* n = by_id[id]) {
      found.push_back(n);
      ids.push_back(id);
    }
  // The heading counts the whole selection, including ids without a note in this clip.
  const std::size_t count = std::max(selection.size(), found.size());
  text_line(ui, editor_text_format(language, "note.multi", {{"count", std::to_string(count)}}),
            14.5f, theme.text);
  ui.add_space(2.0f);
  text_line(ui, editor_text(language, "note.manual_pitch"), 11.0f, theme.text_muted);
  // The pitch steps act on the full selection, while the faders below send only the ids that were
  // found.
  pitch_step_buttons(ui, GroupTarget{selection}, commands);
  ui.add_space(2.0f);
  // Without this return, mean would divide by zero.
  if (found.empty()) return;

  const auto mean = [&](const std::function<float(const NoteDisplay&)>& of) {
    double sum = 0.0;
    for (const NoteDisplay* n : found) sum += of(*n);
    return static_cast<float>(sum / static_cast<double>(found.size()));
  };
  // One overridden note is enough to light the dot and offer the reset for the group.
  const auto any = [&](const std::function<bool(const NoteDisplay&)>& of) {
    return std::any_of(found.begin(), found.end(), [&](const NoteDisplay* n) { return of(*n); });
  };

  float gain = std::clamp(mean([](const NoteDisplay& n) { return n.gain_override + n.base_gain; }),
                          -24.0f, 12.0f);
  auto res = fader(language, "multi-fader-gain", "note.gain", signed_one_decimal(gain, " dB"),
                   -24.0f, 12.0f, true,
                   any([](const NoteDisplay& n) { return std::fabs(n.gain_override) > 0.05f; }))
                 .show(ui, gain);
  // The shown gain is sent as it is, whereas single_note subtracts the base gain first. The group
  // command therefore carries the total, not an override; the formant command below does the same.
  push_fader(res, commands, ids, 1, [&](bool g) {
    return EditorCommand{command::SetNotesGain{ids, gain, g}};
  });

  float formant =
      std::clamp(mean([](const NoteDisplay& n) { return n.formant_shown; }), -12.0f, 12.0f);
  res = fader(language, "multi-fader-formant", "note.formant", signed_one_decimal(formant, " st"),
              -12.0f, 12.0f, true,
              any([](const NoteDisplay& n) { return std::fabs(n.formant_override) > 0.05f; }))
            .show(ui, formant);
  push_fader(res, commands, ids, 2, [&](bool g) {
    return EditorCommand{command::SetNotesFormant{ids, formant, g}};
  });

  float vibrato = mean([](const NoteDisplay& n) { return n.vibrato_keep; }) * 100.0f;
  res = fader(language, "multi-fader-vibrato", "note.vibrato", whole_percent(vibrato), 0.0f, 200.0f,
              false, any([](const NoteDisplay& n) { return n.vibrato_overridden; }))
            .show(ui, vibrato);
  push_fader(res, commands, ids, 3, [&](bool g) {
    return EditorCommand{
        command::SetNotesVibrato{ids, std::clamp(vibrato / 100.0f, 0.0f, 2.0f), g}};
  });

  float drift = mean([](const NoteDisplay& n) { return n.drift_fix; }) * 100.0f;
  res = fader(language, "multi-fader-drift", "knob.drift", whole_percent(drift), 0.0f, 100.0f,
              false, any([](const NoteDisplay& n) { return n.drift_overridden; }))
            .show(ui, drift);
  push_fader(res, commands, ids, 4, [&](bool g) {
    return EditorCommand{command::SetNotesDrift{ids, std::clamp(drift / 100.0f, 0.0f, 1.0f), g}};
  });
}

}  // namespace

// The heading occupies 20 points of its own: 4 above, a 14-point row and 2 below.
void section_heading(ui::Ui& ui, std::string_view text) {
  ui.add_space(4.0f);
  const ostrel::Theme theme = ostrel::Theme::for_ui(ui);
  const ui::FontId font{10.5f, "proportional"};
  const float h = 14.0f;
  const ui::Rect row = ui.allocate_space({std::max(ui.available_size().x, 1.0f), h});
  const ui::Painter painter = ui.painter();
  const ui::Rect text_rect =
      painter.text({row.min.x, row.center().y}, ui::Align2{ui::Align::min, ui::Align::center}, text,
                   font, theme.text_muted);
  // A thin rule from 6 points after the heading to the right edge, when it has room.
  if (row.max.x - text_rect.max.x > 16.0f)
    painter.line_segment({text_rect.max.x + 6.0f, row.center().y}, {row.max.x, row.center().y},
                         ui::Stroke{1.0f, theme.border});
  ui.add_space(2.0f);
}

void full_rule(ui::Ui& ui) {
  const ui::Rect r = ui.allocate_space({std::max(ui.available_size().x, 1.0f), 1.0f});
  ui.painter().rect_filled(r, ui::CornerRadius{}, ostrel::Theme::for_ui(ui).border);
}

// Picks the column count from the pane width. The 2-point gap between 260 and 276 keeps four
// columns in a slightly narrow pane; below 260 the grid falls back to two.
KnobGridLayout knob_grid_layout(float pane_width) {
  // A NaN or infinite width is treated as the 180-point minimum, so the arithmetic below stays
  // finite.
  const float w = std::isfinite(pane_width) ? std::max(pane_width, 180.0f) : 180.0f;
  KnobGridLayout out;
  if (w >= 540.0f) {
    out.columns = 8;
    out.gap = 4.0f;
  } else if (w >= 276.0f) {
    out.columns = 4;
    out.gap = 4.0f;
  } else if (w >= 260.0f) {
    out.columns = 4;
    out.gap = 2.0f;
  } else {
    out.columns = 2;
    out.gap = 4.0f;
  }
  const float columns = static_cast<float>(out.columns);
  // A 300-point pane has four columns: (300 - 12) / 4 = 72 points per cell and a dial of 38.88.
  // Rounding down keeps the row within the pane. The narrowest cell these breakpoints give is 63
  // points, so the 42 floor matters only if they change.
  out.cell_width = std::max(std::floor((w - (columns - 1.0f) * out.gap) / columns), 42.0f);
  out.diameter = std::clamp(out.cell_width * 0.54f, 34.0f, 48.0f);
  // The 36 extra points are the 16-point title band that tuning_knob puts above the dial and 20
  // points below it.
  out.row_height = out.diameter + 36.0f;
  return out;
}

std::span<const TuningKnobSpec, 8> tuning_knobs() {
  return std::span<const TuningKnobSpec, 8>(kKnobs);
}

// The order must match kKnobs. Fractions become percent, so a vibrato_keep of 1.25 shows as 125;
// retune, flex and formant already are in their shown units.
std::array<float, 8> shown_knob_values(const GlobalTuning& t) {
  return {t.center * 100.0f,       t.retune_ms,
          t.drift * 100.0f,        std::clamp(t.flex_cents, 0.0f, 30.0f),
          t.vibrato_keep * 100.0f, t.humanize * 100.0f,
          t.leveling * 100.0f,     t.formant_semitones};
}

// Compares a knob with its neutral setting; tuning_knob dims the ones at rest. Neutral is 100 %
// for vibrato and 0 for the others, so a vibrato of 100 is inactive and one of 0 is active.
bool knob_is_active(TuningKnob knob, float shown) {
  switch (knob) {
    case TuningKnob::Flex:
      return shown > 0.2f;
    case TuningKnob::Vibrato:
      return std::fabs(shown - 100.0f) > 1.0f;
    case TuningKnob::Formant:
      return std::fabs(shown) > 0.05f;
    default:
      return shown > 0.5f;
  }
}

// The reverse of shown_knob_values for seven knobs. Positions differ between the two arrays:
// shown[4] = 125 goes to slot 10 as 1.25. shown[7], the formant, is left to the caller, and slots
// without a knob keep their input value.
CorrectionValues correction_from_knobs(const CorrectionValues& correction,
                                       const std::array<float, 8>& shown) {
  CorrectionValues out = correction;
  out[kCenter] = std::clamp(shown[0] / 100.0f, 0.0f, 1.0f);
  out[kRetune] = shown[1];
  out[kDrift] = std::clamp(shown[2] / 100.0f, 0.0f, 1.0f);
  out[kFlex] = std::clamp(shown[3], 0.0f, 30.0f);
  out[kVibratoKeep] = std::clamp(shown[4] / 100.0f, 0.0f, 2.0f);
  out[kHumanize] = std::clamp(shown[5] / 100.0f, 0.0f, 1.0f);
  out[kLeveling] = std::clamp(shown[6] / 100.0f, 0.0f, 1.0f);
  return out;
}

// The sign is printed for positive values and zero too: 1.5 with " st" gives "+1.50 st". The unit
// brings its own leading space.
std::string signed_two_decimals(float value, std::string_view unit) {
  return fmt::format("{:+.2f}{}", value, unit);
}
std::string signed_one_decimal(float value, std::string_view unit) {
  return fmt::format("{:+.1f}{}", value, unit);
}
// Expects percent, not a fraction: 99.6 gives "100%".
std::string whole_percent(float value) {
  return fmt::format("{:.0f}%", value);
}

// Without a project the default tuning is returned, so the knobs and the preset row can still be
// drawn. The outer and the inner pointer are both checked because either may be null.
GlobalTuning snapshot_tuning(const EditorSnapshot& snapshot) {
  if (!snapshot.project || !snapshot.project->project) return GlobalTuning{};
  const Project& p = *snapshot.project->project;
  return tuning_from_correction(p.correction, p.formant);
}

CorrectionValues snapshot_correction(const EditorSnapshot& snapshot) {
  const pitch::CorrectionParams c = snapshot.project && snapshot.project->project
                                        ? snapshot.project->project->correction
                                        : pitch::CorrectionParams{};
  // The order is a contract with the slot constants at the top, such as retune at 5 and leveling
  // at 17. Inserting or moving a value here without updating them would make a knob write to the
  // wrong parameter.
  return {c.center,          c.modulation,       c.drift,
          c.shift_semitones, c.fine_cents,       c.retune_ms,
          c.humanize,        c.flex_cents,       c.vibrato_depth_cents,
          c.vibrato_rate_hz, c.vibrato_preserve, c.vibrato_onset_ms,
          c.transition_ms,   c.tilt_cents,       c.offset_cents,
          c.scale,           c.limit_cents,      c.leveling};
}

namespace {

// Header: the override dot, the label, the inherit badge or the reset glyph, the value
// text. True when the reset glyph was clicked.
bool fader_header(ui::Ui& ui, const InspectorFader& f, const ostrel::Theme& theme,
                  const ui::Painter& painter, float width) {
  const ui::Rect header = ui.allocate_space({width, 18.0f});
  const float cy = header.center().y;
  float x = header.min.x;
  if (f.overridden) {
    painter.circle({x + 3.0f, cy}, 2.8f, theme.accent, ui::Stroke{});
    x += 9.0f;
  }
  const ui::Rect label_rect = painter.text({x, cy}, ui::Align2{ui::Align::min, ui::Align::center},
                                           f.label, ui::FontId{11.5f, "proportional"}, theme.text);
  const ui::FontId small{10.0f, "proportional"};
  // The inherit badge and the reset glyph exclude each other: a value that follows the global
  // setting has nothing to reset.
  if (!f.overridden) {
    const float w = ostrel::text_width(ui.ctx(), f.inherit_text, small) + 10.0f;
    const ui::Rect badge =
        ui::Rect::from_min_size({label_rect.max.x + 6.0f, cy - 7.0f}, {w, 14.0f});
    painter.rect_filled(badge, ui::CornerRadius::same(7.0f), theme.surface);
    painter.text(badge.center(), ui::Align2::center_center(), f.inherit_text, small,
                 theme.text_muted);
  }
  const ui::Rect value_rect =
      painter.text({header.max.x, cy}, ui::Align2{ui::Align::max, ui::Align::center}, f.value_text,
                   ui::FontId{11.5f, "proportional"}, theme.text);
  if (!f.overridden) return false;
  // Placed from the left edge of the value text, which is why that text is painted first. The
  // glyph is 16 points wide and starts 22 to the left, leaving a gap of 6.
  const ui::Rect glyph_rect =
      ui::Rect::from_min_size({value_rect.min.x - 22.0f, cy - 8.0f}, {16.0f, 16.0f});
  ui::Ui glyph = ui.child(glyph_rect, ui::Layout::left_to_right(), "reset");
  return GlyphButton(ostrel::Icon::Undo, f.reset_text)
      .style(ostrel::ControlVariant::Ghost)
      .size(ostrel::IconButtonSize::Small)
      .show(glyph)
      .clicked();
}

// The track's span: frames from `start` over `length` points.
struct FaderTrack {
  // `start` is an absolute x position, and show keeps `length` at 12 or more, so dividing by it is
  // defined.
  float start = 0.0f;
  float length = 0.0f;
};

// The value a click or drag on the track asks for (a drag starts where the press
// began; Shift makes it four times finer from the value at the drag's start); none
// when the pointer did not move it.
std::optional<float> dragged_value(ui::Ui& ui, const InspectorFader& f, const ui::Response& r,
                                   ui::Id base, FaderTrack t, float value) {
  const float range = f.maximum - f.minimum;
  const std::optional<ui::Vec2> pointer = r.interact_pointer_pos;
  // No pointer, a non-finite position or an empty range yields no value, and the fader stays as it
  // is.
  if (!(pointer && std::isfinite(pointer->x) && range > 0.0f)) return std::nullopt;
  // With a track from x = 100 over 200 points and a range of -12..12, x = 150 is a quarter of the
  // way and gives -6. Positions beyond the ends give the limits.
  const auto jump_to = [&](float x) {
    return f.minimum + std::clamp((x - t.start) / t.length, 0.0f, 1.0f) * range;
  };
  // The drag's start has to survive from frame to frame, so it lives in the context's memory. Keys
  // derived from the fader's own id keep the faders apart.
  const ui::Id start_value = base.with("drag-start-value");
  const ui::Id start_x = base.with("drag-start-x");
  ui::Memory& memory = ui.ctx().memory();
  // Stored whether or not Shift is down, so that pressing Shift in the middle of a drag finds a
  // reference. The press origin is preferred because the pointer may have moved before the drag
  // was recognised.
  if (r.drag_started) {
    const std::optional<ui::Vec2> origin = ui.ctx().input().pointer.press_origin;
    const float from_x = origin && std::isfinite(origin->x) ? origin->x : pointer->x;
    memory.write<float>(start_value, jump_to(from_x));
    memory.write<float>(start_x, from_x);
  }
  if (r.dragged || r.drag_started || r.drag_stopped) {
    // The release frame takes the pointer's last position too, so that the gesture's
    // last command carries where the drag ended.
    if (!ui.ctx().input().modifiers.shift) return jump_to(pointer->x);
    // From value 0 at x = 200, with a length of 200 and a range of 24, moving to x = 240 adds 40 /
    // 200 * 24 * 0.25 = 1.2; without Shift the same 40 points span 4.8.
    const float from = memory.read_or<float>(start_value, value);
    const float travel = pointer->x - memory.read_or<float>(start_x, pointer->x);
    return std::clamp(from + travel / t.length * range * 0.25f, f.minimum, f.maximum);
  }
  if (r.clicked()) return jump_to(pointer->x);
  return std::nullopt;
}

// The track, the filled part from the start (or from zero when bipolar) and the knob.
void paint_fader_track(const InspectorFader& f, const ostrel::Theme& theme,
                       const ui::Painter& painter, const ui::Response& r, ui::Rect row,
                       FaderTrack t, float value) {
  const float range = f.maximum - f.minimum;
  const auto at = [&](float v) {
    return t.start + std::clamp((v - f.minimum) / range, 0.0f, 1.0f) * t.length;
  };
  const float mid = row.center().y;
  const ui::Rect track{{t.start, mid - 2.5f}, {t.start + t.length, mid + 2.5f}};
  painter.rect_filled(track, ui::CornerRadius::same(2.5f), theme.surface);
  painter.rect_stroke(track, ui::CornerRadius::same(2.5f), ui::Stroke{1.0f, theme.border});
  // Zero need not be in the middle: for a gain of -24..12 dB it sits two thirds along the track.
  const float from_x = f.bipolar ? at(0.0f) : t.start;
  const float to_x = at(value);
  if (f.bipolar)
    painter.line_segment({from_x, mid - 5.0f}, {from_x, mid + 5.0f},
                         ui::Stroke{1.0f, theme.text_muted});
  // A fill of 0.75 points or less is left out; the knob would cover it anyway.
  if (std::fabs(to_x - from_x) > 0.75f)
    painter.rect_filled(
        ui::Rect{{std::min(from_x, to_x), mid - 2.5f}, {std::max(from_x, to_x), mid + 2.5f}},
        ui::CornerRadius::same(2.5f), theme.accent);
  const float radius = r.dragged ? 6.0f : (r.hovered ? 5.5f : 4.8f);
  painter.circle({to_x, mid}, radius, theme.raised, ui::Stroke{1.5f, theme.accent});
}

}  // namespace

// Draws header and track, applies the pointer to `value` and reports what happened. It sends no
// commands itself; push_fader does that from the result.
InspectorFader::Result InspectorFader::show(ui::Ui& ui, float& value) const {
  Result out;
  const ostrel::Theme theme = ostrel::Theme::for_ui(ui);
  const float width = std::max(ui.available_size().x, 200.0f);
  const ui::Painter painter = ui.painter();
  const ui::Id base = ui.make_id(id);
  if (fader_header(ui, *this, theme, painter, width)) out.reset = true;

  const ui::Rect row = ui.allocate_space({width, 16.0f});
  const ui::Response r = ui.interact(row, base, ui::Sense::click_and_drag());
  // The 6-point inset at both ends equals the largest knob radius, leaving room for the knob at
  // the limits.
  const FaderTrack t{row.min.x + 6.0f, std::max(row.width() - 12.0f, 12.0f)};
  if (r.double_clicked) out.reset = true;
  const std::optional<float> next = dragged_value(ui, *this, r, base, t, value);
  // Written before painting, so the knob follows the pointer without a frame's delay. Smaller
  // differences are ignored, which keeps a resting pointer from sending commands.
  if (next && std::fabs(*next - value) > 0.0001f) {
    value = *next;
    out.changed = true;
    out.dragged = r.dragged || r.drag_started || r.drag_stopped;
  }
  // Reported even when the value did not change, so that push_fader sends a final value and closes
  // the gesture.
  out.drag_ended = r.drag_stopped;
  paint_fader_track(*this, theme, painter, r, row, t, value);
  r.widget_info([&] {
    ui::WidgetInfo info;
    info.kind = ui::Role::slider;
    info.enabled = r.enabled;
    info.label = label;
    info.value = value;
    return info;
  });
  return out;
}

// Draws the preset selector with its popup menu, then the save, delete and reset glyphs. Choices
// are only queued as commands; the preset state itself is not changed here.
void preset_row(ui::Ui& ui, float width, const EditorState& state, const GlobalTuning& current,
                PendingCommands& commands) {
  const Language language = state.view.language;
  const auto t = [&](std::string_view key) { return std::string(editor_text(language, key)); };
  const PresetDisplay display = preset_display(language, state.preset, state.presets, current);
  const bool custom = state.preset.custom.has_value();
  // The delete glyph exists only for a custom preset, hence the larger reserve. A width of 300
  // leaves 300 - 90 - 4 = 206 points for the selector, or 236 with a built-in preset.
  const float reserved = custom ? 90.0f : 60.0f;
  const float selector = std::max(std::max(width, 200.0f) - reserved - 4.0f, 116.0f);
  ui.horizontal([&](ui::Ui& row) {
    const ostrel::Theme theme = ostrel::Theme::for_ui(row);
    // Room for the two glyphs and the padding; the name keeps at least 24 points.
    const ui::FontId font{12.0f, "proportional"};
    const ostrel::ElidedLine name =
        ostrel::layout_elided(row.ctx(), display.text(), font, std::max(selector - 64.0f, 24.0f));
    ostrel::Button button = ostrel::Button::secondary(name.text ? name.text->text : display.text())
                                .leading_icon(ostrel::Icon::SlidersVertical)
                                .trailing_icon(ostrel::Icon::ChevronDown)
                                .fill_width(true);
    if (display.modified) button.icon_color(theme.accent_text);
    // The name at the left and the chevron at the right of the selector's width.
    ui::Response opener;
    // `opener` is filled inside the callback and must exist before the popup code, which uses its
    // click and its position.
    fixed_width_column(row, selector, [&](ui::Ui& cell) { opener = button.show(cell); });
    const ui::Id popup = row.make_id("pitch-global-preset-menu");
    if (opener.clicked()) row.ctx().toggle_popup(popup);
    ui::show_popup_below(
        row, popup, opener, ui::PopupCloseBehavior::close_on_click_outside, [&](ui::Ui& outer) {
          fixed_width_column(outer, 226.0f, [&](ui::Ui& body) {
            // Draws one menu row and reports its click. Since the popup closes by itself only on a
            // click outside, the row has to close it when chosen.
            const auto entry = [&](std::string label, ostrel::Icon icon, bool checked) {
              ostrel::MenuItem item = ostrel::menu_item_label(label);
              item.icon = icon;
              item.checked = checked;
              const bool clicked = item.show(body).clicked();
              if (clicked) body.ctx().close_popup(popup);
              return clicked;
            };
            const auto builtins = builtin_presets();
            // The list position is the preset's identity in the command. The check mark goes away
            // once the tuning has been modified, although the preset remains the selected one.
            for (std::size_t i = 0; i < builtins.size(); ++i)
              if (entry(t(builtins[i].key), ostrel::Icon::SlidersVertical,
                        !custom && state.preset.builtin == i && !display.modified))
                commands.push_back(
                    EditorCommand{command::ApplyBuiltinPreset{static_cast<std::uint8_t>(i)}});
            if (!state.presets.empty()) {
              ostrel::menu_separator(body);
              text_line(body, t("preset.custom_group"), 11.0f, theme.text_muted);
              // Custom presets are matched by name, and the command carries the tuning along with
              // the name.
              for (const CustomPreset& p : state.presets)
                if (entry(p.name, ostrel::Icon::Star,
                          custom && *state.preset.custom == p.name && !display.modified))
                  commands.push_back(EditorCommand{command::ApplyCustomPreset{p.name, p.tuning}});
            }
            ostrel::menu_separator(body);
            if (entry(t("preset.save_custom"), ostrel::Icon::Save, false))
              commands.push_back(EditorCommand{command::OpenSavePresetDialog{}});
          });
        });
    if (GlyphButton(ostrel::Icon::Save, t("preset.save_custom"))
            .style(ostrel::ControlVariant::Ghost)
            .show(row)
            .clicked())
      commands.push_back(EditorCommand{command::OpenSavePresetDialog{}});
    // Testing `custom` first keeps the glyph from being drawn for a built-in preset and guarantees
    // that the name dereferenced below exists.
    if (custom && GlyphButton(ostrel::Icon::Trash, t("preset.delete_custom"))
                      .style(ostrel::ControlVariant::Ghost)
                      .show(row)
                      .clicked())
      commands.push_back(EditorCommand{command::DeleteCustomPreset{*state.preset.custom}});
    // Compares with built-in preset 0, the one the refresh glyph applies, so the glyph is disabled
    // when a click would change nothing.
    const bool clean = tunings_match(current, builtin_presets()[0].tuning);
    if (GlyphButton(ostrel::Icon::Refresh, t("preset.reset_clean"))
            .style(ostrel::ControlVariant::Ghost)
            .enabled(!clean)
            .show(row)
            .clicked())
      commands.push_back(EditorCommand{command::ApplyBuiltinPreset{0}});
  });
}

// The global section is drawn in every case; what follows depends on the selection size: a hint
// for none, single_note for one, several_notes for more. The parts append to the same command list
// in drawing order.
void note_inspector(ui::Ui& ui, const EditorSnapshot& snapshot, const EditorState& state,
                    PendingCommands& commands) {
  const Language language = state.view.language;
  const float width = ui.available_size().x;
  section_heading(ui, editor_text(language, "global.section"));
  preset_row(ui, width, state, snapshot_tuning(snapshot), commands);
  ui.add_space(6.0f);
  knob_grid(ui, snapshot, language, width, commands);

  ui.add_space(8.0f);
  full_rule(ui);
  ui.add_space(4.0f);
  section_heading(ui, editor_text(language, "note.section"));
  const std::vector<NoteId>& selection = state.view.selection;
  if (selection.empty()) {
    text_line(ui, editor_text(language, "note.none"), 11.5f, ostrel::Theme::for_ui(ui).text_muted);
    return;
  }
  if (selection.size() == 1) {
    // A selected note that is not in the clip ends the section after its heading.
    if (const NoteDisplay* note = find_note(snapshot, selection.front()))
      single_note(ui, snapshot, *note, language, commands);
    return;
  }
  several_notes(ui, snapshot, selection, language, commands);
}

}  // namespace ludmark::editor
