/*
 * Drives a comparison worker through its handle as an editor would: request a pair of patches,
 * then poll the status of that pair until it leaves Pending. The counter behind generation() tells
 * a posted job from an answer taken out of finished results, so it is checked next to the status.
 * Passages last 0.5 s where the answer itself matters, and 4 s or 8 s where a render should still
 * be running at the next step. The last test goes through an Audition, which makes its own
 * requests when a handle is attached or the passage changes.
 */
#include "nattle/api/comparison.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "base/thread_name.h"
#include "infra/worker_checks.h"
#include "nattle/api/audition.h"

namespace nattle {
namespace {

using worker_checks::has_thread;
using worker_checks::thread_ended;

namespace fs = std::filesystem;
namespace mb = fx::mixbus;

// Both channels carry the same 440 Hz sine with a peak of 0.2. Samples are interleaved, so 0.5 s
// makes 24000 frames and 48000 floats.
std::shared_ptr<const PassageSource> sine_passage(double seconds) {
  const auto frames = static_cast<std::uint64_t>(seconds * 48000);
  std::vector<float> samples(2 * frames);
  for (std::uint64_t i = 0; i < frames; ++i) {
    samples[2 * i] = samples[2 * i + 1] =
        static_cast<float>(0.2 * std::sin(2.0 * M_PI * 440.0 * i / 48000.0));
  }
  auto source = std::make_shared<PassageSource>();
  source->slice = PassageSource::TrackSlice{TrackAudio::create(48000, std::move(samples)).value(),
                                            0, 0.0f, 1.0f, -20.0f};
  // Counted in frames, which is half the number of floats moved into the track.
  source->length = frames;
  source->rate = 48000;
  return source;
}

// Patches that sound different: the output gain in dB.
mb::Patch with_gain(float db) {
  mb::Patch p = mb::Patch::default_patch();
  p.set_param(mb::kGain, db);
  return p;
}

const PassageKey kKey = Passage{0.0f, 1.0f, -20.0f};

// Polls as the editor does each frame until the pair is answered.
ComparisonView wait_for(ComparisonHandle& handle, const PatchPair& pair) {
  // There is no time limit, so a pair that stays Pending hangs the test. Asking again each round
  // relies on a repeated pair posting no further job. Failed ends the wait too, so callers have to
  // check the status.
  for (;;) {
    handle.request(pair, false);
    const ComparisonView view = handle.status(pair);
    if (view.status != ComparisonStatus::Pending) return view;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

TEST(Comparison, TheSamePairTwicePostsOneJob) {
  auto handle = ComparisonHandle::spawn(sine_passage(0.5), kKey, {});
  ASSERT_TRUE(handle);
  const PatchPair x{mb::Patch::default_patch(), with_gain(6.0f)};
  EXPECT_EQ(handle->status(x).status, ComparisonStatus::Pending);  // nothing asked yet
  handle->request(x, false);
  handle->request(x, false);
  EXPECT_EQ(handle->generation(), 1u);
  const ComparisonView view = wait_for(*handle, x);
  ASSERT_EQ(view.status, ComparisonStatus::Ready);
  // The polling in wait_for has repeated the request many times by now, and none of those calls
  // may have posted a job.
  EXPECT_EQ(handle->generation(), 1u);
  // Two different patches measure differently.
  EXPECT_NE(view.result->mine.meters.values, view.result->candidate.meters.values);
  // Another pair is not what is shown.
  EXPECT_EQ(handle->status(PatchPair{x.candidate, x.mine}).status, ComparisonStatus::Pending);
}

TEST(Comparison, ReturningToAFinishedPairAnswersFromResults) {
  auto handle = ComparisonHandle::spawn(sine_passage(0.5), kKey, {});
  const PatchPair x{mb::Patch::default_patch(), with_gain(6.0f)};
  const PatchPair y{mb::Patch::default_patch(), with_gain(2.0f)};
  const auto first = wait_for(*handle, x);
  // Posts a second job and moves the handle away from x. Whether y finishes does not matter here.
  handle->request(y, false);
  EXPECT_EQ(handle->generation(), 2u);
  handle->request(x, false);
  EXPECT_EQ(handle->generation(), 2u);  // no job for X
  const ComparisonView again = handle->status(x);
  ASSERT_EQ(again.status, ComparisonStatus::Ready);
  EXPECT_EQ(again.result, first.result);
}

TEST(Comparison, ReturningToAnUnfinishedPairCancelsTheOtherAndAnswersIt) {
  auto handle = ComparisonHandle::spawn(sine_passage(4.0), kKey, {});
  const PatchPair x{mb::Patch::default_patch(), with_gain(6.0f)};
  const PatchPair y{mb::Patch::default_patch(), with_gain(2.0f)};
  handle->request(x, false);
  handle->request(y, false);
  handle->request(x, false);
  // x, y and x again each posted a job. This needs x to be unfinished when y replaces it, hence
  // the 4 s passage: a finished x would be answered from results and leave the count at 2.
  EXPECT_EQ(handle->generation(), 3u);
  const ComparisonView view = wait_for(*handle, x);
  ASSERT_EQ(view.status, ComparisonStatus::Ready);
  EXPECT_EQ(handle->status(y).status, ComparisonStatus::Pending);
}

TEST(Comparison, AfterPrefetchSwitchingCandidatesPostsNothing) {
  auto handle = ComparisonHandle::spawn(sine_passage(0.5), kKey, {});
  const mb::Patch mine = mb::Patch::default_patch();
  const std::vector<mb::Patch> candidates{with_gain(2.0f), with_gain(4.0f), with_gain(6.0f)};
  handle->set_prefetch(candidates);
  // Only the first candidate is asked for. The other two pairs have to be finished by the
  // prefetch, which the loop below waits for.
  ASSERT_EQ(wait_for(*handle, {mine, candidates[0]}).status, ComparisonStatus::Ready);
  while (handle->finished_pairs() < 3) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  const std::uint64_t posted = handle->generation();
  for (int round = 0; round < 2; ++round) {
    for (const auto& candidate : candidates) {
      // The status is read straight after the request with no wait between, so the answer has to
      // be in place when request returns.
      handle->request({mine, candidate}, false);
      EXPECT_EQ(handle->status({mine, candidate}).status, ComparisonStatus::Ready);
    }
  }
  EXPECT_EQ(handle->generation(), posted);
}

TEST(Comparison, AnOpenGestureClearsTheShownResult) {
  auto handle = ComparisonHandle::spawn(sine_passage(0.5), kKey, {});
  const PatchPair x{mb::Patch::default_patch(), with_gain(6.0f)};
  ASSERT_EQ(wait_for(*handle, x).status, ComparisonStatus::Ready);
  // The flag marks an open gesture. It hides the result although the pair is already finished.
  handle->request(x, true);
  EXPECT_EQ(handle->status(x).status, ComparisonStatus::Pending);
  // When the gesture closes, the pair is found again without a job.
  const std::uint64_t posted = handle->generation();
  handle->request(x, false);
  EXPECT_EQ(handle->status(x).status, ComparisonStatus::Ready);
  EXPECT_EQ(handle->generation(), posted);
}

TEST(Comparison, AFailedReportShowsAsFailed) {
  auto handle = ComparisonHandle::spawn(sine_passage(0.5), kKey, {});
  mb::Patch unclean = mb::Patch::default_patch();
  unclean.values[0] = 1e6f;  // beyond its range (a NaN pair would never equal itself)
  const ComparisonView view = wait_for(*handle, {mb::Patch::default_patch(), unclean});
  ASSERT_EQ(view.status, ComparisonStatus::Failed);
  EXPECT_EQ(view.failure, FailureKind::Invalid);
}

TEST(Comparison, DroppingMidRenderEndsTheThreadAndPublishesNothing) {
  const std::string name = base::os_thread_name("Nattle comparison");
  EXPECT_LE(name.size(), 15u);
  // Both names are longer than 15 characters, and cutting them there would give "Nattle comparis"
  // twice. The shortened names must still differ, or the thread checks could match another worker.
  EXPECT_NE(name, base::os_thread_name("Nattle comparisons"));
  ASSERT_FALSE(has_thread(name));
  // Declared outside the block because the callback holds a reference to it and must not outlive
  // it.
  std::atomic<int> published{0};
  {
    auto handle = ComparisonHandle::spawn(sine_passage(8.0), kKey, [&] { ++published; });
    EXPECT_TRUE(has_thread(name));
    handle->request({mb::Patch::default_patch(), with_gain(6.0f)}, false);
  }
  EXPECT_TRUE(thread_ended(name));
  // Read after the thread has ended, so no late callback can still change the count.
  EXPECT_EQ(published.load(), 0);
}

TEST(Comparison, ThePreviewAsksForItsCurrentCandidateAndKeepsAShortPassageOut) {
  const ProgramEditor live(initial_program());
  auto audition = Audition::for_factory_sound(live, 5).value();
  const auto whole = sine_passage(4.0);
  Passage first{0.0f, 0.5f, -20.0f};
  auto source = passage_source_for(whole->slice->track, first).value();
  auto handle = std::shared_ptr<ComparisonHandle>(
      ComparisonHandle::spawn(std::make_shared<const PassageSource>(std::move(source)), first, {}));
  audition.attach_comparison(handle, live);
  // Attaching the handle is enough to post the first job, without a refresh.
  EXPECT_EQ(handle->generation(), 1u);
  const PatchPair pair{live.heard_patch(), audition.candidate(0).heard_patch()};
  audition.refresh_comparison(live);
  EXPECT_EQ(handle->generation(), 1u);  // the same pair only polls
  ASSERT_EQ(wait_for(*handle, pair).status, ComparisonStatus::Ready);

  // 0.3 s of a 4 s track is too short: the passage stays, the result stays.
  audition.set_passage(Passage{0.5f, 0.575f, -20.0f}, live);
  EXPECT_TRUE(same_passage_key(handle->passage_key(), first));
  EXPECT_EQ(handle->status(pair).status, ComparisonStatus::Ready);

  // A usable new passage is a new key: the pair is asked for again there.
  audition.set_passage(Passage{0.5f, 1.0f, -20.0f}, live);
  ASSERT_TRUE(handle->passage_key());
  EXPECT_EQ(handle->passage_key()->start, 0.5f);
  // The same handle goes on counting across the change of passage. The pair is unchanged, but its
  // earlier result belonged to the old passage, so one more job is posted.
  EXPECT_EQ(handle->generation(), 2u);
  EXPECT_EQ(wait_for(*handle, pair).status, ComparisonStatus::Ready);
}

}  // namespace
}  // namespace nattle
