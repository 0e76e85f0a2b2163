#pragma once
// One toolkit context per window or editor; never global, never shared between
// threads. `run` runs one frame: one pass of the build function, and more (up to
// max_passes) when a pass asks to be discarded; only the last pass's output is kept.
//
// [ui thread] Every member runs on the thread that runs the context's frames.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/input.h"
#include "ui/layers.h"
#include "ui/memory.h"
#include "ui/platform_output.h"
#include "ui/repaint_signal.h"
#include "ui/response.h"
#include "ui/shapes.h"
#include "ui/style.h"
#include "ui/tessellator.h"
#include "ui/text.h"
#include "ui/texture.h"

namespace ui {

class Ui;
struct ContextImpl;

struct ContextOptions {
  std::uint32_t max_passes = 2;  // passes per frame, at least 1
  // Memory entries not read or written for this many passes are dropped; 0 keeps all.
  std::uint64_t memory_max_idle_passes = 0;
  TessellationOptions tessellation;
  // Keep a copy of each frame's shapes, as painted, for inspection (tests): see
  // Context::last_shapes. Retained paintings then add their shapes as they are.
  bool keep_shapes = false;
};

// Which keys the focused widget keeps for itself instead of letting them move focus.
struct EventFilter {
  bool tab = false;
  bool horizontal_arrows = false;
  bool vertical_arrows = false;
  bool escape = false;
};

// The previous pass's record of a widget.
struct WidgetRecord {
  Id id;
  LayerId layer;
  Rect rect;
  Rect interact_rect;
  Sense sense;
  bool enabled = false;
  bool visible = true;
  bool hovered = false;
  bool pressed = false;
  bool has_focus = false;
};

class Context {
 public:
  Context();
  explicit Context(ContextOptions options);
  ~Context();
  Context(const Context&) = delete;
  Context& operator=(const Context&) = delete;

  FrameOutput run(RawInput input, const std::function<void(Ui&)>& build);
  // The last frame's shapes before tessellation, layers back to front, each layer's in
  // painting order; empty unless the context keeps shapes (ContextOptions::keep_shapes).
  const std::vector<ClippedShape>& last_shapes() const;

  // ---- passes ----
  std::uint64_t cumulative_pass_nr() const;  // grows by one for every pass ever run
  std::uint32_t current_pass_index() const;  // passes already completed in this frame
  std::uint32_t max_passes() const;
  // Run this pass again at once (its output is thrown away); honoured only while
  // another pass is still allowed in this frame. The reason is kept for diagnostics.
  void request_discard(std::string_view reason);
  bool will_discard() const;
  // True while the pass sees the frame's input: the first pass of a frame that brought
  // events or dropped files. A pass run again after a discard sees none, so whatever
  // the discarded pass made of that input is the caller's to keep.
  bool pass_has_input() const;
  void request_repaint();
  void request_repaint_after(double seconds);
  // The thread-safe handle for repaint requests from other threads. Requests made
  // before a frame starts are answered by that frame; one made while a frame runs
  // makes its output ask for another frame at once.
  std::shared_ptr<RepaintSignal> repaint_signal() const;

  // ---- animation ----
  // A value that moves linearly to `target` over `seconds` of input time whenever the
  // target changes (the first call starts at the target); repaints while it moves.
  float animate_value(Id id, float target, float seconds);
  // 0 or 1 by `on`, moving over the style's animation time.
  float animate_bool(Id id, bool on);

  // ---- state ----
  Memory& memory();
  const InputState& input() const;
  InputState& input_mut();  // to consume events
  std::optional<Vec2> pointer_hover_pos() const;
  float pixels_per_point() const;
  Rect screen_rect() const;

  // ---- style ----
  StylePtr style() const;
  void set_style(StylePtr style);
  void set_visuals(const Visuals& visuals);  // a new style object with these visuals
  SystemTheme system_theme() const;
  void set_system_theme(SystemTheme theme);

  // ---- focus ----
  std::optional<Id> focused() const;
  bool has_focus(Id id) const;
  void request_focus(Id id);  // takes effect in the next pass
  void surrender_focus(Id id);
  void clear_focus();  // no widget has keyboard focus from now on
  void set_focus_lock_filter(Id id, EventFilter filter);
  // A text input that has the focus says so each pass it is shown, so that keyboard
  // shortcuts without a modifier can leave their keys to the typing.
  void mark_text_input(Id id);
  // True while the focused widget is a text input (marked in this pass or the last).
  bool text_input_focused() const;
  // Drops this pass's pending arrow-key focus move (a widget handled the arrow itself).
  void cancel_directional_focus_move();
  // Asks the innermost scroll area being shown to bring this rectangle (screen points)
  // into view with the least movement; it scrolls from the next pass on.
  void scroll_to_rect(Rect rect);
  // Asks the innermost scroll area being shown to move its contents by `delta` on
  // screen (positive: right and down), within its range, from the next pass on.
  void scroll_contents_by(Vec2 delta);

  // ---- widgets and layers ----
  std::optional<WidgetRecord> read_response(Id id) const;  // from the previous pass
  // Moves a widget registered in this pass to `rect` (limited to `clip` for pointer
  // input): a container that claims the pointer before laying out its contents (so
  // that they lie above it) gives its final rectangle once it is known.
  void reposition_widget(Id id, Rect rect, Rect clip);

  // The topmost enabled interactive widget under the pointer now, by the previous pass's
  // layout (the widget being dragged while a drag lasts): what this pass's widgets take
  // as hovered, known before they are drawn.
  std::optional<Id> widget_under_pointer() const;
  LayerId layer_at(Vec2 pos) const;  // from the previous pass's areas
  void move_to_top(LayerId layer);
  // Pans and zooms a layer's contents (drawing and pointer input alike) until changed.
  // A scale that is not finite and positive is ignored.
  void set_layer_transform(LayerId layer, LayerTransform transform);
  LayerTransform layer_transform(LayerId layer) const;

  // Zooms the whole interface: points grow by the factor (pixels per point are
  // multiplied by it, the screen measured in points shrinks by it).
  void set_zoom_factor(float zoom);
  float zoom_factor() const;

  // ---- popups (one open popup per context) ----
  bool is_popup_open(Id popup);
  bool any_popup_open();
  void open_popup(Id popup);  // closes the one open before
  void close_popup();
  void close_popup(Id popup);
  void toggle_popup(Id popup);
  // The pass in which the open popup was last shown, if one is open.
  std::optional<std::uint64_t> popup_last_shown_pass();

  // ---- textures ----
  // A new managed texture; nothing when the image is malformed (empty, wrong count).
  std::optional<TextureId> load_texture(ColorImage image, SampleOptions options = {});
  // A whole image or a patch for a texture this context manages; false (and nothing
  // sent) when the texture is unknown, the image malformed or the patch outside it.
  bool set_texture(TextureId id, ImageDelta delta);
  void free_texture(TextureId id);

  // ---- text ----
  // Installs the layouter (attaching it to this context, detaching the one before).
  void set_text_layouter(std::shared_ptr<TextLayouter> layouter);
  const std::shared_ptr<TextLayouter>& text_layouter() const;
  // A galley; an empty one when no layouter is installed.
  GalleyPtr layout_text(std::string_view text, const FontId& font, Color32 color, float wrap_width);
  float row_height(const FontId& font);
  // A layout job (rows limited, the last elided); an empty galley without a layouter.
  ElidedText layout_job(const LayoutJob& job);
  // Whether the installed layouter draws the named family (false without a layouter).
  bool has_font_family(std::string_view family) const;

  // ---- accessibility ----
  void enable_accessibility(bool on);
  bool accessibility_active() const;
  AccessNode* access_node(Id id);  // this pass's node of a widget, if any

  // ---- platform ----
  void set_cursor_icon(CursorIcon icon);
  void copy_text(std::string text);
  void open_url(std::string url);
  void send_command(WindowCommand command);
  // Where the input method should show its candidates this frame (a focused text field).
  void set_ime_rect(Rect rect);
  // A press in `rect` moves an undecorated window (a title row's free room).
  void add_window_drag_area(Rect rect);
  // The edges of an undecorated window resize it this frame, except in `keep_out`.
  void set_window_resize_edges(float corner, float edge, std::optional<Rect> keep_out);

  ContextImpl& impl() { return *impl_; }
  const ContextImpl& impl() const { return *impl_; }

 private:
  std::unique_ptr<ContextImpl> impl_;
};

}  // namespace ui
