// The engine's own restore steps over an imported take: the vocal file decoded
// with its overview, and the clip's render preparation, which needs the
// session's analysis of the clip's asset.

#include "ludmark/api/pluginoutput/restore_steps.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <vector>

#include "codec/wav_writer.h"
#include "ludmark/api/pluginoutput/render_steps.h"
#include "ludmark/api/pluginproc/vocal_import.h"
#include "testing/signals.h"
#include "testing/temp_dir.h"

namespace ludmark {
namespace {

namespace fs = std::filesystem;
constexpr std::uint32_t kRate = 48000;

// 2 s: a sung vowel at 220 Hz, then at 247 Hz.
void write_take(const fs::path& file) {
  std::vector<float> samples = testing_support::vowel(kRate, 48000, 220.0);
  const std::vector<float> second = testing_support::vowel(kRate, 48000, 246.94);
  samples.insert(samples.end(), second.begin(), second.end());
  auto wav = codec::WavWriter::create(file, {1, kRate, 32, true});
  ASSERT_TRUE(wav);
  ASSERT_TRUE(wav->write_bytes(reinterpret_cast<const std::uint8_t*>(samples.data()),
                               samples.size() * sizeof(float)));
  ASSERT_TRUE(wav->finalize());
}

// The take imported as the plug-in imports a host stem, YIN analysing it.
struct Imported {
  testing_support::TempDir dir;
  fs::path take = dir / "take.wav";
  std::shared_ptr<RenderRuntime> runtime;
  pcm::CancelToken cancel;
  std::optional<VocalImport> session;

  Imported() {
    EngineConfig config;
    config.onnx_runtime = dir / "missing" / "libonnxruntime.so.1";
    runtime = *RenderRuntime::create(config);
    write_take(take);
    std::atomic<std::uint64_t> changes{0};
    vst3::JobProgress progress(changes);
    auto imported = import_vocal_file(*runtime, take, kRate, cancel, progress);
    EXPECT_TRUE(imported) << imported.error();
    if (imported) session.emplace(std::move(*imported));
  }
};

TEST(RestoreSteps, TheVocalFileIsDecodedWholeWithItsOverview) {
  Imported s;
  ASSERT_TRUE(s.session);
  auto decoded = decode_vocal_with_overview(*s.runtime, s.take, kOverviewBins, s.cancel);
  ASSERT_TRUE(decoded) << decoded.error().text();
  EXPECT_EQ(decoded->audio.frames(), 96000u);
  EXPECT_EQ(decoded->audio.sample_rate, kRate);
  EXPECT_EQ(decoded->audio.channels(), 1u);
  // The same peaks the import drew from the file.
  EXPECT_EQ(decoded->overview, s.session->overview->peaks);

  EXPECT_FALSE(decode_vocal_with_overview(*s.runtime, s.dir / "gone.wav", kOverviewBins, s.cancel));
  EXPECT_EQ(decode_vocal_with_overview(*s.runtime, s.take, 0, s.cancel).error().text(),
            "invalid input: waveform requires 1 to 65536 bins");
  pcm::CancelToken stopped;
  stopped.cancel();
  EXPECT_EQ(decode_vocal_with_overview(*s.runtime, s.take, kOverviewBins, stopped).error().kind(),
            EngineError::Kind::Cancelled);
}

TEST(RestoreSteps, TheClipIsPreparedOnlyOverTheSessionsAnalysis) {
  Imported s;
  ASSERT_TRUE(s.session);
  PitchEngine& engine = s.session->engine;
  const ClipId clip = s.session->clip;
  auto vocal = decode_vocal_with_overview(*s.runtime, s.take, kOverviewBins, s.cancel);
  ASSERT_TRUE(vocal);
  const SharedBuffer buffer = std::make_shared<const pcm::AudioBuffer>(std::move(vocal->audio));

  // Two semitones up: the request moves pitch, so the notes are derived again.
  pitch::CorrectionParams up;
  up.shift_semitones = 2.0f;
  EditBatch batch;
  batch.edits.push_back(ProjectEdit{ProjectEdit::SetCorrection{up}});
  ASSERT_TRUE(engine.apply_edits(batch));
  const RenderInputs inputs = render_inputs(engine.job_context());
  auto prepared = prepare_clip_render(inputs, clip, buffer, s.cancel);
  ASSERT_TRUE(prepared) << prepared.error().text();
  EXPECT_EQ((*prepared)->source_rate, kRate);
  ASSERT_TRUE((*prepared)->notes);
  EXPECT_EQ((*prepared)->notes->notes.size(),
            engine.job_context().analysis_of(s.session->asset)->notes.notes.size());

  // Refusals: inputs made without the session, a session without the analysis,
  // a clip the project does not hold.
  RenderInputs bare;
  bare.project = inputs.project;
  ProjectState unanalysed(*inputs.project);
  const RenderInputs without =
      render_inputs(PitchEngine::create(unanalysed, Revision{0}, false).job_context());
  const struct {
    const char* what;
    const RenderInputs& inputs;
    ClipId clip;
    std::string error;
  } cases[] = {
      {"no session", bare, clip, "invalid input: clip asset has not been analyzed yet"},
      {"no analysis", without, clip, "invalid input: clip asset has not been analyzed yet"},
      {"unknown clip", inputs, ClipId{base::Uuid{9, 9}}, "clip"},
  };
  for (const auto& c : cases) {
    auto refused = prepare_clip_render(c.inputs, c.clip, buffer, s.cancel);
    ASSERT_FALSE(refused) << c.what;
    EXPECT_NE(refused.error().text().find(c.error), std::string::npos)
        << c.what << ": " << refused.error().text();
  }

  // The engine's restore steps carry the same preparation.
  const RestoreSteps steps = engine_restore_steps(s.runtime, engine_worker_steps(s.runtime));
  const RenderInputs built = steps.build_render_inputs(engine.job_context());
  EXPECT_TRUE(job_context_of(built));
  EXPECT_TRUE(steps.prepare_clip_render(built, clip, buffer, s.cancel));
  EXPECT_FALSE(steps.prepare_clip_render(without, clip, buffer, s.cancel));
}

}  // namespace
}  // namespace ludmark
