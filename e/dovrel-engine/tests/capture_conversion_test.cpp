#include "dovrel/service/capture_conversion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <string>
#include <vector>

#include "codec/wav_export.h"
#include "dovrel/service/analysis_pipeline.h"
#include "dovrel/service/midi_file.h"
#include "dovrel/domain/notation.h"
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
  const Case cases[] = {{100, 7, 5, 100, 7, 4},  {120, 0, 4, 120, 1, 4},
                        {120, 20, 8, 120, 16, 8}, {NAN, 3, 16, 120, 3, 16},
                        {400, 4, 2, 300, 4, 2},   {10, 4, 3, 24, 4, 4}};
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
  write_tone(dir / "bass.wav", 3.0, 48000);      // 3 s shorter
  write_tone(dir / "vocals.wav", 6.0, 44100);    // another rate
  write_tone(dir / "unrelated.wav", 6.0, 48000);  // not a sibling name
  pcm::CancelToken cancel;
  std::atomic<std::uint64_t> changes{0};
  vst3::JobProgress progress(changes);
  FakeAnalysis fake;
  auto p = project_from_audio_file(dir / "Piano_Left.wav", 60, 0.5f, std::nullopt, cancel,
                                   progress, fake.analysis());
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
  auto retimed = project_from_audio_file(dir / "Song.wav", 60, 0.5f, 96.0f, cancel, progress,
                                         fake.analysis());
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
  EXPECT_EQ(project_from_captured_audio(AudioTake{}, 60, 0.5f, cancel, progress, fake.analysis())
                .error(),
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

// The analysis puts the score's origin on the first onset in its own clock; the host's
// clock must find it there too. A chord held from that onset then starts bar 1 and is
// spelled in the grid's listed values, with no scrap before the bar line.
TEST(CaptureConversion, AHeldChordStartsBarOneOnTheHostsClock) {
  constexpr double kOnset = 0.4;  // seconds; the chord is held for 2 s
  ConversionAnalysis a;
  a.recording = [&](const Track&, std::string title, const AnalysisOptions&,
                    const pcm::CancelToken&, AnalysisProgress&) {
    Project p(std::move(title));
    p.clock = Clock::with_tempo(90.0f, 4, 4);
    p.score_origin = p.clock.tick_at_seconds(kOnset);
    for (const std::uint8_t pitch : {60, 64, 67}) {
      p.push_note({0, p.clock.tick_at_seconds(kOnset), p.clock.tick_at_seconds(kOnset + 2.0),
                   pitch, 90, Hand::Right, 0.9f});
    }
    p.end_tick = p.clock.tick_at_seconds(8.0);
    p.normalize();
    return std::expected<Project, std::string>(std::move(p));
  };
  struct Case {
    double host_bpm;
    std::vector<std::uint32_t> durations;  // of each chord note, in bar 1, tied in order
  };
  const Case cases[] = {{75.0, {1920, 480}}, {120.0, {3840}}};
  for (const Case& c : cases) {
    pcm::CancelToken cancel;
    std::atomic<std::uint64_t> changes{0};
    vst3::JobProgress progress(changes);
    AudioTake take{std::vector<float>(8 * 48000, 0.1f), 48000, c.host_bpm, 4, 4};
    auto project = project_from_captured_audio(take, 60, 0.5f, cancel, progress, a);
    ASSERT_TRUE(project) << project.error();
    project->grid = Grid::Eighth;
    const auto bars = project->measures();
    ASSERT_FALSE(bars.empty());
    EXPECT_EQ(bars.front().start, project->notes.front().start) << c.host_bpm;
    EXPECT_FALSE(bars.front().partial) << c.host_bpm;
    const ScoreLayout layout = build_score(*project);
    const score::Measure& bar1 = layout.timeline.parts.at(0).measures.at(0);
    std::vector<std::uint32_t> spelled;
    for (const auto& e : bar1.events) {
      const score::ScoreNote* n = e.note();
      if (n == nullptr || n->pitch.midi() != 60) continue;
      spelled.push_back(n->duration);
      EXPECT_EQ(n->tie_start, spelled.size() < c.durations.size()) << c.host_bpm;
    }
    EXPECT_EQ(spelled, c.durations) << c.host_bpm;
  }
}

}  // namespace
}  // namespace dovrel
