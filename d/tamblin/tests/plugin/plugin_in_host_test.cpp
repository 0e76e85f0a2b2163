// The built module hosted by our own VST3 host, as the suite's programs host
// plug-ins: loaded from its bundle, created, negotiated and prepared by
// HostedPlugin at 48 kHz and 512 frames, rendered through the host's render loop
// with automation lanes and a transport, and its state saved and restored through
// the host's byte stream.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "testing/allocation_counter.h"
#include "vst3host/hosted_plugin.h"
#include "vst3host/module_registry.h"

namespace {

using vst3host::AutomationLane;
using vst3host::AutomationPoint;
using vst3host::HostedPlugin;

constexpr std::size_t kFrames = 512;
constexpr std::uint32_t kThru = 6;
constexpr std::uint32_t kBypass = 7;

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
  }

  // One chunk in place through the host's render loop: each lane holds its value
  // over the whole chunk.
  std::expected<void, vst3host::Vst3HostError> render(std::vector<float>& left,
                                                      std::vector<float>& right,
                                                      std::span<const AutomationLane> lanes = {}) {
    vst3host::RenderRequest request;
    request.clock = vst3host::HostTransport{48000.0, 120.0, position_, 0.0, 4, 4, true};
    request.automation = lanes;
    position_ += static_cast<std::int64_t>(left.size());
    return plugin_->render(request, {left, right, std::nullopt});
  }

  std::unique_ptr<HostedPlugin> plugin_;
  std::int64_t position_ = 0;
};

// A 1 kHz sine at 48 kHz of `amplitude` (above 1 to show clamping).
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
  const std::vector<float> in_left = sine(1.25, 0.0);
  const std::vector<float> in_right = sine(1.25, 1.0);
  const AutomationPoint on[] = {{0, 1.0}};
  const AutomationPoint off[] = {{0, 0.0}};

  std::vector<float> left = in_left, right = in_right;
  const AutomationLane bypass[] = {{kBypass, on}};
  ASSERT_TRUE(render(left, right, bypass));
  EXPECT_EQ(left, in_left);
  EXPECT_EQ(right, in_right);

  // Bypass off, Thru at 1.0, no song loaded: the input alone, clamped.
  const AutomationLane monitored[] = {{kThru, on}, {kBypass, off}};
  for (int chunk = 0; chunk < 3; ++chunk) {
    left = in_left;
    right = in_right;
    ASSERT_TRUE(render(left, right, monitored));
    for (std::size_t i = 0; i < kFrames; ++i) {
      ASSERT_EQ(left[i], std::clamp(in_left[i], -1.0f, 1.0f)) << i;
      ASSERT_EQ(right[i], std::clamp(in_right[i], -1.0f, 1.0f)) << i;
    }
  }

  // Chunks on the host's render loop, automation and transport included,
  // allocate and free nothing in the plug-in or the host.
  testing_support::AllocationCounter counter;
  for (int chunk = 0; chunk < 32; ++chunk) {
    left = in_left;
    right = in_right;
    ASSERT_TRUE(render(left, right,
                       chunk % 2 ? std::span<const AutomationLane>(monitored)
                                 : std::span<const AutomationLane>(bypass)));
  }
  EXPECT_EQ(counter.allocations(), 0u);
  EXPECT_EQ(counter.frees(), 0u);
}

TEST_F(PluginInHost, StateSavedAndRestoredThroughTheHostsStreamReadsBackTheSame) {
  const AutomationPoint master[] = {{0, 0.3}};
  const AutomationPoint pitch[] = {{0, 0.75}};
  const AutomationPoint solo[] = {{0, 1.0}};
  const AutomationLane lanes[] = {{0, master}, {2, pitch}, {14, solo}};
  std::vector<float> left = sine(0.5, 0.0), right = sine(0.5, 0.0);
  ASSERT_TRUE(render(left, right, lanes));

  auto first = plugin_->capture_state();
  ASSERT_TRUE(first) << vst3host::to_string(first.error());
  EXPECT_TRUE(first->controller.empty());  // one object: one block
  auto decoded = vst3host::decode_saved_state(plugin_->descriptor().uid, *first, true);
  ASSERT_TRUE(decoded) << vst3host::to_string(decoded.error());

  plugin_->controller()->setParamNormalized(0, 1.0);  // changed, then restored
  ASSERT_TRUE(plugin_->apply_state(*decoded));
  EXPECT_NEAR(plugin_->controller()->getParamNormalized(0), 0.3, 1e-6);
  EXPECT_NEAR(plugin_->controller()->getParamNormalized(2), 0.75, 1e-6);
  auto second = plugin_->capture_state();
  ASSERT_TRUE(second);
  EXPECT_EQ(*second, *first);
}

}  // namespace
