// The note inspector: which state a selection gives, the title and string labels, and
// in scripted frames what the single-note, multi-selection and summary strips show and
// push.

#include "views/dock/inspector.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "bar_fixture.h"
#include "views/timeline/paint.h"

namespace grumbolt {
namespace {

using ostrel::studio::testing::StudioFrame;
using testing::kind;
using testing::kinds;
using testing::node_labelled;

// String and fret are stored as given and not checked against the pitch, so a test can build a
// note whose position does not produce its pitch or lies on a string the tuning lacks. Each note
// lasts 500 ms at velocity 90.
EditorNote note(std::string id, std::int32_t pitch, std::size_t string, std::uint8_t fret) {
  EditorNote n;
  n.id = std::move(id);
  n.pitch = pitch;
  n.string = string;
  n.fret = fret;
  n.startMs = 1000;
  n.endMs = 1500;
  n.velocity = 90;
  return n;
}

TEST(Inspector, SelectionChoosesTheState) {
  // The count is the number of selected ids, whether or not their notes exist. Single needs
  // exactly one id that is found in the notes, so a lone id of a missing note gives Multi with a
  // count of 1.
  const std::vector<EditorNote> notes = {note("a", 40, 2, 5), note("b", 45, 2, 0)};
  const struct {
    EditorSelection selection;
    InspectorMode mode;
    std::size_t count;
  } cases[] = {{{}, InspectorMode::Summary, 0},
               {{"b"}, InspectorMode::Single, 1},
               {{"gone"}, InspectorMode::Multi, 1},
               {{"a", "b"}, InspectorMode::Multi, 2}};
  for (const auto& c : cases) {
    const Inspected got = inspected(c.selection, notes);
    EXPECT_EQ(got.mode, c.mode) << c.count;
    EXPECT_EQ(got.count, c.count);
  }
  EXPECT_EQ(inspected({"b"}, notes).note->id, "b");
}

TEST(Inspector, TitlesAndStringLabels) {
  // The second argument leaves the frequency out. Pitch 45 is two octaves below 69 (440 Hz), hence
  // 440 / 4 = 110 Hz.
  EXPECT_EQ(inspector_title(28, false), "E1 \u00B7 41.2 Hz");
  EXPECT_EQ(inspector_title(45, false), "A2 \u00B7 110 Hz");
  EXPECT_EQ(inspector_title(28, true), "E1");
  // Labels run from the highest string to the lowest, in the order of a note's string index: 0 is
  // G and 3 is E in standard tuning. Drop D has two strings labelled D, so a label alone does not
  // identify a string there.
  EXPECT_EQ(string_labels(Tuning::Standard4), (std::vector<std::string>{"G", "D", "A", "E"}));
  EXPECT_EQ(string_labels(Tuning::DropD4), (std::vector<std::string>{"G", "D", "A", "D"}));
  EXPECT_EQ(string_labels(Tuning::Standard5), (std::vector<std::string>{"G", "D", "A", "E", "B"}));
}

// The strip's inner width in the editor at its default width (860) and its smallest
// (720): less the workbench's margins (8 a side) and the strip's (10 a side).
constexpr float kDefaultStrip = 860.0f - 36.0f;
constexpr float kSmallestStrip = 720.0f - 36.0f;

// The strip in a region whose inner width (inside the strip's margins) is `width`.
struct InspectorRun {
  StudioFrame f;
  EditorSelection selection;
  // The run never applies the commands to the snapshot, so after an edit the strip still shows the
  // old value.
  EditorSnapshot snapshot;
  Locale language = Locale::En;
  float width;
  // Commands from every frame gather here and are not cleared between frames. A test that expects
  // exactly one therefore also shows that no other frame of the run pushed anything.
  std::vector<EditorCommand> commands;
  // Null until the first frame(), and node() dereferences it unchecked, so a frame has to run
  // before any lookup.
  const ui::FrameOutput* out = nullptr;

  explicit InspectorRun(float inner) : f({inner + 40.0f, 120.0f}), width(inner) {}
  void frame() {
    out = &f.step([&](ui::Ui& ui) {
      // The region is 20 points wider than the inner width, for the strip's margin of 10 on each
      // side. The inner area thus runs from x 10 to width + 10, the limit the tests hold button
      // bounds to.
      ui::Ui region = ui.child({{0, 0}, {width + 20.0f, 100.0f}}, ui::Layout::top_down());
      show_note_inspector(region, selection, snapshot, language, commands);
    });
  }
  // The node belongs to the latest frame's output, so take what is needed from it, such as its
  // bounds, before running another frame.
  const ui::AccessNode* node(std::string_view label) const { return node_labelled(*out, label); }
  bool shows(std::string_view text) const {
    const auto s = f.strings();
    return std::find(s.begin(), s.end(), text) != s.end();
  }
  // Types `text` into the number field whose left end is `field_x` and presses Enter.
  void type_into(float field_x, std::string_view text) { type_at({field_x + 44.0f, 17.0f}, text); }
  // Clicks at `at`, types `text` over what the field holds and presses Enter.
  void type_at(ui::Vec2 at, std::string_view text) {
    // The first frame lays the strip out so that the click has a field to hit, and the frames
    // after the click let it take the focus. Select-all has to come before the text, or the typed
    // digits would join the old value instead of replacing it. Enter then commits the value in a
    // frame of its own.
    frame();
    f.h.click_at(at);
    frame();
    frame();
    f.h.key_press(ui::Key::a, ui::Modifiers::command_only());
    f.h.type_text(std::string(text));
    frame();
    f.h.key_press(ui::Key::enter);
    frame();
  }
  // The left end of the field after the label `label`.
  float field_after(std::string_view label) {
    // Finds the first painted text equal to the label and steps over its width and a gap of 6
    // points. The label must match the form shown at the current width: "Velocity" is painted as
    // "Vel" below 1140.
    frame();
    for (const auto& t : f.texts())
      if (t.text == label) return t.pos.x + t.size.x + 6.0f;
    // This records a failure but does not stop the test, which goes on with a field position of 0.
    ADD_FAILURE() << label;
    return 0.0f;
  }
};

TEST(Inspector, StringSegmentsFollowTheTuning) {
  for (const Tuning tuning : {Tuning::Standard4, Tuning::Standard5}) {
    InspectorRun r(1200.0f);
    r.snapshot.tuning = tuning;
    // String index 4 is the fifth string. With five strings it selects "B"; with four it is past
    // the end, and the last segment, "E", is expected to be selected instead.
    r.snapshot.notes = {note("n", 28, 4, 0)};
    r.selection = {"n"};
    r.frame();
    const ui::AccessNode* last = r.node(tuning == Tuning::Standard4 ? "E" : "B");
    ASSERT_TRUE(last);
    EXPECT_EQ(last->selected, std::optional<bool>(true));
  }
}

TEST(Inspector, WidthDecidesTitleAndVelocityLabel) {
  const struct {
    float width;
    const char* title;
    const char* velocity;
  } cases[] = {{1139.0f, "E1", "Vel"}, {1140.0f, "E1 \u00B7 41.2 Hz", "Velocity"}};
  for (const auto& c : cases) {
    InspectorRun r(c.width);
    r.snapshot.notes = {note("n", 28, 3, 0)};
    r.selection = {"n"};
    r.frame();
    EXPECT_TRUE(r.shows(c.title)) << c.width;
    EXPECT_TRUE(r.shows(c.velocity)) << c.width;
  }
}

TEST(Inspector, TypedValuesAreHeldToTheirRanges) {
  const struct {
    const char* label;
    const char* typed;
    std::size_t kind;
    // Each typed value lies just outside or well beyond a limit and is expected at that limit:
    // fret 30 becomes 24, 5 ms becomes 25 and velocity 0 becomes 1.
    std::uint64_t want;
  } cases[] = {{"Fret", "30", kind<edit::SetFret>(), 24},
               {"ms", "5", kind<edit::SetDuration>(), 25},
               {"Velocity", "0", kind<edit::SetVelocity>(), 1}};
  for (const auto& c : cases) {
    InspectorRun r(1200.0f);
    r.snapshot.notes = {note("n", 40, 2, 5)};
    r.selection = {"n"};
    r.type_into(r.field_after(c.label), c.typed);
    ASSERT_EQ(kinds(r.commands), std::vector{c.kind}) << c.label;
    std::uint64_t got = 0;
    // The commands carry their values in differently named fields, so each is read by type into
    // one wide integer. The kind is asserted first, so the 0 that got starts with cannot stand for
    // a command of another type.
    std::visit(
        [&](const auto& cmd) {
          using T = std::decay_t<decltype(cmd)>;
          if constexpr (std::is_same_v<T, edit::SetFret>) got = cmd.fret;
          if constexpr (std::is_same_v<T, edit::SetDuration>) got = cmd.duration_ms;
          if constexpr (std::is_same_v<T, edit::SetVelocity>) got = cmd.velocity;
        },
        r.commands[0]);
    EXPECT_EQ(got, c.want) << c.label;
  }
}

TEST(Inspector, AltStringNeedsAnotherPosition) {
  const struct {
    std::int32_t pitch;
    bool enabled;
  } cases[] = {{28, false}, {45, true}};
  for (const auto& c : cases) {
    InspectorRun r(1200.0f);
    r.snapshot.notes = {note("n", c.pitch, 3, 0)};
    r.selection = {"n"};
    r.frame();
    ASSERT_TRUE(r.node("Alt String"));
    EXPECT_EQ(r.node("Alt String")->enabled, c.enabled) << c.pitch;
  }
}

TEST(Inspector, LanguagePicksTheDurationLabel) {
  for (const auto& [locale, label] :
       {std::pair{Locale::ZhHant, "时长"}, std::pair{Locale::Ja, "ms"}}) {
    InspectorRun r(1200.0f);
    r.language = locale;
    r.snapshot.notes = {note("n", 40, 2, 5)};
    r.selection = {"n"};
    r.frame();
    EXPECT_TRUE(r.shows(label)) << label;
  }
}

// At the smallest editor's strip the batch buttons are icons, doing the same.
TEST(Inspector, MultiSelectionButtonsPushBatchCommands) {
  const struct {
    const char* label;
    std::size_t kind;
  } cases[] = {{"+12", kind<edit::Transpose>()},
               {"Quantize Notes", kind<edit::Quantize>()},
               {"Optimize Bass Fingering", kind<edit::OptimizeFingering>()},
               {"Duplicate", kind<edit::DuplicateNotes>()},
               {"Close", kind<edit::ClearSelection>()}};
  for (const float width : {1200.0f, kSmallestStrip}) {
    for (const auto& c : cases) {
      InspectorRun r(width);
      r.snapshot.notes = {note("a", 40, 2, 5)};
      // Only "a" exists, yet the title says 2 and the batch buttons still work, because the
      // selection's size decides the state.
      r.selection = {"a", "deleted"};
      r.frame();
      EXPECT_TRUE(r.shows("MULTI-SELECTION \u00B7 2"));
      // The narrow strip paints no button text, but the accessible label stays, which is how
      // node() finds the same button at both widths.
      EXPECT_EQ(r.shows("Quantize Notes"), width > kSmallestStrip) << width;
      const ui::AccessNode* n = r.node(c.label);
      ASSERT_TRUE(n) << c.label;
      EXPECT_LE(n->bounds.max.x, width + 10.0f) << c.label << " at " << width;
      r.f.h.click_at(n->bounds.center());
      r.frame();
      ASSERT_EQ(kinds(r.commands), std::vector{c.kind}) << c.label << " at " << width;
    }
  }
}

// A one-note row short of room drops the fields' step buttons first, then shows the
// technique as a drop-down; typing and picking still edit the note.
TEST(Inspector, ALeanerRowKeepsEveryEdit) {
  // Room runs out in two stages: at 824 points the step buttons are gone but the techniques are
  // still separate buttons, and at 684 the techniques fold into a menu as well.
  const struct {
    float width;
    bool steps, technique_menu;
  } forms[] = {
      {1200.0f, true, false}, {kDefaultStrip, false, false}, {kSmallestStrip, false, true}};
  for (const auto& form : forms) {
    InspectorRun r(form.width);
    r.snapshot.notes = {note("n", 40, 2, 5)};
    r.selection = {"n"};
    r.frame();
    EXPECT_EQ(r.node("Increase value") != nullptr, form.steps) << form.width;
    // The techniques are nodes of their own only as separate buttons; with the menu closed,
    // "Ghost" cannot be found.
    EXPECT_EQ(r.node("Ghost") != nullptr, !form.technique_menu) << form.width;
    const ui::AccessNode* pluck = r.node("Alt String");
    ASSERT_TRUE(pluck) << form.width;
    EXPECT_LE(pluck->bounds.max.x, form.width + 10.0f) << form.width;

    // The fret field is found by the value it shows, so the note's fret of 5 must not equal
    // another labelled value in the row. Typing 30 checks that the limit of 24 holds in the leaner
    // forms too.
    const ui::AccessNode* fret = r.node("5");
    ASSERT_TRUE(fret) << form.width;
    r.type_at(fret->bounds.center(), "30");
    ASSERT_EQ(kinds(r.commands), std::vector{kind<edit::SetFret>()}) << form.width;
    EXPECT_EQ(std::get<edit::SetFret>(r.commands[0]).fret, 24) << form.width;
  }
  InspectorRun r(kSmallestStrip);
  r.snapshot.notes = {note("n", 40, 2, 5)};
  r.selection = {"n"};
  r.frame();
  // The closed menu is labelled with the current technique, "Norm". "Ghost" becomes a node only
  // once the list is open, so it is looked up after the click has been given two frames.
  const ui::AccessNode* technique = r.node("Norm");
  ASSERT_TRUE(technique);
  r.f.h.click_at(technique->bounds.center());
  r.frame();
  r.frame();
  const ui::AccessNode* ghost = r.node("Ghost");
  ASSERT_TRUE(ghost);
  r.f.h.click_at(ghost->bounds.center());
  r.frame();
  ASSERT_EQ(kinds(r.commands), std::vector{kind<edit::SetTechnique>()});
  EXPECT_EQ(std::get<edit::SetTechnique>(r.commands[0]).technique, 1);
}

TEST(Inspector, SummaryGrowsWithTheStrip) {
  const struct {
    float width;
    bool legend, hint;
  } cases[] = {{400, false, false}, {500, true, false}, {700, true, true}};
  for (const auto& c : cases) {
    InspectorRun r(c.width);
    r.snapshot.notes = {note("a", 40, 2, 5), note("b", 41, 2, 6)};
    r.frame();
    EXPECT_TRUE(r.shows("2 notes")) << c.width;
    EXPECT_EQ(r.shows("pp"), c.legend) << c.width;
    EXPECT_EQ(r.shows("ff"), c.legend) << c.width;
    // The total rules out any other text: the note count is always there, the legend adds "pp" and
    // "ff", and the hint adds one more, giving 1, 3 and 4 strings.
    EXPECT_EQ(r.f.strings().size(), 1u + (c.legend ? 2u : 0u) + (c.hint ? 1u : 0u)) << c.width;
  }
}

TEST(Inspector, LegendDotsTakeTheNoteColours) {
  // At 500 points the legend is shown. Comparing whole vectors fixes both the number of dots and
  // their order, from the softest velocity to the loudest.
  InspectorRun r(500);
  r.snapshot.notes = {note("a", 40, 2, 5)};
  r.frame();
  std::vector<ui::Color32> fills;
  for (const ui::CircleShape& c : r.f.shapes_of<ui::CircleShape>()) fills.push_back(c.fill);
  // Note colours depend on the appearance, so the expected ones are built for the theme the frame
  // was painted in.
  const bool dark = r.f.theme().dark;
  EXPECT_EQ(fills,
            (std::vector<ui::Color32>{note_color(36, false, dark), note_color(66, false, dark),
                                      note_color(96, false, dark), note_color(124, false, dark)}));
}

}  // namespace
}  // namespace grumbolt
