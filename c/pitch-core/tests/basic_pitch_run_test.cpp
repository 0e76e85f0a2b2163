// The note model's output reading (hand-made tensors), its file lookup, and its
// session and windowed run on the real ONNX Runtime with the generated
// stand-ins, whose note grid is the window's first 172 x 88 samples and whose
// onset grid is the next 172 x 88.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <future>
#include <thread>

#include "base/sha256.h"
#include "onnx/packed_model.h"
#include "pitch/transcription/basic_pitch.h"
#include "pitch_test/fixtures.h"
#include "testing/temp_dir.h"
#include "testing/thread_watch.h"

namespace pitch {
namespace {

namespace fs = std::filesystem;
using onnx::OutputTensor;

// Follows the note model's path from file to joined grids. The plain tests feed hand-built
// tensors, whose values equal their own index, to the output reader and check the frame
// arithmetic, the joining of the grids and the file search. The BasicPitchRun tests bind the
// runtime, open generated models through open() and run them, checking window joins, progress,
// error codes, file identity and cancelling. open() measures the identity from the very file it
// opens, so only the test that passes an identity itself can see a mismatch.
OutputTensor tensor(std::string name, std::vector<std::int64_t> shape, std::size_t values) {
  OutputTensor t;
  t.name = std::move(name);
  t.shape = std::move(shape);
  t.f32.resize(values);
  for (std::size_t i = 0; i < values; ++i) t.f32[i] = static_cast<float>(i);
  return t;
}

TEST(BasicPitchFrames, TargetAndThreadCounts) {
  // The target is samples x 142 / 36164, rounded down: 1000 samples give 3.93, so 3 frames.
  const std::pair<std::uint64_t, std::uint64_t> targets[] = {
      {0, 0}, {100, 0}, {1000, 3}, {36164, 142}, {36165, 142}, {72328, 284}};
  for (auto [samples, frames] : targets)
    EXPECT_EQ(basic_pitch_frame_target(samples), frames) << samples;
  // The product does not fit in 64 bits, so the expected value is worked out in 128.
  EXPECT_EQ(basic_pitch_frame_target(UINT64_MAX),
            static_cast<std::uint64_t>(static_cast<unsigned __int128>(UINT64_MAX) * 142 / 36164));
  // Half the hardware threads, held between 2 and 6: 13 gives 6, and 64 is cut to 6. Zero, which
  // the standard library reports when the count is unknown, gets the minimum.
  const std::pair<unsigned, int> threads[] = {{0, 2},  {1, 2},  {4, 2}, {8, 4},
                                              {13, 6}, {16, 6}, {64, 6}};
  for (auto [hardware, want] : threads) EXPECT_EQ(basic_pitch_threads(hardware), want) << hardware;
}

TEST(BasicPitchOutputReading, ShapesAndTexts) {
  const std::string n = "StatefulPartitionedCall:1";
  struct Case {
    const char* what;
    OutputTensor t;
    std::string error;
  };
  // Holds no float values, so the element type has to be reported before the value count.
  OutputTensor f64 = tensor(n, {1, 172, 88}, 0);
  f64.element_type = onnx::ElementType::Float64;
  // Shape errors come before the count: the overflow case carries no data, yet the overflow is
  // what gets reported. Thirty frames fail because 15 rows are trimmed from each end and none
  // would remain.
  const Case cases[] = {
      {"other name only", tensor("StatefulPartitionedCall:0", {1, 172, 88}, 172 * 88),
       "Basic Pitch output StatefulPartitionedCall:1 missing"},
      {"doubles", f64, "Basic Pitch output StatefulPartitionedCall:1 is not a 32-bit float tensor"},
      {"negative", tensor(n, {1, -1, 88}, 0),
       "Basic Pitch output StatefulPartitionedCall:1 has negative dimension"},
      {"zero batch", tensor(n, {0, 172, 88}, 0),
       "Basic Pitch output StatefulPartitionedCall:1 has zero batch dimension"},
      {"rank 1", tensor(n, {172}, 172),
       "Basic Pitch output StatefulPartitionedCall:1 has invalid shape [172]"},
      {"rank 4", tensor(n, {1, 1, 172, 88}, 172 * 88),
       "Basic Pitch output StatefulPartitionedCall:1 has invalid shape [1, 1, 172, 88]"},
      {"87 keys", tensor(n, {1, 172, 87}, 172 * 87),
       "Basic Pitch output StatefulPartitionedCall:1 shape is not a note matrix"},
      {"30 frames", tensor(n, {1, 30, 88}, 30 * 88),
       "Basic Pitch output StatefulPartitionedCall:1 shape is not a note matrix"},
      {"overflow", tensor(n, {INT64_MAX / 2, INT64_MAX / 2, 88}, 0),
       "Basic Pitch output StatefulPartitionedCall:1 shape overflows buffer size"},
      {"short data", tensor(n, {1, 172, 88}, 100),
       "Basic Pitch output StatefulPartitionedCall:1 contains 100 values, expected 15136"},
  };
  for (const Case& c : cases) {
    // The value already in the list must survive, which shows that a failed read appends nothing.
    std::vector<float> out = {7.0f};
    auto r = read_basic_pitch_output(n, std::span(&c.t, 1), out);
    ASSERT_FALSE(r) << c.what;
    EXPECT_EQ(r.error(), c.error) << c.what;
    EXPECT_EQ(out, std::vector<float>{7.0f}) << c.what;
  }
}

TEST(BasicPitchOutputReading, KeepsTheMiddleRowsOfEveryBatchItem) {
  // The first tensor has another name and a useless shape, so the reader has to pick by name and
  // not by position.
  const std::vector<OutputTensor> outputs = {tensor("x", {1, 1, 1}, 1),
                                             tensor("n", {2, 31, 88}, 2 * 31 * 88)};
  // Results are added after what the list already holds, which lets successive windows collect in
  // one list.
  std::vector<float> out = {-1.0f};
  ASSERT_TRUE(read_basic_pitch_output("n", outputs, out));
  ASSERT_EQ(out.size(), 1 + 2 * 88u);  // one row of each item (31 - 30)
  EXPECT_EQ(out[1], 15.0f * 88);
  EXPECT_EQ(out[88], 15.0f * 88 + 87);
  // The second item starts at row 31, and its own middle row is 15 further on, row 46 of the whole
  // tensor.
  EXPECT_EQ(out[89], (31.0f + 15) * 88);
  // Without a batch dimension the tensor counts as one item: 40 rows less 30 leaves 10.
  const std::vector<OutputTensor> flat = {tensor("n", {40, 88}, 40 * 88)};
  std::vector<float> rows;
  ASSERT_TRUE(read_basic_pitch_output("n", flat, rows));
  EXPECT_EQ(rows.size(), 10 * 88u);
  EXPECT_EQ(rows.front(), 15.0f * 88);
}

TEST(BasicPitchOutputJoin, LengthsMustAgreeAndFillWholeFrames) {
  auto differ = BasicPitchOutput::from_activations(std::vector<float>(88), std::vector<float>(176));
  ASSERT_FALSE(differ);
  EXPECT_EQ(differ.error(), "Basic Pitch note/onset activation lengths differ: 88 != 176");
  // The lengths agree here, so only the division into 88 keys can fail.
  auto ragged = BasicPitchOutput::from_activations(std::vector<float>(90), std::vector<float>(90));
  ASSERT_FALSE(ragged);
  EXPECT_EQ(ragged.error(),
            "Basic Pitch activations contain 90 values, which is not divisible by 88 pitch bins");
  auto good =
      BasicPitchOutput::from_activations(std::vector<float>(176, 0.5f), std::vector<float>(176));
  ASSERT_TRUE(good);
  EXPECT_EQ(good->note_at(1, 108), 0.5f);
  // 176 values make two frames, 0 and 1, so frame 2 is already outside.
  EXPECT_EQ(good->onset_at(2, 21), std::nullopt);
}

// Makes the parent folders too. The content is no model, which does not matter to a search that
// goes by path and extension.
void touch(const fs::path& path) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << "m";
}

TEST(BasicPitchModelFiles, ExtensionsInAnyCaseCandidatesInOrder) {
  testing_support::TempDir dir;
  touch(dir / "model.ONNX");
  touch(dir / "model.onnx.bak");
  touch(dir / "model");
  // A folder with the right extension must still be refused.
  fs::create_directories(dir / "folder.onnx");
  EXPECT_TRUE(is_model_file(dir / "model.ONNX"));
  EXPECT_FALSE(is_model_file(dir / "model.onnx.bak"));
  EXPECT_FALSE(is_model_file(dir / "model"));
  EXPECT_FALSE(is_model_file(dir / "folder.onnx"));
  EXPECT_FALSE(is_model_file(dir / "none.onnx"));

  touch(dir / "b/basic-pitch-onnx/model.onnx");
  touch(dir / "b/models/basic-pitch-onnx/model.ort");
  touch(dir / "c/models/basic-pitch-onnx/model.onnx");
  const std::vector<fs::path> roots = {dir / "a", dir / "b", dir / "c"};
  // Within root b the models folder wins over the bare one, and b wins over c although c offers
  // the .onnx extension and b only .ort.
  EXPECT_EQ(find_model_file(roots, basic_pitch_candidates(), model_file_extensions()),
            dir / "b/models/basic-pitch-onnx/model.ort");
  const std::vector<fs::path> none = {dir / "a"};
  EXPECT_EQ(find_model_file(none, basic_pitch_candidates(), model_file_extensions()), std::nullopt);
}

std::vector<std::byte> bytes_of(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<char> chars((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::byte> bytes(chars.size());
  for (std::size_t i = 0; i < chars.size(); ++i) bytes[i] = std::byte(chars[i]);
  return bytes;
}

void write_bytes(const fs::path& path, std::span<const std::byte> bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

// Size and lowercase hex digest of the file as it stands on disk, the pair that opening a session
// checks.
ModelFileIdentity identity_of(const fs::path& path) {
  const auto bytes = bytes_of(path);
  return {bytes.size(), base::lower_hex(onnx::sha256_digest(bytes))};
}

class BasicPitchRun : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(pitch_test::bind_real_runtime(), nullptr);
    auto measured = onnx::RuntimeIdentity::measure(pitch_test::real_runtime_path());
    ASSERT_TRUE(measured);
    runtime = *measured;
  }

  BasicPitchSession open(const std::string& name) {
    const fs::path path = pitch_test::model_path(name);
    auto session = open_basic_pitch_session(path, runtime, identity_of(path), 4);
    EXPECT_TRUE(session) << session.error();
    return std::move(*session);
  }

  std::expected<BasicPitchOutput, ModelStageError> run(const std::string& name,
                                                       std::vector<float> x,
                                                       std::vector<float>* progress = nullptr) {
    // The session lives for this one call, and the token passed with it is never cancelled.
    const BasicPitchSession session = open(name);
    return run_basic_pitch(session, pitch_test::mono(std::move(x), kBasicPitchRate),
                           pcm::CancelToken(), [&](float p) {
                             if (progress) progress->push_back(p);
                           });
  }

  onnx::RuntimeIdentity runtime;
};

// Sample values that name their own position.
std::vector<float> ramp(std::size_t n) {
  std::vector<float> x(n);
  // Runs from 0.001 to 1 and repeats every 1000 samples. The added 0.001 keeps every sample
  // different from the zero padding.
  for (std::size_t i = 0; i < n; ++i) x[i] = static_cast<float>(i % 1000) / 1000.0f + 0.001f;
  return x;
}

TEST_F(BasicPitchRun, WindowsAreTrimmedJoinedAndCut) {
  // 80000 samples make 314 frames, which takes three windows of 142. Progress is 142/314, then
  // 284/314, then 1 because the third window passes the end; a closing 1 follows.
  struct Case {
    std::size_t samples;
    std::uint64_t frames;
    std::vector<float> progress;
  } cases[] = {
      {36164, 142, {1.0f, 1.0f}},
      {1000, 3, {1.0f, 1.0f}},
      {80000, 314, {142.0f / 314, 284.0f / 314, 1.0f, 1.0f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.samples);
    const std::vector<float> x = ramp(c.samples);
    // Rebuilds the padded signal that the windows are cut from, so each output value can be traced
    // back to one sample.
    std::vector<float> padded(kBasicPitchLeadingZeros, 0.0f);
    padded.insert(padded.end(), x.begin(), x.end());
    std::vector<float> progress;
    auto out = run("basic_pitch_stand_in.onnx", x, &progress);
    ASSERT_TRUE(out) << out.error();
    ASSERT_EQ(out->notes.size(), c.frames * 88);
    ASSERT_EQ(out->onsets.size(), c.frames * 88);
    EXPECT_EQ(progress, c.progress);
    // The last window can reach past the audio, where the model sees zeros.
    const auto padded_at = [&](std::size_t i) { return i < padded.size() ? padded[i] : 0.0f; };
    // Steps of 7 do not divide 142, so the rows checked shift from window to window.
    for (std::uint64_t q = 0; q < c.frames; q += 7) {
      // Adding 15 skips the rows trimmed from the front. Frame 147 is the sixth kept row of window
      // 1, which is row 20 of the model's output.
      const std::size_t window = q / 142, row = q % 142 + 15;
      for (std::size_t b : {0u, 47u, 87u}) {
        const std::size_t base = window * kBasicPitchHop + row * 88 + b;
        ASSERT_EQ(out->notes[q * 88 + b], padded_at(base)) << q << " " << b;
        ASSERT_EQ(out->onsets[q * 88 + b], padded_at(base + 172 * 88)) << q << " " << b;
      }
    }
  }
}

TEST_F(BasicPitchRun, EmptyAudioRunsNothingAndAShortOneGivesNoFrames) {
  std::vector<float> progress;
  auto empty = run("basic_pitch_stand_in.onnx", {}, &progress);
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->notes.empty());
  EXPECT_TRUE(progress.empty());  // no window was run
  // 100 samples come to 0.39 of a frame, so the target is 0. Unlike empty audio, this still
  // reports completion once.
  auto short_one = run("basic_pitch_stand_in.onnx", ramp(100), &progress);
  ASSERT_TRUE(short_one);
  EXPECT_TRUE(short_one->notes.empty());
  EXPECT_EQ(progress, std::vector<float>{1.0f});
}

TEST_F(BasicPitchRun, BadModelOutputsFailTheRunWithTheirTexts) {
  const std::pair<const char*, const char*> cases[] = {
      {"basic_pitch_87_keys.onnx",
       "Basic Pitch output StatefulPartitionedCall:1 shape is not a note matrix"},
      {"basic_pitch_30_frames.onnx",
       "Basic Pitch output StatefulPartitionedCall:1 shape is not a note matrix"},
      {"basic_pitch_no_onsets.onnx", "Basic Pitch output StatefulPartitionedCall:2 missing"},
  };
  for (auto [model, text] : cases) {
    auto out = run(model, ramp(5000));
    ASSERT_FALSE(out) << model;
    // The reader's text is passed on unchanged inside a run error, which has code 7.
    EXPECT_EQ(out.error(), ModelStageError::run(text)) << model;
    EXPECT_EQ(stage_code(out.error()), 7);
  }
}

TEST_F(BasicPitchRun, TheModelFileMustBeTheTrustedOne) {
  testing_support::TempDir dir;
  const fs::path original = pitch_test::model_path("basic_pitch_stand_in.onnx");
  const ModelFileIdentity trusted = identity_of(original);
  auto bytes = bytes_of(original);
  // One flipped bit keeps the size the same, so only the digest can give the change away.
  bytes[bytes.size() / 2] ^= std::byte{1};
  write_bytes(dir / "model.onnx", bytes);
  auto changed = open_basic_pitch_session(dir / "model.onnx", runtime, trusted, 4);
  ASSERT_FALSE(changed);
  EXPECT_EQ(changed.error().kind, ModelStageError::Kind::ModelDigest);
  EXPECT_EQ(changed.error().model_path, dir / "model.onnx");
  EXPECT_EQ(stage_code(changed.error()), 6);

  // The reverse case: the digest is right and only the expected size is off by one, which has its
  // own error kind.
  ModelFileIdentity longer = trusted;
  longer.bytes += 1;
  auto size = open_basic_pitch_session(original, runtime, longer, 4);
  ASSERT_FALSE(size);
  EXPECT_EQ(size.error().kind, ModelStageError::Kind::ModelSize);

  auto missing = open_basic_pitch_session(dir / "none.onnx", runtime, trusted, 4);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), ModelStageError::setup("ONNX model file was not found: " +
                                                    (dir / "none.onnx").string()));

  // A packed container of the trusted model, under the model's own name, opens.
  fs::copy_file(pitch_test::model_path("basic_pitch_stand_in.onnx.opak"), dir / "packed.onnx");
  // trusted was measured on the plain model, so the identity is checked against the unpacked
  // content and not the container's own bytes.
  auto packed = open_basic_pitch_session(dir / "packed.onnx", runtime, trusted, 4);
  ASSERT_TRUE(packed) << packed.error();
  EXPECT_EQ(packed->output_names,
            (std::vector<std::string>{"StatefulPartitionedCall:0", "StatefulPartitionedCall:1",
                                      "StatefulPartitionedCall:2"}));
}

TEST_F(BasicPitchRun, ACancelStopsTheRunInFlight) {
  const BasicPitchSession session = open("basic_pitch_slow.onnx");
  pcm::CancelToken cancel;
  // Eight windows of the slow model. Another thread cancels on the events that the
  // first window is done and that the process has since spent 20 ms of CPU time on
  // the second: the cancel meets a window in flight, long before the last.
  const auto audio = pitch_test::mono(ramp(8 * 36164), kBasicPitchRate);
  // Carries the news of the first finished window to the cancelling thread.
  std::promise<void> first_window;
  std::thread canceller([&, done = first_window.get_future()] {
    done.wait();
    EXPECT_TRUE(testing_support::wait_until_process_worked(std::chrono::milliseconds(20)));
    cancel.cancel();
  });
  std::size_t windows = 0;
  const auto started = std::chrono::steady_clock::now();
  auto out = run_basic_pitch(session, audio, cancel, [&](float) {
    // Only the first call may fulfil the promise; setting it twice throws.
    if (++windows == 1) first_window.set_value();
  });
  // If the run ended before any progress, the thread would wait forever and the join below would
  // hang.
  if (windows == 0) first_window.set_value();  // the canceller ends either way
  // Joined before the fatal checks: one that failed would leave the function, and destroying a
  // thread still joinable ends the whole program.
  canceller.join();
  // A run that went through all eight windows would have reported at least eight times.
  EXPECT_LT(windows, 8u);
  ASSERT_FALSE(out);
  EXPECT_EQ(out.error(), ModelStageError::cancelled());
  EXPECT_EQ(stage_code(out.error()), 5);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));

  // A token cancelled beforehand gives the same error as a cancel in the middle of a run.
  pcm::CancelToken already;
  already.cancel();
  auto before = run_basic_pitch(session, audio, already, {});
  ASSERT_FALSE(before);
  EXPECT_EQ(before.error(), ModelStageError::cancelled());
}

TEST(ModelStageCodes, ConversionErrorsHaveNoCode) {
  // A resampling failure has no stage code, so callers must handle the empty result. A setup error
  // shares code 6 with a model file that fails its digest check.
  EXPECT_EQ(stage_code(ModelStageError::from_resample(
                resample::ResampleError::unsupported_sample_rate(0))),
            std::nullopt);
  EXPECT_EQ(stage_code(ModelStageError::setup("x")), 6);
}

}  // namespace
}  // namespace pitch
