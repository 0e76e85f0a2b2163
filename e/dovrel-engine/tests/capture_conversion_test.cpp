#include "dovrel/service/capture_conversion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <string>
#include <vector>

#include "codec/wav_export.h"
#include "dovrel/domain/notation.h"
#include "dovrel/service/analysis_pipeline.h"
#include "dovrel/service/midi_file.h"
#include "midi/smf_reader.h"
#include "testing/temp_dir.h"

namespace dovrel {
namespace {

namespace fs = std::filesystem;

TEST(CaptureConversion, KeyboardStemNames) {
  const std::pair<const char*, bool> cases[] = {
      {"/s/Piano_Left.wav", true}, {"/s/piano.wav", true},        {"KEYBOARD.flac", true},
      {"keyboard_2.wav", true},    {"/s/Grand Piano.wav", false}, {"/s/keys.wav", false},
      {"pianos.wav", false},       {"/s/drums.wav", false},
  };
  for (auto [path, stem] : cases) EXPECT_EQ(is_keyboard_stem_name(path), stem) << path;
}

TEST(CaptureConversion, HostGrid) {
  struct Case {
    double bpm;
    std::uint16_t num, den;
    float expected_bpm;
    std::uint8_t beats, unit;
  };
  const Case cases[] = {{100, 7, 5, 100, 7, 4},   {120, 0, 4, 120, 1, 4}, {120, 20, 8, 120, 16, 8},
                        {NAN, 3, 16, 120, 3, 16}, {400, 4, 2, 300, 4, 2}, {10, 4, 3, 24, 4, 4}};
  for (const Case& c : cases) {
    const Clock clock = host_clock(c.bpm, c.num, c.den);
    EXPECT_NEAR(clock.bpm_at(0), c.expected_bpm, 0.01) << c.bpm;
    EXPECT_EQ(clock.meters()[0].beats, c.beats) << c.num;
    EXPECT_EQ(clock.meters()[0].unit, c.unit) << c.den;
  }
}

TEST(CaptureConversion, MidiTakeOntoTheHostClock) {
  MidiTake take;
  take.notes = {{0.0, 0.01, 60, 0}, {1.0, 2.0, 59, 200}, {2.0, 1.0, 15, 90}, {-3.0, NAN, 100, 90}};
  auto p = project_from_captured_midi(take, 60, std::string(kCapturedMidiTitle));
  ASSERT_TRUE(p) << p.error();
  ASSERT_EQ(p->notes.size(), 4u);
  EXPECT_EQ(p->title, "Captured MIDI Keys");
  const Note* short_note = p->note_by_id(1);
  EXPECT_EQ(short_note->end - short_note->start, 60u);
  EXPECT_EQ(short_note->velocity, 1);
  EXPECT_EQ(short_note->hand, Hand::Right);
  const Note* long_note = p->note_by_id(2);
  EXPECT_EQ(long_note->start, 960u);
  EXPECT_EQ(long_note->end - long_note->start, 1920u);
  EXPECT_EQ(long_note->velocity, 127);
  EXPECT_EQ(long_note->hand, Hand::Left);
  EXPECT_EQ(p->note_by_id(3)->pitch, 21);
  EXPECT_EQ(p->note_by_id(4)->start, 0u);
  EXPECT_EQ(p->end_tick, 3840u);
  EXPECT_TRUE(p->validate());

  MidiTake one;
  one.notes = {{0.0, 1.0, 60, 90}};
  EXPECT_EQ(project_from_captured_midi(one, 60, "T")->end_tick, 3840u);
  EXPECT_EQ(project_from_captured_midi(MidiTake{}, 60, "T").error(), kNoMidiCapturedText);
}

// A project at 120 BPM: a note 1.000–1.010 s and a chord 1–2 s.
Project analysed(std::string title) {
  Project p(std::move(title));
  p.push_note({0, 1920, 1939, 64, 90, Hand::Right, 0.7f});
  p.chords = {{1920, 3840, "C", 0.6f}};
  p.normalize();
  return p;
}

struct FakeAnalysis {
  int plain = 0, backed = 0;
  std::optional<Track> backing, guitar;
  ConversionAnalysis analysis() {
    ConversionAnalysis a;
    a.recording = [this](const Track&, std::string title, const AnalysisOptions& o,
                         const pcm::CancelToken&, AnalysisProgress&) {
      ++plain;
      EXPECT_GE(o.sensitivity, 0.1f);
      EXPECT_LE(o.sensitivity, 0.95f);
      return std::expected<Project, std::string>(analysed(std::move(title)));
    };
    a.with_backing = [this](const Track&, const Track& b, const std::optional<Track>& g,
                            std::string title, const AnalysisOptions&, const pcm::CancelToken&,
                            AnalysisProgress&) {
      ++backed;
      backing = b;
      guitar = g;
      return std::expected<Project, std::string>(analysed(std::move(title)));
    };
    return a;
  }
};

void write_tone(const fs::path& path, double seconds, std::uint32_t rate, float level = 0.25f) {
  std::vector<float> x(static_cast<std::size_t>(seconds * rate));
  for (std::size_t i = 0; i < x.size(); ++i) {
    x[i] = level * static_cast<float>(std::sin(2.0 * M_PI * 220.0 * i / rate));
  }
  ASSERT_TRUE(codec::write_wav_export(path, pcm::AudioBuffer(pcm::ChannelLayout::mono(), x, rate)));
}

TEST(CaptureConversion, StemSiblingsBecomeTheAccompaniment) {
  testing_support::TempDir dir;
  write_tone(dir / "Piano_Left.wav", 6.0, 48000);
  write_tone(dir / "drums.wav", 6.0, 48000);
  write_tone(dir / "bass.wav", 3.0, 48000);       // 3 s shorter
  write_tone(dir / "vocals.wav", 6.0, 44100);     // another rate
  write_tone(dir / "unrelated.wav", 6.0, 48000);  // not a sibling name
  pcm::CancelToken cancel;
  std::atomic<std::uint64_t> changes{0};
  vst3::JobProgress progress(changes);
  FakeAnalysis fake;
  auto p = project_from_audio_file(dir / "Piano_Left.wav", 60, 0.5f, std::nullopt, cancel, progress,
                                   fake.analysis());
  ASSERT_TRUE(p) << p.error();
  EXPECT_EQ(fake.backed, 1);
  EXPECT_EQ(fake.plain, 0);
  EXPECT_FALSE(fake.guitar.has_value());
  ASSERT_TRUE(fake.backing);
  EXPECT_EQ(fake.backing->audio().frames(), 6u * 48000);
  EXPECT_EQ(p->title, "Piano_Left");

  const auto along = gather_accompaniment(dir / "Piano_Left.wav",
                                          load_audio_track(dir / "Piano_Left.wav")->audio());
  ASSERT_TRUE(along);
  EXPECT_EQ(along->used, std::vector<std::string>{"drums.wav"});

  fs::remove(dir / "drums.wav");
  FakeAnalysis alone;
  ASSERT_TRUE(project_from_audio_file(dir / "Piano_Left.wav", 60, 0.5f, std::nullopt, cancel,
                                      progress, alone.analysis()));
  EXPECT_EQ(alone.plain, 1);
  EXPECT_EQ(alone.backed, 0);
}

TEST(CaptureConversion, HandedOverStemTempo) {
  testing_support::TempDir dir;
  write_tone(dir / "Song.wav", 2.0, 48000);
  pcm::CancelToken cancel;
  std::atomic<std::uint64_t> changes{0};
  vst3::JobProgress progress(changes);
  FakeAnalysis fake;
  auto kept = project_from_audio_file(dir / "Song.wav", 60, 0.5f, 300.5f, cancel, progress,
                                      fake.analysis());
  ASSERT_TRUE(kept) << kept.error();
  EXPECT_EQ(kept->title, "Song");
  EXPECT_EQ(kept->clock, analysed("x").clock);
  auto retimed =
      project_from_audio_file(dir / "Song.wav", 60, 0.5f, 96.0f, cancel, progress, fake.analysis());
  ASSERT_TRUE(retimed);
  EXPECT_NEAR(retimed->clock.bpm_at(0), 96.0f, 0.01f);
  const Chord& c = retimed->chords.at(0);
  EXPECT_NEAR(retimed->clock.seconds_at_tick(c.start), 1.0, 1e-3);
  EXPECT_NEAR(retimed->clock.seconds_at_tick(c.end), 2.0, 1e-3);
  const Note& n = retimed->notes.at(0);
  EXPECT_EQ(n.end - n.start, 60u);  // shortened below 60 ticks by the slower grid
  EXPECT_EQ(retimed->end_tick, n.end);
  EXPECT_FALSE(project_from_audio_file(dir / "missing.wav", 60, 0.5f, std::nullopt, cancel,
                                       progress, fake.analysis()));
}

TEST(CaptureConversion, CapturedAudioTake) {
  pcm::CancelToken cancel;
  std::atomic<std::uint64_t> changes{0};
  vst3::JobProgress progress(changes);
  FakeAnalysis fake;
  EXPECT_EQ(
      project_from_captured_audio(AudioTake{}, 60, 0.5f, cancel, progress, fake.analysis()).error(),
      kNoAudioCapturedText);
  AudioTake take{std::vector<float>(4800, 0.1f), 48000, 100.0, 7, 5};
  auto p = project_from_captured_audio(take, 60, 7.0f, cancel, progress, fake.analysis());
  ASSERT_TRUE(p) << p.error();
  EXPECT_EQ(p->title, "Captured Keys Take");
  EXPECT_EQ(p->clock.meters()[0].beats, 7);
  EXPECT_EQ(p->clock.meters()[0].unit, 4);
  EXPECT_NEAR(p->clock.bpm_at(0), 100.0f, 0.01f);
}

// A captured take's notes keep their times from the take's first sample through the
// analysis clock, the host's clock and the MIDI export's tempo map: the exported file
// sounds each note where it was played (within a tick), whatever the two tempos.
TEST(CaptureConversion, CapturedNotesKeepTheirTimesInTheMidiExport) {
  const double played[] = {0.5, 1.023, 2.718, 7.25};
  for (const double host_bpm : {100.0, 120.0, 137.5}) {
    ConversionAnalysis a;
    a.recording = [&](const Track&, std::string title, const AnalysisOptions&,
                      const pcm::CancelToken&, AnalysisProgress&) {
      Project p(std::move(title));
      p.clock = Clock::with_tempo(91.3f, 4, 4);
      for (std::size_t i = 0; i < std::size(played); ++i) {
        const std::uint64_t start = p.clock.tick_at_seconds(played[i]);
        p.push_note({0, start, start + 240, static_cast<std::uint8_t>(60 + i), 90, Hand::Right,
                     std::nullopt});
      }
      p.end_tick = p.clock.tick_at_seconds(8.0);
      p.normalize();
      return std::expected<Project, std::string>(std::move(p));
    };
    pcm::CancelToken cancel;
    std::atomic<std::uint64_t> changes{0};
    vst3::JobProgress progress(changes);
    AudioTake take{std::vector<float>(8 * 48000, 0.1f), 48000, host_bpm, 4, 4};
    auto project = project_from_captured_audio(take, 60, 0.5f, cancel, progress, a);
    ASSERT_TRUE(project) << project.error();
    auto bytes = export_midi(*project, 0);
    ASSERT_TRUE(bytes) << bytes.error();
    auto file = midi::parse_smf(*bytes);
    ASSERT_TRUE(file) << file.error();
    std::vector<double> starts;
    for (const midi::ImportedTrack& t : file->tracks)
      for (const midi::SmfNote& n : t.notes)
        starts.push_back(file->tempo_map.seconds_at_tick(n.start));
    std::sort(starts.begin(), starts.end());
    ASSERT_EQ(starts.size(), std::size(played)) << host_bpm;
    const double tick_s = 60.0 / host_bpm / project->clock.ppq();
    for (std::size_t i = 0; i < starts.size(); ++i)
      EXPECT_NEAR(starts[i], played[i], 1.5 * tick_s + 60.0 / 91.3 / 480.0) << host_bpm << " " << i;
  }
}

// A handed-over stem keeps the analysis's origin on its first onset; the stem's clock
// must find it there too. A chord held from that onset then starts bar 1 and is
// spelled in the grid's listed values, with no scrap before the bar line.
TEST(CaptureConversion, AHeldChordStartsBarOneOnTheStemsClock) {
  constexpr double kOnset = 0.4;  // seconds; the chord is held for 2 s
  ConversionAnalysis a;
  a.recording = [&](const Track&, std::string title, const AnalysisOptions&,
                    const pcm::CancelToken&, AnalysisProgress&) {
    Project p(std::move(title));
    p.clock = Clock::with_tempo(90.0f, 4, 4);
    p.score_origin = p.clock.tick_at_seconds(kOnset);
    for (const std::uint8_t pitch : {60, 64, 67}) {
      p.push_note({0, p.clock.tick_at_seconds(kOnset), p.clock.tick_at_seconds(kOnset + 2.0), pitch,
                   90, Hand::Right, 0.9f});
    }
    p.end_tick = p.clock.tick_at_seconds(8.0);
    p.normalize();
    return std::expected<Project, std::string>(std::move(p));
  };
  struct Case {
    float stem_bpm;
    std::vector<std::uint32_t> durations;  // of each chord note, in bar 1, tied in order
  };
  const Case cases[] = {{75.0f, {1920, 480}}, {120.0f, {3840}}};
  testing_support::TempDir dir;
  write_tone(dir / "Song.wav", 1.0, 48000);
  for (const Case& c : cases) {
    pcm::CancelToken cancel;
    std::atomic<std::uint64_t> changes{0};
    vst3::JobProgress progress(changes);
    auto project =
        project_from_audio_file(dir / "Song.wav", 60, 0.5f, c.stem_bpm, cancel, progress, a);
    ASSERT_TRUE(project) << project.error();
    project->grid = Grid::Eighth;
    const auto bars = project->measures();
    ASSERT_FALSE(bars.empty());
    EXPECT_EQ(bars.front().start, project->notes.front().start) << c.stem_bpm;
    EXPECT_FALSE(bars.front().partial) << c.stem_bpm;
    const ScoreLayout layout = build_score(*project);
    const score::Measure& bar1 = layout.timeline.parts.at(0).measures.at(0);
    std::vector<std::uint32_t> spelled;
    for (const auto& e : bar1.events) {
      const score::ScoreNote* n = e.note();
      if (n == nullptr || n->pitch.midi() != 60) continue;
      spelled.push_back(n->duration);
      EXPECT_EQ(n->tie_start, spelled.size() < c.durations.size()) << c.stem_bpm;
    }
    EXPECT_EQ(spelled, c.durations) << c.stem_bpm;
  }
}

TEST(CaptureConversion, TheHostsBarLineBeforeATake) {
  struct Case {
    double origin;
    std::uint16_t num, den;
    double bar_start;
  };
  const Case cases[] = {
      {0.0, 4, 4, 0.0},          {5.0, 4, 4, 4.0}, {7.5, 3, 4, 6.0},      {7.5, 6, 8, 6.0},
      {7.9999999999, 4, 4, 8.0}, {8.0, 4, 4, 8.0}, {9.0, 7, 5, 7.0},      {3.0, 0, 4, 3.0},
      {-2.0, 4, 4, 0.0},         {NAN, 4, 4, 0.0}, {INFINITY, 4, 4, 0.0}, {17.0, 20, 4, 16.0},
  };
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(host_bar_start(c.origin, c.num, c.den), c.bar_start)
        << c.origin << " in " << c.num << "/" << c.den;
  }
}

// A piece whose bar 1 falls on the host's bar 2 after a two-beat pickup, played at
// 100 BPM; the analysis moved its origin onto the first onset, as it does for a file
// that starts with its first note.
constexpr double kPickupBpm = 100.0;
constexpr double kBeat = 60.0 / kPickupBpm;
ConversionAnalysis pickup_analysis() {
  ConversionAnalysis a;
  a.recording = [](const Track&, std::string title, const AnalysisOptions&, const pcm::CancelToken&,
                   AnalysisProgress&) {
    Project p(std::move(title));
    p.clock = Clock::with_tempo(98.7f, 4, 4);  // the beat grid's reading, not the host's
    const auto at = [&](double beats) { return p.clock.tick_at_seconds(beats * kBeat); };
    p.push_note({0, at(2), at(2.9), 64, 80, Hand::Right, 0.8f});  // the pickup
    p.push_note({0, at(3), at(3.9), 68, 80, Hand::Right, 0.8f});
    for (const std::uint8_t pitch : {45, 69, 72, 76})  // the downbeat chord, held a bar
      p.push_note({0, at(4), at(7.9), pitch, 90, pitch < 60 ? Hand::Left : Hand::Right, 0.9f});
    p.score_origin = at(2);
    p.end_tick = at(9);
    p.normalize();
    return std::expected<Project, std::string>(std::move(p));
  };
  return a;
}

// In a capture the host's transport says where the bars are: the take's tick 0 is the
// host's bar line at or before its first sample, the silence before the first note is
// rests, and the downbeat chord starts a bar, wherever in a bar the take began.
TEST(CaptureConversion, ACaptureDrawsTheHostsBars) {
  struct Case {
    double origin;  // host quarter note of the take's first sample
    std::uint16_t num;
    std::uint64_t lead;          // ticks from the host's bar line to the first sample
    std::size_t downbeat_bar;    // score measure index of the chord
    std::uint64_t chord_offset;  // ticks into it
  };
  const Case cases[] = {
      {0.0, 4, 0, 1, 0},      // armed at the session start: the chord on the host's bar 2
      {8.0, 4, 0, 1, 0},      // armed on a later bar line
      {5.0, 4, 960, 1, 960},  // armed on beat 2 of a bar: everything a beat later in it
      {6.0, 3, 0, 1, 960},    // 3/4: the pickup and the chord in the bar that starts there
  };
  for (const Case& c : cases) {
    pcm::CancelToken cancel;
    std::atomic<std::uint64_t> changes{0};
    vst3::JobProgress progress(changes);
    AudioTake take{.samples = std::vector<float>(4800, 0.1f),
                   .rate = 48000,
                   .bpm = kPickupBpm,
                   .numerator = c.num,
                   .denominator = 4,
                   .origin_beats = c.origin};
    auto p = project_from_captured_audio(take, 60, 0.5f, cancel, progress, pickup_analysis());
    ASSERT_TRUE(p) << p.error();
    EXPECT_EQ(p->score_origin, 0u) << c.origin;
    const Note& first = p->notes.front();
    EXPECT_NEAR(static_cast<double>(first.start), c.lead + 2.0 * 960, 2.0) << c.origin;
    const ScoreLayout layout = build_score(*p);
    ASSERT_FALSE(layout.spans.empty());
    EXPECT_EQ(layout.spans.front().start, 0u) << c.origin;
    const auto chord =
        std::find_if(p->notes.begin(), p->notes.end(), [](const Note& n) { return n.pitch == 45; });
    const auto at = locate_span_at(layout.spans, chord->start);
    ASSERT_TRUE(at);
    EXPECT_EQ(at->first, c.downbeat_bar) << c.origin;
    EXPECT_NEAR(static_cast<double>(at->second), c.chord_offset, 2.0) << c.origin;
    // Bar 1 opens with a rest in the upper staff, not with the pickup.
    const score::Measure& bar1 = layout.timeline.parts.at(0).measures.at(0);
    const auto opening = std::find_if(bar1.events.begin(), bar1.events.end(), [](const auto& e) {
      return e.onset() == 0 && e.rest() != nullptr && e.rest()->staff == 1;
    });
    EXPECT_NE(opening, bar1.events.end()) << c.origin;
  }
}

// The last chord's release ringing a little past the bar line it was let go at
// writes no bar of its own; a note held on, or one starting there, does.
TEST(CaptureConversion, AReleaseTailWritesNoLastBar) {
  struct Case {
    const char* name;
    double last_start, last_beats;  // the last note, beats; the take is 4/4
    std::uint64_t end_tick;
  };
  const Case cases[] = {
      {"a tail of half a beat", 6.0, 2.49, 7680},
      {"a tail of just under a beat", 6.0, 2.99, 7680},
      {"held a beat into the bar", 6.0, 3.0, 8640},
      {"starting on the bar line", 8.0, 0.25, 7920},
      {"starting a hair early", 7.9, 0.35, 7920},  // a sixteenth's half before the line
  };
  for (const Case& c : cases) {
    MidiTake take;
    take.notes = {{0.0, 4.0, 45, 90}, {4.0, 2.0, 57, 90}, {c.last_start, c.last_beats, 69, 90}};
    auto p = project_from_captured_midi(take, 60, "T");
    ASSERT_TRUE(p) << p.error();
    EXPECT_EQ(p->end_tick, c.end_tick) << c.name;
    EXPECT_LE(p->notes.back().end, p->end_tick) << c.name;
    EXPECT_TRUE(p->validate()) << c.name;
  }

  // An audio take's closing chord whose release rings 0.4 beat into the host's bar 4.
  ConversionAnalysis a;
  a.recording = [](const Track&, std::string title, const AnalysisOptions&, const pcm::CancelToken&,
                   AnalysisProgress&) {
    Project p(std::move(title));
    const auto at = [&](double beats) { return p.clock.tick_at_seconds(beats * 0.5); };
    for (const std::uint8_t pitch : {45, 69, 72})
      p.push_note({0, at(8), at(12.4), pitch, 90, Hand::Right, 0.9f});
    p.end_tick = at(13);
    p.normalize();
    return std::expected<Project, std::string>(std::move(p));
  };
  pcm::CancelToken cancel;
  std::atomic<std::uint64_t> changes{0};
  vst3::JobProgress progress(changes);
  AudioTake take{.samples = std::vector<float>(4800, 0.1f), .rate = 48000, .bpm = 120.0};
  auto p = project_from_captured_audio(take, 60, 0.5f, cancel, progress, a);
  ASSERT_TRUE(p) << p.error();
  EXPECT_EQ(p->measures().size(), 3u);
  EXPECT_EQ(p->end_tick, 3u * 3840);
}

TEST(CaptureConversion, AMidiTakeSitsOnTheHostsBars) {
  MidiTake take;
  take.notes = {{2.0, 1.0, 64, 80}, {4.0, 4.0, 57, 90}};
  take.bpm = kPickupBpm;
  take.origin_beats = 5.0;  // beat 2 of the host's bar 2
  auto p = project_from_captured_midi(take, 60, "T");
  ASSERT_TRUE(p) << p.error();
  EXPECT_EQ(p->notes.front().start, 960u + 2 * 960);
  EXPECT_EQ(p->notes.back().start, 960u + 4 * 960);
  EXPECT_EQ(p->score_origin, 0u);
}

}  // namespace
}  // namespace dovrel
