// The bass engine's two model passes on the real ONNX Runtime with the generated
// stand-ins: the Basic Pitch one returns the window's first 172 x 88 samples as its
// note grid and the next 172 x 88 as its onset grid; the CREPE one returns the first
// 360 samples of every frame.

#include "grumbolt/service/transcribe/bass_models.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <numbers>
#include <thread>

#include "base/read_file.h"
#include "onnx/runtime_identity.h"
#include "testing/temp_dir.h"
#include "testing/thread_watch.h"

namespace grumbolt {
namespace {

namespace fs = std::filesystem;

fs::path model(const std::string& name) {
  return fs::path(GRUMBOLT_PITCH_MODELS_DIR) / name;
}

fs::path real_runtime() {
  // An ORT_DYLIB_PATH that is set but empty counts as not set.
  if (const char* env = std::getenv("ORT_DYLIB_PATH"); env && *env) return env;
  return fs::path(GRUMBOLT_SOURCE_ROOT) / "resources/linux-x64/libonnxruntime.so.1";
}

std::vector<std::byte> bytes_of(const fs::path& path) {
  auto bytes = base::read_regular_file_bytes(path);
  EXPECT_TRUE(bytes) << path;
  return bytes ? std::move(*bytes) : std::vector<std::byte>{};
}

// Takes size and hash from the file as it is now, so the generated models need no fixed values in
// the tests. It vouches for a model only when it is measured on the unchanged file.
pitch::ModelFileIdentity identity_of(const fs::path& path) {
  auto digest = onnx::hash_file_sha256(path);
  EXPECT_TRUE(digest) << path;
  return {fs::file_size(path), digest ? *digest : std::string()};
}

// Sample values 0.001 .. 1.0 that never reach 0.
std::vector<float> ramp(std::size_t n) {
  // The values repeat after 1000 samples. Being above 0, they let a zero in an output grid show
  // padding or a frame that was not run.
  std::vector<float> x(n);
  for (std::size_t i = 0; i < n; ++i) x[i] = static_cast<float>(i % 1000) / 1000.0f + 0.001f;
  return x;
}

// Stereo doubles the sample count, as the samples are interleaved: frames is the length in time,
// not the size of the vector.
pcm::AudioBuffer audio(std::size_t frames, std::uint32_t rate, bool stereo = false) {
  std::vector<float> x = ramp(frames * (stereo ? 2 : 1));
  return pcm::AudioBuffer(stereo ? pcm::ChannelLayout::stereo() : pcm::ChannelLayout::mono(),
                          std::move(x), rate);
}

// Measures the runtime library anew for each test and opens models against it. A failed assertion
// in SetUp keeps the test body from running, so the tests can rely on the runtime being filled in.
class BassModels : public testing::Test {
 protected:
  void SetUp() override {
    auto measured = onnx::RuntimeIdentity::measure(real_runtime());
    ASSERT_TRUE(measured) << measured.error() << ": run scripts/setup";
    runtime = *measured;
  }

  pitch::BasicPitchSession basic_pitch(const std::string& name) {
    auto s = open_basic_pitch(model(name), runtime, identity_of(model(name)));
    EXPECT_TRUE(s) << (s ? "" : error_text(s.error()));
    return std::move(*s);
  }
  CrepeRunner crepe() {
    auto r = create_crepe_runner(model("crepe_stand_in.onnx"), runtime,
                                 identity_of(model("crepe_stand_in.onnx")));
    EXPECT_TRUE(r) << (r ? "" : error_text(r.error()));
    return std::move(*r);
  }

  onnx::RuntimeIdentity runtime;
};

// The expected rows fit 142 rows for a hop of 36164 samples, cut to a whole number: 22050 samples
// give 86.6, so 86, and 44100 give 173.2, so 173. Progress is reported after a window as rows done
// over rows expected, capped at 1, and once more at the end. Two windows thus give 142 / 173, then
// 1 for 284 rows, then the closing 1. The empty take reports nothing.
TEST_F(BassModels, BasicPitchStitchesWindowsAndCutsToTheExpectedFrames) {
  struct Case {
    const char* what;
    pcm::AudioBuffer take;
    std::size_t rows;
    std::vector<float> progress;
  };
  const Case cases[] = {
      // 22050 mono samples: one window, 142 rows kept, 86 expected.
      {"1 s of stereo at 44.1 kHz", audio(44100, 44100, true), 86, {1.0f, 1.0f}},
      // 47940 padded samples: windows at 0 and 36164, 284 rows, 173 expected.
      {"2 s at 22050 Hz", audio(44100, 22050), 173, {142.0f / 173.0f, 1.0f, 1.0f}},
      {"an empty take runs nothing", audio(0, 22050), 0, {}},
  };
  const pitch::BasicPitchSession session = basic_pitch("basic_pitch_stand_in.onnx");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<float> progress;
    auto out = run_basic_pitch_pass(session, c.take, pcm::CancelToken(),
                                    [&](float p) { progress.push_back(p); });
    ASSERT_TRUE(out) << error_text(out.error());
    EXPECT_EQ(out->notes.size(), c.rows * 88);
    EXPECT_EQ(out->onsets.size(), c.rows * 88);
    EXPECT_EQ(progress, c.progress);
  }
}

TEST_F(BassModels, BasicPitchSecondWindowStartsOneHopLater) {
  // The second window's first kept row is padded sample 36164 + 15 x 88 of the take,
  // i.e. take sample 36164 + 1320 - 3840.
  const pitch::BasicPitchSession session = basic_pitch("basic_pitch_stand_in.onnx");
  const pcm::AudioBuffer take = audio(44100, 22050);
  auto out = run_basic_pitch_pass(session, take, pcm::CancelToken(), {});
  ASSERT_TRUE(out);
  const std::vector<float> x = ramp(44100);
  EXPECT_EQ(out->notes[142 * 88], x[36164 + 15 * 88 - 3840]);
  // The first kept row begins at padded sample 1320, and the take itself starts at 3840.
  EXPECT_EQ(out->notes[0], 0.0f);  // still inside the zero lead-in
}

TEST_F(BassModels, ModelFailuresCarryTheirTexts) {
  // This model opens without error; its wrong output shape shows up when the pass runs.
  const pitch::BasicPitchSession short_grid = basic_pitch("basic_pitch_30_frames.onnx");
  auto bad = run_basic_pitch_pass(short_grid, audio(22050, 22050), pcm::CancelToken(), {});
  ASSERT_FALSE(bad);
  EXPECT_EQ(error_text(bad.error()),
            "analysis failed: Basic Pitch output StatefulPartitionedCall:1 shape is not a note "
            "matrix");

  // One byte changed: the file is not the trusted one.
  testing_support::TempDir dir;
  struct Case {
    std::string name;
    bool crepe;
    std::string text;
  };
  const Case changed[] = {
      {"basic_pitch_stand_in.onnx", false, "Basic Pitch model SHA-256 mismatch: "},
      {"crepe_stand_in.onnx", true, "CREPE model SHA-256 mismatch: "},
  };
  for (const Case& c : changed) {
    auto bytes = bytes_of(model(c.name));
    // Changing a byte in place keeps the file size, so the size check cannot catch it and the hash
    // has to.
    bytes[bytes.size() / 2] ^= std::byte{1};
    const fs::path path = dir / c.name;
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    // Measured on the original model, not on the changed copy, whose own hash would match itself.
    const pitch::ModelFileIdentity trusted = identity_of(model(c.name));
    const auto error = c.crepe ? create_crepe_runner(path, runtime, trusted).error()
                               : open_basic_pitch(path, runtime, trusted).error();
    EXPECT_EQ(error_text(error), "backend unavailable: " + c.text + path.string());
  }
}

TEST_F(BassModels, ASecondDifferentLibraryIsRefused) {
  // Opening a session first binds the process to the regular library. Without it, a run of this
  // test alone would bind to the copy instead and refuse nothing.
  ASSERT_TRUE(basic_pitch("basic_pitch_stand_in.onnx").output_names.size() > 0);
  testing_support::TempDir dir;
  // The copy has the same bytes, so the refusal shows that another path is enough to count as a
  // different library.
  fs::copy_file(runtime.path, dir / "libonnxruntime.so.1");
  auto other = onnx::RuntimeIdentity::measure(dir / "libonnxruntime.so.1");
  ASSERT_TRUE(other);
  auto refused = open_basic_pitch(model("basic_pitch_stand_in.onnx"), *other,
                                  identity_of(model("basic_pitch_stand_in.onnx")));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind, TranscriptionModelError::Kind::BackendUnavailable);
  EXPECT_NE(error_text(refused.error()).find("ONNX Runtime is already bound to"), std::string::npos)
      << error_text(refused.error());
}

bool row_is_zero(const std::vector<float>& grid, std::size_t row) {
  for (std::size_t b = 0; b < 360; ++b) {
    if (grid[row * 360 + b] != 0.0f) return false;
  }
  return true;
}

TEST_F(BassModels, CrepeMaskStrideAndBatches) {
  const CrepeRunner runner = crepe();
  EXPECT_EQ(runner.batch_size, 256u);
  EXPECT_EQ(runner.frame_step, 1u);
  // A stride of 0 is raised to 1, so a frame step is at least 1.
  EXPECT_EQ(with_stride(crepe(), 0).frame_step, 1u);

  struct Case {
    const char* what;
    std::size_t samples;
    std::size_t stride;
    std::optional<std::vector<std::uint8_t>> mask;
    // Here no value and an empty list mean opposite things: every row is expected to be filled, or
    // none.
    std::optional<std::vector<std::size_t>> filled;  // rows with activations; none: every row
    std::vector<float> progress;
  };
  std::vector<std::uint8_t> only_5(20, 0);
  only_5[5] = 1;
  // A frame is 160 samples, with one more at the start: 40000 / 160 + 1 = 251 fits one batch of
  // 256, and 599 * 160 samples make 600 frames in three batches. Progress comes after each batch
  // and once more at the end, so the all-zero mask still reports a single 1. With stride 2, frame
  // 5 is served by frame 4, and both rows are filled.
  const Case cases[] = {
      {"2.5 s: 251 frames", 40000, 1, std::nullopt, std::nullopt, {1.0f, 1.0f}},
      {"an all-zero mask runs nothing",
       40000,
       1,
       std::vector<std::uint8_t>(251, 0),
       std::vector<std::size_t>{},
       {1.0f}},
      {"stride 2 evaluates frame 4 for frame 5",
       40000,
       2,
       only_5,
       std::vector<std::size_t>{4, 5},
       {1.0f, 1.0f}},
      {"600 frames in runs of 256, 256, 88",
       599 * 160,
       1,
       std::nullopt,
       std::nullopt,
       {256.0f / 600.0f, 512.0f / 600.0f, 1.0f, 1.0f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<float> progress;
    const CrepeRunner r = with_stride(crepe(), c.stride);
    // An absent mask runs all frames, while a mask of zeros runs none, so the two must stay apart.
    // The span points into the case, which outlives the call.
    std::optional<std::span<const std::uint8_t>> mask;
    if (c.mask) mask = std::span<const std::uint8_t>(*c.mask);
    auto out = run_crepe_pass(r, audio(c.samples, 16000), mask, 0.0f, pcm::CancelToken(),
                              [&](float p) { progress.push_back(p); });
    ASSERT_TRUE(out) << error_text(out.error());
    const std::size_t frames = c.samples / 160 + 1;
    ASSERT_EQ(out->size(), frames * 360);
    for (std::size_t f = 0; f < frames; ++f) {
      // Frame 0's window is zero where the stand-in reads it.
      const bool filled =
          f > 0 && (!c.filled || std::ranges::find(*c.filled, f) != c.filled->end());
      EXPECT_EQ(!row_is_zero(*out, f), filled) << f;
    }
    EXPECT_EQ(progress, c.progress);
  }
}

TEST_F(BassModels, ACancelFromAnotherThreadStopsTheRunningInference) {
  // Thirty windows of the slow stand-in; the other thread cancels on the events that
  // the first window is done and that the process has since spent 20 ms of CPU time on
  // the next: a later inference runs then, long before the last window.
  const pitch::BasicPitchSession session = basic_pitch("basic_pitch_slow.onnx");
  pcm::CancelToken cancel;
  std::mutex mutex;
  std::condition_variable first_window;
  bool started = false;
  std::thread canceller([&] {
    // Waiting on the flag under the lock means a notification sent before this thread gets here is
    // not lost.
    std::unique_lock lock(mutex);
    first_window.wait(lock, [&] { return started; });
    // Released before the longer wait, because the progress callback takes the same mutex and
    // would otherwise hold up the inference this thread is waiting for.
    lock.unlock();
    EXPECT_TRUE(testing_support::wait_until_process_worked(std::chrono::milliseconds(20)));
    cancel.cancel();
  });
  std::vector<float> progress;
  auto out = run_basic_pitch_pass(session, audio(30 * 36164, 22050), cancel, [&](float p) {
    progress.push_back(p);
    std::lock_guard lock(mutex);
    started = true;
    first_window.notify_one();
  });
  {
    // Should the run end without any window, the canceller still finishes.
    std::lock_guard lock(mutex);
    started = true;
    first_window.notify_one();
  }
  // The thread refers to locals of this test and must end before they go. Leaving it unjoined on a
  // failed assertion below would also terminate the process.
  canceller.join();
  ASSERT_FALSE(out);
  EXPECT_EQ(error_text(out.error()), "operation cancelled");
  // A full run would report at least once for each of the thirty windows, so fewer reports show
  // that it stopped early.
  EXPECT_LT(progress.size(), 30u);
}

// A bass line of sines, one second per note.
constexpr std::int32_t kLine[] = {28, 33, 38, 43, 31};

pcm::AudioBuffer bass_line(std::uint32_t rate) {
  std::vector<float> x;
  for (const std::int32_t pitch : kLine) {
    // Equal temperament from A4 = 440 Hz at MIDI 69: pitch 28 lies 41 semitones lower, at about
    // 41.2 Hz.
    const double hz = 440.0 * std::exp2((pitch - 69) / 12.0);
    for (std::uint32_t i = 0; i < rate; ++i) {
      x.push_back(static_cast<float>(0.5 * std::sin(2.0 * std::numbers::pi * hz * i / rate)));
    }
  }
  return pcm::AudioBuffer(pcm::ChannelLayout::mono(), std::move(x), rate);
}

std::size_t argmax_row(const std::vector<float>& grid, std::size_t row, std::size_t bins) {
  const auto first = grid.begin() + static_cast<std::ptrdiff_t>(row * bins);
  return static_cast<std::size_t>(
      std::max_element(first, first + static_cast<std::ptrdiff_t>(bins)) - first);
}

TEST_F(BassModels, PitchFollowingStandInsYieldTheLinesPitches) {
  const pitch::BasicPitchSession notes = basic_pitch("basic_pitch_pitched.onnx");
  auto grid = run_basic_pitch_pass(notes, bass_line(22050), pcm::CancelToken(), {});
  ASSERT_TRUE(grid) << error_text(grid.error());
  auto r = create_crepe_runner(model("crepe_pitched.onnx"), runtime,
                               identity_of(model("crepe_pitched.onnx")));
  ASSERT_TRUE(r) << error_text(r.error());
  auto salience = run_crepe_pass(*r, bass_line(16000), std::nullopt, 0.0f, pcm::CancelToken(), {});
  ASSERT_TRUE(salience) << error_text(salience.error());

  // Basic Pitch rows are 256 samples apart at 22050 Hz, about 86 a second, while CREPE frames come
  // every 160 samples at 16000 Hz, 100 a second. The same moment t therefore needs a different row
  // in each grid.
  const double frames_per_second = 22050.0 / 256.0;
  for (std::size_t i = 0; i < std::size(kLine); ++i) {
    SCOPED_TRACE(kLine[i]);
    // The middle of each note, clear of the filters' reach into its neighbours.
    for (double t = i + 0.35; t < i + 0.65; t += 0.05) {
      const auto row = static_cast<std::size_t>(t * frames_per_second);
      // Bin 0 of the note grid is MIDI 21, so pitch 28 is expected in bin 7.
      EXPECT_EQ(argmax_row(grid->notes, row, 88) + 21, static_cast<std::size_t>(kLine[i])) << t;
      EXPECT_GT(grid->notes[row * 88 + static_cast<std::size_t>(kLine[i] - 21)], 0.5f) << t;
      EXPECT_LT(grid->onsets[row * 88 + static_cast<std::size_t>(kLine[i] - 21)], 0.05f) << t;

      const auto frame = static_cast<std::size_t>(t * 100.0);
      const std::size_t bin = argmax_row(*salience, frame, 360);
      // CREPE bins are 20 cents apart, counted from 10 Hz. Pitch 28 is about 2451 cents, nearest
      // to bin 23 at 2457, which converts back to MIDI 28.06. The tolerance of half a semitone
      // leaves room for a bin or two of error.
      const double cents = 20.0 * bin + 1997.379408437619;
      const double midi = 12.0 * std::log2(10.0 * std::exp2(cents / 1200.0) / 440.0) + 69.0;
      EXPECT_NEAR(midi, kLine[i], 0.5) << t;
    }
    // The onset grid rises where the note starts.
    float rise = 0.0f;
    // The row in which the onset peaks is not fixed, so the highest value in the first 0.3 s
    // counts. The same bin has to be below 0.05 in the middle of the note, which separates an
    // onset from a held tone.
    for (double t = i; t < i + 0.3; t += 1.0 / frames_per_second) {
      const auto row = static_cast<std::size_t>(t * frames_per_second);
      rise = std::max(rise, grid->onsets[row * 88 + static_cast<std::size_t>(kLine[i] - 21)]);
    }
    EXPECT_GT(rise, 0.3f);
  }
}

}  // namespace
}  // namespace grumbolt
