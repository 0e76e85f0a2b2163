// The SwiftF0 detector on the real ONNX Runtime with the generated stand-ins:
// model identity and contract checks, narrowed bounds, chunked runs with their
// context, output checks and cancellation inside a run.

#include "pitch/contour/swift_f0_detector.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <future>
#include <thread>
#include <utility>
#include <vector>

#include "base/sha256.h"
#include "contour/swift_f0/swift_f0_model.h"
#include "pitch_test/fixtures.h"
#include "testing/signals.h"
#include "testing/temp_dir.h"
#include "testing/thread_watch.h"

namespace pitch {
namespace {

namespace fs = std::filesystem;
using detail::SwiftF0Chunk;
using detail::SwiftF0ModelSource;
using pitch_test::mono;
using pitch_test::open_thresholds;
using pitch_test::square;

// An unopened or unreadable path yields an empty vector here, with no error of its own. The extra
// parentheses around the first iterator keep the line from being parsed as a function declaration.
std::vector<std::byte> file_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<char> chars((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::byte> bytes(chars.size());
  for (std::size_t i = 0; i < chars.size(); ++i) bytes[i] = std::byte(chars[i]);
  return bytes;
}

// Truncation replaces whatever the path held, and binary mode keeps byte values and length
// unchanged, which the length and digest tests below depend on.
void write_bytes(const fs::path& path, std::span<const std::byte> bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

// The confidence the stand-in gives for the bounds it was fed.
float stand_in_confidence(float fmin, float fmax) {
  // Both divisors are powers of two, 2^12 and 2^26, so one float carries both bounds. For 46.875
  // and 2093.75 the terms are about 0.01144 and 0.0000312. A change of 1 Hz in fmax still moves
  // the sum by more than the 4 ULPs that EXPECT_FLOAT_EQ forgives, so a wrong upper bound shows as
  // well as a wrong lower one.
  return fmin / 4096.0f + fmax / 67108864.0f;
}

class SwiftF0 : public testing::Test {
 protected:
  // A fatal failure here keeps the test body from running, so make can dereference the runtime
  // pointer without a check of its own.
  void SetUp() override {
    runtime = pitch_test::bind_real_runtime();
    ASSERT_NE(runtime, nullptr);
  }

  // The stand-in embedded in this test binary, trusted by its pinned identity.
  SwiftF0ModelSource embedded() const { return {pitch_swift_f0_stand_in(), PITCH_STAND_IN_SHA256}; }

  std::expected<std::shared_ptr<SwiftF0Detector>, PitchAnalysisError> make(
      std::optional<fs::path> path, int threads = 1, SwiftF0ModelSource source = {}) const {
    if (source.sha256.empty()) source = embedded();
    return detail::create_swift_f0_detector(*runtime, path, threads, source);
  }

  // A variant file, trusted by its own digest (these tests are about other checks).
  std::expected<std::shared_ptr<SwiftF0Detector>, PitchAnalysisError> make_variant(
      const std::string& name) {
    // The digest is computed from the same file that make then loads, so the identity check passes
    // and the later checks are reached. It is stored in the fixture, so the string outlives this
    // call however the source refers to it.
    variant_digest = base::lower_hex(base::sha256(file_bytes(pitch_test::model_path(name))));
    return make(pitch_test::model_path(name), 1, {{}, variant_digest});
  }

  // On failure this records the error and returns null, so callers assert the pointer before they
  // use it.
  std::shared_ptr<SwiftF0Detector> stand_in() const {
    auto detector = make(std::nullopt);
    EXPECT_TRUE(detector) << detector.error();
    return detector ? *detector : nullptr;
  }

  // Null until SetUp has run. The fixture only borrows it and never deletes it.
  const onnx::Runtime* runtime = nullptr;
  std::string variant_digest;
};

TEST_F(SwiftF0, EmbeddedStandInHasThePinnedIdentity) {
  EXPECT_EQ(pitch_swift_f0_stand_in().size(), SWIFT_F0_MODEL_BYTES);
  EXPECT_EQ(base::lower_hex(base::sha256(pitch_swift_f0_stand_in())), PITCH_STAND_IN_SHA256);
  auto detector = make(std::nullopt);
  ASSERT_TRUE(detector) << detector.error();
  EXPECT_EQ((*detector)->detector(), PitchDetector::SwiftF0);
  // The same bytes read from a file path.
  EXPECT_TRUE(make(pitch_test::model_path("swift_f0_stand_in.onnx")));
}

// Every way a detector can be refused before it sees audio, each with its exact error. The files
// differ from the valid model in one respect each, so a case can fail for one reason only.
TEST_F(SwiftF0, CreationRefusesBadThreadCountsFilesAndIdentities) {
  testing_support::TempDir dir;
  const auto model = pitch_swift_f0_stand_in();
  // One byte missing and one byte extra bracket the accepted length of 135,090 bytes from both
  // sides.
  write_bytes(dir / "short.onnx", model.first(model.size() - 1));
  std::vector<std::byte> longer(model.begin(), model.end());
  longer.push_back(std::byte{0});
  write_bytes(dir / "long.onnx", longer);
  std::vector<std::byte> much_longer(model.begin(), model.end());
  // The resize pads with 4096 zero bytes, so the file begins with the complete valid model. A
  // reader that stopped at the expected length and ignored the rest would accept it.
  much_longer.resize(model.size() + 4096);
  write_bytes(dir / "much_long.onnx", much_longer);
  // Opening a FIFO for reading normally blocks until a writer opens it, and nothing here does. If
  // the file type were not checked without such a blocking open, this test would hang instead of
  // failing.
  ASSERT_EQ(::mkfifo((dir / "fifo.onnx").c_str(), 0600), 0);
  std::vector<std::byte> flipped(model.begin(), model.end());
  // The length stays right, so the digest alone can tell this file from the model.
  flipped[100] ^= std::byte{1};
  write_bytes(dir / "flipped.onnx", flipped);

  struct Case {
    const char* name;
    std::optional<fs::path> path;
    int threads;
    PitchAnalysisError error;
  } cases[] = {
      // Thread counts are refused before the (missing) file is read.
      {"0 threads", dir / "gone.onnx", 0,
       PitchAnalysisError::invalid_input("SwiftF0 CPU thread count must be between 1 and 64")},
      {"65 threads", dir / "gone.onnx", 65,
       PitchAnalysisError::invalid_input("SwiftF0 CPU thread count must be between 1 and 64")},
      {"missing file", dir / "gone.onnx", 1,
       PitchAnalysisError::model_unavailable((dir / "gone.onnx").string() +
                                             ": No such file or directory")},
      {"a folder", dir.path(), 1,
       PitchAnalysisError::model_unavailable(dir.path().string() + ": not a regular file")},
      {"a FIFO, refused without waiting for a writer", dir / "fifo.onnx", 1,
       PitchAnalysisError::model_unavailable((dir / "fifo.onnx").string() +
                                             ": not a regular file")},
      {"135,089 bytes", dir / "short.onnx", 1, PitchAnalysisError::model_identity()},
      {"135,091 bytes", dir / "long.onnx", 1, PitchAnalysisError::model_identity()},
      {"longer still", dir / "much_long.onnx", 1, PitchAnalysisError::model_identity()},
      {"one bit flipped", dir / "flipped.onnx", 1, PitchAnalysisError::model_identity()},
  };
  for (const Case& c : cases) {
    auto detector = make(c.path, c.threads);
    ASSERT_FALSE(detector) << c.name;
    EXPECT_EQ(detector.error(), c.error) << c.name << ": " << detector.error();
  }
  // 64 is the largest accepted thread count, the neighbour of the refused 65 above.
  EXPECT_TRUE(make(std::nullopt, 64));

  // The identity check covers embedded bytes too, and a build without a model or
  // a digest refuses to make a detector without a path.
  auto wrong_digest = make(std::nullopt, 1, {pitch_swift_f0_stand_in(), std::string(64, 'a')});
  // Sixty-four characters is the length of a SHA-256 in hex, so the digest is well formed and
  // simply does not match the bytes.
  EXPECT_EQ(wrong_digest.error(), PitchAnalysisError::model_identity());
  auto none = detail::create_swift_f0_detector(*runtime, std::nullopt, 1, {{}, {}});
  EXPECT_EQ(none.error(), PitchAnalysisError::model_unavailable(
                              "this build embeds no SwiftF0 model; name the model file"));
}

TEST_F(SwiftF0, DefaultBuildEmbedsAndTrustsNoModel) {
  // The expectations below hold only for a build without an embedded model, so any other build
  // skips the test.
  const SwiftF0ModelSource configured = detail::configured_swift_f0_model();
  if (!configured.embedded.empty()) GTEST_SKIP() << "this build embeds a SwiftF0 model";
  auto detector = SwiftF0Detector::create(*runtime, std::nullopt, 1);
  EXPECT_EQ(detector.error().kind, PitchAnalysisError::Kind::ModelUnavailable);
  // The stand-in is never the product's model.
  auto file =
      SwiftF0Detector::create(*runtime, pitch_test::model_path("swift_f0_stand_in.onnx"), 1);
  EXPECT_EQ(file.error(), PitchAnalysisError::model_identity());
}

TEST(SwiftF0Model, AtHandOnlyWhenThereIsAFileOfTheModelsLengthOrAnEmbeddedModel) {
  testing_support::TempDir dir;
  const auto model = pitch_swift_f0_stand_in();
  write_bytes(dir / "model.onnx", model);
  write_bytes(dir / "short.onnx", model.first(model.size() - 1));
  const struct {
    const char* name;
    fs::path path;
    bool at_hand;
  } cases[] = {
      {"the model's length", dir / "model.onnx", true},
      {"one byte short", dir / "short.onnx", false},
      {"missing", dir / "gone.onnx", false},
      {"a folder", dir.path(), false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(SwiftF0Detector::model_at_hand(c.path), c.at_hand) << c.name;
  // Without a path the answer depends on the build, so it is compared with the configured source
  // instead of a fixed value.
  EXPECT_EQ(SwiftF0Detector::model_at_hand(std::nullopt),
            !detail::configured_swift_f0_model().embedded.empty());
}

// Each variant is pinned to its own digest and so passes the identity check. The names are
// compared while the detector is created, before any audio is given.
TEST_F(SwiftF0, ModelsWhoseNamesDifferFromTheContractAreRefused) {
  for (const char* name : {"swift_f0_renamed_input.onnx", "swift_f0_swapped_outputs.onnx"}) {
    auto detector = make_variant(name);
    ASSERT_FALSE(detector) << name;
    EXPECT_EQ(detector.error(), PitchAnalysisError::inference(
                                    "SwiftF0 input or output names differ from the contract"))
        << name;
  }
}

TEST_F(SwiftF0, BoundsAreNarrowedToTheModelRange) {
  auto detector = stand_in();
  ASSERT_TRUE(detector);
  // Every frame's estimate is 2500 Hz (mean |x| = 0.25).
  const pcm::AudioBuffer source = mono(square(256 * 4, 0.25f));
  // The first case has both ends pulled in, the second only the upper one, and the third passes
  // through unchanged because it already lies inside the model's range.
  struct Case {
    float min_hz, max_hz;
    float fmin, fmax;  // what the model saw
  } cases[] = {
      {30.0f, 3000.0f, 46.875f, 2093.75f},
      {100.0f, 2500.0f, 100.0f, 2093.75f},
      {60.0f, 1000.0f, 60.0f, 1000.0f},
  };
  for (const Case& c : cases) {
    ContourThresholds t = open_thresholds();
    t.min_hz = c.min_hz;
    t.max_hz = c.max_hz;
    auto track = detector->detect(source, t, pcm::CancelToken(), {});
    ASSERT_TRUE(track) << track.error();
    ASSERT_EQ(track->frames.size(), 4u);
    for (const PitchFrame& f : track->frames) {
      EXPECT_NEAR(*f.raw_pitch_hz, 2500.0, 1e-3);  // kept although unvoiced
      EXPECT_FLOAT_EQ(f.raw_confidence, stand_in_confidence(c.fmin, c.fmax)) << c.min_hz;
      EXPECT_FALSE(f.pitch) << c.min_hz;  // 2500 Hz is above every narrowed bound
    }
  }
  // The request is in order as asked, but clipping its top to 2093.75 leaves 2050 to 2093.75 Hz,
  // which holds no model bin. The check therefore has to follow the narrowing.
  ContourThresholds narrow = open_thresholds();
  narrow.min_hz = 2050.0f;
  narrow.max_hz = 2100.0f;
  EXPECT_EQ(detector->detect(source, narrow, pcm::CancelToken(), {}).error(),
            PitchAnalysisError::invalid_input("SwiftF0 range must cover at least one model bin"));
  ContourThresholds bad = open_thresholds();
  bad.confidence_threshold = 2.0f;
  EXPECT_EQ(detector->detect(source, bad, pcm::CancelToken(), {}).error().kind,
            PitchAnalysisError::Kind::InvalidInput);
}

TEST_F(SwiftF0, NarrowedBoundsAlsoDecideVoicing) {
  auto detector = stand_in();
  ASSERT_TRUE(detector);
  // Frames of 2000 Hz (mean |x| 0.2) and 40 Hz (0.004): inside 30..3000 as asked,
  // but only 2000 Hz lies inside the model's 46.875..2093.75.
  std::vector<float> x = square(256 * 2, 0.2f);
  const auto low = square(256 * 2, 0.004f);
  x.insert(x.end(), low.begin(), low.end());
  ContourThresholds t = open_thresholds();
  t.min_hz = 30.0f;
  t.max_hz = 3000.0f;
  auto track = detector->detect(mono(x), t, pcm::CancelToken(), {});
  ASSERT_TRUE(track);
  // 1024 samples make four hops of 256: frames 0 and 1 carry 2000 Hz, frames 2 and 3 carry 40 Hz.
  // Voicing tested against the requested 30 Hz would wrongly give frame 3 a pitch.
  ASSERT_EQ(track->frames.size(), 4u);
  EXPECT_TRUE(track->frames[0].pitch);
  EXPECT_NEAR(track->frames[0].pitch->hz(), 2000.0f, 0.01f);
  EXPECT_FALSE(track->frames[3].pitch);
  EXPECT_NEAR(*track->frames[3].raw_pitch_hz, 40.0, 1e-3);
}

// A chunk reads as first frame, end frame, first sample, end sample, with the ends exclusive.
// Thirty seconds are 1875 frames or 480000 samples. Inner chunks also read 11 hops (2816 samples)
// before their frames and 10 hops (2560) after: frames 1875 to 3750 start at 480000 - 2816 =
// 477184 and end at 960000 + 2560 = 962560.
TEST(SwiftF0Chunks, CoverThirtySecondsWithContextEitherSide) {
  struct Case {
    std::uint64_t samples;
    std::vector<SwiftF0Chunk> chunks;
  } cases[] = {
      {100, {{0, 1, 0, 100}}},
      {255, {{0, 1, 0, 255}}},
      {1000, {{0, 3, 0, 1000}}},
      {480000, {{0, 1875, 0, 480000}}},
      {480255, {{0, 1875, 0, 480255}}},
      {640000, {{0, 1875, 0, 482560}, {1875, 2500, 477184, 640000}}},
      // The right context stops at the signal's end.
      {481000, {{0, 1875, 0, 481000}, {1875, 1878, 477184, 481000}}},
      {1500000,
       {{0, 1875, 0, 482560},
        {1875, 3750, 477184, 962560},
        {3750, 5625, 957184, 1442560},
        {5625, 5859, 1437184, 1500000}}},
  };
  for (const Case& c : cases) {
    // Only whole hops count, so 1000 samples give 3 frames and 480255 still give 1875, which fit
    // one chunk. Fewer than 256 samples still make one frame. The leftover samples stay in the
    // last chunk's range.
    const std::uint64_t frames = c.samples < 256 ? 1 : c.samples / 256;
    std::vector<SwiftF0Chunk> got;
    for (std::uint64_t i = 0; i < detail::swift_f0_chunk_count(frames); ++i) {
      got.push_back(detail::swift_f0_chunk(i, frames, c.samples));
    }
    EXPECT_EQ(got, c.chunks) << c.samples;
  }
}

TEST_F(SwiftF0, LongSourceRunsInChunksAndEveryFrameComesFromItsOwnWindow) {
  auto detector = stand_in();
  ASSERT_TRUE(detector);
  // 40 s at 16 kHz; frame k has mean |x| = (k % 200 + 10) / 1000, so its estimate
  // (100 to 2090 Hz) names the hop the model read it from.
  const std::uint64_t frames = 2500;
  // 640000 samples need two chunks, the second of 625 frames.
  std::vector<float> x(frames * 256);
  const auto level = [](std::uint64_t k) { return static_cast<float>(k % 200 + 10) / 1000.0f; };
  for (std::uint64_t k = 0; k < frames; ++k) {
    // Alternating signs give every hop the wanted mean |x|. Neighbouring hops differ by 0.001, or
    // 10 Hz, apart from the wrap every 200 frames, so context trimmed wrongly by a single frame
    // misses the 0.01 Hz tolerance. Frame 1875, the first of the second chunk, must read 850 Hz.
    for (std::uint64_t i = 0; i < 256; ++i) x[k * 256 + i] = (i % 2 == 0) ? level(k) : -level(k);
  }
  std::vector<std::pair<std::uint64_t, std::uint64_t>> reports;
  auto track = detector->detect(
      mono(std::move(x)), open_thresholds(), pcm::CancelToken(),
      [&](std::uint64_t done, std::uint64_t total) { reports.emplace_back(done, total); });
  ASSERT_TRUE(track) << track.error();
  // One report comes before any work and one after each chunk, counted in frames without the
  // context, so the last report equals the total.
  EXPECT_EQ(reports, (std::vector<std::pair<std::uint64_t, std::uint64_t>>{
                         {0, 2500}, {1875, 2500}, {2500, 2500}}));
  ASSERT_EQ(track->frames.size(), frames);
  EXPECT_TRUE(track->validate());
  for (std::uint64_t k = 0; k < frames; ++k) {
    ASSERT_NEAR(*track->frames[k].raw_pitch_hz, 10000.0 * level(k), 1e-2) << k;
    ASSERT_TRUE(track->frames[k].pitch) << k;
  }
}

TEST_F(SwiftF0, ShortSourceRunsOnceForOneFrame) {
  auto detector = stand_in();
  ASSERT_TRUE(detector);
  auto track =
      detector->detect(mono(square(100, 0.05f)), open_thresholds(), pcm::CancelToken(), {});
  ASSERT_TRUE(track) << track.error();
  // A source shorter than a hop is completed with zeros, not dropped. The average runs over all
  // 256 samples, so the estimate is 500 * 100 / 256 = 195.3 Hz and not 500 Hz.
  ASSERT_EQ(track->frames.size(), 1u);
  // The stand-in averages the 100 samples with the zeros that complete its hop.
  EXPECT_NEAR(*track->frames[0].raw_pitch_hz, 10000.0 * 0.05 * 100 / 256, 1e-3);
  // A 44.1 kHz stereo source goes through the same preparation.
  const auto channel = square(44100, 0.1f);
  const pcm::AudioBuffer stereo(pcm::ChannelLayout::stereo(),
                                testing_support::interleave({channel, channel}), 44100);
  auto converted = detector->detect(stereo, open_thresholds(), pcm::CancelToken(), {});
  ASSERT_TRUE(converted) << converted.error();
  // source_frames counts frames at the source's own 44.1 kHz. The track's frames come from the
  // converted signal: one second is 16000 samples, and 16000 / 256 = 62.5 gives 62 whole hops.
  EXPECT_EQ(converted->source_frames, 44100u);
  EXPECT_EQ(converted->frames.size(), 62u);
}

// These models pass creation, and their faults appear only when a run returns its tensors. Hence
// each detector must be made successfully and the error must come from detect.
TEST_F(SwiftF0, OutputsOfTheWrongShapeOrTypeAreInferenceErrors) {
  struct Case {
    const char* model;
    std::size_t samples;
    const char* message;
  } cases[] = {
      {"swift_f0_extra_frame.onnx", 256 * 5,
       "SwiftF0 returned shapes [1, 6] and [1, 5] for 5 frames"},
      {"swift_f0_extra_frame.onnx", 100, "SwiftF0 returned shapes [1, 2] and [1, 1] for 1 frames"},
      {"swift_f0_float_pitch.onnx", 256 * 5, "output pitch is not a 64-bit float tensor"},
  };
  for (const Case& c : cases) {
    auto detector = make_variant(c.model);
    ASSERT_TRUE(detector) << detector.error();
    auto track = (*detector)->detect(mono(square(c.samples, 0.1f)), open_thresholds(),
                                     pcm::CancelToken(), {});
    ASSERT_FALSE(track) << c.model;
    EXPECT_EQ(track.error(), PitchAnalysisError::inference(c.message));
  }
}

// The order matters: detect reports progress, the canceller wakes, waits until the process has
// used CPU time, and only then cancels. A cancel sent earlier could be seen before the run starts
// and would not show that a running inference can be stopped.
TEST_F(SwiftF0, CancellingDuringARunStopsItAndLeavesTheDetectorUsable) {
  auto detector = make_variant("swift_f0_slow.onnx");
  ASSERT_TRUE(detector) << detector.error();
  // A first sample of 0.5 makes the run minutes long; 0 makes it instant.
  std::vector<float> slow = square(256 * 8, 0.1f);
  slow[0] = 0.5f;
  // Another thread cancels on the events that the analysis has started (its first
  // progress report) and that the process has since spent 20 ms of CPU time on the run:
  // the cancel meets the run in flight.
  pcm::CancelToken token;
  // Carries the single signal from the progress callback to the canceller thread. A promise can be
  // set once only, and a second set_value throws.
  std::promise<void> analysing;
  std::thread canceller([&, begun = analysing.get_future()] {
    begun.wait();
    EXPECT_TRUE(testing_support::wait_until_process_worked(std::chrono::milliseconds(20)));
    token.cancel();
  });
  bool reported = false;
  const auto started = std::chrono::steady_clock::now();
  auto cancelled =
      (*detector)->detect(mono(slow), open_thresholds(), token, [&](std::uint64_t, std::uint64_t) {
        // exchange returns the old value, so later reports leave the promise alone.
        if (!std::exchange(reported, true)) analysing.set_value();
      });
  // If detect returned without any report, the canceller would wait for ever and the join below
  // would never return.
  if (!reported) analysing.set_value();  // the canceller ends either way
  // Joined before the first ASSERT, because a failed ASSERT returns from the test and destroying a
  // thread that is still joinable terminates the process.
  canceller.join();
  ASSERT_FALSE(cancelled);
  EXPECT_EQ(cancelled.error(), PitchAnalysisError::cancelled());
  // The bound is generous for slow machines yet far below the minutes an uncancelled run would
  // take.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30));

  // The same detector is used again, so a cancel state left behind by the stopped run would show
  // up as an error here.
  std::vector<float> quick = square(256 * 8, 0.1f);
  quick[0] = 0.0f;
  auto next = (*detector)->detect(mono(quick), open_thresholds(), pcm::CancelToken(), {});
  ASSERT_TRUE(next) << next.error();
  EXPECT_EQ(next->frames.size(), 8u);

  // A token cancelled before the call gives the same error as one cancelled during a run.
  pcm::CancelToken before;
  before.cancel();
  EXPECT_EQ((*detector)->detect(mono(quick), open_thresholds(), before, {}).error(),
            PitchAnalysisError::cancelled());
}

TEST_F(SwiftF0, ConcurrentDetectionsShareOneDetector) {
  auto detector = stand_in();
  ASSERT_TRUE(detector);
  std::vector<std::thread> threads;
  // Sized before the threads start, so each one writes its own element and the vector never
  // reallocates beneath them.
  std::vector<std::expected<PitchTrack, PitchAnalysisError>> results(4);
  for (int i = 0; i < 4; ++i) {
    threads.emplace_back([&, i] {
      // Each thread has its own level and so its own answer: i = 2 feeds 0.03 and must read 300
      // Hz. Outputs mixed up between concurrent runs would give another thread's frequency. The
      // index is captured by value because the loop goes on changing it.
      results[i] = detector->detect(mono(square(256 * 300, 0.01f * (i + 1))), open_thresholds(),
                                    pcm::CancelToken(), {});
    });
  }
  // The results are read only after every thread has ended.
  for (auto& t : threads) t.join();
  for (int i = 0; i < 4; ++i) {
    ASSERT_TRUE(results[i]);
    EXPECT_NEAR(*results[i]->frames[150].raw_pitch_hz, 100.0 * (i + 1), 1e-3);
  }
}

}  // namespace
}  // namespace pitch
