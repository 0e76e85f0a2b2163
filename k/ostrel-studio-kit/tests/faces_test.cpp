// Hardware knob and fader faces: tick and dot counts, marks, the value arc and the fader
// cap's place, from the shapes they record.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

#include "ostrel/primitives/color.h"
#include "ostrel/studio/colour.h"
#include "ostrel/studio/instrument/faces.h"
#include "support/studio_frame.h"

namespace ostrel::studio {
namespace {

using testing::StudioFrame;
using ui::Color32;

// Paints hardware knobs and faders into a test frame and checks the recorded lines, circles, paths
// and meshes against geometry worked out by hand. Each test wraps painting in a lambda that runs
// one frame step, then reads the shapes back. Lines are told apart by stroke width, which stands
// for their role: ticks, marks, pointers, grooves and the index line each have their own. Shapes
// come back in drawing order, and several checks rely on it.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
const FaceColours kColours{Color32::from_rgb(200, 210, 220), Color32::from_rgb(240, 160, 40)};

// The aggregate starts with the reference; this helper puts rect and value first so that cases can
// leave out the reference and the active flag.
ControlFace face_of(ui::Rect rect, float value, std::optional<float> reference = {},
                    bool active = false) {
  return ControlFace{reference, rect, value, active};
}

// Keeps drawing order, so the first fader tick is the bottom one. A changed stroke width in the
// painting code shows up here as an empty or shorter list.
std::vector<ui::LineSegmentShape> lines_of_width(const StudioFrame& f, float width) {
  std::vector<ui::LineSegmentShape> out;
  for (const auto& l : f.shapes_of<ui::LineSegmentShape>())
    if (std::fabs(l.stroke.width - width) < 1e-4f) out.push_back(l);
  return out;
}

TEST(HardwareKnob, ScalesMarksAndCap) {
  StudioFrame f;
  // Style 9 is the default because it draws no pointer, which leaves ticks and marks as the lines
  // to count.
  auto knob = [&](ControlFace face, bool ticks, float mark = 0.5f, CapStyle style = 9) {
    f.step([&](ui::Ui& ui) { paint_hardware_knob(ui.painter(), face, style, kColours, ticks, mark); });
  };
  // One side under 16 is enough to draw nothing, however long the other; 16 x 16 below does draw.
  knob(face_of({{0, 0}, {15, 100}}, 0.5f), false);
  EXPECT_TRUE(f.shapes().empty());
  knob(face_of({{0, 0}, {40, 40}}, kNaN), false);
  EXPECT_TRUE(f.shapes().empty());
  knob(face_of({{0, 0}, {kNaN, 40}}, 0.5f), true);
  EXPECT_TRUE(f.shapes().empty());

  // 16 x 16: o = 6, cap radius 0.61 o; eleven dots.
  knob(face_of({{0, 0}, {16, 16}}, 0.5f), false);
  // o is half the side less 2, so 16 gives 6, and the cap is 2 * 0.61 * 6 = 7.32 wide.
  const ui::Mesh& cap = *f.shape_meshes().at(0);
  EXPECT_NEAR(cap.vertices[1].pos.x - cap.vertices[0].pos.x, 2.0f * 0.61f * 6.0f, 1e-4f);
  const auto circles = f.shapes_of<ui::CircleShape>();
  ASSERT_EQ(circles.size(), 11u + 5u);  // dots, then the cap's shadows and base
  // The dots come before the cap's circles. Numbers 0, 5 and 10, the two ends and the middle, are
  // the larger ones.
  for (int i = 0; i <= 10; ++i)
    EXPECT_FLOAT_EQ(circles[i].radius, i % 5 == 0 ? 1.35f : 0.84f) << i;
  EXPECT_EQ(circles[0].fill, scale_color(kColours.scale, 0.82f));
  EXPECT_TRUE(f.shapes_of<ui::LineSegmentShape>().empty());  // no reference: no mark

  struct Ticks {
    float side;
    std::size_t ticks, majors;
  };
  // The denser scale starts at a side of 58. Both scales have seven majors: every second of 13
  // ticks, or every fifth of 31.
  for (const Ticks& t : {Ticks{57.0f, 13, 7}, Ticks{57.9f, 13, 7}, Ticks{58.0f, 31, 7}}) {
    knob(face_of({{0, 0}, {t.side, t.side}}, 0.5f), true, 1.0f / 6.0f);
    EXPECT_EQ(lines_of_width(f, 1.45f).size(), t.majors) << t.side;
    EXPECT_EQ(lines_of_width(f, 0.84f).size(), t.ticks - t.majors) << t.side;
    ASSERT_EQ(lines_of_width(f, 1.85f).size(), 1u);  // the fixed mark
  }
  // The mark at 1/6 points left (-pi): radius q - 0.44 L to q + 0.56 L, L = 7 (o > 25).
  const auto mark = lines_of_width(f, 1.85f)[0];
  // Here o = 58 / 2 - 2 = 27, tc = max(18, 16.74) = 18 and q = 18 + 0.65 * 9 = 23.85. The mark
  // then runs from x = 29 - 20.77 = 8.23 out to 29 - 27.77 = 1.23.
  const float o = 27.0f, tc = std::max(o - 9.0f, 0.62f * o), q = tc + 0.65f * (o - tc);
  EXPECT_NEAR(mark.a.x, 29.0f - (q - 0.44f * 7.0f), 1e-3f);
  EXPECT_NEAR(mark.b.x, 29.0f - (q + 0.56f * 7.0f), 1e-3f);
  EXPECT_NEAR(mark.a.y, 29.0f, 1e-3f);
  EXPECT_EQ(mark.stroke.color, kColours.accent);

  // The reference mark without a tick scale.
  knob(face_of({{0, 0}, {40, 40}}, 0.5f, 0.5f), false);
  ASSERT_EQ(lines_of_width(f, 1.85f).size(), 1u);
  EXPECT_NEAR(lines_of_width(f, 1.85f)[0].a.x, 20.0f, 1e-3f);  // straight up

  // The pointer follows the value's angle: style 0 at value 1 points to the lower right.
  knob(face_of({{0, 0}, {60, 60}}, 1.0f), false, 0.5f, 0);
  // The cap radius is 0.61 * 28 = 17.08, which gives a width of 2.22, inside the limits.
  const auto pointer = lines_of_width(f, std::clamp(0.13f * 0.61f * 28.0f, 1.7f, 3.6f));
  ASSERT_EQ(pointer.size(), 1u);
  EXPECT_GT(pointer[0].b.x, 30.0f);
  EXPECT_GT(pointer[0].b.y, 30.0f);
  // Value 1 is an angle of pi / 4, so both offsets from the centre are equal.
  EXPECT_NEAR(pointer[0].b.x - 30.0f, pointer[0].b.y - 30.0f, 1e-3f);
}

TEST(HardwareKnob, ValueArc) {
  StudioFrame f;
  struct Case {
    std::optional<float> reference;
    float value;
    bool active;
    bool arc;
  };
  // The arc needs an active control and a value that differs from its start by about 0.001 or
  // more: 0.0005 from the reference draws nothing, 0.002 does. Without a reference it starts at 0,
  // where 0.0009 is too little and 0.0011 enough.
  const Case cases[] = {{std::nullopt, 0.6f, true, true},  {std::nullopt, 0.6f, false, false},
                        {0.5f, 0.5005f, true, false},       {0.5f, 0.502f, true, true},
                        {std::nullopt, 0.0009f, true, false}, {std::nullopt, 0.0011f, true, true}};
  for (const Case& c : cases) {
    f.step([&](ui::Ui& ui) {
      paint_hardware_knob(ui.painter(), face_of({{0, 0}, {60, 60}}, c.value, c.reference, c.active), 9,
                          kColours, false, 0.0f);
    });
    const auto paths = f.shapes_of<ui::PathShape>();
    ASSERT_EQ(paths.size(), c.arc ? 2u : 0u) << c.value;
    // Without an arc there are no paths to index below.
    if (!c.arc) continue;
    EXPECT_EQ(paths[0].points.size(), 49u);
    EXPECT_FALSE(paths[0].closed);
    EXPECT_EQ(paths[0].stroke, (ui::Stroke{3.6f, scale_color(kColours.accent, 0.22f)}));
    EXPECT_EQ(paths[1].stroke, (ui::Stroke{1.2f, kColours.accent}));
    // From the reference (or 0) to the value.
    const float from = c.reference.value_or(0.0f);
    const ui::Vec2 first = paths[1].points.front() - ui::Vec2{30.0f, 30.0f};
    // atan2 answers within -pi to pi, but the angle for 0 is -1.25 pi. remainder brings that to
    // 0.75 pi, the same direction, so the two can be compared.
    EXPECT_NEAR(std::atan2(first.y, first.x),
                std::remainder(knob_angle(from), 2.0f * std::numbers::pi_v<float>), 1e-4f);
  }
  // A stroke with nothing to show is skipped.
  f.step([&](ui::Ui& ui) {
    // The arc takes the painter's address, so the painter is a named local that outlives both
    // calls. Each call has one of its last two arguments at 0, and either alone is enough to draw
    // nothing.
    const ui::Painter p = ui.painter();
    paint_knob_arc({&p, Color32::from_rgb(10, 10, 10), {50, 50}, 20.0f, 0.0f, 1.0f}, 2.0f, 0.0f);
    paint_knob_arc({&p, Color32::from_rgb(10, 10, 10), {50, 50}, 20.0f, 0.0f, 1.0f}, 0.0f, 1.0f);
  });
  EXPECT_TRUE(f.shapes().empty());
}

TEST(HardwareFader, TicksArrowsAndCap) {
  StudioFrame f({200.0f, 300.0f});
  const ui::Rect rect{{50.0f, 20.0f}, {110.0f, 220.0f}};  // centre (80, 120)
  auto fader = [&](std::uint8_t ticks, float value, std::optional<float> reference = {},
                   bool active = false, float travel = 160.0f) {
    f.step([&](ui::Ui& ui) {
      paint_hardware_fader({27.0f, 19.0f, travel, ticks}, ui.painter(),
                           face_of(rect, value, reference, active), kColours);
    });
  };
  // The tick setting counts intervals, held to 2 to 40, and there is one line more than intervals:
  // 0 gives 3 lines, 200 gives 41.
  const std::pair<std::uint8_t, std::size_t> counts[] = {{0, 3}, {1, 3}, {2, 3}, {3, 4},
                                                         {10, 11}, {40, 41}, {200, 41}};
  for (auto [ticks, expected] : counts) {
    fader(ticks, 0.5f);
    EXPECT_EQ(lines_of_width(f, 1.0f).size(), expected) << int(ticks);
  }
  // Ten ticks: the bottom one major and 0.89 d wide each side (d = min(0.38 * 60, 26)).
  fader(10, 0.5f);
  const auto ticks = lines_of_width(f, 1.0f);
  // The travel of 160 is centred on y = 120, so value 0 lies at 200 and value 1 at 40.
  EXPECT_FLOAT_EQ(ticks[0].a.y, 200.0f);
  // d = min(22.8, 26) = 22.8, so the major tick starts at x = 59.7 and the minor one after it at
  // 64.3.
  EXPECT_NEAR(ticks[0].a.x, 80.0f - 0.89f * 22.8f, 1e-4f);
  EXPECT_NEAR(ticks[1].a.x, 80.0f - 0.69f * 22.8f, 1e-4f);
  EXPECT_EQ(ticks[1].stroke.color, scale_color(kColours.scale, 0.27f));
  EXPECT_FLOAT_EQ(ticks[10].a.y, 40.0f);
  EXPECT_TRUE(f.shapes_of<ui::PathShape>().empty());  // no reference: no arrows

  // The cap at the clamped value: its body gradient starts at the cap's top.
  const std::pair<float, float> places[] = {{1.4f, 40.0f}, {1.0f, 40.0f}, {-0.3f, 200.0f},
                                            {0.25f, 160.0f}};
  for (auto [value, yc] : places) {
    fader(10, value);
    const ui::Mesh& body = *f.shape_meshes().at(0);
    ASSERT_EQ(body.vertices.size(), 12u);
    // yc is 200 - 160 * value with the value held to 0 to 1, so 0.25 gives 160 and 1.4 stops at
    // 40. The cap is 19 high, 9.5 on each side of it.
    EXPECT_NEAR(body.vertices[0].pos.y, yc - 9.5f, 1e-4f) << value;
    EXPECT_NEAR(body.vertices[11].pos.y, yc + 9.5f, 1e-4f) << value;
    EXPECT_EQ(body.vertices[0].color, Color32::from_rgb(0xFF, 0xFF, 0xED));
  }
  // Arrows at the reference; the index line brightens while active.
  fader(10, 0.5f, 0.75f, true);
  const auto arrows = f.shapes_of<ui::PathShape>();
  ASSERT_EQ(arrows.size(), 2u);
  // The reference 0.75 lies at y = 200 - 120 = 80, apart from the cap, which stays at 120 for the
  // value 0.5.
  EXPECT_NEAR(arrows[0].points[2].y, 80.0f, 1e-4f);
  EXPECT_NEAR(arrows[0].points[0].x, 80.0f - 23.8f, 1e-4f);
  EXPECT_NEAR(arrows[1].points[2].x, 80.0f + 0.74f * 22.8f, 1e-4f);
  EXPECT_EQ(lines_of_width(f, 1.6f).at(0).stroke.color,
            mix(kColours.accent, Color32::white(), 0.56f));
  fader(10, 0.5f, 0.75f, false);
  EXPECT_EQ(lines_of_width(f, 1.6f).at(0).stroke.color, kColours.accent);
  EXPECT_EQ(lines_of_width(f, 0.8f).size(), 4u);  // grooves
  EXPECT_EQ(lines_of_width(f, 3.2f).size(), 1u);

  // A NaN value, a travel too short or a NaN travel each leave out the whole fader, ticks
  // included.
  for (auto [value, travel] : {std::pair{kNaN, 160.0f}, {0.5f, 7.9f}, {0.5f, kNaN}}) {
    fader(10, value, {}, false, travel);
    EXPECT_TRUE(f.shapes().empty());
  }
  f.step([&](ui::Ui& ui) {
    // A cap of zero width and a face of zero width share one frame, so the check fails if either
    // draws.
    paint_hardware_fader({0.0f, 19.0f, 100.0f, 10}, ui.painter(), face_of(rect, 0.5f), kColours);
    paint_hardware_fader({27.0f, 19.0f, 100.0f, 10}, ui.painter(),
                         face_of({{50, 20}, {50, 220}}, 0.5f), kColours);
  });
  EXPECT_TRUE(f.shapes().empty());
}

}  // namespace
}  // namespace ostrel::studio
