/*
 * Draws the speed and pitch chips through one shared template and turns their input into commands;
 * the session itself is only read. Each control clamps the session's value, passes it to show_chip
 * with a Chip description, and supplies one callback that rounds and sends a value and one that
 * fills the popover. A drag's unrounded value lives in the context's memory between passes, and
 * its presence there means that a gesture is open. Commands are pushed in the order begin, values,
 * end.
 */
#include "views/practice_controls.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "i18n/catalog.h"
#include "ostrel/components/button.h"
#include "ostrel/theme/theme.h"
#include "tamblin/practice_session.h"
#include "ui/area.h"
#include "ui/context.h"
#include "ui/platform_output.h"
#include "ui/ui.h"
#include "views/deck_popovers.h"
#include "views/menus.h"
#include "views/status_line.h"

namespace tamblin::views {

namespace {

using namespace editor::command;

constexpr ui::Color32 kAmberDark = ui::Color32::from_rgb(0xF5, 0xB2, 0x42);
constexpr ui::Color32 kAmberLight = ui::Color32::from_rgb(0xA8, 0x62, 0x0C);

// NaN needs its own test because std::clamp would return it unchanged; it becomes the neutral
// speed. Infinities end at the nearest limit.
double speed_value(double speed) noexcept {
  return std::isnan(speed) ? 1.0 : std::clamp(speed, kMinSpeedFactor, kMaxSpeedFactor);
}
// The same rule as for speed, with 0 as the neutral value for NaN.
float pitch_value(float pitch) noexcept {
  return std::isnan(pitch) ? 0.0f : std::clamp(pitch, -kMaxPitchShift, kMaxPitchShift);
}

// One chip: its look, its drag and its popover. T is the accumulator's type.
template <typename T>
struct Chip {
  // The accumulator and popover strings are mixed into the Ui's id, so they must differ from each
  // other and between the two chips.
  std::string_view accumulator;
  std::string_view popover;
  std::uint8_t group;
  ostrel::Icon icon;
  // A drag is clamped to lo..hi. The neutral value is what a double-click sends, without rounding.
  T lo, hi, neutral;
  T step, fine_step;
};

// Handles a chip's whole pass: button, tooltip, reset or drag, gesture end, then popover.
// `push_value(value, reset)` decides whether a command is worth sending. T must be the same type
// in each access to the accumulator, since it is stored and taken by type.
template <typename T, typename Push, typename Body>
void show_chip(ui::Ui& ui, const Chip<T>& chip, T current, bool selected, const std::string& text,
               std::string_view tip, editor::CommandList& commands, Push&& push_value,
               Body&& body) {
  ui::Context& ctx = ui.ctx();
  const ostrel::Theme theme = ostrel::Theme::for_ui(ui);
  ostrel::Button button = ostrel::Button::secondary(text)
                              .with_font({12.0f, "proportional"})
                              .size(ostrel::ButtonSize::Medium)
                              .leading_icon(chip.icon)
                              .selected(selected)
                              .sense(ui::Sense::click_and_drag());
  if (selected) button.tint(theme.dark ? kAmberDark : kAmberLight);
  const ui::Response r = button.show(ui);
  const ui::Id popup = ui.id().with(chip.popover);
  // The tooltip would cover the open popover's header.
  if (!ctx.is_popup_open(popup)) ui::show_tooltip_text(r, tip);

  const ui::Id acc_id = ui.id().with(chip.accumulator);
  ui::Memory& memory = ctx.memory();
  const bool primary_down = ctx.input().pointer.is_down(ui::PointerButton::primary);
  bool handled = false;
  // A reset is a complete gesture of its own. The accumulator is removed first, so the take
  // further down finds nothing and no second EndGesture follows.
  if (r.double_clicked) {
    memory.remove<T>(acc_id);
    commands.push_back(BeginGesture{chip.group, 0});
    push_value(chip.neutral, true);
    commands.push_back(EndGesture{chip.group, 0});
    handled = true;
  } else if (r.dragged && primary_down) {
    const std::optional<T> acc = memory.read<T>(acc_id);
    // The layer's scale is applied to the movement before it meets the threshold: a local movement
    // of 3 in a layer scaled by 2 counts as 6.
    const float dy = r.drag_delta.y * ctx.layer_transform(r.layer).scale;
    // A drag starts only when one pass moves more than 0.5, so a slight tremor during a click
    // opens no gesture. Once the accumulator exists, smaller movements count too.
    if (acc || std::fabs(dy) > 0.5f) {
      ctx.set_cursor_icon(ui::CursorIcon::resize_vertical);
      if (!acc) commands.push_back(BeginGesture{chip.group, 0});
      // The accumulator carries fractions that rounding would lose. On the pitch chip one point is
      // 0.16, which rounds to 0 every time; four points upwards add up to 0.64, which rounds to 1.
      // Upward movement has a negative dy, hence the subtraction.
      const T start = acc.value_or(current);
      const T step = ctx.input().modifiers.shift ? chip.fine_step : chip.step;
      const T next =
          std::clamp(static_cast<T>(start - static_cast<T>(dy) * step), chip.lo, chip.hi);
      memory.write<T>(acc_id, next);
      push_value(next, false);
      handled = true;
    }
  }
  // A gesture never outlives its drag: whichever way the drag ends, an open gesture
  // is closed, so the host never keeps a begun edit.
  if (r.drag_stopped || !r.dragged || !primary_down)
    if (memory.take<T>(acc_id)) commands.push_back(EndGesture{chip.group, 0});

  // `handled` is tested first, so a pass that reset or dragged the value closes the popover and is
  // not also taken as a click that toggles it.
  if (handled)
    ctx.close_popup(popup);
  else if (r.clicked())
    ctx.toggle_popup(popup);
  ui::show_popup_below(ui, popup, r, ui::PopupCloseBehavior::close_on_click_outside, body);
}

}  // namespace

std::string speed_chip_text(base::Language language, double speed) {
  return format_speed_factor(language, speed_value(speed));
}

std::string pitch_chip_text(base::Language language, float pitch) {
  // Rounding to an int before printing avoids a "-0": -0.4 gives "0". Only positive values need a
  // sign added, as std::to_string writes the minus itself.
  const int n = static_cast<int>(std::round(pitch_value(pitch)));
  return (n >= 1 ? "+" : "") + std::to_string(n) + " " +
         std::string(tamblin_text(language, "unit.semitone"));
}

void show_speed_control(ui::Ui& ui, const PracticeView& view, editor::CommandList& commands) {
  static constexpr Chip<double> kSpeed{.accumulator = "tmb-tb-speed-acc",
                                       .popover = "tmb-tb-speed-popover",
                                       .group = kSpeedGroup,
                                       .icon = ostrel::Icon::Metronome,
                                       .lo = kMinSpeedFactor,
                                       .hi = kMaxSpeedFactor,
                                       .neutral = 1.0,
                                       .step = 0.005,
                                       .fine_step = 0.001};
  // The clamped value feeds the highlight, the text, the drag and the popover alike. The chip is
  // highlighted at 1.01 but not at 1.00.
  const double current = speed_value(view.session.speedFactor);
  show_chip<double>(
      ui, kSpeed, current, std::fabs(current - 1.0) > 0.005,
      speed_chip_text(view.language, current), tamblin_text(view.language, "deck.speed"), commands,
      [&](double next, bool reset) {
        // Speeds are sent in hundredths. From 1.00 with shift held, four points up give 1.004,
        // which rounds back to 1.00 and sends nothing; six give 1.006 and send 1.01. The small
        // tolerance absorbs floating-point noise, and a reset is sent even when nothing changed.
        const double q = std::round(next * 100.0) / 100.0;
        if (reset || std::fabs(q - current) > 0.0001)
          commands.push_back(SetSpeed{reset ? next : q});
      },
      [&](ui::Ui& body) {
        popover_frame(body, kSpeedPopoverWidth, [&](ui::Ui& inner) {
          speed_popover_body(inner, current, view.language, commands);
        });
      });
}

void show_pitch_control(ui::Ui& ui, const PracticeView& view, editor::CommandList& commands) {
  static constexpr Chip<float> kPitch{.accumulator = "tmb-tb-pitch-acc",
                                      .popover = "tmb-tb-pitch-popover",
                                      .group = kPitchGroup,
                                      .icon = ostrel::Icon::TuningFork,
                                      .lo = -kMaxPitchShift,
                                      .hi = kMaxPitchShift,
                                      .neutral = 0.0f,
                                      .step = 0.16f,
                                      .fine_step = 0.06f};
  const float current = pitch_value(view.session.pitchShift);
  // The highlight and the popover use the whole semitone, so a pitch of 0.4 shows as 0 and is not
  // highlighted; the drag still starts from the exact value.
  const float rounded = std::round(current);
  const std::string unit(tamblin_text(view.language, "unit.semitone"));
  show_chip<float>(
      ui, kPitch, current, rounded != 0.0f, pitch_chip_text(view.language, current),
      tamblin_text(view.language, "deck.pitch"), commands,
      [&](float next, bool reset) {
        // Compared with the unrounded current value: from 0, a drag to 0.48 rounds to 0 and is
        // dropped, one to 0.64 sends 1.
        const float r = std::round(next);
        if (reset || std::fabs(r - current) > 0.5f) commands.push_back(SetPitch{reset ? next : r});
      },
      [&](ui::Ui& body) {
        popover_frame(body, kPitchPopoverWidth, [&](ui::Ui& inner) {
          pitch_popover_body(inner, rounded, view.language, unit, commands);
        });
      });
}

void show_practice_group(ui::Ui& ui, const PracticeView& view, bool compact, bool compact_host,
                         editor::CommandList& commands) {
  // The chips build their memory and popup ids from the row's id, so changing this salt or the
  // nesting changes those ids too.
  ui.push_id("tmb-tb-practice", [&](ui::Ui& scoped) {
    scoped.horizontal([&](ui::Ui& row) {
      row.style_mut().spacing.item_spacing.x = 2.0f;
      show_speed_control(row, view, commands);
      show_pitch_control(row, view, commands);
    });
  });
  // The standalone program stops after the two chips. In the plug-in the divider is left out when
  // the toolbar is compact, but the host group is still drawn.
  if (!view.plugin) return;
  if (!compact) toolbar_divider(ui);
  show_host_group(ui, compact_host, view.language, view.session, !compact, commands);
}

}  // namespace tamblin::views
