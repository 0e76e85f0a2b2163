// The built module hosted by our own VST3 host: loaded from its bundle, created,
// negotiated and prepared by HostedPlugin at 48 kHz and 512 frames, its state
// saved and restored through the host's byte stream, and blocks processed on
// the host's own buffers.

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "plugin/plugin_fakes.h"
#include "testing/allocation_counter.h"
#include "vst3host/hosted_plugin.h"
#include "vst3host/module_registry.h"

namespace {

using namespace plugin_fakes;
using vst3host::HostedPlugin;

constexpr std::size_t kFrames = 512;

class PluginInHost : public ::testing::Test {
 protected:
  void SetUp() override {
    auto classes = vst3host::inspect_bundle(TAMBLIN_PLUGIN_BUNDLE);
    ASSERT_TRUE(classes) << vst3host::to_string(classes.error());
    ASSERT_EQ(classes->size(), 1u);
    EXPECT_EQ(classes->front().name, "Tamblin");
    auto module = vst3host::SharedModule::load(classes->front().module_path);
    ASSERT_TRUE(module) << vst3host::to_string(module.error());
    auto plugin =
        HostedPlugin::create(*module, classes->front(), "Tamblin tests", {48000, kFrames, false});
    ASSERT_TRUE(plugin) << vst3host::to_string(plugin.error());
    plugin_ = std::move(*plugin);
    changes_ = new ParameterChanges;
  }
  void TearDown() override {
    if (changes_ != nullptr) changes_->release();
  }

  // One block through the host's buffers: the pair is bound into the input and
  // output buses, processed, and the output copied back into `out`.
  tresult process(const std::vector<float>& left, const std::vector<float>& right,
                  std::vector<float>& out_left, std::vector<float>& out_right) {
    vst3host::HostAudioBuffers& buffers = plugin_->buffers();
    const vst3host::BoundBuses bound = buffers.bind(left, right, kFrames);
    ProcessData data{};
    data.processMode = kRealtime;
    data.symbolicSampleSize = kSample32;
    data.numSamples = static_cast<int32>(kFrames);
    data.numInputs = bound.num_inputs;
    data.inputs = bound.inputs;
    data.numOutputs = bound.num_outputs;
    data.outputs = bound.outputs;
    data.inputParameterChanges = changes_->changes();
    const tresult r = plugin_->processor()->process(&data);
    buffers.copy_back(out_left, out_right, kFrames);
    return r;
  }

  std::unique_ptr<HostedPlugin> plugin_;
  ParameterChanges* changes_ = nullptr;
};

std::vector<float> sine(double amplitude, double phase) {
  std::vector<float> s(kFrames);
  for (std::size_t i = 0; i < kFrames; ++i)
    s[i] = static_cast<float>(
        amplitude *
        std::sin(2.0 * std::numbers::pi * 1000.0 * static_cast<double>(i) / 48000.0 + phase));
  return s;
}

TEST_F(PluginInHost, IsPreparedForTheHostsRateAndBlockWithStereoBuses) {
  EXPECT_TRUE(plugin_->active());
  EXPECT_TRUE(plugin_->processing());
  EXPECT_FALSE(plugin_->controller_is_separate());
  EXPECT_EQ(plugin_->prepared_rate(), 48000.0);
  const vst3host::AudioBusSlots slots{{{2, true}}, {{2, true}}};
  EXPECT_EQ(plugin_->buffers().slots(), slots);
}

TEST_F(PluginInHost, BypassIsBitExactAndMonitoringClampsTheInput) {
  const std::vector<float> left = sine(1.5, 0.0);
  const std::vector<float> right = sine(1.5, 1.0);
  std::vector<float> out_left(kFrames), out_right(kFrames);

  changes_->add(7, 1.0);  // Bypass on
  ASSERT_EQ(process(left, right, out_left, out_right), kResultOk);
  EXPECT_EQ(out_left, left);
  EXPECT_EQ(out_right, right);

  changes_->release();
  changes_ = new ParameterChanges;
  changes_->add(7, 0.0).add(6, 1.0);  // Bypass off, Thru 1.0, no song loaded
  ASSERT_EQ(process(left, right, out_left, out_right), kResultOk);
  for (std::size_t i = 0; i < kFrames; ++i) {
    ASSERT_EQ(out_left[i], std::clamp(left[i], -1.0f, 1.0f)) << i;
    ASSERT_EQ(out_right[i], std::clamp(right[i], -1.0f, 1.0f)) << i;
  }

  // Blocks on the host's buffers allocate nothing.
  testing_support::AllocationCounter counter;
  for (int block = 0; block < 16; ++block)
    ASSERT_EQ(process(left, right, out_left, out_right), kResultOk);
  EXPECT_EQ(counter.allocations(), 0u);
  EXPECT_EQ(counter.frees(), 0u);
}

TEST_F(PluginInHost, StateSavedAndRestoredThroughTheHostsStreamReadsBackTheSame) {
  changes_->add(0, 0.3).add(2, 0.75).add(14, 1.0);
  std::vector<float> out_left(kFrames), out_right(kFrames);
  ASSERT_EQ(process(sine(0.5, 0.0), sine(0.5, 0.0), out_left, out_right), kResultOk);
  auto first = plugin_->capture_state();
  ASSERT_TRUE(first) << vst3host::to_string(first.error());
  EXPECT_TRUE(first->controller.empty());  // one object: one block
  auto decoded = vst3host::decode_saved_state(plugin_->descriptor().uid, *first, true);
  ASSERT_TRUE(decoded) << vst3host::to_string(decoded.error());

  plugin_->controller()->setParamNormalized(0, 1.0);  // changed, then restored
  ASSERT_TRUE(plugin_->apply_state(*decoded));
  EXPECT_NEAR(plugin_->controller()->getParamNormalized(0), 0.3, 1e-6);
  auto second = plugin_->capture_state();
  ASSERT_TRUE(second);
  EXPECT_EQ(*second, *first);
}

}  // namespace
