// The text inputs in one frame: text fields (plain, with icon, prefix and suffix, a
// masked secret, warning, error and success), search fields (idle with its shortcut
// caps, holding text), an open select with its search field, description rows,
// a separator, a disabled row and the keyboard cursor, a closed ghost select, and the
// status bar. Rendered through the software rasterizer with the kit's real fonts in the
// light and the dark theme and written as "input-gallery-light.png" and
// "input-gallery-dark.png" in the picture folder to look at.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ostrel/components/search_field.h"
#include "ostrel/components/select.h"
#include "ostrel/components/status_bar.h"
#include "ostrel/components/text_field.h"
#include "ostrel/fonts/fonts.h"
#include "ostrel/theme/theme.h"
#include "support/frame_pixels.h"
#include "ui/area.h"
#include "ui/harness.h"
#include "ui/text_engine.h"

namespace ostrel {
namespace {

constexpr float kScale = 2.0f;
constexpr ui::Vec2 kScreen{660.0f, 470.0f};

class Gallery {
 public:
  explicit Gallery(bool dark) : h_(kScreen) {
    h_.ctx().set_text_layouter(std::make_shared<ui::TextEngine>());
    register_fonts(h_.ctx());
    h_.set_pixels_per_point(kScale);
    settings_.mode = dark ? ThemeMode::Dark : ThemeMode::Light;
    settings_.reduced_motion = true;
    options_ = {
        {std::nullopt, "English", Icon::Globe},
        {std::string("Deutsch — German"), "Deutsch"},
        {std::nullopt, "Français"},
        {std::nullopt, "Español (not installed)", Icon::None, false},
        {std::string("Simplified Chinese"), "简体中文", Icon::None, true, 1},
        {std::nullopt, "日本語"},
    };
  }

  testing::FramePixels render() {
    step();
    h_.click_at(trigger_.rect.center());
    step();
    step();
    for (int i = 0; i < 3; ++i) {  // the keyboard cursor on the third row
      h_.key_press(ui::Key::arrow_down);
      step();
    }
    ui::FrameOutput out = step();
    EXPECT_TRUE(h_.ctx().is_popup_open(ui::popup_id_of(trigger_.id)));
    out.textures.set = textures_;
    const Theme theme = Theme::from_settings(h_.ctx(), settings_);
    return testing::render_frame_pixels(out, static_cast<std::uint32_t>(kScreen.x * kScale),
                                        static_cast<std::uint32_t>(kScreen.y * kScale),
                                        theme.background);
  }

 private:
  ui::FrameOutput step() {
    Theme::from_settings(h_.ctx(), settings_).install(h_.ctx(), false);
    ui::FrameOutput out = h_.step([&](ui::Ui& ui) {
      StatusBar(1, "Export finished with clipped samples in two stems")
          .tone(StatusTone::Warning)
          .right_parts({"48 kHz", "24-bit", "CPU 7 %"})
          .show(ui);
      ui::Ui left =
          ui.child(ui::Rect::from_min_size({20, 20}, {300, 420}), ui::Layout::top_down(), "left");
      left.style_mut().spacing.item_spacing.y = 10.0f;
      TextField(1, name_).hint("Track name").show(left);
      TextField(2, url_).icon(Icon::Link).prefix("https://").suffix(".wav").show(left);
      TextField(3, secret_).secret(true).hint("Licence key").show(left);
      TextField(4, bad_).message(FieldMessage::Error, "A stem with this name exists").show(left);
      TextField(5, long_)
          .message(FieldMessage::Warning, "Long names are cut in the mixer")
          .size(TextFieldSize::Medium)
          .show(left);
      TextField(6, good_).message(FieldMessage::Success).monospace(true).show(left);
      SearchField("find", query_).label("Search stems").shortcut_hint("Ctrl+K").show(left);
      SearchField("filter", filter_).label("Filter").clear_label("Clear").show(left);

      ui::Ui right =
          ui.child(ui::Rect::from_min_size({350, 20}, {290, 420}), ui::Layout::top_down(), "right");
      right.style_mut().spacing.item_spacing.y = 10.0f;
      std::size_t none = 99;
      Select("ghost").trigger_style(1).default_icon(Icon::Folder).show_index(right, none, {});
      trigger_ = Select("language")
                     .min_width(240)
                     .default_icon(Icon::Globe)
                     .query(select_query_)
                     .show_index(right, language_, options_);
    });
    textures_.insert(textures_.end(), out.textures.set.begin(), out.textures.set.end());
    return out;
  }

  ui::Harness h_;
  ThemeSettings settings_;
  std::vector<std::pair<ui::TextureId, ui::ImageDelta>> textures_;
  std::vector<SelectOption> options_;
  ui::Response trigger_;
  std::string name_, url_ = "cdn.example.org/stems/bass", secret_ = "hunter2", bad_ = "Bass",
                     long_ = "Bass line with a very long name for the stem", good_ = "bass-01",
                     query_, filter_ = "kick", select_query_;
  std::size_t language_ = 1;
};

TEST(InputGallery, TextInputsSelectAndStatusBarRenderInBothThemes) {
  for (const bool dark : {false, true}) {
    Gallery gallery(dark);
    const testing::FramePixels pixels = gallery.render();
    std::size_t differing = 0;
    for (const auto& p : pixels.pixels) differing += p != pixels.pixels.front();
    EXPECT_GT(differing, pixels.pixels.size() / 20);
    EXPECT_TRUE(testing::write_frame_png(
        pixels, dark ? "input-gallery-dark.png" : "input-gallery-light.png"));
  }
}

}  // namespace
}  // namespace ostrel
