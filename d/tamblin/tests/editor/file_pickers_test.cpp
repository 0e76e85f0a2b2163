// The file pickers: what each dialog offers, how the chosen file reaches the engine,
// and that no picker thread outlives the module's last component.

#include "state/editor/file_pickers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

#include "base/thread_name.h"
#include "editor_fakes.h"
#include "plugin/component_fixture.h"
#include "shell/editor/embedded/editor_host_link.h"
#include "ostrel/hosting/picker_threads.h"
#include "ostrel/hosting/zenity_dialog.h"

namespace tamblin::editor {
namespace {

using ostrel::end_picker_threads;
using ostrel::picker_thread_count;
using ostrel::zenity_environment;

using testing::FakeDialog;
using Filters = std::vector<std::string>;

// Drives the pickers through a FakeDialog in two ways: called directly on the test's own thread
// against an engine, and sent as requests through an EditorHostLink, which runs each dialog on a
// picker thread. Outcomes are read from the engine's status, from the dialog's record of what it
// was shown, and from weak pointers that tell whether the engine is still held. The threaded tests
// read the results only once the picker threads have ended, either by an explicit call or by the
// release of the last component. A separate table checks the environment prepared for zenity.
WorkerStage stage_of(LockedPluginEngine& engine) {
  WorkerStage stage = WorkerStage::Idle;
  engine.lock.with_lock([&] { stage = engine.state.status().stage; });
  return stage;
}

// The submitted job shows in the status until its events are taken over, so the
// stage tells which road the chosen file took (the job itself fails on no file).
TEST(FilePickers, TheMediaPickerOpensProjectsByTheirExtension) {
  struct Case {
    const char* file;
    WorkerStage stage;
  };
  // The extension decides, whatever its case: "song.JSON" and "song.Wendra" are projects. The bare
  // name "wendra" has no dot and so no extension, which sends it down the audio road.
  for (const Case c :
       {Case{"song.JSON", WorkerStage::Project}, Case{"song.Wendra", WorkerStage::Project},
        Case{"song.mp3", WorkerStage::Audio}, Case{"wendra", WorkerStage::Audio}}) {
    testing_support::TempDir folder;
    // A new engine for each case keeps the stage left by the previous job out of the next
    // comparison.
    const SharedPluginEngine engine = make_plugin_engine();
    FakeDialog dialog;
    dialog.answer = folder / c.file;  // not there: the job fails, later
    pick_and_open_media(dialog, "Open", *engine);
    EXPECT_EQ(stage_of(*engine), c.stage) << c.file;
  }
}

TEST(FilePickers, EachDialogOffersItsFiltersInOrder) {
  const SharedPluginEngine engine = make_plugin_engine();
  FakeDialog dialog;
  pick_and_open_media(dialog, "Open media", *engine);
  pick_and_open_project(dialog, "Open project", *engine);
  pick_and_save_project(dialog, "Save", *engine);
  // These picks run one after another on this thread, so the record's order is the call order and
  // can be indexed without sorting.
  const auto shown = dialog.shown_dialogs();
  ASSERT_EQ(shown.size(), 3u);
  EXPECT_EQ(shown[0].title, "Open media");
  // A filter is compared as one string: its label, a colon, then the extensions. The first filter
  // is the union of the two after it, so the list opens with everything that can be loaded.
  EXPECT_EQ(shown[0].filters,
            (Filters{"MP3 \u00B7 WAV \u00B7 FLAC \u00B7 Tamblin: mp3 wav flac wendra json",
                     "MP3 \u00B7 WAV \u00B7 FLAC: mp3 wav flac", "Tamblin: wendra json"}));
  EXPECT_EQ(shown[1].filters, Filters{"Tamblin: wendra json"});
  EXPECT_EQ(shown[2].filters, Filters{"Tamblin: wendra json"});
  EXPECT_EQ(shown[2].suggested, "tamblin.wendra");
}

TEST(FilePickers, ACancelledDialogChangesNothing) {
  const SharedPluginEngine engine = make_plugin_engine();
  std::uint64_t before = 0;
  engine->lock.with_lock([&] { before = engine->state.load_generation(); });
  FakeDialog dialog;  // answers nothing
  pick_and_open_media(dialog, "Open", *engine);
  pick_and_open_project(dialog, "Open", *engine);
  pick_and_save_project(dialog, "Save", *engine);
  // A submitted job would show as a stage, as in the save test below, so idleness is checked
  // besides the load generation.
  engine->lock.with_lock([&] {
    EXPECT_EQ(engine->state.load_generation(), before);
    EXPECT_TRUE(engine->state.idle());
  });
}

TEST(FilePickers, SavingHandsTheChosenPathToTheEngine) {
  testing_support::TempDir folder;
  const SharedPluginEngine engine = make_plugin_engine();
  FakeDialog dialog;
  dialog.answer = folder / "mine.wendra";
  pick_and_save_project(dialog, "Save", *engine);
  EXPECT_EQ(stage_of(*engine), WorkerStage::Save);
}

TEST(FilePickers, APoisonedEngineDropsTheChoice) {
  const SharedPluginEngine engine =
      make_plugin_engine(kPluginStartRate, plugin_fakes::quiet_services());
  // An exception leaving with_lock is what poisons the engine. It also reaches the caller, so it
  // has to be caught here before the pick can be tried.
  EXPECT_THROW(engine->lock.with_lock([] { throw std::runtime_error("failed"); }),
               std::runtime_error);
  FakeDialog dialog;
  dialog.answer = "song.mp3";
  pick_and_open_media(dialog, "Open", *engine);  // no failure, nothing opened
  // The dialog is still shown on a poisoned engine; only its answer is dropped.
  EXPECT_EQ(dialog.shown_dialogs().size(), 1u);
}

TEST(PickerThreads, RequestsRunTheirDialogsOnNamedThreadsOfTheirOwn) {
  const SharedPluginEngine engine =
      make_plugin_engine(kPluginStartRate, plugin_fakes::quiet_services());
  auto dialog = std::make_shared<FakeDialog>();
  EditorHostLink link(engine, std::make_shared<plugin::HandlerSlot>(), dialog);
  link.send(request::PickAudio{"Open Audio or Project"});
  link.send(request::PickProject{"Open Project"});
  link.send(request::PickSave{"Save Project"});
  // Ending the threads has to come before the record is read. All three dialogs must have been
  // shown by the time it returns, though nothing here waited for them.
  end_picker_threads();
  EXPECT_EQ(picker_thread_count(), 0u);
  auto shown = dialog->shown_dialogs();
  ASSERT_EQ(shown.size(), 3u);
  // Three threads may reach the dialog in any order, so the record is sorted by title: "Open Audio
  // or Project", "Open Project", "Save Project".
  std::sort(shown.begin(), shown.end(),
            [](const auto& a, const auto& b) { return a.title < b.title; });
  EXPECT_EQ(shown[0].title, "Open Audio or Project");
  EXPECT_EQ(shown[0].thread_name, base::os_thread_name("tamblin-vst3-pick-audio"));
  EXPECT_EQ(shown[1].thread_name, base::os_thread_name("tamblin-vst3-pick-open"));
  EXPECT_EQ(shown[2].thread_name, base::os_thread_name("tamblin-vst3-pick-save"));
  // Linux keeps at most 15 characters of a thread name, so the expected names go through
  // os_thread_name instead of being compared in full.
  EXPECT_LE(shown[0].thread_name.size(), 15u);
}

TEST(PickerThreads, EndingThemCancelsAPendingDialogAndReleasesTheEngine) {
  auto dialog = std::make_shared<FakeDialog>();
  dialog->block = true;
  std::weak_ptr<LockedPluginEngine> watched;
  {
    const SharedPluginEngine engine =
        make_plugin_engine(kPluginStartRate, plugin_fakes::quiet_services());
    watched = engine;
    EditorHostLink link(engine, std::make_shared<plugin::HandlerSlot>(), dialog);
    link.send(request::PickProject{"Open Project"});
    // Without this wait the scope could close before the dialog is up, and the test would not
    // cover a pick that is really pending.
    dialog->wait_until_shown();
  }
  // The local engine pointer and the link are gone here, so whatever keeps the engine alive
  // belongs to the blocked pick.
  EXPECT_FALSE(watched.expired()) << "the pending pick holds the engine";
  end_picker_threads();
  EXPECT_TRUE(dialog->cancelled());
  EXPECT_EQ(picker_thread_count(), 0u);
  EXPECT_TRUE(watched.expired());
}

TEST(PickerThreads, TheLastComponentsReleaseEndsAPendingPick) {
  auto dialog = std::make_shared<FakeDialog>();
  dialog->block = true;
  std::weak_ptr<LockedPluginEngine> watched;
  {
    plugin_fakes::Instance instance;
    watched = instance.object->engine();
    // Declared after the instance, so it is destroyed before it. No end_picker_threads call
    // follows: the component's release has to cancel the dialog and end the thread by itself.
    EditorHostLink link(instance.object->engine(), instance.object->handler_slot(), dialog);
    link.send(request::PickAudio{"Open"});
    dialog->wait_until_shown();
  }  // the link goes first, then the component's last reference
  EXPECT_TRUE(dialog->cancelled());
  EXPECT_EQ(picker_thread_count(), 0u);
  EXPECT_TRUE(watched.expired());
}

}  // namespace
}  // namespace tamblin::editor

namespace tamblin::editor {
namespace {

using ostrel::end_picker_threads;
using ostrel::picker_thread_count;
using ostrel::zenity_environment;

TEST(ZenityEnvironment, ALocaleThatIsNotUtf8RunsZenityUnderCUtf8) {
  struct Case {
    std::vector<std::string> given;
    std::optional<std::string> lc_all;  // LC_ALL handed to zenity
  };
  // LC_ALL outranks LC_CTYPE, which outranks LANG. So POSIX in LC_ALL defeats a UTF-8 LANG and is
  // replaced, while a UTF-8 LC_CTYPE rescues LANG=C and no LC_ALL is added. With no locale
  // variable at all, C.UTF-8 is set.
  const Case cases[] = {
      {{"LANG=C"}, "C.UTF-8"},
      {{"LANG=de_DE.UTF-8"}, std::nullopt},
      {{"LANG=en_US.utf8", "LC_ALL=POSIX"}, "C.UTF-8"},
      {{"LANG=C", "LC_CTYPE=fr_FR.UTF-8"}, std::nullopt},
      {{"LC_ALL=ja_JP.UTF-8", "LANG=C"}, "ja_JP.UTF-8"},
      {{"PATH=/usr/bin"}, "C.UTF-8"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> owned = c.given;
    std::vector<char*> env;
    // Taken by reference because env stores pointers into these strings; owned must stay unchanged
    // while env is in use. The closing null marks the end, as in environ.
    for (std::string& e : owned) env.push_back(e.data());
    env.push_back(nullptr);
    const std::vector<std::string> out = zenity_environment(env.data());
    std::optional<std::string> lc_all;
    for (const std::string& e : out)
      if (e.starts_with("LC_ALL=")) lc_all = e.substr(7);
    EXPECT_EQ(lc_all, c.lc_all) << c.given.front();
    for (const std::string& e : c.given) {
      // LC_ALL is the one variable that may be replaced; every other given entry must come through
      // unchanged.
      if (e.starts_with("LC_ALL=")) continue;
      EXPECT_NE(std::find(out.begin(), out.end(), e), out.end()) << e << " is kept";
    }
  }
}

}  // namespace
}  // namespace tamblin::editor
