// The pitch plug-in's processor with the engine's own services, driven as a
// host drives it: a host stem of a generated sung take is imported until the
// editor's view shows an analysed lead vocal and the block output plays its
// corrected render; a correction reaches the played audio; the saved state
// restores to a session that plays the corrected render again at once.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/thread_name.h"
#include "codec/wav_writer.h"
#include "ludmark/api/pluginconvert/processor_view.h"
#include "ludmark/api/pluginproc/plugin_processor.h"
#include "ludmark/domain/editing/project_edit.h"
#include "testing/signals.h"
#include "testing/temp_dir.h"
#include "testing/thread_watch.h"
#include "vst3/host_stem_import.h"

namespace {

namespace fs = std::filesystem;
using ludmark::PluginProcessor;
using ludmark::ProcessorCommand;
using ludmark::ProcessorView;
using Tag = ludmark::ProcessorCommand::Tag;
using namespace std::chrono_literals;

constexpr std::uint32_t kRate = 48000;
constexpr std::size_t kBlock = 512;

// 3 s: a sung vowel at 220 Hz (A3), then at 247 Hz (B3).
void write_take(const fs::path& file) {
  std::vector<float> samples = testing_support::vowel(kRate, 72000, 220.0);
  const std::vector<float> second = testing_support::vowel(kRate, 72000, 246.94);
  samples.insert(samples.end(), second.begin(), second.end());
  auto wav = codec::WavWriter::create(file, {1, kRate, 32, true});
  ASSERT_TRUE(wav);
  ASSERT_TRUE(wav->write_bytes(reinterpret_cast<const std::uint8_t*>(samples.data()),
                               samples.size() * sizeof(float)));
  ASSERT_TRUE(wav->finalize());
}

// Polls the view (which collects finished jobs) until `done` holds.
template <class F>
bool view_until(PluginProcessor& p, F&& done, std::chrono::seconds limit = 60s) {
  const auto end = std::chrono::steady_clock::now() + limit;
  for (;;) {
    ProcessorView view = p.view_snapshot();
    if (done(view)) return true;
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(5ms);
  }
}

// The left output of `seconds` of blocks from the start of the processor's
// own playback, the host stopped and giving no input.
std::vector<float> play(PluginProcessor& p, double seconds) {
  p.handle_command(ProcessorCommand::of(Tag::Stop));
  p.handle_command(ProcessorCommand::of(Tag::TogglePlay));
  std::vector<float> left_out, left(kBlock), right(kBlock);
  vst3::TransportSnapshot stopped;
  stopped.sample_rate = kRate;
  while (left_out.size() < seconds * kRate) {
    p.process_block(std::nullopt, std::nullopt, left, right, stopped);
    left_out.insert(left_out.end(), left.begin(), left.end());
  }
  return left_out;
}

// The fundamental of [from, from + 4096) by normalised autocorrelation over
// the lags of 150..400 Hz, refined by a parabola through the best lag.
double pitch_hz(const std::vector<float>& x, std::size_t from) {
  constexpr std::size_t kWindow = 4096;
  const std::size_t lo = kRate / 400, hi = kRate / 150;
  if (x.size() < from + kWindow + hi + 1) return 0.0;
  std::vector<double> r(hi + 2, 0.0);
  for (std::size_t lag = lo - 1; lag <= hi + 1; ++lag) {
    double xy = 0.0, xx = 0.0, yy = 0.0;
    for (std::size_t i = from; i < from + kWindow; ++i) {
      xy += double(x[i]) * x[i + lag];
      xx += double(x[i]) * x[i];
      yy += double(x[i + lag]) * x[i + lag];
    }
    r[lag] = xx > 0.0 && yy > 0.0 ? xy / std::sqrt(xx * yy) : 0.0;
  }
  std::size_t best = lo;
  for (std::size_t lag = lo; lag <= hi; ++lag)
    if (r[lag] > r[best]) best = lag;
  const double a = r[best - 1], b = r[best], c = r[best + 1];
  const double denom = a - 2.0 * b + c;
  const double shift = denom != 0.0 ? 0.5 * (a - c) / denom : 0.0;
  return kRate / (best + shift);
}

// A host's stem of the take, and the cache folder of captured takes kept in
// the temporary folder.
struct Stem {
  testing_support::TempDir dir;
  fs::path take = dir / "take.wav";
  std::string previous_cache;
  bool had_cache = false;
  Stem() {
    write_take(take);
    if (const char* old = std::getenv("XDG_CACHE_HOME")) previous_cache = old, had_cache = true;
    ::setenv("XDG_CACHE_HOME", (dir / "cache").c_str(), 1);
  }
  ~Stem() {
    if (had_cache) {
      ::setenv("XDG_CACHE_HOME", previous_cache.c_str(), 1);
    } else {
      ::unsetenv("XDG_CACHE_HOME");
    }
  }
  std::vector<std::uint8_t> record() const {
    return *vst3::write_host_stem_import({take.string(), std::nullopt, std::nullopt});
  }
};

bool analysed(const ProcessorView& v) {
  return v.engine.has_value() || v.notice.has_value();
}

TEST(ProcessorVocalSession, AHostStemBecomesAnAnalysedLeadVocalThatPlaysItsCorrectedRender) {
  Stem stem;
  PluginProcessor p(kRate);
  ASSERT_TRUE(p.restore_state(stem.record()));
  EXPECT_EQ(p.status(), "Analyzing full vocal track\xE2\x80\xA6");
  ASSERT_TRUE(view_until(p, analysed));

  const ProcessorView view = p.view_snapshot();
  ASSERT_FALSE(view.notice) << *view.notice;
  ASSERT_TRUE(view.engine);
  EXPECT_EQ(view.title, "take");
  EXPECT_EQ(view.status.rfind("Analyzed take (", 0), 0u) << view.status;
  EXPECT_FALSE(view.job_status);
  const ludmark::Project& project = *view.engine->snapshot.project;
  ASSERT_EQ(project.tracks.size(), 1u);
  EXPECT_EQ(project.tracks[0].name, "Lead Vocal");
  ASSERT_TRUE(view.engine->contour);
  EXPECT_GE(view.engine->contour->notes.size(), 2u);
  ASSERT_TRUE(view.engine->overview);
  EXPECT_EQ(view.engine->overview->size(), 420u);
  EXPECT_EQ(p.engine()->source, stem.take);
  const auto analysis = p.engine()->engine.job_context().analysis_of(p.engine()->asset);
  ASSERT_TRUE(analysis);
  EXPECT_EQ(p.engine()->analyzed_with_yin, analysis->pitch.detector == pitch::PitchDetector::Yin);

  // The processor's own playback plays the corrected render as published,
  // past the opening crossfade; the take is as sung.
  const std::vector<float> out = play(p, 1.2);
  const ludmark::SharedBuffer corrected = p.audio_handles().audio->output.corrected();
  ASSERT_TRUE(corrected);
  const std::size_t channels = corrected->channels();
  ASSERT_GE(corrected->frames(), out.size());
  for (std::size_t i = 64; i < out.size(); i += 97) {
    const float first =
        corrected->planar ? corrected->samples[i] : corrected->samples[i * channels];
    ASSERT_FLOAT_EQ(out[i], first) << "frame " << i;
  }
  EXPECT_NEAR(pitch_hz(out, 24000), 220.0, 2.0);

  // Two semitones up: the render the worker publishes is what plays next.
  p.apply_edit([](ludmark::PitchEngine& engine, const ludmark::TrackId&, const ludmark::ClipId&,
                  const std::shared_ptr<const ludmark::ClipView>&) {
    pitch::CorrectionParams up;
    up.shift_semitones = 2.0f;
    ludmark::EditBatch batch;
    batch.edits.push_back(ludmark::ProjectEdit{ludmark::ProjectEdit::SetCorrection{up}});
    auto applied = engine.apply_edits(batch);
    if (!applied) return ludmark::EditResult{applied.error().text(), false};
    return ludmark::EditResult{std::nullopt, true};
  });
  ASSERT_FALSE(p.notice()) << *p.notice();
  ASSERT_TRUE(view_until(p, [&](const ProcessorView& v) {
    return v.notice.has_value() || p.engine()->corrected_overview != nullptr;
  }));
  ASSERT_FALSE(p.notice()) << *p.notice();
  EXPECT_TRUE(p.params().has_edits.load());
  const std::vector<float> shifted = play(p, 1.2);
  EXPECT_NE(p.audio_handles().audio->output.corrected(), corrected);
  EXPECT_NEAR(pitch_hz(shifted, 24000), 246.94, 2.5);

  // Comparing with the original plays the take as sung.
  p.handle_command(ProcessorCommand::of(Tag::ToggleCompareOriginal));
  EXPECT_NEAR(pitch_hz(play(p, 1.2), 24000), 220.0, 2.0);
  p.handle_command(ProcessorCommand::of(Tag::ToggleCompareOriginal));

  // The saved state restores to a session with its decoded vocal's overview
  // that plays the corrected render without waiting for another one.
  const std::vector<std::uint8_t> saved = p.serialize_state();
  ASSERT_FALSE(saved.empty());
  PluginProcessor q(kRate);
  ASSERT_TRUE(q.restore_state(saved));
  EXPECT_EQ(q.status(), "Restored take");
  ASSERT_TRUE(q.engine());
  EXPECT_EQ(q.engine()->source, stem.take);
  EXPECT_EQ(q.engine()->analyzed_with_yin, p.engine()->analyzed_with_yin);
  ASSERT_TRUE(q.engine()->overview);
  ASSERT_EQ(q.engine()->overview->size(), 420u);
  EXPECT_EQ(*q.engine()->overview, *view.engine->overview);
  EXPECT_TRUE(q.params().has_edits.load());
  EXPECT_NEAR(pitch_hz(play(q, 1.2), 24000), 246.94, 2.5);
}

TEST(ProcessorVocalSession, AFinishedCaptureIsImportedAsTheCapturedVocal) {
  Stem stem;
  PluginProcessor p(kRate);
  p.set_parameter(0, 1.0f);
  ASSERT_TRUE(p.capturing());
  // The event that the capture drain thread went round its wait twice since the start:
  // it has seen the take begin. The two seconds fit in its ring (2^20 samples), so the
  // blocks need not wait for it; the finish drains what is left.
  const auto drain = testing_support::wait_for_threads_named(
      base::os_thread_name(std::string(ludmark::kAnalysisJobId) + "-drain"));
  ASSERT_EQ(drain.size(), 1u);
  const std::optional<std::uint64_t> since = testing_support::sleeps_of(drain[0]);
  ASSERT_TRUE(since);
  ASSERT_TRUE(testing_support::wait_until_slept(drain[0], *since, 2));
  const std::vector<float> take = testing_support::vowel(kRate, 96000, 220.0);
  std::vector<float> left(kBlock), right(kBlock);
  vst3::TransportSnapshot playing;
  playing.sample_rate = kRate;
  playing.playing = true;
  for (std::size_t at = 0; at + kBlock <= take.size(); at += kBlock) {
    const std::span<const float> in(take.data() + at, kBlock);
    p.process_block(in, in, left, right, playing);
  }
  p.set_parameter(0, 0.0f);
  EXPECT_EQ(p.status(), "Analyzing captured vocal\xE2\x80\xA6");
  ASSERT_TRUE(view_until(p, analysed));
  ASSERT_FALSE(p.notice()) << *p.notice();
  EXPECT_EQ(p.title(), "Captured Vocal");
  EXPECT_EQ(p.status().rfind("Analyzed captured vocal (", 0), 0u) << p.status();
  ASSERT_TRUE(p.engine());
  EXPECT_EQ(p.engine()->source.parent_path(), stem.dir / "cache" / "orvath-ludmark-plugin");
}

}  // namespace
