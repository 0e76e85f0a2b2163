// The worker's separation job on the real runtime with the stand-in models.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "demix_test/stand_in_models.h"
#include "engine_test_audio.h"
#include "tamblin/job_worker.h"
#include "testing/temp_dir.h"

using namespace tamblin;
using namespace std::chrono_literals;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

class WorkerSeparation : public testing::Test {
 protected:
  WorkerServices services_for(const std::string& model) {
    digest = demix_test::file_sha256(demix_test::model_path(model));
    WorkerServices services;
    services.resources = engine_test::environment(
        {{"TAMBLIN_SEPARATION_MODEL_PATH", demix_test::model_path(model).string()},
         {"ORT_DYLIB_PATH", demix_test::real_runtime_path().string()}});
    services.separation_spec = demix_test::small_spec(digest);
    return services;
  }

  testing_support::TempDir dir;
  std::string digest;
};

TEST_F(WorkerSeparation, SeparatesLoadsTheStemsAndReportsRisingBands) {
  engine_test::write_song(dir / "Song.wav", 3000);
  auto worker = JobWorker::start({}, services_for("stem_gain.onnx"));
  ASSERT_TRUE(worker.has_value()) << worker.error();
  ASSERT_TRUE(worker->submit(SeparateJob{{2, 7}, (dir / "Song.wav").string(), dir / "stems"}));

  std::vector<ProgressEvent> progress;
  std::optional<WorkerEvent> result;
  // Progress is collected until the first event of another kind, which is taken as the result. The
  // deadline keeps a lost result from hanging the run.
  for (const auto end = Clock::now() + 60s; !result && Clock::now() < end;) {
    auto event = worker->next_event();
    if (!event) {
      std::this_thread::sleep_for(1ms);
    } else if (auto* p = std::get_if<ProgressEvent>(&*event)) {
      progress.push_back(*p);
    } else {
      result = std::move(event);
    }
  }
  ASSERT_TRUE(result);
  const auto* separated = std::get_if<SeparatedEvent>(&*result);
  // The text after the assertion is evaluated only when it fails, so std::get does not run on a
  // successful result.
  ASSERT_NE(separated, nullptr) << std::get<FailedEvent>(*result).message;
  EXPECT_EQ(separated->ticket, (JobTicket{2, 7}));
  EXPECT_EQ(separated->stemPaths.count_present(), 6u);
  EXPECT_EQ(separated->source.entries.size(), 6u);
  EXPECT_TRUE(fs::is_directory(dir / "stems" / "Song - Tamblin Stems"));

  ASSERT_FALSE(progress.empty());
  EXPECT_EQ(progress.front().stage.stage, WorkerStage::Model);
  float last = 0.0f;
  for (const auto& p : progress) {
    // Stages such as loading the model carry no fraction. They are skipped, so they cannot reset
    // the comparison; equal neighbours are allowed, a step back is not.
    if (!p.has_fraction) continue;
    EXPECT_GE(p.fraction, last) << worker_stage_key(p.stage.stage);
    last = p.fraction;
  }
  EXPECT_EQ(progress.back().stage.stage, WorkerStage::LoadStems);
  // Loading the stems closes the job, so its last step, 6 of 6, has to bring the bar to exactly 1.
  EXPECT_EQ(progress.back().stage.counts, (StageCounts{6, 6}));
  EXPECT_FLOAT_EQ(progress.back().fraction, 1.0f);
}

TEST_F(WorkerSeparation, ShuttingDownDuringASlowSeparationReturnsPromptly) {
  engine_test::write_song(dir / "Slow.wav", 5 * 768);
  auto worker = JobWorker::start({}, services_for("stem_slow.onnx"));
  ASSERT_TRUE(worker.has_value());
  ASSERT_TRUE(worker->submit(SeparateJob{{1, 1}, (dir / "Slow.wav").string(), dir / "stems"}));
  // The first separation progress comes only after a whole chunk of the slow model;
  // on a loaded machine (or under the thread sanitizer) that can take many seconds.
  // The deadline only bounds a failing run.
  bool separating = false;
  for (const auto end = Clock::now() + 60s; !separating && Clock::now() < end;) {
    auto event = worker->next_event();
    if (!event) {
      std::this_thread::sleep_for(1ms);
      continue;
    }
    if (auto* p = std::get_if<ProgressEvent>(&*event))
      separating = p->stage.stage == WorkerStage::Separate;
    // A result here would mean that the job ended before the shutdown, and the timing below would
    // then measure an idle worker.
    ASSERT_FALSE(is_result_event(*event));
  }
  ASSERT_TRUE(separating);
  // The clock starts only once separation is known to be running, so the slow model's first chunk
  // does not count towards the second allowed.
  const auto start = Clock::now();
  worker->shutdown();
  EXPECT_LT(Clock::now() - start, 1s);
  // Returning fast is not enough: the worker must have ended, not been left running in the
  // background.
  EXPECT_TRUE(worker->finished());
  EXPECT_EQ(worker->submit(OpenAudioJob{{1, 2}, "a.wav"}).error(),
            "Background worker is unavailable");
}

}  // namespace
