// The whole view of one clip as the canvas gets it: both curves thinned, one
// view per note with its measured and target pitch and correction amount, the
// note target plan, harmony voice lanes, and the failures of a clip that cannot
// be drawn.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "ludmark/service/render/contour.h"
#include "one_take.h"

namespace {

using ludmark::EngineError;

using ludmark::testing::hz;
using ludmark::testing::midi_hz;

// Note ranges and durations here count samples of the 48 kHz take, so a pitch frame index is
// multiplied by this hop to get its sample position.
constexpr std::uint64_t kHop = ludmark::testing::kTakeHop;

// The pitch is given in MIDI and stored in hertz, so a fractional key such as 57.25 can be passed.
// The range is half open: 10 * kHop to 12 * kHop covers frames 10 and 11. Nothing ties the pitch
// to the contour under the range, and several tests set the two apart on purpose to see which one
// is used.
pitch::Note note(std::uint64_t id, std::uint64_t start, std::uint64_t end, double midi) {
  return {pitch::NoteId{id}, {start, end}, hz(midi_hz(midi)), 0.9f, {}, {}};
}

// A clip over `frames` pitch frames, voiced at MIDI 57 but frame 11 at 57.5.
struct Fixture {
  ludmark::Project project = *ludmark::Project::create("song", 48000);
  ludmark::AnalysisResult analysis;
  ludmark::TrackId track{base::Uuid{1, 1}};
  pcm::CancelToken cancel;

  // The take is a whole number of hops long, and the loop then adds one voiced frame for each hop.
  // The clip that clip() and clip_mut() index has to exist in the project from here on.
  explicit Fixture(std::uint64_t frames) {
    const ludmark::AudioAsset asset = ludmark::testing::add_one_take(project, track, frames * kHop);

    ludmark::testing::begin_take_analysis(analysis, asset);
    for (std::uint64_t k = 0; k < frames; ++k) {
      // The one frame that differs lets a test tell the upper of two frames from their mean, while
      // being too rare to move the measured pitch of a long note.
      const double midi = k == 11 ? 57.5 : 57.0;
      analysis.pitch.frames.push_back(ludmark::testing::voiced_frame(k, midi));
    }
    // The note list starts empty with its next id at 1; add_note fills both.
    analysis.notes = {48000, asset.source_frames, {}, 1};
  }
  const ludmark::Clip& clip() const { return project.tracks[0].clips[0]; }
  ludmark::Clip& clip_mut() { return project.tracks[0].clips[0]; }
  // The next id is taken from the note just added, so notes must be added in rising id order for
  // it to stay above all of them. Adding 4 and then 9 leaves it at 10.
  void add_note(pitch::Note n) {
    analysis.notes.notes.push_back(n);
    analysis.notes.next_id = n.id.value + 1;
  }
  // The track id and the cancel token are read from the fixture at the time of the call, so a test
  // can swap the one or fire the other first and see how the build fails.
  std::expected<ludmark::ClipView, EngineError> view() const {
    return ludmark::build_clip_view(project, track, clip(), analysis, cancel);
  }
};

// A curve of 1000 frames comes through whole, while 3000 frames come out as 1501 points, one more
// than half of them. The two curves must thin alike, because both are checked against the same
// count.
TEST(ClipView, BothCurvesAreThinnedAndTheRatesAndDurationGiven) {
  for (const auto& [frames, points] :
       {std::pair<std::uint64_t, std::size_t>{1000, 1000}, {3000, 1501}}) {
    SCOPED_TRACE(frames);
    Fixture f(frames);
    f.add_note(note(1, 0, 200 * kHop, 57.0));
    auto view = f.view();
    ASSERT_TRUE(view) << view.error().text();
    EXPECT_EQ(view->original.size(), points);
    EXPECT_EQ(view->corrected.size(), points);
    EXPECT_EQ(view->project_rate, 48000u);
    EXPECT_EQ(view->asset_rate, 48000u);
    // The duration follows from the length of the audio, not from the number of points left after
    // thinning.
    EXPECT_DOUBLE_EQ(view->duration, static_cast<double>(frames * kHop) / 48000.0);
    // The fixture gives the clip no voices, reference or warp, so these lists must come back empty
    // instead of failing the build.
    EXPECT_TRUE(view->voices.empty());
    EXPECT_TRUE(view->reference.empty());
    EXPECT_TRUE(view->warp_handles.empty());
  }
}

// A 1.5 ms note has no view; a note over two voiced frames takes the upper of
// the two for its measured pitch; without correction the target is what was
// measured and nothing is corrected.
TEST(ClipView, NoteViewsOfShortAndTwoFrameNotes) {
  Fixture f(1000);
  f.add_note(note(1, 0, 72, 57.0));                  // 1.5 ms
  // The mean of the two frames, 57.0 and 57.5, is 57.25, the same as this note's own record. A
  // measured pitch of 57.5 therefore shows both that the contour is read and that the upper frame
  // is taken.
  f.add_note(note(2, 10 * kHop, 12 * kHop, 57.25));  // frames 10 and 11
  f.add_note(note(3, 20 * kHop, 60 * kHop, 57.0));
  auto view = f.view();
  ASSERT_TRUE(view) << view.error().text();
  // Three notes went in and two views come out, so a view's index is not its note's index; the
  // first view belongs to note 2. The count is asserted because the lines below index into the
  // list.
  ASSERT_EQ(view->notes.size(), 2u);
  const ludmark::NoteView& two = view->notes[0];
  EXPECT_EQ(two.id, pitch::NoteId{2});
  EXPECT_NEAR(two.measured, 57.5f, 1e-4f);
  // The centre still reports the note's record, unlike the measured pitch, which comes from the
  // contour.
  EXPECT_NEAR(two.center, 57.25f, 1e-4f);
  EXPECT_FLOAT_EQ(two.target, two.measured);
  EXPECT_EQ(two.correction_cents, 0.0f);
  EXPECT_DOUBLE_EQ(two.start, 10.0 * kHop / 48000.0);
  EXPECT_FALSE(two.edited);
  EXPECT_NEAR(view->notes[1].measured, 57.0f, 1e-4f);
  // One pitch class is no key, and without rules or regions there is no plan.
  EXPECT_TRUE(view->note_targets.empty());
}

// Sung at MIDI 56.6 under C major rules with full centre pull: the corrected
// curve sits on A (57) where the original stays.
TEST(ClipView, TheCorrectedCurveFollowsTheTargetsAndEdits) {
  Fixture f(400);
  // This also overwrites the odd frame 11, so the whole contour lies at 56.6 and any rise in the
  // corrected curve is due to the correction.
  for (pitch::PitchFrame& frame : f.analysis.pitch.frames) frame.pitch = hz(midi_hz(56.6));
  f.add_note(note(1, 20 * kHop, 300 * kHop, 56.6));
  // Around 56.6 the scale of C major offers 55 and 57. The upper one is 0.4 away and the lower one
  // 1.6, so the note is planned onto 57.
  f.project.tuning.rules =
      harmony::TargetRules::for_scale(harmony::Scale{0, harmony::ScaleKind::Major});
  f.project.correction.center = 1.0f;
  auto view = f.view();
  ASSERT_TRUE(view) << view.error().text();
  EXPECT_EQ(view->note_targets,
            std::vector<harmony::TargetChoice>{harmony::TargetChoice::of_note(57)});
  // A curve this short is not thinned, so point 150 is pitch frame 150, far from both ends of the
  // note, which covers frames 20 to 299.
  const std::size_t middle = 150;
  EXPECT_NEAR(view->original[middle].midi, 56.6f, 1e-3f);
  EXPECT_NEAR(view->corrected[middle].midi, 57.0f, 0.02f);
  ASSERT_EQ(view->notes.size(), 1u);
  // The way from 56.6 to 57 is 0.4 semitones, or 40 cents, and full centre pull takes all of it.
  EXPECT_NEAR(view->notes[0].correction_cents, 40.0f, 0.1f);
  EXPECT_NEAR(view->corrected[5].midi, 56.6f, 1e-3f);  // before the note: untouched
}

// Each failure gets its own fixture, so one broken condition cannot hide another: a missing asset,
// a cancelled token and an unknown track.
TEST(ClipView, AClipThatCannotBeDrawnFails) {
  Fixture f(100);
  f.add_note(note(1, 0, 50 * kHop, 57.0));
  {
    Fixture g(100);
    // The clip still sits in the project's track and names its asset, but nothing in the asset
    // list answers to that name any more.
    g.project.assets.clear();
    auto missing = g.view();
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().text(), "invalid input: clip references missing audio asset");
  }
  // The token is cancelled before the build starts, and the build must still report the
  // cancellation instead of a view.
  f.cancel.cancel();
  EXPECT_EQ(f.view().error().kind(), EngineError::Kind::Cancelled);
  Fixture h(100);
  // The clip passed in remains the one of the first track; just the id given beside it names a
  // track the project does not have. The two halves of the id, 9 and 9, show up in the message
  // checked below.
  h.track = ludmark::TrackId{base::Uuid{9, 9}};
  auto elsewhere = h.view();
  ASSERT_FALSE(elsewhere);
  EXPECT_EQ(elsewhere.error().kind(), EngineError::Kind::Project);
  EXPECT_EQ(elsewhere.error().text(),
            "project object does not exist: track TrackId(00000000-0000-0009-0000-000000000009)");
}

// The notes are planned without a project. For 61.3 a C major key offers 60 and 62, at distances
// of 1.3 and 0.7, and so picks 62; 64.2 goes to 64 in all the cases that have a plan.
TEST(ClipView, NoteTargetsFollowTheRulesOrTheKey) {
  const std::vector<pitch::Note> notes{note(1, 0, 100, 61.3), note(2, 100, 200, 64.2)};
  const tonality::melody::KeyCandidate c_major{0, tonality::melody::KeyMode::Major, 1.0f};
  // A minor holds the same pitch classes as C major, so both keys must give the same plan although
  // their tonics, 9 and 0, differ.
  const tonality::melody::KeyCandidate a_minor{9, tonality::melody::KeyMode::Minor, 1.0f};
  using Choice = harmony::TargetChoice;
  // These rules let 61.3 stay on 61, a note the C major key would not allow, so the third case
  // shows that rules are preferred when both are given.
  harmony::TargetRules chromatic = harmony::TargetRules::defaults();
  struct Case {
    const char* what;
    std::optional<tonality::melody::KeyCandidate> key;
    std::optional<harmony::TargetRules> rules;
    std::vector<Choice> plan;
  };
  const Case cases[] = {
      {"C major", c_major, std::nullopt, {Choice::of_note(62), Choice::of_note(64)}},
      {"A minor", a_minor, std::nullopt, {Choice::of_note(62), Choice::of_note(64)}},
      {"explicit rules win", c_major, chromatic, {Choice::of_note(61), Choice::of_note(64)}},
      {"nothing to resolve by", std::nullopt, std::nullopt, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // With neither key nor rules the call still succeeds and returns an empty plan, so an empty
    // plan is no sign of an error.
    auto plan = ludmark::clip_note_targets(notes, c.key, c.rules, {}, 440.0);
    ASSERT_TRUE(plan) << plan.error().text();
    EXPECT_EQ(*plan, c.plan);
  }
  // A region from 50 to 50 covers nothing. No key or rules are passed with it, so the theory error
  // can come from the region alone.
  const harmony::TargetRegion empty_region{50, 50, chromatic};
  auto refused = ludmark::clip_note_targets(notes, std::nullopt, std::nullopt,
                                            std::span(&empty_region, 1), 440.0);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind(), EngineError::Kind::Theory);
}

// One second of a note sung at MIDI 68 and tuned to 440 Hz by its edit: 100
// cents, less what the settings hold back.
TEST(ClipView, TheCorrectionAmountOfAFixedTarget) {
  const resample::TimeMap map = resample::TimeMap::identity(96000);
  // No contour is handed in below, so the amounts start from the note's own pitch of 68. The
  // target of 440 Hz is MIDI 69, one semitone or 100 cents higher.
  const std::vector<pitch::Note> notes{note(1, 0, 48000, 68.0)};
  struct Case {
    const char* what;
    float center, flex, retune, humanize;
    double amount;
  };
  // Flex is subtracted in cents, 100 - 30 = 70, while the centre scales, 100 * 0.5 = 50. With
  // retune and humanize the factors multiply: 1 - exp(-5) is about 0.9933, and half of that leaves
  // about 49.66 cents.
  const Case cases[] = {
      {"all of it", 1.0f, 0.0f, 0.0f, 0.0f, 100.0},
      {"flex holds back 30", 1.0f, 30.0f, 0.0f, 0.0f, 70.0},
      {"half the centre", 0.5f, 0.0f, 0.0f, 0.0f, 50.0},
      {"retune and humanize", 1.0f, 0.0f, 100.0f, 1.0f, 100.0 * (1.0 - std::exp(-5.0)) * 0.5},
      {"no centre: nothing", 0.0f, 0.0f, 0.0f, 0.0f, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    pitch::NoteEdit edit;
    edit.id = pitch::NoteId{1};
    edit.target = pitch::NoteTarget::tune(hz(440.0));
    // Manual cents move the target to 69.2 but are not part of the correction amount, which stays
    // at 100 in the first case instead of 120.
    edit.manual_cents = 20.0f;
    ludmark::NoteViewInputs in;
    in.notes = notes;
    // The span points at the local edit, which must stay alive until note_views has returned.
    in.edits = std::span(&edit, 1);
    in.params.center = c.center;
    in.params.flex_cents = c.flex;
    in.params.retune_ms = c.retune;
    in.params.humanize = c.humanize;
    in.map = {&map, 0.0, 48000};
    const auto views = ludmark::note_views(in);
    ASSERT_EQ(views.size(), 1u);
    EXPECT_NEAR(views[0].correction_cents, c.amount, 1e-3);
    // The target is the same in all cases, even with no centre pull at all, because the settings
    // reduce the amount and not the goal.
    EXPECT_NEAR(views[0].target, 69.2f, 1e-4f);  // the target's pitch plus the manual cents
    EXPECT_TRUE(views[0].edited);
  }
}

TEST(ClipView, TheEditedFlag) {
  const resample::TimeMap map = resample::TimeMap::identity(96000);
  const std::vector<pitch::Note> notes{note(1, 0, 4800, 60.0)};
  struct Case {
    const char* what;
    pitch::NoteEdit edit;
    float formant;
    bool edited;
  };
  // Offsets of 0.04 either way do not count as an edit, while 0.06 manual cents in the next copy
  // do. The variants below copy this edit and change one field, so that field alone explains their
  // flag.
  pitch::NoteEdit keep{pitch::NoteId{1}, pitch::NoteTarget::keep(), {}, 0.04f, -0.04f, {}};
  pitch::NoteEdit cents = keep;
  cents.manual_cents = 0.06f;
  pitch::NoteEdit bypass = keep;
  bypass.target = pitch::NoteTarget::bypass();
  pitch::NoteEdit drawn = keep;
  drawn.curve = {{100, 5.0f}};
  pitch::NoteEdit patched = keep;
  patched.parameters.drift = 0.5f;
  const Case cases[] = {
      {"a keep within the tolerances", keep, 0.0f, false},
      {"manual cents", cents, 0.0f, true},
      {"bypass", bypass, 0.0f, true},
      {"a drawn curve", drawn, 0.0f, true},
      {"a patch", patched, 0.0f, true},
      {"the note's formant", keep, 0.1f, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ludmark::Clip clip;
    // The cases without a formant leave the clip's list empty, so they also cover a note that has
    // no entry there.
    if (c.formant != 0.0f)
      clip.note_formants.push_back({pitch::NoteId{1}, {c.formant, 0.0f, 0.0f}});
    ludmark::NoteViewInputs in;
    in.notes = notes;
    in.clip = &clip;
    in.edits = std::span(&c.edit, 1);
    // The shift shared by all notes does not mark a note as edited, as the first case shows. With
    // the note's own 0.1 on top the sum is 12.05, which must be held at 12.
    in.formant_shift = 11.95f;
    in.map = {&map, 0.0, 48000};
    const auto views = ludmark::note_views(in);
    ASSERT_EQ(views.size(), 1u);
    EXPECT_EQ(views[0].edited, c.edited);
    EXPECT_EQ(views[0].drift_overridden, c.edit.parameters.drift.has_value());
    EXPECT_FLOAT_EQ(views[0].formant_shift, std::min(11.95f + c.formant, 12.0f));
  }
}

// Labels count the voices by position from 1, although their ids start at 7. Each lane must carry
// its own id and one span for each of the two notes.
TEST(ClipView, VoiceLanesAreNumberedAndSoloDecidesWhatIsHeard) {
  Fixture f(400);
  // Sung at 57 then 59; the second note's record says 58, but voices follow the
  // lead as measured on its (here uncorrected) contour.
  for (std::uint64_t k = 100; k < 200; ++k) f.analysis.pitch.frames[k].pitch = hz(midi_hz(59.0));
  f.add_note(note(1, 0, 100 * kHop, 57.0));
  // Four semitones above the measured 59 is 63; a lane built on this record's 58 would give 62 and
  // fail.
  f.add_note(note(2, 100 * kHop, 200 * kHop, 58.0));
  for (std::uint64_t id : {7, 8, 9}) {
    pitch::VoiceSpec voice;
    voice.id = id;
    voice.asset = f.clip().asset.uuid;
    // The interval is a fixed 4 semitones, so the first span lies at 57 + 4 = 61. The single frame
    // at 57.5 inside the first note does not shift it.
    voice.mode.rule = pitch::VoiceMode::Fixed{4};
    // Voice 8 is soloed and voice 9 muted. Voice 7 has neither flag and still must not be heard,
    // because a solo elsewhere silences it.
    voice.settings.mix.solo = id == 8;
    voice.settings.mix.mute = id == 9;
    f.clip_mut().voices.push_back(voice);
  }
  auto view = f.view();
  ASSERT_TRUE(view) << view.error().text();
  ASSERT_EQ(view->voices.size(), 3u);
  const std::vector<std::pair<std::string, bool>> expected{
      {"Voice 1", false}, {"Voice 2", true}, {"Voice 3", false}};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(view->voices[i].label, expected[i].first);
    EXPECT_EQ(view->voices[i].audible, expected[i].second);
    EXPECT_EQ(view->voices[i].voice, 7 + i);
    ASSERT_EQ(view->voices[i].spans.size(), 2u);
    EXPECT_NEAR(view->voices[i].spans[0].midi, 61.0, 1e-3);
    EXPECT_NEAR(view->voices[i].spans[1].midi, 63.0, 1e-3);
  }
}

// Notes rebuilt on a contour keep their ids and ranges and take its pitch; a
// note the contour leaves unvoiced keeps its centre.
TEST(ClipView, NotesRebuiltFromAContour) {
  Fixture f(300);
  // The second note, frames 120 to 179, lies wholly inside this unvoiced stretch, so there is no
  // pitch to take for it. The first note ends at frame 90 and is not touched by the gap.
  for (std::uint64_t k = 100; k < 200; ++k) f.analysis.pitch.frames[k].pitch = std::nullopt;
  // The record says 55 and the contour 57, so the rebuilt centre shows which of them was used.
  f.add_note(note(4, 10 * kHop, 90 * kHop, 55.0));
  f.add_note(note(9, 120 * kHop, 180 * kHop, 62.0));
  auto rebuilt = ludmark::rebuild_from_contour(f.analysis.notes, f.analysis.pitch);
  ASSERT_TRUE(rebuilt) << rebuilt.error().text();
  ASSERT_EQ(rebuilt->notes.size(), 2u);
  // The ids 4 and 9 leave a gap, and rebuilding must neither renumber the notes nor move the next
  // id, which stays at 10.
  EXPECT_EQ(rebuilt->next_id, f.analysis.notes.next_id);
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(rebuilt->notes[i].id, f.analysis.notes.notes[i].id);
    EXPECT_EQ(rebuilt->notes[i].range, f.analysis.notes.notes[i].range);
  }
  EXPECT_NEAR(rebuilt->notes[0].center.hz(), midi_hz(57.0), 1e-3);
  // This is an exact comparison, since the old centre is kept and not computed again.
  EXPECT_EQ(rebuilt->notes[1].center, f.analysis.notes.notes[1].center);
  EXPECT_TRUE(rebuilt->validate());
}

}  // namespace
