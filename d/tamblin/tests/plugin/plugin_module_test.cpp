// The built module as hosts meet it (testing/plugin/module_checks.h): its exported
// names, a scan by a real host (Debian's Ardour), the factory and its instances; and
// an instance driven through a host's lifecycle with the host fakes.

#include <gtest/gtest.h>

#include <cstring>

#include "testing/plugin/module_checks.h"
#include "testing/plugin_fakes.h"
#include "vst3/abi/com_ptr.h"
#include "vst3/abi/interfaces.h"

// The shared checks get the bundle and the module as build-time paths, and the name, category and
// version given here are what they compare with the factory's answer, so a version change has to
// be made here too.
INSTANTIATE_TEST_SUITE_P(Tamblin, PluginModule,
                         plugin_testing::module_cases({"Tamblin",
                                                       TAMBLIN_PLUGIN_BUNDLE,
                                                       TAMBLIN_PLUGIN_MODULE,
                                                       "tamblin_plugin.so",
                                                       {"bmaTilSntemsVST3", "Tamblin",
                                                        "Instrument|Fx", "0.2.4"}}),
                         plugin_testing::module_case_name);

namespace {

using namespace plugin_fakes;

// Calls follow the host's order: create, initialize, set up, activate, start processing, then the
// same steps undone in reverse.
TEST(LoadedModule, AnInstanceRunsThroughAHostsLifecycle) {
  plugin_testing::LoadedModule module(TAMBLIN_PLUGIN_MODULE);
  ASSERT_TRUE(module.ok());
  PClassInfo info{};
  ASSERT_EQ(module.factory()->getClassInfo(0, &info), kResultOk);
  void* obj = nullptr;
  // The new object comes back with one reference held by the raw pointer, which the last line of
  // the test gives up.
  ASSERT_EQ(module.factory()->createInstance(reinterpret_cast<const char*>(info.cid),
                                             IComponent::iid.data(), &obj),
            kResultOk);
  auto* component = static_cast<IComponent*>(obj);
  auto processor = ComPtr<IComponent>::share(component).query<IAudioProcessor>().value();
  auto controller = ComPtr<IComponent>::share(component).query<IEditController>().value();
  ASSERT_EQ(component->initialize(nullptr), kResultOk);
  char controller_cid[16];
  ASSERT_EQ(component->getControllerClassId(controller_cid), kResultOk);
  // One class id serves both roles, which is why the edit controller can be queried from the
  // component itself.
  EXPECT_EQ(std::memcmp(controller_cid, info.cid, 16), 0);

  auto* handler = new CountingHandler;
  controller->setComponentHandler(handler->handler());
  ProcessSetup setup{kRealtime, kSample32, 256, 44100};
  ASSERT_EQ(processor->setupProcessing(&setup), kResultOk);
  ASSERT_EQ(component->setActive(1), kResultOk);
  ASSERT_EQ(processor->setProcessing(1), kResultOk);
  // Parameter 7 at 1.0 is bypass, so the constant input must come out exactly, up to the last
  // frame.
  controller->setParamNormalized(7, 1.0);
  Block block(256);
  block.fill_input(0.125f, -0.125f);
  ASSERT_EQ(processor->process(&block.data), kResultOk);
  EXPECT_EQ(block.out_left[255], 0.125f);
  EXPECT_EQ(block.out_right[0], -0.125f);
  EXPECT_EQ(block.output.silenceFlags, 0u);

  auto* saved = new MemoryStream;
  ASSERT_EQ(component->getState(saved->stream()), kResultOk);
  ASSERT_EQ(controller->setComponentState(saved->stream()), kResultOk);

  processor->setProcessing(0);
  component->setActive(0);
  component->terminate();
  // After terminate only the test's own reference to the handler may remain.
  EXPECT_EQ(handler->reference_count(), 1);
  handler->release();
  saved->release();
  // These pointers hold references of their own, so they go first and the final release can reach
  // 0.
  processor.reset();
  controller.reset();
  EXPECT_EQ(component->release(), 0u);
}

}  // namespace
