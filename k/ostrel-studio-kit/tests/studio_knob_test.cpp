// The studio knob: arc segments, ticks and steps by dial size, when the value range
// shows, the title's out slot, the caller's face, the readout and the focus frame.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <string>

#include "ostrel/primitives/color.h"
#include "ostrel/studio/instrument/studio_knob.h"
#include "support/studio_frame.h"

namespace ostrel::studio {
namespace {

using testing::StudioFrame;
using ui::Color32;

constexpr float kPi = std::numbers::pi_v<float>;
// Unlike any colour the tests compare it with, it marks the parts drawn in the knob's own colour.
const Color32 kKnob = Color32::from_rgb(230, 120, 60);

TEST(StudioKnob, ArcSegments) {
  StudioFrame f;
  struct Case {
    float radius, start, end;
    // An open path has one point more than it has segments, so 43 points mean 42 segments.
    std::size_t points;  // 0: nothing drawn
  };
  // The first two sweeps are below 0.01 radians and draw nothing. By the rule in the last case the
  // next two would ask for 260 and 3 segments; the expected 42 and 6 pin the upper and lower
  // limits.
  const Case cases[] = {{100.0f, 0.0f, 0.005f, 0},      {100.0f, 0.0f, 0.0099f, 0},
                        {100.0f, -1.25f * kPi, 0.25f * kPi, 43}, {10.0f, 0.0f, 0.5f, 7},
                        {20.0f, 1.0f, 0.0f, 12}};  // ceil(0.55 * 20) = 11 segments, backwards
  for (const Case& c : cases) {
    f.step([&](ui::Ui& ui) { paint_arc(ui.painter(), 50, 50, c.radius, c.start, c.end, 2.0f, kKnob); });
    const auto paths = f.shapes_of<ui::PathShape>();
    // This has to be an ASSERT, since the checks after it index the first path.
    ASSERT_EQ(paths.size(), c.points ? 1u : 0u) << c.end;
    if (!c.points) continue;
    EXPECT_EQ(paths[0].points.size(), c.points);
    EXPECT_FALSE(paths[0].closed);
    // The first point lies at the start angle even when the arc runs backwards, as in the case
    // from 1 to 0.
    EXPECT_NEAR(paths[0].points[0].x, 50.0f + c.radius * std::cos(c.start), 1e-3f);
  }
  // A negative width still emits the path but with an empty stroke. at(0) throws if no path was
  // drawn, so both halves are checked.
  f.step([&](ui::Ui& ui) { paint_arc(ui.painter(), 50, 50, 20, 0, 1, -1.0f, kKnob); });
  EXPECT_EQ(f.shapes_of<ui::PathShape>().at(0).stroke, ui::Stroke{});
}

// The defaults describe a resting knob with a colour, and a test names only what it changes.
// Designated initializers must follow the order of these fields, so moving one can stop the calls
// from compiling.
struct Knob {
  float diameter = 80.0f;
  float value = 0.5f;
  float origin = 0.0f;
  bool show_origin = false;
  std::optional<Color32> colour = kKnob;
  bool hovered = false, dragged = false, focused = false;
  std::string title = "Drive";
  std::string readout = "4.2 dB";
  float text_width = 100.0f;
};

std::vector<ui::LineSegmentShape> lines_of_width(const StudioFrame& f, float width) {
  std::vector<ui::LineSegmentShape> out;
  for (const auto& l : f.shapes_of<ui::LineSegmentShape>())
    if (std::fabs(l.stroke.width - width) < 1e-4f) out.push_back(l);
  return out;
}

// Paints one knob into a fresh frame, whose shapes replace those of the call before. The rect and
// the title band of 20 are fixed here, and the expected positions in the tests below are derived
// from them.
void paint(StudioFrame& f, const Knob& k, std::string* slot = nullptr, const KnobFace& face = {}) {
  const Theme theme = f.theme();
  f.step([&](ui::Ui& ui) {
    paint_studio_knob(ui.painter(), {{10.0f, 10.0f}, {130.0f, 150.0f}}, theme, k.title, theme.text, 20.0f,
                      k.diameter, k.value, k.origin, k.show_origin, k.colour, face, k.hovered, k.dragged,
                      k.focused, k.readout, k.text_width, false, slot);
  });
}

TEST(StudioKnob, TickLookTicksAndRange) {
  StudioFrame f({200.0f, 200.0f});
  const Theme theme = f.theme();
  struct Ticks {
    float d;
    std::size_t drawn;
  };
  // 58 is the first diameter with the full set of 25 ticks. It must stay the last case, because
  // the length and colour checks after the loop read its frame.
  for (const Ticks& t : {Ticks{57.9f, 5}, Ticks{58.0f, 25}}) {
    paint(f, {.diameter = t.d, .value = 0.0f});
    EXPECT_EQ(lines_of_width(f, 1.0f).size(), t.drawn) << t.d;
  }
  // d = 58: majors at 0, 6, 12, 18, 24 are 3.6 long; the rest 1.8.
  const auto ticks = lines_of_width(f, 1.0f);
  auto length = [](const ui::LineSegmentShape& l) { return std::hypot(l.b.x - l.a.x, l.b.y - l.a.y); };
  for (std::size_t i = 0; i < ticks.size(); ++i)
    EXPECT_NEAR(length(ticks[i]), i % 6 == 0 ? 3.6f : 1.8f, 1e-3f) << i;
  // At value 0 not even tick 0 is lit: majors show the muted text colour and the rest the border
  // colour.
  EXPECT_EQ(ticks[0].stroke.color, theme.text_muted);
  EXPECT_EQ(ticks[1].stroke.color, theme.border);

  struct Range {
    float value, origin;
    bool show_origin;
    std::size_t paths;  // track, then glow and range when shown
  };
  // The range appears only when the value is more than a small distance from its start: 0.003 from
  // zero is too little and 0.0031 is enough. With an origin the distance counts from there, so
  // 0.396 to 0.4 stays hidden while 0.38 to 0.4 shows.
  const Range ranges[] = {{0.003f, 0.0f, false, 1}, {0.0031f, 0.0f, false, 3},
                          {0.4f, 0.4f, true, 1},    {0.4f, 0.396f, true, 1},
                          {0.4f, 0.38f, true, 3}};
  for (const Range& r : ranges) {
    paint(f, {.value = r.value, .origin = r.origin, .show_origin = r.show_origin});
    EXPECT_EQ(f.shapes_of<ui::PathShape>().size(), r.paths) << r.value << " " << r.origin;
  }
  // Lit ticks in the knob colour at 0.84: value 0.5 lights 0..12 of 24.
  paint(f, {.value = 0.5f});
  const auto lit = lines_of_width(f, 1.0f);
  // The comparison works both ways: ticks 0 to 12 must have the lit colour and ticks 13 to 24 must
  // not.
  for (std::size_t i = 0; i < lit.size(); ++i)
    EXPECT_EQ(lit[i].stroke.color == scale_color(kKnob, 0.84f), i <= 12) << i;
  // Hovered: pointer 2.7 wide in the knob colour toward the text.
  paint(f, {.value = 0.5f, .hovered = true});
  ASSERT_EQ(lines_of_width(f, 2.7f).size(), 1u);
  EXPECT_EQ(lines_of_width(f, 2.7f)[0].stroke.color, mix_colors(kKnob, theme.text, 0.24f));
}

TEST(StudioKnob, StepLookAndFocusFrame) {
  StudioFrame f({200.0f, 200.0f});
  const Theme theme = f.theme();
  // Without a colour the knob takes the step look, which has 11 ticks instead of 25.
  paint(f, {.value = 0.5f, .colour = std::nullopt});
  EXPECT_EQ(lines_of_width(f, 1.3f).size(), 3u);  // majors 0, 5, 10
  EXPECT_EQ(lines_of_width(f, 1.0f).size(), 8u);
  EXPECT_EQ(lines_of_width(f, 2.1f).size(), 1u);  // the pointer
  // Comparing floats exactly is fine here, as 1.5 has an exact binary form and is passed through
  // unchanged.
  auto frames_of = [&] {
    std::vector<ui::RectShape> out;
    for (const auto& r : f.shapes_of<ui::RectShape>())
      if (r.stroke.width == 1.5f) out.push_back(r);
    return out;
  };
  EXPECT_TRUE(frames_of().empty());
  paint(f, {.value = 0.5f, .colour = std::nullopt, .focused = true});
  const auto frames = frames_of();
  ASSERT_EQ(frames.size(), 1u);
  // The frame is the knob's rect drawn in by one point on each side: 10 to 130 becomes 11 to 129.
  EXPECT_EQ(frames[0].rect, (ui::Rect{{11.0f, 11.0f}, {129.0f, 149.0f}}));
  EXPECT_EQ(frames[0].stroke, (ui::Stroke{1.5f, theme.accent}));
  paint(f, {.value = 0.5f, .focused = true});  // the tick look has none
  EXPECT_TRUE(frames_of().empty());
}

TEST(StudioKnob, TitleReadoutAndCustomFace) {
  StudioFrame f({200.0f, 200.0f});
  const Theme theme = f.theme();
  std::string slot = "old";
  // The slot is written only when the title doesn't fit, and it isn't cleared otherwise. A caller
  // that reuses a string must reset it or it will keep an earlier title.
  paint(f, {.title = "Drive"}, &slot);
  EXPECT_EQ(slot, "old");  // fits: untouched
  paint(f, {.title = "Harmonic saturation drive", .text_width = 60.0f}, &slot);
  EXPECT_EQ(slot, "Harmonic saturation drive");
  slot = "old";
  paint(f, {.title = ""}, &slot);
  EXPECT_EQ(slot, "old");
  EXPECT_EQ(f.strings(), std::vector<std::string>{"4.2 dB"});

  // The readout: centred 7 points above the bottom, coloured by state.
  struct Case {
    std::optional<Color32> colour;
    bool hovered, dragged;
    Color32 expected;
  };
  // Hovering recolours the readout only when the knob has a colour; without one, only dragging
  // does, and then in the theme's accent text colour.
  const Case cases[] = {{kKnob, false, false, theme.text},     {kKnob, true, false, kKnob},
                        {kKnob, false, true, kKnob},           {std::nullopt, true, false, theme.text},
                        {std::nullopt, false, true, theme.accent_text}};
  for (const Case& c : cases) {
    // The empty title leaves the readout as the only text, so texts[0] is certain to be it.
    paint(f, {.colour = c.colour, .hovered = c.hovered, .dragged = c.dragged, .title = ""});
    const auto texts = f.texts();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].colour, c.expected);
    // The rect ends at 150, so the centre is at 150 - 7 = 143.
    EXPECT_NEAR(texts[0].pos.y + texts[0].size.y / 2.0f, 143.0f, 1e-3f);
  }

  // A caller's face replaces the dial; title and readout stay, no focus frame.
  KnobFaceState seen;
  int calls = 0;
  const KnobFace face = [&](const ui::Painter& p, const KnobFaceState& s) {
    seen = s;
    ++calls;
    p.circle(s.face_rect.center(), 5.0f, kKnob, ui::Stroke{});
  };
  paint(f, {.value = 0.7f, .origin = 0.2f, .show_origin = true, .colour = std::nullopt, .focused = true},
        nullptr, face);
  EXPECT_EQ(calls, 1);
  // Only the focus flag was set, so focus alone is enough for the face to be told it is
  // highlighted.
  EXPECT_TRUE(seen.highlighted);
  EXPECT_FALSE(seen.dragged);
  EXPECT_FLOAT_EQ(seen.value, 0.7f);
  EXPECT_FLOAT_EQ(seen.origin, 0.2f);
  // The face starts 2 points below the title band, at 10 + 20 + 2 = 32, and is as high as the
  // diameter of 80. It spans the full width and isn't cut to a square.
  EXPECT_EQ(seen.face_rect, (ui::Rect{{10.0f, 32.0f}, {130.0f, 112.0f}}));
  // The single circle is the one the face itself drew, so nothing of the built-in dial is left
  // beneath it.
  EXPECT_EQ(f.shapes_of<ui::CircleShape>().size(), 1u);
  EXPECT_TRUE(f.shapes_of<ui::RectShape>().empty());
  EXPECT_EQ(f.strings(), (std::vector<std::string>{"Drive", "4.2 dB"}));

  // A value that isn't a number suppresses the whole knob, title and readout included.
  paint(f, {.value = std::numeric_limits<float>::quiet_NaN()});
  EXPECT_TRUE(f.shapes().empty());
}

}  // namespace
}  // namespace ostrel::studio
