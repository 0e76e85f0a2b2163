// The menu bar with a menu reached by a hover switch and its submenu open, rendered
// through the software rasterizer with the kit's real fonts in the light and the dark
// theme and written as "menu-bar-gallery-light.png" and "menu-bar-gallery-dark.png" in
// the test folder to look at: the open top-level button drawn selected, a disabled
// top-level button, submenu rows with their marker (one drawn open) and a disabled row.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "ostrel/fonts/fonts.h"
#include "ostrel/theme/theme.h"
#include "support/frame_pixels.h"
#include "support/menu_bar_model.h"
#include "ui/harness.h"
#include "ui/text_engine.h"

namespace ostrel {
namespace {

using testing::plain_row;
using testing::submenu_of;

constexpr float kScale = 2.0f;
constexpr ui::Vec2 kScreen{720.0f, 300.0f};

class Gallery {
 public:
  explicit Gallery(bool dark) : h_(kScreen) {
    h_.ctx().set_text_layouter(std::make_shared<ui::TextEngine>());
    register_fonts(h_.ctx());
    h_.set_pixels_per_point(kScale);
    settings_.mode = dark ? ThemeMode::Dark : ThemeMode::Light;
    settings_.reduced_motion = true;
    model_.menus = {
        {"File", {plain_row("Open audio…"), plain_row("Save project")}},
        {"Playback", {plain_row("Play")}},
        {"Stems", {plain_row("Separate")}, false},
        {"View",
         {submenu_of("Appearance", {plain_row("System"), plain_row("Dark"), plain_row("Light")}),
          submenu_of("Accent colour", {plain_row("Teal"), plain_row("Blue")}),
          plain_row("Follow playhead"), plain_row("Reset zoom", false)}},
        {"Help", {plain_row("About")}},
    };
  }

  testing::FramePixels render() {
    step();
    h_.click_at(model_.at.at("File").rect.center());
    step();
    step();
    h_.move_to(model_.at.at("View").rect.center());  // switches to View by hover
    step();
    h_.move_to(model_.at.at("Appearance").rect.center());
    step();
    step();
    h_.move_to(model_.at.at("Dark").rect.center());
    step();
    ui::FrameOutput out = step();
    EXPECT_TRUE(model_.visible["View"]);
    EXPECT_TRUE(model_.visible["Appearance"]);
    out.textures.set = textures_;
    const Theme theme = Theme::from_settings(h_.ctx(), settings_);
    return testing::render_frame_pixels(out, static_cast<std::uint32_t>(kScreen.x * kScale),
                                        static_cast<std::uint32_t>(kScreen.y * kScale),
                                        theme.background);
  }

 private:
  ui::FrameOutput step() {
    Theme::from_settings(h_.ctx(), settings_).install(h_.ctx(), false);
    ui::FrameOutput out = h_.step([&](ui::Ui& ui) { model_(ui); });
    textures_.insert(textures_.end(), out.textures.set.begin(), out.textures.set.end());
    return out;
  }

  ui::Harness h_;
  ThemeSettings settings_;
  testing::BarModel model_;
  std::vector<std::pair<ui::TextureId, ui::ImageDelta>> textures_;
};

TEST(MenuBarGallery, ABarWithAMenuAndSubmenuOpenRendersInBothThemes) {
  for (const bool dark : {false, true}) {
    Gallery gallery(dark);
    const testing::FramePixels pixels = gallery.render();
    std::size_t differing = 0;
    for (const auto& p : pixels.pixels) differing += p != pixels.pixels.front();
    EXPECT_GT(differing, pixels.pixels.size() / 20);
    EXPECT_TRUE(testing::write_frame_png(
        pixels, dark ? "menu-bar-gallery-dark.png" : "menu-bar-gallery-light.png"));
  }
}

}  // namespace
}  // namespace ostrel
