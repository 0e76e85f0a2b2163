// The editor's outside helpers, run as fake programs on PATH that record their
// arguments: the zenity file dialogs and the link opener behind a frame's links.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

#include "model/app_model_fakes.h"
#include "ostrel/hosting/editor_canvas.h"
#include "ostrel/hosting/editor_runners.h"
#include "ostrel/hosting/zenity_dialog.h"
#include "shell/editor/embedded/surface_runner.h"
#include "state/host/engine_parts.h"
#include "state/model/export_destination.h"
#include "testing/temp_dir.h"
#include "ui/ui.h"

namespace tamblin::editor {
namespace {

using ostrel::ZenityFileDialog;

// A program named `name` in a fresh folder put first on PATH: it writes its
// arguments, each ended by a NUL, to `log`, prints `answer` and exits with `status`.
class FakeProgram {
 public:
  // `answer` lands between single quotes in the script, so it must not hold a single quote itself;
  // spaces and slashes pass through unchanged.
  FakeProgram(const std::string& name, const std::string& answer, int status) {
    const auto script = dir_ / name;
    // The arguments go to a `.part` file that is then renamed, so a reader that finds the log
    // finds it complete. The temporary stream closes at the end of this statement, before anything
    // can run the script.
    std::ofstream(script) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\0' \"$a\"; done > '"
                          << log().string() << ".part'\nmv '" << log().string() << ".part' '"
                          << log().string() << "'\nprintf '%s\\n' '" << answer << "'\nexit "
                          << status << "\n";
    // A file made by ofstream has no execute bit, and the PATH lookup needs one to run the script.
    chmod(script.c_str(), 0755);
    // The old value is copied before setenv, which may invalidate the pointer from getenv. It also
    // stays behind the new folder on PATH, because the script itself needs `mv`.
    if (const char* old = std::getenv("PATH")) old_path_ = old;
    ::setenv("PATH", (dir_.path().string() + ":" + old_path_).c_str(), 1);
  }
  // Each fake puts back the PATH it found, so fakes whose lives overlap must end in reverse order
  // of creation. The body runs before `dir_` is destroyed, so PATH stops naming the folder first.
  ~FakeProgram() { ::setenv("PATH", old_path_.c_str(), 1); }

  std::filesystem::path log() const { return dir_ / "argv"; }
  // The recorded arguments, waiting up to 5 s for them; nothing when none came.
  std::optional<std::vector<std::string>> arguments(
      std::chrono::milliseconds patience = std::chrono::milliseconds(5000)) const {
    // A steady clock keeps the deadline right when the system time is changed during the wait.
    const auto end = std::chrono::steady_clock::now() + patience;
    while (!std::filesystem::exists(log()) && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // Checked again because the loop also ends on the deadline. No log gives nullopt, while a
    // program run without arguments leaves an empty log and gives an empty vector.
    if (!std::filesystem::exists(log())) return std::nullopt;
    std::ifstream in(log(), std::ios::binary);
    std::vector<std::string> args;
    // Splitting at NUL keeps spaces, newlines and empty arguments intact: the bytes `a b`, NUL,
    // `c`, NUL give exactly two entries, with no empty one after the last NUL.
    std::string arg;
    while (std::getline(in, arg, '\0')) args.push_back(arg);
    return args;
  }

 private:
  testing_support::TempDir dir_;
  std::string old_path_;
};

TEST(ZenityDialog, PassesTitleAndFiltersAsArgumentsAndReadsTheChoice) {
  FakeProgram zenity("zenity", "/music/a b.mp3", 0);
  ZenityFileDialog dialog;
  // The title starts like an option and holds shell characters. It must come back unchanged behind
  // `--title=`, which shows that it was neither split nor run by a shell.
  const auto chosen = open_media_dialog(dialog, "-Open; rm -rf ~");
  ASSERT_TRUE(chosen.has_value());
  EXPECT_EQ(*chosen, std::filesystem::path("/music/a b.mp3"));
  // The optional is compared with a plain vector, so a missing log fails here as well as a wrong
  // argument list.
  EXPECT_EQ(zenity.arguments(),
            (std::vector<std::string>{
                "--file-selection", "--title=-Open; rm -rf ~",
                "--file-filter=MP3 · WAV · FLAC · Tamblin | *.mp3 *.MP3 *.wav *.WAV *.flac *.FLAC "
                "*.wendra *.WENDRA *.json *.JSON",
                "--file-filter=MP3 · WAV · FLAC | *.mp3 *.MP3 *.wav *.WAV *.flac *.FLAC",
                "--file-filter=Tamblin | *.wendra *.WENDRA *.json *.JSON"}));
}

TEST(ZenityDialog, SavesWithTheSuggestedNameAndTakesExitOneAsCancelled) {
  {
    // The inner block ends this fake before the next one is made, so its PATH entry is gone and
    // the second dialog can't find the first script.
    FakeProgram zenity("zenity", "/songs/set.wendra", 0);
    ZenityFileDialog dialog;
    EXPECT_EQ(save_project_dialog(dialog, "Save"), std::filesystem::path("/songs/set.wendra"));
    EXPECT_EQ(zenity.arguments(),
              (std::vector<std::string>{"--file-selection", "--title=Save", "--save",
                                        "--confirm-overwrite", "--filename=tamblin.wendra",
                                        "--file-filter=Tamblin | *.wendra *.WENDRA *.json "
                                        "*.JSON"}));
  }
  // With an empty answer the script prints just a newline and exits with 1; the dialog must turn
  // that into nullopt rather than an empty path.
  FakeProgram cancelled("zenity", "", 1);
  ZenityFileDialog dialog;
  EXPECT_EQ(open_project_dialog(dialog, "Open"), std::nullopt);
  // A program that never started could also give nullopt, so the log has to show that this one
  // ran.
  ASSERT_TRUE(cancelled.arguments().has_value());
}

TEST(ZenityDialog, ChoosesAFolderAndProposesTheSongsNameAsOneArgument) {
  {
    FakeProgram zenity("zenity", "/stems", 0);
    ZenityFileDialog dialog;
    EXPECT_EQ(dialog.choose_folder("Stems to"), std::filesystem::path("/stems"));
    EXPECT_EQ(zenity.arguments(),
              (std::vector<std::string>{"--file-selection", "--directory", "--title=Stems to"}));
  }
  // The standalone program's save: the proposed name comes from the audio file's
  // name, which may look like an option; it stays inside its one argument.
  FakeProgram zenity("zenity", "", 1);
  // The script object is shared: the model owns the worker built on it, while the test keeps this
  // pointer to read the queued jobs and supply their results.
  auto worker = std::make_shared<app::testing::WorkerScript>();
  app::AppModelParts parts;
  parts.settings = app::testing::memory_store(std::make_shared<app::testing::SettingsFile>());
  parts.worker = std::make_unique<app::testing::ScriptedWorker>(worker);
  parts.dialogs = app::zenity_dialogs();
  app::AppModel model(std::move(parts));
  // Opening only queues a job. The song counts as loaded after the event below, which carries the
  // ticket of that job, has been drained.
  model.open_path("/music/--help song.wav");
  LoadedAudio audio;
  audio.path = "/music/--help song.wav";
  audio.audioMetadata.path = audio.path;
  worker->events.push_back(AudioOpenedEvent{job_ticket(worker->jobs.back()), audio});
  model.drain_worker_results();
  model.save_project(false);
  const auto args = zenity.arguments();
  ASSERT_TRUE(args);
  // The extension of the opened file is replaced, so `--help song.wav` becomes `--help
  // song.wendra`. Searching for the whole string proves that the space did not split it.
  EXPECT_NE(std::find(args->begin(), args->end(), "--filename=--help song.wendra"), args->end());
  EXPECT_FALSE(model.save_in_flight());  // cancelled
}

TEST(ZenityDialog, TheExportProposesItsNameAsOneArgumentWithOneFilter) {
  FakeProgram zenity("zenity", "/out/Song - Tamblin.mp3", 0);
  ZenityFileDialog dialog;
  PracticeSession session;
  // A Windows path on purpose: a POSIX filesystem path does not treat the backslash as a
  // separator, yet the proposal below must be built from `Song` alone.
  session.currentAudioPath = "C:\\Music\\Song.mp3";
  ExportRequest chosen;
  chosen.format = "mp3";
  // The export code takes a callable instead of a dialog, so this lambda passes its title, filters
  // and name on to the zenity one.
  const app::SaveFileDialog save = [&](std::string_view title, std::span<const FileFilter> filters,
                                       std::string_view name) {
    return dialog.save_file(title, filters, name);
  };
  const auto job = app::prepare_export_job(save, "Export Backing Track", session, chosen, {});
  ASSERT_TRUE(job);
  EXPECT_EQ(job->output_path, std::filesystem::path("/out/Song - Tamblin.mp3"));
  EXPECT_EQ(zenity.arguments(),
            (std::vector<std::string>{"--file-selection", "--title=Export Backing Track", "--save",
                                      "--confirm-overwrite", "--filename=Song - Tamblin.mp3",
                                      "--file-filter=MP3 | *.mp3 *.MP3"}));
}

// An editor whose frame asks for the given links.
class LinkApp final : public EditorApp {
 public:
  explicit LinkApp(std::vector<std::string> links) : links_(std::move(links)) {}
  void sync_context(ui::Context&) override {}
  void update(ui::Ui& ui) override {
    // The request is just noted in the context here; it comes back in the frame result, from which
    // draw_linking_frame hands it to the runner app.
    for (const std::string& link : links_) ui.ctx().open_url(link);
  }
  void end_open_gesture() override {}
  bool needs_repaint() override { return false; }

 private:
  std::vector<std::string> links_;
};

// One 20 x 10 frame of `app` in the editor's runner app, which opens the frame's links
// as the kit's runners do after each frame.
void draw_linking_frame(std::unique_ptr<EditorApp> app, ostrel::EditorCanvas& canvas) {
  const std::unique_ptr<ostrel::FrameSurfaceApp> runner_app = make_surface_app(std::move(app));
  ui::Context ctx;
  const ostrel::EditorFrameResult frame = ostrel::draw_editor_frame(
      ctx, canvas, 20, 10, 1.0f, {}, [&](ui::Ui& ui) { runner_app->update(ui); });
  for (const std::string& link : frame.links) runner_app->open_link(link);
}

TEST(EditorLinks, OnlyWebAndMailAddressesReachTheOpener) {
  // One local file, one text that looks like an option, and one web address with a line break in
  // it: an accepted scheme alone is not enough.
  const std::string refused[] = {"file:///etc/passwd", "-x", "https://a.example/x\nsecond"};
  for (const std::string& link : refused) {
    // A new fake for each link gives each a log of its own, so a recorded call can't be blamed on
    // the wrong link.
    FakeProgram opener("xdg-open", "", 0);
    ostrel::EditorCanvas canvas;
    draw_linking_frame(std::make_unique<LinkApp>(std::vector<std::string>{link}), canvas);
    // That nothing was started can only be seen by waiting, and the wait is spent in full for each
    // refused link; 200 ms keeps the three of them near 0.6 s.
    EXPECT_FALSE(opener.arguments(std::chrono::milliseconds(200)).has_value()) << link;
  }
  FakeProgram opener("xdg-open", "", 0);
  ostrel::EditorCanvas canvas;
  draw_linking_frame(std::make_unique<LinkApp>(std::vector<std::string>{"https://a.example/x"}),
                     canvas);
  EXPECT_EQ(opener.arguments(), std::vector<std::string>{"https://a.example/x"});
  // 20 x 10 points at scale 1 make 200 pixels, so the frame was drawn and not just searched for
  // links.
  EXPECT_EQ(canvas.pixels().size(), 200u);
}

}  // namespace
}  // namespace tamblin::editor
