// The mixer channel strip: size rules, the fader's drags, clicks and keys, the meter's
// lit segments (probe pixels), the toggle row and the inactive look.

#include <gtest/gtest.h>

#include <cmath>

#include "ostrel/primitives/color.h"
#include "ostrel/studio/mixer_strip/widget.h"
#include "ostrel/theme/theme.h"
#include "support/studio_frame.h"
#include "ui/shapes.h"

namespace ostrel::studio {
namespace {

using testing::StudioFrame;
constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
const ui::Modifiers kShift{false, false, true, false, false};

// Each axis is treated by itself: a size below 46 x 108 is raised to that floor, and one that is
// not a number falls back to it without touching the other axis.
TEST(MixerStripBuilders, MinimumSizeAndLevelRules) {
  float v = 0.5f;
  const ui::Id id = ui::Id::from("strip");
  struct Case {
    float w, h, width, height;
  } cases[] = {
      {20.0f, 50.0f, 46.0f, 108.0f}, {kNan, 200.0f, 46.0f, 200.0f}, {90.0f, kNan, 90.0f, 108.0f}};
  for (const Case& c : cases) {
    MixerStrip s(id, "Bass", v);
    s.min_size(c.w, c.h);
    EXPECT_EQ(s.min_width(), c.width);
    EXPECT_EQ(s.min_height(), c.height);
  }
  MixerStrip s(id, "Bass", v);
  // A level above the range is clamped to 1.
  EXPECT_EQ(s.level(1.5f).level(), 1.0f);
  // A level that is not a number is ignored, so the 0.25 set just before stays.
  EXPECT_EQ(s.level(0.25f).level(kNan).level(), 0.25f);
}

// A bare fader cell 114 points high (a 100-point track from y 107 to 207) over 0..1.
struct FaderRig {
  explicit FaderRig(float start, float default_value = 0.5f)
      : value(start), range{0.0f, 1.0f, default_value} {}
  // Runs one frame of the fader. The flags start empty each time, so they report that frame alone,
  // while the ids stay the same so that focus and a drag carry over from frame to frame.
  MixerStripResponse frame() {
    MixerStripResponse flags;
    f.step([&](ui::Ui& ui) {
      const ui::Rect cell{{0, 100}, {40, 214}};
      const ui::Response r = ui.interact(cell, ui.make_id("fader"), ui::Sense::click_and_drag());
      // The track leaves 7 points free at both ends of the cell. Over 0..1 a point is worth 0.01,
      // so y stands for (207 - y) / 100, and the handle's rectangle is given relative to its
      // position.
      fader_interact(ui, r, {{0, 107}, {40, 207}}, {{-17, -6}, {5, 6}}, ui.make_id("anchor"), value,
                     range, "Gain", flags);
    });
    return flags;
  }
  // Presses at y, moves by dy in ten steps, releases.
  void drag(float y, float dy) {
    f.h.move_to({20.0f, y});
    f.h.press();
    // The press gets a frame of its own before any movement, so the fader sees where the drag
    // began.
    frame();
    for (int i = 1; i <= 10; ++i) {
      f.h.move_to({20.0f, y + dy * static_cast<float>(i) / 10.0f});
      frame();
    }
    f.h.release();
    frame();
  }
  // Kept for the life of the rig, since the pointer, focus and drag state must outlast a single
  // frame.
  StudioFrame f{{200.0f, 300.0f}};
  float value;
  FaderRange range;
};

TEST(FaderInteract, DragsFromTheHandleKeepTheValueAndFromTheTrackJumpFirst) {
  // At 0.5 the handle is at y 157, and y 187 is the track at 0.2. With Shift, 100 points up add
  // 1.0 / 5 = 0.2, and 10 points add 0.02 to the kept value.
  struct Case {
    float start;
    float press_y;
    float dy;
    bool shift;
    float expected;
  } cases[] = {
      {0.5f, 157.0f, -100.0f, true, 0.7f},   // a fifth of the speed
      {0.5f, 157.0f, -30.0f, false, 0.8f},   // from the handle: continuous
      {0.5f, 187.0f, -10.0f, false, 0.3f},   // the track at 0.2, then 0.1 up
      {0.5f, 187.0f, -10.0f, true, 0.52f},   // Shift keeps the value even off the handle
      {0.5f, 157.0f, -300.0f, false, 1.0f},  // clamped at the top
  };
  for (const Case& c : cases) {
    FaderRig rig(c.start);
    // Shows the fader once before any input arrives.
    rig.frame();
    if (c.shift) rig.f.h.set_modifiers(kShift);
    rig.drag(c.press_y, c.dy);
    EXPECT_NEAR(rig.value, c.expected, 1e-6f) << c.press_y << " " << c.dy;
  }
}

TEST(FaderInteract, DoubleClickAndBackspaceRestoreTheDefaultAndArrowsStep) {
  {
    FaderRig rig(0.9f, 1.7f);  // the default is clamped into the range
    rig.frame();
    // y 117 is the handle's place at 0.9, so the first click leaves the value alone and the change
    // comes from the second.
    rig.f.h.click_at({20.0f, 117.0f});
    rig.frame();
    rig.f.h.click_at({20.0f, 117.0f});
    const MixerStripResponse r = rig.frame();
    EXPECT_EQ(rig.value, 1.0f);
    EXPECT_TRUE(r.changed);
  }
  // An arrow steps by 0.05, or by 0.01 with Shift. A value that is not a number is first replaced
  // by the default, so arrow up gives 0.5 + 0.05.
  struct Case {
    float start;
    ui::Key key;
    ui::Modifiers mods;
    float expected;
    bool changed;
  } cases[] = {
      {0.9f, ui::Key::backspace, {}, 0.5f, true},
      {0.5f, ui::Key::arrow_up, {}, 0.55f, true},
      {0.5f, ui::Key::arrow_down, kShift, 0.49f, true},
      {kNan, ui::Key::arrow_up, {}, 0.55f, true},   // not a number: the default
      {0.5f, ui::Key::backspace, {}, 0.5f, false},  // already there: not rewritten
  };
  for (const Case& c : cases) {
    FaderRig rig(0.5f);
    rig.frame();
    rig.f.h.click_at({20.0f, 157.0f});  // on the handle: focus, value kept
    rig.frame();
    // Set after the click: with 0.9 in place beforehand, a click at y 157 would hit the track and
    // move the value to 0.5.
    rig.value = c.start;
    rig.f.h.key_press(c.key, c.mods);
    const MixerStripResponse r = rig.frame();
    EXPECT_NEAR(rig.value, c.expected, 1e-6f) << static_cast<int>(c.key);
    EXPECT_EQ(r.changed, c.changed) << static_cast<int>(c.key);
  }
}

TEST(FaderInteract, AnEmptyOrNonFiniteRangeDoesNotReact) {
  // An empty range, a reversed one and one with an end that is not a number.
  for (FaderRange range :
       {FaderRange{1.0f, 1.0f, 1.0f}, FaderRange{1.0f, 0.0f, 0.5f}, FaderRange{0.0f, kNan, 0.5f}}) {
    FaderRig rig(0.5f);
    rig.range = range;
    rig.frame();
    // The same drag gives 0.3 over 0..1, so an unchanged 0.5 shows that the fader ignored it.
    rig.drag(187.0f, -10.0f);
    EXPECT_EQ(rig.value, 0.5f);
  }
}

TEST(PaintFader, LevelLightsSegmentsFromTheBottomWithTheTopTwoInDanger) {
  // The cell 44 x 134: meter column at x 31, track 7..127, segments 8.625 points high.
  struct Case {
    float level;
    bool active;
    int lit;
  } cases[] = {{0.9f, true, 11}, {1.0f, true, 12}, {0.0f, true, 0}, {0.9f, false, 0}};
  // Twelve segments share the level: 0.9 * 12 = 10.8 lights 11, of which the eleventh is in
  // danger. An inactive fader lights none, whatever its level.
  for (const Case& c : cases) {
    StudioFrame f({100.0f, 150.0f});
    const Theme t = f.theme();
    const ui::Color32 colour = ui::Color32::from_rgb(40, 160, 220);
    f.step([&](ui::Ui& ui) {
      paint_fader(ui.painter(), {{0, 0}, {44, 134}},
                  {0.5f, {0.0f, 1.0f, 0.5f}, c.level, colour, c.active}, t);
    });
    const auto pixels = f.probe();
    // The unlit colour is worked out from the theme in two mixes, so the test follows the theme's
    // own colours.
    const ui::Color32 track = mix_colors(t.background, t.text, 0.1f);
    const ui::Color32 unlit = mix_colors(track, t.border, 0.35f);
    // Eleven gaps of 1.5 take 16.5 of the 120 points, which leaves 103.5 / 12 = 8.625 for each
    // segment.
    const float q = (120.0f - 16.5f) / 12.0f;
    for (int i = 0; i < 12; ++i) {
      // Counts from the bottom: segment 0 has its centre at 127 - 8.625 + 4.3125 = 122.69, segment
      // 11 at 11.31. The cast then drops the fraction, giving rows 122 and 11.
      const float centre =
          127.0f - static_cast<float>(i + 1) * q - 1.5f * static_cast<float>(i) + q * 0.5f;
      const auto px = pixels.at(30, static_cast<std::uint32_t>(centre));
      // Being lit is decided first, so the top two segments take the danger colour only when the
      // level reaches them.
      const ui::Color32 want = i >= c.lit ? unlit : (i >= 10 ? t.danger : colour);
      EXPECT_NEAR(px[0], want.r, 1) << "segment " << i << " level " << c.level;
      EXPECT_NEAR(px[1], want.g, 1) << "segment " << i << " level " << c.level;
      EXPECT_NEAR(px[2], want.b, 1) << "segment " << i << " level " << c.level;
    }
  }
}

// Shows a strip at the top-left and returns its response.
MixerStripResponse show(StudioFrame& f, const MixerStrip& strip) {
  MixerStripResponse r;
  f.step([&](ui::Ui& ui) { r = strip.show(ui); });
  return r;
}

std::vector<const ui::AccessNode*> toggles(StudioFrame& f,
                                           std::initializer_list<const char*> labels) {
  // A label that is not in the frame gives a null entry, which the caller has to check.
  std::vector<const ui::AccessNode*> out;
  for (const char* l : labels) out.push_back(f.h.access_node_by_label(l));
  return out;
}

TEST(MixerStrip, ToggleRowSharesTheContentWidth) {
  // 116 less 16 of padding leaves 100; two gaps of 4 and three equal toggles make 92 / 3 = 30.67
  // each. A width of 20 is raised to 46, leaving 30, where a third would be 7.33, so the least
  // toggle width of 18 applies.
  struct Case {
    float min_width;
    float item;
  } cases[] = {{100.0f + 16.0f, (100.0f - 8.0f) / 3.0f}, {20.0f, 18.0f}};
  for (const Case& c : cases) {
    StudioFrame f;
    float v = 0.5f;
    MixerStrip strip(ui::Id::from("s"), "Keys", v);
    strip.min_size(c.min_width, 240.0f).solo(false).mute(false).extra("FX");
    show(f, strip);
    for (const ui::AccessNode* n : toggles(f, {"S", "M", "FX"})) {
      ASSERT_NE(n, nullptr);
      EXPECT_NEAR(n->bounds.width(), c.item, 1e-3f);
      EXPECT_FLOAT_EQ(n->bounds.height(), 22.0f);
    }
  }
}

TEST(MixerStrip, ClicksReportTheirToggleAndACustomToggleReplacesTheRow) {
  StudioFrame f;
  float v = 0.5f;
  MixerStrip strip(ui::Id::from("s"), "Keys", v);
  strip.min_size(116.0f, 240.0f).solo(false).mute(true).extra("FX");
  // The toggles need a shown frame before their bounds can be looked up and clicked.
  show(f, strip);
  for (const char* label : {"S", "M", "FX"}) {
    const ui::AccessNode* n = f.h.access_node_by_label(label);
    ASSERT_NE(n, nullptr);
    f.h.click_at(n->bounds.center());
    const MixerStripResponse r = show(f, strip);
    EXPECT_EQ(r.solo_clicked, std::string_view(label) == "S");
    EXPECT_EQ(r.mute_clicked, std::string_view(label) == "M");  // a muted strip can be unmuted
    EXPECT_EQ(r.extra_clicked, std::string_view(label) == "FX");
    // A frame without input separates the clicks, so each label starts from a strip at rest.
    show(f, strip);
  }
  // M was clicked and is still selected: the strip only reports the click, and the caller has to
  // change the state.
  EXPECT_EQ(f.h.access_node_by_label("M")->selected, std::optional<bool>(true));

  MixerStrip custom(ui::Id::from("c"), "Bus", v);
  // Solo is set as well, yet the custom toggle takes the whole row: no S is left, and Listen gets
  // the full 100 points.
  custom.min_size(116.0f, 240.0f).solo(false).custom("Listen", true);
  show(f, custom);
  EXPECT_EQ(f.h.access_node_by_label("S"), nullptr);
  const ui::AccessNode* listen = f.h.access_node_by_label("Listen");
  ASSERT_NE(listen, nullptr);
  EXPECT_NEAR(listen->bounds.width(), 100.0f, 1e-3f);
  f.h.click_at(listen->bounds.center());
  EXPECT_TRUE(show(f, custom).custom_clicked);
}

TEST(MixerStrip, SoloBorderMutedLookAndTheFaderStillReacts) {
  StudioFrame f;
  const Theme t = f.theme();
  float v = 0.5f;
  MixerStrip strip(ui::Id::from("s"), "Keys", v);
  // At full level an active meter would light its danger segments, so finding none below is a
  // result of the mute.
  strip.min_size(80.0f, 260.0f).solo(true).mute(true).level(1.0f);
  show(f, strip);
  bool warning_border = false;
  for (const auto& r : f.shapes_of<ui::RectShape>())
    warning_border |= r.stroke.color == t.warning && r.stroke.width == 1.0f;
  EXPECT_TRUE(warning_border);
  // Muted: no lit meter segment in the strip colour or danger.
  for (const auto& r : f.shapes_of<ui::RectShape>())
    if (r.rect.width() < 4.0f) { EXPECT_NE(r.fill, t.danger); }  // the meter's segments
  const ui::AccessNode* fader = f.h.access_node_by_label("Keys");
  ASSERT_NE(fader, nullptr);
  EXPECT_EQ(fader->role, ui::Role::slider);
  // Turns the value 0.2 into a point: up from the bottom by the 7-point inset, then by 0.2 of the
  // track, which is the height less both insets. This is off the handle at 0.5, so the value jumps
  // there.
  f.h.click_at({fader->bounds.center().x,
                fader->bounds.max.y - 7.0f - 0.2f * (fader->bounds.height() - 14.0f)});
  const MixerStripResponse r = show(f, strip);
  EXPECT_TRUE(r.changed);
  // The strip writes through to v, which therefore has to outlive it.
  EXPECT_NEAR(v, 0.2f, 1e-6f);
  // The text is read from a frame that begins with v already at 0.2.
  show(f, strip);
  const auto strings = f.strings();
  EXPECT_NE(std::find(strings.begin(), strings.end(), "20%"), strings.end());
}

}  // namespace
}  // namespace ostrel::studio
