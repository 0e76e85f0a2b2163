// The shared handle of a hosted instance: blocks processed, skipped or passed by while
// the lock is held elsewhere, the dry/wet mix, parameters set from the host, a poisoned
// instance, and an audio path that allocates and waits for nothing.

#include "vst3host/shared_plugin.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <thread>
#include <vector>

#include "com/component_handler.h"
#include "test_plugin_fixture.h"
#include "testing/allocation_counter.h"

namespace vst3host {
namespace {

using test_plugin::Calls;

// Runs a test plug-in behind a SharedPlugin handle and judges each operation by the samples left
// in the buffers and by the plug-in's own call counters. The tests mostly read a counter as a
// baseline, act, and compare the difference, so calls made while opening the instance do not
// matter. Input is 0.5 and processing doubles it, so untouched and processed samples are easy to
// tell apart. LockHolder makes contention repeatable by occupying the lock from a second thread;
// the last test lets two threads really compete.
constexpr float kIn = 0.5f;
constexpr float kGain = 2.0f;  // the test plug-in's processing

class SharedPluginTest : public TestPluginFixture {
 protected:
  // A handle on an instance whose processing doubles the signal.
  SharedPlugin share(Plugin& p, const std::string& instance_json = R"({"process": {"gain": 2}})") {
    // The plug-in goes into the caller's variable because tests read its counters and descriptor
    // after the handle exists, one of them even after the last handle is gone.
    p = load(instance_json);
    auto made = open(p, {}, ProcessConfig{48000, 4096, false});
    EXPECT_TRUE(made) << error_of(made);
    return SharedPlugin(std::move(*made));
  }
};

// Holds the instance's lock on another thread until released.
class LockHolder {
 public:
  // The thread works on its own copy of the handle. The constructor returns once the callback has
  // set the flag from inside with_instance, so the lock is certainly held when the next statement
  // of the test runs.
  explicit LockHolder(SharedPlugin plugin)
      : thread_([this, plugin]() mutable {
          (void)plugin.with_instance([&](HostedPlugin&) {
            held_.store(true);
            while (!release_.load()) std::this_thread::yield();
          });
        }) {
    while (!held_.load()) std::this_thread::yield();
  }
  // The release must come before the join: the callback spins until it sees the flag, and joining
  // first would wait for ever.
  ~LockHolder() {
    release_.store(true);
    thread_.join();
  }

 private:
  std::atomic<bool> held_{false};
  std::atomic<bool> release_{false};
  // Declared after both flags because members are initialised in this order, and the thread reads
  // and writes them as soon as it starts.
  std::thread thread_;
};

TEST_F(SharedPluginTest, BlocksAreSkippedMixedOrRenderedFullyWet) {
  const float processed = kIn * kGain;
  // With these numbers 1.0 * 0.5 + 0.5 * 0.5 = 0.75, which a float holds exactly, so the outputs
  // can be compared for equality.
  const float half = processed * 0.5f + kIn * (1.0f - 0.5f);
  struct Case {
    const char* name;
    bool bypass;
    float wet;
    std::size_t scratch;
    ProcessOutcome outcome;
    float out;  // every output sample
  };
  // Mixing needs scratch for the whole block: 511 samples for 512 frames give the plain processed
  // signal instead of a partial mix. A wet value of 0.99995 counts as fully wet; a real mix would
  // yield about 0.999975 and fail the exact comparison. A wet value that is not a number also ends
  // up fully wet.
  const Case cases[] = {
      {"bypassed", true, 1.0f, 512, ProcessOutcome::Skipped, kIn},
      {"dry", false, 0.0f, 512, ProcessOutcome::Skipped, kIn},
      {"below dry", false, -0.5f, 512, ProcessOutcome::Skipped, kIn},
      {"half wet", false, 0.5f, 512, ProcessOutcome::Processed, half},
      {"half wet, short scratch", false, 0.5f, 511, ProcessOutcome::Processed, processed},
      {"almost fully wet", false, 0.99995f, 512, ProcessOutcome::Processed, processed},
      {"wet not a number", false, std::nanf(""), 512, ProcessOutcome::Processed, processed},
      {"fully wet without scratch", false, 1.0f, 0, ProcessOutcome::Processed, processed},
  };
  // One instance serves all cases, so both settings are written anew in each round; otherwise the
  // bypass of the first case would carry over.
  Plugin p;
  SharedPlugin shared = share(p);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    shared.set_bypass(c.bypass);
    shared.set_wet(c.wet);
    std::vector<float> left(512, kIn), right(512, kIn);
    // Filled with 9.0, a value found in no expected output, so scratch that is mixed in before the
    // dry signal was copied there would show.
    std::vector<float> dry_left(c.scratch, 9.0f), dry_right(c.scratch, 9.0f);
    // Baselines are taken after the two setters, so the differences belong to process_block alone.
    const int instance_calls = p.calls().instance_calls.load();
    const std::size_t process_calls = p.calls().process_calls.load();
    auto outcome = shared.process_block(left, right, dry_left, dry_right, std::nullopt);
    ASSERT_TRUE(outcome) << error_of(outcome);
    EXPECT_EQ(*outcome, c.outcome);
    EXPECT_EQ(left, std::vector<float>(512, c.out));
    EXPECT_EQ(right, std::vector<float>(512, c.out));
    if (c.outcome == ProcessOutcome::Skipped) {
      // Not a single call into the plug-in.
      EXPECT_EQ(p.calls().instance_calls.load(), instance_calls);
      EXPECT_EQ(p.calls().process_calls.load(), process_calls);
    }
  }
}

TEST_F(SharedPluginTest, TheShorterChannelSetsTheBlock) {
  Plugin p;
  SharedPlugin shared = share(p);
  // Unequal lengths give a block of 300 frames; the remaining 512 - 300 = 212 samples on the left
  // must keep their input value.
  std::vector<float> left(512, kIn), right(300, kIn);
  const std::size_t calls = p.calls().process_calls.load();
  auto outcome = shared.process_block(left, right, {}, {}, std::nullopt);
  ASSERT_TRUE(outcome) << error_of(outcome);
  EXPECT_EQ(p.calls().process_record(calls).frames, 300);
  EXPECT_EQ(std::vector<float>(left.begin(), left.begin() + 300),
            std::vector<float>(300, kIn * kGain));
  EXPECT_EQ(std::vector<float>(left.begin() + 300, left.end()), std::vector<float>(212, kIn));
  EXPECT_EQ(right, std::vector<float>(300, kIn * kGain));
}

TEST_F(SharedPluginTest, ALockHeldElsewhereLeavesTheBlockUntouched) {
  Plugin p;
  SharedPlugin shared = share(p);
  const std::size_t calls = p.calls().process_calls.load();
  const int processing_off = p.calls().set_processing_off.load();
  {
    LockHolder holder(shared);
    std::vector<float> left(512, kIn), right(512, kIn);
    auto outcome = shared.process_block(left, right, {}, {}, std::nullopt);
    ASSERT_TRUE(outcome) << error_of(outcome);
    // A held lock is an ordinary outcome, not an error, which is why the result is still a success
    // above.
    EXPECT_EQ(*outcome, ProcessOutcome::Busy);
    EXPECT_EQ(left, std::vector<float>(512, kIn));
    shared.reset();  // tries, and gives up
  }
  EXPECT_EQ(p.calls().process_calls.load(), calls);
  EXPECT_EQ(p.calls().set_processing_off.load(), processing_off);
  // The holder has gone out of scope and the lock is free, so the same call now switches
  // processing off exactly once.
  shared.reset();
  EXPECT_EQ(p.calls().set_processing_off.load(), processing_off + 1);
}

TEST_F(SharedPluginTest, CopiesShareOneInstanceTornDownWithTheLast) {
  Plugin p;
  std::optional<SharedPlugin> first = share(p);
  std::optional<SharedPlugin> second = *first;
  // Bypass and wet belong to the shared state, not to one handle: what is set through the first
  // copy is read back through the second.
  first->set_bypass(true);
  first->set_wet(0.25f);
  EXPECT_TRUE(second->bypass());
  EXPECT_EQ(second->wet(), 0.25f);
  EXPECT_EQ(second->descriptor(), p.descriptor);
  // This is the optional's reset, which destroys the handle, not SharedPlugin::reset. The
  // component must survive it because the second copy still holds the instance.
  first.reset();
  EXPECT_EQ(p.calls().components_alive.load(), 1);
  ASSERT_TRUE(second->prepare(44100, 1024));
  EXPECT_EQ(p.calls().last_sample_rate.load(), 44100.0);
  second.reset();
  EXPECT_EQ(p.calls().components_alive.load(), 0);
}

TEST_F(SharedPluginTest, ParametersReachControllerAndProcessor) {
  struct Case {
    const char* set_param;  // the controller's answer
    double value;
    std::optional<double> queued;  // what the next block's queue for parameter 5 holds
    const char* error;
  };
  // Values are brought into 0 to 1 before they are queued: 1.7 becomes 1.0, -0.5 becomes 0.0, and
  // so does a value that is not a number. A controller answering "not_implemented" does not stop
  // the processor from getting the value, while "false" is an error and queues nothing.
  const Case cases[] = {
      {"ok", 1.7, 1.0, nullptr},
      {"ok", -0.5, 0.0, nullptr},
      {"ok", std::nan(""), 0.0, nullptr},
      {"not_implemented", 0.25, 0.25, nullptr},
      {"false", 0.25, std::nullopt, "VST3 ABI call `setParamNormalized` failed with status 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.set_param) + " " + std::to_string(c.value));
    Plugin p;
    SharedPlugin shared = share(p, std::string(R"({"set_param": ")") + c.set_param + R"("})");
    auto set = shared.set_param(5, c.value);
    EXPECT_EQ(error_of(set), c.error ? c.error : "(success)");
    if (c.queued && std::string(c.set_param) == "ok") {
      EXPECT_EQ(shared.param_value(5), *c.queued);
    }
    std::vector<float> left(64, kIn), right(64, kIn);
    const std::size_t calls = p.calls().process_calls.load();
    ASSERT_TRUE(shared.process_block(left, right, {}, {}, std::nullopt));
    // The count read before the block is also the index of the record that block adds.
    const auto queue = queue_of(p.calls().process_record(calls), 5);
    if (c.queued)
      EXPECT_EQ(queue, (std::vector<ReceivedPoint>{{0, *c.queued}}));
    else
      EXPECT_TRUE(queue.empty());
  }
}

TEST_F(SharedPluginTest, AFailureUnderTheLockMakesTheInstanceUnusable) {
  Plugin p;
  SharedPlugin shared = share(p);
  // The exception does not leave with_instance; it comes back as an error that does not include
  // the thrown text, and the instance stays unusable from then on.
  auto failed = shared.with_instance([](HostedPlugin&) { throw std::runtime_error("lost"); });
  EXPECT_EQ(error_of(failed), "state encoding error: plugin mutex poisoned");

  const std::size_t calls = p.calls().process_calls.load();
  const int processing_off = p.calls().set_processing_off.load();
  std::vector<float> left(64, kIn), right(64, kIn);
  EXPECT_EQ(error_of(shared.process_block(left, right, {}, {}, std::nullopt)),
            "the shared VST3 processor is unavailable");
  EXPECT_EQ(left, std::vector<float>(64, kIn));
  // These two calls return nothing, so the unchanged counters below are the evidence that they did
  // not reach the plug-in.
  shared.process_stereo(left, right, {}, {}, HostTransport{});
  shared.reset();
  for (auto result : {shared.prepare(44100, 512), shared.set_param(5, 0.5),
                      shared.deliver_state(SavedPluginState{})})
    EXPECT_EQ(error_of(result), "state encoding error: plugin mutex poisoned");
  EXPECT_EQ(shared.param_value(5), std::nullopt);
  EXPECT_EQ(p.calls().process_calls.load(), calls);
  EXPECT_EQ(p.calls().set_processing_off.load(), processing_off);
  EXPECT_EQ(p.calls().set_param_normalized.load(), 0);
}

TEST_F(SharedPluginTest, TheAudioPathAllocatesNothing) {
  Plugin p;
  SharedPlugin shared = share(p, R"({"process": {"gain": 2, "record": false}})");
  // Buffers, transport and the parameter edit are all set up before the counter exists, so their
  // allocations are not counted.
  std::vector<float> left(512, kIn), right(512, kIn), dry_left(4096), dry_right(4096);
  const HostTransport transport{48000, 120, 0, 0.0, 4, 4, true};
  // The host's own edits come from elsewhere; they must not make the block allocate.
  ASSERT_TRUE(shared.set_param(5, 0.5));
  testing_support::AllocationCounter counter;
  bool ok = true;
  for (int block = 0; block < 100; ++block) {
    // Even blocks take the mixing path and odd ones the fully wet path; blocks 9, 19, 29 and so on
    // are bypassed. Together they take the audio path through its different branches.
    shared.set_wet(block % 2 == 0 ? 0.5f : 1.0f);
    shared.set_bypass(block % 10 == 9);
    ok = ok && shared.process_block(left, right, dry_left, dry_right, transport).has_value();
    shared.process_stereo(left, right, dry_left, dry_right, transport);
  }
  shared.reset();
  // Counting stops before the expectations, whose own work must not be added to the totals.
  counter.pause();
  EXPECT_TRUE(ok);
  EXPECT_EQ(counter.allocations(), 0u);
  EXPECT_EQ(counter.frees(), 0u);
}

TEST_F(SharedPluginTest, BlocksPassWhileTheInterfaceThreadWorksOnTheInstance) {
  Plugin p;
  SharedPlugin shared = share(p, R"({"process": {"record": false}})");
  std::atomic<bool> done{false};
  std::atomic<int> processed{0}, failed{0};
  // The audio thread owns a copy of the handle, while the counters and the flag are captured by
  // reference and outlive it because of the join below.
  std::thread audio([&, handle = shared]() mutable {
    std::vector<float> left(64, kIn), right(64, kIn), dry_left(64), dry_right(64);
    // A loaded machine can leave every try-lock of a short run to the interface thread;
    // the run goes on until some blocks have got through.
    for (int block = 0; block < 2000 || processed.load() == 0; ++block) {
      // A busy block raises neither counter, since losing the lock to the other thread is expected
      // here.
      auto outcome = handle.process_block(left, right, dry_left, dry_right, std::nullopt);
      if (!outcome)
        failed.fetch_add(1);
      else if (*outcome == ProcessOutcome::Processed)
        processed.fetch_add(1);
      if (block % 100 == 0) handle.reset();
    }
    done.store(true);
  });
  // Runs for as long as the audio thread does. Identifiers cycle through 0 to 7 and values through
  // 0.0 to 0.9, so i = 13 sets parameter 5 to 0.3. Unlike the audio calls, these must succeed even
  // when the lock is contended.
  for (int i = 0; !done.load(); ++i) {
    EXPECT_TRUE(shared.set_param(static_cast<std::uint32_t>(i % 8), (i % 10) / 10.0));
    EXPECT_TRUE(shared.param_value(static_cast<std::uint32_t>(i % 8)).has_value());
    EXPECT_TRUE(shared.prepare(48000, 4096));
    shared.set_wet(i % 3 == 0 ? 0.5f : 1.0f);
    shared.set_bypass(i % 7 == 0);
    // An interface thread works in bursts, not in a tight loop around the lock.
    std::this_thread::sleep_for(std::chrono::microseconds(20));
  }
  audio.join();
  EXPECT_EQ(failed.load(), 0);
  EXPECT_GT(processed.load(), 0);
}

}  // namespace
}  // namespace vst3host
