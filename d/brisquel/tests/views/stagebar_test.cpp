// The stage bar: its layout by width, split point, snap item, note label and counts,
// and the enabled flags and actions of its buttons in a frame.

#include "views/workspace/stagebar.h"

#include <gtest/gtest.h>

#include "views/catalog.h"
#include "view_fixture.h"

namespace brisquel::views {
namespace {

using editor::ActionCode;
using ostrel::studio::testing::StudioFrame;
using testing::make_score;
using testing::node_labelled;

TEST(StageBar, LayoutByWidth) {
  // The rows bracket each limit: a width of 200 is raised to 240, the wide layout begins above 719
  // and no later than 800, and compact ends above 800 and no later than 920. At 800 both flags
  // hold at once.
  const struct {
    float available, width;
    bool compact, wide;
  } cases[] = {{200, 240, true, false}, {719, 719, true, false}, {800, 800, true, true},
               {920, 920, false, true}};
  for (const auto& c : cases) {
    const StageLayout l = stage_layout(c.available);
    EXPECT_EQ(l.width, c.width);
    EXPECT_EQ(l.compact, c.compact) << c.available;
    EXPECT_EQ(l.wide, c.wide) << c.available;
  }
}

TEST(StageBar, SplitPointSnapItemLabelAndCounts) {
  // make_score numbers the notes from 1 in list order, so {2} is the 0.04 s note and {99} matches
  // none. Note 1 runs from 0 to 1 s and splits at its middle, 0.5.
  const SingleTrackScore s = make_score({{0.0, 1.0, 60}, {0.0, 0.04, 62}, {3.0, 3.5, 64}});
  EXPECT_EQ(split_point(&s, {1})->time, 0.5);
  EXPECT_FALSE(split_point(&s, {2})) << "0.04 s is too short to split";
  EXPECT_FALSE(split_point(&s, {1, 3}));
  EXPECT_FALSE(split_point(&s, {99}));
  EXPECT_FALSE(split_point(nullptr, {1}));
  EXPECT_EQ(snap_item(0), 0u);
  EXPECT_EQ(snap_item(7), 7u);
  // An index past the known items falls back to item 3.
  EXPECT_EQ(snap_item(9), 3u);

  const ostrel::Catalog en = brisquel_catalog(base::Language::English);
  MidiNote n = s.notes[0];
  EXPECT_EQ(note_label(n, en), "C4 \u00B7 v90");
  // Bend values are in semitones and the label shows cents, so 0.35 reads as +35 ct. Equal points
  // give a single figure, differing points give lowest to highest, and a curve of zeros adds
  // nothing.
  n.bend = {{0.0, 0.35f}, {0.5, 0.35f}};
  EXPECT_EQ(note_label(n, en), "C4 \u00B7 v90 \u00B7 +35 ct");
  n.bend = {{0.0, -0.2f}, {0.5, 0.35f}};
  EXPECT_EQ(note_label(n, en), "C4 \u00B7 v90 \u00B7 -20 to +35 ct");
  n.bend = {{0.0, 0.0f}};
  EXPECT_EQ(note_label(n, en), "C4 \u00B7 v90");

  EXPECT_EQ(count_summary(en, 1, 0), "1 note");
  EXPECT_EQ(count_summary(en, 12, 1), "12 notes \u00B7 1 edit");
  EXPECT_EQ(count_summary(en, 0, 3), "3 edits");
  EXPECT_EQ(count_summary(en, 0, 0), "");
}

// Holds the state that the bar reads and changes from frame to frame. The actions list is not
// emptied between frames, so a test sees the actions of its clicks in order. Nothing here applies
// them to the score.
struct Bar {
  StudioFrame f;
  SingleTrackScore score;
  NoteSelection selection;
  ostrel::studio::PianoRollState roll;
  bool busy = false;
  std::vector<editor::EditorAction> actions;
  const ui::FrameOutput* out = nullptr;

  Bar(float width, SingleTrackScore s) : f({width, 200}), score(std::move(s)) {}
  void frame() {
    out = &f.step([&](ui::Ui& ui) {
      StageBar::show(ui, &score, busy, 2, selection, roll, f.theme(), actions);
    });
  }
  const ui::AccessNode* node(std::string_view label) { return node_labelled(*out, label); }
  // The first frame finds where the button is now, and the second handles the queued click. A
  // missing label ends only this helper, and the calling test goes on.
  void click(std::string_view label) {
    frame();
    const ui::AccessNode* n = node(label);
    ASSERT_TRUE(n) << label;
    f.h.click_at(n->bounds.center());
    frame();
  }
};

TEST(StageBar, At800WordsButNoTranspose) {
  Bar b(800, make_score({{0, 1, 60}, {1, 2, 62}}));
  b.selection = {1};
  b.frame();
  EXPECT_TRUE(b.node("Select"));
  EXPECT_TRUE(b.node("Draw"));
  EXPECT_FALSE(b.node("+12"));
  b.click("Split note");
  ASSERT_EQ(b.actions.size(), 1u);
  EXPECT_EQ(b.actions[0].code, ActionCode::SplitNote);
  // Only note 1 is selected, so the time is the middle of 0 to 1 s.
  EXPECT_EQ(b.actions[0].seconds, 0.5);
  // The tool is written straight to the roll state, so the check reads that and not the actions.
  b.click("Draw");
  EXPECT_EQ(b.roll.tool, ostrel::studio::Tool::Draw);
}

TEST(StageBar, WideWithSelectionTransposesAndMerges) {
  Bar b(1200, make_score({{0, 1, 60}, {1, 2, 62}}));
  // Two selected notes replace the split button with the merge button. The score stays as it was
  // after each click, so this selection fits all three.
  b.selection = {1, 2};
  b.frame();
  EXPECT_FALSE(b.node("Split note"));
  b.click("Merge selected notes");
  b.click("+12");
  b.click("Quantize");
  ASSERT_EQ(b.actions.size(), 3u);
  EXPECT_EQ(b.actions[0].code, ActionCode::MergeSelection);
  EXPECT_EQ(b.actions[1].code, ActionCode::TransposeSelection);
  EXPECT_EQ(b.actions[1].semitones, 12);
  // Transposing by an octave carries no shift in time.
  EXPECT_EQ(b.actions[1].seconds, 0.0);
  EXPECT_EQ(b.actions[2].code, ActionCode::Quantize);
}

TEST(StageBar, BusySnapOffAndEmptyDisable) {
  struct Case {
    const char* name;
    bool busy;
    ostrel::studio::SnapGrid snap;
    bool notes;
    bool draw, quantize, copy, transpose;
  };
  using G = ostrel::studio::SnapGrid;
  // Busy turns off everything checked here but Select. Snap off and an empty score each turn off
  // Quantize alone.
  const Case cases[] = {{"idle", false, G::Sixteenth, true, true, true, true, true},
                        {"busy", true, G::Sixteenth, true, false, false, false, false},
                        {"snap off", false, G::Off, true, true, false, true, true},
                        {"empty", false, G::Sixteenth, false, true, false, true, true}};
  for (const Case& c : cases) {
    Bar b(1200, c.notes ? make_score({{0, 1, 60}}) : make_score({}));
    b.busy = c.busy;
    b.roll.snap = c.snap;
    // Id 1 stays selected even in the empty score, where no note has it; Copy and the transpose
    // buttons are still expected there.
    b.selection = {1};
    b.frame();
    EXPECT_EQ(b.node("Draw")->enabled, c.draw) << c.name;
    EXPECT_EQ(b.node("Quantize")->enabled, c.quantize) << c.name;
    EXPECT_EQ(b.node("Copy")->enabled, c.copy) << c.name;
    // Transpose is checked by whether the button exists, the others by their enabled flag.
    EXPECT_EQ(b.node("+1") != nullptr, c.transpose) << c.name;
    EXPECT_TRUE(b.node("Select")->enabled) << c.name;
  }
}

}  // namespace
}  // namespace brisquel::views
