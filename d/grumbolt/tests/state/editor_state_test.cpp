// The editor state over a fake bridge: the session-change and follow rules, the host's
// language and dark hints, and when a frame must be painted.

#include "state/editor/editor_state.h"

#include <gtest/gtest.h>

#include <memory>

namespace grumbolt {
namespace {

using base::Language;

// An engine double: the snapshot it hands out, its change counter and the view's
// attachments, added into the bridge counter as the real bridge does.
class FakeBridge : public EditorBridge {
 public:
  EditorSnapshot engine;
  std::uint64_t attachments = 1;
  int snapshots = 0;

  std::uint64_t change_counter() const override { return engine.change_count + attachments; }
  EditorSnapshot snapshot() override {
    ++snapshots;
    return engine;
  }
};

struct Fixture {
  std::shared_ptr<FakeBridge> bridge = std::make_shared<FakeBridge>();
  EditorState state{bridge, editor_preferences(std::nullopt)};

  EditorState::Frame frame(std::optional<std::uint32_t> host_language = std::nullopt,
                           std::optional<std::uint8_t> host_dark = std::nullopt) {
    return state.begin_frame(Language::English, host_language, host_dark, false);
  }
};

TEST(GrumboltEditorView, SpanAndFollowRules) {
  struct Case {
    std::uint64_t content_end;
    float zoom;
    std::uint64_t span;
  };
  const Case spans[] = {{1000, 48.0f, 400},   {4000, 48.0f, 400},   {40000, 1.0f, 40000},
                        {40000, 4.0f, 10000}, {40000, 0.5f, 40000}, {48000, 100.0f, 1000}};
  for (const Case& c : spans)
    EXPECT_EQ(visible_span_ms(c.content_end, c.zoom), c.span) << c.content_end << " " << c.zoom;

  struct Follow {
    const char* name;
    std::uint64_t scroll, playhead;
    std::uint64_t expected;
  };
  // 40 s at zoom 4: a 10 s span.
  const Follow follows[] = {
      {"inside seven eighths", 0, 8750, 0},
      {"at 90 % of the span", 0, 9000, 6500},  // the playhead then sits at 25 %
      {"before the left edge", 20000, 5000, 2500},
      {"near the end", 0, 39900, 30000},
      {"playhead at zero", 1000, 0, 0},
  };
  for (const Follow& f : follows)
    EXPECT_EQ(follow_scroll_ms(f.scroll, f.playhead, 40000, 4.0f), f.expected) << f.name;
}

TEST(GrumboltEditorView, NewSessionResetsTheViewAndEditsKeepIt) {
  Fixture f;
  f.bridge->engine.title = "Song A";
  f.bridge->engine.note_count = 3;
  f.frame();
  f.state.set_zoom(6.0f);
  f.state.set_scroll_ms(1200);
  f.bridge->engine.note_count = 4;  // an edit of the same session
  f.frame();
  EXPECT_EQ(f.state.zoom(), 6.0f);
  EXPECT_EQ(f.state.scroll_ms(), 1200u);
  f.bridge->engine.title = "Song B";  // a new title with notes
  f.frame();
  EXPECT_EQ(f.state.zoom(), 1.0f);
  EXPECT_EQ(f.state.scroll_ms(), 0u);
  // Notes arriving in an empty session reset too.
  f.bridge->engine.note_count = 0;
  f.frame();
  f.state.set_zoom(3.0f);
  f.bridge->engine.note_count = 1;
  f.frame();
  EXPECT_EQ(f.state.zoom(), 1.0f);
}

TEST(GrumboltEditorView, FollowOnlyWhilePlayingAndNotDuringAGesture) {
  Fixture f;
  f.bridge->engine.content_end_ms = 40000;
  f.bridge->engine.playhead_ms = 9000;
  f.state.set_zoom(4.0f);
  f.frame();  // not playing
  EXPECT_EQ(f.state.scroll_ms(), 0u);
  f.bridge->engine.preview_playing = true;
  f.state.begin_frame(Language::English, std::nullopt, std::nullopt, true);  // dragging
  EXPECT_EQ(f.state.scroll_ms(), 0u);
  f.state.set_follow_playhead(false);
  f.frame();
  EXPECT_EQ(f.state.scroll_ms(), 0u);
  f.state.set_follow_playhead(true);
  f.frame();
  EXPECT_EQ(f.state.scroll_ms(), 6500u);
}

TEST(GrumboltEditorView, HostLanguageOverridesOnlyWhenItChanges) {
  Fixture f;
  EXPECT_EQ(f.frame(7).status.status_line,
            "Ready · Click Capture on this track or Transcribe Track");
  EXPECT_EQ(f.state.language(), Locale::Es);  // kit 7 (es) is the editor's 6
  f.state.set_language(Locale::De);
  f.frame(7);
  EXPECT_EQ(f.state.language(), Locale::De);
  f.frame(2);
  EXPECT_EQ(f.state.language(), Locale::ZhHant);
  EXPECT_EQ(f.frame(2).status.status_line, "就绪 · 点击「采集」录制当前轨道，或使用「转写全轨」");
  f.frame(99);  // not a language: remembered, nothing changes
  EXPECT_EQ(f.state.language(), Locale::ZhHant);
}

TEST(GrumboltEditorView, FirstLanguageComesFromTheFileElseTheKit) {
  auto bridge = std::make_shared<FakeBridge>();
  EditorState fresh{bridge, editor_preferences(std::nullopt)};
  fresh.begin_frame(Language::ChineseTraditional, std::nullopt, std::nullopt, false);
  EXPECT_EQ(fresh.language(), Locale::ZhHant);
  EditorState from_file{bridge, editor_preferences(AppSettings::defaults())};
  from_file.begin_frame(Language::ChineseSimplified, std::nullopt, std::nullopt, false);
  EXPECT_EQ(from_file.language(), Locale::En);
}

TEST(GrumboltEditorView, HostDarkHintPicksTheMode) {
  struct Case {
    std::optional<std::uint8_t> dark;
    ostrel::ThemeMode mode;
  };
  const Case cases[] = {{0, ostrel::ThemeMode::Light},
                        {1, ostrel::ThemeMode::Dark},
                        {2, ostrel::ThemeMode::System},
                        {std::nullopt, ostrel::ThemeMode::System}};
  for (const Case& c : cases) {
    auto bridge = std::make_shared<FakeBridge>();
    EditorState state{bridge,
                      editor_preferences(*parse_app_settings(
                          R"({"appearance": {"appearance": "system", "accent": "blue"}})"))};
    const auto frame = state.begin_frame(Language::English, std::nullopt, c.dark, false);
    EXPECT_EQ(frame.theme.mode, c.mode) << int(c.dark.value_or(9));
    EXPECT_EQ(frame.theme.accent, ostrel::Accent::Blue);
    // The same hint again hands nothing new; a new preference is handed at once.
    EXPECT_FALSE(state.apply_theme(c.dark).has_value());
    ostrel::ThemeSettings amber = state.theme_prefs();
    amber.accent = ostrel::Accent::Amber;
    state.set_theme_prefs(amber);
    const auto again = state.apply_theme(c.dark);
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(again->accent, ostrel::Accent::Amber);
    EXPECT_EQ(again->mode, c.mode);
  }
}

TEST(GrumboltEditorView, IdleEditorStopsRepaintingAfterItsFirstFrame) {
  Fixture f;
  f.bridge->attachments = 3;  // the view was attached more than once
  f.bridge->engine.change_count = 10;
  EXPECT_TRUE(f.state.needs_repaint());  // nothing painted yet
  f.frame();
  EXPECT_FALSE(f.state.needs_repaint());
  f.bridge->engine.change_count = 11;  // the engine applied a message
  EXPECT_TRUE(f.state.needs_repaint());
  f.frame();
  EXPECT_FALSE(f.state.needs_repaint());
  f.bridge->attachments = 4;  // attached again
  EXPECT_TRUE(f.state.needs_repaint());
  f.frame();
  f.bridge->engine.host_playing = true;  // something moves
  f.frame();
  EXPECT_TRUE(f.state.needs_repaint());
  EXPECT_EQ(f.bridge->snapshots, 4);  // one snapshot per frame
}

TEST(GrumboltEditorView, FrameCarriesTheStatusTextsOfItsSnapshot) {
  Fixture f;
  f.bridge->engine.tempo = 97.4f;
  f.bridge->engine.capture_active = true;
  f.bridge->engine.captured_seconds = 3.54;
  const auto frame = f.frame();
  EXPECT_EQ(frame.snapshot.host_status, "VST3 Ready");
  EXPECT_EQ(frame.status.status_line, "Capturing track: 3.5s");
  EXPECT_EQ(frame.status.tempo_line, "97 BPM · VST3   ");
}

}  // namespace
}  // namespace grumbolt
