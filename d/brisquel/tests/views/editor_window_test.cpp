// The whole editor window over a real engine: the frame the plug-in installs draws the
// kit's title bar, deck and status bar with the kit's fonts, names its controls in the
// accessibility tree, and opens and closes the about box from the product mark.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ostrel/fonts/fonts.h"
#include "plugin/abi/editor_bridge.h"
#include "plugin/abi/plugin_component.h"
#include "state/editor/editor_state.h"
#include "support/frame_pixels.h"
#include "support/title_bar_checks.h"
#include "ui/harness.h"
#include "ui/text_engine.h"
#include "view_fixture.h"
#include "views/catalog.h"
#include "views/frame.h"
#include "views/menus.h"
#include "views/workspace/roll_area.h"

namespace brisquel::views {
namespace {

using plugin::HandlerSlot;
using plugin::LockedEngine;

// Drives the editor app headlessly: commands go in through bridge_, input through h_, and each
// call to frame() runs one UI step whose output the tests search by accessibility label or paint
// to pixels. Input given to the harness takes effect in a later step, so tests call frame()
// between a click and its check. GoogleTest builds a new fixture per test, so no score, selection
// or setting carries over from one test to the next.
class EditorWindow : public ::testing::Test {
 protected:
  // The harness size must agree with the 1100 by 480 that pixels() paints. The layouter and the
  // accessibility tree are switched on before the first step, because label lookups read that
  // tree.
  EditorWindow() : h_({1100.0f, 480.0f}) {
    h_.ctx().set_text_layouter(std::make_shared<ui::TextEngine>());
    h_.ctx().enable_accessibility(true);
    app_ = editor::EditorState::create(bridge_);
  }
  // Prepares the app on the context, then updates it, within a single step. The tests finish with
  // the returned output, and with nodes found in it, before they step again; keep to that order
  // when adding checks.
  const ui::FrameOutput& frame() {
    const ui::FrameOutput& out = h_.step([&](ui::Ui& ui) {
      app_->prepare(ui.ctx());
      app_->update(ui);
    });
    // A step's output lists the textures set in that step. Collecting them lets a later frame be
    // painted with textures, such as glyphs, that were sent only in an earlier one.
    textures_.insert(textures_.end(), out.textures.set.begin(), out.textures.set.end());
    return out;
  }
  // The downcast has no runtime check; it relies on app_ coming from EditorState::create in the
  // constructor.
  editor::EditorState& state() { return static_cast<editor::EditorState&>(*app_); }
  // Paints one output with every texture gathered so far in place of its own list. Since frame()
  // has already added the output's own textures, none are lost by the replacement. The size is
  // fixed, so a test that resizes the window has to render for itself.
  ostrel::testing::FramePixels pixels(const ui::FrameOutput& out) {
    ui::FrameOutput copy = out;
    copy.textures.set = textures_;
    return ostrel::testing::render_frame_pixels(copy, 1100, 480, ui::Color32{0, 0, 0, 255});
  }

  std::shared_ptr<LockedEngine> engine_ = std::make_shared<LockedEngine>(EngineParts{});
  std::shared_ptr<HandlerSlot> slot_ = std::make_shared<HandlerSlot>();
  // Built from engine_ and slot_, so it must stay declared after both: members are initialised in
  // declaration order. Destruction runs the other way, which ends app_ before the harness and the
  // bridge.
  std::shared_ptr<plugin::EditorBridge> bridge_ =
      std::make_shared<plugin::EditorBridge>(engine_, slot_);
  ui::Harness h_;
  std::unique_ptr<editor::EditorApp> app_;
  // Kept in arrival order, so a later delta for a texture follows the earlier ones.
  std::vector<std::pair<ui::TextureId, ui::ImageDelta>> textures_;
};

// Pixels in the band that differ clearly from the band's first pixel.
std::size_t inked(const ostrel::testing::FramePixels& p, ui::Rect band) {
  // The reference colour is sampled near the band's right end, one row below its top: for {20, 11}
  // to {300, 33} that is pixel (299, 12). Choose bands whose sample point is bare background; if
  // text covered it, the count would measure the background instead of the ink.
  const auto ground = p.at(static_cast<std::uint32_t>(band.max.x) - 1,
                           static_cast<std::uint32_t>(band.min.y) + 1);
  std::size_t n = 0;
  // The max edges are exclusive, so neighbouring bands share no pixels.
  for (auto y = static_cast<std::uint32_t>(band.min.y); y < band.max.y; ++y)
    for (auto x = static_cast<std::uint32_t>(band.min.x); x < band.max.x; ++x) {
      const auto px = p.at(x, y);
      int d = 0;
      // Sums the differences of the first three channels and leaves alpha out.
      for (int c = 0; c < 3; ++c) d += std::abs(int(px[c]) - int(ground[c]));
      // The limit is strict: 40 in each channel gives 120 and is not counted, 41 in each gives 123
      // and is. Faint antialiased edges therefore drop out.
      n += d > 120;
    }
  return n;
}

TEST_F(EditorWindow, DrawsItsBarsAndNamesItsControls) {
  bridge_->send(command::ReplaceScore{
      testing::make_score({{0.0, 0.5, 60}, {0.5, 1.0, 62}, {1.0, 2.0, 64}})});
  frame();
  frame();
  const ui::FrameOutput& out = frame();
  for (const char* label : {"Brisquel", "Play", "Stop", "Rewind", "Export MIDI…", "Undo", "Redo",
                            "Transcribe Track", "Capture"})
    EXPECT_TRUE(testing::node_labelled(out, label)) << label;
  const auto p = pixels(out);
  EXPECT_TRUE(ostrel::testing::write_frame_png(p, "brisquel-editor-window.png"));
  // The kit's title bar in the dark palette, its buttons' room empty inside the host.
  const EditorPalette palette = dark_palette();
  // Column 1090 lies ten pixels from the right edge of the 1100-pixel window, within the room that
  // must stay empty.
  EXPECT_TRUE(ostrel::testing::kit_title_bar_band(p, 1090, palette.surface, palette.border));
  // Title bar text ("Brisquel · title") in the bar's 26-point row 9 points down, the
  // deck's chip below the 44-point bar and the status bar's text.
  EXPECT_GT(inked(p, {{20, 11}, {300, 33}}), 60u);
  EXPECT_GT(inked(p, {{100, 52}, {420, 80}}), 60u);
  // The band ends two pixels above the bottom of the 480-pixel window.
  EXPECT_GT(inked(p, {{4, 454}, {400, 478}}), 40u);
}

TEST_F(EditorWindow, ProductMarkOpensTheAboutBox) {
  frame();
  const ui::FrameOutput& first = frame();
  const ui::AccessNode* mark = testing::node_labelled(first, "Brisquel");
  ASSERT_TRUE(mark);
  // The click position comes from the node's bounds, so the test survives layout changes as long
  // as the label stays.
  h_.click_at(mark->bounds.center());
  frame();
  EXPECT_TRUE(state().about_open) << "opened on the click's frame";
  const ui::FrameOutput& open = frame();
  const auto p = pixels(open);
  EXPECT_TRUE(ostrel::testing::write_frame_png(p, "brisquel-editor-about.png"));
  h_.key_press(ui::Key::escape);
  frame();
  frame();
  EXPECT_FALSE(state().about_open);
}

// A stored tempo is shown as it is, even above what the stepper yields: the chip reads 299, and
// one press of the increase button brings the grid tempo down to 240.
TEST_F(EditorWindow, TheGridTempoRequestShowsTheStoredTempo) {
  bridge_->send(command::ReplaceScore{testing::make_score({{0.0, 0.5, 60}}, 299.0)});
  frame();
  const ui::FrameOutput& first = frame();
  // Finding this label is itself the check that the stored tempo is displayed.
  const ui::AccessNode* chip = testing::node_labelled(first, "299 BPM");
  ASSERT_TRUE(chip);
  h_.click_at(chip->bounds.center());
  frame();
  const ui::FrameOutput& open = frame();
  const ui::AccessNode* up = testing::node_labelled(open, "Increase grid tempo");
  ASSERT_TRUE(up);
  h_.click_at(up->bounds.center());
  frame();
  const ui::FrameOutput& after = frame();
  EXPECT_EQ(state().grid_tempo(), 240.0);
  EXPECT_TRUE(testing::node_labelled(after, "240 BPM"));
}

// The enabled flags of the named rows, in the order asked.
std::vector<bool> enabled(const std::vector<EditorMenuEntry>& entries,
                          std::initializer_list<std::string_view> texts) {
  std::vector<bool> out;
  for (std::string_view t : texts) {
    // The search runs to the end of the list, so if two rows share a text the last one counts.
    const EditorMenuEntry* found = nullptr;
    for (const EditorMenuEntry& e : entries)
      if (e.text == t) found = &e;
    EXPECT_TRUE(found) << t;
    // A missing row fails the expectation above but still adds false, which keeps the result as
    // long as the list asked for and avoids reading through null.
    out.push_back(found && found->enabled);
  }
  return out;
}

TEST_F(EditorWindow, MenuRowsFollowScoreJobAndGesture) {
  // The order matters: each edit vector in the table below is matched to these rows by position,
  // fifteen flags for fifteen texts.
  const std::initializer_list<std::string_view> edit_rows = {
      "Undo", "Redo", "Cut", "Copy", "Paste at playhead", "Duplicate", "Quantize note starts",
      "Shorten note ends", "Lengthen note ends", "Delete selection", "Select all notes",
      "Up one semitone", "Down one semitone", "Up one octave", "Down one octave"};
  // transport is the one value expected of every transport row; file holds the values for file
  // rows 0 and 2.
  struct Case {
    const char* name;
    bool score, job, gesture;
    std::vector<bool> edit;
    bool transport;
    std::vector<bool> file;
  };
  // Without a score only "Paste at playhead" stays on among the edit rows. A job turns off all of
  // them and both file rows but leaves transport on. A gesture leaves just undo and redo among the
  // edit rows, and the file rows stay on.
  const Case cases[] = {
      {"no score", false, false, false,
       {false, false, false, false, true, false, false, false, false, false, false, false, false,
        false, false},
       false, {true, false}},
      {"job", true, true, false,
       {false, false, false, false, false, false, false, false, false, false, false, false, false,
        false, false},
       true, {false, false}},
      {"gesture", true, false, true,
       {true, true, false, false, false, false, false, false, false, false, false, false, false,
        false, false},
       true, {true, true}},
      {"idle", true, false, false,
       {true, true, true, true, true, true, true, true, true, true, true, true, true, true, true},
       true, {true, true}},
  };
  for (const Case& c : cases) {
    testing::ViewFixture fx(c.score ? std::optional(testing::make_score({{0, 1, 60}}))
                                    : std::nullopt);
    fx.view.job_running = c.job;
    // Undo and redo are available in every case, so where those rows are expected off, the missing
    // score or the running job is the cause, not an empty history.
    fx.view.can_undo = fx.view.can_redo = true;
    fx.view.captured_track = true;
    editor::EditorState& s = state();
    // The editor state is shared by all four cases, so the selection and the drawing flag are set
    // anew in each round.
    s.selection = {1};
    s.roll_view.drawing = c.gesture;
    const MenuFlags f = menu_flags(fx.view, s);
    EXPECT_EQ(enabled(EditorMenuBar::edit_entries(f), edit_rows), c.edit) << c.name;
    for (const EditorMenuEntry& e : EditorMenuBar::transport_entries(f))
      EXPECT_EQ(e.enabled, c.transport) << c.name << " " << e.text;
    const auto file = EditorMenuBar::file_entries(f);
    EXPECT_EQ((std::vector<bool>{file[0].enabled, file[2].enabled}), c.file) << c.name;
  }
}

TEST_F(EditorWindow, MenuTextsAndSnapOff) {
  testing::ViewFixture fx(testing::make_score({{0, 1, 60}}));
  editor::EditorState& s = state();
  s.selection = {1};
  // The idle case above has the quantize row on with a note selected; here the snap setting is
  // what turns it off.
  s.roll_view.snap = ostrel::studio::SnapGrid::Off;
  s.language = base::Language(base::Language::French).byte();
  MenuFlags f = menu_flags(fx.view, s);
  // With French chosen this row is still expected in English, while the quantize row below is
  // looked up by its French catalog text.
  EXPECT_EQ(EditorMenuBar::file_entries(f)[0].text, "Retranscribe Full Track");
  EXPECT_EQ(enabled(EditorMenuBar::edit_entries(f),
                    {brisquel_text(base::Language::French, "notes.quantize")}),
            std::vector<bool>{false});
  // Any resize action in the edit menu must have at_end set; one that would move a note's start
  // fails the test.
  for (const EditorMenuEntry& e : EditorMenuBar::edit_entries(f))
    if (e.action && e.action->code == editor::ActionCode::ResizeNotes && !e.action->at_end) {
      ADD_FAILURE() << "resizing moves note ends";
    }
  const auto edits = EditorMenuBar::edit_entries(f);
  // Index 8 is a position in the whole entry list, so inserting or removing a row before it points
  // this check at another action.
  EXPECT_EQ(edits[8].action->code, editor::ActionCode::ResizeNotes);
  EXPECT_EQ(edits[8].action->seconds, -0.01);
  s.language = base::Language(base::Language::ChineseTraditional).byte();
  // file_entries receives only the flags, so they must be rebuilt after the language changes.
  f = menu_flags(fx.view, s);
  EXPECT_EQ(EditorMenuBar::file_entries(f)[0].text, "\u91CD\u65B0\u8F6C\u5199\u5168\u8F68");
  EXPECT_EQ(EditorMenuBar::settings_entries(f, s)[0].text, "\u8DDF\u968F\u64AD\u653E\u5934");
  fx.view.playing = true;
  s.language = base::Language(base::Language::English).byte();
  // While playing, the first transport row changes both text and icon.
  const auto play = EditorMenuBar::transport_entries(menu_flags(fx.view, s))[0];
  EXPECT_EQ(play.text, "Pause");
  EXPECT_EQ(play.icon, ostrel::Icon::Pause);
}

TEST_F(EditorWindow, TickRowFlipsItsSettingAndClosesTheMenu) {
  bridge_->send(command::ReplaceScore{testing::make_score({{0.0, 0.5, 60}})});
  frame();
  const ui::FrameOutput& bar = frame();
  for (const char* title : {"File", "Edit", "Transport", "Settings"})
    EXPECT_TRUE(testing::node_labelled(bar, title)) << title;
  const ui::AccessNode* settings = testing::node_labelled(bar, "Settings");
  ASSERT_TRUE(settings);
  h_.click_at(settings->bounds.center());
  frame();
  const ui::FrameOutput& open = frame();
  EXPECT_TRUE(ostrel::testing::write_frame_png(pixels(open), "brisquel-editor-settings-menu.png"));
  const ui::AccessNode* row = testing::node_labelled(open, "Color by velocity");
  ASSERT_TRUE(row);
  // Pins the starting value, so that false after the click proves a flip. An assertion is used
  // because the rest means nothing if the setting starts off.
  ASSERT_TRUE(state().velocity_colors);
  h_.click_at(row->bounds.center());
  frame();
  const ui::FrameOutput& closed = frame();
  EXPECT_FALSE(state().velocity_colors);
  EXPECT_FALSE(testing::node_labelled(closed, "Color by velocity"));
}

TEST_F(EditorWindow, RollEventsBecomeSelectionAndActions) {
  using ostrel::studio::RollEvent;
  using editor::ActionCode;
  // code is empty for events that only change the selection; otherwise it names the single action
  // expected.
  struct Case {
    const char* name;
    NoteSelection before;
    RollEvent event;
    NoteSelection after;
    std::optional<ActionCode> code;
  };
  const Case cases[] = {
      {"select", {1, 2}, RollEvent::select(3), {3}, std::nullopt},
      {"toggle adds", {1}, RollEvent::toggle_select(3), {1, 3}, std::nullopt},
      {"many additive", {1}, RollEvent::select_many({4, 5}, true), {1, 4, 5}, std::nullopt},
      {"many replaces", {1}, RollEvent::select_many({4, 5}, false), {4, 5}, std::nullopt},
      {"clear", {1}, RollEvent::clear_selection(), {}, std::nullopt},
      {"seek", {}, RollEvent::seek(2.5), {}, ActionCode::Seek},
      {"move note", {}, RollEvent::move_note(2, 1.0, 64), {}, ActionCode::MoveNote},
      {"move selection", {}, RollEvent::move_selection(0.5, 2), {}, ActionCode::TransposeSelection},
      {"resize", {}, RollEvent::resize_selection(0.1, true), {}, ActionCode::ResizeNotes},
      {"start", {}, RollEvent::set_note_start(2, 0.4), {}, ActionCode::SetNoteStart},
      {"end", {}, RollEvent::set_note_end(2, 0.9), {}, ActionCode::SetNoteEnd},
      {"add", {}, RollEvent::add_note(1.0, 2.0, 70), {}, ActionCode::AddNote},
      {"copy", {}, RollEvent::of(RollEvent::Kind::Copy), {}, ActionCode::CopySelection},
      {"cut", {}, RollEvent::of(RollEvent::Kind::Cut), {}, ActionCode::CutSelection},
      {"duplicate", {}, RollEvent::of(RollEvent::Kind::Duplicate), {}, ActionCode::DuplicateSelection},
      {"split", {}, RollEvent::split(2, 0.3), {}, ActionCode::SplitNote},
      {"merge next", {}, RollEvent::merge_with_next(2), {}, ActionCode::MergeWithNext},
      {"merge", {}, RollEvent::of(RollEvent::Kind::MergeSelection), {}, ActionCode::MergeSelection},
      {"delete note", {}, RollEvent::delete_note(2), {}, ActionCode::DeleteNote},
      {"delete", {}, RollEvent::delete_selection(), {}, ActionCode::DeleteSelection},
      {"audition", {}, RollEvent::audition_pitch(61), {}, ActionCode::AuditionPitch},
      {"audition note", {}, RollEvent::audition_note(61, 30), {}, ActionCode::AuditionPitch},
      {"velocity", {}, RollEvent::change_velocity(2, -5), {}, ActionCode::OffsetVelocity},
  };
  editor::EditorState& s = state();
  for (const Case& c : cases) {
    // Reset per case, since the previous event may have changed the selection.
    s.selection = c.before;
    std::vector<editor::EditorAction> actions;
    apply_roll_events({c.event}, s, actions);
    EXPECT_EQ(s.selection, c.after) << c.name;
    // Stops the test on a wrong count, so actions[0] below is read only when it exists.
    ASSERT_EQ(actions.size(), c.code ? 1u : 0u) << c.name;
    if (c.code) { EXPECT_EQ(actions[0].code, *c.code) << c.name; }
  }
  // Payloads that matter: the click audition's fixed velocity, split time, the velocity
  // offset on a selected note versus an unselected one.
  std::vector<editor::EditorAction> a;
  // One call with several events must yield actions in event order, which the indices below depend
  // on.
  apply_roll_events({RollEvent::audition_pitch(61), RollEvent::split(2, 0.3),
                     RollEvent::move_selection(0.5, -2)},
                    s, a);
  // audition_pitch is given no velocity, so the conversion supplies 104.
  EXPECT_EQ(a[0].velocity, 104);
  EXPECT_EQ(a[1].seconds, 0.3);
  EXPECT_EQ(a[2].semitones, -2);
  // A move of the selection carries its time shift and its pitch shift in the same action.
  EXPECT_EQ(a[2].seconds, 0.5);
  // Note 2 is in the selection, so its velocity change applies to 1, 2 and 3; note 9 is outside it
  // and changes alone.
  s.selection = {1, 2, 3};
  a.clear();
  apply_roll_events({RollEvent::change_velocity(2, 7), RollEvent::change_velocity(9, -3)}, s, a);
  EXPECT_EQ(a[0].ids, (std::vector<std::uint64_t>{1, 2, 3}));
  EXPECT_EQ(a[0].velocity_offset, 7);
  EXPECT_EQ(a[1].ids, (std::vector<std::uint64_t>{9}));
}

TEST_F(EditorWindow, SmallWindowNamesDeckStageAndMenus) {
  std::vector<testing::NoteSpec> specs;
  SingleTrackScore s = testing::make_score({});
  // Fills 20 seconds with 0.08-second notes separated by 0.02-second gaps. Pitches cycle from 48
  // to 71 and velocities from 30 to 119. The last note, i = 199, runs from 19.9 to 19.98, inside
  // the duration set below.
  for (int i = 0; i < 200; ++i) {
    MidiNote m;
    m.id = static_cast<std::uint64_t>(i + 1);
    m.startS = i * 0.1;
    m.endS = i * 0.1 + 0.08;
    m.midiPitch = static_cast<std::uint8_t>(48 + i % 24);
    m.velocity = static_cast<std::uint8_t>(30 + i % 90);
    s.notes.push_back(m);
  }
  // Set by hand because the score was made from an empty list and the notes were added afterwards.
  s.sourceDurationS = 20.0;
  bridge_->send(command::ReplaceScore{s});
  h_.set_screen_size({860.0f, 480.0f});
  frame();
  const ui::FrameOutput& out = frame();
  for (const char* label : {"Play", "Stop", "Rewind", "Export MIDI…", "Undo", "Redo",
                            "Capture melody audio or MIDI from host track", "Select", "Draw",
                            "Hand pan (H)", "File", "Edit", "Transport",
                            "Settings", "Zoom in time (Ctrl+Scroll)"})
    EXPECT_TRUE(testing::node_labelled(out, label)) << label;
  // Repeats the texture replacement of pixels(), which would paint at the wrong width here.
  ui::FrameOutput copy = out;
  copy.textures.set = textures_;
  EXPECT_TRUE(ostrel::testing::write_frame_png(
      ostrel::testing::render_frame_pixels(copy, 860, 480, ui::Color32{0, 0, 0, 255}),
      "brisquel-editor-860.png"));
}

TEST_F(EditorWindow, FollowPlayheadEndsOnlyWithAUserScrollWhilePlaying) {
  testing::ViewFixture fx(testing::make_score({{0, 1, 60}, {6, 7, 64}}));
  // Points the hand-built view at the editor state's own notes, because this test shows RollArea
  // directly instead of going through frame().
  fx.view.roll_notes = &state().roll_notes;
  state().roll_view.zoom = 8.0f;
  // Takes two steps: the first shows the roll with the new playhead, the second handles the wheel
  // input queued between them.
  auto run = [&](bool playing, double playhead, bool user_wheel) {
    fx.view.playing = playing;
    fx.view.playhead_s = playhead;
    std::vector<editor::EditorAction> actions;
    auto build = [&](ui::Ui& ui) { RollArea::show(ui, fx.view, state(), false, actions); };
    h_.step(build);
    if (user_wheel) {
      // The pointer has to be over the roll for the wheel to reach it; Shift makes the vertical
      // wheel move the time scroll.
      h_.move_to({500.0f, 300.0f});
      h_.set_modifiers(ui::Modifiers::shift_only());
      h_.wheel({0.0f, 5.0f});
    }
    // Read after the first step, so scrolling done there to follow the playhead is not mistaken
    // for the wheel's effect.
    const float before = state().roll_view.scroll;
    h_.step(build);
    if (user_wheel) { EXPECT_NE(state().roll_view.scroll, before) << "the wheel scrolled"; }
    // Releases Shift so it does not leak into the next run.
    h_.set_modifiers({});
  };
  state().follow_playhead = true;
  run(true, 5.0, false);
  EXPECT_TRUE(state().follow_playhead) << "an automatic step never ends following";
  // Shows that following really moved the view, without which the check above would prove nothing.
  EXPECT_GT(state().roll_view.scroll, 0.0f);
  run(false, 5.0, true);
  EXPECT_TRUE(state().follow_playhead) << "stopped: scrolling changes nothing";
  // Must come last: it ends following, and the earlier runs need it still on.
  run(true, 5.0, true);
  EXPECT_FALSE(state().follow_playhead) << "a user scroll while playing ends following";
}

TEST_F(EditorWindow, WithoutAScoreTheEmptyRollShows) {
  // No score is sent, yet the roll's "Select" tool must still be present.
  frame();
  const ui::FrameOutput& out = frame();
  EXPECT_TRUE(testing::node_labelled(out, "Select"));
  EXPECT_TRUE(ostrel::testing::write_frame_png(pixels(out), "brisquel-editor-empty.png"));
}

}  // namespace
}  // namespace brisquel::views
