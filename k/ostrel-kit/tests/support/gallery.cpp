/*
 * Measures the rows of cells, fills a sheet with the theme's background, then renders the cells
 * one after another and copies their pixels into place. One harness draws every cell of a sheet,
 * so style, pointer and focus are set anew for each cell. Textures sent along the way pile up in a
 * shared list, because each cell is rasterized from scratch. A cell's origin is tracked in points
 * and scaled to pixels only when copying.
 */
#include "support/gallery.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <utility>

#include "ostrel/fonts/fonts.h"
#include "ostrel/state/keys.h"
#include "ostrel/state/kit_memory.h"
#include "support/frame_pixels.h"
#include "ui/fonts.h"
#include "ui/harness.h"
#include "ui/text_engine.h"

namespace ostrel::testing {
namespace {

using ui::Color32;

constexpr float kScale = 2.0f;  // pixels per point
constexpr float kMargin = 8.0f;

class Gallery {
 public:
  explicit Gallery(bool dark) {
    h_.ctx().set_text_layouter(std::make_shared<ui::TextEngine>());
    register_fonts(h_.ctx());
    h_.set_pixels_per_point(kScale);
    settings_.mode = dark ? ThemeMode::Dark : ThemeMode::Light;
  }

  // Renders one cell; false when it came out blank (only the background).
  bool render(const GalleryCell& cell, FramePixels& sheet, float x, float y) {
    settings_.comfortable = cell.comfortable;
    settings_.reduced_motion = !cell.motion;
    // Written for standard cells too: the value is kept in the shared context, so a flat cell
    // would otherwise pass its style on to the next one.
    state::write(h_.ctx(), key_fixed(keys::kControlStyle),
                 cell.flat ? ControlStyle::Flat : ControlStyle::Standard);
    const Theme theme = Theme::from_settings(h_.ctx(), settings_);
    theme.install(h_.ctx(), false);
    h_.set_screen_size({cell.width, cell.height});
    auto build = [&](ui::Ui& ui) {
      ui::Ui inner = ui.child({{kMargin, kMargin}, {cell.width - kMargin, cell.height - kMargin}},
                              ui::Layout::top_down());
      if (cell.state == GalleryState::Disabled) inner.disable();
      cell.build(inner, theme);
    };
    // The first step runs without pointer or focus, so the cell's controls are laid out before
    // input is aimed at them and nothing carries over from the previous cell.
    h_.pointer_gone();
    h_.ctx().clear_focus();
    step(build);
    // In cell coordinates this is (16, 18): the margin of 8 plus the offset of 8 and 10.
    const ui::Vec2 target{kMargin + 8.0f, kMargin + 10.0f};
    if (cell.state == GalleryState::Hover || cell.state == GalleryState::Pressed)
      h_.move_to(target);
    if (cell.state == GalleryState::Pressed) h_.press();
    if (cell.state == GalleryState::Focused) h_.key_press(ui::Key::tab);
    step(build);
    // A copy, because its texture list is replaced below while the harness keeps its own output.
    ui::FrameOutput out = step(build);
    // A fresh rasterizer needs every texture the context ever sent (the white texel of
    // the first frame, every glyph patch since).
    out.textures.set = textures_;
    const auto w = static_cast<std::uint32_t>(cell.width * kScale);
    const auto hgt = static_cast<std::uint32_t>(cell.height * kScale);
    const FramePixels pixels = render_frame_pixels(out, w, hgt, theme.background);
    // Pairs with the press above, after the pixels are taken, so the button is not still held when
    // the next cell begins.
    if (cell.state == GalleryState::Pressed) h_.release();
    bool inked = false;
    // The corner pixel lies in the margin and serves as the rendered background; a single pixel
    // that differs from it counts as ink.
    const auto bg = pixels.at(0, 0);
    for (std::uint32_t row = 0; row < hgt; ++row) {
      for (std::uint32_t col = 0; col < w; ++col) {
        const auto p = pixels.at(col, row);
        inked |= p != bg;
        const std::uint32_t sx = static_cast<std::uint32_t>(x * kScale) + col;
        const std::uint32_t sy = static_cast<std::uint32_t>(y * kScale) + row;
        // Offsets and sheet size are truncated to whole pixels separately, so pixels beyond the
        // sheet's edge are dropped here rather than written out of bounds.
        if (sx < sheet.width && sy < sheet.height)
          sheet.pixels[static_cast<std::size_t>(sy) * sheet.width + sx] = p;
      }
    }
    return inked;
  }

 private:
  // Every step must go through here: a frame lists only its own texture changes, and their order
  // is kept so that patches follow the images they update.
  const ui::FrameOutput& step(const std::function<void(ui::Ui&)>& build) {
    const ui::FrameOutput& out = h_.step(build);
    textures_.insert(textures_.end(), out.textures.set.begin(), out.textures.set.end());
    return out;
  }

  ui::Harness h_{{200, 60}};
  std::vector<std::pair<ui::TextureId, ui::ImageDelta>> textures_;
  ThemeSettings settings_;
};

}  // namespace

GalleryCell caption(std::string text, float width) {
  return {width, 40.0f, GalleryState::Caption, [text](ui::Ui& ui, const Theme& theme) {
            ui.painter().text({0, 12}, {ui::Align::min, ui::Align::center}, text,
                              ui::FontId{12.0f, std::string(kEmphasisFamily)}, theme.text_muted);
          }};
}

const char* state_name(GalleryState s) {
  switch (s) {
    case GalleryState::Rest:
      return "rest";
    case GalleryState::Hover:
      return "hover";
    case GalleryState::Pressed:
      return "pressed";
    case GalleryState::Focused:
      return "focused";
    case GalleryState::Disabled:
      return "disabled";
    default:
      return "";
  }
}

void render_gallery(bool dark, const std::vector<GalleryRow>& rows, const char* file) {
  Gallery gallery(dark);
  float sheet_w = 0.0f, sheet_h = 0.0f;
  for (const GalleryRow& row : rows) {
    // A row is as wide as its cells together and as tall as its tallest: cells of 150 x 40 and 200
    // x 60 points make a row of 350 x 60, or 700 x 120 pixels.
    float w = 0.0f, h = 0.0f;
    for (const GalleryCell& c : row) {
      w += c.width;
      h = std::max(h, c.height);
    }
    sheet_w = std::max(sheet_w, w);
    sheet_h += h;
  }
  FramePixels sheet;
  sheet.width = static_cast<std::uint32_t>(sheet_w * kScale);
  sheet.height = static_cast<std::uint32_t>(sheet_h * kScale);
  ThemeSettings s;
  s.mode = dark ? ThemeMode::Dark : ThemeMode::Light;
  ui::Context probe;
  const Color32 bg = Theme::from_settings(probe, s).background;
  // Prefilled so that the space beside short rows and below short cells matches the cells' own
  // background.
  sheet.pixels.assign(static_cast<std::size_t>(sheet.width) * sheet.height,
                      {bg.r, bg.g, bg.b, bg.a});
  float y = 0.0f;
  for (const GalleryRow& row : rows) {
    float x = 0.0f, h = 0.0f;
    for (const GalleryCell& c : row) {
      const bool inked = gallery.render(c, sheet, x, y);
      if (c.state != GalleryState::Caption) {
        EXPECT_TRUE(inked) << file << " at " << x << ", " << y;
      }
      x += c.width;
      h = std::max(h, c.height);
    }
    y += h;
  }
  EXPECT_TRUE(write_frame_png(sheet, file));
}

}  // namespace ostrel::testing
