// Clip rules: the name, the eleven validation steps in order, the placement
// extents on the project clock and re-basing notes onto a new analysis.

#include "ludmark/infra/project/clip_rules.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

using ludmark::AudioAsset;
using ludmark::Clip;
using pitch::NoteId;

const std::string kDigest = "9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08";

// The id is fixed, so separate calls describe the same asset and a clip made from one validates
// against another. The defaults give two seconds: 96000 frames at 48000.
AudioAsset asset(std::uint32_t rate = 48000, std::uint64_t frames = 96000) {
  return AudioAsset{
      ludmark::AssetId{base::Uuid{1, 2}}, "/takes/lead.wav", {1234, kDigest}, rate, 1, frames};
}

pitch::Note note(std::uint64_t id, std::uint64_t start, std::uint64_t end) {
  return pitch::Note{NoteId{id}, {start, end}, *pitch::PitchHz::from_hz(220.0f), 0.9f, {}, {}};
}

// Rate and length match the default asset, which validation requires. The notes are ordered and do
// not overlap, and next_id is 9 because it must stay above the highest id in use, 8.
pitch::NoteSequence notes() {
  pitch::NoteSequence s;
  s.rate = 48000;
  s.source_frames = 96000;
  s.notes = {note(7, 1000, 20000), note(8, 24000, 40000)};
  s.next_id = 9;
  return s;
}

// Success becomes the empty string, so a single text comparison covers both the valid and the
// failing cases.
std::string failure(const std::expected<void, ludmark::ProjectError>& r) {
  return r ? std::string() : r.error().text();
}

// The project-wide settings stay at their defaults and the project runs at 48000, so an error can
// come only from the clip or the asset passed in.
std::string validated(const Clip& clip, const AudioAsset& a = asset()) {
  return failure(clip.validate(a, pitch::CorrectionParams{}, pitch::ParameterPatch{},
                               ludmark::TuningSettings{}, 48000));
}

TEST(ClipName, LengthBlanksAndControlCharacters) {
  constexpr const char* kName = "invalid project: name must contain 1 to 255 UTF-8 bytes";
  struct Case {
    std::string name;
    bool valid;
  };
  // Length is counted in bytes: 255 pass and 256 do not. A name of blanks is refused, including
  // the two-byte no-break space, and so are control characters: tab, 0x7f and the two-byte U+0085.
  // A two-byte letter is fine, while a lone 0xff can never occur in UTF-8. All refusals share one
  // text.
  const Case cases[] = {
      {std::string(255, 'a'), true},
      {std::string(256, 'a'), false},
      {"Lead take", true},
      {"", false},
      {"   ", false},
      {"\xc2\xa0", false},
      {"a\tb", false},
      {"a\x7f", false},
      {"a\xc2\x85", false},
      {"Ch\xc5\x93ur", true},
      {"\xff", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(failure(ludmark::validate_clip_name(c.name)), c.valid ? "" : kName) << c.name;
}

TEST(ClipCreate, IdentityWarpOnTheRecordingAndNothingElse) {
  const Clip clip = Clip::create(asset(), "Lead", 500);
  EXPECT_FALSE(clip.id.is_nil());
  // Two clips made from the same arguments still differ in their id, so equal content does not
  // mean equal identity.
  EXPECT_NE(clip.id, Clip::create(asset(), "Lead", 500).id);
  EXPECT_EQ(clip.asset, asset().id);
  EXPECT_EQ(clip.position, 500u);
  // The identity map covers exactly the 96000 frames of the asset; validation rejects a map of any
  // other length.
  EXPECT_EQ(clip.time_map, resample::TimeMap::identity(96000));
  EXPECT_EQ(clip.warp_transients, ludmark::TransientSource::Recording);
  EXPECT_EQ(clip.voice_warp_transients, ludmark::TransientSource::Recording);
  EXPECT_FALSE(clip.notes);
  EXPECT_TRUE(clip.note_edits.empty());
  EXPECT_EQ(validated(clip), "") << "notes absent: the empty sequence on the asset clock";
}

TEST(ClipValidate, StepsFailInOrderWithTheirTexts) {
  struct Case {
    const char* name;
    std::function<void(Clip&)> change;
    std::string text;
  };
  // Each change breaks a clip that is otherwise valid. Where a change breaks two rules, the text
  // shows which step runs first: the empty name is reported although the map is short too. A short
  // map and a nil id give the same text.
  const Case cases[] = {
      {"valid with notes", [](Clip& c) { c.notes = notes(); }, ""},
      {"bad name before a short map",
       [](Clip& c) {
         c.name = "";
         c.time_map = resample::TimeMap::identity(95999);
       },
       "invalid project: name must contain 1 to 255 UTF-8 bytes"},
      {"map one frame short", [](Clip& c) { c.time_map = resample::TimeMap::identity(95999); },
       "invalid project: clip identity or warp does not match its recording"},
      {"nil id", [](Clip& c) { c.id = {}; },
       "invalid project: clip identity or warp does not match its recording"},
      {"alignment without notes", [](Clip& c) { c.reference_alignment = pitch::SavedAlignment{}; },
       "invalid project: an applied reference needs clip notes"},
      {"notes on another clock",
       [](Clip& c) {
         c.notes = notes();
         c.notes->rate = 44100;
       },
       "invalid project: clip notes use a different source clock"},
      {"edit of an unknown note",
       [](Clip& c) {
         c.notes = notes();
         // The sequence holds notes 7 and 8 only, so an edit of note 3 has no target.
         c.note_edits = {pitch::NoteEdit{.id = NoteId{3}}};
       },
       "invalid project: invalid correction setting or edit: unknown target note"},
      {"stretch beyond four times",
       [](Clip& c) {
         // 500000 / 96000 is about 5.2, above the limit of 4. The map still covers all the source
         // frames, so the earlier length check passes.
         c.time_map = *resample::TimeMap::from_points({{0, 0}, {96000, 500000}});
       },
       "invalid project: time stretch on source frames 0..96000 exceeds the supported 1/4 to 4 "
       "times duration"},
      {"tuning region past the asset",
       [](Clip& c) {
         // Region ends are exclusive: 96000 would be the last allowed end, and 96001 is one frame
         // too far.
         c.target_regions = {harmony::TargetRegion{0, 96001, {}}};
       },
       "invalid project: local tuning rules extend past the audio asset"},
      {"overlapping tuning regions",
       [](Clip& c) {
         // The second region starts at 4000, before the first one ends at 5000.
         c.target_regions = {harmony::TargetRegion{0, 5000, {}},
                             harmony::TargetRegion{4000, 9000, {}}};
       },
       "invalid project: invalid melody targets: notes and local rules need ordered disjoint "
       "spans"},
      {"voice on another asset",
       [](Clip& c) {
         // The id is set, but the voice's asset keeps its default and so is not the asset of the
         // clip.
         pitch::VoiceSpec v;
         v.id = 1;
         c.voices = {v};
       },
       "invalid project: harmony voices need unique IDs and the same immutable audio asset as the "
       "clip"},
      {"evidence without a reference",
       [](Clip& c) {
         // Here the notes are present, so the step that asks for them passes, and the empty
         // alignment fails in a later step with a different text.
         c.notes = notes();
         c.reference_alignment = pitch::SavedAlignment{};
       },
       "invalid project: saved reference evidence does not describe this clip"},
      {"two formant edits of one note",
       [](Clip& c) {
         c.notes = notes();
         c.note_formants = {{NoteId{7}, {}}, {NoteId{7}, {}}};
       },
       "invalid project: duplicate formant edit or missing target note"},
      {"formant edit of a missing note",
       [](Clip& c) {
         c.notes = notes();
         // Note 9 is the next id to hand out, not one in use, so it counts as missing.
         c.note_formants = {{NoteId{9}, {}}};
       },
       "invalid project: duplicate formant edit or missing target note"},
  };
  for (const Case& c : cases) {
    Clip clip = Clip::create(asset(), "Lead", 0);
    c.change(clip);
    // The copy is taken after the change, so the comparison covers the validation alone: it must
    // leave the clip as it was, pass or fail.
    const Clip before = clip;
    EXPECT_EQ(validated(clip), c.text) << c.name;
    EXPECT_EQ(clip, before) << c.name;
  }

  Clip bad_formant = Clip::create(asset(), "Lead", 0);
  bad_formant.notes = notes();
  fx::FormantSettings shift;
  shift.shift_semitones = 13.0f;
  bad_formant.note_formants = {{NoteId{7}, shift}};
  // The expected text is built from the error of the settings themselves, so the test holds the
  // prefix and the passing on of the cause without repeating the fx wording.
  EXPECT_EQ(validated(bad_formant),
            "invalid project: " + fx::error_text(shift.net_shift().error()));
}

TEST(ClipPlacement, VoiceAndHarmonyExtentsOnTheProjectClock) {
  Clip clip = Clip::create(asset(44100, 44100), "Lead", 1000);
  // 44100 source frames at 44100 last one second, which is 48000 frames at the project rate: 1000
  // + 48000 = 49000. With no voices yet, the harmony extent equals this one.
  auto voice = ludmark::voice_placement_extent(clip, 44100, 48000);
  ASSERT_TRUE(voice);
  EXPECT_EQ(*voice, (resample::FrameSpan{1000, 49000}));
  EXPECT_EQ(*ludmark::harmony_placement_extent(clip, 44100, 48000), *voice);

  // Offsets count source frames: -4410 is -0.1 s or -4800 project frames, and 441 is +480. From
  // position 10000 the earliest voice starts at 5200 and the latest ends at 58000 + 480.
  pitch::VoiceSpec early;
  early.settings.offset_frames = -4410;
  pitch::VoiceSpec late;
  late.settings.offset_frames = 441;
  clip.voices = {early, late};
  clip.position = 10000;
  EXPECT_EQ(*ludmark::harmony_placement_extent(clip, 44100, 48000),
            (resample::FrameSpan{5200, 58000 + 480}));
  // 1000 - 4800 would fall before the project start, so the start is held at 0 and does not wrap
  // around.
  clip.position = 1000;
  EXPECT_EQ(ludmark::harmony_placement_extent(clip, 44100, 48000)->start, 0u);

  clip.position = UINT64_MAX - 10;
  EXPECT_EQ(ludmark::voice_placement_extent(clip, 44100, 48000).error().text(),
            "invalid project: clip placement overflows the render clock");
  // The position goes back to 0 so that the sum cannot be what overflows; converting UINT64_MAX
  // frames from 44100 to 48000 overflows by itself and has its own text.
  clip.position = 0;
  clip.time_map = *resample::TimeMap::from_points({{0, 0}, {44100, UINT64_MAX}});
  EXPECT_EQ(ludmark::voice_placement_extent(clip, 44100, 48000).error().text(),
            "invalid project: clip duration overflows the render clock");
  // An empty map gives an empty extent, even though the two shifted voices are still on the clip.
  clip.time_map = resample::TimeMap::identity(0);
  EXPECT_EQ(*ludmark::harmony_placement_extent(clip, 44100, 48000), (resample::FrameSpan{0, 0}));
}

TEST(RebaseClipNotes, KeepsEditedNotesAndTrimsTheirCurves) {
  Clip clip = Clip::create(asset(), "Lead", 0);
  clip.notes = notes();
  pitch::NoteEdit edit{.id = NoteId{7}};
  // The curve spans the whole of note 7, from its first frame to its last, 19999, since the note's
  // end is exclusive. It rises by 0.01 cents a frame up to 10000 and slightly more slowly after
  // that.
  edit.curve = {{1000, 0.0f}, {10000, 90.0f}, {19999, 180.0f}};
  clip.note_edits = {edit};

  pitch::NoteSequence dropped = notes();
  dropped.notes.erase(dropped.notes.begin());
  const Clip before = clip;
  // Note 7 carries an edit and is absent from the new notes, so re-basing refuses rather than drop
  // the edit, and the clip is left untouched.
  auto failed = ludmark::rebase_clip_notes(clip, nullptr, dropped);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().text(),
            "invalid project: reanalysis would remove edited note NoteId(7)");
  EXPECT_EQ(clip, before);

  EXPECT_TRUE(ludmark::rebase_clip_notes(clip, nullptr, notes()));
  EXPECT_EQ(clip, before);

  pitch::NoteSequence shorter = notes();
  shorter.notes[0].range = {5500, 14500};
  ASSERT_TRUE(ludmark::rebase_clip_notes(clip, nullptr, shorter));
  EXPECT_EQ(clip.notes, shorter);
  // The cut ends get interpolated points: 4500 * 0.01 = 45 cents at 5500, and 90 + 4499 * 90 /
  // 9999 = 130.495 at 14499, the last frame inside the shorter note. The inner point stays as
  // drawn.
  const std::vector<pitch::DrawnPoint> trimmed = {{5500, 45.0f}, {10000, 90.0f}, {14499, 130.495f}};
  ASSERT_EQ(clip.note_edits[0].curve.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(clip.note_edits[0].curve[i].position, trimmed[i].position);
    EXPECT_NEAR(clip.note_edits[0].curve[i].offset_cents, trimmed[i].offset_cents, 0.01);
  }

  Clip unanalysed = Clip::create(asset(), "Lead", 0);
  const pitch::NoteSequence analysis = notes();
  // This clip has no notes of its own. Storing a copy that equals the analysis would stop it from
  // following that analysis, so the notes stay absent.
  ASSERT_TRUE(ludmark::rebase_clip_notes(unanalysed, &analysis, notes()));
  EXPECT_FALSE(unanalysed.notes) << "equal to the analysis it already follows";
}

}  // namespace
