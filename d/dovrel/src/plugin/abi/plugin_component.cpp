/*
 * Fits the shared capture shell to this processor: it picks the worker conversions, opens views
 * and makes the component and its factory.
 */
#include "plugin/abi/plugin_component.h"

#include "plugin/abi/editor_constructor.h"
#include "plugin/abi/plugin_view.h"

namespace dovrel::plugin {

using namespace vst3::abi;

// render passes the shell's block straight to the processor, so the build stops if their event
// limits differ.
static_assert(kMaxBlockEvents == vst3::kCaptureBlockEvents);

PluginComponent::PluginComponent(std::optional<WorkerConversions> conversions)
    : CaptureShellComponent(conversions ? std::move(*conversions)
                                        : installed_worker_conversions()) {}

IPlugView* PluginComponent::open_view(const std::shared_ptr<LockedProcessor>& processor,
                                      const std::shared_ptr<ComponentHandlerSlot>& slot) {
  return create_plugin_view(processor, slot);
}

tresult create_component(const char* iid, void** obj,
                         std::optional<WorkerConversions> conversions) noexcept {
  return PluginComponent::create(iid, obj, std::move(conversions));
}

vst3::abi::IPluginFactory* create_plugin_factory() noexcept {
  // Must precede any createView, which would otherwise answer null.
  install_editor_constructor(&make_editor);
  return PluginComponent::single_class_factory(kClassRecord);
}

}  // namespace dovrel::plugin
