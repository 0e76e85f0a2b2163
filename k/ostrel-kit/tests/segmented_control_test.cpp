// The segmented control: segment widths (exact with the fixed-advance test font), clicks,
// keyboard stepping over enabled segments, focus after a mouse click, its looks and its
// accessibility nodes.

#include "ostrel/components/segmented_control.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "ostrel/primitives/color.h"
#include "ostrel/primitives/surface.h"
#include "support/kit_harness.h"

namespace ostrel {
namespace {

using testing::KitHarness;
using ui::Color32;

// One, Two, Three at 12 points: 18, 18 and 30 wide, so natural widths 40, 40 and 52.
const std::vector<Segment> kThree = {{"One"}, {"Two"}, {"Three"}};

// Shows the control for one pass at the root with the first segment selected, then looks up each
// segment's widget by id. The id is built as root plus the control's id source, so the control
// must not be nested in another scope here.
std::vector<float> segment_widths(KitHarness& k, const SegmentedControl& control,
                                  const std::vector<Segment>& segments, ui::Rect* track = nullptr) {
  std::size_t selected = 0;
  ui::Response r;
  k.step([&](ui::Ui& ui) { r = control.show(ui, selected, segments); });
  if (track) *track = r.rect;
  const ui::Id id = ui::Id::from("root").with(control.id_source());
  std::vector<float> widths;
  for (std::size_t i = 0; i < segments.size(); ++i) {
    const auto rec = k.h.widget(SegmentedControl::segment_id(id, i));
    // A missing widget becomes -1, so the result keeps one entry per segment and a segment that
    // was not laid out fails the comparison instead of shifting the rest.
    widths.push_back(rec ? rec->rect.width() : -1.0f);
  }
  return widths;
}

// The track takes 4 points beyond its segments: 40 + 40 + 52 + 4 = 136. Extra room is shared in
// proportion to the natural widths: 268 - 4 = 264 is twice 132, hence 80, 80 and 104. The flat
// look shares equally only if the widest label still fits: 198 / 3 = 66 covers 52, while 132 / 3 =
// 44 does not.
TEST(SegmentedControl, WidthsFollowTheLabelsOrAreEqualWhenFlatAndRoomy) {
  struct Case {
    const char* what;
    bool flat;
    // Unset means that width() is not called at all, which differs from the NaN row, where it is
    // called and must have no effect.
    std::optional<float> width;
    // The width of the whole track. The request for 1000 is cut to the 400 points of the ui, and a
    // negative one counts as zero, leaving just the track's own 4 points.
    float total;
    std::vector<float> widths;
  } cases[] = {
      {"natural", false, std::nullopt, 136, {40, 40, 52}},
      {"wider, in proportion", false, 268, 268, {80, 80, 104}},
      {"flat and roomy: equal", true, 202, 202, {66, 66, 66}},
      {"flat but tight: in proportion", true, std::nullopt, 136, {40, 40, 52}},
      {"wider than the ui",
       false,
       1000,
       400,
       {396 * 40 / 132.0f, 396 * 40 / 132.0f, 396 * 52 / 132.0f}},
      {"negative width", false, -10, 4, {0, 0, 0}},
      {"NaN width ignored", false, std::numeric_limits<float>::quiet_NaN(), 136, {40, 40, 52}},
  };
  for (const Case& c : cases) {
    KitHarness k;
    k.set_flat(c.flat);
    SegmentedControl control("view");
    if (c.width) control.width(*c.width);
    ui::Rect track;
    const auto widths = segment_widths(k, control, kThree, &track);
    EXPECT_FLOAT_EQ(track.width(), c.total) << c.what;
    EXPECT_FLOAT_EQ(track.height(), 24.0f);
    ASSERT_EQ(widths.size(), 3u);
    // The shares of 396 points are not exact in binary, so they are compared with a small
    // tolerance.
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(widths[i], c.widths[i], 1e-3f) << c.what << " " << i;
  }
  // An icon adds 16 points of natural width.
  KitHarness k;
  ui::Rect track;
  segment_widths(k, SegmentedControl("icons"), {{"One", Icon::Play}, {"Two"}}, &track);
  EXPECT_FLOAT_EQ(track.width(), 56 + 40 + 4);
}

// Four segments with B, at index 1, disabled. The selection and the change count carry over from
// frame to frame, so a test can tell one change from a repeated one. The id must be built from the
// same "picker" the control was given, or the segment lookups find nothing.
class SegmentedTest : public ::testing::Test {
 protected:
  KitHarness k;
  std::vector<Segment> segments = {{"A"}, {"B", Icon::None, false}, {"C"}, {"D"}};
  std::size_t selected = 0;
  ui::Response r;
  int changes = 0;
  SegmentedControl control = SegmentedControl("picker");
  const ui::Id id = ui::Id::from("root").with("picker");

  void frame() {
    k.step([&](ui::Ui& ui) {
      r = control.show(ui, selected, segments);
      if (r.changed) ++changes;
    });
  }
  ui::Id seg(std::size_t i) const { return SegmentedControl::segment_id(id, i); }
  // The request is made between passes and the frame after it lets the control see the focus.
  void focus(std::size_t i) {
    k.h.ctx().request_focus(seg(i));
    frame();
  }
  void press(ui::Key key, ui::Modifiers m = {}) {
    k.h.key_press(key, m);
    frame();
  }
  // Needs a frame that has laid segment i out, since the lookup is dereferenced without a check;
  // SetUp runs the first one.
  ui::Vec2 centre(std::size_t i) { return k.h.widget(seg(i))->rect.center(); }
  // Knows a focus ring only by its stroke width of 1.5, a value a float holds exactly, so == is
  // enough. Another outline drawn at that width would be counted as well.
  std::size_t focus_rings() {
    std::size_t n = 0;
    for (const auto& s : k.shapes_of<ui::RectShape>()) n += s.stroke.width == 1.5f ? 1 : 0;
    return n;
  }
  void SetUp() override {
    // Without animation, colours and positions have their final values in the first frame, which
    // the tests of the looks compare exactly.
    k.settings.reduced_motion = true;
    frame();
  }
};

TEST_F(SegmentedTest, ArrowsStepThroughEnabledSegmentsAndWrap) {
  focus(0);
  ASSERT_EQ(k.h.focused(), seg(0));
  // The rows run in sequence on one control, so each starts from the selection and count the row
  // above left. With B disabled the keys go round 0, 2, 3: left from 0 gives 3, right from 3 gives
  // 0, and right again gives 2.
  struct Step {
    ui::Key key;
    ui::Modifiers mods;
    std::size_t selected;
    int changes;
  } steps[] = {
      {ui::Key::arrow_left, {}, 3, 1},   // first enabled to the last enabled
      {ui::Key::arrow_right, {}, 0, 2},  // and round again
      {ui::Key::arrow_right, {}, 2, 3},  // B is disabled: skipped
      {ui::Key::arrow_right, ui::Modifiers::shift_only(), 3, 4},    // Shift is ignored
      {ui::Key::arrow_right, ui::Modifiers::command_only(), 3, 4},  // Ctrl is not
      {ui::Key::home, {}, 0, 5},
      {ui::Key::home, {}, 0, 5},  // already there: no change
      {ui::Key::end, {}, 3, 6},
  };
  for (const Step& s : steps) {
    press(s.key, s.mods);
    frame();  // the focus follows in the next pass
    EXPECT_EQ(selected, s.selected) << int(s.key);
    EXPECT_EQ(changes, s.changes) << int(s.key);
    EXPECT_EQ(k.h.focused(), seg(selected)) << int(s.key);
  }
}

TEST_F(SegmentedTest, WithoutFocusOrSegmentsKeysDoNothing) {
  press(ui::Key::arrow_right);
  EXPECT_EQ(selected, 0u);
  EXPECT_EQ(changes, 0);
  segments.clear();
  frame();
  // Without segments only the track's own 4 points remain.
  EXPECT_FLOAT_EQ(r.rect.width(), 4.0f);
  // There is no segment left to focus, so the control's own id gets the focus; stepping through an
  // empty list must still leave the selection and the count alone.
  k.h.ctx().request_focus(id);
  frame();
  press(ui::Key::arrow_left);
  press(ui::Key::end);
  EXPECT_EQ(selected, 0u);
  EXPECT_EQ(changes, 0);
}

TEST_F(SegmentedTest, ClickingSelectsOnceAndLeavesNoRingUnlessAsked) {
  k.h.click_at(centre(0));
  frame();
  EXPECT_EQ(changes, 0);  // already selected
  k.h.click_at(centre(2));
  frame();
  EXPECT_EQ(selected, 2u);
  EXPECT_EQ(changes, 1);
  // One more frame before looking at the focus, so that a focus taken by the click would show up,
  // along with its ring.
  frame();
  EXPECT_EQ(k.h.focused(), std::nullopt);
  EXPECT_EQ(focus_rings(), 0u);
  k.h.click_at(centre(1));  // disabled
  frame();
  EXPECT_EQ(selected, 2u);

  control.focus_on_click(true);
  k.h.click_at(centre(3));
  frame();
  frame();
  EXPECT_EQ(selected, 3u);
  EXPECT_EQ(k.h.focused(), seg(3));
  EXPECT_EQ(focus_rings(), 1u);
  // Keyboard activation of the focused segment keeps the focus and takes the keys.
  press(ui::Key::arrow_left);
  // Segment 2 is already selected after the arrow key, so neither key can change the selection;
  // what matters is that both are used up.
  k.h.key_press(ui::Key::space);
  k.h.key_press(ui::Key::enter);
  // Starts as true so that the check fails if the pass never gets to the line that reads the keys.
  // That line comes after show in the same pass, where only keys the control left over are still
  // seen.
  bool later_saw_key = true;
  k.step([&](ui::Ui& ui) {
    r = control.show(ui, selected, segments);
    later_saw_key = ui.ctx().input().key_pressed(ui::Key::space) ||
                    ui.ctx().input().key_pressed(ui::Key::enter);
  });
  EXPECT_EQ(selected, 2u);
  EXPECT_FALSE(later_saw_key);
  EXPECT_EQ(k.h.focused(), seg(2));
}

TEST_F(SegmentedTest, DefaultLookRaisesTheSelectedSegmentOnAPill) {
  const Theme theme = k.theme();
  // The indices below rely on painting order: track fill, track outline, then the pill, which has
  // to cover the selected segment exactly.
  const auto rects = k.shapes_of<ui::RectShape>();
  // Track fill and outline, then the selected pill.
  ASSERT_EQ(rects.size(), 3u);
  EXPECT_EQ(rects[0].fill, mix_colors(theme.background, theme.surface, 0.45f));
  EXPECT_EQ(rects[1].stroke.color, mix_colors(theme.border, theme.text_muted, 0.12f));
  EXPECT_EQ(rects[0].corner_radius, ui::CornerRadius::same(5));
  EXPECT_EQ(rects[2].fill, theme.raised);
  EXPECT_EQ(rects[2].rect, k.h.widget(seg(0))->rect);
  const auto shadows = k.clipped_of<ui::ShadowShape>();
  ASSERT_EQ(shadows.size(), 1u);
  EXPECT_EQ(std::get<ui::ShadowShape>(shadows[0].shape).shadow, elevation_shadow(false, 0));
  // The pill's shadow is clipped to the track, so it cannot spill onto what lies around the
  // control.
  EXPECT_EQ(shadows[0].clip_rect, r.rect);
  // Labels: the selected one in text, the others muted, the disabled one faded.
  const auto texts = k.clipped_of<ui::TextShape>();
  ASSERT_EQ(texts.size(), 4u);
  EXPECT_EQ(std::get<ui::TextShape>(texts[0].shape).override_color, theme.text);
  EXPECT_EQ(std::get<ui::TextShape>(texts[2].shape).override_color, theme.text_muted);
  EXPECT_FLOAT_EQ(texts[1].opacity, 0.45f);
  EXPECT_FLOAT_EQ(texts[2].opacity, 1.0f);
  // No selection: no pill.
  selected = 99;
  frame();
  EXPECT_EQ(k.shapes_of<ui::RectShape>().size(), 2u);
}

TEST_F(SegmentedTest, FlatLookFillsTheSelectedAndHoveredSegments) {
  k.set_flat(true);
  // The pointer moves before the frame so that this pass already counts C as hovered. The centre
  // comes from the frame SetUp drew in the default look.
  k.h.move_to(centre(2));
  frame();
  const Theme theme = k.theme();
  const auto rects = k.shapes_of<ui::RectShape>();
  ASSERT_EQ(rects.size(), 3u);  // track, selected A, hovered C
  EXPECT_EQ(rects[0].fill, mix_colors(theme.surface, theme.text, 0.055f));
  // The flat track has no outline, so three rects here mean something else than in the default
  // look: the third is the hovered segment.
  EXPECT_TRUE(rects[0].stroke.is_empty());
  EXPECT_EQ(rects[1].fill, theme.raised);
  EXPECT_EQ(rects[2].fill, theme.hover);
  const auto texts = k.shapes_of<ui::TextShape>();
  // The selected label takes the accent's text colour here, where the default look uses plain
  // text. Hovering lifts C from muted to plain text, while D stays muted.
  EXPECT_EQ(texts[0].override_color, theme.accent_text);
  EXPECT_EQ(texts[2].override_color, theme.text);
  EXPECT_EQ(texts[3].override_color, theme.text_muted);
}

TEST_F(SegmentedTest, IconAndLabelAreCentredAndLongLabelsElided) {
  segments = {{"Waveform", Icon::Play}, {"Spectrum"}};
  // At 6 points a letter plus 22 of padding, and 16 for the icon, the natural widths are 86 and
  // 70. The 116 points inside the track give about 64 and 52, too little for two 48-point labels
  // with their surroundings, so both end in an ellipsis.
  control.width(120);
  frame();
  const auto texts = k.shapes_of<ui::TextShape>();
  ASSERT_EQ(texts.size(), 2u);
  for (const auto& t : texts) EXPECT_TRUE(t.galley->text.ends_with("…")) << t.galley->text;
  // Room for the label: the segment's width less the icon's 13.5 + 6 and 8.
  const ui::Rect first = k.h.widget(seg(0))->rect;
  EXPECT_LE(texts[0].galley->size.x, first.width() - 19.5f - 8.0f + 0.5f);
  // Icon, gap and label are centred as one group, so the label starts 19.5 points after the
  // group's left edge and not at the segment's centre less half the label.
  const float group = 19.5f + texts[0].galley->size.x;
  EXPECT_FLOAT_EQ(texts[0].pos.x, first.center().x - group / 2 + 19.5f);
}

TEST_F(SegmentedTest, SegmentsAreRadioButtons) {
  // SetUp's frame ran before accessibility was switched on, so another frame is needed to build
  // the nodes.
  k.h.ctx().enable_accessibility(true);
  frame();
  for (std::size_t i = 0; i < segments.size(); ++i) {
    const ui::AccessNode* node = k.h.access_node(seg(i));
    ASSERT_TRUE(node) << i;
    EXPECT_EQ(node->role, ui::Role::radio_button);
    EXPECT_EQ(node->label, std::optional<std::string>(segments[i].label));
    EXPECT_EQ(node->selected, std::optional<bool>(i == 0));
    // The disabled B keeps its node and is reported as disabled, instead of being left out.
    EXPECT_EQ(node->enabled, i != 1);
  }
}

}  // namespace
}  // namespace ostrel
