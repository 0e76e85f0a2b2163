// The pitch-salience model's frames, batches and output checks on the real
// ONNX Runtime with the generated stand-ins, whose probabilities are the first
// 360 samples of each frame.

#include "pitch/transcription/crepe.h"

#include <gtest/gtest.h>

#include "pitch_test/fixtures.h"
#include "testing/temp_dir.h"

namespace pitch {
namespace {

namespace fs = std::filesystem;

// Each value lies strictly between 0 and 1 (from 0.001 up to about 0.999997), so a zero in a
// window or matrix can only come from padding or from a frame left out, not from the audio.
std::vector<float> ramp(std::size_t n) {
  std::vector<float> x(n);
  for (std::size_t i = 0; i < n; ++i) x[i] = static_cast<float>(i % 997) / 997.0f + 0.001f;
  return x;
}

TEST(CrepeFrames, CountWindowAndTimeLookup) {
  // A frame starts every 160 samples, plus one at sample 0: 16000 / 160 + 1 = 101, and 159 samples
  // still give one frame.
  EXPECT_EQ(crepe_frame_count(16000), 101u);
  EXPECT_EQ(crepe_frame_count(48000), 301u);
  EXPECT_EQ(crepe_frame_count(159), 1u);
  const std::vector<float> x = ramp(2000);
  std::vector<float> w(kCrepeFrame);
  // Frame 0 is centred on sample 0, so its first half lies before the audio and is zero-filled.
  detail::crepe_frame_window(x, 0, w);
  for (std::size_t i = 0; i < 512; ++i) ASSERT_EQ(w[i], 0.0f) << i;
  EXPECT_EQ(w[512], x[0]);
  EXPECT_EQ(w[1023], x[511]);
  // The buffer is reused on purpose: w[592] held x[80] from frame 0, so the zero expected there
  // shows that the padding is written and not just skipped.
  detail::crepe_frame_window(x, 12, w);  // centred on 1920: runs off the end at 2000
  EXPECT_EQ(w[0], x[1920 - 512]);
  EXPECT_EQ(w[512 + 79], x[1999]);
  EXPECT_EQ(w[512 + 80], 0.0f);
  EXPECT_EQ(crepe_threads(16), 8);
  EXPECT_EQ(crepe_threads(0), 2);

  const std::vector<float> matrix(5 * kCrepeBins);  // frames at 0, 10, 20, 30, 40 ms
  using Range = std::pair<std::size_t, std::size_t>;
  // Both times are inclusive, while the result is a half-open index range: 10 to 30 ms covers
  // frames 1, 2 and 3, hence {1, 4}.
  EXPECT_EQ(crepe_frames_between(matrix, 10, 30), (Range{1, 4}));
  EXPECT_EQ(crepe_frames_between(matrix, 5, 15), (Range{1, 2}));
  // No frame lies between 30 and 40 ms. Only emptiness is checked, so the index where the empty
  // range sits is left free.
  EXPECT_EQ(crepe_frames_between(matrix, 31, 39).first,
            crepe_frames_between(matrix, 31, 39).second);
  // An end time past the last frame is cut to the frame count.
  EXPECT_EQ(crepe_frames_between(matrix, 0, 1000), (Range{0, 5}));
  EXPECT_EQ(crepe_frames_between({}, 0, 10), (Range{0, 0}));
}

class CrepeRun : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(pitch_test::bind_real_runtime(), nullptr);
    auto measured = onnx::RuntimeIdentity::measure(pitch_test::real_runtime_path());
    ASSERT_TRUE(measured);
    runtime = *measured;
  }
  CrepeSession open(const std::string& name) {
    auto session = create_crepe_session(pitch_test::model_path(name), runtime, 4);
    // ASSERT macros need a function returning void, so this helper can only use EXPECT.
    EXPECT_TRUE(session) << session.error();
    return std::move(*session);
  }
  onnx::RuntimeIdentity runtime;
};

TEST_F(CrepeRun, OneRowPerFrameInBatchesOf256) {
  const CrepeSession session = open("crepe_stand_in.onnx");
  EXPECT_EQ(session.batch_size, 256u);
  EXPECT_EQ(session.frame_step, 1u);
  struct Case {
    std::size_t samples;
    std::vector<float> progress;
  } cases[] = {{16000, {1.0f, 1.0f}}, {48000, {256.0f / 301, 1.0f, 1.0f}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.samples);
    const std::vector<float> x = ramp(c.samples);
    std::vector<float> progress;
    auto matrix = run_crepe(session, pitch_test::mono(x, kCrepeRate), std::nullopt, 0.0f,
                            pcm::CancelToken(), [&](float p) { progress.push_back(p); });
    ASSERT_TRUE(matrix) << matrix.error();
    const std::size_t frames = crepe_frame_count(c.samples);
    ASSERT_EQ(matrix->size(), frames * kCrepeBins);
    EXPECT_EQ(progress, c.progress);
    std::vector<float> w(kCrepeFrame);
    // Frame 255 is the last row of the first full batch and frames - 1 the last row of all, where
    // an offset slip between batches would show. The short case has no frame 255 and skips it.
    for (std::size_t f : {std::size_t{0}, std::size_t{7}, std::size_t{255}, frames - 1}) {
      if (f >= frames) continue;
      detail::crepe_frame_window(x, f, w);
      for (std::size_t b = 0; b < kCrepeBins; b += 37) {
        ASSERT_EQ((*matrix)[f * kCrepeBins + b], w[b]) << f << " " << b;
      }
    }
  }
}

TEST_F(CrepeRun, MaskAndGateLeaveFramesOut) {
  const CrepeSession session = open("crepe_stand_in.onnx");
  std::vector<float> x = ramp(16000);
  // The mask covers 5 of the 101 frames. Those past its end count as excluded, which is why a
  // single row is expected below.
  std::vector<std::uint8_t> mask(5, 0);
  mask[3] = 1;
  auto masked = run_crepe(session, pitch_test::mono(x, kCrepeRate),
                          std::span<const std::uint8_t>(mask), 0.0f, pcm::CancelToken(), {});
  ASSERT_TRUE(masked);
  std::size_t nonzero_rows = 0;
  for (std::size_t f = 0; f < 101; ++f) {
    bool any = false;
    for (std::size_t b = 0; b < kCrepeBins; ++b) any = any || (*masked)[f * kCrepeBins + b] != 0.0f;
    nonzero_rows += any;
  }
  EXPECT_EQ(nonzero_rows, 1u);
  // Frame 3 is centred on sample 480 and starts at -32, so its first 32 bins are padding; the last
  // bin holds real audio.
  EXPECT_NE((*masked)[3 * kCrepeBins + 359], 0.0f);

  std::fill(x.begin() + 8000, x.end(), 0.0f);
  std::vector<float> progress;
  auto gated = run_crepe(session, pitch_test::mono(x, kCrepeRate), std::nullopt, 0.01f,
                         pcm::CancelToken(), [&](float p) { progress.push_back(p); });
  ASSERT_TRUE(gated);
  // Frame 10 spans samples 1088 to 2111, in the loud half; frame 90 starts at 13888, wholly in the
  // silence.
  EXPECT_NE((*gated)[10 * kCrepeBins + 359], 0.0f);
  for (std::size_t b = 0; b < kCrepeBins; ++b) ASSERT_EQ((*gated)[90 * kCrepeBins + b], 0.0f);
  const std::vector<std::uint8_t> none(101, 0);
  // The gated run filled this vector too, and the comparison below needs the reports of the next
  // run alone.
  progress.clear();
  auto nothing =
      run_crepe(session, pitch_test::mono(x, kCrepeRate), std::span<const std::uint8_t>(none), 0.0f,
                pcm::CancelToken(), [&](float p) { progress.push_back(p); });
  ASSERT_TRUE(nothing);
  // With no frame selected the matrix keeps its full size, and the closing 1.0 is the only
  // progress report.
  EXPECT_EQ(nothing->size(), 101 * kCrepeBins);
  EXPECT_EQ(progress, std::vector<float>{1.0f});
}

TEST_F(CrepeRun, WrongShapesEmptyAudioAndCancel) {
  // The session opens despite the extra bin; the output shape is checked when the model runs, so
  // the error is a run error and not a setup one.
  const CrepeSession wide = open("crepe_361_bins.onnx");
  auto bad = run_crepe(wide, pitch_test::mono(ramp(16000), kCrepeRate), std::nullopt, 0.0f,
                       pcm::CancelToken(), {});
  ASSERT_FALSE(bad);
  EXPECT_EQ(
      bad.error(),
      ModelStageError::run("CREPE output probabilities has shape [101, 361], expected [101, 360]"));
  const CrepeSession session = open("crepe_stand_in.onnx");
  auto empty = run_crepe(session, pitch_test::mono({}, kCrepeRate), std::nullopt, 0.0f,
                         pcm::CancelToken(), {});
  ASSERT_TRUE(empty);
  // Empty audio is a success with no rows, not an error.
  EXPECT_TRUE(empty->empty());
  pcm::CancelToken cancel;
  // Cancelled before the run starts, so the result is the cancelled error and no partial matrix.
  cancel.cancel();
  auto cancelled =
      run_crepe(session, pitch_test::mono(ramp(100), kCrepeRate), std::nullopt, 0.0f, cancel, {});
  ASSERT_FALSE(cancelled);
  EXPECT_EQ(cancelled.error(), ModelStageError::cancelled());
  auto missing = create_crepe_session("/nonexistent/crepe.onnx", runtime, 4);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(),
            ModelStageError::setup("ONNX model file was not found: /nonexistent/crepe.onnx"));
  // A packed container of the model, under the model's own name, runs alike.
  testing_support::TempDir dir;
  // The copy drops the .opak suffix, so loading cannot depend on the file name to recognise the
  // container.
  fs::copy_file(pitch_test::model_path("crepe_stand_in.onnx.opak"), dir / "crepe.onnx");
  auto packed = create_crepe_session(dir / "crepe.onnx", runtime, 4);
  ASSERT_TRUE(packed) << packed.error();
  auto same = run_crepe(*packed, pitch_test::mono(ramp(16000), kCrepeRate), std::nullopt, 0.0f,
                        pcm::CancelToken(), {});
  auto plain = run_crepe(session, pitch_test::mono(ramp(16000), kCrepeRate), std::nullopt, 0.0f,
                         pcm::CancelToken(), {});
  ASSERT_TRUE(same && plain);
  EXPECT_EQ(*same, *plain);
}

}  // namespace
}  // namespace pitch
