/*
 * Draws the contents of the deck's pop-up panels and the row of host controls, and turns what the
 * user does there into editor commands. Each frame starts from the values passed in, gives the
 * sliders a local copy and appends the result to the caller's command list, so the session itself
 * is only read. Slider rows share one helper that brackets a drag with begin and end commands;
 * preset and step buttons send a single value with no bracket.
 */
#include "views/deck_popovers.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "i18n/catalog.h"
#include "ostrel/components/button.h"
#include "ostrel/components/icon_button.h"
#include "ostrel/components/segmented_control.h"
#include "tamblin/practice_session.h"
#include "ui/area.h"
#include "ui/containers.h"
#include "ui/ui.h"
#include "views/menus.h"
#include "views/slider_row.h"

namespace tamblin::views {

namespace {

using namespace editor::command;

struct Preset {
  std::string_view label;
  double value;
};
// An index into this table is both a segment's position in the control and the result of
// `speed_preset_index`. Neighbours lie much more than twice 0.015 apart, so a speed can match only
// one.
constexpr std::array<Preset, 5> kSpeedPresets{{{".5\u00D7", 0.5},
                                               {".75\u00D7", 0.75},
                                               {".85\u00D7", 0.85},
                                               {"1\u00D7", 1.0},
                                               {"1.25\u00D7", 1.25}}};

// Begin, value and end of one slider row's gesture, in that order.
template <typename MakeValue>
void push_slider_gesture(const ui::Response& row, std::uint8_t group, editor::CommandList& commands,
                         MakeValue&& make_value) {
  // If one pass raises several of these flags, the order of the three tests is what keeps the
  // value inside its bracket. `make_value` runs only when the row changed.
  if (row.drag_started) commands.push_back(BeginGesture{group, 0});
  if (row.changed) commands.push_back(make_value());
  if (row.drag_stopped) commands.push_back(EndGesture{group, 0});
}

void set_vertical_spacing(ui::Ui& ui, float spacing) {
  ui.style_mut().spacing.item_spacing.y = spacing;
}

// A toggle of the host group: an icon button on a compact deck, else a labelled one.
bool host_toggle(ui::Ui& ui, bool compact, ostrel::Icon icon, const std::string& label,
                 const std::string& tip, bool on) {
  if (compact) return ostrel::IconButton(icon, tip).selected(on).show(ui).clicked();
  const ui::Response r = ostrel::Button::secondary(label).leading_icon(icon).selected(on).show(ui);
  ui::show_tooltip_text(r, tip);
  return r.clicked();
}

}  // namespace

void popover_frame(ui::Ui& ui, float min_width, const std::function<void(ui::Ui&)>& body) {
  ui.set_min_width(min_width);
  ui::Frame frame;
  // These margins come out of the minimum width set above: 204 for the monitor popover less 8 on
  // each side leaves 188, the width of its slider row. Speed (226 to 210) and pitch (214 to 198)
  // pair up likewise, so change them together.
  frame.inner_margin = ui::Margin{8.0f, 8.0f, 6.0f, 6.0f};
  frame.show(ui, body);
}

std::optional<std::size_t> speed_preset_index(double speed) noexcept {
  // A speed of 0.86 is 0.01 from .85 and gives index 2; 0.8 is 0.05 from both neighbours and gives
  // none. NaN fails every comparison and also gives none.
  for (std::size_t i = 0; i < kSpeedPresets.size(); ++i)
    if (std::fabs(kSpeedPresets[i].value - speed) < 0.015) return i;
  return std::nullopt;
}

std::uint32_t thru_percent(float level) noexcept {
  const double percent = std::round(static_cast<double>(level) * 100.0);
  // Written as a negated test so that NaN lands here too, along with negative levels and those
  // that round to zero, such as 0.004.
  if (!(percent > 0.0)) return 0;
  // Capped before the cast, since converting a double beyond the integer's range, infinity
  // included, is undefined.
  return static_cast<std::uint32_t>(std::min(percent, 4294967295.0));
}

void speed_popover_body(ui::Ui& ui, double speed, base::Language language,
                        editor::CommandList& commands) {
  set_vertical_spacing(ui, 8.0f);
  float value = static_cast<float>(speed);
  const ui::Response row = menu_slider_row({.reset = 1.0f,
                                            .width = 210.0f,
                                            .id = "tmb-pop-speed-fader",
                                            .value = value,
                                            .label = tamblin_text(language, "deck.speed"),
                                            .suffix = "\u00D7",
                                            .decimals = 2,
                                            .min = 0.25f,
                                            .max = 2.0f},
                                           ui);
  push_slider_gesture(row, kSpeedGroup, commands, [&] {
    // Snaps to hundredths, matching the two decimals on the row: 1.2549 becomes 125.49, then 125,
    // then 1.25.
    return SetSpeed{std::round(static_cast<double>(value) * 100.0) / 100.0};
  });

  std::array<ostrel::Segment, kSpeedPresets.size()> segments;
  for (std::size_t i = 0; i < segments.size(); ++i)
    segments[i].label = std::string(kSpeedPresets[i].label);
  // With no preset near the speed this is 5, one past the last segment, which stands for no
  // selection; the bounds check below keeps it from indexing the table.
  std::size_t selected = speed_preset_index(speed).value_or(segments.size());
  if (ostrel::SegmentedControl("tmb-pop-speed-presets")
          .width(210.0f)
          .show(ui, selected, segments)
          .changed &&
      selected < segments.size())
    commands.push_back(SetSpeed{kSpeedPresets[selected].value});
}

void pitch_popover_body(ui::Ui& ui, float pitch, base::Language language, std::string_view unit,
                        editor::CommandList& commands) {
  set_vertical_spacing(ui, 8.0f);
  const std::string suffix = " " + std::string(unit);
  float value = pitch;
  const ui::Response row = menu_slider_row({.reset = 0.0f,
                                            .width = 198.0f,
                                            .id = "tmb-pop-pitch-fader",
                                            .value = value,
                                            .label = tamblin_text(language, "deck.pitch"),
                                            .suffix = suffix,
                                            .decimals = 0,
                                            .min = -12.0f,
                                            .max = 12.0f},
                                           ui);
  push_slider_gesture(row, kPitchGroup, commands, [&] { return SetPitch{std::round(value)}; });

  const std::array<ostrel::Segment, 3> segments{
      {{.label = "\u22121"}, {.label = "0"}, {.label = "+1"}}};
  constexpr std::size_t kZero = 1;
  // Only an exact zero lights a segment; any other pitch yields 3, meaning none, so the outer two
  // work as steps, not states. The selection is rebuilt from the pitch each frame, so the same
  // step can be clicked again and again, up to the limit.
  const std::size_t current = pitch == 0.0f ? kZero : segments.size();
  std::size_t selected = current;
  ostrel::SegmentedControl("tmb-pop-pitch-steps").width(198.0f).show(ui, selected, segments);
  if (selected == current || selected >= segments.size()) return;
  // std::clamp would pass NaN through, so a pitch that is not finite steps from zero instead.
  const float base = std::isfinite(pitch) ? pitch : 0.0f;
  if (selected == 0)
    commands.push_back(SetPitch{std::clamp(base - 1.0f, -kMaxPitchShift, kMaxPitchShift)});
  if (selected == kZero) commands.push_back(SetPitch{0.0f});
  if (selected == 2)
    commands.push_back(SetPitch{std::clamp(base + 1.0f, -kMaxPitchShift, kMaxPitchShift)});
}

void monitor_popover_body(ui::Ui& ui, const PracticeSession& session, base::Language language,
                          editor::CommandList& commands) {
  // The slider works in percent while the session holds a fraction, so the value is divided by 100
  // and clamped on the way out. Nothing rounds it here: 37.4 goes out as 0.374.
  float percent = session.inputThru * 100.0f;
  const ui::Response row = menu_slider_row({.reset = 0.0f,
                                            .width = 188.0f,
                                            .id = "tmb-pop-thru-fader",
                                            .value = percent,
                                            .label = tamblin_text(language, "deck.thru"),
                                            .suffix = "%",
                                            .decimals = 0,
                                            .min = 0.0f,
                                            .max = 100.0f},
                                           ui);
  push_slider_gesture(row, kThruGroup, commands,
                      [&] { return SetThru{std::clamp(percent / 100.0f, 0.0f, 1.0f)}; });
}

void show_host_group(ui::Ui& ui, bool compact, base::Language language,
                     const PracticeSession& session, bool wide_labels,
                     editor::CommandList& commands) {
  const auto text = [&](std::string_view key) { return std::string(tamblin_text(language, key)); };
  ui.push_id("tmb-tb-vst3", [&](ui::Ui& scoped) {
    scoped.horizontal([&](ui::Ui& row) {
      row.style_mut().spacing.item_spacing.x = 2.0f;
      if (host_toggle(row, compact, ostrel::Icon::Link, text("deck.daw_sync"),
                      text("deck.daw_sync_tip"), session.hostSync))
        commands.push_back(ToggleDawSync{});
      if (host_toggle(row, compact, ostrel::Icon::Power, text("deck.bypass"), text("deck.bypass"),
                      session.bypass))
        commands.push_back(ToggleBypass{});

      // Label and highlight both hang on the rounded percent, so a level of 0.004 reads as zero
      // and leaves the button unlit.
      const std::uint32_t percent = thru_percent(session.inputThru);
      const std::string short_text =
          text("deck.input") + " " + ostrel::format_percent(language, percent);
      const std::string label =
          wide_labels ? text("deck.thru") + " \u00B7 " + short_text : short_text;
      const ui::Response button = ostrel::Button::secondary(label)
                                      .leading_icon(ostrel::Icon::Connector)
                                      .selected(percent != 0)
                                      .show(row);
      if (!wide_labels) ui::show_tooltip_text(button, text("deck.thru"));
      // The click and the popup call must use this same id, or the button would toggle one popup
      // and draw another.
      const ui::Id popup = row.id().with("tmb-tb-thru-popover");
      if (button.clicked()) row.ctx().toggle_popup(popup);
      ui::show_popup_below(row, popup, button, ui::PopupCloseBehavior::close_on_click_outside,
                           [&](ui::Ui& body) {
                             popover_frame(body, kThruPopoverWidth, [&](ui::Ui& inner) {
                               monitor_popover_body(inner, session, language, commands);
                             });
                           });
    });
  });
}

}  // namespace tamblin::views
