/*
 * Draws at most one modal per frame: modal_host reads the open dialog from the editor state and
 * calls the matching show function, which rebuilds its dialog object from scratch and turns the
 * outcome into a set_dialog call. The tempo dialog edits working values held in the state, and
 * these leave as a command through tempo_apply_command when Apply is clicked. The about dialog's
 * legend is laid out from kLegendOrder and the drum piece table, with staff positions cached in a
 * function static that the legend cells point into.
 */
#include "views/shell/modals.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "ostrel/components/button.h"
#include "ostrel/components/modal.h"
#include "ostrel/dialogs/about.h"
#include "ostrel/dialogs/system_info.h"
#include "ostrel/primitives/text.h"
#include "ostrel/theme/theme.h"
#include "plugin/abi/class_info.h"
#include "ui/widgets.h"
#include "views/shell/catalog.h"
#include "views/workspace/number_field.h"

namespace zephyne::editor {
namespace {

using onset::DrumPiece;

constexpr float kDialogSpacing = 10.0f;
constexpr float kDialogLabelPoints = 12.5f;
constexpr float kLegendNamePoints = 11.5f;
constexpr float kLegendPositionPoints = 11.0f;
constexpr float kLegendGutter = 24.0f;
constexpr float kLegendMinColumn = 200.0f;
constexpr float kLegendCellSpacing = 5.0f;
constexpr float kBpmFieldWidth = 120.0f;
constexpr float kMeterRowSpacing = 4.0f;
constexpr float kMeterMinWidth = 46.0f;
constexpr float kMeterRowSlack = 20.0f;

// Reading order of the legend: notation_legend puts the first five pieces in the left column and
// the last five in the right. The length must stay at 10, because its index is split into the 2 by
// 5 cells of LegendColumns.
constexpr std::array<DrumPiece, 10> kLegendOrder{
    DrumPiece::crash,    DrumPiece::open_hat, DrumPiece::closed_hat, DrumPiece::ride,
    DrumPiece::high_tom, DrumPiece::mid_tom,  DrumPiece::snare,      DrumPiece::low_tom,
    DrumPiece::kick,     DrumPiece::pedal_hat};

// Where a staff step lies (0 = bottom line, one step = half a space), as the legend
// names it: the line or space counted from the bottom, or its place off the staff.
std::string staff_place(std::int8_t step) {
  constexpr std::int8_t kTopLine = 8;
  if (step < 0) return "Below line 1";
  if (step == kTopLine + 1) return "Above line 5";
  if (step > kTopLine + 1) return "Ledger above";
  return step % 2 == 0 ? fmt::format("Line {}", step / 2 + 1)
                       : fmt::format("Space {}", (step + 1) / 2);
}

// The notehead the score painter draws for the piece.
std::string_view notehead_mark(DrumPiece piece) {
  // Pieces without a case of their own, the drums, fall through to the filled head. The ride lists
  // two marks.
  switch (piece) {
    case DrumPiece::ride:
      return "(\u00D7 / \u25C7)";
    case DrumPiece::crash:
    case DrumPiece::closed_hat:
    case DrumPiece::open_hat:
    case DrumPiece::pedal_hat:
      return "(\u00D7)";
    default:
      return "(\u25CF)";
  }
}

// The position texts, built once from the staff steps.
const std::array<std::string, onset::kDrumPieceCount>& position_texts() {
  // Initialised on the first call and kept until the program exits. LegendCell::position is a view
  // into these strings, so they must not become a local or be rebuilt while cells are in use.
  static const std::array<std::string, onset::kDrumPieceCount> texts = [] {
    std::array<std::string, onset::kDrumPieceCount> t;
    for (std::size_t i = 0; i < t.size(); ++i) {
      // The array index doubles as the enum value, so the DrumPiece values have to run from 0
      // without gaps. notation_legend looks texts up with the same cast.
      const auto piece = static_cast<DrumPiece>(i);
      t[i] = staff_place(onset::piece_info(piece).staff_step) + " " +
             std::string(notehead_mark(piece));
    }
    return t;
  }();
  return texts;
}

void legend_column(ui::Ui& ui, const std::array<LegendCell, 5>& cells, float width) {
  const ostrel::Theme theme = ostrel::Theme::for_ui(ui);
  ui.vertical([&](ui::Ui& column) {
    column.set_min_width(width);
    column.style_mut().spacing.item_spacing.y = kLegendCellSpacing;
    for (const LegendCell& cell : cells) {
      ostrel::text_block(column, fmt::format("{} ({})", cell.name, cell.code),
                         {kLegendNamePoints, "proportional"}, theme.text, width);
      ostrel::text_block(column, cell.position, {kLegendPositionPoints, "proportional"},
                         theme.text_muted, width);
    }
  });
}

void notation_legend_body(ui::Ui& ui, base::Language language) {
  const ostrel::Theme theme = ostrel::Theme::for_ui(ui);
  ostrel::text_block(ui, zephyne_text(language, "about.legend"),
                     {kDialogLabelPoints, "proportional"}, theme.text_muted, INFINITY);
  const LegendColumns columns = notation_legend(language);
  // Two equal columns share what the gutter leaves: 500 points give (500 - 24) / 2 = 238 each.
  // Under 424 points the 200 point floor takes over, and the pair is then wider than the space
  // available.
  const float width = std::max((ui.available_size().x - kLegendGutter) / 2.0f, kLegendMinColumn);
  ui.horizontal([&](ui::Ui& row) {
    row.style_mut().spacing.item_spacing.x = kLegendGutter;
    for (const auto& column : columns) legend_column(row, column, width);
  });
}

void show_about(ui::Ui& ui, EditorState& state) {
  const base::Language language = state.language();
  ostrel::AboutDialog dialog("zephyne", "Zephyne", plugin::kClassRecord.version,
                             std::string(zephyne_text(language, "start.subtitle")));
  dialog.width(kAboutWidth)
      .platform(std::string(ostrel::platform_text()))
      .badge("C++")
      .info_row("Engine", "C++ \u00B7 SMuFL")
      .icon(ostrel::Icon::Music);
  // The body is only stored here and runs inside show_about_dialog, so the language is captured by
  // value.
  dialog.extra_body([language](ui::Ui& body) { notation_legend_body(body, language); });
  ostrel::AboutActions actions;
  actions.secondary = std::string(zephyne_text(language, "about.shortcuts"));
  const ostrel::AboutOutcome outcome = ostrel::show_about_dialog(
      ui.ctx(), ui::Id::from("zephyne-about-modal"), dialog, zephyne_text(language, "common.close"),
      ostrel::AboutLinks{}, actions);
  // An outcome other than these two leaves the dialog open. Switching to the shortcuts takes
  // effect at the next modal_host call, since this frame's switch has already been made.
  if (outcome == ostrel::AboutOutcome::Close) state.set_dialog(Dialog::None);
  if (outcome == ostrel::AboutOutcome::Secondary) state.set_dialog(Dialog::Shortcuts);
}

void show_shortcuts(ui::Ui& ui, EditorState& state) {
  ostrel::ShortcutsDialog sheet;
  sheet.id = ui::Id::from("zephyne-shortcuts-modal");
  sheet.categories = shortcut_table();
  sheet.width = kShortcutsWidth;
  if (sheet.show(ui.ctx())) state.set_dialog(Dialog::None);
}

// The body writes straight into the state's tempo values, so edits survive from frame to frame
// although the ModalSpec is rebuilt each time.
void show_tempo_dialog(ui::Ui& ui, EditorState& state, std::vector<EditorCommand>& out) {
  const base::Language language = state.language();
  ostrel::ModalSpec spec(ui::Id::from("zephyne-tempo-modal"),
                         std::string(zephyne_text(language, "tempo.title")));
  spec.subtitle = std::string(zephyne_text(language, "tempo.subtitle"));
  spec.close_label = std::string(zephyne_text(language, "common.close"));
  spec.width(kTempoDialogWidth);
  // Set from inside the footer callback while show_modal runs, hence declared before the call and
  // read after it. It stays none in a frame without a button click.
  TempoDialogChoice choice = TempoDialogChoice::none;
  const ostrel::ModalOutcome shown = ostrel::show_modal(
      spec, ui.ctx(),
      [&](ui::Ui& body) { tempo_dialog_body(body, state.tempo_dialog(), language); },
      [&](ui::Ui& footer) { choice = tempo_dialog_footer(footer, language); });
  // Apply is tested before the close request, so it wins if both arrive in one frame. The command
  // is built from the tempo values before the dialog is closed.
  if (choice == TempoDialogChoice::apply) {
    out.push_back(tempo_apply_command(state.tempo_dialog()));
    state.set_dialog(Dialog::None);
  } else if (choice == TempoDialogChoice::cancel || shown.close_requested) {
    state.set_dialog(Dialog::None);
  }
}

}  // namespace

LegendColumns notation_legend(base::Language language) {
  LegendColumns columns;
  for (std::size_t i = 0; i < kLegendOrder.size(); ++i) {
    const DrumPiece piece = kLegendOrder[i];
    const onset::DrumPieceInfo& info = onset::piece_info(piece);
    // Index / 5 is the column and index % 5 the row: low_tom at index 7 lands in column 1, row 2.
    // The name is copied into the cell, while the position is a view of the static text.
    columns[i / 5][i % 5] = {piece, std::string(zephyne_text(language, info.label_key)),
                             info.lane_code, position_texts()[static_cast<std::size_t>(piece)]};
  }
  return columns;
}

// Each row is a key text and its description. They are display strings only, so a changed key has
// to be kept in step here by hand.
std::vector<ostrel::ShortcutCategory> shortcut_table() {
  return {
      {"Playback & Transport",
       {{"Space", "Play / Pause transport"},
        {"L / [ / ]", "Toggle A/B loop \u00B7 Set Loop A / B"},
        {"M / F / Q", "Metronome \u00B7 Follow Playhead \u00B7 Quantize"},
        {"Cmd+Wheel", "Zoom score notation smoothly"}},
       ostrel::Icon::Play},
      {"Score & Groove Editing",
       {{"Double-Click", "Add drum hit on staff or groove grid"},
        {"Drag / Alt+Drag", "Move hit across bars & kit pieces (Alt = free timing)"},
        {"G / A / X", "Ghost Note \u00B7 Accent \u00B7 Cycle Articulation"},
        {"\u2190 / \u2192", "Nudge hit \u00B11 grid step (Shift: \u00B110 ms fine)"},
        {"\u2191 / \u2193", "Move hit across kit pieces (Shift: Velocity \u00B110)"},
        {"Del / Esc / Cmd+Z", "Delete \u00B7 Close Hit Bar \u00B7 Undo / Redo"}},
       ostrel::Icon::Music},
  };
}

// The last check before the tempo leaves the dialog, needed because the number field keeps typed
// values outside the range: a typed 300 is sent as 260. The meter passes through unchanged.
cmd::SetTempoMeter tempo_apply_command(const TempoDialogValues& values) noexcept {
  const float bpm = onset::kDrumScoreEditTempoRange.clamp_or_default(values.tempo);
  return {bpm, values.numerator, values.denominator};
}

bool bpm_field_row(ui::Ui& ui, float& bpm, base::Language language) {
  bool changed = false;
  ui.horizontal([&](ui::Ui& row) {
    // The field's buttons stay inside the range; a typed number is kept as typed.
    workspace::NumberField field;
    field.id = "zephyne-bpm-field";
    field.width = kBpmFieldWidth;
    field.value = &bpm;
    field.minimum = kTempoMin;
    field.maximum = kTempoMax;
    field.step = 1.0;
    field.language = language;
    // Assigned before the quick buttons are drawn, which can only raise the flag, so a typed
    // change is not lost.
    changed = field.show(row).changed;
    ui::label(row, "BPM");
    // The click test comes before the comparison on purpose: show() draws the button, and testing
    // the tempo first would drop the button that matches the current BPM. The comparison keeps a
    // click on the tempo already set from counting as a change.
    for (const float quick : kQuickTempos)
      if (ostrel::Button::ghost(fmt::format("{:.0f}", quick))
              .size(ostrel::ButtonSize::Small)
              .show(row)
              .clicked() &&
          bpm != quick) {
        bpm = quick;
        changed = true;
      }
  });
  return changed;
}

bool meter_buttons(ui::Ui& ui, std::uint8_t& numerator, std::uint8_t& denominator) {
  bool chosen = false;
  ui.horizontal([&](ui::Ui& row) {
    row.style_mut().spacing.item_spacing.x = kMeterRowSpacing;
    // The slack of 20 equals the five 4 point gaps between six buttons, so 440 points give (440 -
    // 20) / 6 = 70 each. Below 296 points the 46 point minimum holds and the row outgrows its
    // space.
    const float width = std::max((row.available_size().x - kMeterRowSlack) / 6.0f, kMeterMinWidth);
    for (const onset::TimeSignature& m : kMeterChoices) {
      // Both numbers must match, so a meter that is not among the choices marks no button. The
      // value is taken before the click is handled, so the clicked button shows as selected from
      // the next frame.
      const bool selected = m.numerator == numerator && m.denominator == denominator;
      if (ostrel::Button::secondary(fmt::format("{}/{}", m.numerator, m.denominator))
              .selected(selected)
              .min_width(width)
              .max_width(width)
              .show(row)
              .clicked()) {
        numerator = m.numerator;
        denominator = m.denominator;
        // Also set when the meter already selected is clicked again, unlike the BPM row, which
        // reports real changes only.
        chosen = true;
      }
    }
  });
  return chosen;
}

void tempo_dialog_body(ui::Ui& ui, TempoDialogValues& values, base::Language language) {
  const ostrel::Theme theme = ostrel::Theme::for_ui(ui);
  ui.style_mut().spacing.item_spacing.y = kDialogSpacing;
  ostrel::text_block(ui, zephyne_text(language, "tempo.bpm"), {kDialogLabelPoints, "proportional"},
                     theme.text, INFINITY);
  // The results of this row and of the meter buttons are dropped because both write through
  // references into `values`, and nothing is sent until Apply.
  bpm_field_row(ui, values.tempo, language);
  ostrel::text_block(ui, zephyne_text(language, "tempo.meter"),
                     {kDialogLabelPoints, "proportional"}, theme.text, INFINITY);
  meter_buttons(ui, values.numerator, values.denominator);
}

TempoDialogChoice tempo_dialog_footer(ui::Ui& ui, base::Language language) {
  TempoDialogChoice choice = TempoDialogChoice::none;
  // The layout runs from the right, so Apply, added first, sits at the right edge with Cancel to
  // its left.
  ui.with_layout(ui::Layout::right_to_left(ui::Align::center), [&](ui::Ui& row) {
    if (ostrel::Button::primary(std::string(zephyne_text(language, "common.apply")))
            .show(row)
            .clicked())
      choice = TempoDialogChoice::apply;
    if (ostrel::Button::secondary(std::string(zephyne_text(language, "common.cancel")))
            .show(row)
            .clicked())
      choice = TempoDialogChoice::cancel;
  });
  return choice;
}

// The state is read once per call, so a dialog opened or replaced by one of these functions first
// appears in the next frame.
void modal_host(ui::Ui& ui, EditorState& state, std::vector<EditorCommand>& out) {
  switch (state.dialog()) {
    case Dialog::About:
      show_about(ui, state);
      break;
    case Dialog::Shortcuts:
      show_shortcuts(ui, state);
      break;
    case Dialog::TempoMeter:
      show_tempo_dialog(ui, state, out);
      break;
    case Dialog::None:
      break;
  }
}

}  // namespace zephyne::editor
