#pragma once
// The kit's hosted-window surface over a plug-in's embedded editor: the window's
// events become the frame-surface contract's input records (kit key codes 0–34 are
// the contract's 1–35, modifier bits alike, wheel deltas already in lines), frames
// and sizes pass through.
//
// [ui thread]

#include <cstdint>
#include <memory>
#include <optional>

#include "ostrel/hosted/window.h"
#include "vst3/abi/frame_surface.h"

namespace vst3host {
class EmbeddedEditor;
}

namespace tamblin::app {

// The contract's record for one window event.
vst3::abi::EditorInputEvent editor_input_event(const ostrel::HostedEvent& event);

class EmbeddedEditorSurface final : public ostrel::HostedEditorSurface {
 public:
  explicit EmbeddedEditorSurface(std::shared_ptr<vst3host::EmbeddedEditor> editor);

  bool visible() override;
  ui::Vec2 preferred_size() override;
  std::optional<ostrel::HostedFrame> take_frame() override;
  void resize(std::uint32_t width, std::uint32_t height, float scale) override;
  void post(const ostrel::HostedEvent& event) override;
  void set_focus(bool focused) override;
  std::uint32_t cursor_kind() override;

  const std::shared_ptr<vst3host::EmbeddedEditor>& editor() const noexcept { return editor_; }

 private:
  std::shared_ptr<vst3host::EmbeddedEditor> editor_;
  std::uint64_t last_serial_ = 0;
};

}  // namespace tamblin::app
