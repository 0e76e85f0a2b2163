// The menu bar with a menu reached by a hover switch and its submenu open, rendered
// through the software rasterizer with the kit's real fonts in the light and the dark
// theme and written as "menu-bar-gallery-light.png" and "menu-bar-gallery-dark.png" in
// the picture folder to look at: the open top-level button drawn selected, a disabled
// top-level button, submenu rows with their marker (one drawn open) and a disabled row.

#include <gtest/gtest.h>

#include "ostrel/theme/theme.h"
#include "support/menu_model.h"
#include "support/rendered_frames.h"

namespace ostrel {
namespace {

using testing::row;
using testing::RowSpec;
using testing::submenu_row;

RowSpec disabled(RowSpec r) {
  r.enabled = false;
  return r;
}

constexpr float kScale = 2.0f;
constexpr ui::Vec2 kScreen{720.0f, 300.0f};

class Gallery {
 public:
  explicit Gallery(bool dark) : frames_(kScreen, kScale) {
    settings_.mode = dark ? ThemeMode::Dark : ThemeMode::Light;
    settings_.reduced_motion = true;
    model_.menus = {
        {"File", {row("Open audio…"), row("Save project")}},
        {"Playback", {row("Play")}},
        {"Stems", {row("Separate")}, false},
        {"View",
         {submenu_row("Appearance", {row("System"), row("Dark"), row("Light")}),
          submenu_row("Accent colour", {row("Teal"), row("Blue")}), row("Follow playhead"),
          disabled(row("Reset zoom"))}},
        {"Help", {row("About")}},
    };
  }

  testing::FramePixels render() {
    step();
    h_.click_at(model_.rows.at("File").rect.center());
    step();
    step();
    h_.move_to(model_.rows.at("View").rect.center());  // switches to View by hover
    step();
    h_.move_to(model_.rows.at("Appearance").rect.center());
    step();
    step();
    h_.move_to(model_.rows.at("Dark").rect.center());
    step();
    const ui::FrameOutput out = step();
    EXPECT_TRUE(model_.visible["View"]);
    EXPECT_TRUE(model_.visible["Appearance"]);
    return frames_.render(out, kScreen, Theme::from_settings(h_.ctx(), settings_).background);
  }

 private:
  const ui::FrameOutput& step() {
    model_.begin_frame();
    Theme::from_settings(h_.ctx(), settings_).install(h_.ctx(), false);
    return frames_.step([&](ui::Ui& ui) { model_(ui); });
  }

  testing::RenderedFrames frames_;
  ui::Harness& h_ = frames_.h();
  ThemeSettings settings_;
  testing::MenuModel model_;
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
