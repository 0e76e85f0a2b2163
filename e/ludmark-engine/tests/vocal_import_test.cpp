// The vocal import as the plug-in runs it: a generated two-note take becomes a
// session with one analysed "Lead Vocal" clip and nothing to undo; the name of
// a host stem and the scale of a detected key follow their rules; a captured
// take is written before it is imported and stays when the import fails.

#include "ludmark/api/pluginproc/vocal_import.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "codec/wav_writer.h"
#include "ludmark/api/pluginconvert/captured_vocal.h"
#include "ludmark/api/pluginproc/quiet_notes.h"
#include "testing/signals.h"
#include "testing/temp_dir.h"

namespace ludmark {
namespace {

namespace fs = std::filesystem;
constexpr std::uint32_t kTakeRate = 44100;

// Two sung notes, A3 then B3, 1.5 s each.
std::vector<float> two_notes() {
  std::vector<float> samples = testing_support::vowel(kTakeRate, 66150, 220.0);
  const std::vector<float> second = testing_support::vowel(kTakeRate, 66150, 246.94);
  samples.insert(samples.end(), second.begin(), second.end());
  return samples;
}

void write_take(const fs::path& file, const std::vector<float>& samples = two_notes()) {
  auto wav = codec::WavWriter::create(file, {1, kTakeRate, 32, true});
  ASSERT_TRUE(wav);
  ASSERT_TRUE(wav->write_bytes(reinterpret_cast<const std::uint8_t*>(samples.data()),
                               samples.size() * sizeof(float)));
  ASSERT_TRUE(wav->finalize());
}

// A runtime whose neural detector cannot load, so imports fall back to YIN,
// and the cache folder pointed into a temporary one.
struct Importer {
  testing_support::TempDir dir;
  std::shared_ptr<RenderRuntime> runtime;
  std::atomic<std::uint64_t> changes{0};
  vst3::JobProgress progress{changes};
  pcm::CancelToken cancel;
  std::string previous_cache;
  bool had_cache = false;

  Importer() {
    EngineConfig config;
    config.onnx_runtime = dir / "missing" / "libonnxruntime.so.1";
    runtime = *RenderRuntime::create(config);
    if (const char* old = std::getenv("XDG_CACHE_HOME")) previous_cache = old, had_cache = true;
    ::setenv("XDG_CACHE_HOME", (dir / "cache").c_str(), 1);
  }
  ~Importer() {
    if (had_cache) {
      ::setenv("XDG_CACHE_HOME", previous_cache.c_str(), 1);
    } else {
      ::unsetenv("XDG_CACHE_HOME");
    }
  }
  fs::path cache_folder() const { return dir / "cache" / "orvath-ludmark-plugin"; }
};

TEST(VocalImport, AGeneratedTakeBecomesOneAnalysedLeadVocalClip) {
  Importer s;
  const fs::path take = s.dir / "two-notes.wav";
  write_take(take);
  auto imported = import_vocal_file(*s.runtime, take, 48000, s.cancel, s.progress);
  ASSERT_TRUE(imported) << imported.error();
  const ProjectSnapshot snapshot = imported->engine.snapshot();
  const Project& project = *snapshot.project;
  EXPECT_EQ(imported->name, "two-notes");
  EXPECT_EQ(project.render.sample_rate, kTakeRate);
  ASSERT_EQ(project.tracks.size(), 1u);
  const Track& track = project.tracks.front();
  EXPECT_EQ(track.name, "Lead Vocal");
  EXPECT_EQ(track.id, imported->track);
  ASSERT_EQ(track.clips.size(), 1u);
  const Clip& clip = track.clips.front();
  EXPECT_EQ(clip.id, imported->clip);
  EXPECT_EQ(clip.asset, imported->asset);
  EXPECT_EQ(clip.position, 0u);
  EXPECT_EQ(clip.warp_transients, TransientSource::Recording);
  EXPECT_EQ(clip.voice_warp_transients, TransientSource::Recording);
  EXPECT_TRUE(imported->used_fallback);

  // The import is the clean starting point: nothing to undo, nothing unsaved.
  EXPECT_FALSE(snapshot.can_undo);
  EXPECT_FALSE(snapshot.can_redo);
  EXPECT_FALSE(snapshot.dirty);
  EXPECT_EQ(imported->engine.history().undo_size() + imported->engine.history().redo_size(), 0u);

  // Both sung notes survive the quiet-note pass, and the key became the tuning.
  const auto analysis = imported->engine.job_context().analysis_of(imported->asset);
  ASSERT_TRUE(analysis);
  EXPECT_GE(analysis->notes.notes.size(), 2u);
  ASSERT_TRUE(imported->contour);
  EXPECT_EQ(imported->contour->notes.size(), analysis->notes.notes.size());
  EXPECT_TRUE(project.tuning.rules.has_value());

  ASSERT_TRUE(imported->overview);
  EXPECT_EQ(imported->overview->peaks.size(), kImportOverviewBins);
  EXPECT_EQ(imported->overview->sample_rate, kTakeRate);
  ASSERT_TRUE(imported->playback.original && imported->playback.corrected);
  EXPECT_EQ(imported->playback.original->sample_rate, 48000u);
  EXPECT_EQ(imported->playback.corrected->frames(), imported->playback.original->frames());

  const vst3::JobProgressSnapshot last = s.progress.snapshot();
  EXPECT_EQ(last.stage, 4);
  EXPECT_NEAR(last.fraction, 0.92f, 0.001f);

  pcm::CancelToken stop;
  stop.cancel();
  auto cancelled = import_vocal_file(*s.runtime, take, 48000, stop, s.progress);
  ASSERT_FALSE(cancelled);
  EXPECT_EQ(cancelled.error(), "operation cancelled");
}

// A note over bleed far below the sung ones (RMS about 0.001 against 0.2)
// goes; the sung notes stay.
TEST(VocalImport, NotesTooQuietToBeSungAreDropped) {
  Importer s;
  std::vector<float> samples = two_notes();
  samples.resize(samples.size() + 8820, 0.0f);
  const std::vector<float> bleed =
      testing_support::vowel(kTakeRate, 66150, 293.66, 800.0, 1400.0, 0.0025);
  samples.insert(samples.end(), bleed.begin(), bleed.end());
  const fs::path take = s.dir / "bleed.wav";
  write_take(take, samples);
  auto imported = import_vocal_file(*s.runtime, take, 48000, s.cancel, s.progress);
  ASSERT_TRUE(imported) << imported.error();
  PitchEngine& engine = imported->engine;
  const auto detected = engine.job_context().analysis_of(imported->asset);
  ASSERT_TRUE(detected);
  ASSERT_EQ(detected->notes.notes.size(), 2u);

  // The detector hears nothing there; a note put over the bleed stands for
  // one a more sensitive detector would find.
  AnalysisResult with_bleed = *detected;
  pitch::Note quiet = with_bleed.notes.notes.back();
  const std::uint64_t length = quiet.range.end - quiet.range.start;
  quiet.id = pitch::NoteId{with_bleed.notes.next_id++};
  for (pitch::PitchPoint& point : quiet.source_curve) point.position += 141120 - quiet.range.start;
  quiet.range = {141120, 141120 + length};
  with_bleed.notes.notes.push_back(quiet);
  auto installed = engine.install_analysis(with_bleed, std::nullopt);
  ASSERT_TRUE(installed) << installed.error();

  drop_quiet_notes(*s.runtime, engine, imported->asset, s.cancel);
  const auto kept = engine.job_context().analysis_of(imported->asset);
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->notes.notes, detected->notes.notes);
}

TEST(VocalImport, StemNamesAndDetectedKeys) {
  const struct {
    fs::path path;
    const char* name;
  } names[] = {
      {"/takes/verse one.wav", "verse one"},
      {"/takes/", "Vocal Stem"},
      {"/takes/\xff\xfe.wav", "Vocal Stem"},
  };
  for (const auto& c : names) EXPECT_EQ(vocal_stem_name(c.path), c.name) << c.path;

  using tonality::melody::KeyCandidate;
  using tonality::melody::KeyMode;
  const KeyCandidate a_minor{9, KeyMode::Minor, 1.0f};
  const KeyCandidate d_major{2, KeyMode::Major, 1.0f};
  const struct Case {
    const char* name;
    std::optional<KeyCandidate> key;
    std::vector<KeyCandidate> alternatives;
    float confidence;
    harmony::PitchClass tonic;
    harmony::ScaleKind kind;
  } cases[] = {
      {"minor below the confidence", a_minor, {a_minor}, 0.44f, 0, harmony::ScaleKind::Chromatic},
      {"minor at the confidence", a_minor, {a_minor}, 0.45f, 9, harmony::ScaleKind::NaturalMinor},
      {"no key: the best alternative",
       std::nullopt,
       {d_major, a_minor},
       0.6f,
       2,
       harmony::ScaleKind::Major},
      {"no key, no alternative", std::nullopt, {}, 0.9f, 0, harmony::ScaleKind::Chromatic},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PitchEngine engine = *PitchEngine::new_project("song", 48000);
    ClipView contour;
    contour.key.key = c.key;
    contour.key.candidates = c.alternatives;
    contour.key.confidence = c.confidence;
    apply_detected_key(engine, contour);
    const TuningSettings& tuning = engine.snapshot().project->tuning;
    EXPECT_EQ(tuning.concert_pitch_hz, 440.0);
    EXPECT_TRUE(tuning.automatic);
    ASSERT_TRUE(tuning.rules);
    EXPECT_EQ(tuning.rules->scale.tonic, c.tonic);
    EXPECT_EQ(tuning.rules->scale.kind, c.kind);
  }
}

TEST(VocalImport, CapturedTakesAreWrittenFirstAndKeptWhenTheImportFails) {
  Importer s;
  vst3::CapturedAudio empty;
  auto refused = import_captured_vocal(*s.runtime, empty, 48000, s.cancel, s.progress);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "Captured vocal track is empty");
  EXPECT_FALSE(fs::exists(s.cache_folder()));

  vst3::CapturedAudio take;
  take.samples = two_notes();
  take.sample_rate = kTakeRate;
  auto imported = import_captured_vocal(*s.runtime, take, 48000, s.cancel, s.progress);
  ASSERT_TRUE(imported) << imported.error();
  EXPECT_EQ(imported->name, "Captured Vocal");
  EXPECT_EQ(imported->source.parent_path(), s.cache_folder());
  EXPECT_EQ(imported->engine.snapshot().project->name, "Captured Vocal");

  // A take the import then refuses (below the rates an asset may have) stays
  // where it was written: it is the only copy of the performance.
  take.sample_rate = 4000;
  auto unusable = import_captured_vocal(*s.runtime, take, 48000, s.cancel, s.progress);
  ASSERT_FALSE(unusable);
  std::size_t files = 0;
  for (const auto& entry : fs::directory_iterator(s.cache_folder())) {
    (void)entry;
    ++files;
  }
  EXPECT_EQ(files, 2u);
}

}  // namespace
}  // namespace ludmark
