// The component's process road: refused blocks leave the host's buffers alone,
// a busy or poisoned engine gives silence without waiting, parameter changes
// and transport reach the engine, and the input takes the road the session
// chooses (bypass, monitoring).

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <thread>

#include "plugin/component_fixture.h"
#include "testing/allocation_counter.h"

namespace {

using namespace plugin_fakes;
using tamblin::plugin::BlockBuses;

// NaN compares unequal to zero, so a channel holding one must not be marked silent.
constexpr float kNaNf = std::numeric_limits<float>::quiet_NaN();

// Holds the engine lock on another thread, as the editor would, until released.
class EngineHolder {
 public:
  // Returns only once the other thread is inside the engine lock, so a process call made after
  // construction is certain to find the engine busy.
  explicit EngineHolder(tamblin::LockedPluginEngine& engine)
      : thread_([this, &engine] {
          // Waiting on the condition variable gives up mutex_ but not the engine lock, so
          // release() can take mutex_ and set the flag while the engine stays busy.
          engine.lock.with_lock([this] {
            std::unique_lock lock(mutex_);
            held_ = true;
            changed_.notify_all();
            changed_.wait(lock, [this] { return released_; });
          });
        }) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return held_; });
  }
  // release() may already have been called by hand; the joinable check makes a second call
  // harmless.
  ~EngineHolder() { release(); }
  void release() {
    {
      std::lock_guard lock(mutex_);
      released_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable()) thread_.join();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool held_ = false;
  bool released_ = false;
  // Declared last because members are constructed in order: the thread uses the mutex, the
  // condition variable and both flags as soon as it starts.
  std::thread thread_;
};

bool silent(const Block& b) {
  for (float s : b.out_left)
    if (s != 0.0f) return false;
  for (float s : b.out_right)
    if (s != 0.0f) return false;
  return b.output.silenceFlags == 3;
}

TEST(ProcessRoad, RefusedBlocksAnswerInvalidArgumentAndTouchNothing) {
  struct Case {
    const char* what;
    // A plain function pointer is enough because the lambdas capture nothing; each breaks one
    // thing in an otherwise valid block.
    void (*spoil)(Block&);
  };
  const Case cases[] = {
      {"8193 frames", [](Block& b) { b.data.numSamples = 8193; }},
      {"above the announced block", [](Block& b) { b.data.numSamples = 513; }},
      {"negative frames", [](Block& b) { b.data.numSamples = -1; }},
      {"64-bit samples", [](Block& b) { b.data.symbolicSampleSize = kSample64; }},
      {"no output bus", [](Block& b) { b.data.numOutputs = 0; }},
      {"two output buses", [](Block& b) { b.data.numOutputs = 2; }},
      {"null outputs", [](Block& b) { b.data.outputs = nullptr; }},
      {"a 1-channel output", [](Block& b) { b.output.numChannels = 1; }},
      {"no output channel array", [](Block& b) { b.output.channelBuffers32 = nullptr; }},
      {"a null output channel", [](Block& b) { b.out_ptrs[1] = nullptr; }},
      {"a misaligned output channel",
       [](Block& b) {
         // One byte further on, the address is no longer a multiple of the size of a float.
         b.out_ptrs[1] = reinterpret_cast<float*>(reinterpret_cast<char*>(b.out_ptrs[1]) + 1);
       }},
      {"overlapping output channels", [](Block& b) { b.out_ptrs[1] = b.out_ptrs[0] + 100; }},
      {"an output wrapping around memory",
       [](Block& b) { b.out_ptrs[1] = reinterpret_cast<float*>(std::uintptr_t{0} - 64); }},
      {"null inputs", [](Block& b) { b.data.inputs = nullptr; }},
      {"a null input channel", [](Block& b) { b.in_ptrs[1] = nullptr; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Instance in;
    // Announces 512 frames, so the 513-frame case is one over this limit while the 8193-frame case
    // is also over the general one.
    in.start(48000, 512);
    Block b(512);
    c.spoil(b);
    EXPECT_EQ(in.processor->process(&b.data), kInvalidArgument);
    // The real buffers: a spoiled pointer must not have been written through.
    EXPECT_TRUE(
        std::all_of(b.out_left.begin(), b.out_left.end(), [](float s) { return s == 0.5f; }));
    EXPECT_TRUE(
        std::all_of(b.out_right.begin(), b.out_right.end(), [](float s) { return s == 0.5f; }));
    // The block starts with samples of 0.5 and flags of 0xF0, values that processing would not
    // leave there, so finding them again shows that nothing was written.
    EXPECT_EQ(b.output.silenceFlags, 0xF0u);
  }
  Instance in;
  EXPECT_EQ(in.processor->process(nullptr), kInvalidArgument);
  Block b(8192);  // the announced limit is 8192 until setupProcessing says otherwise
  EXPECT_EQ(in.processor->process(&b.data), kResultOk);
}

TEST(ProcessRoad, BypassPassesTheInputBitForBitAndMonitoringClampsIt) {
  struct Case {
    const char* what;
    bool bypass;
    float thru;
    int32 input_channels;
    bool input_is_output;  // the host hands the same memory for both
    bool input_bus_active;
  };
  const Case cases[] = {
      {"bypass", true, 0.0f, 2, false, true},
      {"bypass, input in the output", true, 0.0f, 2, true, true},
      {"bypass, mono input", true, 0.0f, 1, false, true},
      {"bypass, input bus off", true, 0.0f, 2, false, false},
      {"monitored", false, 1.0f, 2, false, true},
      {"monitored, input in the output", false, 1.0f, 2, true, true},
      {"not monitored", false, 0.0f, 2, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Instance in;
    in.start();
    in.controller->setParamNormalized(7, c.bypass ? 1.0 : 0.0);
    in.controller->setParamNormalized(6, c.thru);
    in.component->activateBus(kAudio, kInput, 0, c.input_bus_active);
    Block b(512);
    for (int i = 0; i < 512; ++i) {
      b.in_left[i] = 1.5f * std::sin(0.05f * static_cast<float>(i));
      b.in_right[i] = -0.7f * std::cos(0.03f * static_cast<float>(i));
    }
    // Copied before processing, because in the shared-memory cases the output overwrites the
    // input. A mono input is expected on both output channels, so the right copy is then taken
    // from the left.
    const std::vector<float> left = b.in_left;
    const std::vector<float> right = c.input_channels == 1 ? b.in_left : b.in_right;
    b.input.numChannels = c.input_channels;
    // Moves the signal into the output buffers and points the input there, so process reads and
    // writes the same memory.
    if (c.input_is_output) {
      b.out_left = b.in_left;
      b.out_right = b.in_right;
      b.in_ptrs[0] = b.out_ptrs[0];
      b.in_ptrs[1] = b.out_ptrs[1];
    }
    ASSERT_EQ(in.processor->process(&b.data), kResultOk);
    for (int i = 0; i < 512; ++i) {
      float want_left = 0.0f;
      float want_right = 0.0f;
      // A switched-off input bus gives silence even in bypass, so it is tested together with each
      // road; bypass is looked at before the monitoring level.
      if (c.input_bus_active && c.bypass) {
        want_left = left[i];
        want_right = right[i];
      } else if (c.input_bus_active && c.thru > 0.0f) {
        want_left = std::clamp(left[i] * c.thru, -1.0f, 1.0f);
        want_right = std::clamp(right[i] * c.thru, -1.0f, 1.0f);
      }
      // The comparison is exact, with no tolerance, so even a rounding difference in bypass fails.
      ASSERT_EQ(b.out_left[i], want_left) << i;
      ASSERT_EQ(b.out_right[i], want_right) << i;
    }
    const bool sound = c.input_bus_active && (c.bypass || c.thru > 0.0f);
    EXPECT_EQ(b.output.silenceFlags, sound ? 0u : 3u);
  }
}

TEST(ProcessRoad, SilenceFlagsMarkOnlyChannelsOfZeros) {
  struct Case {
    float left;
    float right;
    std::uint64_t flags;
  };
  // Bit 0 stands for left and bit 1 for right. With 0.0 and 1e-30 only left is all zeros, giving
  // 1; with NaN and 0.0 only right is, giving 2. However small, a nonzero sample counts as sound.
  const Case cases[] = {
      {0.0f, 0.0f, 3}, {-0.0f, 0.0f, 3}, {0.0f, 1e-30f, 1}, {kNaNf, 0.0f, 2}, {0.5f, kNaNf, 0},
  };
  for (const Case& c : cases) {
    std::vector<float> left(64, 0.0f), right(64, 0.0f);
    left[63] = c.left;  // one sample decides, at the very end
    right[63] = c.right;
    AudioBusBuffers bus{};
    const BlockBuses buses{false, nullptr, nullptr, &bus, left.data(), right.data(), 64};
    tamblin::plugin::mark_silent_channels(buses);
    EXPECT_EQ(bus.silenceFlags, c.flags) << c.left << " " << c.right;
  }
}

TEST(ProcessRoad, ABusyEngineGivesSilenceAndItsChangesComeInTheNextBlock) {
  Instance in;
  in.start();
  in.controller->setParamNormalized(7, 1.0);  // bypass: the input is heard
  Block b(512);
  b.fill_input(0.25f, -0.25f);
  auto* changes = new ParameterChanges;
  // Parameter 0 maps 0.25 to a master volume of 0.5, twice the normalized value. Parameter 6 gets
  // two points in one block, and the later one, 0.6, must win.
  changes->add(0, 0.25).add(6, {{0, 0.2}, {100, 0.6}});
  b.data.inputParameterChanges = changes->changes();
  {
    EngineHolder editor(in.engine());
    EXPECT_EQ(in.processor->process(&b.data), kResultOk);
    EXPECT_TRUE(silent(b));
    // A call without frames that meets the busy engine must keep its changes too, not drop them.
    Block zero(0);
    zero.data.inputParameterChanges = changes->changes();
    EXPECT_EQ(in.processor->process(&zero.data), kResultOk);
    EXPECT_FALSE(in.object->held_changes().empty());
  }
  EXPECT_FLOAT_EQ(in.session().masterVolume, 1.0f);  // not applied while busy
  // This block brings no changes of its own, so the new volume can only come from the held ones.
  Block next(512);
  next.fill_input(0.25f, -0.25f);
  ASSERT_EQ(in.processor->process(&next.data), kResultOk);
  EXPECT_FLOAT_EQ(in.session().masterVolume, 0.5f);
  EXPECT_FLOAT_EQ(in.session().inputThru, 0.6f);  // the last point of the queue
  EXPECT_TRUE(in.object->held_changes().empty());
  EXPECT_EQ(next.out_left[0], 0.25f);

  // The held value comes before the block's own, which wins.
  {
    EngineHolder editor(in.engine());
    // The first block still carries 0.25 for parameter 0, so that value is held again. The next
    // block brings 0.75; applied in order, the volume ends at 1.5, whereas the reverse order would
    // leave 0.5.
    in.processor->process(&b.data);
  }
  auto* newer = new ParameterChanges;
  newer->add(0, 0.75);
  next.data.inputParameterChanges = newer->changes();
  in.processor->process(&next.data);
  EXPECT_FLOAT_EQ(in.session().masterVolume, 1.5f);
  // Released only now, since the blocks keep plain pointers to the change lists.
  changes->release();
  newer->release();
}

TEST(ProcessRoad, APoisonedEngineGivesSilence) {
  Instance in;
  in.start();
  // With bypass on and a nonzero input, sound would be heard from a working engine, so silence
  // shows that the poisoned state was noticed.
  in.controller->setParamNormalized(7, 1.0);
  in.poison_engine();
  Block b(256);
  b.fill_input(0.25f, 0.25f);
  EXPECT_EQ(in.processor->process(&b.data), kResultOk);
  EXPECT_TRUE(silent(b));
  Block zero(0);
  EXPECT_EQ(in.processor->process(&zero.data), kResultOk);
}

TEST(ProcessRoad, StoppedBlocksAreSilentYetCarryTheirChangesAndTransport) {
  Instance in;
  in.controller->setParamNormalized(7, 1.0);
  in.controller->setParamNormalized(5, 1.0);  // host sync
  auto* changes = new ParameterChanges;
  changes->add(0, 0.25).add(40, 1.0);  // an unknown id is skipped
  // Never started; active but not processing; started, then deactivated.
  for (int round = 0; round < 3; ++round) {
    if (round == 1) {
      in.start();
      in.processor->setProcessing(0);
    }
    // Stops the instance left active by round 1, then takes it through a full start and a
    // deactivation.
    if (round == 2) {
      in.component->setActive(0);
      in.start();
      in.component->setActive(0);
    }
    Block b(256);
    b.fill_input(0.25f, 0.25f);
    b.data.inputParameterChanges = changes->changes();
    b.context.state = kPlaying;
    b.data.processContext = &b.context;
    EXPECT_EQ(in.processor->process(&b.data), kResultOk);
    EXPECT_TRUE(silent(b)) << round;
    EXPECT_FLOAT_EQ(in.session().masterVolume, 0.5f);
    EXPECT_TRUE(in.engine().state.last_host_playing());
    // Puts the volume back to 1.0 (0.5 doubled), so that the 0.5 expected in the next round, or in
    // the call of 0 frames below, must come from that call's own changes.
    in.controller->setParamNormalized(0, 0.5);
  }
  // A call of 0 frames applies changes and transport and touches no buffer.
  Block zero(0);
  zero.data.inputParameterChanges = changes->changes();
  zero.context.state = 0;
  zero.data.processContext = &zero.context;
  // Null outputs are refused for a block with frames, but must be accepted here because there is
  // nothing to write.
  zero.data.outputs = nullptr;
  EXPECT_EQ(in.processor->process(&zero.data), kResultOk);
  EXPECT_FLOAT_EQ(in.session().masterVolume, 0.5f);
  EXPECT_FALSE(in.engine().state.last_host_playing());
  changes->release();
}

// The host's control thread reconfigures while its audio thread processes: every
// flag `process` reads is written meanwhile (the thread sanitizer run shows a
// plain field here as a race).
TEST(ProcessRoad, ControlCallsWhileProcessingAreSafe) {
  Instance in;
  in.start(48000, 256);
  std::atomic<bool> done{false};
  std::thread control([&] {
    SpeakerArrangement mono = kMono, stereo = kStereo;
    for (int i = 0; i < 300; ++i) {
      in.component->setActive(0);
      // The announced size alternates between 128 and 256 frames. The audio loop sends 128, which
      // fits both, so no block is refused for its length.
      ProcessSetup setup{kRealtime, kSample32, 128 + (i % 2) * 128, 48000};
      in.processor->setupProcessing(&setup);
      in.processor->setBusArrangements(i % 2 ? &mono : &stereo, 1, &stereo, 1);
      in.component->activateBus(kAudio, kInput, 0, i % 3 != 0);
      in.units->selectUnit(i % 8);
      in.component->setActive(1);
      in.processor->setProcessing(1);
      in.controller->setParamNormalized(7, i % 2);
    }
    done = true;
  });
  Block b(128);
  b.fill_input(0.25f, 0.25f);
  int blocks = 0;
  // Runs until the control thread has finished, and for at least ten blocks even if it finishes
  // first.
  while (!done || blocks < 10) {
    ASSERT_EQ(in.processor->process(&b.data), kResultOk);
    ++blocks;
  }
  control.join();
}

TEST(ProcessRoad, ABlockWithInputAndEveryParameterAllocatesNothing) {
  Instance in;
  in.start();
  auto* changes = new ParameterChanges;
  // Two points for each id from 0 to 25, so every queue has more than a single value to go
  // through.
  for (ParamID id = 0; id < 26; ++id) changes->add(id, {{0, 0.2}, {300, 0.4}});
  Block b(512);
  b.fill_input(0.1f, -0.1f);
  b.data.inputParameterChanges = changes->changes();
  b.data.processContext = &b.context;
  in.processor->process(&b.data);  // the first block may settle the engine
  {
    // Leaves held values behind, so the first counted block also takes the path that applies them.
    EngineHolder editor(in.engine());
    in.processor->process(&b.data);  // held values
  }
  // Starts counting only after the change list, the block and the holder's thread have done their
  // own allocating.
  testing_support::AllocationCounter counter;
  for (int i = 0; i < 8; ++i) ASSERT_EQ(in.processor->process(&b.data), kResultOk);
  EXPECT_EQ(counter.allocations(), 0u);
  EXPECT_EQ(counter.frees(), 0u);
  // Comes after the checks, so this release cannot add to the counted frees.
  changes->release();
}

}  // namespace
