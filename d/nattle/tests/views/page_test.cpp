// The page around the main view: the heading chip's layout, the body's library split
// (shown from 800 points, its default at 1060, a divider dragged back onto the
// default forgotten), the title bar's highlight, the library list's hooks, and the
// whole editor at 1080 x 680 in host-input mode with its dialogs, read back as pixels.

#include "views/page/page.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "editor_fixture.h"
#include "live_sine.h"
#include "nattle/api/comparison.h"
#include "nattle/views/memory_keys.h"
#include "ostrel/hosting/editor_plumbing.h"
#include "ostrel/shell/title_bar.h"
#include "ostrel/state/kit_memory.h"
#include "support/frame_pixels.h"
#include "support/studio_frame.h"
#include "ui/harness.h"
#include "ui/painter.h"
#include "views/frame/editor_app.h"
#include "views/frame/editor_frame.h"
#include "views/page/page_views.h"
#include "views/status_texts.h"

namespace nattle::views {
namespace {

// Inked pixels a drawn text has at the least.
constexpr int kLeastInk = 6;

bool contains(const std::vector<std::string>& strings, std::string_view text) {
  return std::find(strings.begin(), strings.end(), text) != strings.end();
}

TEST(HeadingLayout, ChipTitleAndShrinkFollowTheFreeWidth) {
  struct Case {
    float available, heading;
    bool title;
    HeadingLayout expected;
  };
  const Case cases[] = {
      {600.0f, 60.0f, true, {104.0f, 60.0f, 220.0f}},
      {200.0f, 60.0f, true, {104.0f, 60.0f, 82.0f}},
      {150.0f, 60.0f, true, {104.0f, 60.0f, 0.0f}},  // 32 points left: no title
      {600.0f, 60.0f, false, {104.0f, 60.0f, 0.0f}},
      {100.0f, 60.0f, false, {96.0f, 52.0f, 0.0f}},  // the text is cut to the room
      {96.0f, 60.0f, false, {92.0f, 48.0f, 0.0f}},   // room 48: the text fits at 48
      {95.0f, 60.0f, false, {32.0f, 0.0f, 0.0f}},    // room 47 is short of 48: no text
      {20.0f, 60.0f, false, {20.0f, 0.0f, 0.0f}},    // the shrunk chip, never above A
  };
  for (const Case& c : cases) {
    const HeadingLayout got = heading_layout(c.available, c.heading, c.title);
    EXPECT_EQ(got.chip, c.expected.chip) << c.available;
    EXPECT_EQ(got.text, c.expected.text) << c.available;
    EXPECT_EQ(got.title, c.expected.title) << c.available;
  }
}

// A body with a recording library pane; the main view is the frame's panes.
struct BodyScene {
  testing::EditorFixture f;
  ViewTable views;
  ui::Harness h{{1200.0f, 600.0f}};
  ui::Rect library_rect;
  bool library_drawn = false;

  BodyScene() {
    ostrel::prepare_kit_context(h.ctx());
    views.library = [this](ui::Ui& ui, ViewFrame&) {
      library_drawn = true;
      library_rect = ui.max_rect();
    };
  }
  void frame(float width) {
    library_drawn = false;
    const ViewModel model = build_view_model(f.state, ostrel::Language::English);
    std::vector<EditorAction> actions;
    ViewFrame frame{model, f.state, actions, views};
    h.step([&](ui::Ui& ui) {
      ui::Ui body = ui.child({{0.0f, 0.0f}, {width, 600.0f}}, ui::Layout::top_down(), "body");
      draw_body(body, frame);
    });
  }
  std::optional<float> stored() {
    return ostrel::state::read<float>(h.ctx(), ui::Id::from(keys::kLibrary).with(keys::kSize));
  }
};

TEST(PageBody, LibraryShownFromEightHundredWithItsDefaultChangingAt1060) {
  BodyScene s;
  struct Case {
    float width;
    bool shown;
    float library;
  };
  // At 800 the two minimum widths do not both fit: the kit shares the room out.
  for (const Case& c : {Case{799.0f, false, 0.0f}, Case{800.0f, true, 0.0f},
                        Case{1059.0f, true, 190.0f}, Case{1060.0f, true, 218.0f}}) {
    s.frame(c.width);
    s.frame(c.width);
    EXPECT_EQ(s.library_drawn, c.shown) << c.width;
    if (c.library > 0.0f) {
      EXPECT_EQ(s.library_rect.width(), c.library) << c.width;
    }
  }
  s.f.state.flags.library_hidden = true;
  s.frame(1100.0f);
  EXPECT_FALSE(s.library_drawn);
  EXPECT_FALSE(s.stored());
}

TEST(PageBody, ADividerDraggedBackOntoTheDefaultIsForgotten) {
  BodyScene s;
  s.frame(1100.0f);
  s.frame(1100.0f);
  const float handle = s.library_rect.max.x + 4.0f;
  s.h.move_to({handle, 300.0f});
  s.frame(1100.0f);
  s.h.press();
  s.frame(1100.0f);
  s.h.move_to({handle + 30.0f, 300.0f});
  s.frame(1100.0f);
  ASSERT_TRUE(s.stored());
  EXPECT_EQ(*s.stored(), 248.0f);
  s.h.move_to({handle, 300.0f});
  s.frame(1100.0f);
  s.h.release();
  s.frame(1100.0f);
  EXPECT_FALSE(s.stored());  // back on 218: forgotten
  s.frame(1000.0f);
  s.frame(1000.0f);
  EXPECT_EQ(s.library_rect.width(), 190.0f);  // so a narrow body takes its own default
}

TEST(PageTitleBar, HighlightAlphaFollowsTheFillsRed) {
  // The kit's frame of the title bar with the two fills: 61 on a light one, 8 on ours.
  struct Case {
    ui::Color32 fill;
    std::uint8_t alpha;
  };
  for (const Case& c : {Case{ui::Color32::from_rgb(200, 40, 40), 61}, Case{kTitleBarFill, 8}}) {
    ui::Harness h{{400.0f, 200.0f}};
    ostrel::prepare_kit_context(h.ctx());
    h.step([&](ui::Ui& ui) {
      ostrel::title_bar_frame(ui.ctx(), c.fill, ui::Color32::black(), nullptr);
    });
    // The line's vertices carry its colour: white at that alpha, premultiplied.
    bool found = false;
    for (const ui::Mesh* mesh : h.meshes())
      for (const ui::Vertex& v : mesh->vertices)
        found = found || (v.color.a == c.alpha && v.color.r == c.alpha && v.color.g == c.alpha);
    EXPECT_TRUE(found) << int(c.fill.r);
  }
}

TEST(LibraryList, RowsGoToTheirViewsAndOnlyTheVisibleOnesAreDrawn) {
  std::vector<LibraryRow> rows(1000);
  for (std::size_t i = 0; i < rows.size(); ++i)
    rows[i] = {static_cast<std::uint8_t>(i % 3), "", "", i};
  std::vector<std::string> calls;
  const LibraryRowViews views{
      .header = [&](ui::Ui&,
                    const LibraryRow& r) { calls.push_back("h" + std::to_string(r.index)); },
      .preset = [&](ui::Ui&, std::size_t i) { calls.push_back("p" + std::to_string(i)); },
      .other = [&](ui::Ui&,
                   const LibraryRow& r) { calls.push_back("o" + std::to_string(r.index)); }};
  ui::Harness h{{300.0f, 200.0f}};
  h.step([&](ui::Ui& ui) { library_rows(ui, rows, 3, 6, views); });
  EXPECT_EQ(calls, (std::vector<std::string>{"h3", "p4", "o5"}));
  EXPECT_DEATH(h.step([&](ui::Ui& ui) { library_rows(ui, rows, 999, 1001, views); }), "");

  calls.clear();
  std::pair<std::size_t, std::size_t> range;
  h.step([&](ui::Ui& ui) {
    ui::Ui box = ui.child({{0.0f, 0.0f}, {300.0f, 90.0f}}, ui::Layout::top_down(), "box");
    box.set_clip_rect({{0.0f, 0.0f}, {300.0f, 90.0f}});
    range = library_scroll_rows(box, rows, views);
  });
  EXPECT_EQ(range, (std::pair<std::size_t, std::size_t>{0, 4}));  // 90 points: rows 0..3
  EXPECT_EQ(calls.size(), 4u);
}

TEST(LibraryList, EmptyBlockOffersSaveOrClearsTheSearch) {
  testing::EditorFixture f;
  ui::Harness h{{400.0f, 300.0f}};
  ostrel::prepare_kit_context(h.ctx());
  h.ctx().enable_accessibility(true);
  const ViewModel model = build_view_model(f.state, ostrel::Language::English);
  std::vector<EditorAction> actions;
  ViewTable views;
  ViewFrame frame{model, f.state, actions, views};
  bool own = true;
  const auto step = [&] { h.step([&](ui::Ui& ui) { library_empty_state(ui, frame, own); }); };
  step();
  h.click_at(h.access_node_by_label("Save preset")->bounds.center());
  step();
  ASSERT_EQ(actions.size(), 1u);
  EXPECT_EQ(actions[0].kind, EditorActionKind::OpenPresetDialog);
  EXPECT_EQ(actions[0].preset.kind, PresetDialogKind::SaveNew);

  own = false;
  f.state.flags.library_query = "warm";
  f.state.flags.library_scope = 2;
  f.state.flags.library_filters = 5;
  step();
  ASSERT_NE(h.access_node_by_label("Clear search"), nullptr);
  h.click_at(h.access_node_by_label("Clear search")->bounds.center());
  step();
  EXPECT_TRUE(f.state.flags.library_query.empty());
  EXPECT_EQ(f.state.flags.library_scope, 0u);
  EXPECT_EQ(f.state.flags.library_filters, 0u);
  EXPECT_EQ(actions.size(), 1u);
}

// The whole editor through the real view table at 1080 x 680, rendered on the CPU and
// written to `file`: the strings, the pixels and the texts painted.
struct PagePicture {
  std::vector<std::string> strings;
  ostrel::testing::FramePixels pixels;
  std::vector<ostrel::studio::testing::PaintedText> texts;
};

PagePicture page_picture(EditorState& state, const ViewTable& views, const std::string& file) {
  // Enough frames for the dialogs' opening motion; every texture sent is kept, so
  // that the last frame renders with the glyphs of the first.
  constexpr int kFrames = 40;
  ostrel::studio::testing::StudioFrame f{{1080.0f, 680.0f}};
  std::vector<std::pair<ui::TextureId, ui::ImageDelta>> textures;
  const ViewModel model = build_view_model(state, ostrel::Language::English);
  for (int i = 0; i < kFrames; ++i) {
    const ui::FrameOutput& out =
        f.step([&](ui::Ui& ui) { show_editor_frame(ui, views, model, state); });
    textures.insert(textures.end(), out.textures.set.begin(), out.textures.set.end());
  }
  ui::FrameOutput last = f.h.output();
  last.textures.set = textures;
  PagePicture picture{f.strings(),
                      ostrel::testing::render_frame_pixels(last, 1080, 680, f.theme().background),
                      f.texts()};
  ostrel::testing::write_frame_png(picture.pixels, file);
  return picture;
}

TEST(PagePicture, HostInputPageWithTheAboutAndShortcutsDialogsAt1080By680) {
  testing::EditorFixture state;
  const ViewTable views = editor_view_table();
  const auto picture = [&](const char* file) {
    PagePicture p = page_picture(state.state, views, file);
    // Texts painted inside the 44-point title bar.
    std::vector<std::string> title_row;
    for (const auto& text : p.texts)
      if (text.pos.y + text.size.y <= ostrel::kTitleBarHeight) title_row.push_back(text.text);
    return std::tuple{p.strings, p.pixels, title_row};
  };
  auto [plain, plain_px, title_row] = picture("nattle_page_host_input.png");
  // The menus with "Presets" first and the toolbar in the title row.
  for (const char* text :
       {"Nattle", "Presets", "Edit", "Listen", "View", "Help", "Reference", "Bypass"})
    EXPECT_TRUE(contains(title_row, text)) << text;
  EXPECT_FALSE(contains(title_row, "File"));
  // The title bar's fill across the top.
  const auto top = plain_px.at(600, 40);
  EXPECT_NEAR(top[0], 0x0B, 3);
  EXPECT_NEAR(top[2], 0x14, 3);

  state.state.flags.about_open = true;
  auto [about, about_px, about_row] = picture("nattle_page_about.png");
  for (const char* text : {"Nattle", "v0.1.2", "Plug-in", "Output", "48.0 kHz", "Notices"})
    EXPECT_TRUE(contains(about, text)) << text;

  state.state.flags.shortcuts_open = true;  // over the about panel
  auto [keys, keys_px, keys_row] = picture("nattle_page_shortcuts.png");
  for (const char* text : {"Listen", "Bypass", "Match level", "Compare A", "Compare B", "Ctrl"})
    EXPECT_TRUE(contains(keys, text)) << text;
  EXPECT_FALSE(contains(keys, "Play or pause"));
  EXPECT_FALSE(contains(keys, "48.0 kHz"));  // only one dialog a frame
}

// Pixels of a painted text's box that stand apart from the box's top-left pixel.
int lit_pixels(const ostrel::testing::FramePixels& px,
               const ostrel::studio::testing::PaintedText& text) {
  constexpr int kApart = 90;  // summed channel difference of an inked pixel
  const auto x0 = static_cast<std::uint32_t>(std::max(text.pos.x, 0.0f));
  const auto y0 = static_cast<std::uint32_t>(std::max(text.pos.y, 0.0f));
  if (x0 >= px.width || y0 >= px.height) return 0;
  const auto bg = px.at(x0, y0);
  int lit = 0;
  for (auto y = y0; y < text.pos.y + text.size.y && y < px.height; ++y)
    for (auto x = x0; x < text.pos.x + text.size.x && x < px.width; ++x) {
      const auto p = px.at(x, y);
      lit += std::abs(p[0] - bg[0]) + std::abs(p[1] - bg[1]) + std::abs(p[2] - bg[2]) > kApart;
    }
  return lit;
}

// A notice over the real page: its band lies under the title bar and over the panes,
// covering neither, and its text and button are inked.
TEST(PagePicture, NoticeBandBetweenTitleBarAndPanes) {
  testing::EditorFixture state;
  const ViewTable views = editor_view_table();
  const PagePicture plain = page_picture(state.state, views, "nattle_page_no_notice.png");
  report_error(state.state, EngineErrorKind::Decode);
  const PagePicture p = page_picture(state.state, views, "nattle_page_notice.png");
  const auto painted = [](const PagePicture& picture, std::string_view text) {
    return std::ranges::find(picture.texts, text, &ostrel::studio::testing::PaintedText::text);
  };
  const auto message = std::ranges::find_if(p.texts, [](const auto& t) {
    return t.text == "File error" && t.pos.y < 680.0f - kStatusBarHeight;
  });
  const auto button = painted(p, "Dismiss notification");
  ASSERT_NE(message, p.texts.end());
  ASSERT_NE(button, p.texts.end());
  for (const auto& text : {*message, *button}) {
    EXPECT_GE(text.pos.y, ostrel::kTitleBarHeight) << text.text;
    EXPECT_GE(lit_pixels(p.pixels, text), kLeastInk) << text.text;
  }
  // Every text of the page below the title bar moved down by the band, none into it.
  const float band_bottom = button->pos.y + button->size.y;
  const auto library = painted(plain, "Silk Radio");
  ASSERT_NE(library, plain.texts.end());
  const auto moved = painted(p, "Silk Radio");
  ASSERT_NE(moved, p.texts.end());
  EXPECT_GE(moved->pos.y, band_bottom);
  EXPECT_GT(moved->pos.y, library->pos.y);
}

// Each section tab puts its own display where the plot was, over the live analysis of
// the editor; the others show none of it.
TEST(PagePicture, SectionTabsShowTheirDisplaysInThePlotArea) {
  struct Case {
    std::uint8_t stage;
    const char* file;
    std::vector<std::string_view> shown;   // text prefixes, each lit
    std::vector<std::string_view> absent;  // text prefixes
  };
  const std::vector<std::string_view> displays = {"Gain reduction", "Ceiling", "Stereo field",
                                                  "Harmonics"};
  const Case cases[] = {
      {2,
       "nattle_page_dynamics.png",
       {"Gain reduction    \u2212", "\u22123 s"},
       {"Ceiling", "Stereo field", "Harmonics"}},
      {5, "nattle_page_limit.png", {"Gain reduction", "Ceiling"}, {"Stereo field", "Harmonics"}},
      {4,
       "nattle_page_image.png",
       {"Stereo field", "Width   100"},
       {"Gain reduction", "Harmonics"}},
      {3,
       "nattle_page_colour.png",
       {"Test tone    750 Hz", "Harmonics"},
       {"Gain reduction", "Stereo field"}},
      // The live output spectrum lies under the response: its legend entry shows.
      {UiFlags::kOverview, "nattle_page_overview.png", {"Processed"}, displays},
  };
  testing::EditorFixture state;
  state.state.analysis = std::make_unique<ScopeService>();
  testing::feed_live_sine(*state.state.analysis);
  const ViewTable views = editor_view_table();
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.stage));
    state.state.flags.open_stage = c.stage;
    const PagePicture p = page_picture(state.state, views, c.file);
    for (const std::string_view prefix : c.shown) {
      int best = 0;
      for (const auto& text : p.texts)
        if (text.text.starts_with(prefix)) best = std::max(best, lit_pixels(p.pixels, text));
      EXPECT_GE(best, kLeastInk) << prefix;
    }
    for (const std::string_view prefix : c.absent)
      for (const std::string& text : p.strings) EXPECT_FALSE(text.starts_with(prefix)) << text;
  }
}

// Both versions measured: the user's quieter, the assisted one 2 dB louder with more
// bass and the upper mids out of reach.
std::shared_ptr<const ComparisonResult> measured_versions() {
  auto result = std::make_shared<ComparisonResult>();
  const auto version = [](PassageReport& r, float integrated, std::array<float, 4> bands) {
    r.meters.values[fx::mixbus::kIntegrated] = integrated;
    r.meters.values[fx::mixbus::kTruePeak] = integrated + 9.0f;
    r.range_levels = bands;
    for (std::size_t i = 0; i < r.envelope.size(); ++i)
      r.envelope[i] = 0.3f + 0.4f * std::abs(std::sin(static_cast<float>(i) * 0.05f));
  };
  version(result->mine, -14.0f, {-20, -22, -24, -30});
  version(result->candidate, -12.0f, {-15.0f, -20, -80, -28});
  return result;
}

// An analysis that has captured enough and proposes a measured comparison.
class FinishedAssist final : public AssistJob {
 public:
  explicit FinishedAssist(ComparisonReport report) : report_(std::move(report)) {}
  float progress() const override { return 1.0f; }
  std::unique_ptr<ComparisonPort> analyse(const ProgramEditor&) override {
    return std::make_unique<testing::StandInComparison>(
        ComparisonModel{.selected = 1, .own_version = false}, report_);
  }

 private:
  ComparisonReport report_;
};

// Dod Ederez finishes its analysis in the upkeep: the frame's detail split then shows the
// report card (verdict, both versions, the tone chart) where the plot was, inked.
TEST(PagePicture, ReportCardDrawsAfterAnAnalysis) {
  testing::EditorFixture state;
  const ViewTable views = editor_view_table();
  state.state.assist = std::make_unique<FinishedAssist>(ComparisonReport{
      .character = 1, .tone_applied = true, .result = measured_versions(), .seconds = 6.0f});
  state.state.assist_open = true;
  assist_upkeep(state.state);
  ASSERT_NE(state.state.comparison, nullptr);
  const PagePicture p = page_picture(state.state, views, "nattle_page_report.png");
  for (const char* text : {"Tuned to this input", "Tone at equal loudness", "Original", "Warm",
                           "Low mids", "Treble", "6.0 s"}) {
    // A band's label and value share a line when every column has the room.
    const auto painted = std::ranges::find_if(
        p.texts, [&](const auto& t) { return std::string_view(t.text).starts_with(text); });
    ASSERT_NE(painted, p.texts.end()) << text;
    EXPECT_GE(lit_pixels(p.pixels, *painted), kLeastInk) << text;
  }
  // The bass delta at equal loudness: (-15 + 12) - (-20 + 14) = +3.0 dB.
  EXPECT_TRUE(contains(p.strings, "+3.0 dB") || contains(p.strings, "Bass   +3.0 dB"));
  // The card took the area: no response plot beneath it.
  EXPECT_FALSE(contains(p.strings, "Processed"));

  // Still measuring: the card says so; a changed stage hides it and the plot returns.
  state.state.comparison = std::make_unique<testing::StandInComparison>();
  EXPECT_TRUE(contains(page_picture(state.state, views, "nattle_page_measuring.png").strings,
                       "Measuring both versions"));
  state.state.flags.report_shown = false;
  EXPECT_FALSE(contains(page_picture(state.state, views, "nattle_page_report_hidden.png").strings,
                        "Measuring both versions"));
}

// In A/B scene mode the detail bar holds the blend slider: a drag across it moves the
// program's blend through one gesture of parameter 39, as the host records it.
TEST(PagePicture, SceneBarSliderDragMovesTheBlend) {
  testing::EditorFixture state;
  const ViewTable views = editor_view_table();
  ostrel::studio::testing::StudioFrame f{{1080.0f, 680.0f}};
  std::vector<ProgramCommand> edits;
  const auto step = [&] {
    const ViewModel model = build_view_model(state.state, ostrel::Language::English);
    std::vector<EditorAction> actions;
    f.step([&](ui::Ui& ui) { actions = show_editor_frame(ui, views, model, state.state); });
    for (const EditorAction& a : actions) {
      if (a.kind == EditorActionKind::EditProgram) edits.push_back(a.edit);
      dispatch_action(state.state, f.h.ctx(), a);
    }
  };
  step();
  step();
  const auto texts = f.texts();
  const auto label = std::ranges::find(texts, std::string_view("Blend"),
                                       &ostrel::studio::testing::PaintedText::text);
  ASSERT_NE(label, texts.end());
  // The value on the label's line (other views show per cents too).
  const auto value = std::ranges::find_if(texts, [&](const auto& t) {
    return t.text == "0%" &&
           std::abs(t.pos.y + t.size.y / 2 - label->pos.y - label->size.y / 2) < 3.0f &&
           t.pos.x > label->pos.x;
  });
  ASSERT_NE(value, texts.end());
  // The label starts at the slider's left end and the value ends at its right end; the
  // track runs 6 points inside both, under them.
  const float left = label->pos.x + 6.0f;
  const float right = value->pos.x + value->size.x - 6.0f;
  const float y = label->pos.y + label->size.y + 9.0f;
  ASSERT_GT(right - left, 100.0f);
  f.h.move_to({left + 4.0f, y});
  f.h.press();
  step();
  for (const float t : {0.2f, 0.4f, 0.5f}) {
    f.h.move_to({left + t * (right - left), y});
    step();
  }
  f.h.release();
  step();
  const float blend = state.state.program_state.program().morph;
  EXPECT_NEAR(blend, 0.5f, 0.02f);
  ASSERT_GE(edits.size(), 3u);
  using K = ProgramCommand::Kind;
  EXPECT_EQ(edits.front().kind, K::BeginGesture);
  EXPECT_EQ(edits.front().id, fx::mixbus::kBlend);
  EXPECT_EQ(edits.back().kind, K::EndGesture);
  for (std::size_t i = 1; i + 1 < edits.size(); ++i) EXPECT_EQ(edits[i].kind, K::SetMorph);
  step();
  EXPECT_TRUE(contains(f.strings(), "50%"));
}

}  // namespace
}  // namespace nattle::views
