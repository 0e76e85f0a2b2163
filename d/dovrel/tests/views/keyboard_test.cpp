// The 88-key monitor: which keys light, the key geometry and split marker, hits, and
// the painted strip with its click.

#include "views/score/keyboard.h"

#include <gtest/gtest.h>

#include "ostrel/fonts/fonts.h"
#include "support/frame_pixels.h"
#include "ui/harness.h"
#include "ui/text_engine.h"
#include "views/workspace/theme.h"
#include "workspace_fixture.h"

namespace dovrel {
namespace {

// Sets the four fields the monitor tests need; every other field of the note keeps its default.
Note note(std::uint64_t start, std::uint64_t end, std::uint8_t pitch, Hand hand) {
  Note n;
  n.start = start;
  n.end = end;
  n.pitch = pitch;
  n.hand = hand;
  return n;
}

// The rows read KeyState as left hand, right hand, selected. A selected note also lights its hand
// while the playhead is elsewhere, hence {true, false, true} for the left-hand C3. A note sounds
// from its start tick up to, but not at, its end tick: C4 lights at 960 and is dark at 1920.
TEST(KeyboardMonitor, LightsSoundingAndSelectedNotesByHand) {
  Project p("keys");
  const std::uint64_t a = p.push_note(note(960, 1920, 60, Hand::Right));
  const std::uint64_t b = p.push_note(note(0, 480, 48, Hand::Left));
  // An index that wrapped at 128 would put this pitch on key 72 (200 - 128). It shares the ticks
  // of the C4 note, so a wrapped key would light in the rows at 960 and 1000.
  p.push_note(note(960, 1920, 200, Hand::Right));  // off the table
  const struct {
    const char* name;
    std::uint64_t tick;
    ostrel::studio::NoteIdSet selection;
    KeyState c4, c3;
  } cases[] = {
      {"at the start tick", 960, {}, {false, true, false}, {}},
      {"at the end tick", 1920, {}, {}, {}},
      {"selected outside the playhead", 1920, {b}, {}, {true, false, true}},
      {"sounding and selected", 1000, {a}, {false, true, true}, {}},
      {"left hand sounding", 0, {}, {}, {true, false, false}},
  };
  for (const auto& c : cases) {
    const KeyStates keys = key_states(p, c.tick, c.selection);
    EXPECT_EQ(keys[60], c.c4) << c.name;
    EXPECT_EQ(keys[48], c.c3) << c.name;
    EXPECT_EQ(keys[200 % 128], KeyState{}) << c.name;
  }
}

TEST(KeyboardMonitor, KeysSplitMarkerAndHits) {
  // 52 white keys of 20 points each, starting at x = 3, so white key i begins at 3 + 20 * i.
  const ui::Rect area{{3, 3}, {3 + 52 * 20, 41}};
  const KeyboardLayout l = keyboard_layout(area, 60);
  ASSERT_EQ(l.white.size(), 52u);
  ASSERT_EQ(l.black.size(), 36u);
  EXPECT_EQ(l.white.front().note, 21);
  EXPECT_EQ(l.white.back().note, 108);
  // C4 is the 24th white key (A0 B0, then seven per octave from C1).
  const KeyRect c4 = l.white[23];
  EXPECT_EQ(c4.note, 60);
  EXPECT_FLOAT_EQ(c4.rect.min.x, 3 + 23 * 20);
  EXPECT_FLOAT_EQ(*l.split_x, c4.rect.min.x);
  const struct {
    std::uint8_t split;
    std::optional<float> x;
  } splits[] = {
      {61, 3 + 24 * 20 - 0.62f * 20 / 2}, {21, 3.0f}, {20, std::nullopt}, {109, std::nullopt}};
  // A black key is 0.62 of a white key wide and centred on the border of two white ones. For C♯4
  // that border is 3 + 24 * 20 = 483, and half the key is 6.2, so its marker stands at 476.8.
  // Pitches 20 and 109 lie just outside A0 to C8 and get no marker.
  for (const auto& s : splits) {
    const auto got = keyboard_layout(area, s.split).split_x;
    ASSERT_EQ(got.has_value(), s.x.has_value()) << int(s.split);
    if (got) { EXPECT_FLOAT_EQ(*got, *s.x) << int(s.split); }
  }
  // On the edge shared by C♯4 and C4 the black key wins; below it the white key.
  const KeyRect cs4 = l.black[16];
  // Index 16 follows from one black key in the bottom octave (A♯0) and five in each of the three
  // octaves from C1 up to C4.
  ASSERT_EQ(cs4.note, 61);
  // x = 476.8 also falls inside C4's 463 to 483, so both rects hold the point. At y = 40 the black
  // key has ended, while the area still reaches to 41.
  EXPECT_EQ(key_at_point({cs4.rect.min.x, 10}, l.black, l.white), 61);
  EXPECT_EQ(key_at_point({cs4.rect.min.x, 40}, l.black, l.white), 60);
  EXPECT_EQ(key_at_point({1, 10}, l.black, l.white), std::nullopt);

  // Away from the edges the badges start 27 left and 3 right of the marker: 473 and 503 for 500.
  // Near an edge they are clamped: a marker at 8 would put the left badge at -19, so it stops 2
  // inside the area, and the right one stops 26 short of the far edge.
  const BadgePlaces low = hand_badge_places(area.min.x + 5, area);
  EXPECT_FLOAT_EQ(low.left_x, area.min.x + 2);
  const BadgePlaces high = hand_badge_places(area.max.x - 5, area);
  EXPECT_FLOAT_EQ(high.right_x, area.max.x - 26);
  const BadgePlaces mid = hand_badge_places(500, area);
  EXPECT_FLOAT_EQ(mid.left_x, 473);
  EXPECT_FLOAT_EQ(mid.right_x, 503);

  const struct {
    std::uint8_t pitch;
    const char* name;
  } names[] = {{60, "C4"}, {21, "A0"}, {108, "C8"}, {61, "C\u266F4"}, {63, "E\u266D4"}};
  for (const auto& n : names) EXPECT_EQ(workspace_pitch_name(n.pitch), n.name);
}

// Holds the strip on its own in a harness 60 high. `size` has to stay declared above `h`, which is
// built from it.
struct Strip {
  explicit Strip(float width) : size{width, 60} {
    h.ctx().set_text_layouter(std::make_shared<ui::TextEngine>());
    ostrel::register_fonts(h.ctx());
    // The note spans ticks 0 to 960, or half a second, so a playhead at 0.1 s is inside it and C4
    // is lit.
    w.session.apply(edit::AddNote{60, 0, 960});
    w.frame.playhead_seconds = 0.1;
  }
  // Leaves `actions` uncleared, so the list gathers over all frames run so far.
  ui::FrameOutput frame() {
    return h.step([&](ui::Ui& ui) {
      theme = apply_product_theme(ostrel::ThemeMode::Dark, ui.ctx());
      show_keyboard_monitor(ui, w.frame, w.state, actions);
    });
  }
  // Textures arrive as changes per frame, so the uploads of both frames are joined in order before
  // painting. The second frame alone need not carry the glyph atlas it draws from.
  ostrel::testing::FramePixels pixels() {
    std::vector<std::pair<ui::TextureId, ui::ImageDelta>> textures;
    ui::FrameOutput out;
    for (int i = 0; i < 2; ++i) {
      out = frame();
      textures.insert(textures.end(), out.textures.set.begin(), out.textures.set.end());
    }
    out.textures.set = textures;
    return ostrel::testing::render_frame_pixels(out, static_cast<std::uint32_t>(size.x), 60,
                                                theme.background);
  }
  ui::Vec2 size;
  ui::Harness h{size};
  testing::Workspace w{Project("strip")};
  ActionList actions;
  ostrel::Theme theme;
};

TEST(KeyboardMonitor, PaintsLitKeysOctaveLabelsAndAuditionsAClick) {
  // The 6 extra points are the 3-point margins left and right, which leaves 14 for each white key.
  Strip s(52 * 14 + 6);
  const auto px = s.pixels();
  EXPECT_TRUE(ostrel::testing::write_frame_png(px, "dovrel-keyboard.png"));
  const float w = 14;
  // C4 sounds in the right hand: accent, low on the key below the black keys.
  const auto c4 = px.at(static_cast<std::uint32_t>(3 + 23 * w + w / 2), 27);
  EXPECT_NEAR(c4[0], s.theme.accent.r, 3);
  EXPECT_NEAR(c4[2], s.theme.accent.b, 3);
  // D4 rests white.
  const auto d4 = px.at(static_cast<std::uint32_t>(3 + 24 * w + w / 2), 30);
  EXPECT_NEAR(d4[0], 228, 3);
  // The C3 key carries a grey octave label near its bottom.
  std::size_t label = 0;
  // C3 is white key 16: A0 and B0, then two octaves of seven. The columns stay 2 px inside the key
  // so that its borders don't count, and a red below 180 is well under the 228 of a resting key.
  for (std::uint32_t y = 28; y < 39; ++y)
    for (std::uint32_t x = static_cast<std::uint32_t>(3 + 16 * w + 2);
         x < static_cast<std::uint32_t>(3 + 17 * w - 2); ++x)
      label += px.at(x, y)[0] < 180;
  EXPECT_GT(label, 6u);

  // A click on D4 auditions it at velocity 92.
  s.h.click_at({3 + 24 * w + w / 2, 36});
  // The click is only queued by the harness; this frame handles it. A size of 1 also shows that
  // the two painted frames before it queued nothing.
  s.frame();
  ASSERT_EQ(s.actions.size(), 1u);
  EXPECT_EQ(s.actions[0].tag, WorkspaceAction::Tag::AuditionNote);
  EXPECT_EQ(s.actions[0].pitch, 62);
  EXPECT_EQ(s.actions[0].velocity, 92);
}

TEST(KeyboardMonitor, DrawsNoOctaveLabelsBelowThirteenPointKeys) {
  // The same probe as in the test above with keys 12 wide, so a count of exactly 0 means that
  // neither text nor a border falls in the region.
  Strip s(52 * 12 + 6);
  const auto px = s.pixels();
  const float w = 12;
  std::size_t label = 0;
  for (std::uint32_t y = 28; y < 39; ++y)
    for (std::uint32_t x = static_cast<std::uint32_t>(3 + 16 * w + 2);
         x < static_cast<std::uint32_t>(3 + 17 * w - 2); ++x)
      label += px.at(x, y)[0] < 180;
  EXPECT_EQ(label, 0u);
}

}  // namespace
}  // namespace dovrel
