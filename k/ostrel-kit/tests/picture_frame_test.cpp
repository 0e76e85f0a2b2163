// The kit's pictures and mark tiles as a product view draws them, rendered through the
// software rasterizer (the frame is also written as a PNG file to look at).

#include <gtest/gtest.h>

#include <memory>

#include "ostrel/components/mark_tile.h"
#include "ostrel/primitives/atlas.h"
#include "ostrel/theme/theme.h"
#include "support/frame_pixels.h"
#include "ui/harness.h"
#include "ui/ui.h"

namespace ostrel {
namespace {

// A textured quad, as views paint an atlas cell: the texture tinted by `tint`.
void paint_picture(const ui::Painter& p, const AtlasImage& image, ui::Rect rect, ui::Color32 tint) {
  auto mesh = std::make_shared<ui::Mesh>();
  mesh->texture_id = image.texture;
  const ui::Rect uv = image.uv;
  mesh->vertices = {{rect.min, uv.min, tint},
                    {{rect.max.x, rect.min.y}, {uv.max.x, uv.min.y}, tint},
                    {rect.max, uv.max, tint},
                    {{rect.min.x, rect.max.y}, {uv.min.x, uv.max.y}, tint}};
  mesh->indices = {0, 1, 2, 0, 2, 3};
  p.add(ui::MeshShape{mesh});
}

TEST(PictureFrame, ReelLogotypePrintsAndTilesRenderThroughTheRasterizer) {
  ui::Harness h({560, 300});
  h.set_pixels_per_point(2.0f);
  const auto& out = h.step([&](ui::Ui& ui) {
    ThemeSettings settings;
    settings.mode = ThemeMode::Dark;
    const Theme theme = Theme::from_settings(ui.ctx(), settings);
    const ui::Painter p = ui.painter();
    p.rect_filled(ui.max_rect(), {}, theme.background);
    const auto reel = tamblin_reel_atlas().icon_image(ui.ctx(), 0, 0.0f, 640.0f / 96.0f);
    ASSERT_TRUE(reel);
    paint_picture(p, *reel, {{16, 16}, {112, 112}}, ui::Color32::white());
    const auto logo = tamblin_logotype_atlas().icon_image(ui.ctx(), 0, 0.0f, 800.0f / 240.0f);
    ASSERT_TRUE(logo);
    paint_picture(p, *logo, {{136, 40}, {376, 83.2f}}, ui::Color32::from_rgb(0xFF, 0xEF, 0xD0));
    for (std::uint32_t cell = 0; cell < 7; ++cell) {
      const auto print = channel_prints_atlas().icon_image(ui.ctx(), cell, 0.0f, 168.0f / 72.0f);
      ASSERT_TRUE(print);
      const float x = 16.0f + 76.0f * static_cast<float>(cell);
      paint_picture(p, *print, {{x, 140}, {x + 72, 140 + 72 / 1.2352941f}}, ui::Color32::white());
    }
    ui::Ui row = ui.child({{16, 220}, {560, 300}}, ui::Layout::left_to_right());
    const MarkTone tones[] = {MarkTone::Neutral, MarkTone::Accent, MarkTone::Success,
                              MarkTone::Warning, MarkTone::Danger};
    const Icon icons[] = {Icon::Info, Icon::Music, Icon::CheckCircle, Icon::Warning, Icon::XCircle};
    for (int i = 0; i < 5; ++i) mark_tile(row, theme, icons[i], 38.0f, tones[i], i == 1, 0.1f);
    mark_tile(row, theme, Icon::Headphones, 66.0f, MarkTone::Accent, false, 0.0f);
  });
  const auto frame = testing::render_frame_pixels(out, 1120, 600, std::nullopt);
  EXPECT_TRUE(testing::write_frame_png(frame, "kit-picture-frame.png"));
  // The reel's spindle is light, the hub around it ink and the flange teal; the first
  // print's cabinet is dark grey.
  EXPECT_GT(frame.at(128, 128)[0], 180);
  const auto hub = frame.at(128, 115);
  EXPECT_LT(hub[0], 40);
  const auto flange = frame.at(128, 48);
  EXPECT_GT(flange[1], flange[0] + 20);
  const auto cabinet = frame.at(2 * (16 + 20), 2 * (140 + 30));
  EXPECT_LT(cabinet[0], 80);
}

}  // namespace
}  // namespace ostrel
