/*
 * Translates the kit's hosted-window events into the frame-surface contract's input records and
 * passes frames, sizes, focus and cursor between the window and one embedded editor. Events enter
 * through post, which runs them through editor_input_event before pushing them. The editor pointer
 * may be null, so each call that uses it checks first and falls back to a neutral answer or does
 * nothing.
 */
#include "shell/hosted/editor_surface.h"

#include "vst3host/embedded_editor.h"

namespace tamblin::app {

namespace input = vst3::abi::editor_input;

vst3::abi::EditorInputEvent editor_input_event(const ostrel::HostedEvent& e) {
  // Fields that a case below leaves alone keep the values set here, such as detail for a wheel
  // event.
  vst3::abi::EditorInputEvent out{};
  // Only these four modifier bits cross over; others the window may set are dropped.
  out.modifiers = e.modifiers & (vst3::abi::kModifierShift | vst3::abi::kModifierCtrl |
                                 vst3::abi::kModifierAlt | vst3::abi::kModifierCommand);
  switch (e.kind) {
    case ostrel::HostedEventKind::PointerMove:
      out.kind = input::kPointerMoved;
      out.x = e.x;
      out.y = e.y;
      break;
    case ostrel::HostedEventKind::PointerButton:
      // One kit event covers both directions, so the pressed flag picks the contract kind; keys
      // work the same way.
      out.kind = e.pressed ? input::kPointerPressed : input::kPointerReleased;
      out.detail = e.button;
      out.x = e.x;
      out.y = e.y;
      break;
    case ostrel::HostedEventKind::PointerLeft:
      out.kind = input::kPointerGone;
      // Leaving, theme and language records carry no modifiers, so this clears the bits copied
      // above.
      out.modifiers = 0;
      break;
    case ostrel::HostedEventKind::Wheel:
      out.kind = input::kWheel;
      out.x = e.x;
      out.y = e.y;
      break;
    case ostrel::HostedEventKind::Key:
      out.kind = e.pressed ? input::kKeyPressed : input::kKeyReleased;
      out.value = e.value + 1;  // the contract counts keys from 1
      break;
    case ostrel::HostedEventKind::Character:
      out.kind = input::kCharacter;
      // Unlike key codes, characters go out without the shift by one.
      out.value = e.value;
      break;
    case ostrel::HostedEventKind::Theme:
      out.kind = input::kDarkTheme;
      // The flag is sent twice, as an integer in detail and as a float in x: dark gives 1 and 1.0,
      // light 0 and 0.0.
      out.detail = e.pressed ? 1u : 0u;
      out.x = e.pressed ? 1.0f : 0.0f;
      out.modifiers = 0;
      break;
    case ostrel::HostedEventKind::Language:
      out.kind = input::kLanguage;
      out.detail = static_cast<std::uint32_t>(e.value);
      out.value = e.value;
      out.modifiers = 0;
      break;
  }
  return out;
}

EmbeddedEditorSurface::EmbeddedEditorSurface(std::shared_ptr<vst3host::EmbeddedEditor> editor)
    : editor_(std::move(editor)) {}

bool EmbeddedEditorSurface::visible() { return editor_ && editor_->is_open(); }

ui::Vec2 EmbeddedEditorSurface::preferred_size() {
  if (!editor_) return {};
  const auto [w, h] = editor_->preferred_size();
  return {static_cast<float>(w), static_cast<float>(h)};
}

std::optional<ostrel::HostedFrame> EmbeddedEditorSurface::take_frame() {
  if (!editor_) return std::nullopt;
  auto frame = editor_->take_frame(last_serial_);
  if (!frame) return std::nullopt;
  return ostrel::HostedFrame{frame->width, frame->height, std::move(frame->pixels)};
}

void EmbeddedEditorSurface::resize(std::uint32_t width, std::uint32_t height, float scale) {
  if (editor_) editor_->resize(width, height, scale);
}

void EmbeddedEditorSurface::post(const ostrel::HostedEvent& event) {
  if (editor_) editor_->push_input(editor_input_event(event));
}

void EmbeddedEditorSurface::set_focus(bool focused) {
  if (editor_) editor_->set_focus(focused);
}

std::uint32_t EmbeddedEditorSurface::cursor_kind() {
  return editor_ ? editor_->cursor_kind() : 0u;
}

}  // namespace tamblin::app
