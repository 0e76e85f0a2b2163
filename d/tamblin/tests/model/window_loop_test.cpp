// The standalone window's frame loop driven by recorded SDL events under a virtual X
// server, as a user's clicks and keys reach it: every click and key acts, at once.

#include <SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <string_view>
#include <thread>

#include "codec/decode.h"
#include "codec/wav_export.h"
#include "main/run_window.h"
#include "main/termination_signals.h"
#include "model/app_model_fakes.h"
#include "testing/setup_tools.h"
#include "testing/signals.h"
#include "testing/temp_dir.h"
#include "testing/virtual_display.h"
#include "ui/text_engine.h"

namespace tamblin::app {
namespace {

// One recorded event of the window's queue.
SDL_Event motion(int x, int y) {
  SDL_Event e{};
  e.type = SDL_MOUSEMOTION;
  e.motion.x = x;
  e.motion.y = y;
  return e;
}
SDL_Event button(int x, int y, bool down) {
  SDL_Event e{};
  e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
  e.button.button = SDL_BUTTON_LEFT;
  e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
  e.button.clicks = 1;
  e.button.x = x;
  e.button.y = y;
  return e;
}
SDL_Event key(SDL_Keycode code, bool down, Uint16 mod = KMOD_NONE) {
  SDL_Event e{};
  e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
  e.key.keysym.sym = code;
  e.key.keysym.mod = mod;
  return e;
}

// Frames while the loop asks to be drawn again within a second, as long as the loop's
// own waits would run them (at most `cap`): the number run, `cap` when it never idles.
int frames_until_idle(WindowLoop& loop, int cap) {
  int n = 0;
  while (n < cap && loop.next_wait() < 1.0) {
    if (loop.next_wait() > 0.0)
      std::this_thread::sleep_for(std::chrono::duration<double>(loop.next_wait()));
    ui::gl::SdlWindow::wake();
    if (!loop.frame()) break;
    ++n;
  }
  return n;
}

// Far more frames than a menu's opening or a hover's fade takes.
constexpr int kPauseFrames = 400;

struct WindowLoopTest : ::testing::Test {
  std::optional<testing_support::VirtualDisplay> display;
  std::unique_ptr<ui::gl::SdlWindow> window;
  ui::Context ctx;
  std::unique_ptr<testing::ModelRig> rig;
  std::unique_ptr<WindowLoop> loop;

  // The model's parts; the fake worker unless a test wants the engine's own.
  virtual std::unique_ptr<testing::ModelRig> make_rig() {
    return std::make_unique<testing::ModelRig>();
  }
  virtual void load_song() { rig->load_audio("/music/song.wav"); }
  // The virtual display's size in pixels.
  virtual std::pair<int, int> screen() const { return {1280, 800}; }

  void SetUp() override {
    auto started = testing_support::VirtualDisplay::start(screen().first, screen().second);
    if (!started) SUITE_MISSING_SETUP_TOOL("a virtual display (" << started.error() << ")");
    display.emplace(std::move(*started));
    auto opened = ui::gl::SdlWindow::open(window_options(std::nullopt, std::nullopt));
    if (!opened)
      SUITE_MISSING_SETUP_TOOL("an OpenGL window (" << ui::gl::error_text(opened.error()) << ")");
    window = std::move(*opened);
    ctx.set_text_layouter(std::make_shared<ui::TextEngine>());
    ctx.enable_accessibility(true);
    // Other threads (the worker) ask for frames as in the program.
    ctx.repaint_signal()->set_waker([] { ui::gl::SdlWindow::wake(); });
    rig = make_rig();
    load_song();
    loop = std::make_unique<WindowLoop>(*window, ctx, **rig, repaint());
    run({});
    run({});
  }
  std::function<void()> repaint() {
    return [signal = ctx.repaint_signal()] { signal->request(); };
  }
  // Frames until `done` holds (false after `seconds`).
  bool run_until(const std::function<bool()>& done, double seconds = 20.0) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
      if (std::chrono::steady_clock::now() > end) return false;
      ui::gl::SdlWindow::wake();
      if (!loop->frame()) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
  }
  void TearDown() override {
    loop.reset();
    rig.reset();
    window.reset();
    ctx.repaint_signal()->set_waker({});
  }

  // One frame with these events in the window's queue.
  void run(std::vector<SDL_Event> events) {
    for (SDL_Event& e : events) SDL_PushEvent(&e);
    if (events.empty()) ui::gl::SdlWindow::wake();
    ASSERT_TRUE(loop->frame());
  }
  // A user's pause: frames, each after the wait the loop asks for, until it asks for none
  // within a second (what was moving, a menu opening or a hover fade, has come to rest),
  // then one more.
  void pause() {
    ASSERT_LT(frames_until_idle(*loop, kPauseFrames), kPauseFrames) << "the window never rests";
    run({});
  }
  // Where the last frame drew the widget named `label`.
  std::optional<ui::Vec2> centre_of(std::string_view label) const {
    const auto& tree = loop->last_frame().accessibility;
    if (!tree) return std::nullopt;
    for (const ui::AccessNode& n : tree->nodes)
      if (n.label == label) return n.bounds.center();
    return std::nullopt;
  }
  // A press and its release in one frame, where the pointer already is.
  void click(std::string_view label) {
    const std::optional<ui::Vec2> at = centre_of(label);
    ASSERT_TRUE(at) << label;
    const int x = static_cast<int>(at->x), y = static_cast<int>(at->y);
    run({motion(x, y)});
    run({button(x, y, true), button(x, y, false)});
  }
};

TEST_F(WindowLoopTest, AClickOfOneFrameOnTheTimelineSeeksAndIsDrawnAtOnce) {
  click("Seek · Shift-drag to loop · Double-click a chord to loop it");
  const std::uint64_t position = rig->model->session().playerState.positionMs;
  EXPECT_GT(position, 0u);
  EXPECT_LT(position, 60000u);
  EXPECT_EQ(loop->next_wait(), 0.0) << "the new playhead is drawn without another event";
}

TEST_F(WindowLoopTest, ThreeKeyPressesOfOneFrameAreThreeSpeedSteps) {
  run({key(SDLK_MINUS, true), key(SDLK_MINUS, false), key(SDLK_MINUS, true), key(SDLK_MINUS, false),
       key(SDLK_MINUS, true), key(SDLK_MINUS, false)});
  EXPECT_DOUBLE_EQ(rig->model->session().speedFactor, 0.85);
  EXPECT_EQ(loop->next_wait(), 0.0);
}

TEST_F(WindowLoopTest, OneClickOnASubmenuRowAppliesIt) {
  click("View");
  pause();
  const std::optional<ui::Vec2> appearance = centre_of("Appearance");
  ASSERT_TRUE(appearance);
  run({motion(static_cast<int>(appearance->x), static_cast<int>(appearance->y))});
  pause();
  const std::optional<ui::Vec2> light = centre_of("Light");
  ASSERT_TRUE(light);
  const int x = static_cast<int>(light->x), y = static_cast<int>(light->y);
  run({motion(x, y)});
  pause();
  run({button(x, y, true)});
  std::this_thread::sleep_for(std::chrono::milliseconds(80));
  run({button(x, y, false)});
  EXPECT_EQ(rig->model->appearance().mode, 1);
  EXPECT_EQ(loop->next_wait(), 0.0);
  run({});
  EXPECT_FALSE(centre_of("Light")) << "the menu closed in the frame drawn at once";
}

TEST_F(WindowLoopTest, TheUnsavedChangesPromptIdlesWhileItWaits) {
  run({key(SDLK_MINUS, true), key(SDLK_MINUS, false)});
  run({key(SDLK_q, true, KMOD_LCTRL), key(SDLK_q, false, KMOD_LCTRL)});
  ASSERT_TRUE(rig->model->prompt_waiting());
  // Its entrance takes a few frames, then nothing moves until the user answers.
  EXPECT_LT(frames_until_idle(*loop, 400), 400) << "the prompt keeps redrawing";
  EXPECT_GE(loop->next_wait(), 1.0);
  EXPECT_TRUE(centre_of("Keep Editing")) << "the prompt is still shown";
  const std::uint64_t presented = loop->frames_presented();
  run({});  // an event that changes nothing
  EXPECT_EQ(frames_until_idle(*loop, 400), 0);
  EXPECT_EQ(loop->frames_presented(), presented + 1);
  ASSERT_TRUE(rig->model->prompt_waiting());
  click("Keep Editing");
  EXPECT_FALSE(rig->model->prompt_waiting()) << "the prompt still answers at once";
}

TEST_F(WindowLoopTest, TerminationEndsTheLoopAtAWaitingPromptWithoutAnswering) {
  const auto signals = TerminationSignals::install([] { ui::gl::SdlWindow::wake(); });
  ASSERT_TRUE(signals);
  loop->end_when([&] { return signals->requested(); });
  run({key(SDLK_MINUS, true), key(SDLK_MINUS, false)});
  run({key(SDLK_q, true, KMOD_LCTRL), key(SDLK_q, false, KMOD_LCTRL)});
  ASSERT_TRUE(rig->model->prompt_waiting());
  frames_until_idle(*loop, 400);
  for (const int signal : {SIGTERM, SIGINT}) {
    ASSERT_EQ(std::raise(signal), 0);
    EXPECT_TRUE(signals->requested());
  }
  // The loop idles at the prompt; the watcher's wake ends its wait.
  EXPECT_FALSE(loop->frame());
  EXPECT_FALSE(loop->frame()) << "it stays ended";
  EXPECT_FALSE(rig->model->quit_confirmed()) << "the prompt was not answered";
  EXPECT_TRUE(rig->model->has_unsaved_edits()) << "the edits were not saved";
}

// The window on a screen smaller than its size at first start.
struct SmallScreenWindowLoopTest : WindowLoopTest,
                                   ::testing::WithParamInterface<std::pair<int, int>> {
  std::pair<int, int> screen() const override { return GetParam(); }
};

TEST_P(SmallScreenWindowLoopTest, TopBarMenusAndWindowButtonsAreOnScreenAndAnswer) {
  const auto [width, height] = GetParam();
  const ui::gl::WindowGeometry g = window->geometry();
  EXPECT_GE(g.x, 0);
  EXPECT_GE(g.y, 0);
  EXPECT_LE(g.x + g.width, width);
  EXPECT_LE(g.y + g.height, height);
  for (std::string_view label :
       {"File", "Playback", "View", "Help", "Minimize", "Maximize", "Close"}) {
    const auto& tree = loop->last_frame().accessibility;
    ASSERT_TRUE(tree);
    const auto node = std::ranges::find_if(
        tree->nodes, [&](const ui::AccessNode& n) { return n.label == label; });
    ASSERT_NE(node, tree->nodes.end()) << label;
    EXPECT_GE(g.x + node->bounds.min.x, 0.0f) << label;
    EXPECT_GE(g.y + node->bounds.min.y, 0.0f) << label;
    EXPECT_LE(g.x + node->bounds.max.x, static_cast<float>(width)) << label;
    EXPECT_LE(g.y + node->bounds.max.y, static_cast<float>(height)) << label;
  }
  click("View");
  pause();
  EXPECT_TRUE(centre_of("Appearance")) << "the menu opened";
  run({key(SDLK_ESCAPE, true), key(SDLK_ESCAPE, false)});
  pause();
  const std::optional<ui::Vec2> close = centre_of("Close");
  ASSERT_TRUE(close);
  const int x = static_cast<int>(close->x), y = static_cast<int>(close->y);
  run({motion(x, y)});
  SDL_Event press = button(x, y, true), release = button(x, y, false);
  SDL_PushEvent(&press);
  SDL_PushEvent(&release);
  EXPECT_FALSE(loop->frame()) << "nothing was edited: the window closes";
  EXPECT_TRUE(rig->model->quit_confirmed());
}

INSTANTIATE_TEST_SUITE_P(Screens, SmallScreenWindowLoopTest,
                         ::testing::Values(std::pair{800, 500}, std::pair{1024, 600}),
                         [](const auto& info) {
                           return std::to_string(info.param.first) + "x" +
                                  std::to_string(info.param.second);
                         });

// The engine's own worker on a song written here.
struct WindowExportTest : WindowLoopTest {
  testing_support::TempDir dir;
  std::filesystem::path song = dir.path() / "Song.wav";
  std::filesystem::path exported = dir.path() / "out" / "Song - Tamblin.wav";
  static constexpr std::uint32_t kRate = 44100;

  std::unique_ptr<testing::ModelRig> make_rig() override {
    return std::make_unique<testing::ModelRig>(false, nullptr, [this](AppModelParts& parts) {
      auto worker = start_worker(repaint());
      if (worker) parts.worker = std::move(*worker);
    });
  }
  void load_song() override {
    const auto tone = testing_support::sine(330.0, kRate, kRate * 2, 0.4);
    ASSERT_TRUE(codec::write_wav_export(
        song, pcm::AudioBuffer(pcm::ChannelLayout::stereo(),
                               testing_support::interleave({tone, tone}), kRate)));
    std::filesystem::create_directories(exported.parent_path());
    rig->model->open_path(song.string());
  }
};

TEST_F(WindowExportTest, CtrlEOpensTheExportDialogAndTheFileComesOutAtTheSpeed) {
  ASSERT_TRUE(run_until([&] { return rig->model->session().audioMetadata.has_value(); }))
      << rig->model->status_message().value_or("the song never opened");
  rig->model->set_speed(0.5);
  rig->model->set_pitch(2.0f);
  run({key(SDLK_e, true, KMOD_LCTRL), key(SDLK_e, false, KMOD_LCTRL)});
  ASSERT_TRUE(run_until([&] { return centre_of("WAV · Lossless").has_value(); }, 2.0))
      << "the dialog opens";
  rig->dialogs->answers.push_back(exported);
  click("Export…");
  ASSERT_TRUE(run_until([&] {
    return std::filesystem::exists(exported) && !rig->model->job_running();
  })) << rig->model->status_message().value_or("no export");
  ASSERT_EQ(rig->dialogs->calls.size(), 1u);
  EXPECT_EQ(rig->dialogs->calls[0].title, "Export Backing Track");
  EXPECT_EQ(rig->dialogs->calls[0].suggested, "Song - Tamblin.wav");
  EXPECT_EQ(rig->model->status_line(), "Exported \u2192 " + exported.string());
  // Two seconds played at half speed last four.
  const auto audio = codec::decode_audio_file(exported);
  ASSERT_TRUE(audio.has_value());
  const double seconds =
      static_cast<double>(audio->frames()) / static_cast<double>(audio->sample_rate);
  EXPECT_NEAR(seconds, 4.0, 0.05);
  EXPECT_TRUE(run_until([&] { return !centre_of("WAV · Lossless"); }, 2.0)) << "the dialog closed";
}

// The program's own zenity dialogs on a picker thread, with a stand-in zenity on PATH.
struct WindowDialogTest : WindowLoopTest {
  testing_support::TempDir bin;
  std::string saved_path = getenv("PATH") ? getenv("PATH") : "";
  std::string saved_lang = getenv("LANG") ? getenv("LANG") : "";

  std::unique_ptr<testing::ModelRig> make_rig() override {
    setenv("PATH", bin.path().c_str(), 1);
    return std::make_unique<testing::ModelRig>(true, nullptr, [](AppModelParts& parts) {
      parts.dialogs = zenity_dialogs();
      parts.dialogs_on_thread = true;
    });
  }
  void TearDown() override {
    WindowLoopTest::TearDown();
    setenv("PATH", saved_path.c_str(), 1);
    setenv("LANG", saved_lang.c_str(), 1);
  }
  void fake_zenity(const std::string& body) {
    const auto path = bin.path() / "zenity";
    std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
  }
  void open_dialog() { run({key(SDLK_o, true, KMOD_LCTRL), key(SDLK_o, false, KMOD_LCTRL)}); }
};

TEST_F(WindowDialogTest, TheWindowKeepsDrawingWhileTheDialogIsOpen) {
  // zenity waits for its user until the test lets it go, so the frames are counted while
  // the dialog is surely open, however slowly a loaded machine draws them. It gives up
  // after 30 s of its own, so a window that waits for it still comes back and fails.
  const std::filesystem::path release = bin.path() / "release";
  fake_zenity("i=0\nwhile [ ! -e '" + release.string() +
              "' ] && [ $i -lt 600 ]; do /bin/sleep 0.05; i=$((i + 1)); done\nexit 1");
  open_dialog();
  ASSERT_TRUE(rig->model->dialog_open());
  const std::uint64_t before = loop->frames_presented();
  EXPECT_TRUE(run_until([&] { return loop->frames_presented() - before > 20u; }))
      << "the window never waits for zenity";
  EXPECT_TRUE(rig->model->dialog_open());
  std::ofstream(release) << "cancel\n";
  ASSERT_TRUE(run_until([&] { return !rig->model->dialog_open(); }, 5.0));
  EXPECT_FALSE(rig->model->status_message()) << "a cancel says nothing";
}

TEST_F(WindowDialogTest, UnderTheCLocaleTheDialogGetsAUtf8Locale) {
  setenv("LANG", "C", 1);
  unsetenv("LC_ALL");
  // As zenity does: arguments it cannot read in its locale end it with status 255.
  fake_zenity(R"(case "$LC_ALL" in *UTF-8*) echo /music/picked.wav ;; *) exit 255 ;; esac)");
  open_dialog();
  ASSERT_TRUE(run_until([&] { return !rig->model->dialog_open(); }, 5.0));
  EXPECT_FALSE(rig->model->status_message());
  ASSERT_FALSE(rig->worker->jobs.empty());
  EXPECT_EQ(std::get<OpenAudioJob>(rig->worker->jobs.back()).path, "/music/picked.wav");
}

TEST_F(WindowDialogTest, AMissingOrFailingZenityIsToldInTheUiLanguage) {
  setenv("LANG", "C", 1);
  open_dialog();  // no zenity on PATH at all
  ASSERT_TRUE(run_until([&] { return !rig->model->dialog_open(); }, 5.0));
  EXPECT_EQ(rig->model->status_message(), "zenity was not found: file dialogs need it");

  rig->model->dismiss_status_message();
  rig->model->set_language(Language::German);
  fake_zenity("exit 3");
  open_dialog();
  ASSERT_TRUE(run_until([&] { return !rig->model->dialog_open(); }, 5.0));
  EXPECT_EQ(rig->model->status_message(),
            "Der Dateidialog konnte nicht geöffnet werden \u00B7 zenity exited with status 3");
}

}  // namespace
}  // namespace tamblin::app
