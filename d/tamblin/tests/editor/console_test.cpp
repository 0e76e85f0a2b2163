// The mixer console on headless frames: what the stem strips, the master strip with its
// mute memory and unity button, the master bus slot and the companion slots append to
// the command list; and what a companion slot shows in each state.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <sstream>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include "support/fixed_font.h"
#include "tamblin/practice_session.h"
#include "ui/harness.h"
#include "ui/ui.h"
#include "views/companion_slot.h"
#include "views/console.h"

namespace tamblin::views {
namespace {

using namespace editor::command;
using editor::AppCommand;
using editor::CommandList;
using editor::CompanionKind;
using editor::CompanionSlot;

// The commands as short texts that compare and print.
std::string text_of(const AppCommand& command) {
  std::ostringstream out;
  // Commands without a branch of their own come out as their code number, such as "code 23". The
  // int{} conversions matter because a stream writes a byte-sized integer as a character. Volumes
  // use the stream's default format, so 1.0f reads "1".
  std::visit(
      [&](const auto& c) {
        using C = std::decay_t<decltype(c)>;
        if constexpr (std::is_same_v<C, BeginGesture>)
          out << "begin " << int{c.group} << " " << int{c.stem};
        else if constexpr (std::is_same_v<C, EndGesture>)
          out << "end " << int{c.group} << " " << int{c.stem};
        else if constexpr (std::is_same_v<C, SetStemVolume>)
          out << "stem " << int{c.stem} << " " << c.volume;
        else if constexpr (std::is_same_v<C, SetMaster>)
          out << "master " << c.volume;
        else if constexpr (std::is_same_v<C, ToggleSolo>)
          out << "solo " << int{c.stem};
        else if constexpr (std::is_same_v<C, ToggleMute>)
          out << "mute " << int{c.stem};
        else if constexpr (std::is_same_v<C, OpenCompanion>)
          out << "open " << int{c.stem};
        else if constexpr (std::is_same_v<C, BypassCompanion>)
          out << "bypass " << int{c.stem};
        else
          out << "code " << int{C::kCode};
      },
      command);
  return out.str();
}
std::vector<std::string> texts_of(const CommandList& commands) {
  std::vector<std::string> out;
  for (const AppCommand& c : commands) out.push_back(text_of(c));
  return out;
}

// A path for every stem is what makes the strips count as separated; the tests look at commands
// and labels, not at sound.
PracticeSession separated_session() {
  PracticeSession s;
  s.currentAudioPath = "/music/song.flac";
  for (const StemKind kind : kAllStemKinds) s.stemPaths.set(kind, "/stems/x.wav");
  return s;
}

// One console drawn over a fixed rectangle; each frame's commands are applied to the
// session as the editor would (volumes written back), so the next frame shows them.
struct Console : ::testing::Test {
  ui::Harness h{{1100.0f, 420.0f}};
  PracticeSession session = separated_session();
  std::array<float, 10> meters{};
  std::array<CompanionSlot, 6> slots = editor::default_companion_slots();
  std::array<std::uint8_t, 3> master_insert{};
  bool companions = false;
  float master_fraction = 1.0f / 7.0f;
  // One entry for each call of frame(), empty lists included, so back() is what the latest frame
  // produced.
  std::vector<CommandList> frames;  // per frame

  // The fixed font keeps text widths the same on every machine, and the accessibility tree has to
  // be on because the tests find their controls through it.
  void SetUp() override {
    h.ctx().set_text_layouter(ui::test::make_fixed_font());
    h.ctx().enable_accessibility(true);
  }
  // Input given to the harness beforehand is handled here, in one drawn frame. The list is stored
  // only after its volumes have been applied.
  void frame() {
    CommandList out;
    h.step([&](ui::Ui& ui) {
      ConsoleInputs in;
      in.session = &session;
      in.meters = meters;
      in.slots = slots;
      in.master_insert = master_insert;
      in.language = base::Language::English;
      ui::Ui area = ui.child({{0.0f, 0.0f}, {1100.0f, 400.0f}}, ui::Layout::top_down(), "console");
      out = show_console(area, in, master_fraction, companions);
    });
    // Only the two volume commands reach the session; solo, mute and companion commands are
    // recorded and change nothing in the next frame.
    for (const AppCommand& c : out) {
      if (const auto* v = std::get_if<SetStemVolume>(&c))
        session.stem_state_mut(static_cast<StemKind>(v->stem)).volume = v->volume;
      if (const auto* m = std::get_if<SetMaster>(&c)) session.masterVolume = m->volume;
    }
    frames.push_back(std::move(out));
  }
  CommandList all() const {
    CommandList joined;
    for (const CommandList& f : frames) joined.insert(joined.end(), f.begin(), f.end());
    return joined;
  }
  // The pointers lead into the harness's latest output, so copy bounds out before drawing another
  // frame. Before the first tree exists the result is empty.
  std::vector<const ui::AccessNode*> nodes(std::string_view label) const {
    std::vector<const ui::AccessNode*> out;
    if (!h.output().accessibility) return out;
    for (const ui::AccessNode& n : h.output().accessibility->nodes)
      if (n.label && *n.label == label) out.push_back(&n);
    return out;
  }
  // A missing label fails the test but still returns an empty node, so the rest of the test runs
  // without reading past the list. That node is static because a reference to it is returned.
  const ui::AccessNode& node(std::string_view label, std::size_t index = 0) const {
    const auto found = nodes(label);
    EXPECT_GT(found.size(), index) << label;
    static const ui::AccessNode none;
    return found.size() > index ? *found[index] : none;
  }
  void click(ui::Vec2 at) {
    h.click_at(at);
    frame();
  }
  // The clock moves on first, so the first click does not join an earlier one into a double-click.
  // Each click has its own frame, and the second one's commands are in frames.back().
  void double_click(ui::Vec2 at) {
    h.advance(1.0);
    h.click_at(at);
    frame();
    h.click_at(at);
    frame();
  }
  // The footer toggle `label` ("S" or "M") of the strip whose fader is `fader`.
  ui::Vec2 toggle_of(std::string_view fader, std::string_view label) const {
    // The same "S" and "M" labels appear on several strips, so the match is by horizontal
    // position: the toggle's centre must lie within 40 points of the fader's sides.
    const ui::Rect strip = node(fader).bounds;
    for (const ui::AccessNode* n : nodes(label))
      if (n->bounds.center().x > strip.min.x - 40.0f && n->bounds.center().x < strip.max.x + 40.0f)
        return n->bounds.center();
    ADD_FAILURE() << label << " of " << fader;
    return {};
  }
};

TEST_F(Console, AFaderDragIsOneGestureWithAValuePerChangedFrame) {
  frame();
  const ui::Rect fader = node("Drums").bounds;
  const ui::Vec2 start{fader.center().x, fader.center().y};
  h.move_to(start);
  h.press();
  frame();
  for (int i = 1; i <= 4; ++i) {
    // Measured from the start point, the pointer stands 6, 12, 18 and 24 points higher in turn; y
    // grows downwards, so the volume should rise.
    h.move_to(start - ui::Vec2{0.0f, 6.0f * static_cast<float>(i)});
    frame();
  }
  frame();  // the pointer rests: no change, no value
  h.release();
  frame();
  // What remains starts with the press, so the first command must be the gesture's begin.
  frames.erase(frames.begin());  // the first, plain frame
  const std::vector<std::string> got = texts_of(all());
  ASSERT_GE(got.size(), 3u);
  EXPECT_EQ(got.front(), "begin 8 1");
  EXPECT_EQ(got.back(), "end 8 1");
  std::size_t changed_frames = 0;
  for (const CommandList& f : frames)
    for (const AppCommand& c : f)
      if (std::holds_alternative<SetStemVolume>(c)) ++changed_frames;
  // The count adds one for each volume command, so this says that the list holds one begin, the
  // values and one end, with nothing else between them.
  EXPECT_EQ(got.size(), changed_frames + 2) << ::testing::PrintToString(got);
  // rfind from position 0 tests for the prefix: every command between begin and end sets the
  // volume of stem 1.
  for (std::size_t i = 1; i + 1 < got.size(); ++i) EXPECT_EQ(got[i].rfind("stem 1 ", 0), 0u);
  // Works because frame() writes the volumes back; the drag went up from the fader's centre and
  // has to end above unity.
  EXPECT_GT(session.stem_state(StemKind::Drums).volume, 1.0f);
  EXPECT_EQ(session.stem_state(StemKind::Vocals).volume, 1.0f) << "only the dragged stem";
}

TEST_F(Console, ADoubleClickResetsInOneFrame) {
  // Starts away from 1 so that the reset is a real change.
  session.stem_state_mut(StemKind::Guitar).volume = 0.7f;
  frame();
  // Low on the fader, near where 0.7 sits (the first click may place the value there).
  const ui::Rect fader = node("Guitar").bounds;
  double_click({fader.center().x, fader.max.y - 0.3f * fader.height()});
  // Begin, value and end must all come in the second click's frame. The first click's frame is not
  // checked, as it may have moved the fader.
  EXPECT_EQ(texts_of(frames.back()),
            (std::vector<std::string>{"begin 8 3", "stem 3 1", "end 8 3"}));
}

TEST_F(Console, SoloAndMuteCarryOnlyTheirStem) {
  frame();
  click(toggle_of("Bass", "S"));
  // The whole list is compared, so a gesture around the toggle or a second stem's command would
  // fail the test.
  EXPECT_EQ(texts_of(frames.back()), std::vector<std::string>{"solo 2"});
  click(toggle_of("Other", "M"));
  EXPECT_EQ(texts_of(frames.back()), std::vector<std::string>{"mute 5"});
}

TEST_F(Console, WithoutStemsEveryStripIsDisabledAndSilent) {
  // Where the controls are, found while the stems are there.
  frame();
  struct Places {
    ui::Vec2 fader, solo, mute;
  };
  std::vector<Places> places;
  for (const char* stem : {"Vocals", "Drums", "Bass", "Guitar", "Keyboard", "Other"})
    places.push_back({node(stem).bounds.center(), toggle_of(stem, "S"), toggle_of(stem, "M")});
  // Clearing the paths alone is what takes the stems away. The solo set next stays stored in the
  // session, which the last check relies on.
  session.stemPaths = {};
  session.stem_state_mut(StemKind::Bass).soloed = true;
  frames.clear();
  frame();
  // Tries each kind of input on each strip: both toggles, a double-click and a 30-point drag. A
  // single command in any of these frames fails the check after the loop.
  for (const Places& p : places) {
    click(p.solo);
    click(p.mute);
    double_click(p.fader);
    h.move_to(p.fader);
    h.press();
    frame();
    h.move_to(p.fader - ui::Vec2{0.0f, 30.0f});
    frame();
    h.release();
    frame();
  }
  EXPECT_TRUE(all().empty()) << ::testing::PrintToString(texts_of(all()));
  // Passes for a toggle that reports off as well as for one that reports no state; only a lit one
  // fails.
  for (const ui::AccessNode* solo : nodes("S"))
    EXPECT_NE(solo->selected, std::optional<bool>(true)) << "a solo without a file shows off";
}

TEST_F(Console, MasterMuteRemembersTheVolumeItMuted) {
  session.masterVolume = 0.8f;
  frame();
  const ui::Vec2 mute = toggle_of("Master", "M");
  // Each click sees the volume the previous one wrote, so from the second on the session alone
  // says 0 and 0.8 has to come from the mute's own memory. Going round twice shows that the memory
  // is filled again after a restore.
  for (const float expected : {0.0f, 0.8f, 0.0f, 0.8f}) {
    h.advance(1.0);  // no double-click
    click(mute);
    EXPECT_EQ(texts_of(frames.back()),
              (std::vector<std::string>{"begin 0 0", text_of(SetMaster{expected}), "end 0 0"}));
  }
}

TEST_F(Console, MuteAtZeroWithNothingStoredRestoresUnity) {
  session.masterVolume = 0.0f;  // as if the fader had reached 0
  frame();
  EXPECT_EQ(node("M", 0).selected, std::optional<bool>(true)) << "lit at 0.0";
  // Nothing was muted earlier in this test, so there is no remembered volume and the button falls
  // back to 1.
  click(toggle_of("Master", "M"));
  EXPECT_EQ(texts_of(frames.back()),
            (std::vector<std::string>{"begin 0 0", "master 1", "end 0 0"}));
}

TEST_F(Console, TheUnityButtonReturnsToOne) {
  // Above unity, so the button has to bring the volume down.
  session.masterVolume = 1.4f;
  frame();
  click(node("0 dB").bounds.center());
  EXPECT_EQ(texts_of(frames.back()),
            (std::vector<std::string>{"begin 0 0", "master 1", "end 0 0"}));
}

TEST_F(Console, AStoredMasterVolumeOutOfRangeIsShownClamped) {
  // One value on either side of the range: 5 is shown as 2 and -1 as 0.
  for (const auto& [stored, shown] : {std::pair{5.0f, 2.0f}, {-1.0f, 0.0f}}) {
    session.masterVolume = stored;
    frame();
    // An assertion that stops the test, because the next line reads the optional value.
    ASSERT_TRUE(node("Master").numeric_value);
    EXPECT_NEAR(*node("Master").numeric_value, shown, 1e-6) << stored;
  }
  EXPECT_TRUE(all().empty()) << "showing a clamped value edits nothing";
}

TEST_F(Console, CompanionRowsOpenTheirStemsCompanionAndTheBus) {
  companions = true;
  frame();
  click(node("Zephyne").bounds.center());
  EXPECT_EQ(texts_of(frames.back()), std::vector<std::string>{"open 1"});
  // Two rows carry this label, so a click by name would reach only the first; the clicks here use
  // names that stand for one row.
  EXPECT_EQ(nodes("Brisquel").size(), 2u) << "guitar and other share Brisquel";
  click(node("Nattle").bounds.center());
  // The bus command has no text of its own in text_of, so it appears by its code.
  EXPECT_EQ(texts_of(frames.back()), std::vector<std::string>{"code 23"});

  // Before separation, and without audio, nothing opens.
  session = PracticeSession{};
  // Draws the empty session first, so the clicks below fall on rows already in their new state.
  frame();
  click(node("Zephyne").bounds.center());
  click(node("Nattle").bounds.center());
  // The last two frames are the two clicks, one for the companion row and one for the bus.
  EXPECT_TRUE(frames.back().empty());
  EXPECT_TRUE(frames[frames.size() - 2].empty());
}

TEST_F(Console, ALoadedCompanionsMenuBypassesIt) {
  companions = true;
  // Slot 2 belongs to the bass and is labelled Grumbolt; the status set next is what the menu
  // entry shows as bypassed.
  slots[2].loaded = true;
  slots[2].status = 1;
  frame();
  // The secondary click is handled in the first frame; the second gives the menu another pass
  // before its entry is looked up.
  h.click_at(node("Grumbolt").bounds.center(), ui::PointerButton::secondary);
  frame();
  frame();
  const ui::AccessNode& entry = node("Bypass Insert");
  EXPECT_EQ(entry.selected, std::optional<bool>(true)) << "checked while bypassed";
  // The command names only the stem, with no on or off value, so choosing the checked entry sends
  // the same "bypass 2".
  click(entry.bounds.center());
  EXPECT_EQ(texts_of(frames.back()), std::vector<std::string>{"bypass 2"});
}

TEST(CompanionSlotFace, StatesOfTheSlot) {
  struct Case {
    bool available, loaded;
    std::uint8_t status;
    std::uint8_t icon;
    SlotTone tone;
    const char* tooltip;
  };
  // The first case is loaded but not available, which shows that availability decides first: the
  // tone stays weak and the tooltip asks for separation. The other three are available and differ
  // in whether the slot is loaded and in its status.
  const Case cases[] = {
      {false, true, 0, 115, SlotTone::Weak,
       "Grumbolt \u2014 Separate 6 stems first to open score plugin"},
      {true, false, 0, 115, SlotTone::Weak, "Open score plugin: Grumbolt \u00B7 Bass"},
      {true, true, 0, 131, SlotTone::Success, "Grumbolt \u00B7 Bass (Loaded)"},
      {true, true, 3, 211, SlotTone::Warning, "Grumbolt \u00B7 Bass (Bypassed)"},
  };
  for (const Case& c : cases) {
    // Slot 2 of the defaults supplies the names in the expected texts; each case changes only its
    // loaded state and status.
    CompanionSlot slot = editor::default_companion_slots()[2];
    slot.loaded = c.loaded;
    slot.status = c.status;
    const CompanionSlotFace face = companion_slot_face(slot, c.available, base::Language::English);
    EXPECT_EQ(face.label, "Grumbolt");
    EXPECT_EQ(static_cast<int>(face.icon), c.icon) << c.tooltip;
    EXPECT_EQ(face.tone, c.tone) << c.tooltip;
    EXPECT_EQ(face.tooltip, c.tooltip);
    EXPECT_EQ(face.enabled, c.available);
  }
}

TEST(CompanionSlots, EachStemHasItsCompanion) {
  const auto slots = editor::default_companion_slots();
  // In stem order, the index being the stem's number; Brisquel stands at 3 and 5, for guitar and
  // other.
  const CompanionKind expected[] = {CompanionKind::Ludmark,  CompanionKind::Zephyne,
                                    CompanionKind::Grumbolt, CompanionKind::Brisquel,
                                    CompanionKind::Dovrel,   CompanionKind::Brisquel};
  for (std::uint8_t k = 0; k < 6; ++k) {
    EXPECT_EQ(slots[k].kind, expected[k]) << int{k};
    EXPECT_EQ(slots[k].stem, k);
    EXPECT_FALSE(slots[k].loaded || slots[k].open);
  }
}

TEST(ConsoleValues, LevelsAndFaderHeight) {
  constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
  // Finite levels are clamped to 0..1, so 3 becomes 1, but infinity gives 0 like a value that is
  // not a number.
  for (const auto& [in, out] : {std::pair{0.5f, 0.5f}, {-1.0f, 0.0f}, {3.0f, 1.0f}, {kNaN, 0.0f},
                                {std::numeric_limits<float>::infinity(), 0.0f}})
    EXPECT_EQ(shown_level(in), out) << in;
  // With the flag set 41 points come off the height (300 to 259), without it 8 (300 to 292). From
  // 120 that would leave 79, so the lower limit of 108 applies, as it does for a height that is
  // not a number.
  EXPECT_EQ(console_fader_height(300.0f, true), 259.0f);
  EXPECT_EQ(console_fader_height(300.0f, false), 292.0f);
  EXPECT_EQ(console_fader_height(120.0f, true), 108.0f);
  EXPECT_EQ(console_fader_height(kNaN, false), 108.0f);
}

}  // namespace
}  // namespace tamblin::views
