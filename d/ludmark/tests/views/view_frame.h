#pragma once
// A headless frame of the editor's views with the kit's fonts, the editor theme
// installed before every frame, and the frame rasterized so tests read back pixels.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ostrel/fonts/fonts.h"
#include "ostrel/theme/theme.h"
#include "support/frame_pixels.h"
#include "ui/context.h"
#include "ui/harness.h"
#include "ui/text_engine.h"

namespace ludmark::editor::testing {

struct ViewFrame {
  explicit ViewFrame(ui::Vec2 size_, ostrel::ThemeMode mode_ = ostrel::ThemeMode::Dark)
      : size(size_), h(size_, options()), mode(mode_) {
    h.ctx().set_text_layouter(std::make_shared<ui::TextEngine>());
    ostrel::register_fonts(h.ctx());
    h.ctx().enable_accessibility(true);
  }
  void frame(const std::function<void(ui::Ui&)>& build) {
    // Installed before the frame, as the editor does, so the frame's regions carry it.
    theme = ostrel::Theme::from_settings(h.ctx(), {false, false, mode, ostrel::Accent::Amber});
    theme.install(h.ctx(), false);
    out = h.step(build);
    textures.insert(textures.end(), out.textures.set.begin(), out.textures.set.end());
  }
  ostrel::testing::FramePixels pixels() const {
    ui::FrameOutput o = out;
    o.textures.set = textures;
    return ostrel::testing::render_frame_pixels(o, static_cast<std::uint32_t>(size.x),
                                                static_cast<std::uint32_t>(size.y),
                                                theme.background);
  }
  // The node points into this frame's tree, which the next frame replaces: keep it no
  // longer, or take a copy.
  const ui::AccessNode* node(std::string_view label) const { return h.access_node_by_label(label); }
  std::optional<ui::AccessNode> node_copy(std::string_view label) const {
    const ui::AccessNode* n = node(label);
    return n ? std::optional<ui::AccessNode>(*n) : std::nullopt;
  }
  void click(std::string_view label) {
    const ui::AccessNode* n = node(label);
    ASSERT_NE(n, nullptr) << label;
    h.click_at(n->bounds.center());
  }

  static ui::ContextOptions options() {
    ui::ContextOptions o;
    o.keep_shapes = true;  // the frame's texts can be read back
    return o;
  }

  ui::Vec2 size;
  ui::Harness h;
  ostrel::ThemeMode mode;
  ui::FrameOutput out;
  std::vector<std::pair<ui::TextureId, ui::ImageDelta>> textures;
  ostrel::Theme theme;
};

// How many texts of the last frame read `text` exactly (the frame keeps its shapes).
inline std::size_t texts_reading(ViewFrame& f, std::string_view text) {
  std::size_t n = 0;
  for (const auto& c : f.h.ctx().last_shapes())
    if (const auto* t = std::get_if<ui::TextShape>(&c.shape)) n += t->galley->text == text;
  return n;
}

// How many texts of the last frame contain `text`.
inline std::size_t texts_with(ViewFrame& f, std::string_view text) {
  std::size_t n = 0;
  for (const auto& c : f.h.ctx().last_shapes())
    if (const auto* t = std::get_if<ui::TextShape>(&c.shape))
      n += t->galley->text.find(text) != std::string::npos;
  return n;
}

// Pixels of `rect` whose red differs from `colour`'s by more than 40.
inline std::size_t inked(const ostrel::testing::FramePixels& px, ui::Rect rect,
                         ui::Color32 colour) {
  std::size_t n = 0;
  for (auto y = static_cast<std::uint32_t>(rect.min.y); y < static_cast<std::uint32_t>(rect.max.y);
       ++y)
    for (auto x = static_cast<std::uint32_t>(rect.min.x);
         x < static_cast<std::uint32_t>(rect.max.x); ++x)
      n += std::abs(int(px.at(x, y)[0]) - int(colour.r)) > 40;
  return n;
}

}  // namespace ludmark::editor::testing
