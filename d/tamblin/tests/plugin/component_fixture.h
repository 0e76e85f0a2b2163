#pragma once
// One in-process plug-in component with all its faces at hand, for the face and
// process tests. The engine runs without a worker so that creation is cheap.

#include <gtest/gtest.h>

#include "plugin/abi/plugin_component.h"
#include "testing/plugin_fakes.h"

namespace plugin_fakes {

inline tamblin::PluginEngineServices quiet_services() {
  tamblin::PluginEngineServices services;
  services.start_worker = false;
  return services;
}

struct Instance {
  Instance() {
    void* obj = nullptr;
    const tresult r =
        tamblin::plugin::create_component(IComponent::iid.data(), &obj, quiet_services());
    if (r != kResultOk) ADD_FAILURE() << "create_component answered " << r;
    component = static_cast<IComponent*>(obj);
    object = tamblin::plugin::PluginComponent::from_face<1>(obj);
    processor = object->face_as<IAudioProcessor, 2>();
    controller = object->face_as<IEditController, 3>();
    units = object->face_as<IUnitInfo, 4>();
  }
  ~Instance() {
    if (component != nullptr) component->release();
  }
  Instance(const Instance&) = delete;
  Instance& operator=(const Instance&) = delete;

  tamblin::LockedPluginEngine& engine() { return *object->engine(); }
  const tamblin::PracticeSession& session() { return engine().state.session(); }
  // Leaves the engine lock poisoned, as a failure on another thread would.
  void poison_engine() {
    try {
      engine().lock.with_lock([] { throw 1; });
    } catch (int) {
    }
  }
  // setupProcessing at `rate` with `block` frames, then active and processing.
  void start(double rate = 48000, int32 block = 512) {
    ProcessSetup setup{kRealtime, kSample32, block, rate};
    ASSERT_EQ(processor->setupProcessing(&setup), kResultOk);
    ASSERT_EQ(component->setActive(1), kResultOk);
    ASSERT_EQ(processor->setProcessing(1), kResultOk);
  }

  tamblin::plugin::PluginComponent* object = nullptr;
  IComponent* component = nullptr;  // the one reference the test owns
  IAudioProcessor* processor = nullptr;
  IEditController* controller = nullptr;
  IUnitInfo* units = nullptr;
};

}  // namespace plugin_fakes
