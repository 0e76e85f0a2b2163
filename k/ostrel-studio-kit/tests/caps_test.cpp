// Knob caps, nuts and push buttons: cap pixels worked out by hand from the finish
// table, one image per style and context, pointers by style, and the shapes of the nut
// and the push button.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

#include "ostrel/studio/instrument/caps.h"
#include "support/studio_frame.h"
#include "ui/context.h"
#include "ui/id.h"

namespace ostrel::studio {
namespace {

using testing::StudioFrame;
using ui::Color32;

// Checks cap images pixel by pixel and the shapes that painting a cap, nut or push button records.
// Image tests call generate_cap_image directly and index its row-major pixels. Painting tests run
// a closure through StudioFrame::step and then read that frame's shapes by kind; a later step
// replaces the earlier shapes, so what is to be checked must be read before the next one. The
// caching test uses the context's memory, where a cap's image is kept for reuse.
Color32 pixel(const ui::ColorImage& image, std::uint32_t i, std::uint32_t j) {
  return image.pixels[j * image.width + i];
}

TEST(KnobCap, HandComputedPixels) {
  struct Case {
    CapStyle style;
    std::uint32_t i, j;
    Color32 expected;
  };
  // Pixel (i, j) is sampled at its centre, so 129 gives 129.5 / 68 - 1 = 0.904, on the groove.
  // Mixing 0.7 toward black keeps 0.3 of each channel: 0xAD = 173 gives 51.9, stored as 52. The
  // swapped pair (68, 129) must give the same colour.
  const Case cases[] = {
      // Flat top near the centre: m = 0.15 L + 0.11 (1 - r) - 0.065 = 0.0424 toward white.
      {0, 68, 68, Color32::from_rgb(44, 45, 47)},
      {0, 0, 0, Color32::transparent()},
      {0, 135, 135, Color32::transparent()},
      // Style 9's groove ring (r = 0.904): #ADB3B6 toward black by 0.7.
      {9, 129, 68, Color32::from_rgb(52, 54, 55)},
      {9, 68, 129, Color32::from_rgb(52, 54, 55)},
  };
  for (const Case& c : cases)
    EXPECT_EQ(pixel(generate_cap_image(c.style), c.i, c.j), c.expected)
        << int(c.style) << " at " << c.i << "," << c.j;
  // Styles 0 to 15 are painted in these tests; 16 is past the end and gives an image without
  // pixels.
  EXPECT_TRUE(generate_cap_image(16).pixels.empty());

  // Style 9: a plain round edge at 0.997, opaque inside.
  const ui::ColorImage nine = generate_cap_image(9);
  // The loops below index by this width, and pixel() checks no bounds, so a wrong size has to stop
  // the test here.
  ASSERT_EQ(nine.width, 136u);
  for (std::uint32_t j = 0; j < 136; ++j)
    for (std::uint32_t i = 0; i < 136; ++i) {
      const double r = std::hypot((i + 0.5) / 68.0 - 1.0, (j + 0.5) / 68.0 - 1.0);
      // A centre this close to the edge could fall on either side through rounding, so it is left
      // out.
      if (std::fabs(r - 0.997) < 1e-4) continue;
      EXPECT_EQ(pixel(nine, i, j).a, r < 0.997 ? 255 : 0) << i << "," << j;
    }
  // A rippled style's edge comes and goes along one radius band.
  const ui::ColorImage zero = generate_cap_image(0);
  // One sample per degree at 67 * 0.985 = 66 pixels from the centre, about 0.97 of the radius. The
  // coordinates stay between 2 and 134, inside the image. A ripple crosses this circle, so both
  // counts must grow; a round edge would leave one at zero.
  int inside = 0, outside = 0;
  for (int k = 0; k < 360; ++k) {
    const double a = k * std::numbers::pi / 180.0;
    const auto i = static_cast<std::uint32_t>(68.0 + 67.0 * 0.985 * std::cos(a));
    const auto j = static_cast<std::uint32_t>(68.0 + 67.0 * 0.985 * std::sin(a));
    (pixel(zero, i, j).a == 255 ? inside : outside) += 1;
  }
  EXPECT_GT(inside, 10);
  EXPECT_GT(outside, 10);
}

TEST(KnobCap, KnobAngle) {
  // The angle is (1.5 p - 1.25) pi, a sweep of 270 degrees. With y growing downward, 0 is lower
  // left, 0.5 straight up and 1 lower right.
  const std::pair<float, float> cases[] = {{0.0f, -1.25f}, {0.5f, -0.5f}, {1.0f, 0.25f}};
  for (auto [p, turns] : cases)
    EXPECT_FLOAT_EQ(knob_angle(p), turns * std::numbers::pi_v<float>) << p;
}

struct CapShapes {
  std::size_t circles = 0, lines = 0, paths = 0, meshes = 0;
};
CapShapes count(const StudioFrame& f) {
  CapShapes c;
  c.circles = f.shapes_of<ui::CircleShape>().size();
  c.lines = f.shapes_of<ui::LineSegmentShape>().size();
  c.paths = f.shapes_of<ui::PathShape>().size();
  c.meshes = f.shape_meshes().size();
  return c;
}

TEST(KnobCap, PointersByStyle) {
  StudioFrame f;
  struct Case {
    CapStyle style;
    std::size_t lines, paths, extra_circles;
  };
  // Counts cover the pointer alone: extra_circles come on top of the five circles drawn under each
  // of these caps. Style 9 has no pointer at all.
  const Case cases[] = {{0, 1, 0, 0},  {3, 1, 0, 0},  {7, 2, 0, 0},  {2, 1, 1, 0},
                        {6, 0, 0, 2},  {9, 0, 0, 0},  {10, 2, 1, 0}, {11, 1, 0, 1},
                        {14, 1, 0, 1}, {13, 1, 0, 1}, {15, 1, 0, 1}};
  for (const Case& c : cases) {
    f.step([&](ui::Ui& ui) {
      paint_knob_cap(ui.painter(), 100.0f, 100.0f, 30.0f, c.style, 0.0f, -1.0f, Color32::white());
    });
    const CapShapes s = count(f);
    EXPECT_EQ(s.circles, 5u + c.extra_circles) << int(c.style);  // four shadows, base disc
    EXPECT_EQ(s.meshes, 1u) << int(c.style);
    EXPECT_EQ(s.lines, c.lines) << int(c.style);
    EXPECT_EQ(s.paths, c.paths) << int(c.style);
    // No pointer for (0, 0).
    f.step([&](ui::Ui& ui) {
      paint_knob_cap(ui.painter(), 100.0f, 100.0f, 30.0f, c.style, 0.0f, 0.0f, Color32::white());
    });
    // The five circles and the one image mesh make 6; a direction of zero length adds nothing for
    // these styles.
    EXPECT_EQ(count(f).circles + count(f).lines + count(f).paths + count(f).meshes, 6u);
  }
  // Style 0's pointer up: from 0.28 R to 0.87 R, 3.6 points wide at R 30 (clamped).
  f.step([&](ui::Ui& ui) {
    paint_knob_cap(ui.painter(), 100.0f, 100.0f, 30.0f, 0, 0.0f, -1.0f, Color32::white());
  });
  const auto line = f.shapes_of<ui::LineSegmentShape>().at(0);
  EXPECT_NEAR(line.a.y, 100.0f - 8.4f, 1e-4f);
  EXPECT_NEAR(line.b.y, 100.0f - 26.1f, 1e-4f);
  // 0.13 * 30 would be 3.9, which the upper limit cuts to 3.6.
  EXPECT_FLOAT_EQ(line.stroke.width, 3.6f);
  EXPECT_EQ(line.stroke.color, Color32::from_rgb(0xFF, 0xF5, 0xDB));
  // The image square, and a quarter-size level for R 17 (136 / 34 = 4 texels per point).
  const ui::Mesh& quad = *f.shape_meshes().at(0);
  // Vertex 0 is the top left corner and vertex 2 the bottom right, each R = 30 from the centre
  // (100, 100).
  EXPECT_EQ(quad.vertices[0].pos, (ui::Vec2{70.0f, 70.0f}));
  EXPECT_EQ(quad.vertices[2].pos, (ui::Vec2{130.0f, 130.0f}));

  constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
  // One bad argument per case. The whole cap must be missing, shadows included, not just its image
  // or pointer.
  for (auto [r, x, style] : {std::tuple{0.0f, 10.0f, 0}, {-3.0f, 10.0f, 0}, {kNaN, 10.0f, 0},
                             {10.0f, kNaN, 0}, {10.0f, 10.0f, 16}}) {
    f.step([&](ui::Ui& ui) {
      paint_knob_cap(ui.painter(), x, 50.0f, r, static_cast<CapStyle>(style), 1.0f, 0.0f,
                     Color32::white());
    });
    EXPECT_TRUE(f.shapes().empty());
  }
}

TEST(KnobCap, OneImagePerStyleAndContext) {
  StudioFrame f;
  f.step([&](ui::Ui& ui) {
    paint_knob_cap(ui.painter(), 50.0f, 50.0f, 20.0f, 4, 1.0f, 0.0f, Color32::white());
    paint_knob_cap(ui.painter(), 150.0f, 50.0f, 20.0f, 4, 0.0f, 1.0f, Color32::white());
  });
  const auto meshes = f.shape_meshes();
  ASSERT_EQ(meshes.size(), 2u);
  // Different centres and pointer directions still share one texture, because the pointer is drawn
  // as separate shapes over the image.
  EXPECT_EQ(meshes[0]->texture_id, meshes[1]->texture_id);
  // This must be the same key that cap_print stores under; changing it there makes the read below
  // come back empty.
  const ui::Id key = ui::Id::from("studio-hardware").with("cap", 4);
  const auto held = f.h.ctx().memory().read<std::shared_ptr<const Print>>(key);
  ASSERT_TRUE(held && *held);
  EXPECT_EQ((*held)->name(), "rack material");
  EXPECT_EQ(cap_print(f.h.ctx(), 4).get(), held->get());
  ui::Context other;  // a second editor makes its own
  EXPECT_NE(cap_print(other, 4).get(), held->get());
  // The two contexts hold separate objects, but the pixels depend on the style alone.
  EXPECT_EQ(cap_print(other, 4)->image()->pixels, (*held)->image()->pixels);
}

TEST(KnobCap, ProbeAtOneTexelPerPoint) {
  StudioFrame f({200.0f, 200.0f});
  f.step([&](ui::Ui& ui) {
    // At R = 68 the cap is 136 points wide, as many as the image has texels, so the centre shows
    // texel (68, 68) unscaled: the same 44, 45, 47 as in HandComputedPixels.
    paint_knob_cap(ui.painter(), 100.0f, 100.0f, 68.0f, 0, 0.0f, 0.0f, Color32::white());
  });
  const auto px = f.probe(Color32::from_rgb(200, 200, 200));
  EXPECT_EQ(px.at(100, 100), (std::array<std::uint8_t, 4>{44, 45, 47, 255}));
  EXPECT_EQ(px.at(5, 5), (std::array<std::uint8_t, 4>{200, 200, 200, 255}));
}

TEST(PushButton, NutShaftAndLiftedCap) {
  StudioFrame f;
  f.step([&](ui::Ui& ui) { paint_hex_nut(ui.painter(), 60.0f, 60.0f, 20.0f); });
  const auto paths = f.shapes_of<ui::PathShape>();
  ASSERT_EQ(paths.size(), 7u);
  EXPECT_EQ(paths[0].points.size(), 6u);
  // The first corner lies at 30 degrees: x = 60 + 20 * 0.866 = 77.3 and y = 60 + 20 * 0.5 = 70.
  EXPECT_NEAR(paths[0].points[0].x, 60.0f + 20.0f * std::cos(std::numbers::pi_v<float> / 6), 1e-4f);
  EXPECT_NEAR(paths[0].points[0].y, 70.0f, 1e-4f);
  EXPECT_EQ(paths[0].fill, Color32::from_rgb(0x26, 0x26, 0x26));
  EXPECT_EQ(paths[2].fill, Color32::from_rgb(0xE2, 0xE3, 0xE4));
  EXPECT_EQ(paths[6].fill, Color32::from_rgb(0x84, 0x87, 0x93));
  const auto circles = f.shapes_of<ui::CircleShape>();
  ASSERT_EQ(circles.size(), 2u);
  EXPECT_FLOAT_EQ(circles[1].radius, 16.0f);
  EXPECT_FLOAT_EQ(circles[1].stroke.width, 1.1f);

  struct Case {
    bool pressed;
    CapStyle style;
    float lift, k;
  };
  // lift is how far the cap sits above the button's centre, in points, and k its radius as a share
  // of the button's. Released style 0: r = 20 * 0.69 = 13.8, so the top is at 100 - 4 - 13.8 =
  // 82.2.
  const Case cases[] = {{true, 0, 1.0f, 0.69f}, {false, 0, 4.0f, 0.69f}, {false, 3, 4.0f, 0.79f},
                        {true, 7, 1.0f, 0.88f}};
  for (const Case& c : cases) {
    f.step([&](ui::Ui& ui) { paint_push_button(ui.painter(), 100.0f, 100.0f, 20.0f, c.pressed, c.style); });
    const auto meshes = f.shape_meshes();
    ASSERT_EQ(meshes.size(), 2u);  // the shaft's gradient, the cap image
    EXPECT_EQ(meshes[0]->vertices.size(), 10u);
    // The shaft's half width is 12.3 here whatever the cap style or the pressed state.
    EXPECT_FLOAT_EQ(meshes[0]->vertices[0].pos.x, 100.0f - 0.615f * 20.0f);
    const ui::Mesh& cap = *meshes[1];
    const float r = 20.0f * c.k;
    EXPECT_NEAR(cap.vertices[0].pos.y, 100.0f - c.lift - r, 1e-4f) << c.pressed << int(c.style);
    EXPECT_NEAR(cap.vertices[2].pos.x, 100.0f + r, 1e-4f);
    // On a knob styles 0, 3 and 7 draw line pointers, so their absence here comes from the button.
    EXPECT_TRUE(f.shapes_of<ui::LineSegmentShape>().empty());  // no pointer
  }
}

}  // namespace
}  // namespace ostrel::studio
