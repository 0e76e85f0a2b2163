#include "shell/editor/embedded/plugin_view.h"

#include <string>

#include "shell/editor/embedded/editor_constructor.h"
#include "shell/editor/embedded/surface_runner.h"

namespace tamblin::editor {

namespace {

class ViewLink final : public ostrel::PluginViewLink {
 public:
  explicit ViewLink(std::shared_ptr<EditorHostLink> link) : link_(std::move(link)) {}
  void attached(bool frame_surface) override { link_->attached(frame_surface); }
  void detached() override { link_->detached(); }
  bool frame_surface_mode() const override { return link_->frame_surface_mode(); }
  void flush_edits() override { link_->flush_edits(); }
  std::unique_ptr<ostrel::FrameSurfaceApp> make_editor() override {
    const EditorConstructor construct = editor_constructor();
    if (construct == nullptr) return nullptr;
    return make_surface_app(construct(link_));
  }
  std::string editor_thread_name() override {
    return "tamblin-editor-" + std::to_string(link_->revision());
  }

 private:
  std::shared_ptr<EditorHostLink> link_;
};

}  // namespace

vst3::abi::IPlugView* create_plugin_view(std::shared_ptr<EditorHostLink> link) {
  return ostrel::create_plugin_view(std::make_shared<ViewLink>(std::move(link)), kViewSizes);
}

}  // namespace tamblin::editor
