// Label chips, guide tracks, voice notes and the pitch-class ribbon as painted shapes:
// which chips survive overlaps, the width and value thresholds, edge placement, the
// widened short bars, and the ribbon's size, tonic and clicks.

#include "ostrel/pitch/canvas/note_labels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "ostrel/pitch/canvas/guide_voices.h"
#include "ostrel/pitch/canvas/note_blobs.h"
#include "ostrel/pitch/canvas/numeric.h"
#include "ostrel/pitch/ribbon/pitch_class_ribbon.h"
#include "support/canvas_frame.h"
#include "ui/ui.h"

namespace ostrel::pitch {
namespace {

// 10 s on a 500-point note area (50 points a second) from x 64, rows of `row` points.
CanvasLayout layout(float row = 20.0f, float top = 250.0f - 36.5f * 20.0f) {
  return CanvasLayout::over({{0, top}, {578, top + 73.0f * row}}, 0.0, 10.0, row);
}

CanvasNote note(NoteId id, double start, double end, float pitch, float gain = 0.0f) {
  CanvasNote n;
  n.id = id;
  n.start = start;
  n.end = end;
  n.target_pitch = n.detected_pitch = pitch;
  n.level = 0.6f;
  n.gain = gain;
  return n;
}

struct Painted {
  std::vector<std::string> texts;
  std::vector<ui::RectShape> rects;
  bool has(const std::string& t) const {
    return std::find(texts.begin(), texts.end(), t) != texts.end();
  }
};

Painted paint(const std::function<void(const ui::Painter&, const Theme&)>& draw) {
  testing::CanvasFrame f;
  const Theme theme = f.theme();
  f.step([&](ui::Ui& ui) { draw(ui.painter().with_clip_rect({{0, 0}, {800, 500}}), theme); });
  return {f.strings(), f.shapes_of<ui::RectShape>()};
}

Painted labels(const std::vector<CanvasNote>& notes, const NoteSelection& selection = {},
               const CanvasLayout& l = layout()) {
  return paint([&](const ui::Painter& p, const Theme& t) {
    paint_note_labels(p, l, t, notes, selection, std::nullopt, ScaleMask::chromatic());
  });
}

TEST(NoteLabels, OverlapsGoToSelectedThenEarlierNotes) {
  // Both chips sit above 1.0 s, 6 points apart vertically: they overlap.
  const CanvasNote a = note(1, 1.0, 2.0, 60.0f);
  const CanvasNote b = note(2, 1.1, 2.1, 60.3f);
  struct Case {
    std::vector<CanvasNote> notes;
    NoteSelection selection;
    bool plain;  // "C4" (note a) drawn
    bool cents;  // "C4 +30¢" (note b) drawn
  } cases[] = {{{a, b}, {}, true, false},
               {{b, a}, {}, false, true},
               {{a, b}, {2}, false, true},
               {{a, b}, {1, 2}, true, true}};
  for (const Case& c : cases) {
    const Painted p = labels(c.notes, c.selection);
    EXPECT_EQ(p.has("C4"), c.plain) << c.selection.size();
    EXPECT_EQ(p.has("C4 +30\u00A2"), c.cents) << c.selection.size();
  }
}

TEST(NoteLabels, WidthAndValueThresholds) {
  struct Case {
    double end;  // from 0 s; 50 points a second
    float pitch;
    bool selected;
    float gain;
    std::vector<std::string> texts;
  } cases[] = {
      {0.5, 60.1f, false, 0.0f, {}},                 // 25 points
      {0.52, 60.1f, false, 0.0f, {"C4"}},            // 26: cents only from 42
      {0.84, 60.06f, false, 0.0f, {"C4 +6\u00A2"}},  // 42 and 6 cents
      {0.84, 60.05f, false, 0.0f, {"C4"}},
      {1.52, 60.03f, false, 0.0f, {"C4 +3\u00A2"}},   // 76 and 3 cents
      {0.3, 60.02f, true, 0.0f, {"C4 +2\u00A2"}},     // selected: 2 cents, any width
      {0.3, 60.0f, true, 0.24f, {"C4"}},              // +0.24 dB: no gain chip
      {0.3, 60.0f, true, 0.25f, {"C4", "+0.2dB"}},    // +0.25 dB, selected
      {1.34, 60.0f, false, 0.25f, {"C4"}},            // 67 points
      {1.36, 60.0f, false, -3.0f, {"C4", "-3.0dB"}},  // 68 points
  };
  for (const Case& c : cases) {
    const Painted p = labels({note(1, 0.0, c.end, c.pitch, c.gain)},
                             c.selected ? NoteSelection{1} : NoteSelection{});
    EXPECT_EQ(p.texts, c.texts) << c.end << " " << c.pitch;
  }
  // Formant chips from 90 points or on a selected note, from 0.15 st.
  CanvasNote f = note(1, 0.0, 1.8, 60.0f);
  f.formant = -0.3f;
  EXPECT_EQ(labels({f}).texts, (std::vector<std::string>{"C4", "-0.3st"}));
  f.end = 1.78;
  EXPECT_EQ(labels({f}).texts, (std::vector<std::string>{"C4"}));
}

TEST(NoteLabels, ChipsStayInsideTheCanvas) {
  const CanvasLayout l = layout();
  const ui::Color32 bg = ui::Color32::from_rgba_unmultiplied(15, 17, 23, 214);
  auto chip = [&](const Painted& p) {
    for (const auto& r : p.rects)
      if (r.fill == bg) return r.rect;
    return ui::Rect::nothing();
  };
  // At the right edge: the chip ends 4 points inside.
  EXPECT_FLOAT_EQ(chip(labels({note(1, 9.95, 10.6, 60.0f)})).max.x, l.full.max.x - 4.0f);
  // At the left edge: never left of the note area + 2.
  EXPECT_FLOAT_EQ(chip(labels({note(1, -1.0, 1.0, 60.0f)})).min.x, l.notes.min.x + 2.0f);
  // On the top row of a canvas whose top is visible: 2 points below the top.
  const CanvasLayout top = layout(20.0f, 0.0f);
  EXPECT_FLOAT_EQ(chip(labels({note(1, 1.0, 3.0, 96.0f)}, {}, top)).min.y, 2.0f);
}

Painted guides(const std::vector<GuideTrack>& tracks, float row = 20.0f) {
  const CanvasLayout l = layout(row, 250.0f - 36.5f * row);
  return paint([&](const ui::Painter& p, const Theme& t) { paint_guide_tracks(p, l, t, tracks); });
}

TEST(GuideTracks, BarsWidenAndFollowTheRowHeight) {
  GuideTrack t;
  t.segments = {{1.0, 1.02, 60.0f}, {2.0, 3.0, 60.0f}};
  Painted p = guides({t});
  ASSERT_EQ(p.rects.size(), 2u);
  EXPECT_FLOAT_EQ(p.rects[0].rect.width(), 5.0f);
  EXPECT_FLOAT_EQ(p.rects[1].rect.width(), 50.0f);
  struct Case {
    float row;
    float height;
    float radius;
  } cases[] = {{12.0f, 8.0f, 3.0f}, {44.0f, 18.0f, 7.0f}, {22.0f, 11.44f, 5.0f}};
  for (const Case& c : cases) {
    p = guides({t}, c.row);
    ASSERT_FALSE(p.rects.empty());
    EXPECT_NEAR(p.rects[1].rect.height(), c.height, 1e-4f) << c.row;
    EXPECT_FLOAT_EQ(p.rects[1].corner_radius.nw, c.radius) << c.row;
  }
  // The active track is drawn stronger; hidden and empty tracks not at all.
  GuideTrack active = t;
  active.active = true;
  GuideTrack hidden = t;
  hidden.visible = false;
  p = guides({active, hidden, GuideTrack{}});
  ASSERT_EQ(p.rects.size(), 2u);
  EXPECT_EQ(p.rects[0].fill, at_percent(t.colour, 20.0f));
  EXPECT_TRUE(guides({}).rects.empty());
}

TEST(VoiceNotes, WidenedBarsAndLabelsFrom34Points) {
  const CanvasLayout l = layout();
  auto voices = [&](const std::vector<VoiceNote>& v) {
    return paint([&](const ui::Painter& p, const Theme& t) { paint_voice_notes(p, l, t, v); });
  };
  Painted p = voices({{1.0, 1.04, 64.0f, 1}});
  ASSERT_FALSE(p.rects.empty());
  EXPECT_FLOAT_EQ(p.rects[0].rect.width(), 8.0f);
  EXPECT_EQ(p.rects[0].stroke.color, at_percent(voice_colour(1), 95.0f));
  EXPECT_TRUE(voices({{1.0, 1.66, 64.0f, 0}}).texts.empty());  // 33 points
  EXPECT_EQ(voices({{1.0, 1.68, 64.0f, 2}}).texts, (std::vector<std::string>{"E4"}));
  EXPECT_TRUE(voices({}).rects.empty());
  EXPECT_EQ(voice_colour(7), voice_colour(2));
}

TEST(PitchClassRibbon, SizeTonicAndClicks) {
  EXPECT_FLOAT_EQ(PitchClassRibbon{}.with_height(10.0f).height, 22.0f);
  EXPECT_FLOAT_EQ(PitchClassRibbon{}.with_height(60.0f).height, 40.0f);
  EXPECT_FLOAT_EQ(PitchClassRibbon{}.with_height(30.0f).height, 30.0f);

  for (std::uint8_t tonic : {std::uint8_t{9}, std::uint8_t{255}}) {
    testing::CanvasFrame f;
    PitchClassRibbon ribbon;
    ribbon.id = ui::Id::from("ribbon");
    ribbon.height = 10.0f;
    for (int pc : {0, 2, 4, 5, 7, 9, 11}) ribbon.in_scale[pc] = true;
    ribbon.tonic = tonic;
    std::optional<std::uint8_t> clicked;
    auto build = [&](ui::Ui& ui) {
      ui::Ui host = ui.child({{10, 10}, {110, 200}}, ui::Layout::top_down());
      clicked = ribbon.show(host);
    };
    f.step(build);
    const auto rects = f.shapes_of<ui::RectShape>();
    ASSERT_EQ(rects.size(), 12u);
    EXPECT_NEAR(rects[0].rect.width(), 13.1667f, 1e-3f);
    EXPECT_FLOAT_EQ(rects[0].rect.height(), 22.0f);
    EXPECT_NEAR(rects[11].rect.max.x, 190.0f, 1e-3f);  // 180 wide in a 100-point host
    const ui::Color32 accent = f.theme().accent;
    const auto lit = std::count_if(rects.begin(), rects.end(),
                                   [&](const ui::RectShape& r) { return r.fill == accent; });
    EXPECT_EQ(lit, tonic == 9 ? 1 : 0);
    if (tonic == 9) {
      EXPECT_EQ(rects[9].fill, accent);
    }
    EXPECT_EQ(f.strings().front(), "C");
    EXPECT_EQ(f.strings()[1], "C\u266F");

    f.h.click_at(rects[4].rect.center());
    f.step(build);
    ASSERT_TRUE(clicked);
    EXPECT_EQ(*clicked, 4);
    f.step(build);
    EXPECT_FALSE(clicked);
  }
}

}  // namespace
}  // namespace ostrel::pitch
