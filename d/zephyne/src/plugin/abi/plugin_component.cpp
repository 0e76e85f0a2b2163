/*
 * Connects the shared capture shell to the drum editor's view and builds the module's class
 * factory.
 */
#include "plugin/abi/plugin_component.h"

#include "plugin/abi/plugin_view.h"

namespace zephyne::plugin {

using namespace vst3::abi;

static_assert(kBlockEvents == vst3::kCaptureBlockEvents);

PluginComponent::PluginComponent(JobRunner runner) : CaptureShellComponent(std::move(runner)) {}

IPlugView* PluginComponent::open_view(const std::shared_ptr<LockedProcessor>& processor,
                                      const std::shared_ptr<ComponentHandlerSlot>& slot) {
  return create_plugin_view(processor, slot);
}

tresult create_component(const char* iid, void** obj, JobRunner runner) noexcept {
  return PluginComponent::create(iid, obj, std::move(runner));
}

IPluginFactory* create_plugin_factory() noexcept {
  // The editor constructor goes in before the factory is handed out, because create_plugin_view
  // answers null while the cell is empty.
  install_editor_constructor(&make_editor);
  return PluginComponent::single_class_factory(kClassRecord);
}

}  // namespace zephyne::plugin
