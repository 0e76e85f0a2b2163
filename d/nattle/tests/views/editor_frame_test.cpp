// The editor frame: the pane widths, the order in which the frame calls its views and
// collects their actions, the frame cycle (one editor per instance, actions held across
// discarded passes, host changes), the action dispatch, the detail bar's rules and the
// frame's words in German.

#include "views/frame/editor_frame.h"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "editor_fixture.h"
#include "english_words.h"
#include "nattle/components/copy.h"
#include "nattle/views/memory_keys.h"
#include "nattle/views/shortcuts.h"
#include "ostrel/hosting/editor_plumbing.h"
#include "ostrel/i18n/catalog.h"
#include "ostrel/primitives/icon.h"
#include "ostrel/state/kit_memory.h"
#include "ostrel/state/persisted_memory.h"
#include "state/project/project_state.h"
#include "support/frame_pixels.h"
#include "support/studio_frame.h"
#include "testing/scoped_env.h"
#include "ui/harness.h"
#include "views/file_commands.h"
#include "views/frame/descriptions.h"
#include "views/frame/detail_bar.h"
#include "views/frame/editor_app.h"
#include "views/frame/preset_dialogs.h"
#include "views/frame/transport_lane.h"
#include "views/overlays/overlay_layer.h"
#include "views/status_texts.h"

namespace nattle::views {
namespace {

class RecordingSink final : public HostEditSink {
 public:
  void begin_edit(std::uint32_t) override {}
  void perform_edit(std::uint32_t id, float) override { performed.push_back(id); }
  void end_edit(std::uint32_t) override {}
  void restart() override {}
  void program_chosen(std::uint8_t program) override { chosen.push_back(program); }
  std::vector<std::uint32_t> performed;
  std::vector<std::uint8_t> chosen;
};

// Stand-in views that record which ran, where, and push what the test asks of them.
struct Recorder {
  std::vector<std::string> calls;
  ui::Rect meters_rect;
  std::vector<EditorAction> meters_push;

  ViewEntry entry(std::string name) {
    return [this, name](ui::Ui& ui, ViewFrame&) {
      calls.push_back(name);
      if (name == "meters") meters_rect = ui.max_rect();
    };
  }
  ViewTable table() {
    ViewTable views;
    views.menu_bar = entry("menu_bar");
    views.transport_panel = entry("transport");
    views.controls = entry("controls");
    views.scene_bar = entry("scene_bar");
    views.dialogs = entry("dialogs");
    views.notices = entry("notices");
    views.shortcuts = entry("shortcuts");
    views.meters = [this](ui::Ui& ui, ViewFrame& frame) {
      calls.push_back("meters");
      meters_rect = ui.max_rect();
      for (const EditorAction& action : meters_push) frame.push(action);
    };
    views.report = [this](ui::Ui&, ViewFrame&) {
      calls.push_back("report");
      return false;
    };
    views.plot = [this](ui::Ui&, ViewFrame&, bool) { calls.push_back("plot"); };
    return views;
  }
};

// An editor over a shared program cell of its own, a recording sink, scripted dialogs
// and a preset folder of its own; no file worker.
class EditorAppTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char folder_template[] = "/tmp/nattle-frame-XXXXXX";
    ASSERT_NE(mkdtemp(folder_template), nullptr);
    folder_ = folder_template;
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  std::unique_ptr<EditorFrameApp> open(ViewTable views = {}) {
    return EditorFrameApp::open({.shared = shared_,
                                 .sink = sink_,
                                 .dialogs = dialogs_,
                                 .views = std::move(views),
                                 .start_file_worker = false,
                                 .preset_folder = folder_});
  }
  void frame(EditorFrameApp& app) {
    harness_.step([&](ui::Ui& ui) { app.frame(ui); });
  }

  std::shared_ptr<SharedMixState> shared_ = std::make_shared<SharedMixState>();
  std::shared_ptr<RecordingSink> sink_ = std::make_shared<RecordingSink>();
  std::shared_ptr<testing::ScriptedDialogs> dialogs_ = std::make_shared<testing::ScriptedDialogs>();
  std::filesystem::path folder_;
  ui::Harness harness_{{1080.0f, 680.0f}};
};

TEST(EditorPanes, MetersWidthWithoutAStoredSize) {
  struct Case {
    float width;
    float meters;
  };
  const Case cases[] = {
      {639.0f, 0.0f},
      {640.0f, (640.0f - 8.0f) * 152.0f / 642.0f},
      {649.0f, (649.0f - 8.0f) * 152.0f / 642.0f},
      {650.0f, 650.0f - 498.0f},
      {659.0f, 659.0f - 498.0f},
      {660.0f, 162.0f},
      {799.0f, 162.0f},
      {800.0f, 184.0f},
      {1080.0f, 184.0f},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(initial_meters_width(c.width, false), c.meters, 1e-3f) << c.width;
    // The frame gives the meters view exactly that pane.
    testing::EditorFixture f;
    Recorder recorder;
    const ViewTable views = recorder.table();
    const ViewModel model = build_view_model(f.state, ostrel::Language::English);
    ui::Harness h({c.width, 400.0f});
    h.step([&](ui::Ui& ui) { show_editor_frame(ui, views, model, f.state); });
    const bool drawn =
        std::find(recorder.calls.begin(), recorder.calls.end(), "meters") != recorder.calls.end();
    EXPECT_EQ(drawn, c.meters > 0.0f) << c.width;
    if (drawn) {
      EXPECT_NEAR(recorder.meters_rect.width(), c.meters, 1e-3f) << c.width;
    }
  }
  EXPECT_EQ(initial_meters_width(1080.0f, true), 0.0f);
}

TEST(EditorPanes, HostInputFrameCallsTheViewsInOrderAndCollectsTheirActions) {
  testing::EditorFixture f;
  Recorder recorder;
  recorder.meters_push = {EditorAction::of(EditorActionKind::ToggleRepeat)};
  f.state.presets.dialog = {PresetDialogKind::SaveNew, {}};
  f.state.presets.name_field = "Fresh glue";
  const ViewTable views = recorder.table();
  const ViewModel model = build_view_model(f.state, ostrel::Language::English);
  ui::Harness h({1080.0f, 680.0f});
  std::vector<EditorAction> actions;
  h.step([&](ui::Ui& ui) { actions = show_editor_frame(ui, views, model, f.state); });
  // The panes run left to right and top to bottom: the detail bar and plot above the
  // controls, then the meters at the right.
  const std::vector<std::string> order{"menu_bar", "scene_bar", "report",  "plot",     "controls",
                                       "meters",   "dialogs",   "notices", "shortcuts"};
  EXPECT_EQ(recorder.calls, order);  // no transport panel with host input

  // Confirming the preset prompt comes after the panes' action, in the same frame.
  h.key_press(ui::Key::enter);
  h.step([&](ui::Ui& ui) { actions = show_editor_frame(ui, views, model, f.state); });
  ASSERT_EQ(actions.size(), 2u);
  EXPECT_EQ(actions[0].kind, EditorActionKind::ToggleRepeat);
  EXPECT_EQ(actions[1].kind, EditorActionKind::ConfirmPresetChange);
  EXPECT_EQ(actions[1].preset.kind, PresetDialogKind::SaveNew);
}

TEST(EditorPanes, CancellingThePromptClosesItAndEmptiesTheField) {
  testing::EditorFixture f;
  f.state.presets.dialog = {PresetDialogKind::Rename, {}};
  f.state.presets.name_field = "Warm glue";
  const ViewTable views;
  const ViewModel model = build_view_model(f.state, ostrel::Language::English);
  ui::Harness h({1080.0f, 680.0f});
  ostrel::prepare_kit_context(h.ctx());
  std::vector<EditorAction> actions;
  // Escape counts once the sheet has settled after its opening motion.
  for (int i = 0; i < 60; ++i)
    h.step([&](ui::Ui& ui) { actions = show_editor_frame(ui, views, model, f.state); });
  h.key_press(ui::Key::escape);
  // The sheet closes with its animation; the decision comes when it has gone.
  for (int i = 0; i < 60 && f.state.presets.dialog.kind != PresetDialogKind::None; ++i) {
    h.step([&](ui::Ui& ui) { actions = show_editor_frame(ui, views, model, f.state); });
    EXPECT_TRUE(actions.empty());
  }
  EXPECT_EQ(f.state.presets.dialog.kind, PresetDialogKind::None);
  EXPECT_TRUE(f.state.presets.name_field.empty());
}

TEST(PresetNames, ErrorLineWhileTyping) {
  LibraryListing listing;
  LibraryEntry glue;
  glue.name = "Warm Glue";
  glue.id.high = 1;
  listing.entries.push_back(glue);
  const PresetKey own = glue.key();
  const std::string fifty_six(56, 'a');
  struct Case {
    std::string name;
    PresetDialogKind kind;
    std::optional<std::string_view> error;
  };
  const Case cases[] = {
      {"warm glue", PresetDialogKind::SaveNew, "Name already in use"},
      {"  WARM GLUE ", PresetDialogKind::SaveNew, "Name already in use"},
      {"warm glue", PresetDialogKind::Rename, std::nullopt},  // its own name
      {fifty_six, PresetDialogKind::SaveNew, std::nullopt},
      {" " + fifty_six + " ", PresetDialogKind::SaveNew, std::nullopt},
      {fifty_six + "a", PresetDialogKind::SaveNew, "Choose a different name"},
      {"warm\tglue", PresetDialogKind::SaveNew, "Choose a different name"},
      {"warm\nglue", PresetDialogKind::SaveNew, "Choose a different name"},
      {"   ", PresetDialogKind::SaveNew, std::nullopt},  // the kit's own words
      {"", PresetDialogKind::SaveNew, std::nullopt},
      {"Cold glue", PresetDialogKind::SaveNew, std::nullopt},
  };
  // The error line is a catalog key; its English text is what the user reads.
  const ostrel::Catalog english = components::nattle_catalog(base::Language::English);
  const auto english_error = [&](const Case& c) -> std::optional<std::string_view> {
    const std::optional<std::string_view> key = preset_name_error(listing, c.name, c.kind, own);
    if (!key) return std::nullopt;
    return english.text(*key);
  };
  for (const Case& c : cases) EXPECT_EQ(english_error(c), c.error) << c.name;
}

TEST(CompareBar, LayoutRules) {
  EXPECT_EQ(compare_bar_spacing(599.0f), 4.0f);
  EXPECT_EQ(compare_bar_spacing(600.0f), 7.0f);
  struct Case {
    float segment, text13, size;
  };
  const Case sizes[] = {
      {200.0f, 60.0f, 13.0f}, {70.0f, 60.0f, 13.0f},  {65.0f, 60.0f, 13.0f * 55.0f / 60.0f},
      {60.0f, 60.0f, 11.0f},  {65.0f, 200.0f, 11.0f}, {65.0f, 0.0f, 13.0f},
      {NAN, 60.0f, 11.0f}};
  for (const Case& c : sizes)
    EXPECT_FLOAT_EQ(segment_text_size(c.segment, c.text13), c.size) << c.segment << " " << c.text13;
  EXPECT_EQ(shown_segment(true, 1), 3);
  EXPECT_EQ(shown_segment(false, 1), 1);

  bool on = false;
  std::uint8_t display = 2;
  flip_show_changes(on, display);  // on: the display stays
  EXPECT_TRUE(on);
  EXPECT_EQ(display, 2);
  flip_show_changes(on, display);
  EXPECT_FALSE(on);
  EXPECT_EQ(display, 6);
}

TEST(AssistProgress, MessageAndPercentage) {
  using base::Language;
  struct Case {
    Language::Value language;
    bool host, live;
    float progress;
    std::string text;
  };
  const Case cases[] = {
      {Language::English, true, false, 0.0f, "Start playback in your host"},
      {Language::English, false, true, 0.0f, "Play some music into the input"},
      {Language::English, false, false, 0.0f, "Analyzing"},
      {Language::English, true, false, 0.999f, "Analyzing    99%"},
      {Language::English, true, false, 1.0f, "Analyzing    100%"},
      {Language::English, true, false, 1.0f / 28.0f, "Analyzing    3%"},
      {Language::German, true, false, 0.42f, "    42\u00A0%"},
      {Language::Portuguese, true, false, 0.42f, "    42%"},
  };
  for (const Case& c : cases) {
    const ostrel::Catalog catalog = components::nattle_catalog(c.language);
    const std::string text = assist_progress_text(catalog, c.host, c.live, c.progress);
    if (c.language == Language::English)
      EXPECT_EQ(text, c.text);
    else
      EXPECT_TRUE(text.ends_with(c.text)) << text;
  }
  const ostrel::Catalog english = components::nattle_catalog(Language::English);
  EXPECT_EQ(assist_card_label(english, true, true, 0.0f), "Play audio");
  EXPECT_EQ(assist_card_label(english, true, true, 0.1f), "Analyzing");
  EXPECT_EQ(assist_card_label(english, true, false, 0.0f), "Analyzing");
  EXPECT_EQ(assist_card_label(english, false, true, 0.5f), "Dod Ederez");
}

TEST_F(EditorAppTest, OneEditorPerInstanceAndListeningBackToNormalAfterIt) {
  auto first = open();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(open(), nullptr);
  frame(*first);
  EditorAction listen = EditorAction::of(EditorActionKind::SetListening);
  listen.flag = true;
  listen.listen_mode = fx::mixbus::ListenMode::Side;
  dispatch_action(*first->state(), harness_.ctx(), listen);
  frame(*first);
  EXPECT_NE(shared_->monitor_word(), 0u);
  first.reset();
  EXPECT_EQ(shared_->monitor_word(), 0u);
  EXPECT_NE(open(), nullptr);
}

TEST_F(EditorAppTest, AnActionOfADiscardedPassAndItsRepeatIsDispatchedOnce) {
  struct Case {
    bool discard_first_pass;
    int copies;
  };
  for (const Case c : {Case{true, 1}, Case{false, 2}}) {
    ViewTable views;
    views.meters = [&](ui::Ui& ui, ViewFrame& frame) {
      for (int i = 0; i < c.copies; ++i)
        frame.push(EditorAction::of(EditorActionKind::ToggleRepeat));
      if (c.discard_first_pass && ui.ctx().current_pass_index() == 0)
        ui.ctx().request_discard("test");
    };
    auto app = open(views);
    ASSERT_NE(app, nullptr);
    frame(*app);
    EXPECT_TRUE(app->state()->repeat) << c.discard_first_pass;
  }
}

TEST_F(EditorAppTest, HostAutomationWaitsForTheGestureAndClearsTheHistory) {
  auto app = open();
  frame(*app);
  EditorState& state = *app->state();
  ASSERT_TRUE(state.program_state.apply(ProgramCommand::set_parameter(0, 40.0f)));
  frame(*app);
  ASSERT_TRUE(state.program_state.view().can_undo);

  Program host = shared_->mailbox().read_blocking().program;
  host.scenes[0].patch.values[0] = 75.0f;
  ASSERT_TRUE(state.program_state.apply(ProgramCommand::of(ProgramCommand::Kind::BeginGesture)));
  ASSERT_TRUE(shared_->mailbox().publish(host));
  frame(*app);
  EXPECT_NE(state.program_state.program(), host);  // the drag goes on

  ASSERT_TRUE(state.program_state.apply(ProgramCommand::of(ProgramCommand::Kind::EndGesture)));
  frame(*app);
  EXPECT_EQ(state.program_state.program(), host);
  EXPECT_FALSE(state.program_state.view().can_undo);
  EXPECT_FALSE(state.program_state.view().can_redo);
}

// A saved state the host could not restore is said in the editor: at once when one is
// open, else in the next one, once.
TEST_F(EditorAppTest, ARefusedStateIsNoticedOnce) {
  shared_->set_state_refused(true);
  auto app = open();
  frame(*app);
  EditorState& state = *app->state();
  EXPECT_EQ(state.notice, std::optional<std::string_view>(kStateRefused));
  state.notice.reset();
  frame(*app);
  EXPECT_FALSE(state.notice) << "dismissed, not said again";
  shared_->set_state_refused(true);
  frame(*app);
  EXPECT_EQ(state.notice, std::optional<std::string_view>(kStateRefused));
}

// A factory sound chosen in the library is named to the host once its values are told.
TEST_F(EditorAppTest, ALibraryPickNamesTheFactorySoundToTheHost) {
  auto app = open();
  frame(*app);
  ui::Harness h;
  dispatch_action(*app->state(), h.ctx(),
                  EditorAction::edit_program(ProgramCommand::load_factory_sound(20)));
  frame(*app);
  EXPECT_EQ(sink_->chosen, std::vector<std::uint8_t>{20});
  EXPECT_EQ(sink_->performed.size(), 40u);
}

TEST(EditorDispatch, TransportAndEditRules) {
  testing::EditorFixture f;
  ui::Harness h;
  const auto seek = [](float to) {
    EditorAction a = EditorAction::of(EditorActionKind::SeekTo);
    a.value = to;
    return a;
  };
  dispatch_action(f.state, h.ctx(), seek(1.5f));
  EXPECT_EQ(f.state.position, 1.0f);
  dispatch_action(f.state, h.ctx(), seek(-0.5f));
  EXPECT_EQ(f.state.position, 0.0f);

  EditorAction loop = EditorAction::of(EditorActionKind::LoopPassage);
  loop.passage = Passage{0.2f, 0.4f, -14.0f};
  dispatch_action(f.state, h.ctx(), loop);
  EXPECT_EQ(f.state.position, 0.2f);
  dispatch_action(f.state, h.ctx(), seek(0.3f));  // inside: kept
  EXPECT_TRUE(f.state.loop.has_value());
  dispatch_action(f.state, h.ctx(), EditorAction::of(EditorActionKind::Stop));
  EXPECT_EQ(f.state.position, 0.2f);
  EXPECT_EQ(testing::english(f.state.status), "Ready");
  dispatch_action(f.state, h.ctx(), seek(0.5f));  // outside: removed
  EXPECT_FALSE(f.state.loop.has_value());
  EXPECT_EQ(f.state.position, 0.5f);

  const Program before = f.state.program_state.program();
  dispatch_action(f.state, h.ctx(),
                  EditorAction::edit_program(ProgramCommand::load_factory_sound(72)));
  EXPECT_EQ(f.state.program_state.program(), before);
  dispatch_action(f.state, h.ctx(), EditorAction::edit_program(ProgramCommand::set_morph(NAN)));
  EXPECT_EQ(f.state.program_state.program(), before);
  EXPECT_EQ(testing::english(f.state.status), "File error");
  dispatch_action(f.state, h.ctx(),
                  EditorAction::edit_program(ProgramCommand::load_factory_sound(71)));
  EXPECT_EQ(f.state.program_state.program().scenes[0].preset, std::optional<std::uint8_t>(71));
}

TEST(EditorDispatch, SameActionComparesThePayloadOfItsVariant) {
  const EditorAction seek = [] {
    EditorAction a = EditorAction::of(EditorActionKind::SeekTo);
    a.value = 0.5f;
    return a;
  }();
  EditorAction other_seek = seek;
  other_seek.value = 0.25f;
  EditorAction unused_field = seek;
  unused_field.flag = true;  // not part of a seek
  EditorAction nan_seek = seek;
  nan_seek.value = NAN;
  EXPECT_TRUE(same_action(seek, seek));
  EXPECT_FALSE(same_action(seek, other_seek));
  EXPECT_TRUE(same_action(seek, unused_field));
  EXPECT_FALSE(same_action(nan_seek, nan_seek));
  EXPECT_FALSE(same_action(EditorAction::edit_program(ProgramCommand::set_parameter(1, 2.0f)),
                           EditorAction::edit_program(ProgramCommand::set_parameter(2, 2.0f))));
}

}  // namespace
}  // namespace nattle::views

namespace nattle::views {
namespace {

// A comparison that only reports what the bar draws.
using testing::StandInComparison;

// Where the meters handle lies at 1080 points: the meters pane takes the right 184.
constexpr float kMetersHandle = 1080.0f - 184.0f - 4.0f;

// A pixel of the frame as far from the central fill (#090B12) as this, summed over the
// channels, is something drawn on it.
constexpr int kOffFill = 12;
bool off_central_fill(const std::array<std::uint8_t, 4>& p) {
  return std::abs(p[0] - 0x09) + std::abs(p[1] - 0x0B) + std::abs(p[2] - 0x12) > kOffFill;
}

TEST(EditorFramePicture, CompareBarCardAndDividersAt1080By680) {
  ostrel::studio::testing::StudioFrame f{{1080.0f, 680.0f}};
  testing::EditorFixture state;
  ViewTable views;
  // The Dod Ederez card stands where the side surface will put it.
  views.controls = [](ui::Ui& ui, ViewFrame& frame) { show_mix_assist_card(ui, frame); };

  state.state.comparison = std::make_unique<StandInComparison>();
  ViewModel model = build_view_model(state.state, ostrel::Language::English);
  f.step([&](ui::Ui& ui) { show_editor_frame(ui, views, model, state.state); });
  std::vector<std::string> strings = f.strings();
  for (const char* text : {"My version", "Balanced", "Warm", "Punchy", "Apply", "Dod Ederez"})
    EXPECT_NE(std::find(strings.begin(), strings.end(), text), strings.end()) << text;
  ostrel::testing::write_frame_png(f.probe(), "nattle_editor_frame_compare.png");

  // Panel open in host input with nothing captured yet (a fresh frame: the probe
  // renders one frame's output with the textures it brought).
  state.state.comparison.reset();
  state.state.assist_open = true;
  model = build_view_model(state.state, ostrel::Language::English);
  ostrel::studio::testing::StudioFrame g{{1080.0f, 680.0f}};
  g.step([&](ui::Ui& ui) { show_editor_frame(ui, views, model, state.state); });
  strings = g.strings();
  for (const char* text : {"Play audio", "Start playback in your host", "Host input"})
    EXPECT_NE(std::find(strings.begin(), strings.end(), text), strings.end()) << text;
  const ostrel::testing::FramePixels px = g.probe();
  ostrel::testing::write_frame_png(px, "nattle_editor_frame.png");

  // The handles stand out from the central fill down the pane's middle.
  const auto differs_from_fill = [&](float x) {
    std::size_t differing = 0;
    for (std::uint32_t y = 300; y < 500; ++y) {
      const auto p = px.at(static_cast<std::uint32_t>(x), y);
      if (off_central_fill(p)) ++differing;
    }
    return differing;
  };
  EXPECT_GT(differs_from_fill(kMetersHandle), 100u);
  EXPECT_EQ(differs_from_fill(kMetersHandle + 40.0f), 0u);  // inside the empty meters pane
  // The controls are the bottom strip: 0.3 of the central height within 158..228, its
  // handle a line across the detail panes 8 points above it.
  const float central_bottom = 680.0f - kStatusBarHeight;
  const auto row_differs = [&](float y) {
    std::size_t differing = 0;
    for (std::uint32_t x = 100; x < 700; ++x) {
      const auto p = px.at(x, static_cast<std::uint32_t>(y));
      if (off_central_fill(p)) ++differing;
    }
    return differing;
  };
  bool handle_found = false;
  for (float y = central_bottom - 228.0f - 8.0f; y <= central_bottom - 158.0f; y += 1.0f)
    handle_found = handle_found || row_differs(y) > 500u;
  EXPECT_TRUE(handle_found);
}

using FrameTextures = std::vector<std::pair<ui::TextureId, ui::ImageDelta>>;

// The frame runner's last frame as pixels of `screen` points, with every texture the
// frames so far brought (a frame's output holds only the textures it changed).
ostrel::testing::FramePixels frame_pixels(ostrel::studio::testing::StudioFrame& f,
                                          const FrameTextures& textures, ui::Vec2 screen) {
  ui::FrameOutput out = f.h.output();
  out.textures.set = textures;
  return ostrel::testing::render_frame_pixels(out, static_cast<std::uint32_t>(screen.x),
                                              static_cast<std::uint32_t>(screen.y),
                                              f.theme().background);
}

void write_frame_picture(ostrel::studio::testing::StudioFrame& f, const FrameTextures& textures,
                         ui::Vec2 screen, const std::string& file) {
  ostrel::testing::write_frame_png(frame_pixels(f, textures, screen), file);
}

// A German frame in every face a user meets it: the compare bar, the Dod Ederez card
// and its progress, the transport lane and its tooltips, the four preset dialogs and
// the accessible names. A painted text, tooltip or name equal to an English text that
// German writes otherwise means a word was looked up by its English.
class GermanFrameWords : public ::testing::Test {
 protected:
  static constexpr ostrel::Language kGerman = ostrel::Language::German;
  static constexpr ui::Vec2 kScreen{1080.0f, 680.0f};
  // Frames for a tooltip to show (its delay is half a second) or a sheet to settle.
  static constexpr int kSettleFrames = 45;
  // Texts each face must show in German.
  static constexpr std::string_view kGermanTexts[] = {
      "Meine Version",
      "Ausgewogen",
      "Wuchtig",
      "Übernehmen",
      "Spektrum",
      "Änderungen zeigen",
      "Eingang analysieren und drei bearbeitbare Mixe vergleichen",
      "Audio wiedergeben",
      "Abbrechen",
      "Wiedergabe im Host starten",
      "Leise",
      "Laut",
      "Leisere Passage wiedergeben",
      "Schleife verlassen und weiter wiedergeben",
      "Preset speichern",
      "Preset-Name",
      "Speichern",
      "Umbenennen",
      "Name wird bereits verwendet",
      "Dieses Preset durch den aktuellen Klang ersetzen?",
      "Dieses Preset aus Ihrer Bibliothek entfernen?",
      "Obergrenze",
      "Wiedergabeposition  00:03,2 / 00:10,0",
      "Stereo nach Frequenz"};

  // `frames` frames of `scene`; keeps what the last one painted and named.
  void show(std::function<void(ui::Ui&)> scene, int frames) {
    scene_ = std::move(scene);
    for (int i = 0; i < frames; ++i) {
      const ui::FrameOutput& out = f_.step(scene_);
      textures_.insert(textures_.end(), out.textures.set.begin(), out.textures.set.end());
    }
    for (std::string& text : f_.strings()) seen_.push_back(std::move(text));
    if (const auto& tree = f_.h.output().accessibility)
      for (const ui::AccessNode& node : tree->nodes)
        for (const auto* text : {&node.label, &node.value, &node.description, &node.hint})
          if (*text) seen_.push_back(**text);
  }
  // The whole editor frame over the fixture's state.
  void show_frame(int frames) {
    const ViewModel model = build_view_model(fixture_.state, kGerman);
    show([this, model](ui::Ui& ui) { show_editor_frame(ui, views_, model, fixture_.state); },
         frames);
  }
  // The pointer rests on the node named `label` until its tooltip shows.
  void hover(std::string_view label) {
    const ui::AccessNode* node = f_.h.access_node_by_label(label);
    ASSERT_NE(node, nullptr) << label;
    f_.h.move_to(node->bounds.center());
    show(scene_, kSettleFrames);
    f_.h.pointer_gone();
  }
  // The last frame as a picture, with every texture the frames so far brought.
  void picture(const std::string& file) { write_frame_picture(f_, textures_, kScreen, file); }
  // The lane of a ten-second source with both passages: its buttons and tooltips, the
  // selected passage's tooltip and the compact buttons.
  void show_lane_faces() {
    ViewModel lane = build_view_model(fixture_.state, kGerman);
    lane.host_input = false;
    lane.duration = 10.0;
    lane.quiet_passage = Passage{0.2f, 0.4f, -20.0f};
    lane.loud_passage = Passage{0.5f, 0.7f, -8.0f};
    const auto show_lane = [&](const ViewModel& model, bool compact) {
      show(
          [this, model, compact](ui::Ui& ui) {
            ViewFrame frame{model, fixture_.state, actions_, views_};
            show_transport_lane(ui, frame, 400.0f, compact);
          },
          2);
    };
    show_lane(lane, false);
    hover("Leise");
    hover("Position");  // the lane's middle lies in the loud passage
    picture("nattle_transport_lane_german.png");
    lane.loop = lane.quiet_passage;
    show_lane(lane, false);
    hover("Leise");
    show_lane(lane, true);
  }
  // The four preset dialogs, each settled, over a name the library already holds.
  void show_preset_dialogs() {
    LibraryEntry glue;
    glue.name = "Warm Glue";
    glue.id.high = 1;
    fixture_.state.presets.listing.entries = {glue};
    for (const PresetDialogKind kind : {PresetDialogKind::SaveNew, PresetDialogKind::Rename,
                                        PresetDialogKind::Replace, PresetDialogKind::Remove}) {
      fixture_.state.presets.dialog = {kind, {}};
      fixture_.state.presets.name_field = "warm glue";  // taken: the error line shows
      show_frame(kSettleFrames);
      picture(fmt::format("nattle_preset_dialog_german_{}.png", static_cast<int>(kind)).c_str());
    }
    fixture_.state.presets.dialog = {};
  }
  // The accessible names of the frame's own controls.
  void show_descriptions() {
    show(
        [](ui::Ui& ui) {
          const ostrel::Catalog german = components::nattle_catalog(kGerman);
          const auto control = [&](float y) {
            return ui.interact({{10.0f, y}, {60.0f, y + 20.0f}},
                               ui::Id::from("control").with_index(static_cast<std::uint64_t>(y)),
                               ui::Sense::hover());
          };
          describe_ceiling_handle(control(10.0f), german, -1.0);
          describe_playback_position(control(40.0f), german, "00:03,2", "00:10,0");
          describe_stereo_by_frequency(control(70.0f), german);
        },
        1);
  }
  bool seen(std::string_view text) const {
    return std::ranges::any_of(seen_, [&](const std::string& s) { return s.contains(text); });
  }
  // Every text of `german` was seen, and no piece of what was seen is an English text
  // that German writes otherwise.
  void expect_only_german(std::span<const std::string_view> german) const {
    for (const std::string_view text : german) EXPECT_TRUE(seen(text)) << text;
    const std::vector<std::string_view> english = testing::english_with_german_texts();
    for (const std::string& text : seen_)
      for (const std::string& piece : testing::text_pieces(text))
        EXPECT_TRUE(std::ranges::find(english, piece) == english.end())
            << "English \"" << piece << "\" in \"" << text << "\"";
  }

  ostrel::studio::testing::StudioFrame f_{kScreen, true, kGerman};
  testing::EditorFixture fixture_;
  ViewTable views_;
  std::vector<EditorAction> actions_;
  std::function<void(ui::Ui&)> scene_;
  std::vector<std::string> seen_;
  FrameTextures textures_;
};

TEST_F(GermanFrameWords, CompareBarCardLaneAndDialogsShowNoEnglishWordThatGermanTranslates) {
  views_.controls = [](ui::Ui& ui, ViewFrame& frame) { show_mix_assist_card(ui, frame); };
  fixture_.state.comparison = std::make_unique<StandInComparison>();
  show_frame(3);
  hover("Verlassen");
  hover("Spektrum");
  picture("nattle_editor_frame_german_compare.png");
  fixture_.state.show_changes = false;
  show_frame(2);
  fixture_.state.comparison.reset();
  show_frame(3);
  hover("Dod Ederez");  // outside compare mode the card says what it does
  fixture_.state.assist_open = true;
  show_frame(3);
  picture("nattle_editor_frame_german_progress.png");
  fixture_.state.assist_open = false;

  show_lane_faces();
  show_preset_dialogs();
  show_descriptions();

  expect_only_german(kGermanTexts);
}

// The frame of an editor in compare mode with fonts, the tree on and the sheet motion of
// a real editor.
struct CompareScene {
  testing::EditorFixture f;
  ViewTable views;
  ui::Harness h{{1080.0f, 680.0f}};
  std::vector<EditorAction> actions;

  explicit CompareScene(ComparisonModel model) {
    ostrel::prepare_kit_context(h.ctx());
    h.ctx().enable_accessibility(true);
    f.state.comparison = std::make_unique<StandInComparison>(model);
  }
  void frame() {
    const ViewModel model = build_view_model(f.state, ostrel::Language::English);
    h.step([&](ui::Ui& ui) { actions = show_editor_frame(ui, views, model, f.state); });
  }
  void click(std::string_view label) {
    const ui::AccessNode* node = h.access_node_by_label(label);
    ASSERT_NE(node, nullptr) << label;
    h.click_at(node->bounds.center());
    frame();
  }
};

TEST(CompareBarFrame, BusyShowsMyVersionAndDisablesOnlyApply) {
  CompareScene s({.selected = 2, .own_version = false, .busy = true});
  s.frame();
  const ui::AccessNode* mine = s.h.access_node_by_label("My version");
  const ui::AccessNode* punchy = s.h.access_node_by_label("Punchy");
  const ui::AccessNode* apply = s.h.access_node_by_label("Apply");
  ASSERT_TRUE(mine && punchy && apply);
  EXPECT_EQ(mine->selected, std::optional<bool>(true));
  EXPECT_EQ(punchy->selected, std::optional<bool>(false));
  EXPECT_FALSE(apply->enabled);

  s.click("Apply");
  EXPECT_TRUE(s.actions.empty());
  s.click("Warm");
  ASSERT_EQ(s.actions.size(), 1u);
  EXPECT_EQ(s.actions[0].kind, EditorActionKind::PreviewEdit);
  EXPECT_EQ(s.actions[0].edit_kind, EditKind::Warm);
  s.click("My version");
  ASSERT_EQ(s.actions.size(), 1u);
  EXPECT_EQ(s.actions[0].kind, EditorActionKind::ListenOwnVersion);
  EXPECT_TRUE(s.actions[0].flag);
  s.click("Spectrum");  // the changes toggle turns off and selects the spectrum
  EXPECT_FALSE(s.f.state.show_changes);
  EXPECT_EQ(s.f.state.display, 6);
}

TEST(CompareBarFrame, ApplyAndEscapeWhenIdle) {
  CompareScene s({.selected = 0, .own_version = false, .busy = false});
  s.frame();
  EXPECT_EQ(s.h.access_node_by_label("Balanced")->selected, std::optional<bool>(true));
  s.click("Apply");
  ASSERT_EQ(s.actions.size(), 1u);
  EXPECT_EQ(s.actions[0].kind, EditorActionKind::ApplyEdit);

  s.h.key_press(ui::Key::escape);
  s.frame();
  ASSERT_EQ(s.actions.size(), 1u);
  EXPECT_EQ(s.actions[0].kind, EditorActionKind::LeaveMixAssist);

  // A dialog holds the keyboard: Escape is not the editor's.
  s.f.state.flags.about_open = true;
  s.h.key_press(ui::Key::escape);
  s.frame();
  EXPECT_TRUE(s.actions.empty());
}

TEST(EditorKeyboard, ShortcutsRunOnlyWithoutDialogsAndTypingKeepsPlainKeys) {
  testing::EditorFixture f;
  std::vector<EditorCommand> ran;
  ViewTable views;
  views.run_command = [&](EditorCommand command, ViewFrame&) { ran.push_back(command); };
  const ViewModel model = build_view_model(f.state, ostrel::Language::English);
  ui::Harness h({1080.0f, 680.0f});
  const auto frame = [&] {
    h.step([&](ui::Ui& ui) { show_editor_frame(ui, views, model, f.state); });
  };
  const ShortcutEntry& undo = [] {
    for (const ShortcutEntry& row : shortcut_table())
      if (row.command == EditorCommand::Undo) return row;
    return shortcut_table()[0];
  }();
  h.key_press(undo.chord.key, undo.chord.modifiers);
  frame();
  EXPECT_EQ(ran, std::vector<EditorCommand>{EditorCommand::Undo});

  f.state.flags.notices_open = true;
  h.key_press(undo.chord.key, undo.chord.modifiers);
  frame();
  EXPECT_EQ(ran.size(), 1u);
}

// Near the smallest editor window (660 x 500 points) the compare bar keeps its pieces
// apart in every language (German's long words and English among them): the four segments
// and the three buttons do not overlap, each label's laid-out text stays inside its
// segment, and a label cut to fit ends in an ellipsis and shows the whole word as its
// tooltip.
TEST(CompareBarFrame, SmallestWindowKeepsLabelsAndButtonsApart) {
  constexpr ui::Vec2 kSmallest{660.0f, 500.0f};
  constexpr std::string_view kSegmentKeys[] = {"compare.my_version", "report.balanced",
                                               "report.warm", "report.punchy"};
  constexpr std::string_view kEllipsis = "\u2026";
  // Anti-aliasing allowance at a shared edge, points.
  constexpr float kTouch = 0.5f;
  const auto overlap = [&](ui::Rect a, ui::Rect b) {
    return a.min.x < b.max.x - kTouch && b.min.x < a.max.x - kTouch && a.min.y < b.max.y - kTouch &&
           b.min.y < a.max.y - kTouch;
  };
  std::size_t cut_words = 0;
  for (std::uint8_t byte = 0; byte < ostrel::Language::kCount; ++byte) {
    const ostrel::Language language = *ostrel::Language::from_byte(byte);
    SCOPED_TRACE(language.code());
    const ostrel::Catalog words = components::nattle_catalog(language);
    ostrel::studio::testing::StudioFrame f{kSmallest, true, language};
    testing::EditorFixture fixture;
    fixture.state.comparison = std::make_unique<StandInComparison>();
    ViewTable views;
    FrameTextures textures;  // for the picture
    const auto frame = [&] {
      const ViewModel model = build_view_model(fixture.state, language);
      const ui::FrameOutput& out =
          f.step([&](ui::Ui& ui) { show_editor_frame(ui, views, model, fixture.state); });
      textures.insert(textures.end(), out.textures.set.begin(), out.textures.set.end());
    };
    for (int i = 0; i < 3; ++i) frame();

    std::vector<ui::Rect> buttons;
    for (const std::string_view label :
         {words.text("compare.leave"), ostrel::kit_text(language, "action.apply"),
          words.text("meters.spectrum")}) {
      const ui::AccessNode* node = f.h.access_node_by_label(label);
      ASSERT_NE(node, nullptr) << label;
      buttons.push_back(node->bounds);
    }
    const std::vector<ostrel::studio::testing::PaintedText> painted = f.texts();
    std::vector<ui::Rect> labels;
    std::vector<std::pair<std::string_view, ui::Vec2>> cut;  // word, segment centre
    std::vector<ui::Rect> segments;
    for (const std::string_view key : kSegmentKeys) {
      const std::string_view word = words.text(key);
      const ui::AccessNode* node = f.h.access_node_by_label(word);
      ASSERT_NE(node, nullptr) << word;
      const ui::Rect segment = node->bounds;
      const auto text = std::ranges::find_if(painted, [&](const auto& t) {
        return segment.contains(t.pos + t.size * 0.5f) && !t.text.empty();
      });
      ASSERT_NE(text, painted.end()) << word;
      const ui::Rect laid_out = ui::Rect::from_min_size(text->pos, text->size);
      EXPECT_GE(laid_out.min.x, segment.min.x - kTouch) << text->text;
      EXPECT_LE(laid_out.max.x, segment.max.x + kTouch) << text->text;
      if (text->text != word) {
        EXPECT_TRUE(text->text.ends_with(kEllipsis)) << text->text;
        EXPECT_TRUE(word.starts_with(
            std::string_view(text->text).substr(0, text->text.size() - kEllipsis.size())))
            << text->text;
        cut.emplace_back(word, segment.center());
        ++cut_words;
      }
      segments.push_back(segment);
      labels.push_back(laid_out);
    }
    for (std::size_t i = 0; i < segments.size(); ++i) {
      for (std::size_t j = i + 1; j < segments.size(); ++j) {
        EXPECT_FALSE(overlap(labels[i], labels[j])) << kSegmentKeys[i] << " / " << kSegmentKeys[j];
        EXPECT_FALSE(overlap(segments[i], segments[j]))
            << kSegmentKeys[i] << " / " << kSegmentKeys[j];
      }
      for (std::size_t b = 0; b < buttons.size(); ++b) {
        EXPECT_FALSE(overlap(segments[i], buttons[b])) << kSegmentKeys[i] << " / button " << b;
        EXPECT_FALSE(overlap(labels[i], buttons[b])) << kSegmentKeys[i] << " / button " << b;
      }
    }
    for (std::size_t a = 0; a < buttons.size(); ++a)
      for (std::size_t b = a + 1; b < buttons.size(); ++b)
        EXPECT_FALSE(overlap(buttons[a], buttons[b])) << a << " / " << b;
    write_frame_picture(f, textures, kSmallest,
                        fmt::format("nattle_compare_bar_660_{}.png", language.code()));

    // A cut word shows whole while the pointer rests on its segment (the tooltip's
    // delay is half a second).
    constexpr int kTooltipFrames = 45;
    for (const auto& [word, centre] : cut) {
      f.h.move_to(centre);
      for (int i = 0; i < kTooltipFrames; ++i) frame();
      const std::vector<std::string> shown = f.strings();
      EXPECT_NE(std::ranges::find(shown, std::string(word)), shown.end()) << word;
      f.h.pointer_gone();
    }
  }
  EXPECT_GT(cut_words, 0u) << "Russian's long words are cut at this width";
}

// The compare bar's icons that sit outside the documented icon list still draw.
TEST(CompareBarFrame, ItsIconsDrawShapes) {
  for (const std::uint8_t icon : {103, 121, 131, 177, 180}) {
    ui::Harness h({40.0f, 40.0f}, ui::ContextOptions{.keep_shapes = true});
    h.step([&](ui::Ui& ui) {
      ostrel::paint_icon(static_cast<ostrel::Icon>(icon), ui.painter(), {{4, 4}, {24, 24}},
                         ui::Color32::white());
    });
    EXPECT_FALSE(h.ctx().last_shapes().empty()) << int(icon);
  }
}

// A comparison that records what the dispatch asks of it.
class RecordingComparison final : public ComparisonPort {
 public:
  explicit RecordingComparison(std::vector<std::string>& log, bool own = false)
      : log_(log), own_(own) {}
  EditorView view() const override { return {}; }
  ComparisonModel model() const override { return {.own_version = own_}; }
  void preview(std::uint8_t edit) override { log_.push_back("preview " + std::to_string(edit)); }
  void listen_own(std::uint8_t flag) override { log_.push_back("own " + std::to_string(flag)); }
  std::expected<void, EngineError> edit(const ProgramCommand& command) override {
    log_.push_back("edit " + std::to_string(static_cast<int>(command.kind)));
    return {};
  }
  std::expected<void, EngineError> apply_patch(const fx::mixbus::Patch&) override {
    log_.push_back("patch");
    return {};
  }
  void set_passage(const std::optional<Passage>&) override { log_.push_back("passage"); }
  void advance() override {}
  std::optional<fx::mixbus::Patch> audible() const override { return std::nullopt; }
  std::expected<void, EngineError> keep(ProgramEditor& program) override {
    Program kept = program.program();
    kept.morph = 0.75f;
    if (auto view = program.replace_program(kept); !view) return std::unexpected(view.error());
    return {};
  }

 private:
  std::vector<std::string>& log_;
  bool own_;
};

class ScriptedAssist final : public AssistJob {
 public:
  ScriptedAssist(float progress, bool signal, std::vector<std::string>& log)
      : progress_(progress), signal_(signal), log_(log) {}
  float progress() const override { return progress_; }
  std::span<const float> spectrum() const override { return curve; }
  std::unique_ptr<ComparisonPort> analyse(const ProgramEditor&) override {
    if (!signal_) return nullptr;
    return std::make_unique<RecordingComparison>(log_, true);
  }

 private:
  float progress_;
  bool signal_;
  std::vector<std::string>& log_;

 public:
  std::vector<float> curve;
};

// The status bar in each status the editor's roads set, the unsaved-changes dialog over
// the host's input, and every notice, in German. Each notice is drawn by the frame before
// it is taken away, so a notice set as English is caught too.
TEST_F(GermanFrameWords, StatusBarAndNoticesShowNoEnglishWordThatGermanTranslates) {
  using K = EngineErrorKind;
  // The file worker's job numbers.
  constexpr std::size_t kReferenceJob = 4;
  constexpr std::size_t kSaveJob = 6;
  constexpr std::size_t kLoadJob = 7;
  EditorState& state = fixture_.state;
  const auto take_notice = [&] {
    if (state.notice) show_frame(1);
    state.notice.reset();
  };
  const auto report = [&](auto road, K kind) {
    road(state, kind);
    take_notice();
    show_frame(1);
  };
  show_frame(1);
  for (const K kind : {K::Cancelled, K::Project, K::Device, K::Busy, K::Decode})
    report(report_error, kind);
  state.presets.folder = "relative/presets";  // the Conflict's refresh is refused at once
  for (const K kind : {K::PresetName, K::Duplicate, K::Conflict, K::Preset})
    report(report_preset_error, kind);

  // A preset file loading at 37.9 %, a second file refused meanwhile, then a reference
  // being analyzed and a preset file saved.
  fixture_.files->fraction = 0.379f;
  handle_file_choice(state, picker::DialogPurpose::LoadPreset, "/m/a.nattle");
  handle_file_choice(state, picker::DialogPurpose::Reference, "/m/b.wav");
  take_notice();
  show_frame(1);
  fixture_.files->reply(kLoadJob, LoadedSoundFile{state.program_state.heard_patch()});
  drain_file_replies(state);
  handle_file_choice(state, picker::DialogPurpose::Reference, "/m/b.wav");
  show_frame(1);
  fixture_.files->reply(kReferenceJob, OpenedTrack{});
  drain_file_replies(state);
  handle_file_choice(state, picker::DialogPurpose::SavePreset, "/m/c");
  fixture_.files->reply(kSaveJob, SavedSoundFile{});
  drain_file_replies(state);
  show_frame(1);
  picture("nattle_status_bar_german.png");

  // An analysis that finds no signal.
  std::vector<std::string> log;
  state.assist = std::make_unique<ScriptedAssist>(1.0f, false, log);
  state.assist_open = true;
  assist_upkeep(state);
  take_notice();

  // The unsaved-changes question names the host's input as the document.
  state.flags.unsaved_prompt = UnsavedPrompt::Closing;
  const std::size_t before_dialog = seen_.size();
  show(
      [this](ui::Ui& ui) {
        draw_overlay_layer(ui, overlay_model(fixture_.state, kGerman), fixture_.state.flags,
                           actions_);
      },
      kSettleFrames);
  picture("nattle_unsaved_host_input_german.png");
  EXPECT_TRUE(std::any_of(seen_.begin() + static_cast<std::ptrdiff_t>(before_dialog), seen_.end(),
                          [](const std::string& s) { return s.contains("Host-Eingang"); }));

  static constexpr std::string_view kGermanStatusTexts[] = {
      "Host-Eingang",
      "48,0 kHz    \u00B7    8,0 ms",
      "Bereit",
      "Ungültiges Projekt",
      "Gerät nicht verfügbar",
      "Beenden Sie zuerst die laufende Aufgabe",
      "Dateifehler",
      "Wählen Sie einen anderen Namen",
      "Name wird bereits verwendet",
      "Dieses Preset wurde in einem anderen Fenster geändert",
      "Preset laden    37",
      "Analyse läuft",
      "Gespeichert",
      "Kein Signal zum Analysieren"};
  expect_only_german(kGermanStatusTexts);
}

// Every road that sets a notice, with the notice's German text; the no-signal road logs
// into `log`.
struct NoticeRoad {
  std::function<void(EditorState&)> report;
  std::string_view german;
};
std::vector<NoticeRoad> notice_roads(std::vector<std::string>& log) {
  using K = EngineErrorKind;
  const auto error = [](K kind) { return [kind](EditorState& s) { report_error(s, kind); }; };
  const auto preset = [](K kind) {
    return [kind](EditorState& s) { report_preset_error(s, kind); };
  };
  return {
      {error(K::Decode), "Dateifehler"},
      {error(K::Project), "Ungültiges Projekt"},
      {error(K::Device), "Gerät nicht verfügbar"},
      {error(K::Busy), "Beenden Sie zuerst die laufende Aufgabe"},
      {preset(K::PresetName), "Wählen Sie einen anderen Namen"},
      {preset(K::Duplicate), "Name wird bereits verwendet"},
      {preset(K::Conflict), "Dieses Preset wurde in einem anderen Fenster geändert"},
      {[&log](EditorState& s) {
         s.assist = std::make_unique<ScriptedAssist>(1.0f, false, log);
         s.assist_open = true;
         assist_upkeep(s);
       },
       "Kein Signal zum Analysieren"},
  };
}

// The pixels of row `y` from `from_x` to `to_x` (points at one pixel each) that are still
// the central fill.
std::size_t central_fill_pixels(const ostrel::testing::FramePixels& px, float from_x, float to_x,
                                float y) {
  std::size_t on_fill = 0;
  for (auto x = static_cast<std::uint32_t>(from_x); x < static_cast<std::uint32_t>(to_x); ++x)
    on_fill += off_central_fill(px.at(x, static_cast<std::uint32_t>(y))) ? 0 : 1;
  return on_fill;
}

// Each notice a road sets shows in German as a band above the panes (painted and read
// out), replacing the one before it, until the user dismisses it with the kit's button;
// the dismissal clears the state's notice and gives the panes their room back.
TEST_F(GermanFrameWords, NoticeShowsAsABandUntilDismissed) {
  EditorState& state = fixture_.state;
  state.presets.folder = "relative/presets";  // the Conflict's refresh is refused at once
  std::vector<std::string> log;
  const std::vector<NoticeRoad> cases = notice_roads(log);
  static constexpr std::string_view kDismiss = "Benachrichtigung schließen";

  float panes_top = 0.0f;
  views_.meters = [&](ui::Ui& ui, ViewFrame&) { panes_top = ui.max_rect().min.y; };
  std::vector<EditorAction> pushed;
  const auto frame = [&] {
    const ViewModel model = build_view_model(state, kGerman);
    show([&, model](ui::Ui& ui) { pushed = show_editor_frame(ui, views_, model, fixture_.state); },
         1);
  };
  // Painted above the panes, where the band is (the status bar below may show the same
  // words as its status).
  const auto in_band = [&](std::string_view text) {
    return std::ranges::any_of(f_.texts(), [&](const ostrel::studio::testing::PaintedText& t) {
      return t.text == text && t.pos.y < panes_top;
    });
  };
  // Read out from the band as a label, for a user who does not see it.
  const auto read_in_band = [&](std::string_view text) {
    const auto& tree = f_.h.output().accessibility;
    return tree && std::ranges::any_of(tree->nodes, [&](const ui::AccessNode& node) {
             return node.role == ui::Role::label && node.label == text &&
                    node.bounds.max.y <= panes_top;
           });
  };
  frame();
  const float top_without_notice = panes_top;
  EXPECT_EQ(f_.h.access_node_by_label(kDismiss), nullptr);

  std::string_view before;
  for (const NoticeRoad& c : cases) {
    c.report(state);
    frame();
    EXPECT_TRUE(in_band(c.german)) << c.german;
    EXPECT_TRUE(read_in_band(c.german)) << c.german;
    if (!before.empty()) {
      EXPECT_FALSE(in_band(before)) << before << " under " << c.german;
    }
    const ui::AccessNode* button = f_.h.access_node_by_label(kDismiss);
    ASSERT_NE(button, nullptr) << c.german;
    EXPECT_GE(panes_top, button->bounds.max.y) << c.german;
    before = c.german;
  }
  picture("nattle_notice_german.png");

  // The band is filled from the text's end to the button, not left as the central fill.
  const ui::AccessNode* button = f_.h.access_node_by_label(kDismiss);
  ASSERT_NE(button, nullptr);
  const std::vector<ostrel::studio::testing::PaintedText> texts = f_.texts();
  const auto message =
      std::ranges::find(texts, before, &ostrel::studio::testing::PaintedText::text);
  ASSERT_NE(message, texts.end());
  const float gap_from = message->pos.x + message->size.x + 4.0f;
  const float gap_to = button->bounds.min.x - 4.0f;
  ASSERT_LT(gap_from, gap_to);
  EXPECT_EQ(central_fill_pixels(frame_pixels(f_, textures_, kScreen), gap_from, gap_to,
                                button->bounds.center().y),
            0u);

  f_.h.click_at(button->bounds.center());
  frame();
  ASSERT_EQ(pushed.size(), 1u);
  EXPECT_EQ(pushed[0].kind, EditorActionKind::DismissNotice);
  dispatch_action(state, f_.h.ctx(), pushed[0]);
  EXPECT_FALSE(state.notice);
  frame();
  EXPECT_FALSE(in_band(before));
  EXPECT_FALSE(read_in_band(before));
  EXPECT_EQ(f_.h.access_node_by_label(kDismiss), nullptr);
  EXPECT_EQ(panes_top, top_without_notice);

  std::vector<std::string_view> german{kDismiss};
  for (const NoticeRoad& c : cases) german.push_back(c.german);
  expect_only_german(german);
}

// The card's level columns (teal, #30F2D9) follow the assist job's spectrum: a silent
// input leaves 2-point dots, a loud one full columns.
TEST(AssistCard, ColumnsFollowTheAssistJobsSpectrum) {
  const auto teal_pixels = [](float level_db) {
    ostrel::studio::testing::StudioFrame f{{300.0f, 120.0f}};
    testing::EditorFixture state;
    std::vector<std::string> log;
    auto job = std::make_unique<ScriptedAssist>(0.0f, false, log);
    job->curve.assign(241, level_db);
    state.state.assist = std::move(job);
    const ViewModel model = build_view_model(state.state, ostrel::Language::English);
    EXPECT_EQ(model.assist_spectrum.size(), 241u);
    std::vector<EditorAction> actions;
    ViewTable views;
    f.step([&](ui::Ui& ui) {
      ViewFrame frame{model, state.state, actions, views};
      show_mix_assist_card(ui, frame);
    });
    const ostrel::testing::FramePixels px = f.probe();
    if (level_db == 0.0f) ostrel::testing::write_frame_png(px, "nattle_assist_card_loud.png");
    std::size_t teal = 0;
    for (const auto& p : px.pixels)
      if (std::abs(p[0] - 0x30) + std::abs(p[1] - 0xF2) + std::abs(p[2] - 0xD9) < 60) ++teal;
    return teal;
  };
  const std::size_t silent = teal_pixels(-120.0f);
  const std::size_t loud = teal_pixels(0.0f);
  EXPECT_GT(silent, 0u);
  EXPECT_GT(loud, 4 * silent);
}

// The editor's persisted store and toolkit memory as the first frame finds them.
TEST_F(EditorAppTest, FirstFrameReadsRecentProjectsAndFavourites) {
  const testing_support::ScopedEnv config("XDG_CONFIG_HOME", folder_.c_str());
  const std::filesystem::path file = *project::editor_memory_file();
  ostrel::PersistedMemory stored = ostrel::PersistedMemory::load(file);
  stored.set_text_list(project::kRecentProjectsKey, {"/songs/b.ntlproject", "/songs/a.ntlproject"});
  ASSERT_TRUE(stored.save());
  ostrel::state::write(harness_.ctx(), ui::Id::from(keys::kStars),
                       std::vector<std::uint64_t>{20, 5});
  ostrel::state::write(harness_.ctx(), ui::Id::from(keys::kVoiceStars),
                       std::vector<std::string>{"7"});

  auto app = open();
  frame(*app);
  EditorState& state = *app->state();
  const std::vector<std::string> recent{"/songs/b.ntlproject", "/songs/a.ntlproject"};
  EXPECT_EQ(state.recent_projects.paths, recent);
  const ViewModel model = build_view_model(state, ostrel::Language::English);
  EXPECT_TRUE(std::ranges::equal(model.recent_projects, recent));
  EXPECT_EQ(state.library.favorite_factory, (std::vector<std::uint8_t>{20, 5}));
  EXPECT_EQ(state.starred_sounds, (std::vector<std::uint64_t>{5, 20}));
  EXPECT_EQ(state.library.favorite_user, std::vector<std::string>{"7"});

  // Opening one is refused with the host's input; clearing empties the stored list.
  dispatch_action(state, harness_.ctx(), EditorAction::of(EditorActionKind::OpenRecentProject));
  EXPECT_EQ(state.recent_projects.paths, recent);
  dispatch_action(state, harness_.ctx(), EditorAction::of(EditorActionKind::ClearRecentProjects));
  EXPECT_TRUE(state.recent_projects.paths.empty());
  EXPECT_TRUE(ostrel::PersistedMemory::load(file).text_list(project::kRecentProjectsKey).empty());
  EXPECT_EQ(testing::english(state.status), "Host input");
}

TEST_F(EditorAppTest, AStoreThatCannotBeWrittenSaysFileError) {
  // The configuration folder is a file, so the store's folder cannot be made.
  const std::filesystem::path blocked = folder_ / "blocked";
  std::ofstream(blocked) << "x";
  const testing_support::ScopedEnv config("XDG_CONFIG_HOME", blocked.c_str());
  auto app = open();
  frame(*app);
  EditorState& state = *app->state();
  EXPECT_TRUE(state.recent_projects.paths.empty());
  state.recent_projects.paths = {"/songs/a.ntlproject"};
  dispatch_action(state, harness_.ctx(), EditorAction::of(EditorActionKind::ClearRecentProjects));
  EXPECT_TRUE(state.recent_projects.paths.empty());
  EXPECT_EQ(testing::english(state.status), "File error");
}

TEST(EditorDispatch, EditsWhileAComparisonRuns) {
  using Command = ProgramCommand::Kind;
  struct Case {
    const char* what;
    ProgramCommand edit;
    bool own_version;
    std::vector<std::string> log;
    bool comparison_after;
  };
  const Case cases[] = {
      {"a parameter goes to the comparison",
       ProgramCommand::set_parameter(0, 50.0f),
       false,
       {"edit 1"},
       true},
      {"bypass on an edit returns to my version first",
       ProgramCommand::set_parameter(fx::mixbus::kBypass, 1.0f),
       false,
       {"own 1", "edit 1"},
       true},
      {"bypass on my version",
       ProgramCommand::set_parameter(fx::mixbus::kBypass, 1.0f),
       true,
       {"edit 1"},
       true},
      {"a factory sound ends it", ProgramCommand::load_factory_sound(3), false, {}, false},
      {"a scene choice ends it", ProgramCommand::compare(Version::B), false, {}, false},
      {"a reset ends it", ProgramCommand::of(Command::ResetSound), false, {}, false},
  };
  for (const Case& c : cases) {
    testing::EditorFixture f;
    ui::Harness h;
    std::vector<std::string> log;
    // A program every one of the edits changes.
    ASSERT_TRUE(f.state.program_state.apply(ProgramCommand::set_parameter(0, 42.0f)));
    f.state.comparison = std::make_unique<RecordingComparison>(log, c.own_version);
    f.state.assist_open = true;
    const Program before = f.state.program_state.program();
    dispatch_action(f.state, h.ctx(), EditorAction::edit_program(c.edit));
    EXPECT_EQ(log, c.log) << c.what;
    EXPECT_EQ(f.state.comparison != nullptr, c.comparison_after) << c.what;
    EXPECT_FALSE(f.state.assist_open) << c.what;
    // Only edits without a comparison reach the program.
    EXPECT_EQ(f.state.program_state.program() == before, c.comparison_after) << c.what;
  }
}

TEST(EditorDispatch, ApplyKeepsTheChosenMixAndTheAssistStartsTheComparison) {
  testing::EditorFixture f;
  ui::Harness h;
  std::vector<std::string> log;
  f.state.comparison = std::make_unique<RecordingComparison>(log);
  dispatch_action(f.state, h.ctx(), EditorAction::of(EditorActionKind::ApplyEdit));
  EXPECT_EQ(f.state.comparison, nullptr);
  EXPECT_EQ(f.state.program_state.program().morph, 0.75f);
  EXPECT_TRUE(f.state.program_state.view().can_undo);

  // The panel opens and waits for the capture; a complete one starts the comparison.
  f.state.assist = std::make_unique<ScriptedAssist>(0.5f, true, log);
  dispatch_action(f.state, h.ctx(), EditorAction::of(EditorActionKind::ToggleMixAssist));
  EXPECT_TRUE(f.state.assist_open);
  EXPECT_EQ(f.state.comparison, nullptr);
  f.state.assist = std::make_unique<ScriptedAssist>(1.0f, true, log);
  assist_upkeep(f.state);
  EXPECT_FALSE(f.state.assist_open);
  EXPECT_NE(f.state.comparison, nullptr);
  EXPECT_EQ(build_view_model(f.state, ostrel::Language::English).detail, DetailMode::Compare);
  // Toggling again leaves it.
  dispatch_action(f.state, h.ctx(), EditorAction::of(EditorActionKind::ToggleMixAssist));
  EXPECT_EQ(f.state.comparison, nullptr);

  f.state.assist = std::make_unique<ScriptedAssist>(1.0f, false, log);
  dispatch_action(f.state, h.ctx(), EditorAction::of(EditorActionKind::ToggleMixAssist));
  EXPECT_FALSE(f.state.assist_open);
  EXPECT_EQ(f.state.comparison, nullptr);
  EXPECT_EQ(testing::english(f.state.notice),
            std::optional<std::string_view>("No signal to analyze"));
}

TEST_F(EditorAppTest, DroppedFilesWaitForNoDialog) {
  struct Case {
    std::vector<std::string> dropped;
    bool dialog_open;
    std::size_t jobs;
    std::size_t kind;  // the FilesJob variant of the job sent
  };
  const Case cases[] = {
      {{"", "/m/MyMix.NATTLE"}, false, 1, 7},  // the first with a path: load the preset
      {{"/m/song.wav"}, false, 1, 4},          // a reference
      {{"/m/song.wav"}, true, 0, 0},
  };
  for (const Case& c : cases) {
    auto app = open();
    frame(*app);
    auto port = std::make_unique<testing::ScriptedFiles>();
    testing::ScriptedFiles* files = port.get();
    app->state()->file_worker = std::move(port);
    if (c.dialog_open)
      run_file_command(*app->state(), picker::DialogPurpose::Reference, ostrel::Language::English);
    harness_.drop_files(c.dropped);
    frame(*app);
    ASSERT_EQ(files->jobs.size(), c.jobs) << c.dropped.back();
    if (c.jobs) {
      EXPECT_EQ(files->jobs[0].index(), c.kind) << c.dropped.back();
    }
  }
}

TEST_F(EditorAppTest, WantsARepaintForNoStateRequestsAndHostChanges) {
  auto app = open();
  EXPECT_TRUE(app->wants_repaint());  // no state yet
  frame(*app);
  // The first frame asks the preset worker for the listing, whose reply asks for a
  // frame of its own; take it first.
  for (int i = 0; i < 400 && app->state()->presets.worker->pending(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    frame(*app);
  }
  ASSERT_FALSE(app->state()->presets.worker->pending());
  (void)app->wants_repaint();
  EXPECT_FALSE(app->wants_repaint());
  studio::notify_change(*app->state()->repaint);
  EXPECT_TRUE(app->wants_repaint());
  EXPECT_FALSE(app->wants_repaint());  // taken
  Program host = initial_program();
  host.morph = 0.5f;
  ASSERT_TRUE(shared_->mailbox().publish(host));
  EXPECT_TRUE(app->wants_repaint());
  frame(*app);
  EXPECT_EQ(app->state()->program_state.program().morph, 0.5f);
  EXPECT_FALSE(app->wants_repaint());
}

// The host's input arrives through the meter channel: a reference's tone is matched on
// it; for Dod Ederez the panel waits for it, then the tailored mixes are compared and
// one is kept.
TEST_F(EditorAppTest, DodEderezRunsOnTheHostInput) {
  constexpr std::uint32_t kRate = 8000;
  constexpr std::size_t kBlockFrames = kRate / 10;
  auto meters = std::make_shared<MeterChannel>(1 << 16, 256, 1024);
  meters->set_sample_rate(kRate);
  auto app = EditorFrameApp::open({.shared = shared_,
                                   .sink = sink_,
                                   .meters = meters,
                                   .dialogs = dialogs_,
                                   .start_file_worker = false,
                                   .preset_folder = folder_});
  frame(*app);
  EditorState& state = *app->state();
  ASSERT_NE(state.assist, nullptr);

  // Three seconds of a quiet 1 kHz tone through the plug-in.
  std::vector<ScopeFrame> tone(30 * kBlockFrames);
  for (std::size_t i = 0; i < tone.size(); ++i) {
    const auto x = 0.03f * static_cast<float>(std::sin(2.0 * M_PI * 1000.0 * i / kRate));
    tone[i] = {x, x, x, x};
  }

  // Matching a reference with an even balance moves the Tone gains of the heard patch.
  ASSERT_EQ(meters->samples().push_slice(tone), tone.size());
  frame(*app);
  // The card's spectrum is the live input's, with its peak at the tone: curve point
  // 240 log1000(1000 / 20), about 136.
  const std::span<const float> heard =
      build_view_model(state, ostrel::Language::English).assist_spectrum;
  ASSERT_EQ(heard.size(), 241u);
  const auto peak = std::ranges::max_element(heard) - heard.begin();
  EXPECT_NEAR(static_cast<double>(peak), 136.0, 3.0);
  EXPECT_GT(heard[static_cast<std::size_t>(peak)], -60.0f);
  auto reference = std::make_shared<TrackAnalysis>();
  reference->range_levels = {-30.0f, -30.0f, -30.0f, -30.0f};
  state.reference = ReferenceTrack{nullptr, reference, "even.wav"};
  const Program unmatched = state.program_state.program();
  dispatch_action(state, harness_.ctx(), EditorAction::of(EditorActionKind::MatchReferenceTone));
  EXPECT_NE(state.program_state.program(), unmatched);
  EXPECT_TRUE(state.program_state.view().can_undo);

  dispatch_action(state, harness_.ctx(), EditorAction::of(EditorActionKind::ToggleMixAssist));
  frame(*app);
  ViewModel model = build_view_model(state, ostrel::Language::English);
  EXPECT_EQ(model.detail, DetailMode::Progress);
  EXPECT_EQ(assist_card_label(components::nattle_catalog(model.language), model.assist_open,
                              model.host_input, model.assist_progress),
            "Play audio");

  // The capture starts afresh with the panel.
  ASSERT_EQ(meters->samples().push_slice(tone), tone.size());
  EXPECT_TRUE(app->wants_repaint());
  frame(*app);
  EXPECT_EQ(state.sample_rate, kRate);
  EXPECT_FALSE(state.assist_open);
  ASSERT_NE(state.comparison, nullptr);
  model = build_view_model(state, ostrel::Language::English);
  EXPECT_EQ(model.detail, DetailMode::Compare);

  // The comparison renders both versions of the captured input on its own thread; once
  // measured, the editor's detail split shows the report card over them.
  EXPECT_TRUE(state.flags.report_shown);
  for (int i = 0; i < 2000 && !model.report.result && !model.report.failed; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    frame(*app);
    model = build_view_model(state, ostrel::Language::English);
  }
  ASSERT_NE(model.report.result, nullptr);
  EXPECT_GT(model.report.seconds, 0.0f);
  EXPECT_EQ(model.report.character, 0);  // Balanced first
  {
    ostrel::studio::testing::StudioFrame card{{1080.0f, 680.0f}};
    const ViewTable views = editor_view_table();
    card.step([&](ui::Ui& ui) { show_editor_frame(ui, views, model, state); });
    const std::vector<std::string> strings = card.strings();
    // The wide card's heading goes on with the source's name.
    for (const std::string_view text :
         {"Tuned to this input", "Tone at equal loudness", "Balanced"})
      EXPECT_TRUE(std::ranges::any_of(strings, [&](const std::string& s) {
        return s.starts_with(text);
      })) << text;
  }

  const Program before = state.program_state.program();
  dispatch_action(state, harness_.ctx(), EditorAction::of(EditorActionKind::ApplyEdit));
  EXPECT_EQ(state.comparison, nullptr);
  EXPECT_NE(state.program_state.program(), before);  // Balanced is kept
  EXPECT_TRUE(state.program_state.view().can_undo);

  EXPECT_EQ(build_view_model(state, ostrel::Language::English).analysis, state.analysis.get());
  dispatch_action(state, harness_.ctx(), EditorAction::of(EditorActionKind::ResetMeters));
  EXPECT_TRUE(meters->take_meter_reset());
}

}  // namespace
}  // namespace nattle::views
