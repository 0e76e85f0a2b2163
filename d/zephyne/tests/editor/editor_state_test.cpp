// The drum editor's state over a real processor through its bridge: score edits and
// their history, the capture gesture, the dialogs, the language and theme sync, and the
// menus built from the state.

#include "state/editor/editor_state.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <set>

#include "ostrel/primitives/text.h"
#include "plugin/zephyne_component_case.h"
#include "testing/plugin/view_checks.h"
#include "testing/plugin_fakes.h"
#include "testing/temp_dir.h"
#include "views/shell/editor_root.h"
#include "vst3/host_stem_import.h"

namespace zephyne::editor {
namespace {

using onset::Articulation;
using onset::DrumPiece;
using vst3::abi::HostEdit;
using Kind = HostEdit::Kind;

// A real processor behind a real bridge, with a fake host handler and a fake save dialog. Members
// are declared in the order they depend on each other: the bridge is built from the processor and
// the slot, and the state from the bridge. They are destroyed in reverse, so the state goes before
// what it refers to.
class Editor : public ::testing::Test {
 protected:
  void SetUp() override {
    handler_ = new plugin_fakes::CountingHandler;
    slot_->handler = vst3::abi::ComPtr<vst3::abi::IComponentHandler>::share(handler_->handler());
    // The tests begin with a state that has already seen the engine once.
    state_.take_snapshot();
  }
  void TearDown() override {
    // The slot's reference goes first, under the slot's lock, and then the test's own reference
    // from SetUp is released.
    slot_->lock.with_lock_even_if_poisoned([&] { slot_->handler.reset(); });
    handler_->release();
  }
  // Handles the commands as one batch and then takes a snapshot, so that state_ sees what they did
  // to the engine. The returned sync is the one from handling, before that snapshot.
  FrameSync run(std::vector<EditorCommand> commands) {
    const FrameSync sync = state_.handle(commands);
    state_.take_snapshot();
    return sync;
  }
  // Reads through the bridge and not from state_, so a test sees what really reached the engine.
  std::optional<onset::DrumScore> score() { return bridge_.snapshot().score; }

  std::shared_ptr<plugin::LockedProcessor> processor_ =
      std::make_shared<plugin::LockedProcessor>(plugin::refusing_jobs());
  std::shared_ptr<vst3::abi::ComponentHandlerSlot> slot_ =
      std::make_shared<vst3::abi::ComponentHandlerSlot>();
  plugin::EditorBridge bridge_{processor_, slot_};
  std::vector<SaveRequest> dialogs_;
  std::optional<std::filesystem::path> chosen_;
  // The dialog callback records the request and answers with chosen_. While chosen_ is empty it
  // answers with no path.
  EditorState state_{bridge_, EditorSettings{}, [this](const SaveRequest& r) {
                       dialogs_.push_back(r);
                       return chosen_;
                     }};
  plugin_fakes::CountingHandler* handler_ = nullptr;
};

TEST_F(Editor, WritingOnAnEmptyEditorMakesTheEightBarGrooveAndCountsIds) {
  run({cmd::WriteHit{500, DrumPiece::snare, Articulation::normal, 100}});
  auto s = score();
  ASSERT_TRUE(s);
  EXPECT_EQ(s->title, "Drum Groove");
  EXPECT_EQ(s->tempoBpm, 120.0f);
  EXPECT_EQ(s->timeSignature, onset::TimeSignature{});
  // At 120 BPM a beat is 500 ms, so eight bars of four beats are 32 * 500 = 16000 ms.
  EXPECT_EQ(s->durationMs, 16000u);
  ASSERT_EQ(s->events.size(), 1u);
  EXPECT_EQ(s->events[0].id, "plug-hit-0");
  EXPECT_EQ(s->events[0].durationMs, 95u);
  EXPECT_EQ(state_.selection(), std::vector<std::string>{"plug-hit-0"});
  EXPECT_FALSE(state_.can_undo());  // there was no score to go back to

  run({cmd::WriteHit{1000, DrumPiece::kick, Articulation::normal, 90}});
  EXPECT_EQ(score()->events.size(), 2u);
  // A new hit replaces the selection instead of joining it.
  EXPECT_EQ(state_.selection(), std::vector<std::string>{"plug-hit-1"});
  run({cmd::Undo{}});
  EXPECT_EQ(score()->events.size(), 1u);
  run({cmd::Redo{}});
  EXPECT_EQ(score()->events.size(), 2u);
}

TEST_F(Editor, EditsThatChangeNothingRecordAndSendNothing) {
  run({cmd::WriteHit{0, DrumPiece::crash, Articulation::normal, 100}});
  const std::uint64_t before = bridge_.change_count();
  // Five edits without effect: a crash hit moved by a row, a hit at 0 nudged to before the start,
  // an id that is not in the score, an empty measure, and a copy, which does not alter the score.
  run({cmd::ShiftPieceRows{{"plug-hit-0"}, 1}, cmd::NudgeHits{{"plug-hit-0"}, -10},
       cmd::DeleteHits{{"missing"}}, cmd::ClearMeasure{5}, cmd::CopyHits{}});
  // The count would also move if an unchanged score were sent again, which comparing the scores
  // could not show.
  EXPECT_EQ(bridge_.change_count(), before);
  EXPECT_FALSE(state_.can_undo());
}

TEST_F(Editor, DuplicatesGoOneBeatLaterWithTheTempoTakenAsAtLeast40) {
  run({cmd::WriteHit{100, DrumPiece::kick, Articulation::normal, 100},
       cmd::SetTempoMeter{30.0f, 4, 4}});
  EXPECT_EQ(score()->tempoBpm, 40.0f);  // the tempo and meter command's own range
  // A score at 30 BPM, as a host state can hold it.
  onset::DrumScore slow = *score();
  // The tempo command raises 30 to 40, so a slower score has to be sent past it, straight through
  // the bridge.
  slow.tempoBpm = 30.0f;
  bridge_.send(command::ReplaceScore{slow});
  state_.take_snapshot();
  run({cmd::DuplicateHits{{"plug-hit-0"}}});
  const auto s = score();
  ASSERT_EQ(s->events.size(), 2u);
  // At 30 BPM a beat would last 2000 ms. The duplicate uses 40 instead: 60000 / 40 = 1500 ms after
  // the original at 100.
  EXPECT_EQ(s->events[1].timestampMs, 100u + 1500u);
  // rfind with position 0 tests for a prefix. The number is 1 because the written hit had already
  // taken 0 from the counter that hits and duplicates share.
  EXPECT_EQ(s->events[1].id.rfind("plug-dup-1", 0), 0u);

  run({cmd::SetTempoMeter{300.0f, 7, 8}});
  EXPECT_EQ(score()->tempoBpm, 260.0f);
  EXPECT_EQ(score()->timeSignature, (onset::TimeSignature{7, 8}));
  run({cmd::OpenTempoDialog{}});
  EXPECT_EQ(state_.dialog(), Dialog::TempoMeter);
  // The dialog opens with the score's clamped tempo and not with the 300 that was asked for.
  EXPECT_EQ(state_.tempo_dialog().tempo, 260.0f);
}

TEST_F(Editor, CaptureSendsTheThreeHostNotificationsBeforeTheEngineCommand) {
  run({cmd::StartCapture{}});
  // The new value travels in the middle edit, 1.0 for on, between the Begin and End that a host
  // expects around a parameter change.
  const std::vector<HostEdit> on{
      {Kind::Begin, 1, 0.0}, {Kind::Perform, 1, 1.0}, {Kind::End, 1, 0.0}};
  EXPECT_EQ(handler_->edits, on);
  EXPECT_TRUE(state_.snapshot().capturing);
  EXPECT_TRUE(state_.animating());
  // Cleared so that the three edits counted next belong to the stop alone.
  handler_->edits.clear();
  run({cmd::StopCapture{}});
  ASSERT_EQ(handler_->edits.size(), 3u);
  EXPECT_EQ(handler_->edits[1].value, 0.0);
  EXPECT_FALSE(state_.snapshot().capturing);
}

TEST_F(Editor, OptionsCommandsClampIntoTheirRanges) {
  // The first two values lie outside their ranges on opposite sides: 0.01 rises to 0.1 and 2.0
  // falls to 1.0. The grid is kept in the options as text, which is what the last check reads.
  run({cmd::SetSensitivity{0.01f}, cmd::SetQuantizeStrength{2.0f},
       cmd::SetQuantizeGrid{QuantizeGrid::eighth_triplet}});
  const AnalysisOptions o = bridge_.snapshot().options;
  EXPECT_EQ(o.sensitivity, 0.1f);
  EXPECT_EQ(o.quantizeStrength, 1.0f);
  EXPECT_EQ(o.quantization, "1/8T");
}

TEST_F(Editor, ExportsProposeTheTitleWithDashesAndWriteTheChosenPath) {
  run({cmd::ExportPdf{}});
  EXPECT_TRUE(dialogs_.empty());  // no score yet
  run({cmd::WriteHit{0, DrumPiece::kick, Articulation::normal, 100}});
  testing_support::TempDir dir;
  // The path has no extension. The exports add their own, so one answer yields two different
  // files.
  chosen_ = dir / "groove";
  // This state was built without a job runner, and both exports are finished when run returns.
  // With a runner, as in the next test, the second one would be held off.
  run({cmd::ExportPdf{}, cmd::ExportMidi{}});
  ASSERT_EQ(dialogs_.size(), 2u);
  EXPECT_EQ(dialogs_[0].title, "Export Vector Drum Sheet PDF");
  EXPECT_EQ(dialogs_[0].proposed_name, "Drum-Groove.pdf");
  EXPECT_EQ(dialogs_[1].filter_name, "MIDI File");
  EXPECT_EQ(dialogs_[1].proposed_name, "Drum-Groove.mid");
  EXPECT_TRUE(std::filesystem::exists(dir / "groove.pdf"));
  EXPECT_TRUE(std::filesystem::exists(dir / "groove.mid"));
  EXPECT_FALSE(state_.export_error());
}

TEST_F(Editor, AnExportOnItsThreadIsTakenInAtTheNextSnapshotAndAFailureWaitsForDismiss) {
  std::vector<std::function<void()>> jobs;
  // A state of its own, since the fixture's has no runner. This runner stores the job and returns
  // true to accept it, so the test decides when the export happens.
  EditorState state{bridge_, EditorSettings{},
                    [this](const SaveRequest& r) {
                      dialogs_.push_back(r);
                      return chosen_;
                    },
                    [&](std::function<void()> job) {
                      jobs.push_back(std::move(job));
                      return true;
                    }};
  state.take_snapshot();
  std::vector<EditorCommand> write{cmd::WriteHit{0, DrumPiece::kick, Articulation::normal, 100}};
  state.handle(write);
  state.take_snapshot();
  // A folder that does not exist makes the write fail, which is the outcome this test needs.
  chosen_ = std::filesystem::path("/nonexistent-folder/groove");
  std::vector<EditorCommand> exports{cmd::ExportPdf{}, cmd::ExportMidi{}};
  state.handle(exports);
  // Both exports came in one batch, yet just one job was handed to the runner.
  ASSERT_EQ(jobs.size(), 1u) << "a second export waits for the first";
  EXPECT_TRUE(dialogs_.empty()) << "the dialog runs on the export's thread";
  EXPECT_TRUE(state.export_running());
  state.take_snapshot();
  EXPECT_TRUE(state.animating()) << "frames keep coming while an export runs";
  // Runs the stored job on the test's thread. Its result is held back until the next snapshot, so
  // the notice cannot change in the middle of a frame.
  jobs[0]();
  EXPECT_FALSE(state.export_error());  // not taken in before the next snapshot
  state.take_snapshot();
  EXPECT_FALSE(state.export_running());
  ASSERT_TRUE(state.export_error());
  EXPECT_FALSE(state.export_error()->empty());
  // Dismiss clears the editor's own notice and leaves the engine alone.
  const std::uint64_t before = bridge_.change_count();
  std::vector<EditorCommand> dismiss{cmd::DismissError{}};
  state.handle(dismiss);
  EXPECT_FALSE(state.export_error());
  // An unchanged count shows that dismissing sent nothing to the engine.
  EXPECT_EQ(bridge_.change_count(), before);
}

TEST_F(Editor, HostHintsOverrideTheLanguageAndTheAccentRebuildsTheThemeCode) {
  EditorSettings german;
  german.locale = base::Language::German;
  german.from_file = true;
  EditorState editor(bridge_, german, {});
  // No hints from the host yet, so the settings decide. German comes back because it differs from
  // the English passed in, and the first frame also reports the theme code.
  FrameSync first = editor.begin_frame({}, base::Language::English);
  EXPECT_EQ(first.language, base::Language::German);
  EXPECT_EQ(first.theme_code, theme_code(Accent::Orange, Appearance::Dark));
  // Nothing has changed since the last frame, so no theme code is returned and the theme need not
  // be rebuilt.
  EXPECT_EQ(editor.begin_frame({}, base::Language::German).theme_code, std::nullopt);

  struct Case {
    std::int64_t hint;
    base::Language want;
  };
  // The user's language stays German throughout, so each result comes from the host's number
  // alone.
  for (const Case c :
       {Case{1, base::Language::ChineseSimplified}, Case{2, base::Language::ChineseTraditional},
        Case{5, base::Language::English}}) {
    const FrameSync sync = editor.begin_frame({c.hint, std::nullopt}, base::Language::German);
    EXPECT_EQ(sync.language, c.want) << c.hint;
    EXPECT_EQ(editor.language(), c.want) << c.hint;
  }
  std::vector<EditorCommand> teal{cmd::SetAccent{1}};
  // The accent's number sits in the lowest bits and the appearance above it, shifted by 16: 2 for
  // dark here, and 1 in the light case below. handle reports the new code itself, without waiting
  // for the next frame.
  EXPECT_EQ(editor.handle(teal).theme_code, (1u << 24) | (2u << 16) | 1u);
  // A light host wins over the user's dark appearance.
  EXPECT_EQ(editor.begin_frame({5, false}, base::Language::English).theme_code,
            (1u << 24) | (1u << 16) | 1u);
}

TEST_F(Editor, TheRevisionFollowsTheEngineAndClosingStopsThePreview) {
  const std::uint64_t revision = state_.revision();
  state_.take_snapshot();
  // Taking a snapshot does not raise the revision by itself; the engine has to have changed.
  EXPECT_EQ(state_.revision(), revision);
  EXPECT_FALSE(state_.needs_repaint());
  bridge_.send(command::SetMidiOut{false});
  // needs_repaint reports a change that the last snapshot has not taken in, so it is asked before
  // the next one.
  EXPECT_TRUE(state_.needs_repaint());
  state_.take_snapshot();
  EXPECT_EQ(state_.revision(), revision + 1);
  run({cmd::ToggleFollow{}, cmd::ToggleGrid{}, cmd::OpenAbout{}, cmd::SetPaper{1}});
  EXPECT_FALSE(state_.follow_playhead());
  EXPECT_TRUE(state_.grid_shown());
  EXPECT_EQ(state_.dialog(), Dialog::About);
  run({cmd::TogglePlay{}});
  EXPECT_TRUE(state_.snapshot().preview_playing);
  state_.on_close();
  // Read from the bridge, because the preview must have stopped in the engine and not just in the
  // closed editor's state.
  EXPECT_FALSE(bridge_.snapshot().preview_playing);
}

TEST_F(Editor, IdsAnEarlierEditorLeftAreSkipped) {
  // Uses up numbers 0 and 1 of the first editor's counter, one for the hit and one for the
  // duplicate.
  run({cmd::WriteHit{0, DrumPiece::kick, Articulation::normal, 100},
       cmd::DuplicateHits{{"plug-hit-0"}}});
  // A second editor over the same engine starts its counter again at 0.
  EditorState again{bridge_, EditorSettings{}, {}};
  again.take_snapshot();
  std::vector<EditorCommand> write{cmd::WriteHit{250, DrumPiece::snare, Articulation::normal, 90}};
  again.handle(write);
  again.take_snapshot();
  // The new counter's 0 would give "plug-hit-0", which is in the score, so it moves on to 1.
  EXPECT_EQ(again.selection(), std::vector<std::string>{"plug-hit-1"});
  std::vector<EditorCommand> dup{cmd::DuplicateHits{{"plug-hit-0"}}};
  again.handle(dup);
  const auto s = score();
  ASSERT_TRUE(s);
  std::set<std::string> ids;
  // insert gives false for an id seen before, so a clash fails with that id as its message. Four
  // distinct ids are the two written hits and their two duplicates.
  for (const auto& e : s->events) EXPECT_TRUE(ids.insert(e.id).second) << e.id;
  EXPECT_EQ(ids.size(), 4u);
}

TEST_F(Editor, DeleteReachesTheEngineAndUndoBringsTheHitsBack) {
  run({cmd::WriteHit{0, DrumPiece::kick, Articulation::normal, 100},
       cmd::WriteHit{500, DrumPiece::snare, Articulation::normal, 100}});
  run({cmd::DeleteHits{{"plug-hit-0"}}});
  ASSERT_EQ(score()->events.size(), 1u);
  EXPECT_EQ(score()->events[0].id, "plug-hit-1");
  // The last written hit was selected before the delete and remains so.
  EXPECT_EQ(state_.selection(), std::vector<std::string>{"plug-hit-1"});
  // The engine's saved state no longer holds the deleted hit.
  std::vector<std::uint8_t> saved;
  // The processor is shared, so it is reached under its lock. Ids appear as plain text in the
  // saved bytes, which makes a text search enough.
  processor_->lock.with_lock([&] { saved = processor_->processor.save_state(); });
  const std::string bytes(saved.begin(), saved.end());
  EXPECT_EQ(bytes.find("plug-hit-0"), std::string::npos);
  EXPECT_NE(bytes.find("plug-hit-1"), std::string::npos);
  run({cmd::Undo{}});
  ASSERT_EQ(score()->events.size(), 2u);
  // The restored hit is first again: undo brings back the earlier order too, instead of appending
  // the hit.
  EXPECT_EQ(score()->events[0].id, "plug-hit-0");
}

TEST_F(Editor, AnIdleEditorStopsAskingForFramesAfterTheFirst) {
  state_.take_snapshot();
  // If taking a snapshot counted as a change, each frame would ask for another and the editor
  // would never come to rest. Several rounds show that it stays quiet.
  for (int frame = 0; frame < 3; ++frame) {
    EXPECT_FALSE(state_.needs_repaint()) << frame;
    state_.take_snapshot();
  }
  bridge_.attached(false);  // a new view: the count moves once, then rests again
  EXPECT_TRUE(state_.needs_repaint());
  state_.take_snapshot();
  EXPECT_FALSE(state_.needs_repaint());
}

// Entry text -> enabled, for the entries a case names.
using Enabled = std::vector<std::pair<std::string, bool>>;

// Looks at the menus' own entries and not into submenus, and returns the first match or nullptr.
// The result points into the given menus.
const MenuEntry* find_entry(const std::vector<Menu>& menus, std::string_view text) {
  for (const Menu& m : menus)
    for (const MenuEntry& e : m.entries)
      if (e.text == text) return &e;
  return nullptr;
}

TEST_F(Editor, MenusEnableTheirEntriesByTheScoreSelectionAndJob) {
  std::vector<Menu> menus = editor_menus(state_);
  ASSERT_EQ(menus.size(), 5u);
  const std::vector<std::string> titles{"File", "Edit", "Playback", "View", "Help"};
  for (std::size_t i = 0; i < titles.size(); ++i) EXPECT_EQ(menus[i].title, titles[i]);
  EXPECT_EQ(menus[2].entries.size(), 3u);
  EXPECT_EQ(menus[4].entries.size(), 1u);

  const Enabled without_score{{"Transcribe Full Track", false},  // no source yet
                              {"Export Drum Sheet (PDF)...", false},
                              {"Export General MIDI (Ch. 10)...", false},
                              {"Select All Hits", false},
                              {"Quantize Groove", false},
                              {"Tempo & Time Signature...", false},
                              {"Play / Pause", false},
                              {"Stop", false},
                              {"Jump to Start / Loop A", false},
                              {"Paste at Playhead", false},
                              {"About & Shortcuts...", true}};
  for (const auto& [text, enabled] : without_score) {
    const MenuEntry* e = find_entry(menus, text);
    ASSERT_NE(e, nullptr) << text;
    EXPECT_EQ(e->enabled, enabled) << text;
  }

  // The new hit is also selected, which is why deleting becomes possible below. Nothing has been
  // copied, so pasting stays disabled.
  run({cmd::WriteHit{0, DrumPiece::kick, Articulation::normal, 100}});
  menus = editor_menus(state_);
  // With a score the first entry changes its text to "Retranscribe", but there is still no source,
  // so it remains disabled.
  const Enabled with_score{{"Retranscribe Full Track", false},
                           {"Export Drum Sheet (PDF)...", true},
                           {"Select All Hits", true},
                           {"Delete Selected Hits", true},
                           {"Play / Pause", true},
                           {"Paste at Playhead", false}};
  for (const auto& [text, enabled] : with_score) {
    const MenuEntry* e = find_entry(menus, text);
    ASSERT_NE(e, nullptr) << text;
    EXPECT_EQ(e->enabled, enabled) << text;
  }
}

// Every row, submenus included, with its path of menu titles.
void each_row(const std::vector<MenuEntry>& entries, const std::string& path,
              const std::function<void(const MenuEntry&, const std::string&)>& visit) {
  // A row is visited before the rows below it, and the recursion ends at an empty submenu. Paths
  // read like "View > Theme > Dark", so a failing check names the exact row.
  for (const MenuEntry& e : entries) {
    visit(e, path + " > " + e.text);
    each_row(e.submenu, path + " > " + e.text, visit);
  }
}

TEST_F(Editor, MenuRowsCarryAnIconAndTheirShortcutHints) {
  // An empty hint means that the entry must have no shortcut, so adding one by accident fails as
  // well.
  const std::vector<std::pair<std::string, std::string>> hints{
      {"Export Drum Sheet (PDF)...", "Ctrl+E"},
      {"Export General MIDI (Ch. 10)...", ""},
      {"Undo", "Ctrl+Z"},
      {"Redo", "Ctrl+Shift+Z"},
      {"Copy Selected Hits", "Ctrl+C"},
      {"Paste at Playhead", "Ctrl+V"},
      {"Duplicate Selected Hits", "Ctrl+D"},
      {"Delete Selected Hits", "Delete"},
      {"Select All Hits", "Ctrl+A"},
      {"Quantize Groove", "Q"},
      {"Tempo & Time Signature...", ""},
      {"Play / Pause", "Space"},
      {"Stop", ""},
      {"Jump to Start / Loop A", "Home"},
      {"Follow Playhead", "F"},
      {"Reset Zoom (100%)", ""},
      {"About & Shortcuts...", ""}};
  const std::vector<Menu> menus = editor_menus(state_);
  for (const auto& [text, hint] : hints) {
    const MenuEntry* e = find_entry(menus, text);
    ASSERT_NE(e, nullptr) << text;
    EXPECT_EQ(e->shortcut ? ostrel::format_shortcut_text(*e->shortcut) : "", hint) << text;
  }
  for (const Menu& m : menus)
    each_row(m.entries, m.title, [](const MenuEntry& e, const std::string& path) {
      EXPECT_NE(e.icon, ostrel::Icon::None) << path;
      // A row that opens a submenu carries no shortcut.
      if (!e.submenu.empty()) {
        EXPECT_FALSE(e.shortcut) << path;
      }
    });
}

TEST_F(Editor, PlayPauseShowsThePauseIconWhileThePreviewPlays) {
  // The menus are built anew for each check because an entry's icon is fixed when the menus are
  // built. The temporary menus live until the end of the expression, long enough to read the icon.
  EXPECT_EQ(find_entry(editor_menus(state_), "Play / Pause")->icon, ostrel::Icon::Play);
  run({cmd::WriteHit{0, DrumPiece::kick, Articulation::normal, 100}});
  run({cmd::TogglePlay{}});
  ASSERT_TRUE(state_.snapshot().preview_playing);
  EXPECT_EQ(find_entry(editor_menus(state_), "Play / Pause")->icon, ostrel::Icon::Pause);
  run({cmd::TogglePlay{}});
  EXPECT_EQ(find_entry(editor_menus(state_), "Play / Pause")->icon, ostrel::Icon::Play);
}

// A job road that holds every job until the test opens it, then fails it.
struct HeldJobs {
  std::mutex mutex;
  std::condition_variable opened;
  bool open = false;  // under mutex

  // The returned function keeps a pointer to this object, so the object must outlive the processor
  // that uses it. A job blocks its thread until open is set; the condition is tested before
  // waiting, so a release that came earlier lets it straight through. The result is a failure and
  // not a score.
  JobRunner runner() {
    return [this](const TranscriptionRequest&, const AnalysisOptions&, vst3::JobProgress&,
                  std::uint64_t) {
      std::unique_lock lock(mutex);
      opened.wait(lock, [&] { return open; });
      return std::optional<JobResult>(JobResult{JobFailure{"refused"}, {}});
    };
  }
  void release() {
    {
      // Set under the mutex, so the change cannot slip in between a job's test of the flag and its
      // going to sleep, which would lose the wake-up. The lock ends before the notify, and woken
      // threads can take it at once.
      std::lock_guard lock(mutex);
      open = true;
    }
    opened.notify_all();
  }
  ~HeldJobs() { release(); }
};

TEST(EditorMenus, TranscribeIsDisabledWhileAJobRuns) {
  HeldJobs jobs;
  auto processor = std::make_shared<plugin::LockedProcessor>(jobs.runner());
  plugin::EditorBridge bridge(processor, std::make_shared<vst3::abi::ComponentHandlerSlot>());
  EditorState state(bridge, EditorSettings{}, {});
  // Takes a fresh snapshot on each call and returns the entry by value, since the menus it is
  // found in are gone when the call ends.
  const auto transcribe = [&] {
    state.take_snapshot();
    return *find_entry(editor_menus(state), "Transcribe Full Track");
  };
  EXPECT_FALSE(transcribe().enabled);  // nothing to transcribe yet

  // The file need not exist: the runner above ignores its request. Restoring this state is what
  // gives the processor a source and starts the job.
  const auto stem = vst3::write_host_stem_import({"/nowhere/drums.wav", 120.0f, std::nullopt});
  ASSERT_TRUE(stem);
  processor->lock.with_lock([&] { ASSERT_TRUE(processor->processor.restore_state(*stem)); });
  EXPECT_FALSE(transcribe().enabled) << "a job runs";
  jobs.release();
  // The job ends on another thread at an unknown moment, so the entry is polled. Its text is still
  // "Transcribe" because the failed job left no score, while the source remains and can be tried
  // again.
  ASSERT_TRUE(plugin_testing::eventually([&] { return transcribe().enabled; }));
  EXPECT_TRUE(state.snapshot().has_source);
}

TEST_F(Editor, ResetZoomSetsTheZoomBackWithoutACommand) {
  const MenuEntry* reset = find_entry(editor_menus(state_), "Reset Zoom (100%)");
  ASSERT_NE(reset, nullptr);
  std::vector<EditorCommand> commands;
  choose_entry(*reset, state_, commands);
  EXPECT_TRUE(commands.empty());
  EXPECT_EQ(state_.zoom_per_mille(), 1000u);
  // A disabled entry cannot be chosen.
  const MenuEntry* paste = find_entry(editor_menus(state_), "Paste at Playhead");
  choose_entry(*paste, state_, commands);
  EXPECT_TRUE(commands.empty());
}

TEST_F(Editor, AChineseHostShowsTheMenusInChinese) {
  // Host language 1 is simplified Chinese. The menus take their language from the state, so they
  // have to be built after this frame begins.
  state_.begin_frame({.language = 1, .dark = std::nullopt}, base::Language::English);
  const std::vector<Menu> menus = editor_menus(state_);
  EXPECT_EQ(menus[0].title, "文件");
  EXPECT_EQ(menus[0].entries[0].text, "转写全轨");
  EXPECT_EQ(menus[4].title, "帮助");
}

TEST_F(Editor, CopyThenPasteInsertsNewCopiesAtThePlayheadInOneStep) {
  // A two-bar score at 120 BPM (4000 ms): a kick at 500 and a snare at 1000.
  onset::DrumScore groove = onset::DrumScore::blank("Groove", 120.0f, 2);
  // No piece is given, so the event's default applies, which the checks below expect to be the
  // kick.
  groove.events.push_back({.id = "k", .timestampMs = 500});
  groove.events.push_back({.id = "s", .timestampMs = 1000, .piece = DrumPiece::snare});
  bridge_.send(command::ReplaceScore{groove});
  state_.take_snapshot();
  struct Case {
    const char* name;
    std::uint64_t playhead;
    std::vector<std::uint64_t> times;  // of the pasted kick and snare
  };
  // The copied hits lie 500 ms apart. Pasted at 2000 they land on 2000 and 2500. At 3800 the
  // second would fall on 4300, past the 4000 ms score, so the pair moves back by 300 and keeps its
  // spacing; the very end, 4000, is still allowed.
  const Case cases[] = {
      {"at the playhead, timing kept", 2000, {2000, 2500}},
      {"moved back so the last lies within the score", 3800, {3500, 4000}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The groove was sent through the bridge and is not in the history, so these undos stop at the
    // two hits even when there is nothing to take back.
    run({cmd::Undo{}, cmd::Undo{}});  // back to the two hits
    state_.set_selection({"k", "s"});
    // The copy comes before the seek, so the times to paste at depend on where the playhead is
    // later, not on where it was when copying.
    run({cmd::CopyHits{}, cmd::Seek{static_cast<std::int64_t>(c.playhead)}});
    ASSERT_EQ(state_.snapshot().playhead_ms, c.playhead);
    EXPECT_TRUE(find_entry(editor_menus(state_), "Paste at Playhead")->enabled);
    const std::uint64_t before = bridge_.change_count();
    EXPECT_FALSE(state_.can_undo()) << "a copy is no edit";
    run({cmd::PasteHits{}});
    EXPECT_GT(bridge_.change_count(), before);
    const onset::DrumScore after = *score();
    ASSERT_EQ(after.events.size(), 4u);
    ASSERT_EQ(state_.selection().size(), 2u) << "the copies are selected";
    std::vector<const onset::DrumScoreEvent*> pasted;
    // Collected in the score's order, so the checks on the first and second entry also rely on the
    // events being sorted by time.
    for (const onset::DrumScoreEvent& e : after.events)
      if (std::find(state_.selection().begin(), state_.selection().end(), e.id) !=
          state_.selection().end())
        pasted.push_back(&e);
    ASSERT_EQ(pasted.size(), 2u);
    EXPECT_EQ(pasted[0]->timestampMs, c.times[0]);
    EXPECT_EQ(pasted[0]->piece, DrumPiece::kick);
    EXPECT_EQ(pasted[1]->timestampMs, c.times[1]);
    EXPECT_EQ(pasted[1]->piece, DrumPiece::snare);
    // Pasted hits need ids of their own, since the originals are still in the score.
    EXPECT_NE(pasted[0]->id, "k");
    EXPECT_NE(pasted[1]->id, "s");
    run({cmd::Undo{}});
    EXPECT_EQ(score()->events.size(), 2u) << "one undo step takes the paste back";
    EXPECT_FALSE(state_.can_undo());
  }
}

}  // namespace
}  // namespace zephyne::editor
