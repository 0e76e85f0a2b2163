// The whole pipeline on the real ONNX Runtime with the piano and sound-class
// stand-ins: the piano stand-in reads key 60's activations off the audio's
// level, the sound-class stand-in marks the piano wherever the audio is loud.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>

#include "dovrel/infra/resource_locator.h"
#include "dovrel/service/analysis_pipeline.h"
#include "pitch/transcription/piano.h"
#include "testing/private_home.h"
#include "testing/temp_dir.h"

namespace dovrel {
namespace {

namespace fs = std::filesystem;
constexpr std::uint32_t kRate = 22050;

std::vector<std::byte> read_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<char> raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::byte> out(raw.size());
  std::memcpy(out.data(), raw.data(), raw.size());
  return out;
}

// A 200 Hz square wave (its mean |x| is its level) struck every half second:
// 10 ms at 0.9, then 290 ms at 0.3.
std::vector<float> struck_take(double seconds) {
  std::vector<float> x(static_cast<std::size_t>(seconds * kRate), 0.0f);
  for (std::size_t i = 0; i < x.size(); ++i) {
    const double t = static_cast<double>(i) / kRate;
    const double local = std::fmod(t, 0.5);
    const double level = local < 0.010 ? 0.9 : (local < 0.300 ? 0.3 : 0.0);
    const double sign = std::fmod(t * 200.0, 1.0) < 0.5 ? 1.0 : -1.0;
    x[i] = static_cast<float>(level * sign);
  }
  return x;
}

// Transcribes a struck take on the stand-ins and checks the project it becomes.
void expect_a_validated_project() {
  const fs::path dir = DOVREL_PITCH_MODELS_DIR;
  const std::vector<std::byte> piano = read_bytes(dir / "piano_stand_in.onnx.opak");
  const std::vector<std::byte> sound = read_bytes(dir / "sound_class_stand_in.onnx");
  ASSERT_FALSE(piano.empty());
  ASSERT_FALSE(sound.empty());
  auto runtime = locate_onnx_runtime({});
  ASSERT_TRUE(runtime) << runtime.error();

  pcm::CancelToken cancel;
  testing_support::TempDir empty_root;
  AnalysisModels models;
  int piano_runs = 0;
  models.keyboard.transcribe = [&](const pcm::AudioBuffer& audio, float tau,
                                   const pitch::ProgressSink& sink) {
    ++piano_runs;
    return pitch::PianoTranscriber::transcribe(audio, *runtime, tau, cancel, sink,
                                               {piano, true, {1u << 24, std::nullopt}}, 4);
  };
  models.keyboard.detect_passages = [&](const pcm::AudioBuffer& audio) {
    return pitch::PianoPassageDetector::detect(audio, *runtime, cancel, {sound, false, {}});
  };
  models.note_model =
      [](const pcm::AudioBuffer&,
         const pitch::ProgressSink&) -> std::expected<pitch::BasicPitchOutput, std::string> {
    return std::unexpected(std::string("the note model is not wanted here"));
  };
  models.chords = ChordModelSource{{empty_root.path()}};

  const Track take =
      Track::from_audio(pcm::AudioBuffer(pcm::ChannelLayout::mono(), struck_take(12.0), kRate));
  AnalysisProgress progress;
  auto project = analyze_recording(take, "Struck", AnalysisOptions{}, cancel, progress, models);
  ASSERT_TRUE(project) << project.error();
  EXPECT_TRUE(project->validate());
  EXPECT_EQ(piano_runs, 1);  // the sound-class marks chose the piano model
  ASSERT_FALSE(project->notes.empty());
  for (const Note& n : project->notes) EXPECT_EQ(n.pitch, 60);
  EXPECT_EQ(progress.get(), (std::pair<std::uint8_t, float>{3, 1.0f}));
}

TEST(PipelineOnStandIns, ARecordingBecomesAValidatedProject) {
  expect_a_validated_project();
}

// On a user's machine the transcription leaves nothing in the home folder: no
// device id or usage record of the runtime, nothing of the product's own.
TEST(PipelineOnStandIns, ATranscriptionWritesNothingAtHome) {
  testing_support::expect_nothing_written_at_home(
      [](const fs::path&) { expect_a_validated_project(); });
}

}  // namespace
}  // namespace dovrel
