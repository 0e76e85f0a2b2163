#pragma once
// The mixer channel strip: a narrow rounded card with the channel's accent bar, icon,
// name and value readout, a vertical fader with a 12-segment level meter beside it, and
// a row of toggles (solo and mute, or one custom toggle, plus an optional extra button).
// Built by the caller every frame; the fader value is the caller's and written in place.
// The only memory is the fader's drag anchor under the strip id with "strip-fader-drag".
//
//   MixerStrip strip(ui.make_id("vocals"), "Vocals", gain);
//   strip.level(meter).solo(soloed).mute(muted).min_size(64, 220);
//   const MixerStripResponse r = strip.show(ui);
//
// [ui thread]

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "ostrel/primitives/icon.h"
#include "ui/geometry.h"
#include "ui/id.h"
#include "ui/painter.h"
#include "ui/response.h"

namespace ui {
class Ui;
}

namespace ostrel {
struct Theme;
}

namespace ostrel::studio {

// Pill toggles (the default) or flat ones; any other byte reads as flat.
enum class StripButtonStyle : std::uint8_t { Pill = 0, Flat = 1 };

struct MixerStripResponse {
  bool changed = false;  // the value was written
  bool dragging = false;
  bool extra_clicked = false;
  bool drag_started = false;
  bool pointer_down = false;
  bool solo_clicked = false;
  bool mute_clicked = false;
  bool custom_clicked = false;
};

// The icon byte that means no icon.
inline constexpr std::uint8_t kNoStripIcon = 230;

class MixerStrip {
 public:
  MixerStrip(ui::Id id, std::string name, float& value)
      : id_(id), name_(std::move(name)), value_(value) {}

  // A finite level is clamped to 0..1; anything else is ignored.
  MixerStrip& level(float level);
  // A finite width sets the outer width to at least 46, a finite height to at least 108.
  MixerStrip& min_size(float width, float height);
  MixerStrip& range(float min, float max) {
    min_ = min;
    max_ = max;
    return *this;
  }
  MixerStrip& default_value(float value) {
    default_value_ = value;
    return *this;
  }
  MixerStrip& colour(ui::Color32 colour) {
    colour_ = colour;
    return *this;
  }
  MixerStrip& solo(std::optional<bool> state, std::optional<std::string> tooltip = std::nullopt) {
    solo_ = state;
    solo_tooltip_ = std::move(tooltip);
    return *this;
  }
  MixerStrip& mute(std::optional<bool> state, std::optional<std::string> tooltip = std::nullopt) {
    mute_ = state;
    mute_tooltip_ = std::move(tooltip);
    return *this;
  }
  // One toggle in place of solo and mute.
  MixerStrip& custom(std::string label, bool state,
                     std::optional<std::string> tooltip = std::nullopt) {
    custom_label_ = std::move(label);
    custom_state_ = state;
    custom_tooltip_ = std::move(tooltip);
    return *this;
  }
  MixerStrip& extra(std::string label, std::optional<std::string> tooltip = std::nullopt) {
    extra_label_ = std::move(label);
    extra_tooltip_ = std::move(tooltip);
    return *this;
  }
  MixerStrip& interactive(bool on) {
    interactive_ = on;
    return *this;
  }
  MixerStrip& compact(bool on) {
    compact_ = on;
    return *this;
  }
  MixerStrip& icon(std::uint8_t icon) {
    icon_ = icon;
    return *this;
  }
  MixerStrip& button_style(StripButtonStyle style) {
    button_style_ = style;
    return *this;
  }

  float level() const { return level_; }
  float min_width() const { return min_width_; }
  float min_height() const { return min_height_; }

  MixerStripResponse show(ui::Ui& ui) const;

 private:
  ui::Id id_;
  std::string name_;
  float& value_;
  float min_ = 0.0f;
  float max_ = 1.0f;
  float default_value_ = 1.0f;
  float level_ = 0.0f;
  float min_width_ = 46.0f;
  float min_height_ = 108.0f;
  std::optional<ui::Color32> colour_;
  std::optional<bool> solo_;
  std::optional<bool> mute_;
  std::optional<std::string> solo_tooltip_;
  std::optional<std::string> mute_tooltip_;
  std::string custom_label_;
  std::optional<bool> custom_state_;
  std::optional<std::string> custom_tooltip_;
  std::optional<std::string> extra_label_;
  std::optional<std::string> extra_tooltip_;
  bool interactive_ = true;
  bool compact_ = false;
  std::uint8_t icon_ = kNoStripIcon;
  StripButtonStyle button_style_ = StripButtonStyle::Pill;
};

// The fader's value, its range and the value a reset restores.
struct FaderRange {
  float min = 0.0f;
  float max = 1.0f;
  float default_value = 1.0f;
};

// Pointer and keyboard handling of a vertical fader whose cell was allocated as `cell`:
// `track` is the travel (bottom = min), `handle` the grab area as offsets from (cell
// centre x, the value's y). A press on the handle (or with Shift) keeps the value and
// follows the drag (Shift: a fifth of the speed); a press elsewhere jumps to the pointer
// first; double-click and Backspace restore the default; Up/Down step by 0.05 (Shift
// 0.01) while focused. New values are rounded to hundredths and written only when they
// differ by more than 0.0001 (or the old one is not finite). The drag anchor lives
// under anchor_id. An empty, inverted or non-finite range, or a disabled region, does
// nothing.
void fader_interact(ui::Ui& ui, const ui::Response& cell, ui::Rect track, ui::Rect handle,
                    ui::Id anchor_id, float& value, FaderRange range, std::string_view name,
                    MixerStripResponse& flags);

struct FaderLook {
  float value = 0.0f;
  FaderRange range;
  float level = 0.0f;  // meter 0..1
  ui::Color32 colour;
  bool active = true;
};
// The track, default mark, fill, handle and the 12-segment meter in `cell`.
void paint_fader(const ui::Painter& painter, ui::Rect cell, const FaderLook& look,
                 const Theme& theme);

// The footer row's buttons: one wide toggle in place of the others when `custom_state`
// is set, else "S" (warning colour), "M" (danger colour) and the extra button, each
// present when given, sharing the width with 4-point gaps (each at least 18 wide). The
// clicks land in `flags`; a button not shown reports false.
struct StripFooter {
  std::optional<bool> solo;
  std::optional<bool> mute;
  std::optional<std::string> solo_tooltip;
  std::optional<std::string> mute_tooltip;
  std::string custom_label;
  std::optional<bool> custom_state;
  std::optional<std::string> custom_tooltip;
  std::optional<std::string> extra_label;
  std::optional<std::string> extra_tooltip;
  bool present() const { return solo || mute || custom_state || extra_label; }
};
void footer_buttons(ui::Ui& row, const StripFooter& footer, ui::Color32 colour, float width,
                    float height, StripButtonStyle style, MixerStripResponse& flags);

// A toggle of width x height: reports itself as a button with its state, shows the hover
// text and the pointing hand; true when clicked.
bool strip_toggle(ui::Ui& ui, std::string_view label, const std::optional<std::string>& hover_text,
                  bool on, ui::Color32 colour, float width, float height, StripButtonStyle style);

}  // namespace ostrel::studio
