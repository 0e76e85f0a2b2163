/*
 * Draws two slider rows and two host-track buttons, and reports user input by appending editor
 * commands. The sliders keep no value of their own: popover_slider takes the current value, works
 * out a new one from the pointer and returns it only if it differs. slider_value_at maps a place
 * on the track to a value and fraction_of maps back for painting. host_track_actions takes its
 * wording from host_track_texts and its enabled rules from the same inputs.
 */
#include "views/workspace/analysis_popover.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "ostrel/components/button.h"
#include "ostrel/components/icon_button.h"
#include "ostrel/primitives/slider_row.h"
#include "ostrel/primitives/text.h"
#include "ostrel/theme/theme.h"
#include "ui/accessibility.h"
#include "ui/area.h"
#include "ui/context.h"
#include "views/shell/catalog.h"

namespace zephyne::workspace {
namespace {

constexpr float kPopoverSpacing = 10.0f;
constexpr float kSliderHeight = 22.0f;
constexpr float kSliderLabelPoints = 11.5f;

// The reverse of slider_value_at, used for the fill and the default mark: 0.55 in 0.1..1.0 gives
// 0.45 / 0.9 = 0.5. The negated test also catches a span that is not a number, and such input
// paints at the left end.
float fraction_of(const SliderRange& range, float value) noexcept {
  const float span = range.hi - range.lo;
  if (!(span > 0.0f) || !std::isfinite(value)) return 0.0f;
  return std::clamp((value - range.lo) / span, 0.0f, 1.0f);
}

// One labelled slider; the new value when the user changed it in this frame.
std::optional<float> popover_slider(ui::Ui& ui, std::string_view id, std::string_view label,
                                    const SliderRange& range, float value) {
  const ostrel::Theme theme = ostrel::Theme::for_ui(ui);
  ostrel::text_block(ui, label, {kSliderLabelPoints, "proportional"}, theme.text_muted, INFINITY);
  const ui::Rect rect = ui.allocate_space({ui.available_size().x, kSliderHeight});
  const ui::Response r = ui.interact(rect, ui.make_id(id), ui::Sense::click_and_drag());
  std::optional<float> changed;
  // At least one point, so a collapsed row cannot cause a division by zero below.
  const float width = std::max(r.rect.width(), 1.0f);
  const ui::InputState& input = ui.ctx().input();
  // Order matters: the reset wins over a click or drag reported in the same frame, and a
  // Shift-drag must be caught before the plain drag, which would jump to the pointer.
  if (r.double_clicked) {
    changed = std::clamp(range.reset, range.lo, range.hi);
  } else if (r.dragged && input.modifiers.shift) {
    // Fine: the pointer's travel, not its place, moves the value.
    const float step = r.drag_delta.x / width * kFineDragShare * (range.hi - range.lo);
    changed = std::clamp(std::isfinite(value) ? value + step : range.lo, range.lo, range.hi);
  } else if ((r.dragged || r.clicked()) && r.interact_pointer_pos) {
    changed = slider_value_at(range, (r.interact_pointer_pos->x - r.rect.min.x) / width);
  }
  // Holding the pointer still, or dragging on past an end, yields the same value again and so
  // sends no repeated command.
  if (changed && *changed == value) changed.reset();
  // Paints the new value at once, in the frame of the change, instead of the one passed in.
  const float shown = changed.value_or(value);
  ostrel::SliderLook look;
  look.default_mark = fraction_of(range, range.reset);
  look.fill_colour = theme.accent;
  look.value = fraction_of(range, shown);
  ostrel::paint_slider_row(ui, r.rect, r, look, fmt::format("{:.2f}", shown));
  r.widget_info([&] {
    ui::WidgetInfo info;
    info.kind = ui::Role::slider;
    info.label = std::string(label);
    info.value = shown;
    return info;
  });
  return changed;
}

}  // namespace

float slider_value_at(const SliderRange& range, float fraction) noexcept {
  const float f = std::isfinite(fraction) ? std::clamp(fraction, 0.0f, 1.0f) : 0.0f;
  // A fraction of 0.5 in 0.1..1.0 gives 0.1 + 0.5 * 0.9 = 0.55. The outer clamp keeps rounding
  // from pushing the result past an end.
  return std::clamp(range.lo + f * (range.hi - range.lo), range.lo, range.hi);
}

void analysis_popover(ui::Ui& ui, const AnalysisOptions& options, base::Language language,
                      std::vector<editor::EditorCommand>& out) {
  ui.set_min_width(kAnalysisPopoverWidth);
  ui.style_mut().spacing.item_spacing.y = kPopoverSpacing;
  ui.scope([&](ui::Ui& column) {
    column.set_min_width(kAnalysisPopoverWidth);
    // The commands carry the absolute new value, not a difference.
    if (const auto v = popover_slider(column, "zephyne-sensitivity",
                                      zephyne_text(language, "dock.sensitivity"), kSensitivityRange,
                                      options.sensitivity))
      out.push_back(editor::cmd::SetSensitivity{*v});
    if (const auto v =
            popover_slider(column, "zephyne-strength", zephyne_text(language, "dock.strength"),
                           kStrengthRange, options.quantizeStrength))
      out.push_back(editor::cmd::SetQuantizeStrength{*v});
  });
}

HostTrackTexts host_track_texts(const HostTrackInputs& in) {
  const auto pick = [&](const char* english, const char* chinese) {
    return std::string(in.chinese ? chinese : english);
  };
  HostTrackTexts t;
  // "Retranscribe" needs both flags. With a score but no host file the label stays "Transcribe
  // Track", and the hover text, which depends on the file alone, points to Capture.
  t.transcribe = in.retranscribe && in.host_file ? pick("Retranscribe", "重新转写")
                                                 : pick("Transcribe Track", "转写全轨");
  t.transcribe_hover = in.host_file
                           ? pick("Re-read and transcribe the linked full drum track",
                                  "重新读取并转写当前关联音轨（音频变更或调整灵敏度后生效）")
                           : pick("Host track file unavailable; use Capture on this track",
                                  "当前宿主未提供整轨音频，请使用「采集」录制当前轨道");
  t.capture = pick("Capture", "采集");
  t.capture_hover =
      pick("Capture drum audio or MIDI from host track", "实时采集当前轨道鼓音频或 MIDI");
  return t;
}

void host_track_actions(ui::Ui& ui, const HostTrackInputs& in,
                        std::vector<editor::EditorCommand>& out) {
  const HostTrackTexts t = host_track_texts(in);
  const bool transcribe_enabled = !in.job_running && in.host_file;
  ui.add_enabled_ui(transcribe_enabled, [&](ui::Ui& inner) {
    bool clicked = false;
    if (in.compact) {
      // The icon button has no visible label, so it is given the hover text directly; the labelled
      // button gets it through a separate tooltip call.
      clicked = ostrel::IconButton(ostrel::Icon::Sparkles, t.transcribe_hover)
                    .size(ostrel::IconButtonSize::Toolbar)
                    .show(inner)
                    .clicked();
    } else {
      const ui::Response r = ostrel::Button::secondary(t.transcribe)
                                 .leading_icon(ostrel::Icon::Sparkles)
                                 .size(ostrel::ButtonSize::Small)
                                 .show(inner);
      ui::show_tooltip_text(r, t.transcribe_hover);
      clicked = r.clicked();
    }
    // The condition is tested again here, so no command is sent while disabled, whatever the
    // widget reports.
    if (clicked && transcribe_enabled) out.push_back(editor::cmd::TranscribeHostTrack{});
  });
  // Capture does not depend on the host file, so it remains usable when Transcribe is disabled for
  // lack of one.
  ui.add_enabled_ui(!in.job_running, [&](ui::Ui& inner) {
    const ui::Response r = ostrel::Button::secondary(t.capture)
                               .leading_icon(ostrel::Icon::Record)
                               .size(ostrel::ButtonSize::Small)
                               .show(inner);
    ui::show_tooltip_text(r, t.capture_hover);
    if (r.clicked() && !in.job_running) out.push_back(editor::cmd::StartCapture{});
  });
}

}  // namespace zephyne::workspace
