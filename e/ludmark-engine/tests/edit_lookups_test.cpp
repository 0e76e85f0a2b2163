// Finding an edit's track and clip, the project's view of a refused time-map
// change, the note key estimate and the two resynthesis methods.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "ludmark/domain/project/lookups.h"
#include "ludmark/service/render/note_key.h"
#include "ludmark/service/render/resynthesis.h"
#include "testing/signals.h"

namespace {

using ludmark::EngineError;

// Builds a track whose clips carry the track's number in their names, so two clips with the same
// id on different tracks can be told apart. The first UUID half is 1 for tracks and 2 for clips,
// which keeps the two sets of ids distinct.
ludmark::Track track(std::uint64_t id, std::vector<std::uint64_t> clips) {
  ludmark::Track t;
  t.id = ludmark::TrackId{base::Uuid{1, id}};
  for (std::uint64_t c : clips) {
    ludmark::Clip clip;
    clip.id = ludmark::ClipId{base::Uuid{2, c}};
    clip.name = "clip on " + std::to_string(id);
    t.clips.push_back(clip);
  }
  return t;
}

TEST(EditLookups, TheFirstMatchInProjectOrderAndTheMissingTexts) {
  ludmark::Project p;
  // Two ids are repeated on purpose: clip 11 sits at positions (0, 1) and (1, 1), and track 2 at
  // indexes 1 and 2. The lookups must settle on the earlier one.
  p.tracks = {track(1, {10, 11}), track(2, {12, 11}), track(2, {13})};
  const ludmark::ClipId twice{base::Uuid{2, 11}};
  auto at = ludmark::find_clip_position(p, twice);
  ASSERT_TRUE(at);
  EXPECT_EQ(*at, (std::pair<std::size_t, std::size_t>{0, 1}));
  EXPECT_EQ(*ludmark::find_track_index(p, ludmark::TrackId{base::Uuid{1, 2}}), 1u);

  auto clip = ludmark::clip_by_id(p, twice);
  ASSERT_TRUE(clip);
  (*clip)->name = "renamed";
  // The result refers to the clip inside the project, so the new name shows up there. The later
  // clip with the same id keeps its name.
  EXPECT_EQ(p.tracks[0].clips[1].name, "renamed");
  EXPECT_EQ(p.tracks[1].clips[1].name, "clip on 2");
  auto second = ludmark::track_by_id(p, ludmark::TrackId{base::Uuid{1, 2}});
  ASSERT_TRUE(second);
  // The address is compared, not the content, because both tracks with this id would look alike by
  // id. Such a pointer lasts only while the tracks vector is not reallocated.
  EXPECT_EQ(*second, &p.tracks[1]);

  // The two UUID halves fill the printed form in order: 0xab ends the third group and 0xcd ends
  // the last.
  const ludmark::ClipId no_clip{base::Uuid{0xab, 0xcd}};
  const ludmark::TrackId no_track{base::Uuid{0xab, 0xcd}};
  const std::string clip_text =
      "project object does not exist: clip ClipId(00000000-0000-00ab-0000-0000000000cd)";
  const std::string track_text =
      "project object does not exist: track TrackId(00000000-0000-00ab-0000-0000000000cd)";
  // Position lookups and object lookups must report a missing id with the same text.
  EXPECT_EQ(ludmark::find_clip_position(p, no_clip).error().text(), clip_text);
  EXPECT_EQ(ludmark::clip_by_id(p, no_clip).error().text(), clip_text);
  EXPECT_EQ(ludmark::find_track_index(p, no_track).error().text(), track_text);
  EXPECT_EQ(ludmark::track_by_id(p, no_track).error().text(), track_text);
}

TEST(EditLookups, ARefusedTimeMapChangeIsAnInvalidProject) {
  // One error carries only a kind and the other also carries the numbers of a ratio. Both must
  // become an invalid project with the library's own text after the prefix.
  for (const resample::StretchError e :
       {resample::StretchError(resample::StretchErrorKind::InvalidMarker),
        resample::StretchError::unsupported_ratio(10, 20)}) {
    const ludmark::ProjectError project = ludmark::stretch_error_to_project(e);
    EXPECT_EQ(project.kind, ludmark::ProjectError::Kind::Invalid);
    EXPECT_EQ(project.text(), "invalid project: " + resample::error_text(e));
  }
}

TEST(NoteKey, EachPitchIsSharedBetweenItsTwoNeighbouringClasses) {
  struct Case {
    double midi;
    double weight;
    std::size_t low, high;
    double to_low, to_high;
  };
  // The fraction above the lower semitone decides the split. For 60.25 with weight 4 the fraction
  // is 0.25, so class 0 gets 4 × 0.75 = 3 and class 1 gets 4 × 0.25 = 1. Below zero the pitch must
  // be rounded down: -0.5 lies between -1 and 0, which are classes 11 and 0.
  const Case cases[] = {
      {60.25, 4.0, 0, 1, 3.0, 1.0},   // a quarter above C
      {71.5, 2.0, 11, 0, 1.0, 1.0},   // B wraps onto C
      {69.0, 5.0, 9, 10, 5.0, 0.0},   // exactly A
      {-0.5, 2.0, 11, 0, 1.0, 1.0},   // below MIDI 0
      {127.75, 4.0, 7, 8, 1.0, 3.0},  // G, three quarters of the way to G sharp
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.midi);
    const ludmark::WeightedPitch one[] = {{c.midi, c.weight}};
    auto profile = ludmark::pitch_class_profile(one);
    ASSERT_TRUE(profile);
    ludmark::PitchClassProfile expected{};
    expected[c.low] += c.to_low;
    expected[c.high] += c.to_high;
    // Exact comparison of doubles works because the pitches and weights use only halves and
    // quarters, which binary floating point holds without rounding.
    EXPECT_EQ(*profile, expected);
  }
  // A pitch must be finite, and a weight must be finite and not negative.
  for (const ludmark::WeightedPitch bad :
       {ludmark::WeightedPitch{NAN, 1.0}, {60.0, -1.0}, {60.0, INFINITY}, {INFINITY, 1.0}}) {
    const ludmark::WeightedPitch one[] = {bad};
    auto refused = ludmark::pitch_class_profile(one);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind(), EngineError::Kind::Tonality);
  }
}

// A C major scale with a long tonic and dominant, at A4 = 440 and at 432.
TEST(NoteKey, TheNotesOfAScaleGiveItsKey) {
  // The same reference builds the frequencies and goes to the estimate. Notes tuned to 432 but
  // read against 440 would land about 0.32 semitones flat and spill into the neighbouring classes.
  for (double a4 : {440.0, 432.0}) {
    SCOPED_TRACE(a4);
    std::vector<ludmark::KeyEvidenceNote> notes;
    std::uint64_t at = 0;
    for (int step : {0, 2, 4, 5, 7, 9, 11, 12, 7, 0}) {
      const double midi = 60 + step;
      const auto hz = static_cast<float>(a4 * std::exp2((midi - 69.0) / 12.0));
      // Steps 0 and 12 are both the tonic, so C sounds for 3 × 36000 frames and G for 2 × 36000,
      // against 24000 for each other degree. C major and A minor share these notes, so the lengths
      // are what favour C.
      const std::uint64_t length = step % 12 == 0 || step == 7 ? 36000 : 24000;
      notes.push_back({hz, 0.9f, at, at + length});
      at += length;
    }
    auto key = ludmark::estimate_note_key(notes, a4);
    ASSERT_TRUE(key) << key.error().text();
    ASSERT_TRUE(key->key);
    EXPECT_EQ(key->key->tonic, 0);
    EXPECT_EQ(key->key->mode, tonality::melody::KeyMode::Major);
  }
}

TEST(NoteKey, TheFirstBadNoteEndsTheEstimate) {
  struct Case {
    const char* what;
    std::vector<ludmark::KeyEvidenceNote> notes;
    EngineError::Kind kind;
  };
  // In the second case the negative length comes first, yet the expected kind is that of the NaN
  // centre in the later note. A bad centre anywhere therefore takes precedence over a bad length.
  const Case cases[] = {
      {"a centre of 0 Hz",
       {{440.0f, 1.0f, 0, 10}, {0.0f, 1.0f, 10, 20}},
       EngineError::Kind::Theory},
      {"a NaN centre after a negative length",
       {{440.0f, 1.0f, 20, 10}, {NAN, 1.0f, 10, 20}},
       EngineError::Kind::Theory},
      {"a negative length", {{440.0f, 1.0f, 20, 10}}, EngineError::Kind::Tonality},
      {"a negative confidence", {{440.0f, -0.5f, 0, 10}}, EngineError::Kind::Tonality},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto refused = ludmark::estimate_note_key(c.notes, 440.0);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind(), c.kind);
  }
  auto zero = ludmark::estimate_note_key(cases[0].notes, 440.0);
  EXPECT_NE(zero.error().text().find("frequency must be positive and finite"), std::string::npos)
      << zero.error().text();
  // No notes: no evidence, no key, and no failure.
  auto none = ludmark::estimate_note_key(std::span<const ludmark::KeyEvidenceNote>{}, 440.0);
  // The outer result is a success and the inner optional is empty, so callers must test both
  // before they use a key.
  ASSERT_TRUE(none);
  EXPECT_FALSE(none->key);
}

TEST(NoteKey, NoteRecordsGiveTheirCentreConfidenceAndLength) {
  pitch::Note note{pitch::NoteId{3}, {100, 400}, *pitch::PitchHz::from_hz(261.6256f), 0.5f, {}, {}};
  const ludmark::KeyEvidenceNote e = ludmark::key_evidence_of(note);
  EXPECT_EQ(e.center_hz, 261.6256f);
  EXPECT_EQ(e.confidence, 0.5f);
  EXPECT_EQ(e.start, 100u);
  EXPECT_EQ(e.end, 400u);
  // The estimate accepts notes or ready evidence, and both forms must lead to the same result.
  const pitch::Note notes[] = {note};
  const ludmark::KeyEvidenceNote evidence[] = {e};
  auto from_notes = ludmark::estimate_note_key(notes, 440.0);
  auto from_evidence = ludmark::estimate_note_key(evidence, 440.0);
  ASSERT_TRUE(from_notes && from_evidence);
  EXPECT_EQ(*from_notes, *from_evidence);
}

// A vowel at 150 Hz with its middle raised by three semitones.
struct Vowel {
  static constexpr std::uint32_t kRate = 48000;
  static constexpr std::uint64_t kFrames = 24000;
  std::shared_ptr<const pcm::AudioBuffer> audio = std::make_shared<const pcm::AudioBuffer>(
      pcm::ChannelLayout::mono(), testing_support::vowel(kRate, kFrames, 150.0), kRate);
  std::shared_ptr<const pitch::SourcePitchCurve> source =
      std::make_shared<const pitch::SourcePitchCurve>(curve(0.0));
  pitch::SourcePitchCurve target = curve(3.0);

  static pitch::SourcePitchCurve curve(double semitones) {
    std::vector<pitch::PitchPoint> points;
    for (std::uint64_t p = 0; p < kFrames; p += 256) {
      // The first and last 1200 frames, 25 ms each, are unvoiced and get points without a pitch.
      // With a point every 256 frames, the first voiced one is at 1280 and the last at 22784.
      const bool voiced = 1200 <= p && p < kFrames - 1200;
      const bool moved = 6000 <= p && p < 18000;
      // Only points from 6000 up to 18000 use the argument: three semitones raise 150 Hz to about
      // 178.4 Hz there.
      const auto hz = static_cast<float>(150.0 * std::exp2((moved ? semitones : 0.0) / 12.0));
      points.push_back({p, voiced ? pitch::PitchHz::from_hz(hz) : std::nullopt});
    }
    return *pitch::SourcePitchCurve::create(std::move(points), kRate, kFrames);
  }
};

TEST(ResynthesisMethod, TheFlagPicksTheMethodAndItsDescriptor) {
  const ludmark::MethodDescriptor classic{0.25, 4.0, "period-splice-v1", 0, {2, 4}, false};
  const ludmark::MethodDescriptor natural{0.6, 1.85, "td-psola-v1", 0, {2, 8}, true};
  // The flag true means Classic and false means Natural. The overload taking a render mode must
  // give the same descriptors.
  EXPECT_EQ(ludmark::method_for(true)->descriptor(), classic);
  EXPECT_EQ(ludmark::method_for(false)->descriptor(), natural);
  EXPECT_EQ(ludmark::method_for(pitch::RenderMode::Classic)->descriptor(), classic);
  EXPECT_EQ(ludmark::method_for(pitch::RenderMode::Natural)->descriptor(), natural);
}

// Either method is the one renderer with its switch: the same bits as calling
// it directly in that mode, and the two modes sound different.
TEST(ResynthesisMethod, BothRenderThroughTheOneRendererDifferingInTheSwitch) {
  const Vowel v;
  const pcm::CancelToken cancel;
  auto prepared = pitch::PreparedSource::prepare(v.audio, v.source, cancel);
  ASSERT_TRUE(prepared);
  // The selection reaches 2000 frames past the raised part on both sides, so it also covers frames
  // whose target equals the source.
  const pitch::FrameSpan selection{4000, 20000};
  std::vector<pcm::AudioBuffer> outputs;
  for (const pitch::RenderMode mode : {pitch::RenderMode::Classic, pitch::RenderMode::Natural}) {
    SCOPED_TRACE(pitch::render_mode_name(mode));
    const auto method = ludmark::method_for(mode == pitch::RenderMode::Classic);
    auto via = method->render_prepared(*prepared, v.target, selection, 44100, cancel);
    auto direct = pitch::render_prepared(mode, *prepared, v.target, selection, 44100, cancel);
    ASSERT_TRUE(via && direct);
    EXPECT_EQ(via->audio, direct->audio);
    EXPECT_EQ(via->stats, direct->stats);
    // Without this check, a renderer that handed the source back untouched would still match
    // itself in the comparisons above.
    EXPECT_GT(via->stats.changed_frames, 0u);
    outputs.push_back(via->audio);

    const pitch::RenderRequest request{selection, *v.audio, *v.source, v.target, 32000};
    auto at_rate = method->render_at_rate(request, cancel);
    auto source = pitch::render_source(mode, request, cancel);
    ASSERT_TRUE(at_rate && source);
    EXPECT_EQ(at_rate->audio, source->audio);
    EXPECT_EQ(at_rate->audio.sample_rate, 32000u);
  }
  // The comparisons in the loop would hold even if the renderer ignored its mode. This one shows
  // that the mode changes the audio.
  EXPECT_NE(outputs[0], outputs[1]);

  // Errors come back as the renderer gives them.
  pcm::CancelToken cancelled;
  // The token is cancelled before either call, and both calls get the same arguments, so the
  // method must pass on the error that the renderer itself returns.
  cancelled.cancel();
  auto stopped =
      ludmark::method_for(true)->render_prepared(*prepared, v.target, selection, 0, cancelled);
  auto direct = pitch::render_prepared(pitch::RenderMode::Classic, *prepared, v.target, selection,
                                       0, cancelled);
  ASSERT_FALSE(stopped);
  ASSERT_FALSE(direct);
  EXPECT_EQ(stopped.error(), direct.error());
}

}  // namespace
