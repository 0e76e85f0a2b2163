/*
 * Tests the harmony job from its small helpers up to whole runs. The plain tests call the helpers
 * for chord names, records, chroma smoothing and key tracking with hand-made values. The
 * HarmonyJob fixture runs analyze_harmony on a synthesised C major chord, with models that a
 * script writes into a temporary folder. A test picks the model pair by the folder it gives to run
 * and the expected digests by what ids_ holds at that moment.
 */
#include "tamblin/harmony_job.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>

#include "base/bounded_channel.h"
#include "demix_test/stand_in_models.h"
#include "testing/signals.h"
#include "testing/temp_dir.h"

namespace tamblin {
namespace {

namespace fs = std::filesystem;

std::optional<std::string> no_speller(std::uint8_t, std::uint8_t, std::uint8_t) {
  return std::nullopt;
}

TEST(ChordNames, FallBackToThePlainSymbol) {
  struct Case {
    std::uint8_t root, quality, bass;
    const char* name;
  };
  // Bass 12 means no separate bass, and a bass equal to the root adds no slash either: {0, 0, 0}
  // gives "C", while {0, 9, 4} gives "C7/E". Quality 21 has no symbol, so its name is empty and
  // chord_label yields nothing.
  const Case cases[] = {
      {9, 11, 7, "Am7/G"},    {0, 0, 0, "C"},      {0, 9, 4, "C7/E"},
      {1, 12, 12, "C#mMaj7"}, {11, 20, 12, "B13"}, {0, 21, 12, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(chord_name(c.root, c.quality, c.bass, no_speller), c.name);
    EXPECT_EQ(chord_name(c.root, c.quality, c.bass), c.name);  // the engine's speller agrees
  }
  EXPECT_FALSE(chord_label(0, 21, 12));
  const auto label = chord_label(9, 11, 7);
  ASSERT_TRUE(label);
  // Tones are intervals above the root, not pitch classes: as pitch classes the same Am7 would
  // read 9, 0, 4, 7.
  EXPECT_EQ(label->tones, (std::vector<std::uint8_t>{0, 3, 7, 10}));
  EXPECT_EQ(label->speller_quality, 4);
}

TEST(ChordNames, SpellerNumbering) {
  // Indexed by the engine's quality code, the value is the speller's number for it: code 11, the
  // minor seventh, becomes 4.
  const std::uint8_t renumbered[] = {0, 1, 8,  7,  6,  9,  10, 11, 12, 2, 3,
                                     4, 5, 13, 14, 15, 16, 17, 18, 19, 20};
  for (std::uint8_t code = 0; code < 21; ++code)
    EXPECT_EQ(speller_quality(code), renumbered[code]) << +code;
  // 255 lies outside the numbering, so it would remain if the speller were never called. The
  // pointer is captured by value, so a copied lambda still writes to this byte.
  auto seen = std::make_shared<std::uint8_t>(255);
  chord_name(0, 3, 12,
             [seen](std::uint8_t, std::uint8_t q, std::uint8_t) -> std::optional<std::string> {
               *seen = q;
               return "X";
             });
  EXPECT_EQ(*seen, 7);
}

TEST(HarmonyRecords, KeyAndTimelineEvents) {
  tonality::KeyEstimate key{"key-tracker-v2", 0.7f, tonality::KeyMode::Minor, 9};
  EXPECT_EQ(key_signature_record(key), (KeySignature{"A", "minor", 0.7f}));
  EXPECT_EQ(key_signature_record(tonality::KeyEstimate::none("x")).mode, "unknown");

  tonality::ChordEvent event;
  event.chord_type = harmony::ChordType::Dominant7;
  event.root = 4;
  event.bass = 12;
  event.start = 1.5f;
  event.end = 3.0f;
  event.confidence = 0.8f;
  event.degree = "stored";
  // Of the two numbers that open an alternative, the record keeps the second, 0.3 for Em. The
  // NoChord entry is dropped, which leaves one alternative of two.
  event.alternatives = {{0.5f, 0.3f, harmony::ChordType::Minor, 4},
                        {0.1f, 0.1f, harmony::ChordType::NoChord, 0}};
  const auto record = timeline_event_record(event, key);
  ASSERT_TRUE(record);
  EXPECT_EQ(record->chordName, "E7");
  EXPECT_EQ(record->root, "E");
  EXPECT_EQ(record->quality, "7");
  EXPECT_FALSE(record->bass);
  // A known key overrides the stored degree: E lies seven semitones above A, hence the 5. Without
  // a key the stored text passes through unchanged.
  EXPECT_EQ(record->degree, "5(7)");  // E7 in A minor
  EXPECT_EQ(record->timestamp, 1.5f);
  EXPECT_EQ(record->endTimestamp, 3.0f);
  ASSERT_EQ(record->alternatives.size(), 1u);
  EXPECT_EQ(record->alternatives[0], (ChordAlternative{"Em", "E", "m", std::nullopt, 0.3f}));

  EXPECT_EQ(timeline_event_record(event, std::nullopt)->degree, "stored");  // no key
  event.chord_type = harmony::ChordType::NoChord;
  EXPECT_FALSE(timeline_event_record(event, key));
}

TEST(ChromaSmoothing, WeightsNeighboursAndKeepsSilence) {
  auto frame = [](std::size_t bin) {
    FeatureFrame f;
    if (bin < 12) f.chroma[bin] = 1.0f;
    return f;
  };
  std::vector<FeatureFrame> two = {frame(0), frame(7)};
  smooth_chroma(two);
  EXPECT_EQ(two[0].chroma[0], 1.0f);  // fewer than three frames: unchanged

  std::vector<FeatureFrame> frames = {frame(0), frame(7), frame(99), frame(99), frame(99)};
  smooth_chroma(frames);
  // A frame weighs 0.5 and each neighbour 0.25. Frame 0 lacks a left neighbour, so it divides by
  // 0.75. Frame 1 collects 0.25 and 0.5, which scale to 1/3 and 2/3. These values require
  // neighbours to be read as they were before smoothing.
  EXPECT_FLOAT_EQ(frames[0].chroma[0], 0.5f / 0.75f);  // edges renormalise the weights used
  EXPECT_FLOAT_EQ(frames[0].chroma[7], 0.25f / 0.75f);
  EXPECT_FLOAT_EQ(frames[1].chroma[0], 1.0f / 3.0f);  // then unit sum
  EXPECT_FLOAT_EQ(frames[1].chroma[7], 2.0f / 3.0f);
  for (float c : frames[3].chroma) EXPECT_EQ(c, 0.0f);  // zeros stay zeros
}

// Frames of 4 s: the window from 2 to 6 s lies half in the C major frame and half
// in the silent one after it: it still reads C major.
TEST(KeyTracking, WindowsReadEveryFrameTheyOverlap) {
  FeatureFrame c_major;
  c_major.chroma[0] = c_major.chroma[4] = c_major.chroma[7] = 1.0f / 3.0f;
  c_major.rms = 0.1f;
  const std::vector<FeatureFrame> frames = {c_major, FeatureFrame{}, FeatureFrame{}};
  const auto key = track_song_key(frames, 10.0f, 4.0);
  // 5 s falls in the second frame, 4 to 8 s, which is silent, so a C major reading there has to
  // come from the first frame.
  const auto at_five = std::find_if(key.segments.begin(), key.segments.end(),
                                    [](const auto& s) { return s.start <= 5.0f && 5.0f <= s.end; });
  ASSERT_NE(at_five, key.segments.end());
  EXPECT_EQ(at_five->mode, tonality::KeyMode::Major);
  EXPECT_EQ(at_five->tonic, 0);
}

// A feature frame is 8192 samples at 44.1 kHz and lasts as long at every rate.
TEST(KeyTracking, FeatureFramesLastAsLongAtEveryRate) {
  EXPECT_EQ(feature_frame_samples(44100), 8192u);
  for (std::uint32_t rate : {8000u, 22050u, 48000u, 96000u, 192000u}) {
    const double seconds = static_cast<double>(feature_frame_samples(rate)) / rate;
    // The count is a whole number of samples, so half a sample of error is allowed: 48000 Hz would
    // need about 8916.46 samples, and 8916 passes.
    EXPECT_NEAR(seconds, 8192.0 / 44100.0, 0.5 / rate) << rate;
  }
}

// The job on the project's test models (a classifier that favours C major).
class HarmonyJob : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(std::system(("/usr/bin/python3 \"" + std::string(DEMIX_SOURCE_ROOT) +
                           "/scripts/make_test_models.py\" \"" + dir_.path().string() +
                           "\" --chord >/dev/null")
                              .c_str()),
              0);
    const auto path = demix_test::real_runtime_path();
    ASSERT_TRUE(fs::is_regular_file(path)) << "ONNX Runtime library missing: run scripts/setup";
    runtime_ = *onnx::ExactRuntime::measure(path);
    // Each line holds a digest and a model path. The job must be told these digests, because the
    // default identities do not match the generated classifier.
    std::ifstream in(dir_ / "btc.sha256");
    std::string digest, name;
    std::map<std::string, std::string> digests;
    while (in >> digest >> name) digests[name] = digest;
    ids_.classifier.sha256 = digests["btc/btc-170-log-cqt.onnx"];
    ids_.front_end.sha256 = digests["btc/btc-170-cqt.onnx"];
  }

  std::expected<HarmonyResult, std::string> run(const pcm::AudioBuffer& audio,
                                                const std::string& folder,
                                                std::vector<WorkerEvent>* events = nullptr) {
    // Nothing reads the channel while the job runs; its events wait there until the loop below
    // drains them. try_recv comes back empty instead of waiting, which ends the loop.
    auto [tx, rx] = base::make_bounded_channel<WorkerEvent>(256);
    ProgressSink sink(
        tx, [] {}, JobTicket{1, 1});
    auto result = analyze_harmony(
        audio, ChordModelFiles{dir_ / folder / "btc-170-log-cqt.onnx", runtime_}, sink, ids_);
    if (events)
      while (auto e = rx.try_recv()) events->push_back(std::move(*e));
    return result;
  }

  testing_support::TempDir dir_;
  onnx::ExactRuntime runtime_;
  tonality::BtcModelIdentities ids_;
};

pcm::AudioBuffer c_major_song(double seconds) {
  const std::uint32_t rate = 22050;
  const auto n = static_cast<std::size_t>(seconds * rate);
  std::vector<float> mix(n, 0.0f);
  // C3, C4, E4 and G4 at 0.15 each sum to at most 0.6, so the mix stays below full scale.
  for (double hz : {130.81, 261.63, 329.63, 392.0}) {
    const auto tone = testing_support::sine(hz, rate, n, 0.15);
    for (std::size_t i = 0; i < n; ++i) mix[i] += tone[i];
  }
  return pcm::AudioBuffer(pcm::ChannelLayout::stereo(), testing_support::interleave({mix, mix}),
                          rate);
}

TEST_F(HarmonyJob, FillsKeyAndChordTimeline) {
  std::vector<WorkerEvent> events;
  auto result = run(c_major_song(6.0), "btc", &events);
  ASSERT_TRUE(result) << result.error();
  ASSERT_TRUE(result->key);
  EXPECT_EQ(result->key->tonic, "C");
  EXPECT_EQ(result->key->mode, "major");
  ASSERT_FALSE(result->chordTimeline->empty());
  for (const auto& e : *result->chordTimeline) EXPECT_EQ(e.root, "C") << e.chordName;
  EXPECT_EQ(result->chordTimeline->front().chordName, "C");
  EXPECT_EQ(result->chordAlgorithm, "chord-btc-170-hybrid-v1");

  std::vector<WorkerStage> stages;
  // Consecutive events of one stage collapse into one entry, so the number of progress reports
  // does not matter, but a return to an earlier stage would add an entry and fail.
  for (const auto& e : events)
    if (auto* p = std::get_if<ProgressEvent>(&e))
      if (stages.empty() || stages.back() != p->stage.stage) stages.push_back(p->stage.stage);
  EXPECT_EQ(stages, (std::vector<WorkerStage>{WorkerStage::Key, WorkerStage::ChordModel,
                                              WorkerStage::Chords, WorkerStage::Timeline}));
}

// Only a pair that is not installed leaves the chords to the spectral path; an
// installed pair that fails its checks is never silently replaced.
TEST_F(HarmonyJob, InstalledPairsMustPassTheirChecks) {
  fs::create_directories(dir_ / "changed");
  for (const char* name : {"btc-170-log-cqt.onnx", "btc-170-cqt.onnx"})
    fs::copy_file(dir_ / "btc" / name, dir_ / "changed" / name);
  const fs::path changed = dir_ / "changed" / "btc-170-log-cqt.onnx";
  {
    std::fstream f(changed, std::ios::in | std::ios::out | std::ios::binary);
    // Flipping one bit keeps the file size but changes the digest. Reading moves the position to
    // 101, so the write must seek back to 100. The enclosing block closes the stream, which
    // flushes the byte before the job opens the file.
    f.seekg(100);
    const char byte = static_cast<char>(f.get() ^ 0x01);
    f.seekp(100);
    f.put(byte);
  }
  struct Case {
    const char* folder;
    bool digests_named;
    std::string error;  // empty: the spectral timeline
  };
  const Case cases[] = {
      {"nowhere", true, ""},
      {"changed", true, "BTC chord inference: model SHA-256 mismatch: " + changed.string()},
      {"btc", false,
       "BTC chord inference: model SHA-256 mismatch: " +
           (dir_ / "btc" / "btc-170-log-cqt.onnx").string()},
  };
  const tonality::BtcModelIdentities named = ids_;
  for (const Case& c : cases) {
    ids_ = named;
    // Each case starts again from the digests SetUp read; the default identities then make even
    // the unchanged test model fail its check.
    if (!c.digests_named) ids_ = tonality::BtcModelIdentities{};
    auto result = run(c_major_song(3.0), c.folder);
    if (c.error.empty()) {
      ASSERT_TRUE(result) << c.folder << ": " << result.error();
      EXPECT_EQ(result->chordAlgorithm, "chord-nnls-hmm-v3");
      ASSERT_FALSE(result->chordTimeline->empty());
      EXPECT_EQ(result->chordTimeline->front().root, "C");
    } else {
      ASSERT_FALSE(result) << c.folder;
      EXPECT_EQ(result.error(), c.error);
    }
  }
}

}  // namespace
}  // namespace tamblin
