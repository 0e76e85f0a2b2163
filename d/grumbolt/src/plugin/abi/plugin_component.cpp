/*
 * Ties the bass engine to the shared capture shell: the constructor picks the job steps, views
 * open over the shell's own processor and slot, and the factory serves kClassRecord.
 */
#include "plugin/abi/plugin_component.h"

#include <utility>

#include "plugin/abi/plugin_view.h"

namespace grumbolt::plugin {

using namespace vst3::abi;

static_assert(vst3::kCaptureBlockEvents == kBlockEventCapacity);

PluginComponent::PluginComponent(std::optional<BassJobSteps> steps)
    : CaptureShellComponent(steps ? std::move(*steps) : installed_job_steps()) {}

IPlugView* PluginComponent::open_view(const std::shared_ptr<LockedProcessor>& processor,
                                      const std::shared_ptr<ComponentHandlerSlot>& slot) {
  return create_plugin_view(processor, slot);
}

tresult create_component(const char* iid, void** obj, std::optional<BassJobSteps> steps) noexcept {
  return PluginComponent::create(iid, obj, std::move(steps));
}

IPluginFactory* create_plugin_factory() noexcept {
  // Done before the factory is handed out, as create_plugin_view answers null while no constructor
  // is installed.
  install_editor_constructor(&make_editor);
  return PluginComponent::single_class_factory(kClassRecord);
}

}  // namespace grumbolt::plugin
