// The render runtime: configuration checks and the cache budget split, decoding
// project assets through the cache, preparing synthesis sources and the contour
// identity FIFO.

#include "ludmark/api/render_runtime.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <fstream>
#include <functional>
#include <vector>

#include "codec/wav_writer.h"
#include "ludmark/api/note_cache.h"
#include "ludmark/domain/pitch_track_json.h"
#include "ludmark/infra/project/asset_links.h"
#include "testing/allocation_counter.h"
#include "testing/temp_dir.h"
#include "vst3/job_progress.h"

namespace {

namespace fs = std::filesystem;
using ludmark::EngineConfig;
using ludmark::EngineError;
using ludmark::RenderRuntime;

// The expected shares are literal byte counts, so changing either the default budget or the split
// formula fails here. The first render share is 64 MiB. The odd-looking third one, 46,006,272, is
// 48 MiB less the two 2 MiB shares and the 128 KiB share, which makes the eight add up to exactly
// 192 MiB.
TEST(RenderRuntime, TheDefaultBudgetSplit) {
  const ludmark::CacheBudgets b = ludmark::split_cache_budget(EngineConfig{}.cache_budget);
  EXPECT_EQ(b.render, (std::array<std::uint64_t, 8>{67'108'864, 33'554'432, 46'006'272, 16'777'216,
                                                    2'097'152, 33'554'432, 2'097'152, 131'072}));
  EXPECT_EQ(b.analysis, (std::array<std::uint64_t, 3>{13'421'772, 13'421'772, 13'421'772}));

  auto runtime = RenderRuntime::create(EngineConfig{});
  ASSERT_TRUE(runtime);
  // These three slots are spot checks that the split reaches the live caches: `decoded` gets the
  // first render share, `voice_inputs` the last one and `spectra` one of the three equal analysis
  // shares.
  EXPECT_EQ((*runtime)->decoded.budget_bytes(), 67'108'864u);
  EXPECT_EQ((*runtime)->voice_inputs.budget_bytes(), 131'072u);
  EXPECT_EQ((*runtime)->spectra.budget_bytes(), 13'421'772u);
  // Only a range is checked for the thread count, from 1 to 6. The value read here is then the
  // reference for the render pool below, so the two cannot drift apart.
  const std::uint64_t threads = (*runtime)->workers().render_parallelism;
  EXPECT_GE(threads, 1u);
  EXPECT_LE(threads, 6u);
  EXPECT_EQ((*runtime)->workers().memory_budget, EngineConfig{}.render_budget);
  // The render pool takes the same count and budget.
  EXPECT_EQ((*runtime)->render_workers().threads(), threads);
  EXPECT_EQ((*runtime)->render_workers().budget_bytes(), EngineConfig{}.render_budget);
  // A runtime made from the default configuration holds no detector yet, so a caller has to expect
  // null here.
  EXPECT_FALSE((*runtime)->detectors().get());
}

// The limits themselves are the configuration's check; the runtime must refuse
// to be built past it, with the check's own error.
TEST(RenderRuntime, ConfigurationLimitsFailConstruction) {
  EngineConfig packets;
  // 1,048,577 is 2^20 + 1. The other two configurations sit just outside the accepted thread range
  // of 1 to 64: 0 is one below it and 65 one above.
  packets.packet_capacity = 1'048'577;
  EngineConfig none, many;
  none.cpu_threads = 0;
  many.cpu_threads = 65;
  for (const EngineConfig& config : {packets, none, many}) {
    auto runtime = RenderRuntime::create(config);
    ASSERT_FALSE(runtime);
    EXPECT_EQ(runtime.error().kind(), EngineError::Kind::InvalidInput);
    // The expected text comes from calling `check_limits()` on the same configuration, so
    // rewording a limit does not break this loop. One literal message is pinned separately after
    // it.
    EXPECT_EQ(runtime.error().text(), config.check_limits().error().text());
  }
  EXPECT_EQ(RenderRuntime::create(none).error().text(),
            "invalid input: SwiftF0 CPU thread count must be between 1 and 64");
}

TEST(RenderRuntime, EngineErrorTextsOfTheRuntime) {
  // The argument order matters: the bytes needed come first, the configured limit second. Swapped
  // arguments would still compile and give a wrong message.
  EXPECT_EQ(EngineError::import_limit(10, 4).text(),
            "decoded audio needs 10 PCM bytes, configured import limit is 4");
  EXPECT_EQ(EngineError::cancelled().text(), "operation cancelled");
}

// Counts the files it opens, then opens them as the runtime would.
class CountingOpener final : public ludmark::MediaOpener {
 public:
  // `open` is const, so the counter has to be mutable to be raised from it. It is atomic so that
  // one opener can serve several threads.
  mutable std::atomic<int> opens{0};
  std::expected<codec::StreamingDecoder, EngineError> open(
      const fs::path& path, const RenderRuntime& runtime) const override {
    ++opens;
    // The real opener does the work, so tests that count opens still decode a genuine file.
    return ludmark::default_media_opener()->open(path, runtime);
  }
};

// A complete small project on disk: one WAV file, imported as the only asset, plus a runtime that
// opens media through the counting opener. Tests compare `opener->opens` with the number of
// decodes they expect to miss the cache.
struct Fixture {
  // Declared first, the directory is destroyed last, after the runtime and the project that refer
  // to the file in it.
  testing_support::TempDir dir;
  std::shared_ptr<CountingOpener> opener = std::make_shared<CountingOpener>();
  std::shared_ptr<RenderRuntime> runtime;
  ludmark::Project project;
  pcm::CancelToken cancel;

  // `runtime_config` shapes the runtime only. The import further down uses a default
  // configuration, so a small packet size changes how decoding proceeds and not how the asset was
  // imported.
  explicit Fixture(std::uint16_t channels = 2, std::uint64_t frames = 4800,
                   const EngineConfig& runtime_config = {}) {
    runtime = *RenderRuntime::build(runtime_config, opener);
    const fs::path file = dir / "take.wav";
    // Samples are interleaved, so the buffer holds frames times channels values: 4800 stereo
    // frames make 9600 floats. The sine runs over the flat index, which gives neighbouring
    // channels slightly different values.
    std::vector<float> samples(frames * channels);
    for (std::size_t i = 0; i < samples.size(); ++i)
      samples[i] = 0.25f * std::sin(0.01f * static_cast<float>(i));
    auto wav = codec::WavWriter::create(file, {channels, 48000, 32, true});
    // The checks in this constructor are EXPECT and not ASSERT, because a fatal GoogleTest
    // assertion returns from its function and cannot be used in a constructor.
    EXPECT_TRUE(wav->write_bytes(reinterpret_cast<const std::uint8_t*>(samples.data()),
                                 samples.size() * sizeof(float)));
    // The file must be finalized before the import below reads it, since the import records the
    // length and the fingerprint that later decodes are held to.
    EXPECT_TRUE(wav->finalize());
    const EngineConfig config;
    auto asset = ludmark::import_audio_asset(file, config.byte_ceiling, config.decode_limits(),
                                             config.packet_capacity, cancel);
    EXPECT_TRUE(asset);
    project = *ludmark::Project::create("song", 48000);
    project.assets.push_back(*asset);
  }
  // The reference points into `project.assets`, so adding another asset to the project could leave
  // it dangling.
  const ludmark::AudioAsset& asset() const { return project.assets[0]; }
};

TEST(DecodeAsset, ASecondDecodeOfTheSameAssetIsServedByTheCache) {
  Fixture f;
  auto first = ludmark::decode_asset(*f.runtime, f.project, f.asset(), f.cancel);
  ASSERT_TRUE(first) << first.error().text();
  EXPECT_EQ((*first)->channels(), 2u);
  EXPECT_EQ((*first)->frames(), 4800u);
  // 4800 frames of 2 channels at 4 bytes a sample: the slot is charged 38,400 bytes, the PCM size
  // alone.
  EXPECT_EQ(f.runtime->decoded.used_bytes(), 4800u * 2 * 4);
  auto second = ludmark::decode_asset(*f.runtime, f.project, f.asset(), f.cancel);
  ASSERT_TRUE(second);
  // Equal pointers show that the very same buffer was handed out, and the open count of 1 shows
  // that the file was not touched again.
  EXPECT_EQ(first->get(), second->get());
  EXPECT_EQ(f.opener->opens.load(), 1);
}

// Each case spoils one thing, either the asset record passed in or the cancel token, and expects
// an exact error text with the decode slot still empty. A failed decode that left an entry behind
// would be served as a hit next time.
TEST(DecodeAsset, FailuresCacheNothing) {
  struct Case {
    const char* what;
    // The change gets the fixture as well as the asset, because the cancelled case has to reach
    // the token while the others edit only the record.
    std::function<void(Fixture&, ludmark::AudioAsset&)> change;
    std::string message;
  };
  const Case cases[] = {
      {"stereo recorded as mono", [](Fixture&, ludmark::AudioAsset& a) { a.channels = 1; },
       "invalid input: decoded asset differs from its saved PCM geometry"},
      {"other length", [](Fixture&, ludmark::AudioAsset& a) { a.source_frames = 4799; },
       "invalid input: decoded asset differs from its saved PCM geometry"},
      {"other rate", [](Fixture&, ludmark::AudioAsset& a) { a.sample_rate = 44100; },
       "invalid input: decoded asset differs from its saved PCM geometry"},
      {"cancelled", [](Fixture& f, ludmark::AudioAsset&) { f.cancel.cancel(); },
       "operation cancelled"},
      {"not in the project",
       [](Fixture&, ludmark::AudioAsset& a) {
         // The two halves of the id are 64 bits each, so {5, 5} prints as
         // 00000000-0000-0005-0000-000000000005, the text expected below.
         a.id = ludmark::AssetId{base::Uuid{5, 5}};
       },
       "project object does not exist: 00000000-0000-0005-0000-000000000005"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fixture f;
    // This is a copy, so the edit leaves the project's own record intact. The geometry cases keep
    // the id and are still found in the project; they fail on the comparison with the decoded
    // audio.
    ludmark::AudioAsset asked = f.asset();
    c.change(f, asked);
    auto decoded = ludmark::decode_asset(*f.runtime, f.project, asked, f.cancel);
    ASSERT_FALSE(decoded);
    EXPECT_EQ(decoded.error().text(), c.message);
    EXPECT_EQ(f.runtime->decoded.size(), 0u);
  }
}

TEST(DecodeAsset, AFileChangedOnDiskIsRefused) {
  Fixture f;
  {
    // The inner scope closes the stream, which flushes the extra byte to disk before the decode
    // looks at the file.
    std::ofstream out(f.asset().path, std::ios::binary | std::ios::app);
    out << "x";
  }
  auto decoded = ludmark::decode_asset(*f.runtime, f.project, f.asset(), f.cancel);
  ASSERT_FALSE(decoded);
  EXPECT_EQ(decoded.error().kind(), EngineError::Kind::Project);
  // No open at all: the change is noticed before the media opener is asked for a decoder.
  EXPECT_EQ(f.opener->opens.load(), 0);
}

// Poisons `slot` the way it happens in use: memory runs out while an insert
// grows the entry list.
template <class V>
void poison(pcm::ResultCache<V>& slot) {
  bool fired = false;
  // Not every insert has to allocate, since the entry list may have spare room, so inserts are
  // repeated until one meets the failure. 200 tries fit the 8-bit counter, and each gives a key
  // that was not used before.
  for (std::uint8_t n = 0; n < 200 && !fired; ++n) {
    pcm::CacheKey key{};
    key[0] = n;
    // The value is allocated before the failure is armed. The other way round, `make_shared` would
    // take the failure and the cache would never see it.
    auto value = std::make_shared<const V>();
    testing_support::AllocationFailure fail_next(1);
    slot.insert(key, std::move(value), 1);
    fired = fail_next.fired();
  }
  // A fatal assertion returns from this helper only. The calling test carries on, though it is
  // marked as failed.
  ASSERT_TRUE(fired);
}

// Once poisoned, the slot neither serves nor keeps anything, yet decoding still succeeds. Both
// rounds open the file, and the entries inserted before the failure are gone too, hence the final
// size of 0.
TEST(DecodeAsset, APoisonedSlotDecodesEveryTime) {
  Fixture f;
  poison(f.runtime->decoded);
  for (int i = 0; i < 2; ++i) {
    auto decoded = ludmark::decode_asset(*f.runtime, f.project, f.asset(), f.cancel);
    ASSERT_TRUE(decoded) << decoded.error().text();
    EXPECT_EQ((*decoded)->frames(), 4800u);
  }
  EXPECT_EQ(f.opener->opens.load(), 2);
  EXPECT_EQ(f.runtime->decoded.size(), 0u);
}

struct Report {
  std::uint64_t done;
  std::uint64_t total;
  // Comparing by value lets a whole report be checked in a single EXPECT_EQ.
  bool operator==(const Report&) const = default;
};

// The packet capacity bounds how many frames one report can advance, so a small one makes a short
// file give several reports.
EngineConfig small_packets(std::uint64_t frames) {
  EngineConfig config;
  config.packet_capacity = frames;
  return config;
}

TEST(DecodeAsset, ReportsDecodedFramesOfTheSavedLength) {
  Fixture f(2, 4800, small_packets(1000));
  std::vector<Report> reports;
  const ludmark::ProgressSink sink = [&](std::uint64_t done, std::uint64_t total) {
    reports.push_back({done, total});
  };
  auto decoded = ludmark::decode_asset(*f.runtime, f.project, f.asset(), f.cancel, sink);
  ASSERT_TRUE(decoded) << decoded.error().text();
  // With packets of at most 1000 frames, 4800 frames need at least five: four full ones and 800
  // left over. More are allowed, as the decoder may hand out shorter packets.
  ASSERT_GE(reports.size(), 5u);
  for (std::size_t i = 0; i < reports.size(); ++i) {
    EXPECT_EQ(reports[i].total, 4800u);
    // Progress has to grow strictly, and the first report is compared with 0, so an opening report
    // of zero frames would fail as well.
    EXPECT_GT(reports[i].done, i == 0 ? 0 : reports[i - 1].done);
    EXPECT_LE(reports[i].done - (i == 0 ? 0 : reports[i - 1].done), 1000u);
  }
  EXPECT_EQ(reports.back(), (Report{4800, 4800}));

  // A hit decodes nothing, so there is nothing to report.
  reports.clear();
  ASSERT_TRUE(ludmark::decode_asset(*f.runtime, f.project, f.asset(), f.cancel, sink));
  EXPECT_TRUE(reports.empty());
  EXPECT_EQ(f.opener->opens.load(), 1);
}

// The sink cancels the same token the decode is watching. Exactly one report shows that the token
// is looked at again before the next packet is reported, and the part decoded so far is not
// stored.
TEST(DecodeAsset, CancelledWhileReportingCachesNothing) {
  Fixture f(1, 4800, small_packets(1000));
  int reports = 0;
  const ludmark::ProgressSink sink = [&](std::uint64_t, std::uint64_t) {
    ++reports;
    f.cancel.cancel();
  };
  auto decoded = ludmark::decode_asset(*f.runtime, f.project, f.asset(), f.cancel, sink);
  ASSERT_FALSE(decoded);
  EXPECT_EQ(decoded.error().kind(), EngineError::Kind::Cancelled);
  EXPECT_EQ(reports, 1);
  EXPECT_EQ(f.runtime->decoded.size(), 0u);
}

// The sink maps done/total onto 0 to 0.8, holds it at 0.8 past the total and never lowers it: 3/4
// gives 0.6, and a later 1/4, worth 0.2, leaves 0.6 standing. A report with total 0 changes
// nothing, so no division by zero arises.
TEST(JobProgressSink, AnalysisFillsTheFirstEightyPercent) {
  struct Case {
    const char* what;
    std::vector<Report> reports;
    bool known;
    float fraction;
  };
  const Case cases[] = {
      {"nothing", {}, false, 0.0f},
      {"total 0 is ignored", {{5, 0}}, false, 0.0f},
      {"half", {{1, 2}}, true, 0.4f},
      {"done", {{2, 2}}, true, 0.8f},
      {"past the total", {{3, 2}}, true, 0.8f},
      {"never goes back", {{3, 4}, {1, 4}}, true, 0.6f},
      {"total 0 after a report", {{1, 4}, {9, 0}}, true, 0.2f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::atomic<std::uint64_t> changes{0};
    vst3::JobProgress progress(changes);
    const ludmark::ProgressSink sink = ludmark::job_progress_sink(progress);
    std::uint64_t counted = 0;
    for (const Report& r : c.reports) {
      sink(r.done, r.total);
      // Every report with a real total counts as a change, even one that leaves the fraction where
      // it was. "never goes back" therefore expects two changes, "total 0 after a report" only
      // one.
      if (r.total != 0) ++counted;
    }
    const vst3::JobProgressSnapshot s = progress.snapshot();
    EXPECT_EQ(s.fraction_known, c.known);
    if (c.known) {
      EXPECT_NEAR(s.fraction, c.fraction, 1e-6f);
    }
    EXPECT_EQ(changes.load(), counted);
    // The sink moves the fraction only; the stage belongs to whoever runs the job.
    EXPECT_EQ(s.stage, 0);
  }
}

TEST(DecodeAsset, FillsAJobsProgressToEightyPercent) {
  Fixture f(2, 4800, small_packets(1000));
  std::atomic<std::uint64_t> changes{0};
  vst3::JobProgress progress(changes);
  progress.set_stage(1);
  // Here the job progress itself is passed in place of a sink, and the decode has to fill it by
  // the same 80 percent rule while leaving stage 1 alone.
  ASSERT_TRUE(ludmark::decode_asset(*f.runtime, f.project, f.asset(), f.cancel, progress));
  const vst3::JobProgressSnapshot s = progress.snapshot();
  EXPECT_TRUE(s.fraction_known);
  EXPECT_FLOAT_EQ(s.fraction, 0.8f);
  EXPECT_EQ(s.stage, 1);
  EXPECT_GE(changes.load(), 6u);  // the stage, then one per packet
}

// A track of unvoiced frames over the asset: a valid analysis with nothing to
// track.
std::shared_ptr<const ludmark::AnalysisResult> analysis_of(const ludmark::AudioAsset& asset,
                                                           float level) {
  ludmark::AnalysisResult a;
  // The result carries the asset's own id and fingerprint, which tie the analysis to that audio.
  a.asset = asset.id;
  a.fingerprint = asset.fingerprint;
  pitch::PitchTrack& t = a.pitch;
  t.source_rate = asset.sample_rate;
  t.analysis_rate = pitch::ANALYSIS_RATE;
  t.analysis_hop = pitch::ANALYSIS_HOP;
  t.source_frames = asset.source_frames;
  const std::uint64_t analysis_frames = asset.source_frames * 16000 / asset.sample_rate;
  // One frame per hop. At 48 kHz, 4800 source frames become 1600 analysis frames, and each
  // position p lies at source frame 3p. The factor 3 holds for 48 kHz assets, the rate used
  // throughout these tests.
  for (std::uint64_t p = 0; p < analysis_frames; p += pitch::ANALYSIS_HOP)
    t.frames.push_back({p, p * 3, std::nullopt, 0.0f, 0.0f, std::nullopt, level});
  a.notes.rate = asset.sample_rate;
  a.notes.source_frames = asset.source_frames;
  return std::make_shared<const ludmark::AnalysisResult>(std::move(a));
}

TEST(PrepareSource, TheWholeRangeUsesTheWholeAssetEntry) {
  Fixture f(1);
  auto pcm = *ludmark::decode_asset(*f.runtime, f.project, f.asset(), f.cancel);
  auto analysis = analysis_of(f.asset(), -60.0f);
  auto whole =
      ludmark::prepare_source(*f.runtime, pcm, f.asset(), analysis, std::nullopt, f.cancel);
  ASSERT_TRUE(whole) << whole.error().text();
  EXPECT_EQ(f.runtime->prepared.size(), 1u);
  // A span covering all 4800 frames has to count as no span at all, otherwise the same source
  // would be prepared and stored twice.
  auto same = ludmark::prepare_source(*f.runtime, pcm, f.asset(), analysis,
                                      pitch::FrameSpan{0, 4800}, f.cancel);
  ASSERT_TRUE(same);
  EXPECT_EQ(same->get(), whole->get());
  // A whole source serves any part of the asset too.
  auto part = ludmark::prepare_source(*f.runtime, pcm, f.asset(), analysis,
                                      pitch::FrameSpan{100, 200}, f.cancel);
  ASSERT_TRUE(part);
  EXPECT_EQ(part->get(), whole->get());
  EXPECT_EQ(f.runtime->prepared.size(), 1u);

  // A second runtime is needed because the first already holds the whole source and would answer
  // any range from it.
  Fixture g(1);
  auto range = ludmark::prepare_source(*g.runtime, pcm, g.asset(), analysis,
                                       pitch::FrameSpan{100, 200}, g.cancel);
  ASSERT_TRUE(range) << range.error().text();
  EXPECT_EQ((*range)->region_end(), 200u);
  g.cancel.cancel();
  // The analysis has another level (-50 instead of -60) and the range is the whole asset, so the
  // stored entry cannot answer and the cancelled work is really reached. The size stays 1, the
  // earlier range entry.
  auto cancelled = ludmark::prepare_source(*g.runtime, pcm, g.asset(), analysis_of(g.asset(), -50),
                                           std::nullopt, g.cancel);
  ASSERT_FALSE(cancelled);
  EXPECT_EQ(cancelled.error().kind(), EngineError::Kind::Cancelled);
  EXPECT_EQ(g.runtime->prepared.size(), 1u);
}

// A steady voiced take: one long note at 220 Hz.
std::shared_ptr<const ludmark::AnalysisResult> sung(const ludmark::AudioAsset& asset) {
  // The shared result is const, so it is copied, edited and wrapped again. Raw and final pitch and
  // both confidences are all set, keeping each frame consistent.
  ludmark::AnalysisResult a = *analysis_of(asset, -10.0f);
  for (pitch::PitchFrame& f : a.pitch.frames) {
    f.raw_pitch_hz = 220.0;
    f.raw_confidence = f.confidence = 0.9f;
    f.pitch = *pitch::PitchHz::from_hz(220.0f);
  }
  return std::make_shared<const ludmark::AnalysisResult>(std::move(a));
}

// The request keeps raw pointers to the fixture's runtime, project, asset and token, so the
// fixture must outlive it. The track is copied into the request and does not depend on `a`
// afterwards.
ludmark::SegmentationRequest segmentation(Fixture& f, const ludmark::AnalysisResult& a,
                                          float change_cents) {
  ludmark::SegmentationRequest r;
  // The key is a digest of the track's content, so two requests built separately from the same
  // analysis still meet in one cache entry.
  r.pitch_track_key = base::json::to_digest<ludmark::PitchTrackCodec>(a.pitch);
  r.runtime = f.runtime.get();
  r.project = &f.project;
  r.asset = &f.asset();
  r.cancel = &f.cancel;
  r.track = std::make_shared<const pitch::PitchTrack>(a.pitch);
  r.settings.change_cents = change_cents;
  return r;
}

TEST(NoteCache, SegmentationsShareTheSpectrumAndRepeatWithoutWork) {
  Fixture f(1, 48000);
  auto analysis = sung(f.asset());
  auto& slot = f.runtime->note_sequences;
  auto first = ludmark::segment_notes_cached(slot, segmentation(f, *analysis, 75.0f));
  ASSERT_TRUE(first) << first.error().text();
  EXPECT_FALSE((*first)->notes.empty());
  auto again = ludmark::segment_notes_cached(slot, segmentation(f, *analysis, 75.0f));
  ASSERT_TRUE(again);
  EXPECT_EQ(again->get(), first->get());
  EXPECT_EQ(f.opener->opens.load(), 1);

  auto other = ludmark::segment_notes_cached(slot, segmentation(f, *analysis, 80.0f));
  ASSERT_TRUE(other);
  // A split setting of 80 cents instead of 75 makes a separate note entry, but the spectrum does
  // not depend on it: one spectrum and one file open serve both.
  EXPECT_NE(other->get(), first->get());
  EXPECT_EQ(slot.size(), 2u);
  EXPECT_EQ(f.runtime->spectra.size(), 1u);
  EXPECT_EQ(f.opener->opens.load(), 1);

  // A cache with budget 0 keeps nothing, so both calls compute afresh. The pointers differ while
  // the notes equal the cached ones, which shows that caching does not alter the result.
  pcm::ResultCache<pitch::NoteSequence> off(0);
  auto a = ludmark::segment_notes_cached(off, segmentation(f, *analysis, 75.0f));
  auto b = ludmark::segment_notes_cached(off, segmentation(f, *analysis, 75.0f));
  ASSERT_TRUE(a && b);
  EXPECT_NE(a->get(), b->get());
  EXPECT_EQ(**a, **first);
  EXPECT_EQ(off.size(), 0u);
}

TEST(NoteCache, OnlyTheReportingEntryReportsTheDecode) {
  Fixture f(1, 48000, small_packets(4096));
  auto analysis = sung(f.asset());
  std::vector<Report> reports;
  auto request = segmentation(f, *analysis, 75.0f);
  // The sink is set on the request from the start. Whether it is called depends on the function
  // used: the plain one stays silent even though it has to decode.
  request.progress = [&](std::uint64_t done, std::uint64_t total) {
    reports.push_back({done, total});
  };
  auto& slot = f.runtime->note_sequences;

  auto silent = ludmark::segment_notes_cached(slot, request);
  ASSERT_TRUE(silent) << silent.error().text();
  EXPECT_TRUE(reports.empty());

  // Another split setting misses the notes but finds the spectrum: no decode.
  request.settings.change_cents = 80.0f;
  ASSERT_TRUE(ludmark::segment_notes_cached_with_progress(slot, request));
  EXPECT_TRUE(reports.empty());

  // A fresh runtime has no spectrum; the reporting entry tells how the decode goes.
  Fixture g(1, 48000, small_packets(4096));
  auto fresh = segmentation(g, *analysis, 75.0f);
  // The copied sink still writes into the same `reports` vector, which is empty up to here.
  fresh.progress = request.progress;
  auto reported = ludmark::segment_notes_cached_with_progress(g.runtime->note_sequences, fresh);
  ASSERT_TRUE(reported) << reported.error().text();
  EXPECT_EQ(**reported, **silent);
  // 48,000 frames in packets of at most 4096 take at least twelve reports: eleven full packets
  // cover 45,056 and 2944 remain.
  ASSERT_GE(reports.size(), 12u);
  EXPECT_EQ(reports.back(), (Report{48000, 48000}));

  // Cancelled from its own report: an error, and neither entry kept.
  Fixture h(1, 48000, small_packets(4096));
  auto cancelled = segmentation(h, *analysis, 75.0f);
  cancelled.progress = [&](std::uint64_t, std::uint64_t) { h.cancel.cancel(); };
  auto stopped = ludmark::segment_notes_cached_with_progress(h.runtime->note_sequences, cancelled);
  ASSERT_FALSE(stopped);
  EXPECT_EQ(stopped.error().kind(), EngineError::Kind::Cancelled);
  EXPECT_EQ(h.runtime->note_sequences.size(), 0u);
  EXPECT_EQ(h.runtime->spectra.size(), 0u);
}

TEST(NoteCache, RegionNotesAreKnownByTheirRegion) {
  Fixture f(1, 48000);
  auto analysis = sung(f.asset());
  // Builds a fresh request on each call, so a hit on the second one has to come from equal content
  // and not from a reused request object.
  auto request = [&](std::uint64_t start, std::uint64_t end) {
    ludmark::RegionRequest r;
    r.runtime = f.runtime.get();
    r.project = &f.project;
    r.asset = &f.asset();
    r.cancel = &f.cancel;
    r.analysis = analysis;
    r.region = {start, end};
    return r;
  };
  auto& slot = f.runtime->note_sequences;
  auto first = ludmark::region_notes_cached(slot, request(4800, 24000));
  ASSERT_TRUE(first) << first.error().text();
  auto again = ludmark::region_notes_cached(slot, request(4800, 24000));
  ASSERT_TRUE(again);
  EXPECT_EQ(again->get(), first->get());
  // The start is the same and only the end differs, so both ends have to be part of the key.
  auto other = ludmark::region_notes_cached(slot, request(4800, 30000));
  ASSERT_TRUE(other);
  EXPECT_NE(other->get(), first->get());
  EXPECT_EQ(slot.size(), 2u);

  f.cancel.cancel();
  // This range was not asked for before, so it cannot be answered from the cache and has to meet
  // the cancelled token. The two finished entries stay.
  auto cancelled = ludmark::region_notes_cached(slot, request(0, 9600));
  ASSERT_FALSE(cancelled);
  EXPECT_EQ(slot.size(), 2u);
}

TEST(ContourIdentity, KnowsAnAnalysisByItsHandleNotItsAddress) {
  ludmark::AnalysisDigestCache fifo;
  // The record is filled in by hand, as digests are taken from the analysis alone and no audio is
  // decoded here.
  ludmark::AudioAsset asset{
      ludmark::AssetId{base::Uuid{1, 1}}, "/a.wav", {10, std::string(64, 'a')}, 48000, 1, 4800};
  auto quiet = analysis_of(asset, -60.0f);
  auto first = fifo.digests(quiet);
  ASSERT_TRUE(first);
  EXPECT_EQ(fifo.digests(quiet)->pitch, first->pitch);
  EXPECT_EQ(fifo.size(), 1u);

  // Another analysis in the freed one's place is not mistaken for it.
  quiet.reset();
  // Whether the allocator reuses the freed address is up to it, so the loop gives it four chances.
  // Each analysis has its own level and must get a new pitch digest, while the notes digest stays
  // equal because all of them have the same empty notes.
  for (int i = 0; i < 4; ++i) {
    auto louder = analysis_of(asset, -10.0f - static_cast<float>(i));
    auto d = fifo.digests(louder);
    ASSERT_TRUE(d);
    EXPECT_NE(d->pitch, first->pitch);
    EXPECT_EQ(d->notes, first->notes);
  }
  // Holding every analysis keeps its handle alive and distinct. Were they freed, the final size
  // could not tell eviction at capacity from expired entries.
  std::vector<std::shared_ptr<const ludmark::AnalysisResult>> held;
  for (int i = 0; i < 130; ++i) {
    held.push_back(analysis_of(asset, -60.0f));
    ASSERT_TRUE(fifo.digests(held.back()));
  }
  EXPECT_EQ(fifo.size(), ludmark::AnalysisDigestCache::kCapacity);
}

}  // namespace
