// Planning a chord-mode harmony voice over 2000 lead notes (about 6.4 minutes at
// 48 kHz) with a progression of 250 chords: targets, one melody-wide resolution,
// the voice's correction curve and its onset time map.

#include <benchmark/benchmark.h>

#include <vector>

#include "pitch/voices/voice_plan.h"
#include "pitch_test/note_tracks.h"

namespace {

constexpr std::uint32_t kRate = 48000;
constexpr std::uint64_t kHop = 768;  // source frames per 16 ms frame
constexpr std::size_t kNotes = 2000;
constexpr std::size_t kNoteFrames = 10;
constexpr std::size_t kGapFrames = 2;

struct Lead {
  // The track has to stay the first member: members are initialised in declaration order, and both
  // the curve and the notes read it.
  pitch::PitchTrack track;
  pitch::SourcePitchCurve curve;
  pitch::NoteSequence notes;
  pitch::VoiceSpec spec;

  Lead()
      : track(build()),
        curve(*pitch::SourcePitchCurve::from_track(track)),
        notes{kRate, track.source_frames, {}, 1} {
    for (std::size_t k = 0; k < kNotes; ++k) {
      // Notes start every 12 frames, repeating the pattern of build(). The second one covers
      // frames 12 to 22, which is 9,216 to 16,896 in source frames.
      const std::uint64_t first = k * (kNoteFrames + kGapFrames);
      (void)notes.insert_note(track, first * kHop, (first + kNoteFrames) * kHop, std::nullopt);
    }
    // C, F, G and A minor in turn, each over eight notes.
    const struct {
      harmony::PitchClass root;
      std::vector<std::int8_t> intervals;
      harmony::SymbolQuality quality;
    } chords[] = {{0, {0, 4, 7}, harmony::SymbolQuality::Major},
                  {5, {0, 4, 7}, harmony::SymbolQuality::Major},
                  {7, {0, 4, 7}, harmony::SymbolQuality::Major},
                  {9, {0, 3, 7}, harmony::SymbolQuality::Minor}};
    pitch::VoiceMode::Chord mode;
    mode.preferred_semitones = 4;
    // Eight notes of 12 frames are 73,728 source frames, about 1.5 s. Over the 24,000 frames of
    // the track this gives the 250 chords.
    const std::uint64_t span = 8 * (kNoteFrames + kGapFrames) * kHop;
    for (std::uint64_t start = 0; start < track.source_frames; start += span) {
      // The start is a multiple of span, so the division gives the number of the chord region, and
      // the remainder walks through the four chords.
      const auto& c = chords[(start / span) % 4];
      mode.progression.push_back(harmony::ChordRegion{
          {start, std::min(start + span, track.source_frames)},
          harmony::ChordSymbol{"", c.intervals, c.root, harmony::kNoPitchClass, c.quality}});
    }
    spec = pitch::VoiceSpec{1, {}, pitch::VoiceMode{std::move(mode)}, {}};
    spec.settings.pitch_jitter_cents = 8.0f;
    spec.settings.timing_jitter_frames = 480;
    // A fixed seed, so that repeated runs plan the same voice.
    spec.settings.seed = 5;
  }

  // Static because the constructor calls it to initialise the first member, before the rest of the
  // object exists.
  static pitch::PitchTrack build() {
    pitch_test::TrackBuilder b(kRate);
    // Eight pitches match the eight notes under a chord, so each chord region sees the same
    // melody.
    const float pitches[] = {196.0f, 220.0f, 246.9f, 261.6f, 293.7f, 329.6f, 293.7f, 246.9f};
    for (std::size_t k = 0; k < kNotes; ++k)
      b.hold(kNoteFrames, pitches[k % 8]).silence(kGapFrames);
    return b.build();
  }
};

void BM_PlanChordVoice2000Notes(benchmark::State& state) {
  // The library may call this function several times while it settles on an iteration count; the
  // static object is built just once.
  static const Lead lead;
  const pcm::CancelToken token;
  for (auto _ : state) {
    auto plan = pitch::plan_harmony_voices(lead.spec, lead.notes, lead.curve, 440.0, token);
    if (!plan) state.SkipWithError(pitch::error_text(plan.error()).c_str());
    benchmark::DoNotOptimize(plan->targets.data());
  }
  // Counts notes instead of plans, so the report also gives a rate in notes per second.
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kNotes));
}

BENCHMARK(BM_PlanChordVoice2000Notes)->Unit(benchmark::kMillisecond);

}  // namespace
