/*
 * Draws the tool strip as one row and turns its clicks into either direct writes to the roll state
 * or actions appended to the caller's list. StageBar::show measures the row once into a
 * StageFrame, and the helpers then draw from left to right in call order, each taking its share of
 * the width still free. Edits to the score go out as EditorActions, while tool and snap are
 * written straight into the PianoRollState. The transpose label and the counts drop out when the
 * remaining width is too small, and the view controls come last because they fill whatever is
 * left.
 */
#include "views/workspace/stagebar.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "brisquel/domain/score_rules.h"
#include "ostrel/components/button.h"
#include "ostrel/components/icon_button.h"
#include "ostrel/components/list_rows.h"
#include "ostrel/components/select.h"
#include "ostrel/i18n/catalog_format.h"
#include "ostrel/i18n/window.h"
#include "ostrel/primitives/text.h"
#include "ostrel/studio/piano_roll/content.h"
#include "ui/area.h"
#include "ui/ui.h"
#include "views/catalog.h"
#include "views/workspace/view_controls.h"

namespace brisquel::views {
namespace {

using editor::ActionCode;
using editor::EditorAction;

// Rounds a bend in semitones to whole cents, so 0.354 gives 35. The limits are tested before the
// cast because converting an out-of-range double to an integer is undefined. The first test is
// negated so that NaN, which fails every comparison, also returns there with the minimum.
std::int32_t cents(float semitones) {
  const double c = std::round(static_cast<double>(semitones) * 100.0);
  if (!(c > -2147483648.0)) return std::numeric_limits<std::int32_t>::min();
  if (c > 2147483647.0) return std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(c);
}

// A minus sign comes from std::to_string and zero stays plain, so 35 gives "+35", 0 gives "0" and
// -20 gives "-20".
std::string signed_text(std::int32_t v) {
  return (v > 0 ? "+" : "") + std::to_string(v);
}

// Returns the response of a button drawn inside an enabled or disabled scope. The callers act on
// clicked_primary alone, so clearing it here for a disabled button is what keeps them from having
// to test `enabled` again.
ui::Response icon_button(ui::Ui& ui, ostrel::Icon id, std::string tip, bool enabled,
                         bool selected = false) {
  ui::Response r;
  ui.add_enabled_ui(enabled, [&](ui::Ui& inner) {
    r = ostrel::IconButton(id, std::move(tip)).selected(selected).show(inner);
  });
  if (!enabled) r.clicked_primary = false;
  return r;
}

// The worded form of icon_button, with the same rule for disabled clicks. The ghost button takes a
// word and no tip, so the tooltip is attached to its response afterwards.
ui::Response word_button(ui::Ui& ui, ostrel::Icon id, std::string word, const std::string& tip,
                         bool enabled, bool selected = false) {
  ui::Response r;
  ui.add_enabled_ui(enabled, [&](ui::Ui& inner) {
    r = ostrel::Button::ghost(std::move(word)).leading_icon(id).selected(selected).show(inner);
  });
  ui::show_tooltip_text(r, tip);
  if (!enabled) r.clicked_primary = false;
  return r;
}

// Lays out related buttons in their own row, 2 points apart against the 5 used between the bar's
// other items. The pushed id keeps widgets in different groups from sharing an id.
void group(ui::Ui& ui, std::string_view id, const std::function<void(ui::Ui&)>& add) {
  ui.push_id(id, [&](ui::Ui& g) {
    g.horizontal([&](ui::Ui& row) {
      row.style_mut().spacing.item_spacing.x = 2.0f;
      add(row);
    });
  });
}

}  // namespace

// NaN counts as 0 and everything under 240 is raised to 240. The two flags overlap: at 800 points
// both compact and wide are true, so the tools show words while quantize is a bare icon; at 920
// compact turns off.
StageLayout stage_layout(float available) {
  StageLayout l;
  l.width = std::max(std::isnan(available) ? 0.0f : available, 240.0f);
  l.compact = l.width < 920.0f;
  l.wide = l.width >= 720.0f;
  return l;
}

// Gives nothing unless exactly one note is selected, the score still holds its id and it is long
// enough. A note from 1.0 s to 2.0 s splits at 1.5.
std::optional<SplitPoint> split_point(const SingleTrackScore* score,
                                      const NoteSelection& selection) {
  if (!score || selection.size() != 1) return std::nullopt;
  const MidiNote* n = find_note(*score, *selection.begin());
  // Written as a negated comparison so that a NaN length is refused along with the short ones.
  if (!n || !(n->endS - n->startS > 0.04)) return std::nullopt;
  return SplitPoint{n->id, (n->startS + n->endS) / 2.0};
}

// Keeps the index within the eight entries of the snap list; a stored 9 shows as item 3.
std::size_t snap_item(std::uint8_t stored) {
  return stored <= 7 ? stored : 3;
}

// Builds the pitch and velocity part first, then adds the bend's extremes in cents. The extremes
// are compared after rounding, so a bend too small to reach one cent adds nothing, a constant one
// shows a single value and a varying one shows a range.
std::string note_label(const MidiNote& note, const ostrel::Catalog& catalog) {
  std::string out = ostrel::studio::note_name(note.midiPitch) + " \u00B7 v" +
                    std::to_string(note.velocity);
  if (note.bend.empty()) return out;
  // Both extremes start from the first point, which exists because an unbent note has already
  // returned.
  float lo = note.bend.front().semitones, hi = lo;
  for (const PitchPoint& p : note.bend) {
    lo = std::min(lo, p.semitones);
    hi = std::max(hi, p.semitones);
  }
  const std::int32_t low = cents(lo), high = cents(hi);
  if (low == high && low != 0) {
    const std::string v = signed_text(low);
    out += " \u00B7 " + catalog.format("inspect.cents", {ostrel::TemplateArg{"value", v}});
  } else if (low != high) {
    const std::string a = signed_text(low), b = signed_text(high);
    out += " \u00B7 " + catalog.format("inspect.span", {ostrel::TemplateArg{"low", a},
                                                         ostrel::TemplateArg{"high", b}});
  }
  return out;
}

// Each count that is not zero becomes one part, with its own catalog text for exactly one. No
// notes and three edits give the edit part alone, without a separator.
std::string count_summary(const ostrel::Catalog& catalog, std::size_t notes, std::uint64_t edits) {
  std::vector<std::string> parts;
  if (notes > 0) {
    const std::string n = std::to_string(notes);
    parts.push_back(
        catalog.format(notes == 1 ? "notes.one" : "notes.many", {ostrel::TemplateArg{"count", n}}));
  }
  if (edits != 0) {
    const std::string e = std::to_string(edits);
    parts.push_back(
        catalog.format(edits == 1 ? "edit.one" : "edit.many", {ostrel::TemplateArg{"count", e}}));
  }
  std::string out;
  // The separator goes in front of a part only when something is already written, so there is none
  // at either end.
  for (const std::string& p : parts) out += (out.empty() ? "" : " \u00B7 ") + p;
  return out;
}

namespace {

// One frame of the stage bar: its layout, texts and what the score allows.
struct StageFrame {
  StageLayout layout;
  base::Language language;
  ostrel::Catalog words;
  // Being true implies a score pointer that is not null, which the helpers rely on before they
  // dereference it.
  bool editable = false;  // a score and no job running
  bool selected = false;
  bool multi = false;  // two or more notes selected

  // Looks up a text shared by the kit in the active language; own() reads the application's
  // catalog instead.
  std::string kit(std::string_view key) const {
    return std::string(ostrel::kit_text(language, key));
  }
  std::string own(std::string_view key) const { return std::string(words.text(key)); }
};

// Select, draw and pan, as words on a wide bar.
void show_tools(ui::Ui& row, const StageFrame& f, bool busy, ostrel::studio::PianoRollState& roll) {
  // Select and pan stay available during a job because they do not edit; draw is disabled. A job
  // that starts while draw is the current tool leaves it current.
  group(row, "brq-stage-tools", [&](ui::Ui& g) {
    using Tool = ostrel::studio::Tool;
    const std::string select_tip = f.kit("roll.select") + " (1)";
    const std::string draw_tip = f.kit("roll.draw") + " (2)";
    // Read before the clicks are handled, so a click on select or draw changes their highlight in
    // the next frame.
    const bool sel_on = roll.tool == Tool::Select, draw_on = roll.tool == Tool::Draw;
    const ui::Response s = f.layout.wide
                               ? word_button(g, ostrel::Icon::Crosshair, f.kit("roll.select"),
                                             select_tip, true, sel_on)
                               : icon_button(g, ostrel::Icon::Crosshair, select_tip, true, sel_on);
    if (s.clicked_primary) roll.tool = Tool::Select;
    const ui::Response d =
        f.layout.wide
            ? word_button(g, ostrel::Icon::Pencil, f.kit("roll.draw"), draw_tip, !busy, draw_on)
            : icon_button(g, ostrel::Icon::Pencil, draw_tip, !busy, draw_on);
    if (d.clicked_primary) roll.tool = Tool::Draw;
    if (icon_button(g, ostrel::Icon::Move, f.own("tool.pan") + " (H)", true, roll.tool == Tool::Pan)
            .clicked_primary)
      roll.tool = Tool::Pan;
  });
}

// The snap grid and the quantize button, which needs notes and a snap.
void show_snap_and_quantize(ui::Ui& row, const StageFrame& f, const SingleTrackScore* score,
                            ostrel::studio::PianoRollState& roll, const ostrel::Theme& palette,
                            std::vector<EditorAction>& actions) {
  ostrel::text_block(row, f.kit("roll.snap"), {11.5f, "proportional"}, palette.text_muted,
                     INFINITY);
  // The position in this list is the SnapGrid value, since the chosen index is cast to the enum
  // below. Reordering entries would change what each one selects.
  static constexpr const char* kSnapKeys[] = {"roll.off", "1/4",        "1/8",        "1/16",
                                              "1/32",     "roll.qtrip", "roll.etrip", "roll.strip"};
  std::vector<ostrel::SelectOption> snaps;
  for (std::size_t i = 0; i < 8; ++i) {
    ostrel::SelectOption o;
    // Item 0 and items 5 to 7 are catalog keys to translate; items 1 to 4 are fractions shown as
    // they stand.
    o.label = i == 0 || i >= 5 ? f.kit(kSnapKeys[i]) : kSnapKeys[i];
    snaps.push_back(std::move(o));
  }
  std::size_t item = snap_item(static_cast<std::uint8_t>(roll.snap));
  const ui::Response snap = ostrel::Select("brq-stage-snap")
                                .min_width(f.layout.compact ? 68.0f : 78.0f)
                                .popup_width(180.0f)
                                .show_index(row, item, snaps);
  ui::show_tooltip_text(snap, f.kit("roll.snap_hint"));
  // Written back on a change alone, so an out-of-range stored value that is shown as item 3 is not
  // overwritten just by drawing the bar.
  if (snap.changed) roll.snap = static_cast<ostrel::studio::SnapGrid>(item);

  // f.editable must come first: it rules out a null score before the notes are read. A snap value
  // outside the list disables the button too.
  const bool quantize_on = f.editable && !score->notes.empty() &&
                           roll.snap != ostrel::studio::SnapGrid::Off &&
                           static_cast<std::uint8_t>(roll.snap) <= 7;
  const ui::Response q =
      f.layout.compact
          ? icon_button(row, ostrel::Icon::LayoutGrid, f.own("inspect.quantize_hint"), quantize_on)
          : word_button(row, ostrel::Icon::LayoutGrid, f.own("inspect.quantize"),
                        f.own("inspect.quantize_hint"), quantize_on);
  if (q.clicked_primary) actions.push_back(EditorAction::of(ActionCode::Quantize));
}

// Merge (several notes) or split (one), then copy, duplicate and delete.
void show_note_edits(ui::Ui& row, const StageFrame& f, const SingleTrackScore* score,
                     const NoteSelection& selection, std::vector<EditorAction>& actions) {
  group(row, "brq-stage-note-edits", [&](ui::Ui& g) {
    // Merge and split share one place in the row. With no selection the split button is shown
    // disabled, because split_point returns nothing.
    if (f.multi) {
      if (icon_button(g, ostrel::Icon::Merge, f.own("notes.merge"), f.editable).clicked_primary)
        actions.push_back(EditorAction::of(ActionCode::MergeSelection));
    } else {
      const auto split = split_point(score, selection);
      if (icon_button(g, ostrel::Icon::Scissors, f.own("notes.split"), f.editable && split)
              .clicked_primary &&
          split) {
        // The action carries the note's id and the split time computed this frame, so its handler
        // need not look at the selection.
        EditorAction a = EditorAction::on_note(ActionCode::SplitNote, split->id);
        a.seconds = split->time;
        actions.push_back(std::move(a));
      }
    }
    const bool on = f.editable && f.selected;
    if (icon_button(g, ostrel::Icon::Copy, f.kit("action.copy"), on).clicked_primary)
      actions.push_back(EditorAction::of(ActionCode::CopySelection));
    if (icon_button(g, ostrel::Icon::CopyPlus, f.kit("action.duplicate"), on).clicked_primary)
      actions.push_back(EditorAction::of(ActionCode::DuplicateSelection));
    if (icon_button(g, ostrel::Icon::Trash, f.own("notes.delete"), on).clicked_primary)
      actions.push_back(EditorAction::of(ActionCode::DeleteSelection));
  });
}

// Transpose buttons for the selection, and the one selected note's name when it fits.
void show_transpose(ui::Ui& row, const StageFrame& f, const SingleTrackScore& score,
                    const NoteSelection& selection, const ostrel::Theme& palette,
                    std::vector<EditorAction>& actions) {
  // Called with an editable score and a selection, so these buttons need no disabled state.
  ostrel::toolbar_divider(row);
  group(row, "brq-stage-transpose", [&](ui::Ui& g) {
    static constexpr std::pair<const char*, std::int32_t> kSteps[] = {
        {"-12", -12}, {"-1", -1}, {"+1", 1}, {"+12", 12}};
    for (const auto& [text, semitones] : kSteps)
      if (ostrel::Button::ghost(text).show(g).clicked())
        actions.push_back(EditorAction::move_selection(semitones, 0.0));
  });
  if (selection.size() != 1) return;
  if (const MidiNote* n = find_note(score, *selection.begin())) {
    const std::string label = note_label(*n, f.words);
    const ui::FontId font{11.0f, "proportional"};
    // The label must leave more than 185 points free after it: one that is 60 wide needs over 245.
    // Otherwise it is left out whole instead of being cut.
    if (row.available_size().x > ostrel::text_width(row.ctx(), label, font) + 185.0f)
      ostrel::text_block(row, label, font, palette.text_muted, INFINITY);
  }
}

// The note and edit counts, when the rest of the row holds them.
void show_counts(ui::Ui& row, const StageFrame& f, const SingleTrackScore& score,
                 std::uint64_t edit_count, const ostrel::Theme& palette) {
  const std::string summary = count_summary(f.words, score.notes.size(), edit_count);
  // Measured after the transpose part has been placed, so a drawn label can push the counts out.
  // At the row's 5-point spacing a 90-point summary needs 108 points of room, which means 403
  // still available.
  const float room = row.available_size().x - 295.0f;
  const ui::FontId font{11.0f, "proportional"};
  if (room >= 48.0f && !summary.empty() &&
      ostrel::text_width(row.ctx(), summary, font) + row.item_spacing().x + 13.0f <= room) {
    ostrel::toolbar_divider(row);
    ostrel::text_block(row, summary, font, palette.text_muted, INFINITY);
  }
}

}  // namespace

void StageBar::show(ui::Ui& ui, const SingleTrackScore* score, bool busy, std::uint64_t edit_count,
                    const NoteSelection& selection, ostrel::studio::PianoRollState& roll,
                    const ostrel::Theme& palette, std::vector<EditorAction>& actions,
                    std::optional<ViewState> view) {
  // The braces fill StageFrame by position, so the order here must match the order of its fields.
  const StageFrame f{stage_layout(ui.available_size().x),
                     ostrel::active_language(ui.ctx()),
                     brisquel_catalog(ui),
                     score && !busy,
                     !selection.empty(),
                     selection.size() >= 2};
  // Uses the width from the layout, so the row is at least 240 points wide even in a narrower
  // area.
  const ui::Rect row_rect = ui.allocate_space({f.layout.width, 28.0f});
  ui::Ui row = ui.child(row_rect, ui::Layout::left_to_right(ui::Align::center), "brq-stage");
  row.style_mut().spacing.item_spacing.x = 5.0f;

  show_tools(row, f, busy, roll);
  ostrel::toolbar_divider(row);
  show_snap_and_quantize(row, f, score, roll, palette, actions);
  ostrel::toolbar_divider(row);
  show_note_edits(row, f, score, selection, actions);
  if (!f.layout.compact && f.editable && f.selected)
    show_transpose(row, f, *score, selection, palette, actions);
  if (score) show_counts(row, f, *score, edit_count, palette);
  if (view) {
    // Covers the space from the row's cursor to its right end and fills it from the right. It has
    // to come after the other parts, as the cursor marks where they stopped. The follow flag is a
    // reference, so a toggle reaches the caller although `view` is a copy.
    ui::Ui right = row.child({row.cursor(), row_rect.max},
                             ui::Layout::right_to_left(ui::Align::center), "brq-stage-view");
    RollViewControls::show(right, f.layout.width, view->velocity_colors, view->follow, roll,
                           palette, view->timeline_s);
  }
}

}  // namespace brisquel::views
