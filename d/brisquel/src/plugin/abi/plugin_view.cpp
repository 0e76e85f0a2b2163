/*
 * Connects the kit's plug-in view to the editor bridge. The engine overload of create_plugin_view
 * fetches the registered constructor, makes a new bridge and calls the bridge overload, which
 * wraps both in a ViewLink. The kit then reports attach and detach, asks for flushes and requests
 * editors through that link.
 */
#include "plugin/abi/plugin_view.h"

#include <string>

#include "plugin/abi/editor_constructor.h"
#include "shell/editor/frame_editor.h"

namespace brisquel::plugin {

namespace {

class ViewLink final : public ostrel::PluginViewLink {
 public:
  ViewLink(std::shared_ptr<EditorBridge> bridge, EditorMaker make)
      : bridge_(std::move(bridge)), make_(std::move(make)) {}
  void attached(bool frame_surface) override { bridge_->attached(frame_surface); }
  void detached() override { bridge_->detached(); }
  bool frame_surface_mode() const override { return bridge_->embedded(); }
  void flush_edits() override { bridge_->flush_edits(); }
  std::unique_ptr<ostrel::FrameSurfaceApp> make_editor() override {
    // Calling an empty std::function would throw; null makes the attach fail instead. A null
    // editor from make_ also comes out of make_runner_app as null.
    if (!make_) return nullptr;
    return editor::make_runner_app(make_(bridge_));
  }
  std::string editor_thread_name() override {
    // attached() moves the counter, so after a third attach the name is "brisquel-editor-3".
    return editor::editor_thread_name(bridge_->change_counter());
  }

 private:
  std::shared_ptr<EditorBridge> bridge_;
  EditorMaker make_;
};

}  // namespace

vst3::abi::IPlugView* create_plugin_view(std::shared_ptr<LockedEngine> engine,
                                         std::shared_ptr<HandlerSlot> handler_slot) {
  const EditorConstructor construct = editor_constructor();
  if (construct == nullptr) return nullptr;
  return create_plugin_view(
      std::make_shared<EditorBridge>(std::move(engine), std::move(handler_slot)), construct);
}

vst3::abi::IPlugView* create_plugin_view(std::shared_ptr<EditorBridge> bridge, EditorMaker make) {
  return ostrel::create_plugin_view(std::make_shared<ViewLink>(std::move(bridge), std::move(make)),
                                    kViewSizes, editor::kSurfaceInputRules);
}

}  // namespace brisquel::plugin
