// The stem player's studio views: the stereo meter and its hold, the octave glyph, the
// tape deck and its motion, lanes of a preview record and the time grid, and the
// channel strip's layout rules.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <tuple>
#include <vector>

#include "ostrel/primitives/color.h"
#include "ostrel/studio/glyph/octave_keys.h"
#include "ostrel/studio/level_meter/stereo.h"
#include "ostrel/studio/stem_strip/widget.h"
#include "ostrel/studio/tape/deck.h"
#include "ostrel/studio/tape/motion.h"
#include "ostrel/studio/waveform_preview/time_grid.h"
#include "ostrel/studio/waveform_preview/widget.h"
#include "support/studio_frame.h"
#include "ui/context.h"

namespace ostrel::studio {
namespace {

using testing::StudioFrame;
using ui::Color32;

// Non-finite inputs, used below to check that bad audio values neither light a warning nor break a
// layout.
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

TEST(LevelMeter, ZonesPositionsAndChannels) {
  // The hot zone starts at -6 dB, which is 10^(-6/20) = 0.5011872, and includes that value;
  // 0.5011871 is still normal. Infinity and NaN count as normal, not as over.
  const std::pair<float, LevelZone> zones[] = {{0.5011872f, LevelZone::Hot},
                                               {0.5011871f, LevelZone::Normal},
                                               {1.0f, LevelZone::Over},
                                               {kInf, LevelZone::Normal},
                                               {kNaN, LevelZone::Normal}};
  for (auto [peak, zone] : zones) EXPECT_EQ(peak_zone(peak), zone) << peak;
  // The scale gives loud levels more room: the 36 dB from -60 to -24 take 0.36 of the bar, while
  // the 18 dB from -24 to -6 take 0.48.
  EXPECT_NEAR(meter_position(-24.0f), 0.36f, 1e-6f);
  EXPECT_NEAR(meter_position(-6.0f), 0.84f, 1e-6f);
  EXPECT_FLOAT_EQ(meter_position(-60.0f), 0.0f);
  EXPECT_FLOAT_EQ(meter_position(3.0f), 1.0f);

  // The left channel gets level 0.9 with peak 0.5, the right one level NaN with peak 1.2.
  const auto ch = stereo_meter_channels(0.9f, kNaN, 0.5f, 1.2f);
  EXPECT_FLOAT_EQ(ch[0].level, 0.5f);  // a level above the peak is shown at the peak
  EXPECT_FALSE(ch[0].clipped);
  // A NaN level reads as silence. The raw peak of 1.2 is limited to 1.0 for display, but the
  // clipped flag still remembers that it went over.
  EXPECT_FLOAT_EQ(ch[1].level, 0.0f);
  EXPECT_FLOAT_EQ(ch[1].peak, 1.0f);
  EXPECT_TRUE(ch[1].clipped);
  // An infinite peak is treated as bad input, so it does not set the clipped flag.
  EXPECT_FALSE(LevelMeter::from_raw(0.1f, kInf).clipped);
}

// The rect shapes a meter frame painted, and the tick labels.
struct MeterFrame {
  std::vector<ui::RectShape> rects;
  std::vector<std::string> texts;
  // Counts shapes of every type, so zero proves that the meter painted nothing at all.
  std::size_t nodes = 0;
  double repaint_after = 0.0;
};
// Level and peak are the same value on both channels. The id is the same on every call, so a held
// peak carries over from one frame to the next within one StudioFrame.
MeterFrame meter_frame(StudioFrame& f, ui::Vec2 size, float peak = 0.5f) {
  const ui::FrameOutput& out = f.step([&](ui::Ui& ui) {
    paint_stereo_meter(stereo_meter_channels(peak, peak, peak, peak), ui, ui.make_id("meter"),
                       {{10.0f, 10.0f}, {10.0f + size.x, 10.0f + size.y}}, {"L", "R"});
  });
  return {f.shapes_of<ui::RectShape>(), f.strings(), f.shapes().size(), out.platform.repaint_after};
}

TEST(LevelMeter, LayoutBySize) {
  StudioFrame f;
  // One size is too narrow and the other too low; in both cases the meter paints nothing instead
  // of a cramped version.
  for (ui::Vec2 tiny : {ui::Vec2{65.0f, 40.0f}, ui::Vec2{200.0f, 23.0f}})
    EXPECT_EQ(meter_frame(f, tiny).nodes, 0u) << tiny.x;

  // The label column is 8 points wide (the test face's "L" is narrower), so the bar
  // starts 13 points in and ends 6 before the right edge: 150 wide gives a 131-point bar.
  struct Case {
    ui::Vec2 size;
    float row;
    std::vector<std::string> ticks;
  };
  // Each neighbouring pair crosses one limit. From 31 to 32 points of height the track grows from
  // 5 to 6 and the ticks appear; from 150 to 151 points of width the bar grows from 131 to 132 and
  // gets five ticks in place of four.
  const Case cases[] = {{{150.0f, 31.0f}, 5.0f, {}},
                        {{150.0f, 32.0f}, 6.0f, {"-36", "-18", "-6", "0"}},
                        {{151.0f, 32.0f}, 6.0f, {"-48", "-24", "-12", "-6", "0"}}};
  for (const Case& c : cases) {
    const MeterFrame m = meter_frame(f, c.size);
    // Stops the test before front() is called on an empty list.
    ASSERT_FALSE(m.rects.empty());
    EXPECT_FLOAT_EQ(m.rects.front().rect.height(), c.row) << c.size.y;  // the first track
    // The meter starts at x = 10, and the bar 13 points further in.
    EXPECT_FLOAT_EQ(m.rects.front().rect.min.x, 23.0f);
    // The first two strings are the channel labels "L" and "R", so the ticks start at the third.
    const std::vector<std::string> ticks(m.texts.begin() + 2, m.texts.end());
    EXPECT_EQ(ticks, c.ticks) << c.size.x << "x" << c.size.y;
  }
}

TEST(LevelMeter, HoldKeepsThePeakThenJumps) {
  StudioFrame f;
  const Theme theme = f.theme();
  double repaint_after = 0.0;
  // Finds the hold marker by its width of 1.5 points and its text colour, and returns its left
  // edge. Both channels have the same peak, so the first match will do. If there is none, the NaN
  // returned fails every comparison below.
  auto marker_x = [&](float peak) {
    const MeterFrame m = meter_frame(f, {240.0f, 40.0f}, peak);
    repaint_after = m.repaint_after;
    for (const auto& r : m.rects)
      if (std::fabs(r.rect.width() - 1.5f) < 1e-4f && r.fill == theme.text) return r.rect.min.x;
    return kNaN;
  };
  const float x0 = 23.0f;
  const float length = 240.0f - 19.0f;
  // The marker ends at the peak's position, so its left edge lies 1.5 points before it. The bar is
  // 240 - 19 = 221 points long: 13 points are taken on the left and 6 on the right.
  auto at = [&](float v) { return x0 + meter_position(meter_db(v)) * length - 1.5f; };
  // With no time added per frame, the clock moves only through advance(), which makes the hold
  // times below exact.
  f.h.set_frame_step(0.0);
  EXPECT_FLOAT_EQ(marker_x(0.8f), at(0.8f));
  f.h.advance(1.0);
  EXPECT_FLOAT_EQ(marker_x(0.3f), at(0.8f));
  // One second into the hold, the meter has to ask for a frame soon, or the marker would stay up
  // until some other event caused a repaint.
  EXPECT_LT(repaint_after, 0.2);
  f.h.advance(0.2);  // 1.2 s after the peak: the hold has ended
  EXPECT_FLOAT_EQ(marker_x(0.3f), at(0.3f));
  // A higher peak replaces the marker at once, without waiting for any hold.
  EXPECT_FLOAT_EQ(marker_x(0.9f), at(0.9f));
  f.h.advance(1.0);
  EXPECT_FLOAT_EQ(marker_x(0.3f), at(0.9f));  // the new peak restarted the hold
}

TEST(OctaveKeys, LayoutAndRasterizedChord) {
  const OctaveKeyLayout l = octave_key_layout(140.0f, 96.0f);
  // Left edges in semitone order. White keys are 140 / 7 = 20 points apart, and a black key starts
  // 6.2 points before the white key that follows it. Between 40 and 60 there is no black key.
  const float xs[12] = {0, 13.8f, 20, 33.8f, 40, 60, 73.8f, 80, 93.8f, 100, 113.8f, 120};
  for (int pc = 0; pc < 12; ++pc) EXPECT_NEAR(l.keys[pc].x, xs[pc], 1e-4f) << pc;
  // Black keys reach down 0.62 of the height: 0.62 * 96 = 59.52.
  EXPECT_NEAR(l.black_height, 59.52f, 1e-4f);
  // A width that is not a number falls back to 140 points.
  EXPECT_FLOAT_EQ(octave_key_layout(kNaN, 10.0f).width, 140.0f);

  const Color32 lit = Color32::from_rgb(230, 120, 40);
  StudioFrame tiny({80.0f, 40.0f});
  tiny.step([&](ui::Ui& ui) {
    // At 41.9 points of width the glyph paints nothing; the 46 points used below are enough.
    paint_octave_keys(ui.painter(), {{0, 0}, {41.9f, 23}}, 0x91, lit, true);
  });
  EXPECT_TRUE(tiny.shapes().empty());
  // A first frame, so the probe has every texture the frame sends.
  StudioFrame f({80.0f, 40.0f});
  f.step([&](ui::Ui& ui) { paint_octave_keys(ui.painter(), {{0, 0}, {46, 23}}, 0x91, lit, true); });
  const auto px = f.probe();
  const float white = 46.0f / 7.0f;
  // Samples the middle of a white key: key 2 is read at 6.57 * 2.5 = 16.4, so in column 16. Points
  // are used directly as pixel coordinates, so this relies on a scale of one pixel per point.
  auto colour = [&](int white_key, std::uint32_t y) {
    const auto x = static_cast<std::uint32_t>(white * (static_cast<float>(white_key) + 0.5f));
    const auto p = px.at(x, y);
    return Color32::from_rgba_premultiplied(p[0], p[1], p[2], p[3]);
  };
  const Color32 base = Color32::from_rgb(0x80, 0x92, 0x9B);
  for (int k = 0; k < 7; ++k) {
    // 0x91 has bits 0, 4 and 7 set; counted in white keys these are 0, 2 and 4.
    const bool on = k == 0 || k == 2 || k == 4;
    EXPECT_EQ(colour(k, 17), on ? lit : base) << k;  // below the black keys
    EXPECT_EQ(colour(k, 19), on ? lit : base) << k;
    if (on) { EXPECT_NE(colour(k, 20), lit) << k; }  // the marker line, 2 px above the bottom
  }
}

TEST(TapeDeck, SizeRulesPaperAndPacks) {
  StudioFrame f({500.0f, 300.0f});
  const Theme theme = f.theme();
  DeckLayout out;
  // A deck of 300 by 200 is too small for the drawing, so only the background is painted, while
  // the caption stays fully opaque.
  f.step([&](ui::Ui& ui) {
    out = TapeDeck().show(ui.painter(), ui.make_id("deck"), theme, {{0, 0}, {300, 200}}, 100.0f,
                          true);
  });
  EXPECT_EQ(f.shapes().size(), 1u);  // background only
  EXPECT_EQ(out.caption_opacity, 1.0f);
  f.step([&](ui::Ui& ui) {
    out = TapeDeck().show(ui.painter(), ui.make_id("deck"), theme, {{0, 0}, {400, 200}}, 100.0f,
                          false);
  });
  // The count only has to be large enough to prove that the full deck was drawn, so small changes
  // to the drawing do not break the test.
  EXPECT_GT(f.shapes().size(), 50u);
  EXPECT_NEAR(out.caption_rect.height(), 2.0f * 0.9f * 43.6f, 1e-3f);

  const ui::ColorImage paper = make_reel_paper();
  // The width is asserted first because the checks below index into the pixels.
  ASSERT_EQ(paper.width, 192u);
  // The colours are premultiplied: the first pixel is faint black and darkens the paper, the next
  // two are faint white and lighten it. Exact values are compared, so the grain has to come out
  // the same on every run.
  EXPECT_EQ(paper.pixels[0], Color32::from_rgba_premultiplied(0, 0, 0, 8));
  EXPECT_EQ(paper.pixels[1], Color32::from_rgba_premultiplied(2, 2, 2, 2));
  EXPECT_EQ(paper.pixels[2], Color32::from_rgba_premultiplied(8, 8, 8, 8));

  // A missing length and a NaN length give the same fixed radius, whatever the position.
  EXPECT_EQ(reel_pack(5.0, std::nullopt, true).radius, 0.69856995f);
  EXPECT_EQ(reel_pack(5.0, std::nan(""), true).radius, 0.69856995f);
  // With true the reel is full at the start, with false it is full at the end. A full pack has
  // radius 0.92 and an empty one 0.36. A position of -3 counts as the start, so the second reel is
  // still empty there.
  EXPECT_NEAR(reel_pack(0.0, 1800.0, true).radius, 0.92f, 1e-6f);
  EXPECT_NEAR(reel_pack(1800.0, 1800.0, false).radius, 0.92f, 1e-6f);
  EXPECT_NEAR(reel_pack(-3.0, 1800.0, false).radius, 0.36f, 1e-6f);
  // The angle is wrapped into one turn, from 0 up to but not including 2 pi.
  const float angle = reel_pack(100.0, 1800.0, true).angle;
  EXPECT_GE(angle, 0.0f);
  EXPECT_LT(angle, 6.2831855f);
  // An interval of 5 ms is raised to the lower limit of 16 ms, and is read back in seconds.
  EXPECT_EQ(TapeDeck().with_frame_interval(std::chrono::milliseconds(5)).frame_interval().count(),
            0.016);
}

TEST(ReelMotion, RunsCoastsStopsAndResets) {
  StudioFrame f;
  f.h.set_frame_step(0.0);
  ReelMotionFrame m;
  // Runs one frame, leaves the motion in m and returns how long the UI may wait before the next
  // repaint. The fixed id lets the reel state carry over between calls.
  auto frame = [&](bool reduced, bool wanted = false) {
    return f
        .step([&](ui::Ui& ui) {
          m = reel_motion(ui.ctx(), ui::Id::from("deck"), true, reduced, wanted,
                          std::chrono::milliseconds(16));
        })
        .platform.repaint_after;
  };
  // Covers 1.5 seconds, so a reel that turned even slowly would be noticed.
  for (int i = 0; i < 30; ++i) {
    frame(true);
    f.h.advance(0.05);
  }
  EXPECT_EQ(m.position, 0.0);  // reduced motion never turns the reels

  // Motion comes from the time between two frames, so a second frame is needed before the position
  // can grow.
  frame(false);
  f.h.advance(0.05);
  frame(false);
  const double early = m.position;
  EXPECT_GT(early, 0.0);
  // A frame gap of 2 s advances at most 0.08 s worth of motion.
  f.h.advance(2.0);
  frame(false);
  // That is at most 0.12, where the full two seconds would have allowed far more. The limit keeps
  // the reels from leaping after a stall.
  EXPECT_LE(m.position - early, 0.08 * 1.5);
  // No activity: at 11 s from the start the deck stops asking for repaints.
  for (int i = 0; i < 90; ++i) {
    f.h.advance(0.1);
    frame(false);
  }
  const double stopped = m.position;
  // Infinity means that no repaint is wanted, so an idle deck costs no more frames.
  EXPECT_EQ(frame(false), std::numeric_limits<double>::infinity());
  f.h.advance(0.5);
  frame(false);
  // Compared exactly: once stopped, the reels must not creep even if other events cause frames.
  EXPECT_EQ(m.position, stopped);
}

TEST(ReelMotion, ABackwardClockRestartsFromRestWithoutAJump) {
  StudioFrame f;
  f.h.set_frame_step(0.0);
  ReelMotionFrame m;
  auto frame = [&] {
    f.step([&](ui::Ui& ui) {
      m = reel_motion(ui.ctx(), ui::Id::from("deck"), true, false, false,
                      std::chrono::milliseconds(16));
    });
  };
  // Moves the clock well forward first, so that going back three seconds still leaves a positive
  // time.
  f.h.advance(5.0);
  for (int i = 0; i < 20; ++i) {
    frame();
    f.h.advance(0.05);
  }
  const double before = m.position;
  f.h.advance(-3.0);
  frame();
  // Time that runs backwards neither rewinds the reels nor pushes them forward; the position stays
  // exactly where it was.
  EXPECT_EQ(m.position, before);
}

TEST(StemLane, RowsByHeightAndTheUnplayedPalette) {
  // The played colours use red alone and the unplayed ones green alone, so a single channel tells
  // which palette a vertex came from.
  const LaneColourSet played{Color32::from_rgb(10, 0, 0), Color32::from_rgb(20, 0, 0),
                             Color32::from_rgb(30, 0, 0), Color32::from_rgb(40, 0, 0)};
  const LaneColourSet unplayed{Color32::from_rgb(0, 10, 0), Color32::from_rgb(0, 20, 0),
                               Color32::from_rgb(0, 30, 0), Color32::from_rgb(0, 40, 0)};
  const std::vector<float> peaks(100, 0.5f);
  StudioFrame f;
  // The limit is 52 points of height: below it a column takes 10 vertices, from it on 14. The lane
  // is 100 points wide, which gives 100 columns.
  for (auto [height, per_column] : {std::pair{51.9f, 10u}, std::pair{52.0f, 14u}}) {
    f.step([&](ui::Ui& ui) {
      WaveformPreview(ui.make_id("lane"), peaks)
          .paint_lane(ui.painter(), {{0, 0}, {100, height}}, played, unplayed);
    });
    const auto meshes = f.shape_meshes();
    ASSERT_EQ(meshes.size(), 1u);
    EXPECT_EQ(meshes[0]->vertices.size(), 100u * per_column) << height;
    // No playhead is set, so not one vertex may carry a played colour. ASSERT stops at the first
    // bad vertex instead of reporting thousands.
    for (const ui::Vertex& v : meshes[0]->vertices) ASSERT_EQ(v.color.r, 0) << height;
  }
  // An empty record adds no mesh at all, not even an empty one.
  f.step([&](ui::Ui& ui) {
    WaveformPreview(ui.make_id("lane"), {})
        .paint_lane(ui.painter(), {{0, 0}, {100, 52}}, played, unplayed);
  });
  EXPECT_TRUE(f.shape_meshes().empty());
}

TEST(TimeGrid, LinesAtMinorStepsStrongerAtMajorOnes) {
  StudioFrame f({800.0f, 100.0f});
  // Major lines are recognised by this exact colour, so the factor has to match the one the grid
  // paints with.
  const Color32 strong = scale_color(f.theme().text_muted, 0.15f);
  struct Case {
    std::uint64_t start, end;
    std::size_t lines, strong;
  };
  // From 0 to 10000 ms there is a line every 500 ms with both ends included, which makes 21, and
  // every second one is strong, which makes 11. The ten milliseconds from 1000 hold just the line
  // at their start, 1001 to 1020 falls between lines, and a range of no length draws nothing.
  const Case cases[] = {
      {0, 10000, 21, 11}, {1000, 1010, 1, 1}, {1001, 1020, 0, 0}, {500, 500, 0, 0}};
  for (const Case& c : cases) {
    f.step([&](ui::Ui& ui) { paint_time_grid(ui, {{0, 0}, {750, 50}}, c.start, c.end); });
    const auto lines = f.shapes_of<ui::LineSegmentShape>();
    EXPECT_EQ(lines.size(), c.lines) << c.start << ".." << c.end;
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [&](const auto& l) { return l.stroke.color == strong; }),
              static_cast<std::ptrdiff_t>(c.strong));
  }
  // The minor step is not a fixed share of the argument: 15000 gives a third of it, 50 gives half.
  EXPECT_EQ(grid_minor_step_ms(15000), 5000u);
  EXPECT_EQ(grid_minor_step_ms(50), 25u);
}

TEST(StemStrip, HeaderDivisionsAndReadouts) {
  // The header grows from 40 to 45 at a height of 144 and is 52 at 180; compact mode holds it at
  // 45 there.
  const std::tuple<float, bool, float> headers[] = {{143.0f, false, 40.0f},
                                                    {144.0f, false, 45.0f},
                                                    {180.0f, false, 52.0f},
                                                    {180.0f, true, 45.0f}};
  for (auto [h, compact, header] : headers)
    EXPECT_EQ(stem::strip_header_height(h, compact), header);
  // Taller faders get finer scales, and the change from 4 to 8 divisions comes exactly at 80
  // points.
  for (auto [h, n] : {std::pair{79.0f, 4}, std::pair{80.0f, 8}, std::pair{138.0f, 16}})
    EXPECT_EQ(stem::fader_divisions(h), n);

  StudioFrame f({400.0f, 400.0f});
  const Theme t = f.theme();
  // A default texture id is enough here, because the test reads shapes and never rasterises the
  // frame.
  const stem::StripPrint print{ui::TextureId{}, {{0, 0}, {1, 1}}, 168.0f / 136.0f};
  struct Case {
    float value;
    bool with_print;
    std::string readout;
    bool accented;
  };
  // A value that is not a number reads as a dash. Exactly 100% keeps the muted colour, and 101% is
  // the first whole percent in the accent colour.
  const Case cases[] = {
      {kNaN, false, "\u2014", false}, {1.0f, true, "100%", false}, {1.01f, true, "101%", true}};
  for (const Case& c : cases) {
    // The cases are const, so the strip gets a local copy that it can work on.
    float value = c.value;
    f.step([&](ui::Ui& ui) {
      stem::MixerStrip s(ui.make_id("s"), "Drums", value);
      s.min_size(100.0f, 200.0f);
      if (c.with_print) s.with_print(print);
      s.show(ui);
    });
    const auto texts = f.texts();
    const auto it = std::find_if(texts.begin(), texts.end(),
                                 [&](const auto& p) { return p.text == c.readout; });
    // Has to be an assertion, since the iterator is dereferenced below.
    ASSERT_NE(it, texts.end()) << c.readout;
    if (c.with_print) {
      // The accent is expected after its contrast with the surface has been corrected, not as the
      // raw theme colour.
      EXPECT_EQ(it->colour, c.accented ? ensure_contrast(t.accent_text, t.surface) : t.text_muted);
    }
    if (std::isnan(c.value)) {
      // The thumb sits at the default (1.0 of 0..2: the middle of the travel).
      std::optional<float> track_mid;
      std::optional<float> thumb_mid;
      for (const auto& r : f.shapes_of<ui::RectShape>()) {
        // The track and the thumb are told apart by width, 3 and 23 points. The first track match
        // is kept, while for the thumb the last match wins.
        if (!track_mid && std::fabs(r.rect.width() - 3.0f) < 0.01f) track_mid = r.rect.center().y;
        if (std::fabs(r.rect.width() - 23.0f) < 0.01f) thumb_mid = r.rect.center().y;
      }
      ASSERT_TRUE(track_mid && thumb_mid);
      EXPECT_FLOAT_EQ(*thumb_mid, *track_mid);
    }
  }
}

}  // namespace
}  // namespace ostrel::studio
