#include "plugin/abi/plugin_view.h"

#include <mutex>
#include <string>

namespace brisquel::plugin {

namespace {

struct FrameCell {
  std::once_flag once;
  std::atomic<bool> filled{false};
  editor::EditorFrame frame;  // written once, before `filled`
};

FrameCell& frame_cell() {
  static FrameCell cell;
  return cell;
}

class ViewLink final : public ostrel::PluginViewLink {
 public:
  ViewLink(std::shared_ptr<editor::ViewBridge> bridge, editor::EditorFrame frame)
      : bridge_(std::move(bridge)), frame_(std::move(frame)) {}
  void attached(bool frame_surface) override { bridge_->attached(frame_surface); }
  void detached() override { bridge_->detached(); }
  bool frame_surface_mode() const override { return bridge_->embedded(); }
  void flush_edits() override { bridge_->flush_edits(); }
  std::unique_ptr<ostrel::FrameSurfaceApp> make_editor() override {
    return editor::make_frame_editor(bridge_, frame_);
  }
  std::string editor_thread_name() override {
    return editor::editor_thread_name(bridge_->change_counter());
  }

 private:
  std::shared_ptr<editor::ViewBridge> bridge_;
  editor::EditorFrame frame_;
};

}  // namespace

void install_editor_frame(editor::EditorFrame frame) {
  FrameCell& cell = frame_cell();
  std::call_once(cell.once, [&] {
    cell.frame = std::move(frame);
    cell.filled.store(true, std::memory_order_release);
  });
}

bool editor_frame_installed() noexcept {
  return frame_cell().filled.load(std::memory_order_acquire);
}

vst3::abi::IPlugView* create_plugin_view(std::shared_ptr<HandlerSlot> handler_slot) {
  if (!editor_frame_installed()) return nullptr;
  return create_plugin_view(std::make_shared<editor::ViewBridge>(std::move(handler_slot)),
                            frame_cell().frame);
}

vst3::abi::IPlugView* create_plugin_view(std::shared_ptr<editor::ViewBridge> bridge,
                                         editor::EditorFrame frame) {
  return ostrel::create_plugin_view(std::make_shared<ViewLink>(std::move(bridge), std::move(frame)),
                                    kViewSizes, editor::kSurfaceInputRules);
}

}  // namespace brisquel::plugin
