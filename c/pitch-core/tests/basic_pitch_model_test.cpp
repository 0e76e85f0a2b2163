// The real note model that scripts/setup converts from the npm package: the
// build trusts it, and on one window of a synthesized melody it gives the
// matrices that the package's own TensorFlow.js graph gives (the fixture made
// by scripts/basic_pitch_fixture.js).

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>

#include "pitch/transcription/basic_pitch.h"
#include "pitch_test/fixtures.h"

namespace pitch {
namespace {

namespace fs = std::filesystem;

// Loads a recorded window with its expected outputs, runs the converted model on the samples and
// compares value by value. read_fixture() checks the file's header and size before it unpacks
// anything. SetUp() binds the runtime, measures it and opens a session for each test, and that
// session is what both tests query. A failed step in SetUp() keeps the test body from running, so
// the bodies can use session_ without checking it.
fs::path real_model_path() {
  return fs::path(PITCH_SOURCE_ROOT) / "resources/models/basic-pitch-onnx/model.onnx";
}

// The fixture: samples as 16-bit integers, outputs as 16-bit fixed point.
struct Fixture {
  std::uint32_t frames = 0, contour_bins = 0, note_bins = 0;
  std::vector<float> samples;
  std::vector<float> contour, notes, onsets;
};

// Copies the bytes, since the offset need not be aligned for a 32-bit read. The value is read in
// the machine's own byte order, and the caller must have checked that four bytes are there.
std::uint32_t u32_at(const std::vector<char>& bytes, std::size_t offset) {
  std::uint32_t v = 0;
  std::memcpy(&v, bytes.data() + offset, sizeof v);
  return v;
}

Fixture read_fixture() {
  const fs::path path =
      fs::path(PITCH_SOURCE_ROOT) / "c/pitch-core/tests/data/basic_pitch_window.bin";
  std::ifstream in(path, std::ios::binary);
  const std::vector<char> bytes((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
  Fixture f;
  // The length is tested first so that neither the tag comparison nor the four header reads can
  // pass the end.
  if (bytes.size() < 20 || std::memcmp(bytes.data(), "BPFX", 4) != 0) {
    ADD_FAILURE() << "fixture unreadable: " << path;
    return f;
  }
  const std::uint32_t samples = u32_at(bytes, 4);
  f.frames = u32_at(bytes, 8);
  f.contour_bins = u32_at(bytes, 12);
  f.note_bins = u32_at(bytes, 16);
  const std::size_t values = std::size_t{f.frames} * (f.contour_bins + 2 * f.note_bins);
  // The reads below have no bounds check and rely on this exact size. With 2 samples, 1 frame, 3
  // contour bins and 88 note bins there are 179 output values, so the file must hold 20 + 2 x 181
  // = 382 bytes.
  if (bytes.size() != 20 + 2 * (std::size_t{samples} + values)) {
    ADD_FAILURE() << "fixture size does not match its header: " << path;
    return f;
  }
  std::size_t at = 20;
  // Every call moves the shared position on, so the loops below must keep the file's order:
  // samples, contour, notes, onsets.
  const auto next = [&] {
    std::uint16_t v = 0;
    std::memcpy(&v, bytes.data() + at, 2);
    at += 2;
    return v;
  };
  for (std::uint32_t i = 0; i < samples; ++i)
    f.samples.push_back(static_cast<float>(static_cast<std::int16_t>(next())) / 32768.0f);
  // Outputs are unsigned and span 0 to 1. One step is about 0.000015, well below the 0.0001
  // tolerance of the comparison.
  for (auto [out, bins] : {std::pair{&f.contour, f.contour_bins}, std::pair{&f.notes, f.note_bins},
                           std::pair{&f.onsets, f.note_bins}})
    for (std::size_t i = 0; i < std::size_t{f.frames} * bins; ++i)
      out->push_back(static_cast<float>(next()) / 65535.0f);
  return f;
}

class BasicPitchRealModel : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(pitch_test::bind_real_runtime(), nullptr);
    auto measured = onnx::RuntimeIdentity::measure(pitch_test::real_runtime_path());
    ASSERT_TRUE(measured);
    std::error_code ec;
    ASSERT_TRUE(fs::is_regular_file(real_model_path(), ec))
        << "Basic Pitch model missing at " << real_model_path().string() << ": run scripts/setup";
    auto session = open_basic_pitch_session(real_model_path(), *measured,
                                            configured_basic_pitch_identity(), 4);
    ASSERT_TRUE(session) << session.error();
    session_.emplace(std::move(*session));
  }

  // Empty until SetUp() has opened a session to move in.
  std::optional<BasicPitchSession> session_;
};

TEST_F(BasicPitchRealModel, TheBuildTrustsTheConvertedFileAndItsNames) {
  EXPECT_EQ(session_->output_names,
            (std::vector<std::string>{"StatefulPartitionedCall:0", "StatefulPartitionedCall:1",
                                      "StatefulPartitionedCall:2"}));
  auto inputs = session_->session.input_names();
  ASSERT_TRUE(inputs) << inputs.error();
  EXPECT_EQ(*inputs, std::vector<std::string>{std::string(kBasicPitchInput)});
}

TEST_F(BasicPitchRealModel, MatchesTheTensorFlowJsGraphOnEveryElement) {
  const Fixture f = read_fixture();
  // A fixture that could not be read has no samples and stops here.
  ASSERT_EQ(f.samples.size(), kBasicPitchWindow);
  ASSERT_EQ(f.note_bins, kPianoKeys);
  const onnx::InputTensor input{std::string(kBasicPitchInput),
                                {1, static_cast<std::int64_t>(kBasicPitchWindow), 1},
                                f.samples};
  auto outputs = session_->session.run(std::span(&input, 1), session_->output_names);
  ASSERT_TRUE(outputs) << outputs.error().message;
  ASSERT_EQ(outputs->size(), 3u);
  // Same order as output_names, because results are matched by position.
  const struct {
    const std::vector<float>* expected;
    std::uint32_t bins;
  } wanted[] = {{&f.contour, f.contour_bins}, {&f.notes, f.note_bins}, {&f.onsets, f.note_bins}};
  for (std::size_t k = 0; k < 3; ++k) {
    const onnx::OutputTensor& got = (*outputs)[k];
    SCOPED_TRACE(got.name);
    EXPECT_EQ(got.shape, (std::vector<std::int64_t>{1, f.frames, wanted[k].bins}));
    ASSERT_EQ(got.f32.size(), wanted[k].expected->size());
    // off counts the mismatches and first keeps the index of the earliest one; index 200 with 88
    // bins is reported as frame 2, bin 24.
    std::size_t off = 0, first = 0;
    for (std::size_t i = 0; i < got.f32.size(); ++i) {
      // A NaN fails too.
      if (!(std::fabs(got.f32[i] - (*wanted[k].expected)[i]) <= 1e-4f) && off++ == 0) first = i;
    }
    EXPECT_EQ(off, 0u) << "first at frame " << first / wanted[k].bins << ", bin "
                       << first % wanted[k].bins << ": " << got.f32[first] << " instead of "
                       << (*wanted[k].expected)[first];
  }
}

}  // namespace
}  // namespace pitch
