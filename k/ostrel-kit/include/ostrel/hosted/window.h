#pragma once
// A hosted plug-in's editor shown as a floating window inside the program's own window:
// the newest frame of the editor's surface as an image, the surface's size kept in step
// with the window, the user's input forwarded to the editor, and a small chrome (title,
// bypass badge, play or pause, reset size, close). The kit knows the editor only through
// HostedEditorSurface, so it never links the plug-in host; the program implements the
// surface over its embedded editor.
//
// [ui thread] The surface is shared with the plug-in, which draws into it; nothing here
// waits for the plug-in.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/language.h"
#include "ui/geometry.h"
#include "ui/input.h"
#include "ui/platform_output.h"
#include "ui/response.h"
#include "ui/texture.h"

namespace ui {
class Context;
class Ui;
}  // namespace ui

namespace ostrel {

using base::Language;

// What the window sends the editor. Positions are editor units: (pointer − area origin)
// × (editor size / area size).
enum class HostedEventKind : std::uint8_t {
  PointerMove = 0,
  PointerButton = 1,  // button, pressed
  PointerLeft = 2,    // the pointer was over the area last frame and is not now
  Wheel = 3,          // x, y: lines (one line = 48 editor units, a page 5 lines)
  Key = 4,            // value: hosted_key_code, pressed
  Character = 5,      // value: one Unicode scalar
  Theme = 6,          // pressed: dark
  Language = 7,       // value: the language index 0..9
};

// Modifier bits of HostedEvent::modifiers.
inline constexpr std::uint32_t kHostedShift = 1u << 0;
inline constexpr std::uint32_t kHostedCtrl = 1u << 1;
inline constexpr std::uint32_t kHostedAlt = 1u << 2;
inline constexpr std::uint32_t kHostedCommand = 1u << 3;

struct HostedEvent {
  HostedEventKind kind = HostedEventKind::PointerMove;
  std::uint8_t button = 0;  // 0 primary, 1 secondary, 2 middle
  bool pressed = false;     // buttons and keys: down; theme: dark
  std::uint32_t modifiers = 0;
  std::int32_t value = 0;
  float x = 0.0f;
  float y = 0.0f;
};

// One frame of the editor: width × height pixels, rows top to bottom, 4 bytes per pixel
// red, green, blue, alpha (not premultiplied).
struct HostedFrame {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> rgba;
};

// What the window needs of a hosted editor.
class HostedEditorSurface {
 public:
  virtual ~HostedEditorSurface() = default;
  virtual bool visible() = 0;
  // The editor's own size in editor units (its logical pixels); 0 × 0 when it cannot tell.
  virtual ui::Vec2 preferred_size() = 0;
  // The newest frame when one arrived since the last look.
  virtual std::optional<HostedFrame> take_frame() = 0;
  // Editor units and scale; the surface's pixel size is their product.
  virtual void resize(std::uint32_t width, std::uint32_t height, float scale) = 0;
  virtual void post(const HostedEvent& event) = 0;
  virtual void set_focus(bool focused) = 0;
  // 1 pointing hand, 2 text beam, 3 vertical resize, 4 horizontal resize, 5 open hand,
  // 6 closed hand, anything else the arrow.
  virtual std::uint32_t cursor_kind() = 0;
};

// Given every frame by the caller.
struct HostedWindowParams {
  std::string title;
  // The window's identity text ("session-master", "tamblin-score-companion-2"): its ids
  // and the name of its image, "ostrel-hosted-" + identity.
  std::string identity;
  ui::Vec2 default_size;  // 0 × 0: none
  ui::Vec2 offset;        // moves the first placement from the centre
  bool bypassed = false;
  std::optional<bool> playing;  // none: no play button
  bool keep_on_top = false;
  std::optional<Language> language;  // none: the kit's current language
  // The main window's content rectangle; none: what the context's panels left.
  std::optional<ui::Rect> content;
};

// Kept by the caller per window between frames.
struct HostedWindowSlot {
  std::optional<double> entrance_start;
  bool reset_geometry = false;
  std::optional<ui::TextureId> texture;
  std::uint32_t texture_width = 0;
  std::uint32_t texture_height = 0;
  std::uint32_t requested_width = 0;  // editor units; 0: nothing asked yet
  std::uint32_t requested_height = 0;
  float requested_scale = 0.0f;
  std::optional<bool> sent_dark;
  std::optional<Language> sent_language;
  bool keyboard_focus = false;
  bool pointer_capture = false;
  bool pointer_was_over = false;
  std::optional<ui::Rect> rect;  // where the window stands (placed, dragged, resized)
};

// Forgets everything of an opening (the entrance restarts, the image is freed): when the
// window is opened again after a close, when the editor is unloaded, and when the caller
// stops asking for the window.
void reset_hosted_window_slot(ui::Context& ctx, HostedWindowSlot& slot);

// Answer bits of show_hosted_plugin_window.
inline constexpr std::uint32_t kHostedAnswerClose = 1u << 0;
inline constexpr std::uint32_t kHostedAnswerBypass = 1u << 8;
inline constexpr std::uint32_t kHostedAnswerPlayPause = 1u << 16;

// Draws the window for this frame; 0 and nothing drawn while the surface is not visible.
std::uint32_t show_hosted_plugin_window(ui::Context& ctx, HostedWindowSlot& slot,
                                        const HostedWindowParams& params,
                                        HostedEditorSurface& surface);

// ---- the pieces, each usable on its own ----

// Points of chrome above the editor area.
inline constexpr float kHostedChromeHeight = 34.0f;
// What a surface that cannot tell its size stands for, editor units.
inline constexpr ui::Vec2 kHostedFallbackSize{980.0f, 620.0f};

struct HostedGeometry {
  ui::Rect rect;  // the first placement
  ui::Vec2 min_size;
  ui::Vec2 max_size;
};
// The window's placement in the content rectangle for the editor's preferred size
// (0 × 0 reads as 980 × 620), the default size (0 × 0: none) and the offset.
HostedGeometry hosted_window_geometry(ui::Rect content, ui::Vec2 preferred, ui::Vec2 default_size,
                                      ui::Vec2 offset);

struct HostedEditorSizing {
  float scale = 1.0f;
  std::uint32_t width = 0;  // editor units
  std::uint32_t height = 0;
};
// The editor's scale and size for its native size (0 × 0: unknown) in an area of
// `area` points at `pixels_per_point`.
HostedEditorSizing hosted_editor_sizing(ui::Vec2 native, ui::Vec2 area, float pixels_per_point);

// The code a key travels with (arrows 0–3, Escape 4 … digits 19–28, A 29, C 30, V 31,
// X 32, Y 33, Z 34); none for every key the editor is not given.
std::optional<std::int32_t> hosted_key_code(ui::Key key);
// The pointer cursor for the editor's cursor kind.
ui::CursorIcon hosted_cursor_icon(std::uint32_t kind);
std::uint32_t hosted_modifier_bits(const ui::Modifiers& modifiers);

// The chrome texts in a language.
struct HostedChromeTexts {
  std::string_view connecting;
  std::string_view active;
  std::string_view bypassed;
  std::string_view bypass_tip;
  std::string_view reset_size;
  std::string_view play;
  std::string_view pause;
  std::string_view close;
};
const HostedChromeTexts& hosted_chrome_texts(Language language);

// The header of a hosted editor window (ids under "editor-header"): title, bypass badge
// with its tooltip, play or pause button when `playing` is given, reset-size action and
// close button. Answers the kHostedAnswer* bits of the controls used, and 1 << 24 for
// the reset-size action. `drag` receives the header's own (drag) response.
inline constexpr std::uint32_t kEditorHeaderReset = 1u << 24;
std::uint32_t editor_header(ui::Ui& ui, std::string_view title, bool bypassed,
                            std::optional<bool> playing, const HostedChromeTexts& texts,
                            ui::Response* drag = nullptr);
// The sheet shown while an editor has no frame yet (ids "editor-connecting",
// "connection"): a spinner and the text, centred in `rect`.
void editor_placeholder(ui::Ui& ui, ui::Rect rect, std::string_view text);

}  // namespace ostrel
