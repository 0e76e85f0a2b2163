// The render state of a clip prepared before its workers start (formant stage,
// drawn curves, notes derived again when an edit moves pitch), the notes of a
// selection re-derived, the weights of the note entries and the pitch curve a
// revision is re-sounded along.
#include "ludmark/service/render/clip_state.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "one_take.h"

namespace {

using ludmark::EngineError;

using ludmark::testing::hz;
using ludmark::testing::midi_hz;

constexpr std::uint64_t kHop = ludmark::testing::kTakeHop;
constexpr std::uint64_t kFrames = 300;

// Equal temperament with 440 Hz at 69: 880 Hz gives 81. The tests compare in this scale because a
// tolerance of 0.02 then means two cents at any pitch.
double midi_of(double f) {
  return 69.0 + 12.0 * std::log2(f / 440.0);
}

// Start and end are given in pitch frames and multiplied by the hop here, since a note's range is
// stored in source frames.
pitch::Note note(std::uint64_t id, std::uint64_t start, std::uint64_t end, double midi) {
  return {pitch::NoteId{id}, {start * kHop, end * kHop}, hz(midi_hz(midi)), 0.9f, {}, {}};
}

// Sung at MIDI 56.6 throughout, notes over frames 20..100 and 150..280, under C
// major rules: a full centre pull puts them on A (57).
struct Fixture {
  ludmark::Project project = *ludmark::Project::create("song", 48000);
  std::shared_ptr<ludmark::AnalysisResult> analysis = std::make_shared<ludmark::AnalysisResult>();
  ludmark::TrackId track{base::Uuid{1, 1}};
  ludmark::ClipContext context;
  pcm::CancelToken cancel;

  // The rules are C major, root 0. Preservation is turned off so that a case which asks for
  // nothing gets no formant stage; a test that wants one sets it again. The analysis has a voiced
  // frame for each of the 300 hops, and its next id, 3, follows the two notes.
  Fixture() {
    const ludmark::AudioAsset asset =
        ludmark::testing::add_one_take(project, track, kFrames * kHop);
    project.tuning.rules =
        harmony::TargetRules::for_scale(harmony::Scale{0, harmony::ScaleKind::Major});
    project.formant.preserve = 0.0f;

    ludmark::testing::begin_take_analysis(*analysis, asset);
    for (std::uint64_t k = 0; k < kFrames; ++k) {
      analysis->pitch.frames.push_back(ludmark::testing::voiced_frame(k, 56.6));
    }
    analysis->notes = {
        48000, asset.source_frames, {note(1, 20, 100, 56.6), note(2, 150, 280, 56.6)}, 3};
  }
  ludmark::Clip& clip() { return project.tracks[0].clips[0]; }
  // Resolves the clip afresh at each call, so changes to the project must be made before it. The
  // result is kept in the fixture because callers hold a reference to it; the next call overwrites
  // what that reference shows.
  const ludmark::ClipContext& resolved() {
    context = *project.resolve_clip(track, clip().id);
    return context;
  }
  ludmark::AnalysisLink link() {
    // The link keeps the analysis alive by sharing it. It looks at the token first, so a cancelled
    // read ends in an error even though the result is at hand.
    return [a = analysis](const pcm::CancelToken& token)
               -> std::expected<std::shared_ptr<const ludmark::AnalysisResult>, EngineError> {
      if (token.is_cancelled()) return std::unexpected(EngineError::cancelled());
      return a;
    };
  }
  // The settings point into the fixture, at its project and its resolved context, so the fixture
  // must outlive what is returned.
  ludmark::ClipRenderContext render_context(bool linked) {
    ludmark::ClipRenderContext c;
    c.source_rate = 48000;
    c.settings = {&project, &resolved(), {}};
    if (linked) c.analysis = link();
    return c;
  }
};

// Sets nothing but the gain, so the edit does not move pitch and does not by itself call for the
// analysis.
pitch::NoteEdit gain_edit(std::uint64_t id, float db) {
  pitch::NoteEdit e;
  e.id = pitch::NoteId{id};
  e.gain_db = db;
  return e;
}

TEST(ClipState, ThePreparedStateFollowsTheEdits) {
  struct Case {
    const char* name;
    float center = 0.0f;    // the project's pull
    float preserve = 0.0f;  // of the formants
    float shift = 0.0f;     // formant semitones
    bool gain = false;      // a gain edit on note 1
    bool drawn = false;     // a drawn curve on note 2
    bool linked = true;
    bool cancelled = false;
    std::string error{};  // empty: prepared
    bool formant = false, curves = false, notes = false;
  };
  // An analysis is needed only when pitch moves. Gains and formants leave the notes absent, and an
  // unlinked clip with gains is prepared without error. The centre pull and the drawn curve both
  // derive the notes again, but only the latter leaves a curve.
  const Case cases[] = {
      {.name = "nothing edited"},
      {.name = "only gains need no analysis", .gain = true, .linked = false},
      {.name = "preserved formants", .preserve = 1.0f, .gain = true, .formant = true},
      {.name = "shifted formants", .shift = 3.0f, .gain = true, .formant = true},
      {.name = "a shift past 12 semitones",
       .shift = 13.0f,
       .gain = true,
       .error = "formant shift, preservation or source envelope movement is outside"},
      {.name = "a pull without analysis",
       .center = 1.0f,
       .linked = false,
       .error = "invalid input: analyze the clip asset before applying pitch edits"},
      {.name = "a cancelled analysis read",
       .center = 1.0f,
       .cancelled = true,
       .error = "operation cancelled"},
      {.name = "a pull", .center = 1.0f, .notes = true},
      {.name = "a drawn curve", .drawn = true, .curves = true, .notes = true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    // The project and clip are changed before render_context is called, since that is where the
    // clip gets resolved.
    f.project.correction.center = c.center;
    f.project.formant.preserve = c.preserve;
    f.project.formant.shift_semitones = c.shift;
    if (c.gain) f.clip().note_edits.push_back(gain_edit(1, -6.0f));
    if (c.drawn) {
      pitch::NoteEdit e;
      e.id = pitch::NoteId{2};
      e.curve = {{200 * kHop, 40.0f}, {240 * kHop, 40.0f}};
      f.clip().note_edits.push_back(e);
    }
    if (c.cancelled) f.cancel.cancel();
    auto state = ludmark::prepare_clip_render(f.render_context(c.linked), f.cancel);
    if (!c.error.empty()) {
      ASSERT_FALSE(state);
      // Only the beginning of the message is compared, so a case can list a part of a longer text.
      EXPECT_EQ(state.error().text().substr(0, c.error.size()), c.error);
      continue;
    }
    ASSERT_TRUE(state) << state.error().text();
    EXPECT_EQ(state->source_rate, 48000u);
    EXPECT_EQ(state->formant != nullptr, c.formant);
    EXPECT_FLOAT_EQ(state->formant_shift, c.shift);
    EXPECT_EQ(state->curves.size(), c.curves ? 1u : 0u);
    ASSERT_EQ(state->notes.has_value(), c.notes);
    if (c.center > 0.0f) {
      // A pull of 1.0 takes 56.6 all the way to the nearest pitch of C major, 57.
      for (const pitch::Note& n : state->notes->notes)
        EXPECT_NEAR(midi_of(n.center.hz()), 57.0, 0.02);
    }
    if (c.drawn) {
      EXPECT_EQ(state->curves[0].note, pitch::NoteId{2});
      // No centre pull is active here; the constant curve of 40 cents alone gives 56.6 + 0.40 =
      // 57.0.
      EXPECT_NEAR(midi_of(state->notes->notes[1].center.hz()), 57.0, 0.02);  // 56.6 + 40 cents
    }
  }
  // A default context has a source rate of 0, which is refused before anything else is prepared.
  ludmark::ClipRenderContext silent;
  pcm::CancelToken token;
  EXPECT_EQ(ludmark::prepare_clip_render(silent, token).error().text(),
            "invalid input: zero source rate");
}

// The selection touches the first note only; the second keeps what was analysed.
TEST(ClipState, OnlyTheSelectionsNotesAreDerivedAgain) {
  Fixture f;
  f.project.correction.center = 1.0f;
  // The selection ends at frame 120, between note 1 (20..100) and note 2 (150..280). The result
  // still holds both notes and keeps next_id, so ids stay stable for the rest of the clip.
  auto notes = ludmark::rebuild_selection_notes(f.resolved(), f.project, *f.analysis,
                                                {0, 120 * kHop}, {}, f.cancel);
  ASSERT_TRUE(notes) << notes.error().text();
  ASSERT_EQ(notes->notes.size(), 2u);
  EXPECT_NEAR(midi_of(notes->notes[0].center.hz()), 57.0, 0.02);
  EXPECT_EQ(notes->notes[1], f.analysis->notes.notes[1]);
  EXPECT_EQ(notes->next_id, f.analysis->notes.next_id);

  // The clip's own notes are the entries when it has them.
  f.clip().notes = f.analysis->notes;
  // With note 2 removed from the clip's own sequence, the result has one note although the
  // analysis still lists two.
  f.clip().notes->notes.pop_back();
  auto own = ludmark::rebuild_selection_notes(f.resolved(), f.project, *f.analysis,
                                              {0, kFrames * kHop}, {}, f.cancel);
  ASSERT_TRUE(own) << own.error().text();
  EXPECT_EQ(own->notes.size(), 1u);

  // A gain of 13 dB is beyond the accepted range, so the weighted rebuild fails with a Correction
  // error and returns no notes.
  f.clip().note_edits.push_back(gain_edit(1, 13.0f));
  auto weighted = ludmark::rebuild_selection_notes(f.resolved(), f.project, *f.analysis,
                                                   {0, kFrames * kHop}, {true, 1.0f}, f.cancel);
  ASSERT_FALSE(weighted);
  EXPECT_EQ(weighted.error().kind(), EngineError::Kind::Correction);
}

// Without rules the key decides the targets. Long C, G, F, D and A, turned down
// by 24 dB, make C major only while the gains do not weigh: then a note sung at
// 67.6 goes to G (67); weighted, the E major of the rest takes it to G sharp (68).
TEST(ClipState, WeightedGuidesChooseTheKey) {
  Fixture f;
  f.project.tuning.rules.reset();
  f.project.correction.center = 1.0f;
  // Each pair is a length in pitch frames and a MIDI pitch. The first five add up to 160 frames
  // against 60 for the next five. At -24 dB a weight is multiplied by 10^(-24/20), about 0.063, so
  // the 60 frames of C count as about 3.8, less than the 15 of E or B.
  const std::pair<std::uint64_t, double> sung[] = {{60, 60.0}, {40, 67.0}, {20, 65.0}, {20, 62.0},
                                                   {20, 69.0}, {15, 64.0}, {15, 71.0}, {10, 68.0},
                                                   {10, 66.0}, {10, 61.0}, {5, 67.6}};
  pitch::NoteSequence& notes = f.analysis->notes;
  notes.notes.clear();
  std::uint64_t at = 0;
  // The analysed frames are rewritten along with the notes, so that both tell the same pitch. Two
  // frames are left between notes; with 225 sung frames and eleven gaps the total is 247, which
  // fits the 300 available.
  for (const auto& [length, midi] : sung) {
    notes.notes.push_back(note(notes.notes.size() + 1, at, at + length, midi));
    for (std::uint64_t k = at; k < at + length; ++k)
      f.analysis->pitch.frames[k].pitch = hz(midi_hz(midi));
    at += length + 2;
  }
  notes.next_id = notes.notes.size() + 1;
  // Ids follow the order of the table from 1, so ids 1 to 5 are the five long notes that define C
  // major.
  for (std::uint64_t id = 1; id <= 5; ++id) f.clip().note_edits.push_back(gain_edit(id, -24.0f));
  for (const auto& [weighting, expected] :
       {std::pair<ludmark::WeightingRequest, double>{{false, 1.0f}, 67.0}, {{true, 1.0f}, 68.0}}) {
    SCOPED_TRACE(weighting.active);
    auto rebuilt = ludmark::rebuild_selection_notes(f.resolved(), f.project, *f.analysis,
                                                    {0, kFrames * kHop}, weighting, f.cancel);
    ASSERT_TRUE(rebuilt) << rebuilt.error().text();
    // The last note is the one at 67.6. C major has 67 and 69, so 67 is nearest; E major has 68,
    // only 0.4 away.
    EXPECT_NEAR(midi_of(rebuilt->notes.back().center.hz()), expected, 0.02);
  }
}

TEST(ClipState, EntryWeightsAndTheirGuides) {
  const std::vector<pitch::Note> notes = {note(1, 0, 10, 60.0), note(2, 10, 30, 67.0)};
  struct Case {
    float gain_db, value;
    double first;  // weight of note 1 in pitch frames
    bool fails;
  };
  // A weight is the note's length times 10^(gain * value / 20). With 12 dB at value 0.5 the
  // exponent is 6 / 20 = 0.3; at value 0 the gain has no effect and the length of 10 stays. A gain
  // that is not a number is refused even at value 0, so edits are checked before they are used.
  const Case cases[] = {
      {0.0f, 1.0f, 10.0, false},  {-6.0f, 1.0f, 10.0 * std::pow(10.0, -0.3), false},
      {-6.0f, 0.0f, 10.0, false}, {12.0f, 0.5f, 10.0 * std::pow(10.0, 0.3), false},
      {12.5f, 1.0f, 0.0, true},   {NAN, 0.0f, 0.0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.gain_db);
    const std::vector<pitch::NoteEdit> edits = {gain_edit(1, c.gain_db)};
    auto weights = ludmark::entry_weights(notes, edits, c.value);
    if (c.fails) {
      ASSERT_FALSE(weights);
      EXPECT_EQ(weights.error().text(),
                "invalid correction setting or edit: invalid, duplicate or unordered note edit");
      continue;
    }
    ASSERT_TRUE(weights) << weights.error().text();
    ASSERT_EQ(weights->size(), 2u);
    EXPECT_NEAR((*weights)[0], c.first * kHop, 1e-6 * kHop);
    EXPECT_DOUBLE_EQ((*weights)[1], 20.0 * kHop);  // no edit: its length
    // The guides take their pitch from the note centres and pass the weights on unchanged, one
    // guide per note in the same order.
    auto guides = ludmark::guide_points_from_weights(notes, *weights, 440.0);
    ASSERT_TRUE(guides);
    ASSERT_EQ(guides->size(), 2u);
    EXPECT_NEAR((*guides)[1].midi, 67.0, 1e-4);
    EXPECT_DOUBLE_EQ((*guides)[1].weight, 20.0 * kHop);
  }
}

TEST(ClipState, TheCurveARevisionIsResoundedAlong) {
  // A revision that tunes note 2 to B (59).
  auto revision = std::make_shared<ludmark::PitchRevision>();
  Fixture f;
  revision->notes = f.analysis->notes;
  pitch::NoteEdit tune;
  tune.id = pitch::NoteId{2};
  tune.target = pitch::NoteTarget::tune(hz(midi_hz(59.0)));
  revision->edits.global.center = 1.0f;
  revision->edits.notes.push_back(tune);
  // Used as the override: the analysed notes with no edits, so its curve follows whatever source
  // it is laid over.
  ludmark::PitchRevision untouched{f.analysis->notes, {}};
  // The request's source curve sits a semitone above the analysis, so the same
  // pull toward B lands a semitone higher over it.
  std::vector<pitch::PitchPoint> above;
  for (std::uint64_t k = 0; k < kFrames; ++k) above.push_back({k * kHop, hz(midi_hz(57.6))});
  const auto request_curve = *pitch::SourcePitchCurve::create(above, 48000, kFrames * kHop);
  const pcm::AudioBuffer audio(pcm::ChannelLayout::mono(), std::vector<float>(kFrames * kHop),
                               48000);
  const pitch::RenderRequest request{std::nullopt, audio, request_curve, request_curve, 48000};

  struct Case {
    const char* name;
    bool own, override_data, linked, with_request, cancelled;
    std::string error;
    std::optional<double> at_250;  // MIDI pitch in note 2; nothing: no curve
  };
  // Edits act as shifts on the source curve. Over the analysis, note 2 moves from 56.6 to 59,
  // which is +2.4; over the request's 57.6 the same shift ends at 60. An override reads the
  // analysis even when a request is given, as the cancelled case shows, while the clip's own
  // revision can do with the request alone.
  const Case cases[] = {
      {"neither", false, false, true, true, false, "", std::nullopt},
      {"an override without a link", false, true, false, false, false,
       "invalid input: pitch revision has no original analysis", std::nullopt},
      {"an override with a cancelled read", false, true, true, true, true, "operation cancelled",
       std::nullopt},
      {"an override over the analysis", false, true, true, false, false, "", 56.6},
      {"an override over the request", false, true, true, true, false, "", 57.6},
      {"the revision over the request needs no link", true, false, false, true, false, "", 60.0},
      {"the revision without a request needs its analysis", true, false, false, false, false,
       "invalid input: pitch revision has no original analysis", std::nullopt},
      {"the revision over the analysis", true, false, true, false, false, "", 59.0},
      {"the override wins over the revision", true, true, true, false, false, "", 56.6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh fixture for each case, because a cancelled token would otherwise carry over into the
    // next one.
    Fixture g;
    ludmark::ClipRenderContext clip = g.render_context(c.linked);
    if (c.own) clip.revision_data = revision;
    if (c.cancelled) g.cancel.cancel();
    auto curve = ludmark::clip_pitch_data(clip, c.override_data ? &untouched : nullptr,
                                          c.with_request ? &request : nullptr, g.cancel);
    if (!c.error.empty()) {
      ASSERT_FALSE(curve);
      EXPECT_EQ(curve.error().text(), c.error);
      continue;
    }
    ASSERT_TRUE(curve) << curve.error().text();
    // Two layers are told apart: an error means the curve could not be made, while an empty
    // optional means that there is no revision to re-sound along.
    ASSERT_EQ(curve->has_value(), c.at_250.has_value());
    if (c.at_250) {
      // Frame 250 lies within note 2 (150..280), the only note the revision tunes.
      EXPECT_NEAR(midi_of(*(*curve)->pitch_at(250 * kHop)), *c.at_250, 0.02);
    }
  }
}

}  // namespace
