// The segment meter's scale, segment layout, lit amounts and zone colours (one probe),
// and the needle meter's face, needle angle and labels.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

#include "ostrel/primitives/color.h"
#include "ostrel/studio/analysis/level_meters.h"
#include "ostrel/studio/analysis/panel.h"
#include "ostrel/studio/colour.h"
#include "support/studio_frame.h"

namespace ostrel::studio {
namespace {

using testing::StudioFrame;
using ui::Color32;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Bottom edge at y 210, 200 points tall and 20 wide. The expected values below are written out
// against these numbers, so a different rectangle needs different literals.
const SegmentMeter kMeter{{{10.0f, 10.0f}, {30.0f, 210.0f}}, rgb_hex(0x1A1E22), rgb_hex(0x38D46A),
                          rgb_hex(0xF2C230), rgb_hex(0xF03C3C)};
const Color32 kBase = rgb_hex(0x1F6F8F);

// The scale runs from -60 dB on the bottom edge to 0 dB on the top edge as ((db + 60) / 60)^1.42.
// Levels outside it stop at the nearer edge, and NaN counts as the bottom. For -5 dB this gives
// (55 / 60)^1.42 = 0.883772, so y = 300 - 176.75 = 123.25.
TEST(SegmentMeter, ScaleTable) {
  const ui::Rect r{{0.0f, 100.0f}, {10.0f, 300.0f}};
  struct Case {
    float db, above_bottom;  // fraction of the height
  };
  const Case cases[] = {{-60.0f, 0.0f},  {-90.0f, 0.0f},   {kNaN, 0.0f},
                        {0.0f, 1.0f},    {6.0f, 1.0f},     {-30.0f, std::pow(0.5f, 1.42f)},
                        {-5.0f, 0.883772f}, {-1.0f, 0.976416f}};
  for (const Case& c : cases)
    EXPECT_NEAR(meter_level_y(r, c.db), 300.0f - 200.0f * c.above_bottom, 2e-4f) << c.db;
  EXPECT_NEAR((300.0f - meter_level_y(r, -30.0f)) / 200.0f, 0.373f, 1e-3f);
}

struct Painted {
  std::vector<const ui::Mesh*> meshes;
  std::vector<ui::LineSegmentShape> lines;
  std::size_t shapes = 0;
};
// Steps f by one frame and collects what was drawn. The mesh pointers do not own their meshes, so
// the tests read them before painting into the same f again.
Painted paint(StudioFrame& f, const SegmentMeter& m, float avg, float peak) {
  f.step([&](ui::Ui& ui) { SegmentMeter::paint(m, ui.painter(), avg, peak, kBase); });
  return {f.shape_meshes(), f.shapes_of<ui::LineSegmentShape>(), f.shapes().size()};
}

// The segment colour from its top-left vertex (stop 0 at opacity 0.64).
Color32 segment_colour(const ui::Mesh& mesh, int i) {
  // A segment has 8 vertices and the bottom segment comes first, so segment 3 starts at vertex 24.
  return mesh.vertices[8 * i].color;
}

TEST(SegmentMeter, SegmentsAndLitAmounts) {
  StudioFrame f({300.0f, 300.0f});
  Painted p = paint(f, kMeter, -12.0f, -6.0f);
  ASSERT_EQ(p.meshes.size(), 1u);
  const ui::Mesh& mesh = *p.meshes[0];
  ASSERT_EQ(mesh.vertices.size(), 400u);  // 50 segments of 8
  // The 8 vertices are four colour stops across, each with a top and a bottom vertex; the three
  // quads between them take 6 indices each.
  EXPECT_EQ(mesh.indices.size(), 50u * 18);
  // Pitch 4, thickness 3.15: segment 0 centred at 208.
  EXPECT_NEAR(mesh.vertices[0].pos.y, 208.0f - 1.575f, 1e-4f);
  EXPECT_NEAR(mesh.vertices[1].pos.y, 208.0f + 1.575f, 1e-4f);
  EXPECT_NEAR(mesh.vertices[8].pos.y - mesh.vertices[0].pos.y, -4.0f, 1e-4f);
  EXPECT_NEAR(mesh.vertices[2].pos.x, 13.0f, 1e-4f);  // stop at 0.15 W
  const float h = 200.0f;
  const float ya = 210.0f - h * std::pow(48.0f / 60.0f, 1.42f);
  const float yp = 210.0f - h * std::pow(54.0f / 60.0f, 1.42f);
  // The average lies at y 64.3 and the peak at 37.8. Segments 0 to 35 have their centres below the
  // average line and take 0.98, 36 to 42 lie between the two and take 0.25, and 43 to 49 are above
  // the peak and stay off.
  for (int i = 0; i < 50; ++i) {
    const float yc = 210.0f - (i + 0.5f) * 4.0f;
    const float lit = yc < yp ? 0.0f : (yc < ya ? 0.25f : 0.98f);
    // The blend from the base colour is complete at 1 / 1.4 = 0.714 of the height; segment 36, at
    // 0.73, is the first with the plain safe colour.
    Color32 zone = mix(kBase, kMeter.safe, std::min(1.4f * (210.0f - yc) / h, 1.0f));
    // The over limit (-1 dB) is tested first because a centre above it also passes the warn limit
    // (-5 dB). Segment 49, centred at y 12, falls in the over zone and 44 to 48 in the warn zone.
    if (yc <= 210.0f - 0.976416f * h)
      zone = kMeter.over;
    else if (yc <= 210.0f - 0.883772f * h)
      zone = kMeter.warn;
    EXPECT_EQ(segment_colour(mesh, i), scale_color(mix(kMeter.off, zone, lit), 0.64f)) << i;
    EXPECT_EQ(mesh.vertices[8 * i + 1].color, scale_color(segment_colour(mesh, i), 0.86f));
  }
  // The peak line is drawn as three strokes, the first wide and faint, the last thin and at full
  // strength. A peak of -6 dB is still under the warn limit, hence the safe colour.
  ASSERT_EQ(p.lines.size(), 3u);
  EXPECT_NEAR(p.lines[2].a.y, yp, 1e-3f);
  EXPECT_EQ(p.lines[2].stroke, (ui::Stroke{1.65f, kMeter.safe}));
  EXPECT_EQ(p.lines[0].stroke, (ui::Stroke{6.0f, scale_color(kMeter.safe, 0.14f)}));
  EXPECT_FLOAT_EQ(p.lines[0].a.x, 10.5f);
  EXPECT_FLOAT_EQ(p.lines[0].b.x, 29.5f);

  // Average above the peak: no dim band.
  p = paint(f, kMeter, -3.0f, -6.0f);
  // The peak caps the lit part: with the average at -3 dB, the segments between -6 and -3 dB stay
  // off. yp can be reused because the peak is -6 dB again.
  for (int i = 0; i < 50; ++i) {
    const Color32 c = segment_colour(*p.meshes[0], i);
    const float yc = 210.0f - (i + 0.5f) * 4.0f;
    if (yc >= yp) EXPECT_NE(c, scale_color(kMeter.off, 0.64f)) << i;
    else EXPECT_EQ(c, scale_color(kMeter.off, 0.64f)) << i;
  }
  EXPECT_EQ(p.lines[2].stroke.color, kMeter.safe);
  EXPECT_EQ(paint(f, kMeter, -20.0f, -3.0f).lines[2].stroke.color, kMeter.warn);

  // A 12-point meter has 4 segments; smaller ones or non-finite rectangles nothing.
  SegmentMeter small = kMeter;
  small.rect = {{0, 0}, {10, 12}};
  EXPECT_EQ(paint(f, small, -6.0f, -3.0f).meshes[0]->vertices.size(), 32u);
  for (ui::Rect r : {ui::Rect{{0, 0}, {10, 11.9f}}, ui::Rect{{0, 0}, {3.9f, 100}},
                     ui::Rect{{kNaN, 0}, {10, 100}}}) {
    // A height of 11.9 or a width of 3.9 is enough by itself to suppress the meter, and a count of
    // 0 means the background goes too.
    small.rect = r;
    EXPECT_EQ(paint(f, small, -6.0f, -3.0f).shapes, 0u);
  }
  // A very tall meter stops at 128 segments.
  small.rect = {{0, 0}, {10, 290}};
  StudioFrame tall({100.0f, 600.0f});
  small.rect = {{0, 0}, {10, 590}};
  // At a 4-point pitch 590 points would hold 147 segments, so the cap takes effect here.
  EXPECT_EQ(paint(tall, small, -6.0f, -3.0f).meshes[0]->vertices.size(), 128u * 8);
}

// An average of -12 dB lights nothing by itself: a peak at or below the -60 dB floor, or NaN,
// turns all segments off and drops the peak line.
TEST(SegmentMeter, OffWithoutAPeak) {
  StudioFrame f({300.0f, 300.0f});
  for (float peak : {-60.0f, -70.0f, kNaN}) {
    const Painted p = paint(f, kMeter, -12.0f, peak);
    EXPECT_TRUE(p.lines.empty()) << peak;
    ASSERT_EQ(p.meshes.size(), 1u);
    for (int i = 0; i < 50; ++i)
      EXPECT_EQ(segment_colour(*p.meshes[0], i), scale_color(kMeter.off, 0.64f)) << peak;
    EXPECT_EQ(f.shapes_of<ui::RectShape>().size(), 1u);  // the background remains
  }
}

TEST(SegmentMeter, OverColourProbe) {
  StudioFrame f({300.0f, 300.0f});
  const Painted p = paint(f, kMeter, -0.5f, -0.5f);
  EXPECT_EQ(p.lines[2].stroke.color, kMeter.over);
  const auto px = f.probe(Color32::black());
  // Positions are given in points but the probe is read in pixels; the frame is 300 points wide.
  const float ppp = static_cast<float>(px.width) / 300.0f;
  const auto at = [&](float x, float y) {
    return px.at(static_cast<std::uint32_t>(x * ppp), static_cast<std::uint32_t>(y * ppp));
  };
  // The topmost segment (centre y 12) glows red, a low one (centre 200) green-ish.
  const auto top = at(24.0f, 12.5f);
  // This sample lies on the peak line: -0.5 dB is at 0.988 of the height, y 12.4, and the last
  // stroke is 1.65 wide.
  EXPECT_GT(top[0], 200);
  EXPECT_LT(top[1], 100);
  const auto mid = at(24.0f, 150.0f);
  EXPECT_GT(mid[1], mid[0]);
  const auto gap = at(24.0f, 210.0f - 4.0f * 10.0f);  // between two segments
  EXPECT_LT(gap[1], mid[1]);
}

TEST(NeedleMeter, FaceNeedleAndLabels) {
  StudioFrame f({400.0f, 400.0f});
  struct Painted {
    ui::Rect face;
    ui::LineSegmentShape needle;
    std::size_t ticks, texts;
  };
  // Relies on the drawing order: the needle is the last line, and one more line is not a tick,
  // hence size - 2. The first and last sheen vertices are opposite corners of the face. A
  // rectangle that draws nothing cannot go through here, as back() and at() need shapes.
  const auto paint = [&](ui::Rect r, float value, bool lit = true) {
    f.step([&](ui::Ui& ui) { paint_needle_meter(ui.painter(), r, value, lit); });
    const auto meshes = f.shape_meshes();
    const ui::Mesh& sheen = *meshes.back();  // the gradient over the face
    const auto lines = f.shapes_of<ui::LineSegmentShape>();
    return Painted{{sheen.vertices.front().pos, sheen.vertices.back().pos},
                   lines.at(lines.size() - 1), lines.size() - 2, f.texts().size()};
  };
  struct Case {
    ui::Rect rect;
    ui::Vec2 face;
  };
  // The face keeps its proportions and stays centred: a wide rectangle limits its width to 2.06
  // times the height, a tall one its height to 0.6 of the width.
  const Case faces[] = {{{{0, 0}, {300, 100}}, {206, 100}},
                        {{{0, 0}, {100, 300}}, {100, 60}},
                        {{{20, 20}, {120, 80}}, {100, 60}}};
  for (const Case& c : faces) {
    const Painted p = paint(c.rect, 5.0f);
    EXPECT_NEAR(p.face.width(), c.face.x, 1e-3f);
    EXPECT_NEAR(p.face.height(), c.face.y, 1e-3f);
    EXPECT_NEAR(p.face.center().x, c.rect.center().x, 1e-3f);
    EXPECT_NEAR(p.face.center().y, c.rect.center().y, 1e-3f);
    EXPECT_EQ(p.ticks, 21u);
  }
  struct Angle {
    float value, degrees;
  };
  // y grows downwards, so -90 degrees points straight up. Each unit turns the needle 3.78 degrees
  // to the left: 0 rests at -52.2 and 20 at -127.8. Values beyond 0 to 20 stop at the ends, and
  // NaN rests at 0.
  const Angle angles[] = {{0.0f, -52.2f}, {10.0f, -90.0f}, {25.0f, -127.8f}, {20.0f, -127.8f},
                          {-4.0f, -52.2f}, {kNaN, -52.2f}};
  for (const Angle& a : angles) {
    const ui::LineSegmentShape n = paint({{0, 0}, {300, 200}}, a.value).needle;
    EXPECT_EQ(n.stroke, (ui::Stroke{1.5f, rgb_hex(0xAD301E)}));
    const ui::Vec2 d = n.b - n.a;
    EXPECT_NEAR(std::atan2(d.y, d.x) * 180.0f / std::numbers::pi_v<float>, a.degrees, 1e-3f) << a.value;
  }
  // Numbers only on faces at least 49 high (0.6 of the width sets the height here).
  EXPECT_EQ(paint({{0, 0}, {80, 200}}, 5.0f).texts, 0u);
  EXPECT_EQ(paint({{0, 0}, {80, 200}}, 5.0f).ticks, 21u);
  // 0.6 * 81.7 = 49.02 just reaches the height for numbers, where a width of 80 gives 48.
  f.step([&](ui::Ui& ui) { paint_needle_meter(ui.painter(), {{0, 0}, {81.7f, 200}}, 5.0f, true); });
  EXPECT_EQ(f.strings(), (std::vector<std::string>{"20", "15", "10", "5", "0"}));
  f.step([&](ui::Ui& ui) {
    paint_needle_meter(ui.painter(), {{kNaN, 0}, {300, 100}}, 5.0f, true);
  });
  EXPECT_TRUE(f.shapes().empty());
  // Unlit face colour under the same markings.
  f.step([&](ui::Ui& ui) { paint_needle_meter(ui.painter(), {{0, 0}, {300, 100}}, 5.0f, false); });
  bool found = false;
  for (const auto& r : f.shapes_of<ui::RectShape>()) found = found || r.fill == rgb_hex(0xB8AD95);
  EXPECT_TRUE(found);
}

}  // namespace
}  // namespace ostrel::studio
