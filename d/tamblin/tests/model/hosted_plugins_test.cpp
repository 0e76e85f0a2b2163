// The master insert and companion operations with a fake mix-bus plug-in and a fake
// companion host: what is loaded, installed and shown, the saved master state and the
// session's edits, and the cascade of companion windows.

#include "state/model/hosted_plugins.h"

#include <gtest/gtest.h>

#include "model/hosted_plugin_fakes.h"

namespace tamblin::app {
namespace {

using testing::FakeCompanions;
using testing::FakeNattle;
using testing::FakeNattleLog;

// The callbacks capture this, so a Fixture must stay where it was built; each test keeps one as a
// local variable.
struct Fixture {
  PracticeSession session;
  FakeNattleLog nattle;
  // Not owned: the port moves into plugins, and this pointer is good only as long as plugins
  // lives.
  FakeCompanions* companions = nullptr;
  bool audio = false;
  std::uint32_t output_rate = 44100;
  int installs = 0, clears = 0, edits = 0, repaints = 0;
  std::optional<std::string> status;
  // Declared last so that it is destroyed first. Its insert still counts itself out of nattle in
  // its destructor, and the callbacks still use the members above.
  std::optional<HostedPlugins> plugins;

  Fixture() {
    HostedPluginModel m;
    m.audio_loaded = [this] { return audio; };
    // Reads output_rate when called, so a test may change the rate after construction.
    m.ensure_source = [this] { return std::optional<SourceRate>(SourceRate{output_rate, false}); };
    m.ensure_stem_source = [this] {
      return std::expected<SourceRate, std::string>(SourceRate{output_rate, false});
    };
    m.install_master = [this](playback::InsertBox) -> std::optional<std::string> {
      ++installs;
      return std::nullopt;
    };
    m.set_stem_insert = [](std::uint8_t, playback::InsertBox) {};
    m.set_stem_inserts = [](std::vector<std::pair<std::uint8_t, playback::InsertBox>>) {};
    m.edited = [this] { ++edits; };
    m.set_status = [this](std::optional<std::string> s) { status = std::move(s); };
    m.repaint = [this] { ++repaints; };
    // Puts the key in brackets, so a status such as "<worker.requires_stems>" shows which text was
    // looked up.
    m.text = [](std::string_view key) { return "<" + std::string(key) + ">"; };
    auto port = std::make_unique<FakeCompanions>();
    // Taken before the move below, after which port is empty.
    companions = port.get();
    plugins.emplace(
        std::move(m),
        [this](std::uint32_t rate, const std::optional<std::string>& saved)
            -> std::expected<std::unique_ptr<MasterInsert>, std::string> {
          // Records the arguments of each load, so tests can tell a reload from a mere install.
          // Without a saved state the new insert starts as "active".
          nattle.loads.emplace_back(rate, saved);
          return std::make_unique<FakeNattle>(nattle, rate, saved.value_or("active"));
        },
        std::move(port));
  }
};

// With no audio, opening stops before the factory is called, and it does so quietly: no status
// message and no repaint.
TEST(MasterInsertOperations, NothingLoadedOpensNothingAndShowsNothing) {
  Fixture f;
  f.plugins->open_master_insert(f.session, 1.0f);
  EXPECT_TRUE(f.nattle.loads.empty());
  EXPECT_FALSE(f.plugins->master());
  EXPECT_FALSE(f.plugins->master_window_open());
  EXPECT_FALSE(f.status);
  EXPECT_EQ(f.repaints, 0);
}

// The load and install counts part ways here. Opening gives 1 and 1, the same rate 1 and 2, and
// 48000 gives 2 and 3: a plug-in is loaded again only when its rate no longer fits, but the
// processor is installed each time.
TEST(MasterInsertOperations, ANewOutputRateReloadsWithTheSavedStateAndReopensTheEditor) {
  Fixture f;
  f.audio = true;
  f.session.masterInsert = "saved-state";
  f.plugins->open_master_insert(f.session, 1.0f);
  ASSERT_TRUE(f.plugins->master());
  EXPECT_EQ(f.plugins->master()->rate(), 44100u);
  EXPECT_TRUE(f.plugins->master_window_open());
  EXPECT_EQ(f.installs, 1);

  // The same rate only installs the processor again.
  f.plugins->reinsert_master(f.session, 44100, 1.0f);
  EXPECT_EQ(f.nattle.loads.size(), 1u);
  EXPECT_EQ(f.installs, 2);

  f.plugins->reinsert_master(f.session, 48000, 1.0f);
  ASSERT_EQ(f.nattle.loads.size(), 2u);
  EXPECT_EQ(f.nattle.loads[1].first, 48000u);
  // The replacement must start from the session's saved state, or the user's settings would be
  // lost with the change of rate.
  EXPECT_EQ(f.nattle.loads[1].second, "saved-state");
  EXPECT_EQ(f.plugins->master()->rate(), 48000u);
  EXPECT_TRUE(f.plugins->master()->editor_shown());
  // The editor was open before the reload, so it is opened again on the new instance: one opening
  // for each.
  EXPECT_EQ(f.nattle.editors_opened, 2);
  EXPECT_EQ(f.nattle.alive, 1) << "the old instance is gone";
  EXPECT_EQ(f.installs, 3);

  // A second open only shows the editor of the loaded one.
  f.plugins->open_master_insert(f.session, 1.0f);
  EXPECT_EQ(f.nattle.loads.size(), 2u);
}

// Follows the edit count: 0 after opening and closing, 1 after the bypass, still 1 after a reload,
// 2 after the removal and still 2 after removing nothing.
TEST(MasterInsertOperations, StateBypassAndRemovalMarkTheSessionUnsaved) {
  Fixture f;
  f.audio = true;
  f.plugins->open_master_insert(f.session, 1.0f);
  f.plugins->poll_master_state(f.session);
  // The plug-in's state has reached the session although the user changed nothing, so writing it
  // must not count as an edit.
  EXPECT_EQ(f.session.masterInsert, "active");
  EXPECT_EQ(f.edits, 0) << "opening the insert is no edit";
  f.plugins->close_master_window(f.session);
  f.plugins->poll_master_state(f.session);
  EXPECT_EQ(f.edits, 0) << "nor is closing it";
  f.plugins->toggle_master_bypass(f.session);
  // Read with no poll in between: the toggle itself writes the new state to the session.
  EXPECT_EQ(f.session.masterInsert, "bypassed");
  EXPECT_EQ(f.edits, 1);

  // A reload at another rate writes its state back without an edit.
  f.plugins->reinsert_master(f.session, 48000, 1.0f);
  // The new instance was started from "bypassed", so this poll finds the same text and nothing to
  // report.
  f.plugins->poll_master_state(f.session);
  EXPECT_EQ(f.edits, 1);

  f.plugins->remove_master_insert(f.session);
  EXPECT_FALSE(f.plugins->master());
  // The saved state goes too; otherwise the session would still name an insert that the user
  // removed.
  EXPECT_FALSE(f.session.masterInsert);
  EXPECT_EQ(f.edits, 2);
  EXPECT_EQ(f.nattle.alive, 0);
  f.plugins->remove_master_insert(f.session);
  EXPECT_EQ(f.edits, 2) << "nothing saved, nothing changed";

  // A project's saved state survives frames without a loaded insert.
  f.session.masterInsert = "from-project";
  f.plugins->poll_master_state(f.session);
  // Clearing the state here would drop the project's insert before it had been loaded.
  EXPECT_EQ(f.session.masterInsert, "from-project");
}

// The host's open count tells a new window from a focused one, and the offsets show which place in
// the cascade a window took.
TEST(CompanionOperations, CascadeFocusAndTheStemWithoutFile) {
  Fixture f;
  f.plugins->open_companion(StemKind::Vocals, f.session, 1.0f);
  EXPECT_EQ(f.status, "<worker.requires_stems>");
  // A stem without a file is turned away before the companion host is asked.
  EXPECT_EQ(f.companions->opens, 0);

  for (StemKind k : kAllStemKinds)
    f.session.stemPaths.paths[stem_index(k)] = "/stems/" + std::string(stem_kind_name(k)) + ".wav";
  // Clears the first message, so the status checked later can only come from the later calls.
  f.status.reset();
  f.plugins->open_companion(StemKind::Vocals, f.session, 1.0f);
  f.plugins->open_companion(StemKind::Drums, f.session, 1.0f);
  EXPECT_EQ(f.plugins->companion_offset(StemKind::Vocals), (ui::Vec2{0, 0}));
  // Offsets follow the order of opening, not the stem: Vocals opened first and sits at 0, 0, and
  // Drums, second, is moved by 48, 34.
  EXPECT_EQ(f.plugins->companion_offset(StemKind::Drums), (ui::Vec2{48, 34}));
  EXPECT_EQ(f.plugins->focused_companion(), stem_index(StemKind::Drums));

  // The open window with the same file is only focused.
  f.plugins->open_companion(StemKind::Vocals, f.session, 1.0f);
  // Still 2 after three calls that had a file: the third found Vocals holding the same path.
  EXPECT_EQ(f.companions->opens, 2);
  EXPECT_EQ(f.plugins->focused_companion(), stem_index(StemKind::Vocals));

  // After closing all, the third new window takes the third offset.
  f.plugins->close_companion_window(StemKind::Vocals);
  f.plugins->close_companion_window(StemKind::Drums);
  // With the last window closed the cascade starts over, so Bass and Guitar take the first two
  // places and Other the third, at -48, -28.
  EXPECT_EQ(f.plugins->cascade_counter(), 0u);
  EXPECT_EQ(f.plugins->focused_companion(), kNoFocusedCompanion);
  f.plugins->open_companion(StemKind::Bass, f.session, 1.0f);
  f.plugins->open_companion(StemKind::Guitar, f.session, 1.0f);
  f.plugins->open_companion(StemKind::Other, f.session, 1.0f);
  EXPECT_EQ(f.plugins->companion_offset(StemKind::Other), (ui::Vec2{-48, -28}));

  f.companions->fail = true;
  f.plugins->open_companion(StemKind::Keyboard, f.session, 1.0f);
  // The host's own message is shown as it came, without a text lookup, and the failed stem must
  // not count as open.
  EXPECT_EQ(f.status, "companion failed");
  EXPECT_FALSE(f.plugins->companion_window_open(StemKind::Keyboard));

  f.plugins->unload_companion(StemKind::Bass);
  EXPECT_FALSE(f.plugins->companion_window_open(StemKind::Bass));
  // Unloading must reach the host as well: it lets go of the file, not just the window.
  EXPECT_FALSE(f.companions->held[stem_index(StemKind::Bass)]);
  // Guitar and Other are still open at this point, so the reset must clear live windows, their
  // offsets and the counter together.
  f.plugins->reset_companions();
  EXPECT_FALSE(f.plugins->companion_window_open(StemKind::Other));
  EXPECT_EQ(f.plugins->companion_offset(StemKind::Other), (ui::Vec2{0, 0}));
  EXPECT_EQ(f.plugins->cascade_counter(), 0u);
}

}  // namespace
}  // namespace tamblin::app
