/*
 * Draws the command row from a frame copy and turns clicks into queued EditorActions or changed
 * UiFlags. transport_panel picks draw_toolbar for a live input and draw_transport_bar otherwise.
 * Both set the item spacing first, then measure the listen controls and let fit_collapsible_labels
 * decide which labels the remaining width can hold. The resulting flags carry no names, so they
 * must be read with the same item order that built the widths.
 */
#include "views/commands/command_row.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "nattle/components/copy.h"
#include "nattle/views/palette.h"
#include "nattle/views/view_helpers.h"
#include "ostrel/components/button.h"
#include "ostrel/components/icon_button.h"
#include "ostrel/i18n/catalog.h"
#include "ui/painter.h"
#include "ui/style.h"
#include "ui/ui.h"
#include "views/commands/commands.h"
#include "views/commands/listen_controls.h"

namespace nattle::views {
namespace {

using ostrel::Icon;
using ui::Color32;

constexpr float kRowSpacing = 5.0f;       // toolbar and transport items
constexpr float kButtonSpacing = 2.0f;    // play, stop and loop
constexpr float kRowSlack = 12.0f;        // kept free at the row's end
constexpr float kTransportFixed = 87.0f;  // the three buttons' least widths and more
constexpr float kStripReserve = 216.0f;   // kept for the strip before labels fit
constexpr float kPanelMargin = 14.0f;
constexpr ui::Vec2 kSeparatorSlot{7.0f, 18.0f};
constexpr float kLabelPoints = 12.0f;

// Toolbar label order: match level, bypass, listen mode, reference, match tone, badge.
enum ToolbarItem : std::size_t { kMatch, kBypass, kSelector, kReference, kMatchTone, kBadge };
// Transport label order: the strip first, then the listen bar's four.
enum TransportItem : std::size_t { kStrip, kTMatch, kTBypass, kTSelector, kTBadge };

constexpr std::string_view kReferenceKey = "reference.track";
constexpr std::string_view kMatchToneKey = "reference.match_tone";

std::string text(const CommandFrame& frame, std::string_view key) {
  return std::string(components::nattle_catalog(frame.language).text(key));
}

// Undo, Redo, Cancel and the transport words are the kit's.
std::string kit_word(const CommandFrame& frame, std::string_view key) {
  return std::string(ostrel::kit_text(frame.language, key));
}

// Serves both to draw a full label and, in toolbar_fit, to measure one, so a change of font or
// icon here reaches the fitting as well.
ostrel::Button plain_label_button(std::string label, Icon icon, bool selected) {
  return ostrel::Button::ghost(std::move(label))
      .leading_icon(icon)
      .with_font(ui::FontId{kLabelPoints, "proportional"})
      .selected(selected);
}

// The compact form still receives the label and the selected state, and both forms return their
// response, so callers handle a click without knowing which one was drawn.
ui::Response collapsible(ui::Ui& ui, std::string label, Icon icon, bool selected, bool full) {
  if (full) return plain_label_button(std::move(label), icon, selected).show(ui);
  return ostrel::IconButton(icon, std::move(label))
      .size(ostrel::IconButtonSize::Medium)
      .selected(selected)
      .show(ui);
}

// The shortcut table decides whether the button is enabled: a command that is blocked on host
// input has no entry, and the button is then drawn disabled rather than left out. The null test
// must stay ahead of command_enabled, which takes the entry by reference.
void command_icon_button(ui::Ui& ui, EditorCommand command, Icon icon, std::string label,
                         const CommandFrame& frame, UiFlags& flags, ActionList& actions) {
  const ShortcutEntry* entry = find_command(command, frame.host_input);
  const bool enabled = entry && command_enabled(*entry, frame);
  ui.add_enabled_ui(enabled, [&](ui::Ui& inner) {
    if (ostrel::IconButton(icon, label)
            .size(ostrel::IconButtonSize::Medium)
            .show(inner)
            .clicked()) {
      run_command(command, frame, flags, actions);
    }
  });
}

// Takes positions because the two rows order their items differently: match level is item 0 in the
// toolbar but item 1 in the transport row, where the strip comes first.
ListenBarFlags listen_flags(const std::vector<bool>& fit, std::size_t match, std::size_t bypass,
                            std::size_t selector, std::size_t badge) {
  return {.full_selector = fit[selector],
          .full_bypass = fit[bypass],
          .full_match = fit[match],
          .badge = fit[badge]};
}

// The three listen controls' widths, compact and full, in label order.
std::array<CollapsibleWidths, 3> listen_widths(const ui::Ui& ui, const CommandFrame& frame) {
  // A label measured narrower than kCompactButtonWidth would make compact exceed full, and
  // fit_collapsible_labels would then collapse every item of the row.
  return {{{kCompactButtonWidth, match_level_button(frame).width(ui)},
           {kCompactButtonWidth, bypass_button(frame).width(ui)},
           {kCompactButtonWidth, listen_selector_button(ui, frame).width(ui)}}};
}

// Expects row_width to be what is left after the file buttons and the separator. With a spacing of
// 5 and no reference, 600 points leave 600 - 15 - 12 = 573 for the items; a loaded reference adds
// one more gap and leaves 568.
std::vector<bool> toolbar_fit(const ui::Ui& ui, const CommandFrame& frame, float row_width) {
  const float s = ui.item_spacing().x;
  const float k = frame.reference_loaded ? 4.0f : 3.0f;
  const auto listen = listen_widths(ui, frame);
  // Value-initialised to zero widths, so without a reference the match-tone item costs nothing and
  // cannot push out the badge behind it.
  std::array<CollapsibleWidths, 6> items{};
  items[kMatch] = listen[0];
  items[kBypass] = listen[1];
  items[kSelector] = listen[2];
  items[kReference] = {
      kCompactButtonWidth,
      plain_label_button(text(frame, kReferenceKey), Icon::FileAudio, false).width(ui)};
  if (frame.reference_loaded) {
    items[kMatchTone] = {
        kCompactButtonWidth,
        plain_label_button(text(frame, kMatchToneKey), Icon::Levels, false).width(ui)};
  }
  // The badge has no compact form: it is either shown, with the gap before it counted here, or
  // absent. Being last, it is the first to go when space runs short.
  items[kBadge] = {0.0f, s + kLevelBadgeWidth};
  return fit_collapsible_labels(row_width - k * s - kRowSlack, items);
}

void toolbar_file_buttons(ui::Ui& ui, const CommandFrame& frame, UiFlags& flags,
                          ActionList& actions) {
  if (ostrel::IconButton(Icon::SidebarLeft, text(frame, "library.presets"))
          .size(ostrel::IconButtonSize::Medium)
          .selected(!flags.library_hidden)
          .show(ui)
          .clicked()) {
    // Toggled before the save button below is considered, so hiding the library brings that button
    // up in the same frame.
    flags.library_hidden = !flags.library_hidden;
  }
  command_icon_button(ui, EditorCommand::Undo, Icon::Undo, kit_word(frame, "action.undo"), frame,
                      flags, actions);
  command_icon_button(ui, EditorCommand::Redo, Icon::Redo, kit_word(frame, "action.redo"), frame,
                      flags, actions);
  // The visible library offers its own save control.
  if (flags.library_hidden) {
    command_icon_button(ui, EditorCommand::SavePreset, Icon::Save,
                        text(frame, "library.save_preset"), frame, flags, actions);
  }
}

// Both buttons read their flags by toolbar position, so `fit` has to come from toolbar_fit and not
// from the transport row's fitting.
void reference_buttons(ui::Ui& ui, const CommandFrame& frame, UiFlags& flags, ActionList& actions,
                       const std::vector<bool>& fit) {
  ui.add_enabled_ui(frame.busy == 0, [&](ui::Ui& inner) {
    if (collapsible(inner, text(frame, kReferenceKey), Icon::FileAudio, frame.reference_loaded,
                    fit[kReference])
            .clicked()) {
      run_command(EditorCommand::OpenReference, frame, flags, actions);
    }
  });
  if (!frame.reference_loaded) return;
  // Matching the tone is only meaningful while the user's own mix is heard.
  const bool enabled = !frame.preview_auditioned() || !frame.preview_side;
  ui.add_enabled_ui(enabled, [&](ui::Ui& inner) {
    if (collapsible(inner, text(frame, kMatchToneKey), Icon::Levels, false, fit[kMatchTone])
            .clicked()) {
      actions.push_back(EditorAction::of(EditorActionKind::MatchReferenceTone));
    }
  });
}

struct TransportButton {
  std::string label;  // as shown
  Icon icon;
  float min_width;
  bool selected;
  Color32 fill, foreground, accent;
};

bool show_transport_button(ui::Ui& ui, const TransportButton& b) {
  return ostrel::IconButton(b.icon, b.label)
      .tint(b.accent)
      .fill_override(b.fill)
      .icon_color(b.foreground)
      .min_width(b.min_width)
      .selected(b.selected)
      .show(ui)
      .clicked();
}

// Play and loop change with the frame: play swaps its word and icon while playing, and loop is lit
// either by plain repeat or by a held passage. A held passage takes precedence in the loop
// button's label and action.
void transport_buttons(ui::Ui& ui, const CommandFrame& frame, ActionList& actions) {
  const Color32 ink = Color32::from_rgb(22, 34, 38);
  const StagePalette palette = stage_palette(frame.dark);
  const bool held = frame.passage.has_value();
  const TransportButton play{kit_word(frame, frame.playing ? "transport.pause" : "transport.play"),
                             Icon{static_cast<std::uint8_t>(frame.playing ? 105 : 104)},
                             42.0f,
                             frame.playing,
                             Color32::from_rgb(114, 217, 198),
                             ink,
                             palette[StagePalette::kTeal]};
  const TransportButton stop{kit_word(frame, "transport.stop"),
                             Icon::Stop,
                             31.0f,
                             false,
                             Color32::from_rgb(229, 219, 191),
                             ink,
                             palette[StagePalette::kSecondaryText]};
  const bool looped = frame.loop_playback || held;
  const TransportButton loop{
      text(frame, held ? "playback.leave_loop" : "playback.loop"),
      Icon::Repeat,
      34.0f,
      looped,
      Color32::from_rgb(69, 77, 85),
      looped ? Color32::from_rgb(124, 215, 255) : Color32::from_rgb(224, 230, 226),
      palette[StagePalette::kBlue]};
  // The tighter gap applies to these three buttons only. The old value is put back at the end
  // because the strip and the listen bar follow in the same ui and their widths were worked out
  // with the row spacing.
  const float spacing = ui.item_spacing().x;
  ui.style_mut().spacing.item_spacing.x = kButtonSpacing;
  if (show_transport_button(ui, play)) {
    actions.push_back(EditorAction::of(EditorActionKind::PlayPause));
  }
  if (show_transport_button(ui, stop)) {
    actions.push_back(EditorAction::of(EditorActionKind::Stop));
  }
  if (show_transport_button(ui, loop)) {
    // With a passage held the click sends LoopPassage with no passage set, which releases the
    // range in the way the FullSong command does; ToggleRepeat is sent only when none is held.
    actions.push_back(held ? EditorAction{.kind = EditorActionKind::LoopPassage}
                           : EditorAction::of(EditorActionKind::ToggleRepeat));
  }
  ui.style_mut().spacing.item_spacing.x = spacing;
}

// A stand-in for the position strip of the editor frame: the track and the playhead.
void position_strip(ui::Ui& ui, const CommandFrame& frame, float width, bool full) {
  const ui::Response strip = ui.allocate_response({width, kCompactButtonWidth}, ui::Sense::hover());
  const ui::Painter painter = ui.painter();
  const float mid = strip.rect.center().y;
  const float track = full ? 6.0f : 4.0f;
  const ui::Rect bar{{strip.rect.min.x, mid - track / 2}, {strip.rect.max.x, mid + track / 2}};
  painter.rect_filled(bar, ui::CornerRadius::same(track / 2),
                      kDarkStagePalette[StagePalette::kLine]);
  // The finite test comes first because std::clamp would let a NaN through into the rectangle. Any
  // non-finite position draws an empty bar; 0.25 on a 200-point strip fills 50 points.
  const float at = std::isfinite(frame.position) ? std::clamp(frame.position, 0.0f, 1.0f) : 0.0f;
  ui::Rect done = bar;
  done.max.x = bar.min.x + at * bar.width();
  painter.rect_filled(done, ui::CornerRadius::same(track / 2),
                      kDarkStagePalette[StagePalette::kTeal]);
}

}  // namespace

// Starts with every item compact, then spends the spare width in item order, so the order is the
// priority. With 200 points and widths 28/100, 28/90 and 28/120, the compact forms leave 116; the
// first label costs 72 and leaves 44, the second needs 62 and stops the loop, giving true, false,
// false. An empty list gives an empty result.
std::vector<bool> fit_collapsible_labels(float available,
                                         std::span<const CollapsibleWidths> items) {
  std::vector<bool> full(items.size(), false);
  const bool bad = std::ranges::any_of(items, [](const CollapsibleWidths& w) {
    return !std::isfinite(w.compact) || w.compact < 0.0f || w.compact > w.full;
  });
  if (bad || !std::isfinite(available)) return full;
  // May already be negative when even the compact forms do not fit; the first item with a full
  // form no narrower than its compact one then ends the loop, and all stay compact.
  float left = available;
  for (const CollapsibleWidths& w : items) left -= w.compact;
  for (std::size_t i = 0; i < items.size(); ++i) {
    left -= items[i].full - items[i].compact;
    if (left < 0.0f) break;  // the remainder only shrinks: no later item fits either
    full[i] = true;
  }
  return full;
}

void toolbar_separator(ui::Ui& ui, bool dark) {
  const ui::Rect slot = ui.allocate_space(kSeparatorSlot);
  const float x = slot.center().x;
  ui.painter().line_segment({x, slot.min.y}, {x, slot.max.y},
                            ui::Stroke{1.0f, stage_palette(dark)[StagePalette::kLine]});
}

// The spacing is set first because toolbar_fit reads it back from the ui. The fitting waits until
// the fixed buttons are placed, since their number varies with host input, live input and the
// library's visibility.
void draw_toolbar(ui::Ui& ui, const CommandFrame& frame, UiFlags& flags, ActionList& actions) {
  ui.style_mut().spacing.item_spacing.x = kRowSpacing;
  if (frame.host_input) toolbar_separator(ui, frame.dark);
  if (frame.live_input &&
      plain_label_button(kit_word(frame, "transport.stop"), Icon::Stop, false).show(ui).clicked()) {
    actions.push_back(EditorAction::of(EditorActionKind::Stop));
  }
  toolbar_file_buttons(ui, frame, flags, actions);
  toolbar_separator(ui, frame.dark);
  // The labels share what the fixed buttons before them leave of the row.
  const std::vector<bool> fit = toolbar_fit(ui, frame, ui.available_size().x);
  reference_buttons(ui, frame, flags, actions, fit);
  draw_listen_bar(ui, frame, actions, listen_flags(fit, kMatch, kBypass, kSelector, kBadge));
}

void draw_transport_bar(ui::Ui& ui, const CommandFrame& frame, UiFlags& /*flags*/,
                        ActionList& actions) {
  // Must precede the widths below, which are built from this spacing.
  ui.style_mut().spacing.item_spacing.x = kRowSpacing;
  const float s = ui.item_spacing().x;
  // Room for the Cancel button that is drawn only while a job runs, together with its gap.
  const float extra = frame.busy != 0 ? s + kCompactButtonWidth : 0.0f;
  // Taken before anything is drawn, so the fixed parts have to be subtracted by hand. With 900
  // points, a spacing of 5 and no job, 900 - (30 + 87 + 12) leaves 771 for the strip and the
  // listen bar.
  const float remaining = ui.available_size().x - (6.0f * s + kTransportFixed + kRowSlack + extra);
  const auto listen = listen_widths(ui, frame);
  const std::array<CollapsibleWidths, 5> items{
      {kPositionStripWidths, listen[0], listen[1], listen[2], {0.0f, s + kLevelBadgeWidth}}};
  // The fitting sees the width less the reserve, 555 of the 771 points above, so labels collapse
  // before they squeeze the strip. The strip's own size is computed from the unreduced width.
  const std::vector<bool> fit = fit_collapsible_labels(remaining - kStripReserve, items);
  // The strip takes what the listen bar leaves, never less than its least width.
  float listen_taken = 0.0f;
  // Starts after the strip's item. A badge that did not fit adds 0, as its compact width is zero.
  for (std::size_t i = kTMatch; i < items.size(); ++i) {
    listen_taken += fit[i] ? items[i].full : items[i].compact;
  }
  transport_buttons(ui, frame, actions);
  // If 300 of 771 points go to the listen bar, the strip gets 471. On a very narrow row it keeps
  // its least width even though the row may then overrun. The fit flag affects only the thickness
  // of the bar, not its length.
  position_strip(ui, frame, std::max(remaining - listen_taken, kPositionStripLeast), fit[kStrip]);
  if (frame.busy != 0 && ostrel::IconButton(Icon::Close, kit_word(frame, "action.cancel"))
                             .size(ostrel::IconButtonSize::Medium)
                             .show(ui)
                             .clicked()) {
    actions.push_back(EditorAction::of(EditorActionKind::CancelFileJob));
  }
  draw_listen_bar(ui, frame, actions, listen_flags(fit, kTMatch, kTBypass, kTSelector, kTBadge));
}

void transport_panel(ui::Ui& ui, const CommandFrame& frame, UiFlags& flags, ActionList& actions) {
  const ui::Rect panel = ui.allocate_space({ui.available_size().x, kTransportPanelHeight});
  const ui::Painter painter = ui.painter();
  painter.rect_filled(panel, ui::CornerRadius{}, stage_palette(frame.dark)[StagePalette::kSurface]);
  // Half a point inside the lower edge, so the 1-point line lies wholly within the panel.
  painter.line_segment({panel.min.x, panel.max.y - 0.5f}, {panel.max.x, panel.max.y - 0.5f},
                       ui::Stroke{1.0f, Color32::from_rgb(36, 50, 59)});
  const ui::Rect inner{{panel.min.x + kPanelMargin, panel.min.y},
                       {panel.max.x - kPanelMargin, panel.max.y}};
  ui::Ui row = ui.child(inner, ui::Layout::left_to_right(ui::Align::center), "nat.transport");
  // Only live_input is tested here; host_input merely adds the separator inside draw_toolbar.
  if (frame.live_input) {
    draw_toolbar(row, frame, flags, actions);
  } else {
    draw_transport_bar(row, frame, flags, actions);
  }
}

}  // namespace nattle::views
