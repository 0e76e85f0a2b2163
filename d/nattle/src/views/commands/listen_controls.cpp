/*
 * Draws the listen selector, Bypass and Match level from one frame snapshot and turns clicks into
 * appended actions. Nothing here writes state back: a button looks switched only once a later
 * frame carries the new value. Each control has a labelled form, built unshown so that a caller
 * can measure it first, and a compact icon form with the same icon, text and accent. A mode byte
 * outside the table falls back to the first mode wherever it is shown or sent.
 */
#include "views/commands/listen_controls.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "nattle/components/copy.h"
#include "nattle/views/palette.h"
#include "ostrel/components/icon_button.h"
#include "ostrel/components/menu_item.h"
#include "ostrel/studio/analysis/panel.h"
#include "ui/area.h"
#include "ui/context.h"
#include "ui/menu.h"
#include "ui/painter.h"
#include "ui/ui.h"

namespace nattle::views {
namespace {

using ostrel::Icon;

// The row index is the mode byte itself: engine_mode casts it to the engine's ListenMode and
// kDeltaMode names the last row, so reordering the rows would pair labels with other engine modes.
constexpr std::array<ListenModeEntry, kListenModeCount> kModes{{
    {"listen.stereo", Icon::Headphones},
    {"listen.mono", Icon::Speaker},
    {"listen.sides", Icon::SlidersHorizontal},
    {"listen.delta", Icon::Waveform},
}};
constexpr std::uint8_t kDeltaMode = 3;
constexpr Icon kBypassIcon = Icon::Power;
constexpr Icon kMatchIcon = Icon::SlidersVertical;
constexpr float kLabelPoints = 12.0f;
constexpr float kBadgePoints = 11.0f;
constexpr float kBadgePlateInset = 2.0f;
// Readings within this many dB of 0 show as 0.0, without a sign.
constexpr float kReadoutDeadBand = 0.05f;
constexpr std::string_view kBypassKey = "param.bypass";
constexpr std::string_view kMatchLevelKey = "listen.match_level";

struct Accents {
  ui::Color32 selector, bypass, match;
};
Accents accents(bool dark) {
  const StagePalette p = stage_palette(dark);
  return {p[StagePalette::kViolet], p[StagePalette::kAmber], p[StagePalette::kTeal]};
}

std::string text(const CommandFrame& frame, std::string_view key) {
  return std::string(components::nattle_catalog(frame.language).text(key));
}

ostrel::Button labelled(std::string label, Icon icon, ui::Color32 accent, bool selected) {
  return ostrel::Button::ghost(std::move(label))
      .leading_icon(icon)
      .with_font(ui::FontId{kLabelPoints, "proportional"})
      .tint(accent)
      .selected(selected);
}

ui::Response compact(ui::Ui& ui, Icon icon, std::string label, ui::Color32 accent, bool selected) {
  return ostrel::IconButton(icon, std::move(label))
      .tint(accent)
      .size(ostrel::IconButtonSize::Medium)
      .selected(selected)
      .show(ui);
}

// The range check precedes the cast, so a byte such as 7 becomes Normal and no ListenMode outside
// the four rows is made.
fx::mixbus::ListenMode engine_mode(std::uint8_t mode) {
  return mode < kListenModeCount ? static_cast<fx::mixbus::ListenMode>(mode)
                                 : fx::mixbus::ListenMode::Normal;
}

void draw_selector(ui::Ui& ui, const CommandFrame& frame, ActionList& actions, bool full) {
  const ListenModeEntry entry = listen_mode_entry(frame.listen_mode);
  // The highlight marks a mode other than the first. A byte out of range shows the first entry and
  // stays unlit with it.
  const bool selected = frame.listen_mode != 0 && frame.listen_mode < kListenModeCount;
  const ui::Response response = full ? listen_selector_button(ui, frame).show(ui)
                                     : compact(ui, entry.icon, text(frame, entry.label),
                                               accents(frame.dark).selector, selected);
  // The click only toggles the popup's open state, under an id derived from the button's; the rows
  // are drawn through menu_popup, which is called in each frame with the same response.
  if (response.clicked()) ui.ctx().toggle_popup(response.id.with("popup"));
  ui::menu_popup(ui, response, [&](ui::Ui& menu) { draw_listen_menu_rows(menu, frame, actions); });
}

void draw_bypass(ui::Ui& ui, const CommandFrame& frame, ActionList& actions, bool full) {
  const ui::Response response = full ? bypass_button(frame).show(ui)
                                     : compact(ui, kBypassIcon, text(frame, kBypassKey),
                                               accents(frame.dark).bypass, frame.bypass);
  ui::show_tooltip_text(response,
                        text(frame, frame.bypass ? "listen.resume" : "listen.hear_original"));
  if (response.clicked()) actions.push_back(bypass_action(frame));
}

// The cell is allocated even when the readout is empty, as for a gain that is not finite, so the
// bar keeps its width. The inset leaves a plate 24 points high in the 28 point cell.
void draw_badge(ui::Ui& ui, const std::string& readout, const std::string& tooltip) {
  const ui::Response cell =
      ui.allocate_response({kLevelBadgeWidth, kCompactButtonWidth}, ui::Sense::hover());
  ui::Rect plate = cell.rect;
  plate.min.y += kBadgePlateInset;
  plate.max.y -= kBadgePlateInset;
  const ui::Painter painter = ui.painter();
  ostrel::studio::AnalysisPanel::paint_plate(painter, plate, kPlateAccent);
  if (!readout.empty()) {
    painter.text(plate.center(), ui::Align2::center_center(), readout,
                 ui::FontId{kBadgePoints, "proportional"}, kDarkStagePalette[StagePalette::kTeal]);
  }
  ui::show_tooltip_text(cell, tooltip);
}

void draw_match(ui::Ui& ui, const CommandFrame& frame, ActionList& actions, ListenBarFlags flags) {
  const ui::Response response = flags.full_match
                                    ? match_level_button(frame).show(ui)
                                    : compact(ui, kMatchIcon, text(frame, kMatchLevelKey),
                                              accents(frame.dark).match, frame.match_level);
  const std::string tooltip = text(frame, "listen.match_level_hint");
  const bool readout = level_readout_applies(frame);
  const std::string reading =
      readout ? level_readout_text(frame.language, frame.match_gain_db) : std::string();
  // Without a badge cell the reading moves into the tooltip, as a line above the hint, so a bar
  // short of room still gives the figure.
  if (readout && !flags.badge) {
    ui::show_tooltip_text(response, reading + "\n" + tooltip);
  } else {
    ui::show_tooltip_text(response, tooltip);
  }
  if (response.clicked()) actions.push_back(match_level_action(frame));
  if (readout && flags.badge) draw_badge(ui, reading, tooltip);
}

}  // namespace

ListenModeEntry listen_mode_entry(std::uint8_t mode) {
  return kModes[mode < kListenModeCount ? mode : 0];
}

bool level_readout_applies(const CommandFrame& frame) {
  return !frame.bypass && frame.match_level && frame.listen_mode != kDeltaMode;
}

// A gain of 1.26 gives +1.3 dB. One that is not finite leaves first, because NaN fails both
// comparisons below and would reach the formatter.
std::string level_readout_text(ostrel::Language language, float gain_db) {
  if (!std::isfinite(gain_db)) return {};
  // Single precision throughout: 0.05f itself reads 0.1 without a sign.
  const std::string sign = gain_db > kReadoutDeadBand ? "+" : "";
  // Zeroing small gains before formatting keeps -0.03 from printing as a negative zero.
  const float shown = std::fabs(gain_db) < kReadoutDeadBand ? 0.0f : gain_db;
  return sign + components::format_number_localized(language, shown, 1) + " " +
         std::string(components::nattle_catalog(language).text("unit.db"));
}

// One SetListening action carries both the switch and the mode, so a caller that changes one must
// pass the other on from the frame, as match_level_action and the menu rows do.
EditorAction set_monitor_action(bool match_level, std::uint8_t mode) {
  return {.kind = EditorActionKind::SetListening,
          .flag = match_level,
          .listen_mode = engine_mode(mode)};
}

// Sends the target value, not a toggle: appended twice from the same frame, it still ends at the
// same bypass state.
EditorAction bypass_action(const CommandFrame& frame) {
  return EditorAction::edit_program(
      ProgramCommand::set_parameter(kBypassParameter, frame.bypass ? 0.0f : 1.0f));
}

EditorAction match_level_action(const CommandFrame& frame) {
  return set_monitor_action(!frame.match_level, frame.listen_mode);
}

// During a preview the flag means the own version, the inverse of side_b: Compare A sends true,
// Compare B false.
EditorAction compare_action(const CommandFrame& frame, bool side_b) {
  if (frame.preview_auditioned()) {
    return {.kind = EditorActionKind::ListenOwnVersion, .flag = !side_b};
  }
  return EditorAction::edit_program(ProgramCommand::compare(side_b ? Version::B : Version::A));
}

// Outside a preview only the exact ends count, so a blend of 0.5 checks neither A nor B.
bool compare_checked(const CommandFrame& frame, bool side_b) {
  if (frame.preview_auditioned()) return frame.preview_side == side_b;
  return frame.blend == (side_b ? 1.0f : 0.0f);
}

ostrel::Button listen_selector_button(const ui::Ui& ui, const CommandFrame& frame) {
  const ui::Color32 accent = accents(frame.dark).selector;
  const bool selected = frame.listen_mode != 0 && frame.listen_mode < kListenModeCount;
  // As wide as the widest of the four, so switching modes never moves the bar.
  float widest = 0.0f;
  for (const ListenModeEntry& entry : kModes) {
    widest =
        std::max(widest, labelled(text(frame, entry.label), entry.icon, accent, false).width(ui));
  }
  const ListenModeEntry entry = listen_mode_entry(frame.listen_mode);
  return labelled(text(frame, entry.label), entry.icon, accent, selected).min_width(widest);
}

ostrel::Button bypass_button(const CommandFrame& frame) {
  return labelled(text(frame, kBypassKey), kBypassIcon, accents(frame.dark).bypass, frame.bypass);
}

ostrel::Button match_level_button(const CommandFrame& frame) {
  return labelled(text(frame, kMatchLevelKey), kMatchIcon, accents(frame.dark).match,
                  frame.match_level);
}

// The calls run in the order the controls take up space in the layout. The flags are taken as
// given; nothing here checks that the full forms fit.
void draw_listen_bar(ui::Ui& ui, const CommandFrame& frame, ActionList& actions,
                     ListenBarFlags flags) {
  draw_selector(ui, frame, actions, flags.full_selector);
  draw_bypass(ui, frame, actions, flags.full_bypass);
  draw_match(ui, frame, actions, flags);
}

void draw_listen_menu_rows(ui::Ui& ui, const CommandFrame& frame, ActionList& actions) {
  // An out-of-range byte is folded to 0 first, so exactly one row is checked and it agrees with
  // the selector's label.
  const std::uint8_t current = frame.listen_mode < kListenModeCount ? frame.listen_mode : 0;
  for (std::uint8_t mode = 0; mode < kListenModeCount; ++mode) {
    ostrel::MenuItem row = ostrel::menu_item_label(text(frame, kModes[mode].label));
    row.icon = kModes[mode].icon;
    row.checked = mode == current;
    // The loop goes on after a click, so the remaining rows are still drawn in this frame.
    // Choosing the row already checked appends an action too.
    if (row.show(ui).clicked()) {
      ui::close_menu(ui.ctx());
      actions.push_back(set_monitor_action(frame.match_level, mode));
    }
  }
}

}  // namespace nattle::views
