#include "plugin/abi/plugin_view.h"

#include <string>

#include "plugin/abi/editor_factory.h"
#include "shell/surface_editor.h"

namespace ludmark::plugin {

namespace {

class ViewLink final : public ostrel::PluginViewLink {
 public:
  ViewLink(std::shared_ptr<editor::EditorBridge> bridge, EditorMaker make)
      : bridge_(std::move(bridge)), make_(std::move(make)) {}
  void attached(bool frame_surface) override { bridge_->attached(frame_surface); }
  void detached() override { bridge_->detached(); }
  bool frame_surface_mode() const override { return bridge_->deferred_flush(); }
  void flush_edits() override { bridge_->flush_gestures(); }
  std::unique_ptr<ostrel::FrameSurfaceApp> make_editor() override {
    if (!make_) return nullptr;
    return editor::make_runner_app(make_(bridge_));
  }
  std::string editor_thread_name() override {
    return editor::editor_thread_name(bridge_->revision());
  }

 private:
  std::shared_ptr<editor::EditorBridge> bridge_;
  EditorMaker make_;
};

}  // namespace

vst3::abi::IPlugView* create_plugin_view(std::shared_ptr<LockedProcessor> processor,
                                         std::shared_ptr<ComponentHandlerSlot> handler_slot) {
  auto bridge =
      std::make_shared<editor::EditorBridge>(std::move(processor), std::move(handler_slot));
  // The cell is read at each attach: a view made before the module registered its
  // editor opens one once it has.
  return create_plugin_view(std::move(bridge), [](std::shared_ptr<editor::EditorBridge> b) {
    const EditorConstructor construct = editor_app_factory();
    return construct != nullptr ? construct(std::move(b)) : nullptr;
  });
}

vst3::abi::IPlugView* create_plugin_view(std::shared_ptr<editor::EditorBridge> bridge,
                                         EditorMaker make) {
  return ostrel::create_plugin_view(std::make_shared<ViewLink>(std::move(bridge), std::move(make)),
                                    kViewSizes, editor::kSurfaceInputRules);
}

}  // namespace ludmark::plugin
