/*
 * Runs captured audio, captured MIDI and a stem file through run_transcription_job and checks the
 * outcome, the progress snapshot and the schedule together. One table drives the successes, which
 * end at stage 4 and carry a schedule under the revision passed in. A second table drives the
 * failures, which carry an exact error text and no schedule. Each run gets a fresh progress
 * object, so a stage reached by one case cannot satisfy the next.
 */
#include "zephyne/service/transcription_job.h"

#include <gtest/gtest.h>

#include <limits>

#include "codec/wav_export.h"
#include "drum_takes.h"
#include "testing/temp_dir.h"

namespace zephyne {
namespace {

// Keep changes above progress: members are initialised in declaration order, and progress is
// constructed from the counter.
struct Job {
  std::atomic<std::uint64_t> changes{0};
  vst3::JobProgress progress{changes};
};

TEST(TranscriptionJob, KindCodesAndScheduleNumbers) {
  TranscriptionRequest r;
  EXPECT_EQ(r.kind(), 5);
  r.payload = vst3::CapturedAudio{};
  EXPECT_EQ(r.kind(), 0);
  r.payload = vst3::CapturedMidi{};
  EXPECT_EQ(r.kind(), 1);
  r.payload = HostStemRequest{"a.wav", std::nullopt};
  EXPECT_EQ(r.kind(), 3);

  EXPECT_EQ(next_schedule_number(0), 1u);
  EXPECT_EQ(next_schedule_number(41), 42u);
  // The largest number wraps to 1, not 0, so 0 is never handed out as a schedule number.
  EXPECT_EQ(next_schedule_number(std::numeric_limits<std::uint64_t>::max()), 1u);

  Job job;
  // A request with no payload set (kind 5) gives no result at all, which is distinct from a result
  // holding a JobFailure.
  EXPECT_FALSE(run_transcription_job(TranscriptionRequest{}, {}, job.progress, 1));
}

TEST(TranscriptionJob, SuccessesEndAtStageFourWithTheirStatusAndSchedule) {
  const testing::DrumTake take = testing::make_drum_take(8);
  testing_support::TempDir dir;
  const auto stem = dir / "Groove.wav";
  ASSERT_TRUE(codec::write_wav_export(
      stem, pcm::AudioBuffer(pcm::ChannelLayout::mono(), take.mono, take.rate)));

  vst3::CapturedMidi midi;
  midi.origin = -2.0;
  midi.notes = {{0, 0, 0, 100, 9, 36, 100}, {0, 0, 500, 100, 9, 38, 100}};

  struct Case {
    TranscriptionRequest request;
    std::string status_before, status_after;  // around the number of hits
    double origin = 0.0;
  };
  Case cases[3];
  cases[0].request.payload = vst3::CapturedAudio{take.mono, take.rate, 3.5, 120.0, 4, 4};
  cases[0].status_before = "Transcribed ";
  cases[0].status_after = " drum hits (no separation)";
  cases[0].origin = 3.5;
  cases[1].request.payload = midi;  // a negative origin counts as 0
  cases[1].status_before = "Captured ";
  cases[1].status_after = " MIDI drum hits";
  // The status names the file without folder or extension, so Groove.wav must read "Imported
  // Groove (".
  cases[2].request.payload = HostStemRequest{stem.string(), 100.0};
  cases[2].status_before = "Imported Groove (";
  cases[2].status_after = " hits)";

  for (const Case& c : cases) {
    Job job;
    AnalysisOptions options;  // autoSeparate is on: the job runs without it
    const auto result = run_transcription_job(c.request, options, job.progress, 9);
    ASSERT_TRUE(result);
    const auto* success = std::get_if<JobSuccess>(&result->outcome);
    // The streamed std::get is evaluated only when the assertion fails. On success it would throw,
    // because the variant then holds a JobSuccess.
    ASSERT_TRUE(success) << std::get<JobFailure>(result->outcome).error;
    // The hit count is taken from the score itself, so the test pins the wording and not how many
    // onsets the detector finds.
    EXPECT_EQ(success->status,
              c.status_before + std::to_string(success->score.events.size()) + c.status_after);
    EXPECT_EQ(success->origin_beats, c.origin);
    const auto snap = job.progress.snapshot();
    EXPECT_EQ(snap.stage, 4);
    EXPECT_NEAR(snap.fraction, 0.96f, 1e-3);
    ASSERT_TRUE(result->schedule);
    EXPECT_EQ(result->schedule->revision, 9u);
    EXPECT_EQ(result->schedule->origin, c.origin);
    EXPECT_EQ(result->schedule->notes.size(), success->score.events.size());
  }
}

TEST(TranscriptionJob, FailuresCarryTheEntryTextAndNoSchedule) {
  struct Case {
    TranscriptionRequest request;
    std::string text;
  };
  Case cases[3];
  cases[0].request.payload = vst3::CapturedAudio{{}, 48000};
  cases[0].text = "No audio was captured. Play audio through the track while Capture is active.";
  cases[1].request.payload = vst3::CapturedMidi{};
  cases[1].text = "No MIDI drum notes were captured.";
  // One second of silence is not empty input: it gets past the "No audio was captured" failure and
  // ends with the no-onsets text.
  cases[2].request.payload = vst3::CapturedAudio{std::vector<float>(44100, 0.0f), 44100};
  cases[2].text =
      "No confident drum onsets were found. Try raising detection sensitivity or supplying an "
      "isolated drum stem.";
  for (const Case& c : cases) {
    Job job;
    const auto result = run_transcription_job(c.request, {}, job.progress, 1);
    ASSERT_TRUE(result);
    ASSERT_TRUE(std::holds_alternative<JobFailure>(result->outcome));
    EXPECT_EQ(std::get<JobFailure>(result->outcome).error, c.text);
    EXPECT_FALSE(result->schedule);
    EXPECT_NE(job.progress.snapshot().stage, 4);
  }
  Job job;
  TranscriptionRequest cancelled;
  cancelled.payload = vst3::CapturedAudio{testing::make_drum_take(4).mono, 44100};
  // Cancelling before the run starts keeps the outcome independent of timing.
  cancelled.token.cancel();
  const auto result = run_transcription_job(cancelled, {}, job.progress, 1);
  EXPECT_EQ(std::get<JobFailure>(result->outcome).error, "Transcription cancelled.");
}

}  // namespace
}  // namespace zephyne
