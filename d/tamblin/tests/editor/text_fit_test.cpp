// The plug-in editor at its default and minimum sizes (and a few more), and the
// standalone window's views at its first-start and minimum sizes (and on a display
// smaller than the minimum), in every language: no text is cut by the box it is drawn
// in, and every button lies inside the window. Each frame is written as
// "tamblin-fit-{plugin,standalone}-{language}-{width}x{height}.png" to look at.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "editor_fakes.h"
#include "ostrel/i18n/window.h"
#include "ostrel/state/host_bridge.h"
#include "ostrel/theme/theme.h"
#include "shell/editor/embedded/plugin_view.h"
#include "state/editor/painter.h"
#include "support/cut_texts.h"
#include "support/frame_pixels.h"
#include "support/rendered_frames.h"
#include "ui/context.h"

namespace tamblin::editor {
namespace {

// Whether a button that shows in the window's height lies across it whole: contents
// that scroll vertically may leave the window, nothing may stick out at a side.
bool inside_across(ui::Rect b, ui::Vec2 window) {
  if (b.max.y <= 0.0f || b.min.y >= window.y) return true;
  return b.min.x >= -0.5f && b.max.x <= window.x + 0.5f;
}

PracticeSession fit_session() {
  PracticeSession s;
  s.currentAudioPath = "/home/ana/Music/Night Drive.flac";
  s.audioMetadata = AudioMetadata{};
  s.audioMetadata->path = *s.currentAudioPath;
  s.audioMetadata->durationMs = 213400;
  for (const StemKind kind : kAllStemKinds) s.stemPaths.set(kind, "/stems/x.wav");
  s.bpm = 96.0f;
  s.keySignature = KeySignature{"A", "minor", 0.8f};
  s.loopRegion = LoopRegion{42000, 58500, true};
  s.playerState = {false, 61234};
  auto chords = std::make_shared<std::vector<ChordTimelineEvent>>();
  const char* names[] = {"Am", "F", "C", "G"};
  for (int i = 0; i < 40; ++i) {
    ChordTimelineEvent e;
    e.timestamp = 2.0f * static_cast<float>(i);
    e.endTimestamp = e.timestamp + 2.0f;
    e.chordName = names[i % 4];
    chords->push_back(e);
  }
  s.chordTimeline = chords;
  return s;
}

// Draws the editor (hosted) or the standalone window's views at `size` in `language`
// and reports every cut text and every button outside the window.
void check_fit(bool standalone, base::Language language, ui::Vec2 size) {
  const std::string name =
      std::string(standalone ? "standalone-" : "plugin-") + std::string(language.code()) + "-" +
      std::to_string(static_cast<int>(size.x)) + "x" + std::to_string(static_cast<int>(size.y));
  SCOPED_TRACE(name);
  testing::ConfigHome config;
  auto host = std::make_shared<testing::FakeHost>();
  host->next.session = fit_session();
  EditorState editor(host, [&](ui::Ui& ui, const WorkspaceModel& model, EditorState& state) {
    WorkspaceModel shown = model;
    if (standalone) {
      shown.hosted = false;
      shown.top_bar = true;
      shown.companions = true;
    }
    return show_workspace(ui, shown, state);
  });
  ostrel::testing::RenderedFrames frames(size, 1.0f);
  ui::Harness& h = frames.h();
  h.ctx().enable_accessibility(true);
  ostrel::set_host_language(h.ctx(), language.byte());
  ostrel::ThemeSettings settings;
  settings.mode = ostrel::ThemeMode::Dark;
  settings.reduced_motion = true;
  const ostrel::Theme theme = ostrel::Theme::from_settings(h.ctx(), settings);
  const auto build = [&](ui::Ui& ui) {
    theme.install(ui.ctx(), false);
    editor.update(ui);
  };
  // Until the layout settles (the toolbar measures itself and may ask for a frame more).
  for (int i = 0; i < 3; ++i) frames.step(build);
  for (int i = 0; i < 8 && frames.h().output().platform.repaint_after <= 0.0; ++i)
    frames.step(build);
  const ui::FrameOutput& out = frames.step(build);
  EXPECT_GT(out.platform.repaint_after, 0.0) << "the layout never settles";
  EXPECT_TRUE(ostrel::testing::write_frame_png(frames.render(out, size, theme.background),
                                               "tamblin-fit-" + name + ".png"));
  const ui::Rect window{{0.0f, 0.0f}, size};
  for (const ostrel::testing::CutText& cut :
       ostrel::testing::cut_texts(h.ctx().last_shapes(), window))
    ADD_FAILURE() << "\"" << cut.text << "\" at " << cut.ink.min.x << "," << cut.ink.min.y << ".."
                  << cut.ink.max.x << "," << cut.ink.max.y << " cut by its box " << cut.clip.min.x
                  << "," << cut.clip.min.y << ".." << cut.clip.max.x << "," << cut.clip.max.y;
  ASSERT_TRUE(out.accessibility);
  for (const ui::AccessNode& n : out.accessibility->nodes) {
    if (n.role != ui::Role::button) continue;
    EXPECT_TRUE(inside_across(n.bounds, size))
        << n.label.value_or("?") << " at " << n.bounds.min.x << "," << n.bounds.min.y << ".."
        << n.bounds.max.x << "," << n.bounds.max.y;
  }
}

TEST(TamblinTextFitGallery, PluginEditorAtDefaultAndMinimumSizesAndBetween) {
  for (std::size_t l = 0; l < base::Language::kCount; ++l)
    for (const ui::Vec2 size :
         {ui::Vec2{kViewWidth, kViewHeight}, ui::Vec2{kViewMinWidth, kViewMinHeight},
          ui::Vec2{930.0f, 600.0f}, ui::Vec2{1180.0f, 700.0f}, ui::Vec2{1320.0f, 580.0f}})
      check_fit(false, *base::Language::from_byte(static_cast<std::uint8_t>(l)), size);
}

TEST(TamblinTextFitGallery, StandaloneViewsAtFirstStartMinimumAndSmallerSizes) {
  for (std::size_t l = 0; l < base::Language::kCount; ++l)
    for (const ui::Vec2 size : {ui::Vec2{1080.0f, 680.0f}, ui::Vec2{920.0f, 620.0f},
                                ui::Vec2{1040.0f, 620.0f}, ui::Vec2{800.0f, 500.0f}})
      check_fit(true, *base::Language::from_byte(static_cast<std::uint8_t>(l)), size);
}

}  // namespace
}  // namespace tamblin::editor
