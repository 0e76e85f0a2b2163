// The timeline driven as its user drives it: scripted pointer, wheel, pinch and keys on
// the headless harness with the fixed-advance font, a generated one-minute song with six
// stems and chords, and the commands each frame appends.

#include "views/timeline/timeline.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "ostrel/primitives/color.h"
#include "support/kit_harness.h"
#include "tamblin/waveform_overview.h"
#include "ui/shapes.h"
#include "ui/ui.h"
#include "views/menus.h"
#include "views/timeline/lanes/lanes.h"

namespace tamblin::views {
namespace {

using editor::AppCommand;
using editor::CommandList;
namespace cmd = editor::command;
using ui::Vec2;

// Drives the timeline's arithmetic, lanes and canvas with made-up data and checks the view state,
// the shapes drawn and the commands emitted. The pure functions are tested with tables; most of
// the rest goes through Canvas, which owns a session, a view and a harness and draws one frame per
// step. A test changes those members or queues input, calls step, and then reads the commands or
// shapes of that frame. Nothing applies the commands, so the session changes only where a test
// changes it. The last test goes through show_timeline instead, where zoom and scroll live in the
// workspace.
constexpr std::uint64_t kSongMs = 60000;

// A song of `ms` with stems whose overviews hold a steady level, and a mix overview.
PracticeSession song(std::uint64_t ms = kSongMs) {
  PracticeSession s;
  s.currentAudioPath = "/music/take.flac";
  s.audioMetadata = AudioMetadata{};
  s.audioMetadata->path = *s.currentAudioPath;
  s.audioMetadata->durationMs = ms;
  for (const StemKind kind : kAllStemKinds)
    s.stemPaths.set(kind, "/stems/" + std::string(stem_kind_name(kind)) + ".wav");
  auto overviews = std::make_shared<std::array<StemOverview, 6>>();
  for (StemOverview& o : *overviews) {
    // 600 buckets cover the song, 100 ms each for the default minute. The six stems get equal
    // levels, which the solo test relies on when it compares the colours of silent lanes.
    o.peaks.assign(600, 0.6f);
    o.rms.assign(600, 0.3f);
    o.durationMs = ms;
  }
  s.stemOverviews = overviews;
  std::vector<WaveformPoint> points(1000);
  // For the default minute a point falls every 60 ms. The overview levels below are built from the
  // finished waveform, so that order must stay.
  for (std::size_t i = 0; i < points.size(); ++i)
    points[i] = {i * ms / points.size(), -0.5f, 0.5f, 0.3f};
  s.waveform = std::make_shared<const std::vector<WaveformPoint>>(std::move(points));
  s.overviewLevels = build_overview_levels(s.waveform);
  return s;
}

// Times are in milliseconds, unlike the seconds of ChordTimelineEvent in the last test.
GuideItem chord(std::string label, std::uint64_t start, std::uint64_t end, bool current = false) {
  GuideItem g;
  g.label = std::move(label);
  g.startMs = start;
  g.endMs = end;
  g.current = current;
  return g;
}

// The canvas over an 800 x 400 screen, with the commands of the latest frame.
struct Canvas {
  ostrel::testing::KitHarness k{{800.0f, 400.0f}};
  PracticeSession session = song();
  TimelineFacts facts;
  std::vector<GuideItem> chords;
  TimelineViewState view;
  CommandList commands;
  // Set inside step, so area_rect, lanes and x_of need a drawn frame first; the constructor draws
  // one.
  ui::Id area;
  bool open = true;

  Canvas() {
    facts.session = &session;
    facts.follow_playhead = false;
    k.h.ctx().enable_accessibility(true);
    step();
  }
  const ui::FrameOutput& step() {
    // commands holds one frame's output, so a caller that wants several frames has to copy it
    // between steps, as drag does.
    commands.clear();
    facts.session = open ? &session : nullptr;
    return k.step([&](ui::Ui& ui) {
      // This must be the id the canvas gives its own area; if the two differ, area_rect has no
      // widget to read.
      area = ui.id().with("tmb-timeline");
      show_timeline_canvas(ui, facts, chords, view, commands);
    });
  }
  ui::Rect area_rect() { return k.h.widget(area)->rect; }
  // Mirrors the canvas's layout: a band of 30 points when there are chords, none otherwise. This
  // and the 22 points of ruler in lanes must follow the view if its layout changes.
  float chord_height() const { return chords.empty() ? 0.0f : 30.0f; }
  ui::Rect lanes() {
    const ui::Rect a = area_rect();
    // On the 400-point screen without chords this leaves 378 points, or 63 for each of six stem
    // lanes.
    return {{a.min.x, a.min.y + 22.0f + chord_height()}, a.max};
  }
  TimeWindow window() { return TimeWindow::of(view, session.duration_ms(), lanes()); }
  float x_of(std::uint64_t ms) { return window().x_of_ms(ms); }
  std::vector<std::uint8_t> codes() const {
    std::vector<std::uint8_t> out;
    for (const AppCommand& c : commands) out.push_back(editor::command_code(c));
    return out;
  }
  std::size_t count(std::uint8_t code) const {
    const auto v = codes();
    return static_cast<std::size_t>(std::count(v.begin(), v.end(), code));
  }
  // Press at a, move to b in steps (a frame each), release; the commands of all frames.
  CommandList drag(Vec2 a, Vec2 b, ui::Modifiers mods = {}, bool escape_midway = false) {
    CommandList all;
    // The modifiers stay down from before the press until after the release frame, and are cleared
    // at the end so that they do not reach later steps.
    k.h.set_modifiers(mods);
    k.h.move_to(a);
    step();
    k.h.press();
    step();
    all.insert(all.end(), commands.begin(), commands.end());
    for (int i = 1; i <= 4; ++i) {
      // The pointer moves in quarters: a drag from 10000 to 20000 ms passes 12500, 15000 and
      // 17500. Escape is pressed with the third move, leaving one more move and the release to
      // show whether the drag lives on.
      k.h.move_to(a + (b - a) * (static_cast<float>(i) / 4.0f));
      if (escape_midway && i == 3) k.h.key_press(ui::Key::escape, mods);
      step();
      all.insert(all.end(), commands.begin(), commands.end());
    }
    k.h.release();
    step();
    all.insert(all.end(), commands.begin(), commands.end());
    k.h.set_modifiers({});
    return all;
  }
};

std::vector<std::uint8_t> codes_of(const CommandList& list) {
  std::vector<std::uint8_t> out;
  for (const AppCommand& c : list) out.push_back(editor::command_code(c));
  return out;
}

// ---- arithmetic ----

TEST(TimelineWindow, ZeroLengthSongsAndClampedMappings) {
  const ui::Rect lanes{{100.0f, 0.0f}, {1100.0f, 200.0f}};
  TimelineViewState view;
  // A length of 0 counts as 1 ms, so the mappings have no zero to divide by. A point far right of
  // the lanes then gives the end, 1.
  const TimeWindow zero = TimeWindow::of(view, 0, lanes);
  EXPECT_EQ(zero.duration_ms, 1u);
  EXPECT_EQ(zero.span_ms, 1u);
  EXPECT_EQ(zero.ms_of_x(5000.0f), 1u);

  view.zoom = 4.0f;
  view.scroll = 0.5f;
  // Zoom 4 shows a quarter of the 60000 ms, and scroll is the start as a fraction of the song, so
  // the window runs from 30000 to 45000 at 15 ms per point. 37500 is 7500 ms in, 500 points right
  // of the lanes' left edge at 100.
  const TimeWindow w = TimeWindow::of(view, 60000, lanes);
  EXPECT_EQ(w.start_ms, 30000u);
  EXPECT_EQ(w.end_ms(), 45000u);
  EXPECT_FLOAT_EQ(w.x_of_ms(37500), 600.0f);
  EXPECT_FLOAT_EQ(w.x_of_ms(0), -1900.0f);  // left of the lanes, not clamped
  EXPECT_EQ(w.ms_of_x(600.0f), 37500u);
  EXPECT_EQ(w.ms_of_x(-50.0f), 30000u);  // limited to the lanes
  EXPECT_EQ(w.ms_of_x(9000.0f), 45000u);
  EXPECT_EQ(w.ms_of_x(std::nanf("")), 30000u);
}

TEST(TimelineZoom, AboutTheAnchorWithinTheLimits) {
  struct Case {
    float zoom, scroll, factor, anchor;
    float want_zoom, want_scroll;
  };
  // The song position under the anchor must stay put, so the scroll grows by anchor x (1/old zoom
  // - 1/new zoom). In the fifth row that is 0.5 + 1 x (1/2 - 1/4) = 0.75. Zoom is held between 1
  // and 24, and a factor that is not a number changes nothing.
  const Case cases[] = {
      {1.0f, 0.0f, 2.0f, 0.5f, 2.0f, 0.25f},  // x2 about the centre
      {1.0f, 0.0f, 0.5f, 0.3f, 1.0f, 0.0f},   // out from 1 stays at 1
      {2.0f, 0.25f, 0.5f, 0.5f, 1.0f, 0.0f},
      {20.0f, 0.5f, 2.0f, 0.0f, 24.0f, 0.5f},  // the left edge stays, zoom capped
      {2.0f, 0.5f, 2.0f, 1.0f, 4.0f, 0.75f},   // the right edge stays
      {2.0f, 0.1f, std::nanf(""), 0.5f, 2.0f, 0.1f},
  };
  for (const Case& c : cases) {
    TimelineViewState v;
    v.zoom = c.zoom;
    v.scroll = c.scroll;
    zoom_timeline_about(v, c.factor, c.anchor);
    EXPECT_FLOAT_EQ(v.zoom, c.want_zoom) << c.zoom << " x " << c.factor;
    EXPECT_FLOAT_EQ(v.scroll, c.want_scroll) << c.zoom << " x " << c.factor;
  }
}

TEST(TimelineFollow, PlacesThePlayheadFifteenPercentIn) {
  struct Case {
    float zoom, scroll;
    LoopDrag drag;
    std::uint64_t position;
    float want;
  };
  // Zoom 4 shows 15000 of the 60000 ms. Scrub also stands for no loop drag in progress, so the
  // first five rows are free to follow. For 6000 the new scroll is 0.1 - 0.15 / 4 = 0.0625; for
  // 90000 it stops at 0.75, the last start that still fills the window.
  const Case cases[] = {
      {1.0f, 0.0f, LoopDrag::Scrub, 50000, 0.0f},     // not zoomed: never moves
      {4.0f, 0.0f, LoopDrag::Scrub, 10000, 0.0f},     // inside the window
      {4.0f, 0.0f, LoopDrag::Scrub, 30000, 0.4625f},  // 0.5 - 0.15 / 4
      {4.0f, 0.5f, LoopDrag::Scrub, 6000, 0.0625f},   // before the window
      {4.0f, 0.0f, LoopDrag::Scrub, 90000, 0.75f},    // past the end: limited
      {4.0f, 0.0f, LoopDrag::MoveEnd, 30000, 0.0f},   // never during a drag
  };
  for (const Case& c : cases) {
    TimelineViewState v;
    v.zoom = c.zoom;
    v.scroll = c.scroll;
    v.drag = c.drag;
    follow_playhead(v, c.position, kSongMs);
    EXPECT_FLOAT_EQ(v.scroll, c.want) << c.position;
  }
}

TEST(TimelineLoopHandles, NearerHandleAndSharedAreas) {
  // 1 ms per point over lanes 0..1000 wide, 200 high.
  const TimeWindow w = TimeWindow::of({}, 1000, {{0.0f, 0.0f}, {1000.0f, 200.0f}});
  // These handles are 12 points apart, so their reaches of 10 points overlap and the height of the
  // pointer decides; those of wide do not meet.
  const std::optional<LoopRegion> close = LoopRegion{500, 512, true};
  const std::optional<LoopRegion> wide = LoopRegion{500, 700, true};
  struct Case {
    std::optional<LoopRegion> loop;
    Vec2 at;
    std::optional<LoopDrag> want;
  };
  // The reach includes its edge: {510, 15} is exactly 10 from the start and picks it, though the
  // end is 2 away. At {509, 100} the distances are 9 and 3, so the end wins; {530, 100} is 18 from
  // the end and hits nothing.
  const Case cases[] = {
      {close, {506.0f, 185.0f}, LoopDrag::MoveEnd},    // bottom 20: the end within 10
      {close, {504.0f, 185.0f}, LoopDrag::MoveEnd},    // even though the start is nearer
      {close, {497.0f, 185.0f}, LoopDrag::MoveStart},  // the end is 15 away
      {close, {506.0f, 15.0f}, LoopDrag::MoveStart},   // top 20: the start
      {close, {510.0f, 15.0f}, LoopDrag::MoveStart},
      {close, {506.0f, 100.0f}, LoopDrag::MoveStart},  // between: nearer, ties to the start
      {close, {509.0f, 100.0f}, LoopDrag::MoveEnd},
      {close, {530.0f, 100.0f}, std::nullopt},
      {wide, {695.0f, 185.0f}, LoopDrag::MoveEnd},
      {wide, {505.0f, 185.0f}, LoopDrag::MoveStart},
      {wide, {600.0f, 185.0f}, std::nullopt},
      {wide, {505.0f, 210.0f}, std::nullopt},  // below the lanes
      {std::nullopt, {500.0f, 100.0f}, std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(loop_handle_at(c.loop, w, c.at), c.want) << c.at.x << "," << c.at.y;
}

// ---- lanes ----

TEST(TimelineLanes, NameSizeFollowsTheLaneHeight) {
  // The size is 0.55 of the lane height, held between 9.5 and 12.5: 20 gives 11, 17 would give
  // 9.35 and 30 would give 16.5. Not a number takes the lower limit.
  const std::pair<float, float> cases[] = {
      {20.0f, 11.0f}, {17.0f, 9.5f}, {10.0f, 9.5f}, {30.0f, 12.5f}, {std::nanf(""), 9.5f}};
  for (const auto& [h, want] : cases) EXPECT_FLOAT_EQ(stem_name_size(h), want) << h;

  // Lanes of 20 points: 22 of ruler and 120 of lanes in the canvas.
  Canvas c;
  c.k.h.set_screen_size({800.0f, 142.0f});
  c.view.show_stem_lanes = true;
  c.step();
  c.step();
  std::size_t names = 0;
  for (const auto& t : c.k.shapes_of<ui::TextShape>()) {
    if (t.galley->text != "Vocals" && t.galley->text != "Drums") continue;
    // The fixed-advance font's line is as high as its size, so the galley's height stands for the
    // name size.
    EXPECT_FLOAT_EQ(t.galley->size.y, 11.0f) << t.galley->text;
    ++names;
  }
  // Without this count the loop would also pass when no name is drawn.
  EXPECT_EQ(names, 2u);
}

// The colours of the meshes whose vertices lie within rows y0..y1.
std::vector<ui::Color32> mesh_colours(ostrel::testing::KitHarness& k, float y0, float y1) {
  std::vector<ui::Color32> out;
  for (const auto& m : k.shapes_of<ui::MeshShape>()) {
    if (m.mesh->vertices.size() < 40) continue;  // not a waveform
    // A mesh that reaches outside the rows is left out whole, so a lane's list holds no colours of
    // a neighbour.
    const bool inside =
        std::all_of(m.mesh->vertices.begin(), m.mesh->vertices.end(),
                    [&](const ui::Vertex& v) { return v.pos.y >= y0 && v.pos.y <= y1; });
    if (!inside) continue;
    for (const ui::Vertex& v : m.mesh->vertices) out.push_back(v.color);
  }
  return out;
}

TEST(TimelineLanes, SoloShowsTheSoloedLaneInItsColourAndDimsTheRest) {
  Canvas c;
  c.session.playerState.positionMs = 30000;  // half played
  c.session.stem_state_mut(StemKind::Drums).soloed = true;
  c.step();
  c.step();
  const bool dark = c.k.theme().dark;
  const ui::Rect lanes = c.lanes();
  const float h = lanes.height() / 6.0f;
  ASSERT_GE(h, 52.0f) << "tall lanes draw the lane colour as the waveform's rim";
  std::vector<std::vector<ui::Color32>> lane_colours;
  for (int k = 0; k < 6; ++k)
    lane_colours.push_back(mesh_colours(c.k, lanes.min.y + h * k, lanes.min.y + h * (k + 1)));
  const auto has = [](const std::vector<ui::Color32>& v, ui::Color32 c) {
    return std::find(v.begin(), v.end(), c) != v.end();
  };
  ASSERT_FALSE(lane_colours[1].empty());
  EXPECT_TRUE(has(lane_colours[1], stem_color(1, dark))) << "drums in full colour";
  for (int k : {0, 2, 3, 4, 5}) {
    ASSERT_FALSE(lane_colours[k].empty()) << k;
    EXPECT_FALSE(has(lane_colours[k], stem_color(static_cast<std::uint8_t>(k), dark))) << k;
    // Every silent lane is drawn alike: neutral, not in its stem's colour.
    EXPECT_EQ(lane_colours[k], lane_colours[0]) << k;
  }
  // Names: the soloed stem stands out, the silent ones are muted text.
  const ostrel::Theme theme = c.k.theme();
  for (const auto& t : c.k.shapes_of<ui::TextShape>()) {
    const std::string& s = t.galley->text;
    if (s == "Drums") {
      EXPECT_NE(t.galley->glyphs.front().color, theme.text_muted);
    } else if (s == "Vocals" || s == "Bass" || s == "Other") {
      EXPECT_EQ(t.galley->glyphs.front().color, theme.text_muted) << s;
    }
  }
}

TEST(TimelineLanes, MutedOrSilentStemsAreNotAudible) {
  Canvas c;
  c.session.stem_state_mut(StemKind::Vocals).muted = true;
  c.session.stem_state_mut(StemKind::Bass).volume = 0.0f;
  c.step();
  const ostrel::Theme theme = c.k.theme();
  for (const auto& t : c.k.shapes_of<ui::TextShape>()) {
    const std::string& s = t.galley->text;
    if (s == "Vocals" || s == "Bass") {
      EXPECT_EQ(t.galley->glyphs.front().color, theme.text_muted) << s;
    } else if (s == "Drums") {
      EXPECT_EQ(t.galley->glyphs.front().color, theme.text) << s;
    }
  }
}

TEST(TimelineLanes, NameCellsSoloStemsWithAWaveform) {
  Canvas c;
  // The session holds its overviews through a shared pointer, so the array is copied, one stem's
  // peaks are emptied and the pointer is swapped for the copy.
  auto overviews = std::make_shared<std::array<StemOverview, 6>>(*c.session.stemOverviews);
  (*overviews)[4].peaks.clear();  // keyboard: no waveform yet
  c.session.stemOverviews = overviews;
  c.step();
  const ui::Rect lanes = c.lanes();
  const float h = lanes.height() / 6.0f;
  const auto click_name = [&](int k) {
    // The name column is 100 points wide and left of the lanes, so 50 to the left hits its middle;
    // k + 0.5 is the middle of the lane's height.
    c.k.h.click_at({lanes.min.x - 50.0f, lanes.min.y + h * (static_cast<float>(k) + 0.5f)});
    c.step();
    return c.commands;
  };
  const CommandList bass = click_name(2);
  ASSERT_EQ(bass.size(), 1u);
  ASSERT_TRUE(std::holds_alternative<cmd::ToggleSolo>(bass[0]));
  EXPECT_EQ(std::get<cmd::ToggleSolo>(bass[0]).stem, 2);
  EXPECT_TRUE(click_name(4).empty()) << "a stem without a waveform does not react";
  const ui::AccessNode* keys = c.k.h.access_node_by_label("Keyboard");
  const ui::AccessNode* drums = c.k.h.access_node_by_label("Drums");
  ASSERT_TRUE(drums);
  ASSERT_TRUE(keys);
  EXPECT_TRUE(drums->enabled);
  EXPECT_FALSE(keys->enabled);

  c.session.stemOverviews = nullptr;  // no overviews: no lanes, no cells
  c.step();
  EXPECT_TRUE(click_name(2).empty());
}

TEST(TimelineLanes, MixMeshRowsGapsAndBadInput) {
  ostrel::testing::KitHarness k({400.0f, 300.0f});
  const MixColours colours = mix_lane_colours(k.theme());
  // Ten equal points over a rect ten points wide make ten columns. A column has two vertices per
  // row, so 5 rows give 10 x 5 x 2 = 100 vertices and 7 rows give 140.
  std::vector<WaveformPoint> loud(10, WaveformPoint{0, -0.5f, 0.8f, 0.3f});
  std::vector<WaveformPoint> gap = loud;
  // Tiny levels count as silence even though they are not zero. Points 3 to 5 drop out and seven
  // columns remain, or 70 vertices.
  for (std::size_t i = 3; i < 6; ++i) gap[i] = {0, -0.00001f, 0.00002f, 0.0f};
  struct Case {
    const char* what;
    const std::vector<WaveformPoint>* points;
    ui::Rect rect;
    double a, b;
    std::size_t vertices;
  };
  const ui::Rect r51{{0.0f, 0.0f}, {10.0f, 51.0f}};
  const ui::Rect r52{{0.0f, 0.0f}, {10.0f, 52.0f}};
  // The last four rows must draw nothing: an infinite width, a rect right of the 400-point screen,
  // a start before 0 and a window of no length.
  const Case cases[] = {
      {"51 points: 5 rows", &loud, r51, 0.0, 1.0, 10 * 5 * 2},
      {"52 points: 7 rows", &loud, r52, 0.0, 1.0, 10 * 7 * 2},
      {"silent columns leave gaps", &gap, r51, 0.0, 1.0, 7 * 5 * 2},
      {"not finite", &loud, {{0.0f, 0.0f}, {INFINITY, 51.0f}}, 0.0, 1.0, 0},
      {"outside the clip", &loud, {{900.0f, 0.0f}, {910.0f, 51.0f}}, 0.0, 1.0, 0},
      {"negative start", &loud, r51, -0.1, 1.0, 0},
      {"empty window", &loud, r51, 0.5, 0.5, 0},
  };
  for (const Case& c : cases) {
    std::size_t vertices = 0;
    std::vector<ui::Color32> fills;
    k.step([&](ui::Ui& ui) {
      build_mix_waveform_mesh(colours, ui.painter(), c.rect, *c.points, c.a, c.b, 0.0f);
    });
    for (const auto& m : k.shapes_of<ui::MeshShape>()) {
      vertices += m.mesh->vertices.size();
      // Takes one vertex per column, as a column of 5 rows has 10. With 7 rows the stride does not
      // line up, but the colours are compared for the gap case alone.
      for (std::size_t v = 0; v < m.mesh->vertices.size(); v += 10)
        fills.push_back(m.mesh->vertices[v].color);
    }
    EXPECT_EQ(vertices, c.vertices) << c.what;
    // Columns 0 to 2 and 6 to 9 are left, so fills[3] is point 6, right after the gap, and
    // fills[4] is point 7.
    if (c.points == &gap && fills.size() == 7) {
      // The first loud column after the gap is an onset: its peak colour leans to the
      // loud end, unlike its steady neighbour.
      EXPECT_NE(fills[3], fills[4]) << c.what;
      EXPECT_EQ(fills[3], fills[0]) << "the first column is an onset too";
    }
  }
}

// ---- the empty canvas ----

TEST(TimelineEmptyCanvas, DropCallReleaseAndDialogs) {
  struct Case {
    const char* what;
    bool dragging;
    bool dialog;
    const char* text;
    bool opens;
  };
  // An open dialog wins over a dragged file: the text stays as at rest and a click opens nothing.
  const Case cases[] = {
      {"at rest", false, false, "Drop a song or click to open", true},
      {"a file dragged over", true, false, "Release to open", true},
      {"a dialog open", false, true, "Drop a song or click to open", false},
      {"dragged while a dialog is open", true, true, "Drop a song or click to open", false},
  };
  for (const Case& c : cases) {
    Canvas canvas;
    canvas.open = false;
    canvas.view.settings_open = c.dialog;
    canvas.k.h.set_hovered_files(c.dragging ? std::vector<std::string>{"/music/a.mp3"}
                                            : std::vector<std::string>{});
    canvas.k.h.move_to({400.0f, 200.0f});
    canvas.step();
    const ui::FrameOutput& out = canvas.step();
    EXPECT_EQ(canvas.k.texts_shown(c.text), 1u) << c.what;
    EXPECT_EQ(out.platform.cursor_icon == ui::CursorIcon::pointing_hand, c.opens) << c.what;
    canvas.k.h.click_at({400.0f, 200.0f});
    canvas.step();
    EXPECT_EQ(canvas.codes(), c.opens ? std::vector<std::uint8_t>{cmd::OpenAudio::kCode}
                                      : std::vector<std::uint8_t>{})
        << c.what;
  }
}

TEST(TimelineEmptyCanvas, TheTypesTooltipOnlyWithoutADrag) {
  for (const bool dragging : {false, true}) {
    Canvas c;
    c.open = false;
    c.k.h.set_hovered_files(dragging ? std::vector<std::string>{"/music/a.mp3"}
                                     : std::vector<std::string>{});
    c.step();
    // Rest the pointer on the text (the caption sits at the canvas's centre).
    ui::Vec2 text_centre = c.area_rect().center();
    // Both captions contain the word open, so this finds the one shown with or without a drag.
    for (const auto& t : c.k.shapes_of<ui::TextShape>())
      if (t.galley->text.find("open") != std::string::npos)
        text_centre = t.pos + t.galley->size * 0.5f;
    c.k.h.move_to(text_centre);
    // The pointer rests for three frames, then the clock jumps two seconds to get past the
    // tooltip's delay, and the frames after that let it appear.
    for (int i = 0; i < 3; ++i) c.step();
    c.k.h.advance(2.0);
    c.step();
    c.step();
    EXPECT_EQ(c.k.texts_shown("MP3, WAV, FLAC or a .wendra project"), dragging ? 0u : 1u)
        << dragging;
  }
}

// ---- the canvas ----

TEST(TimelineCanvas, ChordBandTakesThirtyPointsFromTheLanes) {
  Canvas c;
  const ui::Rect without = c.area_rect();
  c.chords = {chord("C", 0, 60000)};
  c.step();
  const ui::Rect with = c.area_rect();
  EXPECT_EQ(with, without) << "the canvas keeps its size";
  EXPECT_EQ(c.k.texts_shown("C"), 1u);
  // A click in the chord band's lower part seeks to the chord's start.
  c.k.h.click_at({c.x_of(30000), with.min.y + 22.0f + 27.0f});
  c.step();
  ASSERT_EQ(c.commands.size(), 1u);
  EXPECT_EQ(std::get<cmd::JumpTo>(c.commands[0]).positionMs, 0u);
}

TEST(TimelineCanvas, WheelAndPinch) {
  struct Case {
    const char* what;
    float zoom, scroll;
    enum { Wheel, CtrlWheel, Pinch } gesture;
    float amount;
    float want_zoom, want_scroll;
  };
  // An amount of 5 with Ctrl is a factor of 2, and about the centre the scroll becomes 0.5 x (1 -
  // 1/2) = 0.25. The pinch of 2 raised to 1.35 is about 2.55, limited to 2.5, which gives 0.5 x (1
  // - 1/2.5) = 0.3.
  const Case cases[] = {
      {"panning at zoom 1", 1.0f, 0.0f, Case::Wheel, -3.0f, 1.0f, 0.0f},
      {"pinch out at zoom 1", 1.0f, 0.0f, Case::Pinch, 0.5f, 1.0f, 0.0f},
      {"Ctrl+wheel doubles about the centre", 1.0f, 0.0f, Case::CtrlWheel, 5.0f, 2.0f, 0.25f},
      {"a pinch is raised to 1.35, then limited", 1.0f, 0.0f, Case::Pinch, 2.0f, 2.5f, 0.3f},
      {"panning a zoomed view", 2.0f, 0.25f, Case::Wheel, 3.0f, 2.0f, -1.0f},
  };
  for (const Case& c : cases) {
    Canvas canvas;
    canvas.view.zoom = c.zoom;
    canvas.view.scroll = c.scroll;
    const ui::Rect lanes = canvas.lanes();
    const Vec2 centre = lanes.center();
    canvas.k.h.move_to(centre);
    canvas.step();
    if (c.gesture == Case::Pinch) {
      canvas.k.h.zoom(c.amount, centre);
    } else {
      if (c.gesture == Case::CtrlWheel) canvas.k.h.set_modifiers(ui::Modifiers::command_only());
      canvas.k.h.wheel({0.0f, c.amount});
    }
    canvas.step();
    canvas.k.h.set_modifiers({});
    EXPECT_FLOAT_EQ(canvas.view.zoom, c.want_zoom) << c.what;
    // A negative want_scroll marks the row where just the direction is checked.
    if (c.want_scroll >= 0.0f) {
      EXPECT_NEAR(canvas.view.scroll, c.want_scroll, 1e-6f) << c.what;
    } else {
      EXPECT_LT(canvas.view.scroll, c.scroll) << c.what << ": moved towards the start";
    }
    EXPECT_TRUE(canvas.commands.empty()) << c.what;
  }
}

TEST(TimelineCanvas, ScrubDragSeeksAndEscapeDoesNotStopIt) {
  Canvas c;
  const ui::Rect lanes = c.lanes();
  // Escape comes with the third of four moves, yet the last seek must still reach 20000. The
  // tolerance of 100 ms allows for a point, which stands for 75 ms or more on this screen.
  const CommandList all =
      c.drag({c.x_of(10000), lanes.center().y}, {c.x_of(20000), lanes.center().y}, {}, true);
  ASSERT_FALSE(all.empty());
  for (const AppCommand& a : all) ASSERT_TRUE(std::holds_alternative<cmd::JumpTo>(a));
  EXPECT_NEAR(static_cast<double>(std::get<cmd::JumpTo>(all.back()).positionMs), 20000.0, 100.0);
  EXPECT_EQ(c.view.drag, LoopDrag::Scrub);
}

TEST(TimelineCanvas, HandleDragsShiftDragsAndEscape) {
  struct Case {
    const char* what;
    std::uint64_t from, to;
    bool shift, escape;
    std::optional<LoopRegion> want;  // the one SetLoop, or none
  };
  // The handles sit at 20000 and 40000. A press at 10000 is far outside their 10-point reach, so
  // Shift there starts a new range, while Shift on a handle still moves that handle.
  const Case cases[] = {
      {"the end handle", 40000, 50000, false, false, LoopRegion{20000, 50000, true}},
      {"the start handle", 20000, 5000, false, false, LoopRegion{5000, 40000, true}},
      {"Shift on a handle moves it", 40000, 45000, true, false, LoopRegion{20000, 45000, true}},
      {"Shift elsewhere makes a range", 10000, 15000, true, false, LoopRegion{10000, 15000, true}},
      {"Escape cancels a handle drag", 40000, 50000, false, true, std::nullopt},
      {"Escape cancels a new range", 10000, 15000, true, true, std::nullopt},
  };
  for (const Case& c : cases) {
    Canvas canvas;
    canvas.session.loopRegion = LoopRegion{20000, 40000, true};
    canvas.step();
    const float y = canvas.lanes().center().y;
    const CommandList all =
        canvas.drag({canvas.x_of(c.from), y}, {canvas.x_of(c.to), y},
                    c.shift ? ui::Modifiers::shift_only() : ui::Modifiers{}, c.escape);
    std::vector<LoopRegion> loops;
    for (const AppCommand& a : all) {
      if (const auto* s = std::get_if<cmd::SetLoop>(&a)) loops.push_back(s->region);
      EXPECT_FALSE(std::holds_alternative<cmd::JumpTo>(a)) << c.what << ": a loop drag never seeks";
    }
    if (!c.want) {
      EXPECT_TRUE(loops.empty()) << c.what;
      continue;
    }
    // The drag runs over several frames but must yield a single SetLoop.
    ASSERT_EQ(loops.size(), 1u) << c.what;
    // Positions come from points: allow one point's worth of milliseconds.
    const double slack = 60000.0 / canvas.lanes().width() + 1.0;
    EXPECT_NEAR(static_cast<double>(loops[0].startMs), static_cast<double>(c.want->startMs), slack)
        << c.what;
    EXPECT_NEAR(static_cast<double>(loops[0].endMs), static_cast<double>(c.want->endMs), slack)
        << c.what;
    EXPECT_EQ(canvas.view.drag, LoopDrag::Scrub) << c.what;
    EXPECT_FALSE(canvas.view.loop_preview) << c.what;
  }
}

TEST(TimelineCanvas, ClicksAndDoubleClicksOnChordsAndLanes) {
  Canvas c;
  c.chords = {chord("Am", 0, 12000), chord("F", 12000, 24000), chord("C", 24000, 36000)};
  c.step();
  const float band_y = c.area_rect().min.y + 22.0f + 15.0f;
  const float lanes_y = c.lanes().center().y;
  // No pause is put between the clicks, so the second counts as a double click. The first frame's
  // commands are copied because step clears them.
  const auto double_click = [&](Vec2 at) {
    c.k.h.click_at(at);
    c.step();
    const CommandList first = c.commands;
    c.k.h.click_at(at);
    c.step();
    return std::pair{first, c.commands};
  };
  const auto [first, second] = double_click({c.x_of(18000), band_y});
  EXPECT_EQ(codes_of(first), (std::vector<std::uint8_t>{cmd::JumpTo::kCode}));
  EXPECT_EQ(std::get<cmd::JumpTo>(first[0]).positionMs, 12000u) << "a click jumps to the chord";
  // The double click sets the loop first and then jumps to its start; the order is part of the
  // check.
  ASSERT_EQ(codes_of(second), (std::vector<std::uint8_t>{cmd::SetLoop::kCode, cmd::JumpTo::kCode}));
  EXPECT_EQ(std::get<cmd::SetLoop>(second[0]).region, (LoopRegion{12000, 24000, true}));
  EXPECT_EQ(std::get<cmd::JumpTo>(second[1]).positionMs, 12000u);

  c.k.h.advance(1.0);  // no triple click
  const auto [lane_first, lane_second] = double_click({c.x_of(30000), lanes_y});
  EXPECT_EQ(codes_of(lane_second), (std::vector<std::uint8_t>{cmd::JumpTo::kCode}))
      << "a double click on the lanes only seeks";
  EXPECT_NEAR(static_cast<double>(std::get<cmd::JumpTo>(lane_second[0]).positionMs), 30000.0,
              100.0);
}

TEST(TimelineCanvas, RepeatedNarrowChordsAreLabelledOnlyWhenCurrent) {
  for (const bool current : {false, true}) {
    Canvas c;
    // The second "G" is 40 points wide and starts within 76 points of the first label.
    const double ms_per_pt = 60000.0 / c.lanes().width();
    const auto ms = [&](double pt) { return static_cast<std::uint64_t>(pt * ms_per_pt); };
    c.chords = {chord("G", 0, ms(80)), chord("G", ms(80), ms(120), current),
                chord("D", ms(120), ms(300))};
    c.step();
    // The repeated name is dropped unless its chord is current.
    EXPECT_EQ(c.k.texts_shown("G"), current ? 2u : 1u) << current;
    EXPECT_EQ(c.k.texts_shown("D"), 1u);
  }
}

TEST(TimelineCanvas, HeaderColumnWithStemLanesOnly) {
  Canvas c;
  c.chords = {chord("C", 0, 60000)};
  c.view.show_stem_lanes = true;
  c.step();
  const float with_header = c.area_rect().min.x;
  EXPECT_EQ(c.k.texts_shown("Stems"), 1u);
  EXPECT_EQ(c.k.texts_shown("Chords"), 1u);
  c.view.show_stem_lanes = false;
  c.step();
  // Turning the stem lanes off gives the 100-point header column to the canvas, whose left edge
  // moves by as much.
  EXPECT_FLOAT_EQ(with_header - c.area_rect().min.x, 100.0f);
  EXPECT_EQ(c.k.texts_shown("Stems"), 0u);
  EXPECT_EQ(c.k.texts_shown("Vocals"), 0u) << "the mix lane instead of stem lanes";
}

}  // namespace
}  // namespace tamblin::views

namespace tamblin::views {
namespace {

// The editor's entry: zoom and scroll go back to the workspace, a loop drag lasts across
// frames (its state kept by the context) and the chords come from the session.
TEST(TimelineEntry, KeepsTheWorkspaceAndTheDragBetweenFrames) {
  ostrel::testing::KitHarness k{{800.0f, 400.0f}};
  editor::EditorSnapshot snapshot;
  snapshot.session = song();
  snapshot.session.loopRegion = LoopRegion{20000, 40000, true};
  ChordTimelineEvent am;
  am.timestamp = 0.0f;
  am.endTimestamp = 30.0f;
  am.chordName = "Am";
  ChordTimelineEvent f = am;
  f.timestamp = 30.0f;
  f.endTimestamp = 60.0f;
  f.chordName = "F";
  snapshot.session.chordTimeline =
      std::make_shared<const std::vector<ChordTimelineEvent>>(std::vector{am, f});
  editor::WorkspaceModel model;
  model.snapshot = &snapshot;
  editor::WorkspaceState workspace;
  // Without stacked stems there is no header column, so the song spans the full 800 points, which
  // x_of below counts on.
  workspace.stacked_stems = false;
  CommandList commands;
  const ui::Rect rect{{0.0f, 50.0f}, {800.0f, 350.0f}};
  const auto step = [&] {
    commands.clear();
    k.step([&](ui::Ui& ui) { show_timeline(ui, rect, model, workspace, commands); });
  };
  step();
  EXPECT_EQ(k.texts_shown("Am"), 1u);
  EXPECT_EQ(k.texts_shown("F"), 1u);
  EXPECT_EQ(k.texts_shown("Vocals"), 0u) << "the mix lane";

  const float lanes_top = rect.min.y + 22.0f + 30.0f;
  const float y = (lanes_top + rect.max.y) * 0.5f;
  // This holds at zoom 1 and scroll 0 alone, where 40000 ms is at 533.3; the workspace is
  // therefore set back after the zoom.
  const auto x_of = [&](std::uint64_t ms) { return 800.0f * static_cast<float>(ms) / 60000.0f; };
  k.h.move_to({x_of(30000), y});
  k.h.set_modifiers(ui::Modifiers::command_only());
  k.h.wheel({0.0f, 5.0f});
  step();
  k.h.set_modifiers({});
  EXPECT_FLOAT_EQ(workspace.timeline_zoom, 2.0f);
  EXPECT_NEAR(workspace.timeline_scroll, 0.25f, 1e-6f);

  // Writing the workspace is enough to reset the view, as the next frame takes zoom and scroll
  // from it.
  workspace.timeline_zoom = 1.0f;
  workspace.timeline_scroll = 0.0f;
  k.h.move_to({x_of(40000), y});
  step();
  k.h.press();
  step();
  // These are three separate show_timeline calls, so the drag has to survive between them with no
  // TimelineViewState here to hold it.
  for (const std::uint64_t ms : {43000, 46000, 50000}) {
    k.h.move_to({x_of(ms), y});
    step();
    EXPECT_TRUE(commands.empty()) << "a handle drag never seeks";
  }
  k.h.release();
  step();
  ASSERT_EQ(commands.size(), 1u);
  const auto* set = std::get_if<cmd::SetLoop>(&commands[0]);
  ASSERT_TRUE(set);
  // The start was not dragged and must stay exact. The end comes from a pointer position, where a
  // point is worth 75 ms, hence the tolerance of 80.
  EXPECT_EQ(set->region.startMs, 20000u);
  EXPECT_NEAR(static_cast<double>(set->region.endMs), 50000.0, 80.0);
}

}  // namespace
}  // namespace tamblin::views
