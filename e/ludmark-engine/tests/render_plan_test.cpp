// Render plans: which clips a request covers and over which range, the request
// errors, and where voice notes, reference matches and note formants fall.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <tuple>
#include <vector>

#include "ludmark/service/render/plan.h"
#include "ludmark/service/source_import.h"

namespace {

using ludmark::Clip;
using ludmark::EngineError;
using ludmark::Project;
using ludmark::RenderRequest;
using ludmark::Track;

// Each call generates a new id, so two assets made with the same arguments are still distinct to a
// clip that refers to one by id.
ludmark::AudioAsset asset_of(std::uint32_t rate, std::uint64_t frames) {
  ludmark::AudioAsset asset;
  asset.id = ludmark::AssetId::generate();
  asset.path = "/tmp/take.wav";
  asset.fingerprint = {100, std::string(64, 'a')};
  asset.sample_rate = rate;
  asset.channels = 1;
  asset.source_frames = frames;
  return asset;
}

// Two tracks ("Lead", "Backing") with one 1 s clip each at 48 kHz.
Project two_track_project() {
  Project project = *Project::create("Song", 48000);
  // The asset is added before the loop because both clips are created from it. They share this one
  // asset, and both start at position 0.
  project.assets.push_back(asset_of(48000, 48000));
  for (const char* name : {"Lead", "Backing"}) {
    Track track;
    track.id = ludmark::TrackId::generate();
    track.name = name;
    track.clips.push_back(Clip::create(project.assets[0], "Take 1", 0));
    project.tracks.push_back(std::move(track));
  }
  return project;
}

// Turning success into text as well makes a plan that should have failed show up as a readable
// mismatch, and avoids reading an error that is not there.
std::string error_of(const std::expected<ludmark::ProjectRenderPlan, EngineError>& plan) {
  return plan ? std::string("no error") : plan.error().text();
}

TEST(RenderPlan, RequestErrorsNameTheirCause) {
  Project project = two_track_project();
  // Both ids exist in the project; the request is wrong only because the clip sits on the other
  // track.
  RenderRequest foreign;
  foreign.track = project.tracks[0].id;
  foreign.clip = project.tracks[1].clips[0].id;
  RenderRequest unknown_track;
  unknown_track.track = ludmark::TrackId::generate();
  RenderRequest voice_without_clip;
  // Corrected is set, so what this request lacks is a clip for the voice to belong to.
  voice_without_clip.voice = 3;
  voice_without_clip.corrected = true;
  struct Case {
    RenderRequest request;
    std::string text;
  };
  const Case cases[] = {
      {foreign, "invalid input: selected clip does not belong to the selected track"},
      {unknown_track, "invalid input: unknown project track or clip"},
      {voice_without_clip, "invalid input: select a corrected clip and an existing harmony voice"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(error_of(ludmark::plan_harmony_render(project, c.request)), c.text);
  }

  // Both clips stay in place but are mapped to zero output frames, so the request without a range
  // has nothing to cover.
  for (Track& track : project.tracks) track.clips[0].time_map = resample::TimeMap::identity(0);
  EXPECT_EQ(error_of(ludmark::plan_harmony_render(project, {})),
            "invalid input: project render needs a nonempty output range");

  // The zero-length maps are still set, yet the message now names the asset. The missing asset is
  // thus reported ahead of the empty range, and swapping those checks would fail here.
  project.tracks[0].clips[0].asset = ludmark::AssetId::generate();
  EXPECT_EQ(error_of(ludmark::plan_harmony_render(project, {})),
            "invalid input: clip asset is absent");
}

TEST(RenderPlan, KeepsAudibleClipsOverlappingTheRange) {
  Project project = two_track_project();
  // The second clip now runs from 96000 to 144000, leaving a gap after the first ends at 48000.
  // The full range still spans both.
  project.tracks[1].clips[0].position = 96000;
  auto whole = ludmark::plan_harmony_render(project, {});
  ASSERT_TRUE(whole) << whole.error().text();
  EXPECT_EQ(whole->entries.size(), 2u);
  EXPECT_EQ(whole->output_range, (std::pair<std::uint64_t, std::uint64_t>{0, 144000}));

  RenderRequest early;
  // The range ends at 96000, exactly where the second clip starts. Ends are exclusive, so touching
  // is not overlapping and that clip is left out.
  early.range = {{0, 96000}};
  auto first = ludmark::plan_harmony_render(project, early);
  ASSERT_TRUE(first);
  ASSERT_EQ(first->entries.size(), 1u);
  // An entry points into the project's own track list. The project must outlive the plan, and
  // adding or removing tracks could leave the pointer dangling.
  EXPECT_EQ(first->entries[0].track, &project.tracks[0]);

  project.tracks[0].mute = true;
  EXPECT_EQ(ludmark::plan_harmony_render(project, {})->entries.size(), 1u);
  // Mute is lifted first, so that the solo on the other track is the sole reason for the first one
  // to drop out.
  project.tracks[0].mute = false;
  project.tracks[1].solo = true;
  auto solo = ludmark::plan_harmony_render(project, {});
  ASSERT_EQ(solo->entries.size(), 1u);
  EXPECT_EQ(solo->entries[0].track, &project.tracks[1]);
  EXPECT_EQ(solo->largest_extent_end, 144000u);  // measured before the audibility filter
}

// The result of from_hz is dereferenced unchecked, so hz has to be a pitch it accepts. Start and
// end are source frames.
pitch::Note note_at(std::uint64_t id, std::uint64_t start, std::uint64_t end, float hz) {
  return pitch::Note{pitch::NoteId{id}, {start, end}, *pitch::PitchHz::from_hz(hz), 0.9f, {}, {}};
}

TEST(RenderPlan, VoiceNotesAreShiftedClippedAtZeroAndDroppedWhenTooShort) {
  const resample::TimeMap map = resample::TimeMap::identity(48000);
  const ludmark::VoiceSpanMap spans{&map, 0.5, 48000};
  // The note spans 0 to 0.1 s in the recording. The 0.5 s of the span map and the 0.25 s offset
  // are added, giving 0.75 to 0.85. At a 440 Hz reference, 440 Hz is MIDI 69.
  const auto shifted =
      ludmark::harmony_voice_note_span(440.0, spans, 0.25, note_at(1, 0, 4800, 440.0f));
  ASSERT_TRUE(shifted);
  EXPECT_DOUBLE_EQ(shifted->start, 0.75);
  EXPECT_DOUBLE_EQ(shifted->end, 0.85);
  EXPECT_DOUBLE_EQ(shifted->midi, 69.0);

  // 0.5 minus 0.55 puts the start at -0.05, which is cut to 0. The end stays at -0.05 + 0.1 =
  // 0.05, so the note gets shorter instead of sliding right. Rounding in the sum calls for the
  // tolerance.
  const auto clipped =
      ludmark::harmony_voice_note_span(440.0, spans, -0.55, note_at(1, 0, 4800, 440.0f));
  ASSERT_TRUE(clipped);
  EXPECT_DOUBLE_EQ(clipped->start, 0.0);
  EXPECT_NEAR(clipped->end, 0.05, 1e-12);
  // 1.5 ms left after the offset: dropped.
  EXPECT_FALSE(
      ludmark::harmony_voice_note_span(440.0, spans, -0.5985, note_at(1, 0, 4800, 440.0f)));
  // This note begins where the 48000-frame map ends and lasts a single frame, about 0.02 ms.
  EXPECT_FALSE(
      ludmark::harmony_voice_note_span(440.0, spans, 0.0, note_at(1, 48000, 48001, 440.0f)));
}

TEST(RenderPlan, ReferenceMatchesWithoutAUsablePitchAreHidden) {
  // The last value, 1e-40, is positive and finite but below the smallest normal float, so a check
  // for those two properties alone would let it through.
  for (float hz : {0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN(),
                   std::numeric_limits<float>::infinity(), 1e-40f}) {
    EXPECT_FALSE(ludmark::pitch_to_midi(440.0, hz)) << hz;
  }
  const resample::TimeMap map = resample::TimeMap::identity(48000);
  const ludmark::VoiceSpanMap spans{&map, 0.0, 48000};
  pitch::NoteSequence notes;
  notes.rate = 48000;
  notes.notes = {note_at(4, 0, 4800, 220.0f)};
  pitch::ReferenceMatch match{
      pitch::MelodyObservation{4, {0, 4800}, *pitch::PitchHz::from_hz(220.0f), 1.0f}, std::nullopt,
      pitch::MatchStatus::Manual, std::nullopt, std::nullopt};
  // Without a reference the match is hidden, even though its status is Manual and its recording
  // note exists.
  EXPECT_EQ(ludmark::voice_note_window(notes, 440.0, spans, match).kind, ludmark::kHiddenMatch);
  match.reference = pitch::MelodyObservation{9, {0, 4800}, *pitch::PitchHz::from_hz(440.0f), 1.0f};
  // The reference at 440 Hz is MIDI 69; one octave down gives the 57 expected below.
  match.octave_shift = -1;
  const auto shown = ludmark::voice_note_window(notes, 440.0, spans, match);
  EXPECT_EQ(shown.kind, static_cast<std::uint8_t>(pitch::MatchStatus::Manual));
  EXPECT_FLOAT_EQ(shown.midi, 57.0f);
  EXPECT_DOUBLE_EQ(shown.end, 0.1);
  notes.notes[0].id = pitch::NoteId{5};  // the recording note is gone
  // The match still names note 4 while the sequence now holds only note 5. The lookup goes by id,
  // so having a reference is not enough to show the match.
  EXPECT_EQ(ludmark::voice_note_window(notes, 440.0, spans, match).kind, ludmark::kHiddenMatch);
}

TEST(RenderPlan, NoteFormantAddsTheGlobalShiftWithinAnOctave) {
  fx::FormantSettings global;
  global.shift_semitones = 5.0f;
  const std::vector<ludmark::NoteFormant> entries{{pitch::NoteId{2}, {10.0f, 0.5f, 1.0f}}};
  const auto span = ludmark::note_formant_lookup(global, entries, note_at(2, 100, 200, 220.0f));
  ASSERT_TRUE(span);
  // 5 from the global settings and 10 from the entry make 15, which is limited to 12.
  EXPECT_EQ(span->shift_semitones, 12.0f);
  EXPECT_EQ(span->preserve, 0.5f);
  EXPECT_EQ(span->start, 100u);
  // A note without an entry gets no result at all, although the global shift of 5 is set. The
  // caller has to handle that case itself.
  EXPECT_FALSE(ludmark::note_formant_lookup(global, entries, note_at(3, 100, 200, 220.0f)));
}

TEST(RenderPlan, CorrectionSettingsDifferOnAnyValueOrEdit) {
  const pitch::CorrectionEdits base;
  EXPECT_FALSE(ludmark::correction_settings_differ(base, base));
  pitch::CorrectionEdits nan = base;
  nan.global.leveling = std::numeric_limits<float>::quiet_NaN();
  // NaN is unequal to itself, so settings holding one count as different even from themselves. A
  // caller cannot rely on identical objects comparing equal.
  EXPECT_TRUE(ludmark::correction_settings_differ(nan, nan));
  pitch::CorrectionEdits edited = base;
  // An added note edit counts by being there, even with default contents.
  edited.notes.push_back({});
  EXPECT_TRUE(ludmark::correction_settings_differ(base, edited));
  pitch::ParameterPatch patch;
  EXPECT_FALSE(ludmark::patch_is_set(patch));
  // Zero is a value like any other here: the patch counts as set because drift is present, not
  // because it is nonzero.
  patch.drift = 0.0f;
  EXPECT_TRUE(ludmark::patch_is_set(patch));
}

}  // namespace

namespace {

// Voices over a project selection: each voice's placement is the clip's start
// moved by its offset (rescaled from 24 to 48 kHz); only the audible voices,
// or the named one, and only where they meet the bounds.
TEST(RenderPlan, SelectionVoiceOverlapsFollowPlacementsAndTheFilter) {
  ludmark::Clip clip;
  clip.position = 48000;
  // Offsets are frames at 24 kHz and double at 48 kHz: 12000 becomes 24000, and -48000 becomes
  // -96000.
  for (const auto& [id, offset, mute] :
       {std::tuple<std::uint64_t, std::int64_t, bool>{1, 12000, false},
        {2, -48000, false},
        {3, 0, true}}) {
    pitch::VoiceSpec v;
    v.id = id;
    v.settings.offset_frames = offset;
    v.settings.mix.mute = mute;
    clip.voices.push_back(v);
  }
  EXPECT_EQ(ludmark::voice_placement(48000, 12000, 24000, 48000), 72000u);
  EXPECT_EQ(ludmark::voice_placement(48000, -48000, 24000, 48000), 0u);  // stops at 0
  EXPECT_EQ(ludmark::voice_placement(48000, 1, 48000, 44100), 48001u);   // 0.91875 rounds up

  // The span of 96000 frames is used as it is, while offsets are rescaled. Voice 1 meets the
  // bounds in [72000, 100000) and voice 2 in [60000, 96000). The offsets checked below count from
  // each voice's own placement, so voice 1 gives 0 to 28000.
  const auto all = ludmark::selection_voice_overlaps(clip, {0, 96000}, std::nullopt, 60000, 100000,
                                                     24000, 48000, true);
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0].voice, 1u);  // covers [72000, 168000)
  EXPECT_EQ(all[0].start_offset, 0u);
  EXPECT_EQ(all[0].end_offset, 28000u);
  EXPECT_EQ(all[0].start, 72000u);
  EXPECT_EQ(all[1].voice, 2u);  // covers [0, 96000)
  EXPECT_EQ(all[1].start_offset, 60000u);
  EXPECT_EQ(all[1].end_offset, 96000u);

  // Named, a muted voice counts: it covers [48000, 144000).
  const auto muted =
      ludmark::selection_voice_overlaps(clip, {0, 96000}, 3, 0, 50000, 24000, 48000, true);
  ASSERT_EQ(muted.size(), 1u);
  EXPECT_EQ(muted[0].start_offset, 0u);
  EXPECT_EQ(muted[0].end_offset, 2000u);
  // Index 1 is the voice with id 2. The bounds that follow reach past the end of every voice, so
  // solo alone removes the unmuted voice 1.
  clip.voices[1].settings.mix.solo = true;
  const auto solo = ludmark::selection_voice_overlaps(clip, {0, 96000}, std::nullopt, 0, 200000,
                                                      24000, 48000, true);
  ASSERT_EQ(solo.size(), 1u);
  EXPECT_EQ(solo[0].voice, 2u);
  // With the last argument false the result is empty, although the soloed voice lies within these
  // same bounds.
  EXPECT_TRUE(ludmark::selection_voice_overlaps(clip, {0, 96000}, std::nullopt, 0, 200000, 24000,
                                                48000, false)
                  .empty());
  // These bounds begin after the latest voice end, 168000, so there is nothing to overlap.
  EXPECT_TRUE(ludmark::selection_voice_overlaps(clip, {0, 96000}, std::nullopt, 300000, 400000,
                                                24000, 48000, true)
                  .empty());
}

TEST(RenderPlan, WindowsScoresAndAutomationSegments) {
  // An empty window that touches its neighbour and a gap before the next are both accepted, and
  // the list comes back unchanged.
  const std::vector<std::pair<std::uint64_t, std::uint64_t>> windows{{0, 10}, {10, 10}, {20, 30}};
  EXPECT_EQ(ludmark::check_ordered_windows(windows), windows);

  struct Scored {
    int id;
    float score;
  };
  // The limit is strict: 0.5 itself goes and 0.49 stays. NaN goes too, because it does not compare
  // as below anything. The kept items remain in their order.
  const std::vector<Scored> items{{1, 0.2f}, {2, 0.5f}, {3, NAN}, {4, 0.49f}};
  const auto kept = ludmark::filter_below_threshold(std::span<const Scored>(items), 0.5f);
  ASSERT_EQ(kept.size(), 2u);
  EXPECT_EQ(kept[0].id, 1);
  EXPECT_EQ(kept[1].id, 4);

  const std::vector<ludmark::AutomationEntry> a{{0, 10, {1.0f, 0.0f, 0.5f}},
                                                {10, 20, {2.0f, 0.0f, 0.5f}}};
  std::vector<ludmark::AutomationEntry> b = a;
  EXPECT_TRUE(ludmark::automation_segments_equal(a, b));
  b[1].values[2] = 0.25f;
  EXPECT_FALSE(ludmark::automation_segments_equal(a, b));
  // Starting again from `a` undoes the previous change, so each check sees one difference: a
  // value, a segment's end, or the number of segments.
  b = a;
  b[1].end = 21;
  EXPECT_FALSE(ludmark::automation_segments_equal(a, b));
  b = a;
  // What remains matches the start of `a` exactly, so comparing just the shared segments would
  // wrongly call the lists equal.
  b.pop_back();
  EXPECT_FALSE(ludmark::automation_segments_equal(a, b));
  std::vector<ludmark::AutomationEntry> nan = a;
  nan[0].values[0] = NAN;
  // A list with a NaN is not equal even to itself, in line with how correction settings compare
  // above.
  EXPECT_FALSE(ludmark::automation_segments_equal(nan, nan));
}

}  // namespace
