#pragma once
// The stem player's channel strip: a header with the channel's title and either its
// channel print or a colour wash with an icon, a value readout, a vertical fader with a
// scale and one or two level bars beside it, and a footer row of toggles. It shares the
// fader's pointer and keyboard handling and the footer buttons with the kit's general
// strip (ostrel::studio::MixerStrip); the layout and painting are its own.
//
//   stem::MixerStrip strip(ui.make_id("drums"), "Drums", gain);
//   strip.with_print(stem::channel_print(ui.ctx(), 3, 42)).with_levels(l, r)
//        .min_size(96, 260).solo(soloed).mute(muted);
//   const stem::StripResponse r = strip.show(ui);
//
// [ui thread]

#include <cstdint>
#include <optional>
#include <string>

#include "ostrel/studio/mixer_strip/widget.h"
#include "ui/geometry.h"
#include "ui/id.h"
#include "ui/painter.h"
#include "ui/texture.h"

namespace ui {
class Context;
class Ui;
}  // namespace ui

namespace ostrel {
struct Theme;
}

namespace ostrel::studio::stem {

struct StripResponse {
  bool changed = false;
  bool dragging = false;
  bool extra_clicked = false;
  bool drag_started = false;
  bool drag_stopped = false;
  bool solo_clicked = false;
  bool mute_clicked = false;
  bool wide_clicked = false;
};

struct StripPrint {
  ui::TextureId texture;
  ui::Rect uv;
  float aspect = 1.0f;  // width / height
};

// Cell `cell` of the product's channel prints at the level for `width` points.
std::optional<StripPrint> channel_print(ui::Context& ctx, std::uint32_t cell, float width);

// Header heights: 40 under 144 points, else 52 when tall (180 or more and not compact),
// else 45.
float strip_header_height(float height, bool compact);

class MixerStrip {
 public:
  MixerStrip(ui::Id id, std::string title, float& value)
      : id_(id), title_(std::move(title)), value_(value) {}

  // Each clamped to 0..1 (not finite: 0); shows two bars.
  MixerStrip& with_levels(float left, float right);
  // The first bar only (clamped as above).
  MixerStrip& with_level(float level);
  // Kept only with a non-empty finite texture rect and a positive finite aspect.
  MixerStrip& with_print(std::optional<StripPrint> print);
  // At least 46 x 108.
  MixerStrip& min_size(float width, float height);
  MixerStrip& range(float min, float max) {
    range_ = {min, max, range_.default_value};
    return *this;
  }
  MixerStrip& default_value(float value) {
    range_.default_value = value;
    return *this;
  }
  MixerStrip& accent(ui::Color32 colour) {
    accent_ = colour;
    return *this;
  }
  MixerStrip& solo(bool on, std::optional<std::string> tooltip = std::nullopt) {
    footer_.solo = on;
    footer_.solo_tooltip = std::move(tooltip);
    return *this;
  }
  MixerStrip& mute(bool on, std::optional<std::string> tooltip = std::nullopt) {
    footer_.mute = on;
    footer_.mute_tooltip = std::move(tooltip);
    return *this;
  }
  MixerStrip& wide_toggle(std::string label, bool on,
                          std::optional<std::string> tooltip = std::nullopt) {
    footer_.custom_label = std::move(label);
    footer_.custom_state = on;
    footer_.custom_tooltip = std::move(tooltip);
    return *this;
  }
  MixerStrip& extra_button(std::string label, std::optional<std::string> tooltip = std::nullopt) {
    footer_.extra_label = std::move(label);
    footer_.extra_tooltip = std::move(tooltip);
    return *this;
  }
  MixerStrip& hover_text(std::string text) {
    hover_text_ = std::move(text);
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

  StripResponse show(ui::Ui& ui) const;

 private:
  ui::Id id_;
  std::string title_;
  float& value_;
  FaderRange range_{0.0f, 2.0f, 1.0f};
  std::optional<StripPrint> print_;
  std::optional<ui::Color32> accent_;
  float level_ = 0.0f;
  float level_right_ = 0.0f;
  bool stereo_ = false;
  float min_width_ = 46.0f;
  float min_height_ = 108.0f;
  bool interactive_ = true;
  bool compact_ = false;
  StripFooter footer_;
  std::optional<std::string> hover_text_;
  std::uint8_t icon_ = kNoStripIcon;
};

struct FaderFace {
  FaderRange range{0.0f, 2.0f, 1.0f};
  ui::Color32 accent;
  bool interactive = true;
  bool unmuted = true;
  bool engaged = false;  // hovered, focused or dragged
};

// Scale divisions for an inner fader height: 4 under 80, 8 under 138, else 16.
int fader_divisions(float inner_height);

// Track, fill, scale (labels on wide interactive faders), thumb and one or two meter
// bars in `rect` (inset 7 points at top and bottom).
void paint_fader(const FaderFace& face, const ui::Painter& painter, ui::Rect rect, float value,
                 float level, float level_right, bool stereo, const Theme& theme);

}  // namespace ostrel::studio::stem
