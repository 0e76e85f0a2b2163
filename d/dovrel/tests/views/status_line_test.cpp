// The status line's two texts from the editor's state, and the bar they show in.

#include "views/workspace/status_line.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <optional>

#include "ostrel/fonts/fonts.h"
#include "support/frame_pixels.h"
#include "ui/harness.h"
#include "ui/text_engine.h"
#include "views/workspace/catalog.h"
#include "views/workspace/theme.h"
#include "workspace_fixture.h"

namespace dovrel {
namespace {

using ostrel::Language;

using testing::Workspace;
using Edit = std::function<void(WorkspaceFrameInput&, EditorState&)>;

// Passing nullopt leaves the project without a key, which is what lets the cases below fall
// through to the audio or ready text.
Project keyed(std::optional<TonalKey> key) {
  Project p("status");
  p.key = key;
  return p;
}

// One second of silence as the source recording.
Session::Tracks source_audio() {
  Session::Tracks tracks;
  // Only the first slot is filled; the others keep their default value.
  tracks[0] = Track::from_audio(
      pcm::AudioBuffer(pcm::ChannelLayout::mono(), std::vector<float>(48000, 0.0f), 48000));
  return tracks;
}

// The cases pin an order of precedence: the frame's own text on page mode 1, then a job, an error,
// the key, source audio and finally "Ready". Where a case sets several of these at once, the
// expected text shows which one wins.
TEST(StatusLine, LeftTextTakesTheFirstThatApplies) {
  struct Case {
    const char* name;
    std::optional<TonalKey> key;
    bool audio;
    Edit edit;
    std::string left;
  };
  // The tonic counts semitones from C, so 10 is the black key below B. The last field picks its
  // spelling: -2 reads as B flat, while the same tonic with 0 reads as A sharp.
  const TonalKey b_flat{10, false, -2};
  const Edit none = [](WorkspaceFrameInput&, EditorState&) {};
  const Case cases[] = {
      {"job at 0", std::nullopt, false,
       [](WorkspaceFrameInput& f, EditorState&) {
         // A fraction of 0.0 shows the stage's label alone, with no separator and no "0%".
         f.job = JobStatus{0.0, 2, true};
       },
       "Recognizing keyboard notes"},
      {"job at 0.426", std::nullopt, false,
       [](WorkspaceFrameInput& f, EditorState&) {
         // 0.426 is 42.6 percent, which rounds to 43 rather than being cut to 42.
         f.job = JobStatus{0.426, 2, true};
       },
       "Recognizing keyboard notes \u00B7 43%"},
      {"job in de", std::nullopt, false,
       [](WorkspaceFrameInput& f, EditorState& s) {
         // The stage number selects the label: 0 gives the opening text, where 2 gave the keyboard
         // notes. German also sets a no-break space before the percent sign.
         f.job = JobStatus{0.426, 0, false};
         s.language = Language::German;
       },
       std::string(dovrel_text(Language::German, "status.opening")) + " \u00B7 43\u00A0%"},
      {"job wins", b_flat, true,
       [](WorkspaceFrameInput& f, EditorState&) {
         // Job, error, key and audio are all present here, and the job's text must still be the
         // one shown.
         f.job = JobStatus{1.0, 5, false};
         f.error_message = "Could not write the file.";
       },
       "Writing file \u00B7 100%"},
      {"error over key", b_flat, false,
       [](WorkspaceFrameInput& f, EditorState&) { f.error_message = "Could not open the file."; },
       "Could not open the file."},
      {"flat spelling", b_flat, false, none, "B\u266D major"},
      {"sharp spelling", TonalKey{10, false, 0}, false, none, "A\u266F major"},
      {"minor", TonalKey{9, true, 0}, false, none, "A minor"},
      {"key over audio", TonalKey{9, true, 0}, true, none, "A minor"},
      {"ready", std::nullopt, false, none, "Ready"},
      {"audio", std::nullopt, true, none, "Audio ready"},
      {"capture page", b_flat, false,
       [](WorkspaceFrameInput& f, EditorState&) {
         // Page mode 1 takes the frame's own status text, even though a half-done job and a key
         // are set as well.
         f.page_mode = 1;
         f.status_line = "Listening";
         f.job = JobStatus{0.5, 2, true};
       },
       "Listening"},
  };
  for (const Case& c : cases) {
    Workspace w(keyed(c.key), c.audio ? source_audio() : Session::Tracks{});
    // The edit runs after the workspace is built, so its values replace whatever the fixture put
    // in the frame and state.
    c.edit(w.frame, w.state);
    EXPECT_EQ(compose_status(w.frame, w.state).left, c.left) << c.name;
  }
}

// The result is an unsigned 32-bit number, so the edges matter: NaN and negative fractions give 0,
// and values too large, infinity included, stop at 4294967295. 42949672.9 is the near miss,
// landing on 4294967290, just under that limit. Converting an out-of-range double directly would
// be undefined behaviour in C++. 0.005 is half a percent and rounds up to 1.
TEST(StatusLine, JobFractionsBecomeWholePercentages) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const struct {
    double fraction;
    std::uint32_t percent;
  } cases[] = {{0.426, 43},
               {0.005, 1},
               {-0.3, 0},
               {nan, 0},
               {1e12, 4294967295u},
               {std::numeric_limits<double>::infinity(), 4294967295u},
               {42949672.9, 4294967290u}};
  for (const auto& c : cases) EXPECT_EQ(percent_of_fraction(c.fraction), c.percent) << c.fraction;
}

// Zoom is held in tenths of a percent and cut, not rounded: 1250 reads 125% and 999 reads 99%.
// Speed keeps two decimals. The language decides the decimal mark and the space before the percent
// sign: German and French use a comma and a no-break space, English and Japanese a point and no
// space.
TEST(StatusLine, RightTextReadsGridSpeedAndZoom) {
  struct Case {
    Grid grid;
    double speed;
    std::uint16_t zoom;
    Language language;
    std::string right;
  };
  const Case cases[] = {
      {Grid::Sixteenth, 0.75, 1250, Language::English, "1/16 \u00B7 0.75\u00D7 \u00B7 125%"},
      {Grid::Sixteenth, 0.75, 1250, Language::German, "1/16 \u00B7 0,75\u00D7 \u00B7 125\u00A0%"},
      {Grid::Triplet, 1.0, 999, Language::English, "1/16T \u00B7 1.00\u00D7 \u00B7 99%"},
      {Grid::Eighth, 1.5, 1000, Language::Japanese, "1/8 \u00B7 1.50\u00D7 \u00B7 100%"},
      {Grid::ThirtySecond, 2.0, 0, Language::French, "1/32 \u00B7 2,00\u00D7 \u00B7 0\u00A0%"},
  };
  for (const Case& c : cases) {
    Project p("status");
    // The grid belongs to the project, so it is set before the project is moved into the
    // workspace; speed, zoom and language live in the frame and state and follow afterwards.
    p.grid = c.grid;
    Workspace w(std::move(p));
    w.frame.mix.speed = c.speed;
    w.state.score_zoom = c.zoom;
    w.state.language = c.language;
    EXPECT_EQ(compose_status(w.frame, w.state).right, c.right) << c.zoom;
  }
  // The capture page shows the frame's own right text.
  Workspace w(Project("capture"));
  w.frame.page_mode = 0;
  // The trailing spaces are deliberate input: the label must come back unchanged, not trimmed.
  w.frame.tempo_label = "120 BPM \u00B7 VST3   ";
  EXPECT_EQ(compose_status(w.frame, w.state).right, w.frame.tempo_label);
}

// Labels are matched by position, so kGridLabels must keep this same order, with the triplet last.
TEST(StatusLine, GridChoicesCarryTheLabelsInOrder) {
  const Grid grids[] = {Grid::Eighth, Grid::Sixteenth, Grid::ThirtySecond, Grid::Triplet};
  const auto items = grid_choice_items(grids);
  // A wrong count ends the test here, before the loop indexes the items.
  ASSERT_EQ(items.size(), 4u);
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(items[i].label, kGridLabels[i]);
    EXPECT_EQ(items[i].icon, ostrel::Icon::None);
    EXPECT_TRUE(items[i].enabled);
  }
}

// The bar of `in`, rasterized with the kit's real fonts.
ostrel::testing::FramePixels render_bar(const Workspace& w, ostrel::Theme& theme) {
  ui::Harness h({480, 120});
  // The layouter and fonts are set before the first step because the bar lays out its text during
  // that step.
  h.ctx().set_text_layouter(std::make_shared<ui::TextEngine>());
  ostrel::register_fonts(h.ctx());
  std::vector<std::pair<ui::TextureId, ui::ImageDelta>> textures;
  ui::FrameOutput out;
  for (int i = 0; i < 2; ++i) {
    out = h.step([&](ui::Ui& ui) {
      // The theme goes out through the caller's reference as well, since its background is needed
      // after the step to clear the image.
      theme = apply_product_theme(ostrel::ThemeMode::Light, ui.ctx());
      status_line(ui, w.frame, w.state);
    });
    // Each step overwrites `out`, so its texture updates are gathered in order and put back before
    // rasterizing; the last frame alone may lack the glyphs uploaded by the first.
    textures.insert(textures.end(), out.textures.set.begin(), out.textures.set.end());
  }
  out.textures.set = textures;
  return ostrel::testing::render_frame_pixels(out, 480, 120, theme.background);
}

TEST(StatusLine, EveryLanguageInksItsJobText) {
  for (std::size_t l = 0; l < Language::kCount; ++l) {
    Workspace w(Project("status"));
    // from_byte returns an optional; dereferencing it relies on every index below kCount being a
    // language.
    w.state.language = *Language::from_byte(static_cast<std::uint8_t>(l));
    w.frame.job = JobStatus{0.426, 3, true};
    w.frame.mix.speed = 0.75;
    ostrel::Theme theme;
    const auto frame = render_bar(w, theme);
    std::size_t inked = 0;
    // The window covers 160 by 28 pixels of the bar. A pixel counts as ink when its red value is
    // under 160, which separates dark letters from the light theme's surface.
    for (std::uint32_t y = 92; y < 120; ++y)
      for (std::uint32_t x = 40; x < 200; ++x) inked += frame.at(x, y)[0] < 160;
    EXPECT_GT(inked, 40u) << w.state.language.code();
    EXPECT_TRUE(ostrel::testing::write_frame_png(
        frame, "dovrel-status-" + std::string(w.state.language.code()) + ".png"));
  }
}

TEST(StatusLine, ShowsAsTheKitBarAlongTheBottom) {
  ui::Harness h({480, 120});
  h.ctx().set_text_layouter(std::make_shared<ui::TextEngine>());
  ostrel::register_fonts(h.ctx());
  ostrel::Theme theme;
  // With a key and no job or error, the text inked here is the key's name.
  Workspace w(keyed(TonalKey{10, false, -2}));
  // Textures (the font atlas) arrive with the frame that first needs them: keep them all.
  std::vector<std::pair<ui::TextureId, ui::ImageDelta>> textures;
  ui::FrameOutput out;
  for (int i = 0; i < 2; ++i) {
    out = h.step([&](ui::Ui& ui) {
      theme = apply_product_theme(ostrel::ThemeMode::Light, ui.ctx());
      status_line(ui, w.frame, w.state);
    });
    textures.insert(textures.end(), out.textures.set.begin(), out.textures.set.end());
  }
  out.textures.set = textures;
  const auto frame = ostrel::testing::render_frame_pixels(out, 480, 120, theme.background);
  // The bar is filled with the panel colour; above it the page background shows.
  const auto bar = frame.at(240, 116);
  // Nothing is drawn this high up, so the pixel keeps the clear colour passed to the renderer.
  const auto page = frame.at(240, 20);
  // The tolerance of 2 allows for rounding in the rasterizer.
  EXPECT_NEAR(bar[0], theme.surface.r, 2);
  EXPECT_NEAR(bar[2], theme.surface.b, 2);
  EXPECT_NEAR(page[2], theme.background.b, 2);
  // Some text is inked in the bar's left half.
  std::size_t inked = 0;
  for (std::uint32_t y = 92; y < 120; ++y)
    for (std::uint32_t x = 40; x < 200; ++x) inked += frame.at(x, y)[0] < 160;
  EXPECT_GT(inked, 40u);  // right of the dot: the message's letters
  EXPECT_TRUE(ostrel::testing::write_frame_png(frame, "dovrel-status-line.png"));
}

}  // namespace
}  // namespace dovrel
