/*
 * Checks that splitting an audio render over a thread pool changes neither the samples nor the
 * errors a one-thread render gives. Most tests hand the workers a small callback that makes audio
 * for a frame range, then look at which ranges were asked for, on which threads, and how the
 * pieces were joined. Ramp audio makes a misplaced piece visible, since the samples carry their
 * frame numbers. Later tests run stretch and formant work in blocks and compare it exactly with a
 * single pass. Where one cancel token serves several renders, it is cancelled last, because
 * nothing here resets it.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "ludmark/service/render/lead_stages.h"
#include "ludmark/service/render/workers.h"
#include "resample/time_map.h"
#include "testing/thread_watch.h"

namespace ludmark {
namespace {

using Buffer = pcm::AudioBuffer;

// Mono frames whose values are their own frame numbers, so a splice shows order.
Buffer ramp(std::uint64_t a, std::uint64_t b) {
  // A float holds whole numbers exactly up to 2^24 (16,777,216), far above the frames used here,
  // so ramps can be compared for exact equality.
  std::vector<float> s;
  for (std::uint64_t f = a; f < b; ++f) s.push_back(static_cast<float>(f));
  return Buffer(pcm::ChannelLayout::mono(), std::move(s), 48000);
}

// Records the ranges it is asked for and the threads they ran on.
struct Recorder {
  // Guards both vectors, because chunks may call the renderer from several pool threads at once.
  std::mutex mutex;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> ranges;
  std::vector<std::thread::id> threads;

  // The returned callable keeps a pointer to this Recorder, so the Recorder must outlive any
  // render that uses it.
  ChunkRender render() {
    return [this](std::uint64_t a, std::uint64_t b) -> std::expected<Buffer, EngineError> {
      std::lock_guard<std::mutex> lock(mutex);
      // Both vectors grow under one lock, so ranges[i] and threads[i] describe the same call. The
      // order is that of taking the lock, not of the frames.
      ranges.emplace_back(a, b);
      threads.push_back(std::this_thread::get_id());
      return ramp(a, b);
    };
  }
  // Takes the lock to read; tests that read the vectors directly do so after the render using them
  // has returned.
  std::size_t calls() {
    std::lock_guard<std::mutex> lock(mutex);
    return ranges.size();
  }
};

TEST(RenderWorkers, ChunkPlansFollowTheBlockLaw) {
  struct Case {
    std::uint64_t start, end, block, min_per_task, threads;
    bool planned;
    std::uint64_t tasks;
  };
  // The expected counts fit min(2 * threads, blocks / min_per_task) with whole-number division: 15
  // blocks at 8 a task give 1, 100 blocks at 4 a task on 6 threads give min(12, 25) = 12. Blocks
  // lie on a grid from frame 0, and a partly covered block counts as one, so 16 * 13824 - 1 frames
  // still make 16.
  const Case cases[] = {
      {10, 10, 1024, 1, 6, false, 0},         // empty range
      {0, 5000, 0, 1, 6, false, 0},           // blocks of 0 frames
      {0, 15 * 100, 100, 8, 6, true, 1},      // 15 blocks at 8 a task: one task
      {0, 100 * 64, 64, 4, 6, true, 12},      // min(12, 25)
      {0, 100 * 64, 64, 4, 2, true, 4},       // two threads: at most four tasks
      {1000, 10000, 1024, 1, 2, true, 4},     // blocks 0..9
      {0, 16 * 13824, 13824, 8, 6, true, 2},  // 16 stretch blocks at 48 kHz
      {0, 16 * 13824 - 1, 13824, 8, 6, true, 2},
      {0, 15 * 13824, 13824, 8, 6, true, 1},
  };
  for (const Case& c : cases) {
    auto plan = plan_chunks(c.start, c.end, c.block, c.min_per_task, c.threads);
    // An empty range or a block size of 0 gives no plan at all, so the task count is compared only
    // where a plan exists.
    ASSERT_EQ(plan.has_value(), c.planned) << c.start << ".." << c.end;
    if (plan) {
      EXPECT_EQ(plan->tasks, c.tasks) << c.start << ".." << c.end;
    }
  }
  auto plan = plan_chunks(1000, 10000, 1024, 1, 2);
  ASSERT_TRUE(plan);
  EXPECT_EQ(plan->first_block, 0u);
  EXPECT_EQ(plan->block_count, 10u);
  std::vector<std::uint64_t> bounds;
  for (std::uint64_t i = 0; i <= plan->tasks; ++i) bounds.push_back(plan->boundary(i));
  // Ten blocks over four tasks cut at blocks 0, 2, 5, 7 and 10, which is i * 10 / 4 rounded down.
  // Inner cuts fall on multiples of 1024, while the outer two are clamped from 0 and 10240 to the
  // range itself, 1000 and 10000.
  EXPECT_EQ(bounds, (std::vector<std::uint64_t>{1000, 2048, 5120, 7168, 10000}));
}

TEST(RenderWorkers, ShortEmptyOrOversizedRangesRenderOnceOnTheCaller) {
  struct Case {
    BlockRender spec;
    std::uint64_t budget;
  };
  // The last row needs 8 * 2 * 64000 = 1,024,000 bytes against a budget of 1,023,999. Going over
  // the budget here is no error: the render just stays in one piece on the calling thread.
  const Case cases[] = {
      {{500, 500, 64, 1, 1}, 1u << 30},            // empty
      {{0, 64000, 0, 1, 1}, 1u << 30},             // block 0
      {{0, 15 * 64, 64, 8, 1}, 1u << 30},          // one task
      {{0, 64000, 64, 1, 2}, 8u * 2 * 64000 - 1},  // one byte over the budget
  };
  for (const Case& c : cases) {
    RenderWorkers workers(4, c.budget);
    Recorder rec;
    pcm::CancelToken token;
    auto out = workers.render_blocks(c.spec, rec.render(), token);
    ASSERT_TRUE(out) << out.error();
    ASSERT_EQ(rec.ranges.size(), 1u);
    // The range arrives unchanged, and even the empty one, 500 to 500, reaches the renderer once.
    EXPECT_EQ(rec.ranges[0], std::make_pair(c.spec.start, c.spec.end));
    EXPECT_EQ(rec.threads[0], std::this_thread::get_id());
  }
}

TEST(RenderWorkers, ChunksSpliceInOrderAndEqualTheSerialRender) {
  RenderWorkers workers(3, 1u << 30);
  Recorder rec;
  pcm::CancelToken token;
  auto out = workers.render_blocks({1000, 10000, 1024, 1, 1}, rec.render(), token);
  ASSERT_TRUE(out) << out.error();
  // Frames 1000 to 10000 touch ten blocks of 1024, so three threads give min(2 * 3, 10) = 6
  // chunks.
  EXPECT_EQ(rec.ranges.size(), 6u);
  EXPECT_EQ(*out, ramp(1000, 10000));
  // The calling thread renders none of the chunks itself; they run on pool threads.
  for (auto id : rec.threads) EXPECT_NE(id, std::this_thread::get_id());

  RenderWorkers single(1, 1u << 30);  // one thread never starts a pool
  Recorder serial;
  auto whole = single.render_blocks({1000, 10000, 1024, 1, 1}, serial.render(), token);
  ASSERT_TRUE(whole);
  EXPECT_EQ(serial.ranges.size(), 1u);
  EXPECT_EQ(*whole, *out);
  // With a single thread, asking for the pool is answered with Unavailable, and render_blocks
  // above still succeeded by rendering the range whole.
  EXPECT_EQ(single.acquire().kind(), PoolAccess::Kind::Unavailable);
}

TEST(RenderWorkers, LowestFailingChunkWinsAndCrashesBecomeIo) {
  RenderWorkers workers(2, 1u << 30);
  pcm::CancelToken token;
  // Four chunks over [0, 4096) in blocks of 1024.
  auto failing = [](std::uint64_t a, std::uint64_t b) -> std::expected<Buffer, EngineError> {
    // Chunks one and three both fail, and either may finish first. The reported error must follow
    // chunk order rather than timing, so that repeated renders report the same one.
    if (a == 1024) return std::unexpected(EngineError::invalid_input("chunk one"));
    if (a == 3072) return std::unexpected(EngineError::invalid_input("chunk three"));
    return ramp(a, b);
  };
  auto out = workers.render_blocks({0, 4096, 1024, 1, 1}, failing, token);
  ASSERT_FALSE(out);
  EXPECT_EQ(out.error().text(), "invalid input: chunk one");

  auto crashing = [](std::uint64_t a, std::uint64_t b) -> std::expected<Buffer, EngineError> {
    if (a == 2048) throw std::runtime_error("boom");
    return ramp(a, b);
  };
  out = workers.render_blocks({0, 4096, 1024, 1, 1}, crashing, token);
  ASSERT_FALSE(out);
  // The exception is caught on the worker side and becomes an Io error with a fixed text, so
  // "boom" does not reach the caller and the process is not terminated.
  EXPECT_EQ(out.error().kind(), EngineError::Kind::Io);
  EXPECT_EQ(out.error().text(), "audio rendering worker failed");

  // The pool survives both.
  Recorder rec;
  EXPECT_TRUE(workers.render_blocks({0, 4096, 1024, 1, 1}, rec.render(), token));
}

TEST(RenderWorkers, CancellationBeforePlanningAndAfterTheLastChunk) {
  RenderWorkers workers(2, 1u << 30);
  {
    pcm::CancelToken token;
    token.cancel();
    Recorder rec;
    auto out = workers.render_blocks({0, 4096, 1024, 1, 1}, rec.render(), token);
    ASSERT_FALSE(out);
    EXPECT_EQ(out.error().kind(), EngineError::Kind::Cancelled);
    // A token cancelled beforehand stops the render before the callback runs even once.
    EXPECT_EQ(rec.calls(), 0u);
  }
  pcm::CancelToken token;
  auto cancel_at_end = [&](std::uint64_t a, std::uint64_t b) -> std::expected<Buffer, EngineError> {
    if (b == 4096) token.cancel();  // every chunk still succeeds
    return ramp(a, b);
  };
  auto out = workers.render_blocks({0, 4096, 1024, 1, 1}, cancel_at_end, token);
  // No chunk returns an error here, so the Cancelled result can only come from render_blocks
  // looking at the token itself once chunks have run.
  ASSERT_FALSE(out);
  EXPECT_EQ(out.error().kind(), EngineError::Kind::Cancelled);
}

// Blocks its chunks until released, so a second render can arrive meanwhile.
struct Gate {
  std::mutex mutex;
  std::condition_variable cv;
  // Shared with `entered` between the test thread and the pool threads; both are read and written
  // under the mutex.
  bool open = false;
  int entered = 0;
  void wait_open() {
    std::unique_lock<std::mutex> lock(mutex);
    // Entry is announced before the wait starts. The other way round, wait_entered would sleep
    // until release, which the test calls only later.
    ++entered;
    cv.notify_all();
    cv.wait(lock, [&] { return open; });
  }
  void wait_entered() {
    std::unique_lock<std::mutex> lock(mutex);
    // The condition also covers a chunk that entered before this call, whose notification is
    // already gone.
    cv.wait(lock, [&] { return entered > 0; });
  }
  void release() {
    std::lock_guard<std::mutex> lock(mutex);
    // The gate stays open once released, so chunks that start afterwards pass straight through.
    open = true;
    cv.notify_all();
  }
};

TEST(RenderWorkers, ASecondOutsideThreadRendersAloneWithoutWaiting) {
  RenderWorkers workers(2, 1u << 30);
  Gate gate;
  pcm::CancelToken token;
  auto gated = [&](std::uint64_t a, std::uint64_t b) -> std::expected<Buffer, EngineError> {
    gate.wait_open();
    return ramp(a, b);
  };
  // Starts as an error, so a thread that never assigns its result cannot look like a successful
  // render.
  std::expected<Buffer, EngineError> first = std::unexpected(EngineError::cancelled());
  std::thread holder([&] { first = workers.render_blocks({0, 4096, 1024, 1, 1}, gated, token); });
  gate.wait_entered();  // the first render holds the pool

  Recorder rec;
  std::expected<Buffer, EngineError> second = std::unexpected(EngineError::cancelled());
  std::thread other([&] {
    second = workers.render_blocks({0, 4096, 1024, 1, 1}, rec.render(), token);
  });
  // This join is the real check: the gate opens only further down, so a render that waited for the
  // pool would hang here.
  other.join();  // finishes while the first is still blocked
  ASSERT_TRUE(second);
  EXPECT_EQ(rec.ranges.size(), 1u);
  EXPECT_EQ(rec.ranges[0], std::make_pair(std::uint64_t{0}, std::uint64_t{4096}));

  gate.release();
  holder.join();
  ASSERT_TRUE(first);
  EXPECT_EQ(*first, ramp(0, 4096));
}

TEST(RenderWorkers, LeadAndHarmonyRunAsOneForkJoinWithNestedParallelRenders) {
  RenderWorkers workers(3, 1u << 30);
  pcm::CancelToken token;
  Recorder nested;
  // Written on a pool thread and read on the test thread, hence atomic.
  std::atomic<int> lead_inside{0};
  auto lead = [&]() -> std::expected<std::shared_ptr<const Buffer>, EngineError> {
    // Inside the pool: the nested render needs no lock and still goes parallel.
    lead_inside = workers.acquire().kind() == PoolAccess::Kind::Inside;
    auto out = workers.render_blocks({0, 8192, 1024, 1, 1}, nested.render(), token);
    if (!out) return std::unexpected(out.error());
    // Only the lead half hands back audio. The harmony half returns success or an error and leaves
    // its effects in what it captured.
    return std::make_shared<const Buffer>(std::move(*out));
  };
  std::atomic<bool> harmony_ran{false};
  auto harmony = [&]() -> std::expected<void, EngineError> {
    harmony_ran = true;
    return {};
  };
  auto out = workers.render_lead_and_harmony(lead, harmony, token);
  ASSERT_TRUE(out) << out.error();
  ASSERT_TRUE(*out);
  EXPECT_EQ(**out, ramp(0, 8192));
  EXPECT_EQ(lead_inside.load(), 1);
  EXPECT_TRUE(harmony_ran.load());
  EXPECT_GT(nested.ranges.size(), 1u);
}

TEST(RenderWorkers, LeadAndHarmonyErrorsInBothRoads) {
  auto fail_lead = []() -> std::expected<std::shared_ptr<const pcm::AudioBuffer>, EngineError> {
    return std::unexpected(EngineError::invalid_input("lead"));
  };
  auto ok_lead = []() -> std::expected<std::shared_ptr<const pcm::AudioBuffer>, EngineError> {
    return std::make_shared<const pcm::AudioBuffer>(ramp(0, 4));
  };
  // The return type has to be spelled out, as the body only throws and gives nothing to deduce it
  // from.
  auto crash_lead = []() -> std::expected<std::shared_ptr<const pcm::AudioBuffer>, EngineError> {
    throw std::runtime_error("boom");
  };
  // One thread takes the road on the calling thread, three the forked one. Both must report the
  // same errors.
  for (std::uint64_t threads : {1u, 3u}) {
    RenderWorkers workers(threads, 1u << 30);
    pcm::CancelToken token;
    // Declared inside the loop so that each thread count starts from zero runs.
    std::atomic<int> harmony_runs{0};
    auto fail_harmony = [&]() -> std::expected<void, EngineError> {
      ++harmony_runs;
      return std::unexpected(EngineError::invalid_input("harmony"));
    };
    auto out = workers.render_lead_and_harmony(fail_lead, fail_harmony, token);
    ASSERT_FALSE(out);
    // Both halves fail, and the lead's error is reported whichever ends first.
    EXPECT_EQ(out.error().text(), "invalid input: lead") << threads;
    // On the calling thread the harmony half is skipped after a lead failure.
    EXPECT_EQ(harmony_runs.load(), threads == 1 ? 0 : 1);

    out = workers.render_lead_and_harmony(ok_lead, fail_harmony, token);
    ASSERT_FALSE(out);
    EXPECT_EQ(out.error().text(), "invalid input: harmony");

    out = workers.render_lead_and_harmony(crash_lead, fail_harmony, token);
    ASSERT_FALSE(out);
    EXPECT_EQ(out.error().text(), "audio rendering worker failed");

    token.cancel();
    out = workers.render_lead_and_harmony(ok_lead, fail_harmony, token);
    ASSERT_FALSE(out);
    // The harmony half would fail here too, yet cancellation is what gets reported.
    EXPECT_EQ(out.error().kind(), EngineError::Kind::Cancelled);
  }
}

resample::StretchPlan long_stretch_plan(const resample::WsolaProfile& profile, std::uint64_t frames,
                                        double ratio) {
  // For 200000 frames at ratio 1.3 this gives 260000, the length the stretch test expects.
  const auto render_end = static_cast<std::uint64_t>(frames * ratio);
  auto map = resample::TimeMap::from_points({{0, 0}, {frames, render_end}});
  // EXPECT rather than ASSERT, because ASSERT returns without a value and so cannot be used in a
  // function that returns one.
  EXPECT_TRUE(map);
  resample::AttackList attacks{{}, frames, profile.rate};
  auto plan = resample::plan_wsola_windows(profile, attacks, *map, 0, render_end);
  EXPECT_TRUE(plan);
  return *plan;
}

TEST(RenderWorkers, ChunkedStretchIsBitIdenticalToTheSerialOne) {
  auto profile = resample::WsolaProfile::create(48000);
  ASSERT_TRUE(profile);
  EXPECT_EQ(profile->window_len, 576u);  // stretch blocks of 13,824 frames
  // Stretched by 1.3 these become 260000 frames, which reach into the 19th block of 13,824. By the
  // stretch rows of the plan table, 16 blocks are already enough for two tasks.
  const std::uint64_t frames = 200000;
  std::vector<float> s(frames);
  for (std::uint64_t i = 0; i < frames; ++i)
    s[i] = static_cast<float>(0.3 * std::sin(0.031 * i) + 0.1 * std::sin(0.0071 * i * (1 + i % 7)));
  const Buffer source(pcm::ChannelLayout::mono(), std::move(s), 48000);
  const auto plan = long_stretch_plan(*profile, frames, 1.3);
  pcm::CancelToken token;

  RenderWorkers parallel(4, 1u << 30);
  RenderWorkers serial(1, 1u << 30);
  auto a = parallel.stretch_selection(*profile, plan, source, 0, token);
  auto b = serial.stretch_selection(*profile, plan, source, 0, token);
  ASSERT_TRUE(a) << a.error();
  ASSERT_TRUE(b) << b.error();
  EXPECT_EQ(a->frames(), 260000u);
  EXPECT_TRUE(*a == *b);

  // A source at another rate does not fit the plan.
  const Buffer other(pcm::ChannelLayout::mono(), std::vector<float>(frames), 44100);
  auto bad = parallel.stretch_selection(*profile, plan, other, 0, token);
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().kind(), EngineError::Kind::Stretch);
}

}  // namespace
}  // namespace ludmark

namespace ludmark {
namespace {

// At 48 kHz the three sines lie near 153, 435 and 993 Hz, and their sum cannot exceed 0.6, so the
// signal stays below full scale.
pcm::AudioBuffer sung(std::uint64_t frames) {
  std::vector<float> s(frames);
  for (std::uint64_t i = 0; i < frames; ++i)
    s[i] = static_cast<float>(0.3 * std::sin(0.02 * i) + 0.2 * std::sin(0.057 * i) +
                              0.1 * std::sin(0.13 * i));
  return pcm::AudioBuffer(pcm::ChannelLayout::mono(), std::move(s), 48000);
}

TEST(RenderWorkers, FormantPassesInBlocksEqualOnePass) {
  auto plan = fx::FormantPlan::create(48000);
  ASSERT_TRUE(plan);
  const auto source = sung(150000);
  const fx::FormantSettings up{3.0f, 0.0f, 0.0f};
  pcm::CancelToken token;
  // The reference for the chunked passes below: frames 1000 to 149000 shifted in one call, with
  // the whole source there to read from.
  auto whole = plan->apply(source, 0, source.frames(), 1000, 149000,
                           fx::FormantSettingsSource::constant(up), token);
  ASSERT_TRUE(whole);
  RenderWorkers parallel(4, 1u << 30);
  RenderWorkers serial(1, 1u << 30);
  auto a =
      parallel.formant_pass_constant(*plan, source, 0, source.frames(), up, 1000, 149000, token);
  auto b = serial.formant_pass_constant(*plan, source, 0, source.frames(), up, 1000, 149000, token);
  ASSERT_TRUE(a && b);
  EXPECT_TRUE(*a == *whole);
  EXPECT_TRUE(*b == *whole);

  const std::vector<fx::NoteFormantSpan> notes = {{20000, 60000, {5.0f, 0.0f, 0.0f}}};
  auto per_note = plan->apply(source, 0, source.frames(), 0, 150000,
                              fx::FormantSettingsSource::per_note(notes, {}), token);
  auto c = parallel.formant_pass_segments(*plan, source, 0, source.frames(), notes, {}, 0, 150000,
                                          token);
  ASSERT_TRUE(per_note && c);
  EXPECT_TRUE(*c == *per_note);

  // The corrected voice rendered per chunk over its widened range.
  std::atomic<int> voice_renders{0};
  // Holds plain pointers to the plan and the settings, so both are named locals that live past the
  // call.
  RenderWorkers::CorrectedFormantContext ctx;
  ctx.plan = &*plan;
  ctx.recording_frames = source.frames();
  const auto constant = fx::FormantSettingsSource::constant(up);
  ctx.settings = &constant;
  // Called from several chunks at once, each asking for a range in source frames. It cuts that
  // range from the same source, so the result must equal the one-pass shift.
  ctx.render_voice_source = [&](std::uint64_t e,
                                std::uint64_t f) -> std::expected<pcm::AudioBuffer, EngineError> {
    ++voice_renders;
    return *source.slice_frames(e, f);
  };
  auto block = plan->block_frames();
  ASSERT_TRUE(block);
  auto d = parallel.corrected_formant_blocks(1000, 149000, *block, 4, 1, ctx, token);
  ASSERT_TRUE(d) << d.error();
  EXPECT_TRUE(*d == *whole);
  // More than one call shows that the voice was rendered chunk by chunk rather than once for the
  // whole range.
  EXPECT_GT(voice_renders.load(), 1);

  token.cancel();
  auto stopped =
      parallel.formant_pass_constant(*plan, source, 0, source.frames(), up, 0, 1000, token);
  ASSERT_FALSE(stopped);
  EXPECT_EQ(stopped.error().kind(), EngineError::Kind::Cancelled);
}

// The render pool threads alive in this process, by their names.
std::size_t render_threads() {
  std::size_t n = 0;
  // On Linux this folder has one entry per live thread, whose "comm" file holds the thread name,
  // cut to 15 characters. "pitch-render-0" has 14 and fits.
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream comm(task.path() / "comm");
    // Stays empty when a thread ends between the listing and the read, so such a thread is not
    // counted.
    std::string name;
    std::getline(comm, name);
    if (name.starts_with("pitch-render-")) ++n;
  }
  return n;
}

TEST(RenderWorkers, TheLeadsFormantStageRunsInBlocksOnThePool) {
  auto plan = fx::FormantPlan::create(48000);
  ASSERT_TRUE(plan);
  const auto source = std::make_shared<const pcm::AudioBuffer>(sung(150000));
  const fx::FormantSettings up{3.0f, 0.0f, 0.0f};
  const std::vector<fx::NoteFormantSpan> notes = {{20000, 60000, {5.0f, 0.0f, 0.0f}}};
  pcm::CancelToken token;
  struct Case {
    const char* name;
    std::vector<fx::NoteFormantSpan> spans;
  };
  const Case cases[] = {{"one setting", {}}, {"per note", notes}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LeadStages stages;
    stages.formant = std::make_shared<const fx::FormantPlan>(*plan);
    stages.formant_base = up;
    stages.formant_spans = c.spans;
    stages.source_frames = source->frames();
    stages.rate = 48000;
    // With no spans, the base setting covers the whole range; in the second case frames 20000 to
    // 60000 take 5 semitones' worth of setting, 5.0 instead of 3.0.
    auto whole = plan->apply(*source, 0, source->frames(), 1000, 149000,
                             fx::FormantSettingsSource::per_note(c.spans, up), token);
    ASSERT_TRUE(whole);
    // The last case's pool joined its threads; the kernel releases a joined thread's
    // task a moment after the join wakes.
    for (const char* name :
         {"pitch-render-0", "pitch-render-1", "pitch-render-2", "pitch-render-3"})
      ASSERT_TRUE(testing_support::wait_until_no_thread_named(name)) << name;
    ASSERT_EQ(render_threads(), 0u);
    RenderWorkers workers(4, 1u << 30);
    auto out = apply_lead_stages(stages, source, 0, 1000, 149000, workers, token);
    ASSERT_TRUE(out) << out.error();
    EXPECT_TRUE(**out == *whole);
    // None were alive just before, so these four belong to this pool and show that the stage used
    // it.
    EXPECT_EQ(render_threads(), 4u);
  }
}

}  // namespace
}  // namespace ludmark
