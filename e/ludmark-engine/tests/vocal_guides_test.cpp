// The rules that check a clip's analysis, reference, saved evidence and harmony
// voices against it, the note edits a saved alignment adds, and a voice's timing
// warp.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "ludmark/domain/vocal/guides.h"

namespace {

using ludmark::AnalysisResult;
using ludmark::AudioAsset;
using ludmark::ManualMatch;
using ludmark::ReferenceSource;
using ludmark::ReferenceTrack;
using pitch::NoteId;

// The tests lean on the look of this value: it starts with 9, so writing 0 over its first
// character makes a different digest, and it holds letters, so upper-casing changes it.
const std::string kDigest = "9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08";

// A mono take of two seconds, 96000 frames at 48000 Hz. notes() uses the same rate and length, so
// the two agree until a test changes one of them.
AudioAsset asset() {
  return AudioAsset{
      ludmark::AssetId{base::Uuid{1, 2}}, "/takes/lead.wav", {1234, kDigest}, 48000, 1, 96000};
}

// The result of from_hz is dereferenced unchecked, so hz has to be a pitch it accepts.
pitch::Note note(std::uint64_t id, std::uint64_t start, std::uint64_t end, float hz = 220.0f) {
  return pitch::Note{NoteId{id}, {start, end}, *pitch::PitchHz::from_hz(hz), 0.9f, {}, {}};
}

// The notes are in time order with gaps between them (20000 to 24000, 40000 to 48000), and next_id
// lies above the highest ID in use. Tests that want a broken sequence start from this one and
// spoil a single value.
pitch::NoteSequence notes() {
  pitch::NoteSequence s;
  s.rate = 48000;
  s.source_frames = 96000;
  s.notes = {note(1, 1000, 20000), note(2, 24000, 40000), note(3, 48000, 90000)};
  s.next_id = 4;
  return s;
}

// Success becomes the empty string, so one comparison checks both whether a rule failed and which
// message it gave.
std::string failure(const std::expected<void, ludmark::ProjectError>& r) {
  return r ? std::string() : r.error().text();
}

TEST(AssetIdentity, FingerprintAndGeometryRules) {
  EXPECT_TRUE((ludmark::AssetFingerprint{1, kDigest}.is_valid()));
  std::string upper = kDigest;
  // The cast to unsigned char is needed because toupper is undefined for negative values, which a
  // plain char may hold.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_FALSE((ludmark::AssetFingerprint{1, upper}.is_valid()));
  EXPECT_FALSE((ludmark::AssetFingerprint{0, kDigest}.is_valid()));

  struct Case {
    std::uint32_t rate;
    std::uint8_t channels;
    std::uint64_t frames;
    const char* path;
    bool valid;
  };
  // The first two rows sit exactly on the accepted rate limits, 8000 and 192000. The other rows
  // break one rule apiece, such as 7999 just below the lower limit, so a wrong result points at
  // that rule.
  const Case cases[] = {
      {8000, 2, 1, "/a.wav", true},   {192000, 2, 1, "/a.wav", true},
      {7999, 2, 1, "/a.wav", false},  {192001, 1, 1, "/a.wav", false},
      {48000, 0, 1, "/a.wav", false}, {48000, 3, 1, "/a.wav", false},
      {48000, 1, 0, "/a.wav", false}, {48000, 1, 1, "takes/a.wav", false},
  };
  for (const Case& c : cases) {
    AudioAsset a = asset();
    a.sample_rate = c.rate;
    a.channels = c.channels;
    a.source_frames = c.frames;
    a.path = c.path;
    // The channel count is an 8-bit integer, which a stream would print as a character; int()
    // makes it readable in the failure message.
    EXPECT_EQ(
        failure(a.validate()),
        c.valid ? "" : "invalid project: invalid audio asset identity, path or sample geometry")
        << c.rate << " " << int(c.channels) << " " << c.frames << " " << c.path;
  }
}

TEST(AssetIdentity, AnalysisMustDescribeItsAsset) {
  AnalysisResult analysis;
  analysis.asset = asset().id;
  analysis.fingerprint = asset().fingerprint;
  analysis.pitch.source_rate = 48000;
  analysis.pitch.analysis_rate = 16000;
  analysis.pitch.analysis_hop = 256;
  analysis.pitch.source_frames = 96000;
  // One frame is enough for the matching row to pass, although 96000 frames at 48000 Hz are 32000
  // at 16000 Hz, or 125 hops of 256. The frame count is thus not held against the source length
  // here.
  analysis.pitch.frames.resize(1);
  analysis.notes = notes();
  constexpr const char* kMismatch =
      "invalid project: analysis does not match the original audio asset";
  struct Case {
    const char* name;
    std::function<void(AnalysisResult&)> change;
    std::string text;
  };
  // The kMismatch rows disagree with the asset on identity, digest, rate or length. The last two
  // rows agree on all of these, so the error comes from the track or the notes themselves: the
  // second note then starts at 15000, before the first one ends at 20000.
  const Case cases[] = {
      {"matching", [](AnalysisResult&) {}, ""},
      {"other asset", [](AnalysisResult& a) { a.asset.uuid.low = 9; }, kMismatch},
      {"other digest", [](AnalysisResult& a) { a.fingerprint.sha256[0] = '0'; }, kMismatch},
      {"notes at another rate", [](AnalysisResult& a) { a.notes.rate = 44100; }, kMismatch},
      {"pitch of another length", [](AnalysisResult& a) { a.pitch.source_frames = 95999; },
       kMismatch},
      {"broken track", [](AnalysisResult& a) { a.pitch.analysis_hop = 0; },
       "invalid project: invalid pitch analysis input: invalid pitch track geometry"},
      {"overlapping notes", [](AnalysisResult& a) { a.notes.notes[1].range.start = 15000; },
       "invalid project: vocal notes overlap"},
  };
  for (const Case& c : cases) {
    AnalysisResult a = analysis;
    c.change(a);
    EXPECT_EQ(failure(a.validate_for(asset())), c.text) << c.name;
  }
}

TEST(ReferenceRules, SettingsMidiSourceAndManualMatches) {
  constexpr const char* kManual =
      "invalid project: manual match needs unique, existing source and reference note identities";
  constexpr const char* kMidi =
      "invalid project: MIDI reference needs an absolute path and an immutable byte identity";
  struct Case {
    const char* name;
    std::function<void(ReferenceTrack&)> change;
    std::string text;
  };
  const Case cases[] = {
      {"vocal, no manual matches", [](ReferenceTrack&) {}, ""},
      {"bad settings, relative MIDI path too",
       [](ReferenceTrack& r) {
         // Both the settings and the MIDI path are wrong in this row. The settings message is
         // expected, which fixes the order of the checks.
         r.settings.band_notes = 0;
         r.source.kind = ReferenceSource::Midi{"song.mid", std::nullopt, {1, kDigest}};
       },
       "invalid project: invalid reference alignment: strength or confidence outside 0..=1, or "
       "invalid DTW limits"},
      {"relative MIDI path",
       [](ReferenceTrack& r) {
         r.source.kind = ReferenceSource::Midi{"song.mid", std::nullopt, {1, kDigest}};
       },
       kMidi},
      {"MIDI without bytes",
       [](ReferenceTrack& r) {
         r.source.kind = ReferenceSource::Midi{"/song.mid", 1, {0, kDigest}};
       },
       kMidi},
      {"both references absent",
       [](ReferenceTrack& r) {
         // Two matches without a reference do not count as the same reference used twice, unlike
         // the pair that shares 7 in the last row.
         r.manual = {{1, std::nullopt}, {2, std::nullopt}};
       },
       ""},
      {"one source twice",
       [](ReferenceTrack& r) {
         r.manual = {{1, 7}, {1, 8}};
       },
       kManual},
      {"source not in the clip",
       [](ReferenceTrack& r) {
         // The clip holds notes 1 to 3, so source 9 does not exist.
         r.manual = {{9, 7}};
       },
       kManual},
      {"reference 0",
       [](ReferenceTrack& r) {
         r.manual = {{1, 0}};
       },
       kManual},
      {"one reference twice",
       [](ReferenceTrack& r) {
         r.manual = {{1, 7}, {2, 7}};
       },
       kManual},
  };
  for (const Case& c : cases) {
    ReferenceTrack r;
    // The default settings with a vocal source are valid, as the first row shows, so a failure in
    // a later row comes from its own change.
    r.source.kind = ReferenceSource::Vocal{ludmark::AssetId{base::Uuid{5, 5}}};
    c.change(r);
    EXPECT_EQ(failure(r.validate(notes())), c.text) << c.name;
  }
}

TEST(ReferenceRules, SavedEvidenceMustMatchSettingsAndClock) {
  constexpr const char* kEvidence =
      "invalid project: saved reference evidence does not describe this clip";
  ReferenceTrack reference;
  reference.settings.pitch_strength = 0.6f;
  pitch::SavedAlignment saved;
  saved.source_rate = 48000;
  saved.source_frames = 96000;
  // The evidence carries the settings it was computed with. They must equal the reference's
  // current ones, so 0.5 against 0.6 in pitch strength is enough to reject it.
  saved.config = reference.settings;
  pitch::SavedAlignment older = saved;
  older.config.pitch_strength = 0.5f;
  pitch::SavedAlignment shorter = saved;
  shorter.source_frames = 95000;
  ReferenceTrack broken = reference;
  // The settings still equal those in the evidence; what is wrong is the match for note 9, which
  // the clip lacks. The last expectation uses this to tell a bad reference from stale evidence.
  broken.manual = {{9, std::nullopt}};

  EXPECT_EQ(failure(ludmark::validate_saved_alignment(std::nullopt, std::nullopt, notes())), "");
  // A reference with no saved alignment is fine, but the reverse, evidence without a reference, is
  // rejected below.
  EXPECT_EQ(failure(ludmark::validate_saved_alignment(reference, std::nullopt, notes())), "");
  EXPECT_EQ(failure(ludmark::validate_saved_alignment(reference, saved, notes())), "");
  EXPECT_EQ(failure(ludmark::validate_saved_alignment(std::nullopt, saved, notes())), kEvidence);
  EXPECT_EQ(failure(ludmark::validate_saved_alignment(reference, older, notes())), kEvidence);
  EXPECT_EQ(failure(ludmark::validate_saved_alignment(reference, shorter, notes())), kEvidence);
  EXPECT_NE(failure(ludmark::validate_saved_alignment(broken, saved, notes())), kEvidence);
}

TEST(HarmonyVoiceRules, IdentityFirstThenLimitsThenGuides) {
  constexpr const char* kVoices =
      "invalid project: harmony voices need unique IDs and the same immutable audio asset as the "
      "clip";
  auto voice = [](std::uint64_t id) {
    pitch::VoiceSpec v;
    v.id = id;
    v.asset = asset().id.uuid;
    return v;
  };
  pitch::VoiceSpec bad_limits = voice(2);
  bad_limits.settings.fine_cents = 500.0f;
  // Breaks the asset rule and the limits together. Expecting kVoices for it proves that identity
  // is checked before the limits.
  pitch::VoiceSpec elsewhere_and_bad = bad_limits;
  elsewhere_and_bad.asset = base::Uuid{7, 7};
  pitch::VoiceSpec guide_past = voice(3);
  // The guide ends one frame beyond the 96000 of the asset. The next voice ends at exactly 96000
  // and is accepted, so a range end may equal the length.
  guide_past.mode.rule = pitch::VoiceMode::Midi{{{{1000, 96001}, 60}}};
  pitch::VoiceSpec guide_inside = voice(4);
  guide_inside.mode.rule = pitch::VoiceMode::Midi{{{{1000, 96000}, 60}}};

  using Voices = std::vector<pitch::VoiceSpec>;
  EXPECT_EQ(failure(ludmark::validate_harmony_voices(Voices{voice(1), guide_inside}, asset())), "");
  EXPECT_EQ(failure(ludmark::validate_harmony_voices(Voices{elsewhere_and_bad}, asset())), kVoices);
  EXPECT_EQ(failure(ludmark::validate_harmony_voices(Voices{voice(1), voice(1)}, asset())),
            kVoices);
  // The expected text is taken from the voice's own validation, so this test follows that wording.
  // The assertion makes sure there is an error to read.
  auto own = bad_limits.validate();
  ASSERT_FALSE(own);
  EXPECT_EQ(failure(ludmark::validate_harmony_voices(Voices{bad_limits}, asset())),
            "invalid project: " + pitch::error_text(own.error()));
  EXPECT_EQ(failure(ludmark::validate_harmony_voices(Voices{guide_past}, asset())),
            "invalid project: harmony guide extends past the source audio");
}

TEST(EffectiveNoteEdits, SavedAlignmentAddsTargetsOnlyToUnchangedNotes) {
  const pitch::NoteSequence lead = notes();
  // Copies the note's range, centre and confidence into the recorded side, so the match describes
  // the note as it is now and counts as unchanged.
  auto match = [&](const pitch::Note& n, float reference_hz) {
    return pitch::ReferenceMatch{
        {n.id.value, n.range, n.center, n.confidence},
        pitch::MelodyObservation{n.id.value, n.range, *pitch::PitchHz::from_hz(reference_hz), 1.0f},
        pitch::MatchStatus::Manual,
        std::nullopt,
        std::int16_t{0}};
  };
  pitch::SavedAlignment saved;
  saved.config.pitch_strength = 1.0f;
  saved.matches = {match(lead.notes[0], 233.08f), match(lead.notes[1], 246.94f),
                   match(lead.notes[2], 261.63f)};
  saved.matches[2].recording.span.start += 1;  // the note moved since the alignment

  pitch::NoteEdit kept;  // a target of its own stays
  kept.id = NoteId{2};
  kept.target = pitch::NoteTarget::keep();
  pitch::NoteEdit open;  // no target yet, its own centre override stays
  open.id = NoteId{1};
  open.parameters.center = 0.25f;
  // Stored out of note order, 2 before 1, to show that the result keeps the stored order: edits[0]
  // is note 2 and edits[1] is note 1.
  const std::vector<pitch::NoteEdit> stored = {kept, open};

  auto none = ludmark::effective_note_edits(std::nullopt, lead, stored);
  EXPECT_EQ(none, stored);
  pitch::SavedAlignment zero = saved;
  // At zero strength the matches have nothing to add, so the stored edits come back as they were,
  // the same as with no alignment.
  zero.config.pitch_strength = 0.0f;
  EXPECT_EQ(ludmark::effective_note_edits(zero, lead, stored), stored);

  auto edits = ludmark::effective_note_edits(saved, lead, stored);
  ASSERT_EQ(edits.size(), 2u);  // note 3 moved: nothing added for it
  EXPECT_EQ(edits[0], kept);
  EXPECT_EQ(edits[1].target, pitch::NoteTarget::tune(*pitch::PitchHz::from_hz(233.08f)));
  EXPECT_EQ(edits[1].parameters.center, 0.25f);

  // With nothing stored, new edits follow note order. Note 2 now gets the reference pitch that its
  // own target kept out above, and its centre is 1.0 where the stored edit for note 1 kept 0.25.
  auto without_stored = ludmark::effective_note_edits(saved, lead, {});
  ASSERT_EQ(without_stored.size(), 2u);
  EXPECT_EQ(without_stored[0].id, NoteId{1});
  EXPECT_EQ(without_stored[1].id, NoteId{2});
  EXPECT_EQ(without_stored[1].parameters.center, 1.0f);
  EXPECT_EQ(without_stored[1].target, pitch::NoteTarget::tune(*pitch::PitchHz::from_hz(246.94f)));
  EXPECT_TRUE(without_stored[1].curve.empty());
}

TEST(HarmonyTimingMap, IdentityWithoutJitterAndBoundedShifts) {
  pitch::VoiceSpec voice;
  voice.id = 3;
  voice.settings.seed = 11;
  pcm::CancelToken cancel;
  pitch::NoteSequence lead = notes();
  // The new note goes in front to keep the starts ascending, which moves the former first note to
  // index 1.
  lead.notes.insert(lead.notes.begin(), note(9, 0, 500));
  lead.notes[1].id = NoteId{10};

  auto identity = ludmark::harmony_timing_map(voice, lead, 96000, cancel);
  ASSERT_TRUE(identity);
  EXPECT_EQ(*identity, resample::TimeMap::identity(96000));

  // More than the whole clip, so the limit set by neighbouring notes has to hold the shifts back,
  // not this setting.
  voice.settings.timing_jitter_frames = 100000;
  auto map = ludmark::harmony_timing_map(voice, lead, 96000, cancel);
  ASSERT_TRUE(map);
  const auto markers = map->markers();
  ASSERT_EQ(markers.size(), 5u);  // (0,0), three moved starts, the end; the note at 0 stays
  std::uint64_t previous = 0;
  // Skips the first and last markers, which are the fixed ends of the map.
  for (std::size_t i = 1; i + 1 < markers.size(); ++i) {
    const std::uint64_t s = markers[i].source;
    const std::uint64_t next = i + 2 < markers.size() ? markers[i + 1].source : 96000;
    // A start may move by a quarter of the smaller gap beside it. For starts at 1000, 24000 and
    // 48000 that is 250, 5750 and 6000 frames. Two neighbours together use at most half of the gap
    // between them, so they cannot cross.
    const std::uint64_t room = std::min(s - previous, next - s) / 4;
    // Both sides become signed before subtracting, because a start moved earlier would wrap around
    // in unsigned arithmetic.
    const auto shift = static_cast<std::int64_t>(markers[i].render) - static_cast<std::int64_t>(s);
    EXPECT_LE(static_cast<std::uint64_t>(std::abs(shift)), room) << s;
    // Gaps are measured between original positions, so the moved position is not carried forward.
    previous = s;
  }
  // Comes last because the calls above share this token. A cancelled run returns an error, not a
  // partial map.
  cancel.cancel();
  auto cancelled = ludmark::harmony_timing_map(voice, lead, 96000, cancel);
  ASSERT_FALSE(cancelled);
  EXPECT_EQ(pitch::error_text(cancelled.error()), "harmony cancelled");
}

}  // namespace
