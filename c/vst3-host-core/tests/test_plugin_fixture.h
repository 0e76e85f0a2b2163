#pragma once
// Hosting the project's test plug-in in host tests: one bundle per configuration in a
// temporary folder, loaded through the registry, with a pin that keeps the module image
// (and the calls it counted) after the host unloads it.

#include <gtest/gtest.h>

#include <algorithm>
#include <expected>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "test_plugin/bundle.h"
#include "testing/temp_dir.h"
#include "vst3host/hosted_plugin.h"

namespace vst3host {

// One point of a parameter queue a process call received.
struct ReceivedPoint {
  std::int32_t offset;
  double value;
  friend bool operator==(const ReceivedPoint&, const ReceivedPoint&) = default;
};
inline std::ostream& operator<<(std::ostream& os, const ReceivedPoint& p) {
  return os << "(" << p.offset << ", " << p.value << ")";
}

// The points the processor received for parameter `id`; empty when it had no queue.
inline std::vector<ReceivedPoint> queue_of(const test_plugin::ProcessRecord& r,
                                           vst3::abi::ParamID id) {
  using test_plugin::ProcessRecord;
  std::vector<ReceivedPoint> out;
  for (std::int32_t q = 0; q < r.queue_count && q < std::int32_t(ProcessRecord::kQueues); ++q) {
    if (r.queues[q].id != id) continue;
    for (std::int32_t i = 0; i < r.queues[q].points; ++i)
      out.push_back({r.queues[q].offsets[i], r.queues[q].values[i]});
  }
  return out;
}

template <class T>
std::string error_of(const std::expected<T, Vst3HostError>& result) {
  return result ? std::string("(success)") : to_string(result.error());
}

// One bundle of the test plug-in with its instance configuration, loaded by the host.
struct Plugin {
  test_plugin::TestBundle bundle;
  std::unique_ptr<test_plugin::PinnedModule> pin;
  std::shared_ptr<SharedModule> module;
  PluginDescriptor descriptor;

  const test_plugin::Calls& calls() const { return pin->calls(); }
  // The logged events of the given kinds, in order.
  std::vector<test_plugin::Event> events(std::initializer_list<test_plugin::Event> kinds) const {
    std::vector<test_plugin::Event> out;
    for (test_plugin::Event e : pin->log())
      if (std::find(kinds.begin(), kinds.end(), e) != kinds.end()) out.push_back(e);
    return out;
  }
};

class TestPluginFixture : public ::testing::Test {
 protected:
  // A new bundle whose instances behave as `instance_json` says.
  Plugin load(const std::string& instance_json = "{}") {
    Plugin p;
    p.bundle = test_plugin::make_bundle(dir.path(), "Hosted" + std::to_string(bundles++),
                                        R"({"instance": )" + instance_json + "}");
    p.pin = std::make_unique<test_plugin::PinnedModule>(p.bundle.module);
    auto module = SharedModule::load(p.bundle.module);
    EXPECT_TRUE(module) << error_of(module);
    p.module = *module;
    auto classes = list_factory_classes(p.module->factory(), p.bundle.bundle, p.bundle.module, {});
    EXPECT_TRUE(classes && classes->size() == 1);
    p.descriptor = classes->at(0);
    return p;
  }

  static std::expected<std::unique_ptr<HostedPlugin>, Vst3HostError> open(
      const Plugin& p, HostedPlugin::Options options = {}, ProcessConfig config = {}) {
    return HostedPlugin::create(p.module, p.descriptor, "Tamblin", config, std::move(options));
  }

  testing_support::TempDir dir;
  int bundles = 0;
};

}  // namespace vst3host
