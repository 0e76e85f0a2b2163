// Obtaining an editor view from a hosted instance.

#include <algorithm>

#include "editor/native_editor_window.h"
#include "editor/view_scale.h"
#include "vst3host/editor.h"
#include "vst3host/hosted_plugin.h"
#include "vst3host/shared_plugin.h"

namespace vst3host {

// NaN fails the comparison and so takes the lower bound. 0.1 gives 0.5, 1.5 stays, and 5.0 gives
// 4.0.
float clamp_editor_scale(float scale) noexcept {
  return scale >= kMinEditorScale ? std::min(scale, kMaxEditorScale) : kMinEditorScale;
}

void offer_content_scale(vst3::abi::IPlugView* view, float scale) noexcept {
  using namespace vst3::abi;
  void* face = nullptr;
  if (view->queryInterface(IPlugViewContentScaleSupport::iid.data(), &face) != kResultOk ||
      face == nullptr)
    return;
  // queryInterface has already added a reference for the caller; adopt takes that one over, and it
  // is released when `support` goes out of scope.
  auto support =
      ComPtr<IPlugViewContentScaleSupport>::adopt(static_cast<IPlugViewContentScaleSupport*>(face));
  (void)support->setContentScaleFactor(clamp_editor_scale(scale));
}

std::optional<HostedPlugin::CreatedView> HostedPlugin::create_view() {
  if (!controller_) return std::nullopt;
  auto view = vst3::abi::ComPtr<vst3::abi::IPlugView>::adopt(
      controller_->createView(vst3::abi::kEditorViewName));
  if (!view) return std::nullopt;
  // The module travels with the view, because the view's code lives in that library and must stay
  // loaded as long as the view is used.
  return CreatedView{std::move(view), module_};
}

EditorViewHandle::EditorViewHandle(SharedPlugin plugin,
                                   vst3::abi::ComPtr<vst3::abi::IPlugView> view,
                                   std::shared_ptr<SharedModule> module) noexcept
    : module_(std::move(module)), plugin_(std::move(plugin)), view_(std::move(view)) {}

// Empty both when the instance could not be reached and when it made no view. The handle receives
// its own copy of this SharedPlugin.
std::optional<EditorViewHandle> SharedPlugin::editor_handle() {
  std::optional<HostedPlugin::CreatedView> made;
  if (!with_instance([&](HostedPlugin& p) { made = p.create_view(); })) return std::nullopt;
  if (!made) return std::nullopt;
  return EditorViewHandle(*this, std::move(made->view), std::move(made->module));
}

}  // namespace vst3host
