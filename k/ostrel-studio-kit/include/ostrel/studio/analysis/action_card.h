#pragma once
// A full-width clickable card for one action or item of the mix-bus views: an optional
// picture filling the card, a label on its right half over a darkened band, a row of
// thin level columns (a level history), a small badge, a trailing icon, and a progress
// or hover underline. Built with a few setters each frame and shown in one call.
//
// [ui thread]

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "ui/geometry.h"
#include "ui/response.h"
#include "ui/text.h"
#include "ui/texture.h"
#include "ui/ui.h"

namespace ostrel::studio {

// A picture: a texture and the part of it to show (texture coordinates 0..1).
struct CardImage {
  ui::TextureId texture;
  ui::Rect uv;
};

class ActionCard {
 public:
  explicit ActionCard(std::string label) : label_(std::move(label)) {}

  // An empty text sets no badge.
  ActionCard& badge(std::string_view text);
  // Kept only when its texture rectangle is finite and not empty; otherwise the card
  // shows no picture.
  ActionCard& image(const CardImage& image);
  // Active only when asked and the fraction is finite; the fraction is kept in 0..1.
  ActionCard& progress(bool active, float fraction);
  // Levels in dBFS, oldest first; borrowed until show().
  ActionCard& levels(std::span<const float> levels_dbfs) {
    levels_ = levels_dbfs;
    return *this;
  }
  ActionCard& selected(bool on) {
    selected_ = on;
    return *this;
  }

  // Takes the ui's available width by `height`, senses clicks and focus, paints (the
  // label in `font`) and answers. An invisible card paints nothing but still answers.
  ui::Response show(ui::Ui& ui, const ui::FontId& font, float height) const;

 private:
  std::optional<CardImage> image_;
  bool progress_active_ = false;
  float progress_ = 0.0f;
  std::string label_;
  std::span<const float> levels_;
  std::optional<std::string> badge_;
  bool selected_ = false;
};

}  // namespace ostrel::studio
