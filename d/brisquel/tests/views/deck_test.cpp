// The deck: layout by width, the chip's readouts, the transport and action groups'
// enabled flags, labels and appended actions, the tempo popover's opening and closing,
// and the job strip and error card.

#include "views/workspace/deck.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <string>

#include "views/catalog.h"
#include "views/frame.h"
#include "views/workspace/job_notices.h"
#include "view_fixture.h"

namespace brisquel::views {
namespace {

using editor::ActionCode;
using ostrel::studio::testing::StudioFrame;
using testing::make_score;
using testing::node_labelled;
using testing::ViewFixture;

// Reduces the actions to their codes in the order they were added, so one comparison checks what
// was requested, how often and in which order.
std::vector<ActionCode> codes(const Actions& actions) {
  std::vector<ActionCode> out;
  for (const EditorAction& a : actions) out.push_back(a.code);
  return out;
}

TEST(DeckLayout, WidthDecidesWhatIsLabelled) {
  // The widths sit on both sides of each step: 860 widens the spacing and the readout, 920 labels
  // the actions and 1060 labels the export button. A moved limit fails at one of its two
  // neighbours.
  const struct {
    float width;
    float spacing;
    bool compact_readout, labelled_actions, labelled_export;
  } cases[] = {{240, 4, true, false, false},   {859, 4, true, false, false},
               {860, 6, false, false, false},  {919, 6, false, false, false},
               {920, 6, false, true, false},   {1059, 6, false, true, false},
               {1060, 6, false, true, true}};
  for (const auto& c : cases) {
    const DeckLayout l = choose_deck_layout(c.width);
    EXPECT_EQ(l.spacing, c.spacing) << c.width;
    EXPECT_EQ(l.compact_readout, c.compact_readout) << c.width;
    EXPECT_EQ(l.labelled_actions, c.labelled_actions) << c.width;
    EXPECT_EQ(l.labelled_export, c.labelled_export) << c.width;
    // These do not depend on the width in any case tried: play stays an icon, and time and picker
    // stay compact.
    EXPECT_FALSE(l.labelled_play);
    EXPECT_TRUE(l.compact_time && l.compact_picker);
  }
}

TEST(DeckReadouts, ClockTruncates) {
  // Seconds are cut, not rounded, so 83.9 gives 01:23. Minutes go on past 59 without an hour
  // field, so 6000 gives 100:00; a negative or undefined time reads 00:00.
  const struct {
    double s;
    const char* want;
  } cases[] = {{83.9, "01:23"}, {3600.5, "60:00"}, {-4.0, "00:00"},
               {std::numeric_limits<double>::quiet_NaN(), "00:00"}, {6000.0, "100:00"}};
  for (const auto& c : cases) EXPECT_EQ(format_clock(c.s), c.want) << c.s;
}

TEST(DeckReadouts, TextsFollowScoreAndPlayhead) {
  struct Case {
    const char* name;
    std::optional<SingleTrackScore> score;
    double playhead;
    base::Language language;
    std::string leading, main;
  };
  // At 1.0 both notes sound, and the one that started later, E4, is shown. At 6.0 none sounds, so
  // the key is shown. A tempo of 400 or none at all reads as 120, and without a score the leading
  // text is a dash.
  const Case cases[] = {
      {"no score", std::nullopt, 4.2, base::Language::English, "\u2014", "120 BPM"},
      {"later of two", make_score({{0.0, 2.0, 60}, {0.5, 1.5, 64}}), 1.0,
       base::Language::English, "E4", "120 BPM"},
      {"key between notes", make_score({{0, 1, 60}, {1, 2, 64}, {2, 3, 67}, {3, 4, 72}}), 6.0,
       base::Language::English, "C Major", "120 BPM"},
      {"de tempo", make_score({{0, 1, 60}}, 96.5), 3.0, base::Language::German, "", "96,5 BPM"},
      {"out of range", make_score({{0, 1, 60}}, 400.0), 0.5, base::Language::English, "C4",
       "120 BPM"},
      {"no tempo", make_score({{0, 1, 60}}, std::nullopt), 0.5, base::Language::English, "C4",
       "120 BPM"},
  };
  for (const Case& c : cases) {
    ViewFixture fx(c.score);
    fx.view.playhead_s = c.playhead;
    fx.view.timeline_s = 16.0;
    const DeckReadoutTexts t = deck_readout_texts(fx.view, brisquel_catalog(c.language));
    // An empty expected text means the case does not check it: the German one is only about the
    // decimal comma.
    if (!c.leading.empty()) { EXPECT_EQ(t.leading, c.leading) << c.name; }
    EXPECT_EQ(t.main, c.main) << c.name;
  }
  ViewFixture fx;
  // Both halves of the trailing text go through the same clock, so 3600.5 reads 60:00 here too.
  fx.view.playhead_s = 83.9;
  fx.view.timeline_s = 3600.5;
  EXPECT_EQ(deck_readout_texts(fx.view, brisquel_catalog(base::Language::English)).trailing,
            "01:23 / 60:00");
}

TEST(DeckActions, StopTextOfARunningCapture) {
  // The seconds are rounded to one decimal, 4.26 to 4.3. A third argument above zero takes their
  // place, and a time that is not finite reads 0.0.
  EXPECT_EQ(capture_stop_text(false, 4.26, 0), "Stop 4.3s");
  EXPECT_EQ(capture_stop_text(true, 4.26, 0), "\u505C\u6B62 4.3s");
  EXPECT_EQ(capture_stop_text(false, 4.26, 1), "Stop (1)");
  EXPECT_EQ(capture_stop_text(false, std::numeric_limits<double>::infinity(), 0), "Stop 0.0s");
  // Traditional Chinese takes the Chinese texts as well, while Japanese does not, although it
  // shares some of the characters.
  EXPECT_TRUE(chinese_language(base::Language::ChineseTraditional));
  EXPECT_FALSE(chinese_language(base::Language::Japanese));
}

// A deck in the studio frame, `width` points wide.
struct Deck {
  StudioFrame f;
  ViewFixture& fx;
  // Collects over all frames of one deck and is never cleared, so a test compares the whole
  // sequence of its clicks. Nothing carries the actions out, so the view changes only when a test
  // changes it.
  Actions actions;
  const ui::FrameOutput* out = nullptr;

  Deck(ViewFixture& fixture, float width = 1200.0f,
       base::Language language = base::Language::English)
      : f({width, 300.0f}, true, language), fx(fixture) {}
  void frame() {
    out = &f.step([&](ui::Ui& ui) { show_deck_row(ui, fx.view, f.theme(), actions); });
  }
  // Clicks the first node with `label` (one frame to place, one to click).
  void click(std::string_view label) {
    frame();
    const ui::AccessNode* n = node_labelled(*out, label);
    // This leaves click only, not the calling test: a missing label is recorded as a failure and
    // the test goes on.
    ASSERT_TRUE(n) << label;
    f.h.click_at(n->bounds.center());
    frame();
  }
  const ui::AccessNode* node(std::string_view label) const { return node_labelled(*out, label); }
};

// Without notes the three buttons are still there but disabled, and clicking them must add no
// action.
TEST(DeckTransport, EnabledOnlyWithNotes) {
  ViewFixture empty(make_score({}));
  Deck d(empty);
  for (const char* label : {"Play", "Stop", "Rewind"}) {
    d.click(label);
    EXPECT_FALSE(d.node(label)->enabled) << label;
  }
  EXPECT_TRUE(d.actions.empty());

  ViewFixture notes(make_score({{0, 1, 60}}));
  notes.view.playing = true;
  Deck p(notes);
  p.frame();
  // While playing, the same button is labelled Pause, so no node named Play may remain.
  EXPECT_FALSE(p.node("Play"));
  p.click("Pause");
  p.click("Stop");
  p.click("Rewind");
  EXPECT_EQ(codes(p.actions), (std::vector<ActionCode>{ActionCode::TogglePlayback,
                                                        ActionCode::Stop, ActionCode::Seek}));
  // Rewind has no code of its own: it is a seek to 0 seconds.
  EXPECT_EQ(p.actions.back().seconds, 0.0);
}

TEST(DeckActions, EnabledFlagsFollowJobAndPhase) {
  struct Case {
    const char* name;
    bool job;
    bool phase;
    bool export_on, undo_on;
  };
  // A running job alone blocks only the export, and undo still works. A phase text, shown while
  // work is in progress, blocks undo and redo as well.
  const Case cases[] = {{"idle", false, false, true, true},
                        {"job", true, false, false, true},
                        {"phase", true, true, false, false}};
  for (const Case& c : cases) {
    ViewFixture fx(make_score({{0, 1, 60}}));
    fx.view.job_running = c.job;
    if (c.phase) fx.view.phase_text = "Decoding melody audio…";
    // Both are set so that a disabled button can only come from the job or the phase, not from an
    // empty history.
    fx.view.can_undo = fx.view.can_redo = true;
    Deck d(fx);
    d.frame();
    EXPECT_EQ(d.node("Export MIDI…")->enabled, c.export_on) << c.name;
    EXPECT_EQ(d.node("Undo")->enabled, c.undo_on) << c.name;
    EXPECT_EQ(d.node("Redo")->enabled, c.undo_on) << c.name;
  }
  ViewFixture fx(make_score({{0, 1, 60}}));
  fx.view.can_undo = fx.view.can_redo = true;
  Deck d(fx);
  d.click("Export MIDI…");
  d.click("Redo");
  d.click("Undo");
  EXPECT_EQ(codes(d.actions),
            (std::vector<ActionCode>{ActionCode::ExportMidi, ActionCode::Redo, ActionCode::Undo}));
}

TEST(DeckActions, CaptureButtonsAndStop) {
  struct Case {
    const char* name;
    base::Language language;
    bool notes, track, phase;
    const char* transcribe;  // its label (wide) 
    bool transcribe_on, capture_on;
  };
  // "Retranscribe" needs both notes and a captured track. Without the track the button reads
  // "Transcribe Track" and is disabled, while capture stays possible. A phase disables both. The
  // German case expects English words, as only Chinese has its own here.
  const Case cases[] = {
      {"de retranscribe", base::Language::German, true, true, false, "Retranscribe", true, true},
      {"no track", base::Language::English, true, false, false, "Transcribe Track", false, true},
      {"zh-Hant", base::Language::ChineseTraditional, false, true, false, "\u8F6C\u5199\u5168\u8F68",
       true, true},
      {"busy", base::Language::English, true, true, true, "Retranscribe", false, false},
  };
  for (const Case& c : cases) {
    // Both sides spell out the type because a bare braced list cannot stand in a conditional
    // expression.
    ViewFixture fx(make_score(c.notes ? std::initializer_list<testing::NoteSpec>{{0, 1, 60}}
                                      : std::initializer_list<testing::NoteSpec>{}));
    fx.view.captured_track = c.track;
    // Any text will do, as it is the presence of a phase that disables the buttons and not its
    // wording.
    if (c.phase) fx.view.phase_text = "x";
    Deck d(fx, 1200.0f, c.language);
    d.frame();
    const ui::AccessNode* t = d.node(c.transcribe);
    ASSERT_TRUE(t) << c.name;
    EXPECT_EQ(t->enabled, c.transcribe_on) << c.name;
    const bool zh = chinese_language(c.language);
    const ui::AccessNode* cap = d.node(zh ? "\u91C7\u96C6" : "Capture");
    ASSERT_TRUE(cap) << c.name;
    EXPECT_EQ(cap->enabled, c.capture_on) << c.name;
  }
  // Narrow: icon buttons named by their tooltips.
  ViewFixture fx(make_score({{0, 1, 60}}));
  Deck narrow(fx, 900.0f);
  // 900 is below the 920 at which actions get labels. No track was captured, so this first button
  // is disabled and its click adds nothing, leaving StartCapture as the only action.
  narrow.click("Host track file unavailable; use Capture on this track");
  narrow.click("Capture melody audio or MIDI from host track");
  EXPECT_EQ(codes(narrow.actions), (std::vector<ActionCode>{ActionCode::StartCapture}));
  // A running capture shows Stop in place of the pair.
  fx.view.capturing = true;
  fx.view.captured_s = 4.26;
  // A new deck starts with an empty list of actions, so StopCapture is expected alone.
  Deck running(fx, 900.0f, base::Language::German);
  running.click("Stop 4.3s");
  EXPECT_EQ(codes(running.actions), (std::vector<ActionCode>{ActionCode::StopCapture}));
}

TEST(InstrumentChoice, OptionsAndRechoosing) {
  const Manifest m = testing::two_presets();
  const auto de = InstrumentChoice::options(m.presets, brisquel_catalog(base::Language::German));
  ASSERT_EQ(de.size(), 2u);
  EXPECT_EQ(de[0].label, "Flügel");
  EXPECT_EQ(de[1].label, "Lead");  // a blank localized name reads the plain name
  EXPECT_EQ(de[0].group, std::string(brisquel_text(base::Language::German, "family.piano")));
  // A family without a word of its own, such as organ, is grouped under family.other, so a new
  // family in the manifest still gets a heading.
  EXPECT_EQ(family_key("wind"), "family.wind");
  EXPECT_EQ(family_key("organ"), "family.other");
}

TEST(TempoPopover, ChipOpensAndClosesIt) {
  // 400 is outside the accepted tempo range, so the chip shows 120 and is found by that label.
  ViewFixture fx(make_score({{0, 1, 60}}, 400.0));
  Deck d(fx);
  d.frame();
  const ui::AccessNode* chip = d.node("120 BPM");
  ASSERT_TRUE(chip);
  // Kept as a point because the same spot is clicked three times, and while the popover is open
  // its stepper shows "120 BPM" too, which makes the label ambiguous.
  const ui::Vec2 at = chip->bounds.center();
  d.f.h.click_at(at);
  // Two frames follow each click, so the popover is looked at one frame after the click was taken.
  // One that took its own opening click for an outside click would be closed again by then.
  d.frame();
  d.frame();
  EXPECT_TRUE(d.node("Increase grid tempo")) << "the opening click keeps it open";
  // The stepper shows the effective tempo, 120 for a score at 400.
  EXPECT_TRUE(d.node("120 BPM"));
  d.f.h.click_at(at);
  d.frame();
  d.frame();
  EXPECT_FALSE(d.node("Increase grid tempo")) << "a second click closes it";
  d.f.h.click_at(at);
  d.frame();
  d.frame();
  ASSERT_TRUE(d.node("Increase grid tempo"));
  // Near the lower left corner of the 300-point-high frame, away from both the chip and the
  // popover.
  d.f.h.click_at({5.0f, 290.0f});
  d.frame();
  d.frame();
  EXPECT_FALSE(d.node("Increase grid tempo")) << "an outside click closes it";
  // Without a score the chip opens nothing.
  ViewFixture none;
  Deck n(none);
  n.click("120 BPM");
  n.frame();
  EXPECT_FALSE(n.node("Increase grid tempo"));
}

// The opened popover carries the melody overview under its grid-tempo content: profile,
// range, bent notes and key of the score.
TEST(TempoPopover, ShowsTheMelodyOverviewOfTheScore) {
  SingleTrackScore score = make_score({{0, 1, 60}, {1, 2, 64}, {2, 3, 67}, {3, 4, 72}});
  // The one bent note, whose bend lies inside its 1 s to 2 s span, and so the "1" expected beside
  // "Pitch bends".
  score.notes[1].bend = {{1.5, 0.5f}};
  ViewFixture fx(score);
  Deck d(fx);
  d.click("120 BPM");
  d.frame();
  const std::vector<std::string> shown = d.f.strings();
  const auto has = [&](std::string_view text) {
    return std::find(shown.begin(), shown.end(), text) != shown.end();
  };
  // The pitches run from 60 to 72, hence C4 to C5, and C, E, G, C give C Major. The single names
  // C, F# and B are looked for as labels of their own.
  for (const char* text : {"Melody overview", "Pitch range", "C4 \u2013 C5", "Pitch bends", "1",
                           "Key", "C Major", "C", "F#", "B"})
    EXPECT_TRUE(has(text)) << text;
  // A score without notes shows no overview.
  ViewFixture empty(make_score({}));
  Deck e(empty);
  e.click("120 BPM");
  e.frame();
  const std::vector<std::string> none = e.f.strings();
  EXPECT_EQ(std::find(none.begin(), none.end(), "Melody overview"), none.end());
}

TEST(TempoPopover, StepperRequestsTheTempo) {
  // 299 is still accepted as a tempo, so one step of the stepper gives 300, not 121 from the
  // fallback.
  ViewFixture fx(make_score({{0, 1, 60}}, 299.0));
  StudioFrame f({400, 200});
  Actions actions;
  const SingleTrackScore* score = &fx.session->score();
  // Calls the popover's content directly, without chip or deck, so only the stepper's own request
  // is tested. The score pointer looks into the fixture's session, which has to outlive both
  // frames.
  auto build = [&](ui::Ui& ui) {
    TempoPopover::show(ui, brisquel_catalog(base::Language::English), score,
                       ui::Color32{120, 120, 120, 255}, actions);
  };
  const ui::FrameOutput& out = f.step(build);
  const ui::AccessNode* up = node_labelled(out, "Increase grid tempo");
  ASSERT_TRUE(up);
  f.h.click_at(up->bounds.center());
  // The click is queued between frames, and the action appears only when the content is built
  // again.
  f.step(build);
  ASSERT_EQ(actions.size(), 1u);
  EXPECT_EQ(actions[0].code, ActionCode::SetGridTempo);
  EXPECT_EQ(actions[0].value, 300.0);
}

TEST(JobNotices, StripProgressFromTheRecord) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Kind 1 has its fraction limited to 0 to 1: 1.7 becomes 1, while -0.5 and an undefined value
  // become 0. Kinds 0 and 2 have no fraction. A negative or undefined elapsed time is left out,
  // and kind 2 shows 0 although the record says 9.
  const struct {
    std::uint32_t kind;
    float fraction, elapsed;
    std::optional<float> want_fraction, want_elapsed;
  } cases[] = {{1, 1.7f, 3.0f, 1.0f, 3.0f}, {1, nan, 3.0f, 0.0f, 3.0f},
               {1, -0.5f, -1.0f, 0.0f, std::nullopt}, {0, 0.5f, nan, std::nullopt, std::nullopt},
               {2, 0.5f, 9.0f, std::nullopt, 0.0f}};
  for (const auto& c : cases) {
    editor::ProgressRecord p;
    p.kind = c.kind;
    p.fraction = c.fraction;
    p.elapsed_s = c.elapsed;
    const StripProgress s = strip_progress(p);
    EXPECT_EQ(s.fraction, c.want_fraction) << c.kind << " " << c.fraction;
    EXPECT_EQ(s.elapsed_s, c.want_elapsed) << c.kind << " " << c.elapsed;
  }
}

TEST(JobNotices, StripThenCardAndTheirButtons) {
  ViewFixture fx;
  // A phase and an error are set together, so the strip and the card both have to appear and
  // neither may hide the other.
  fx.view.phase_text = "Decoding melody audio…";
  fx.view.error_text = "Could not write the MIDI file.";
  StudioFrame f({600, 300});
  Actions actions;
  auto build = [&](ui::Ui& ui) { JobNotices::show(ui, fx.view, actions); };
  const ui::FrameOutput* out = &f.step(build);
  const auto texts = f.strings();
  const auto strip = std::find(texts.begin(), texts.end(), "Decoding melody audio…");
  const auto card = std::find(texts.begin(), texts.end(), "Could not write the MIDI file.");
  // Both texts must be found before their order is compared, as a missing card would sit at the
  // end and pass as coming after the strip.
  ASSERT_NE(strip, texts.end());
  ASSERT_NE(card, texts.end());
  EXPECT_LT(strip, card);
  const ui::AccessNode* cancel = node_labelled(*out, "Cancel");
  ASSERT_TRUE(cancel);
  f.h.click_at(cancel->bounds.center());
  // This step takes the Cancel click. The view has not changed, so the card is still there and its
  // button can be looked up in the new output.
  out = &f.step(build);
  const ui::AccessNode* dismiss = node_labelled(*out, "Dismiss notification");
  ASSERT_TRUE(dismiss);
  f.h.click_at(dismiss->bounds.center());
  f.step(build);
  EXPECT_EQ(codes(actions),
            (std::vector<ActionCode>{ActionCode::CancelJob, ActionCode::DismissJobError}));
  // Only the card without a job.
  fx.view.phase_text.reset();
  // With the phase gone the strip must disappear while the error stays, so the card does not
  // depend on a running job.
  f.step(build);
  const auto only = f.strings();
  EXPECT_EQ(std::count(only.begin(), only.end(), "Decoding melody audio…"), 0);
  EXPECT_EQ(std::count(only.begin(), only.end(), "Could not write the MIDI file."), 1);
}

}  // namespace
}  // namespace brisquel::views
