// Pictures of hosted editor windows to look at: "hosted-window-light.png" /
// "-dark.png" (a companion window waiting for its first frame beside a master window
// showing a generated editor frame, at two pixels per point).

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "ostrel/fonts/fonts.h"
#include "ostrel/hosted/window.h"
#include "ostrel/theme/theme.h"
#include "support/frame_pixels.h"
#include "ui/harness.h"
#include "ui/text_engine.h"

namespace ostrel {
namespace {

// The screen of 1100 × 720 points at this scale gives a picture of 2200 × 1440 pixels.
constexpr float kScale = 2.0f;
constexpr ui::Vec2 kScreen{1100.0f, 720.0f};

// An editor that draws a diagonal gradient with a grid, at whatever size it is asked.
class PaintingSurface : public HostedEditorSurface {
 public:
  explicit PaintingSurface(bool draws) : draws_(draws) {}
  bool visible() override { return true; }
  ui::Vec2 preferred_size() override { return {640.0f, 400.0f}; }
  // Gives nothing while drawing is off or before the first resize, when the width is still 0;
  // after that it paints a new frame at the current size on every call.
  std::optional<HostedFrame> take_frame() override {
    if (!draws_ || w_ == 0) return std::nullopt;
    HostedFrame f{w_, h_, std::vector<std::uint8_t>(std::size_t{w_} * h_ * 4)};
    for (std::uint32_t y = 0; y < h_; ++y)
      for (std::uint32_t x = 0; x < w_; ++x) {
        // Rows run top to bottom with four bytes per pixel, red first and alpha last. The index is
        // widened to size_t before it is multiplied.
        std::uint8_t* p = &f.rgba[(std::size_t{y} * w_ + x) * 4];
        const bool grid = x % 64 < 2 || y % 64 < 2;
        // The multiplication comes before the integer division, since x / w_ alone would be 0 for
        // every pixel. Red therefore runs from 40 to 189 across the width.
        p[0] = grid ? 240 : static_cast<std::uint8_t>(40 + 150 * x / w_);
        p[1] = grid ? 240 : static_cast<std::uint8_t>(30 + 100 * y / h_);
        p[2] = grid ? 240 : 120;
        p[3] = 255;
      }
    return f;
  }
  // The frame is painted in pixels, so the asked size is multiplied by the scale: 640 × 400 at
  // scale 2 becomes 1280 × 800.
  void resize(std::uint32_t w, std::uint32_t h, float scale) override {
    w_ = static_cast<std::uint32_t>(w * scale);
    h_ = static_cast<std::uint32_t>(h * scale);
  }
  void post(const HostedEvent&) override {}
  void set_focus(bool) override {}
  std::uint32_t cursor_kind() override { return 0; }

 private:
  bool draws_;
  std::uint32_t w_ = 0, h_ = 0;
};

TEST(HostedWindowGallery, MasterAndCompanionWindowsRenderInBothThemes) {
  for (const bool dark : {false, true}) {
    ui::Harness h(kScreen);
    h.ctx().set_text_layouter(std::make_shared<ui::TextEngine>());
    register_fonts(h.ctx());
    h.set_pixels_per_point(kScale);
    ThemeSettings settings;
    settings.mode = dark ? ThemeMode::Dark : ThemeMode::Light;
    settings.reduced_motion = true;

    // The companion's surface never yields a frame, which keeps its window in the waiting state
    // and its slot without a texture, as checked below.
    PaintingSurface master_editor(true), companion_editor(false);
    HostedWindowSlot master_slot, companion_slot;
    HostedWindowParams master;
    master.title = "Nattle";
    master.identity = "session-master";
    master.default_size = {900.0f, 600.0f};
    master.playing = false;
    master.keep_on_top = true;
    master.offset = {120.0f, 40.0f};
    HostedWindowParams companion;
    companion.title = "Ludmark · Vocals";
    companion.identity = "tamblin-score-companion-0";
    companion.bypassed = true;
    companion.offset = {-200.0f, -60.0f};

    std::vector<std::pair<ui::TextureId, ui::ImageDelta>> textures;
    ui::FrameOutput out;
    // The master's surface has no frame to give until the window has called resize, so several
    // steps run and only the last one becomes the picture.
    for (int i = 0; i < 4; ++i) {
      Theme::from_settings(h.ctx(), settings).install(h.ctx(), false);
      out = h.step([&](ui::Ui&) {
        show_hosted_plugin_window(h.ctx(), companion_slot, companion, companion_editor);
        show_hosted_plugin_window(h.ctx(), master_slot, master, master_editor);
      });
      // A step's output holds just the texture changes of that step. They are gathered in order
      // and put back into the last output, as the renderer would otherwise lack images uploaded in
      // earlier steps.
      textures.insert(textures.end(), out.textures.set.begin(), out.textures.set.end());
    }
    out.textures.set = textures;
    EXPECT_TRUE(master_slot.texture);
    EXPECT_FALSE(companion_slot.texture);
    const Theme theme = Theme::from_settings(h.ctx(), settings);
    const testing::FramePixels pixels = testing::render_frame_pixels(
        out, static_cast<std::uint32_t>(kScreen.x * kScale),
        static_cast<std::uint32_t>(kScreen.y * kScale), theme.background);
    std::size_t differing = 0;
    // Guards against a blank picture: more than a quarter of the pixels, 792,000 of 3,168,000,
    // must differ from the top left one.
    for (const auto& p : pixels.pixels) differing += p != pixels.pixels.front();
    EXPECT_GT(differing, pixels.pixels.size() / 4);
    EXPECT_TRUE(testing::write_frame_png(pixels, dark ? "hosted-window-dark.png"
                                                      : "hosted-window-light.png"));
  }
}

}  // namespace
}  // namespace ostrel
