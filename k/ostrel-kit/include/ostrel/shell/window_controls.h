#pragma once
// The window buttons of an editor that draws its own title bar: three round lights
// (minimize, maximize or restore, close) whose glyphs appear on hover, the title-bar
// palette, and the drag and edge-resize zones of a window without system decoration.
// Minimize and maximize go to the window as the toolkit's window commands; close is
// only reported, the caller decides what closing means.
//
// [ui thread]

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "base/language.h"
#include "ui/geometry.h"
#include "ui/response.h"

namespace ui {
class Ui;
class Context;
}  // namespace ui

namespace ostrel {

struct Theme;

struct WindowControlLabels {
  std::string close, minimize, maximize, restore;
};
WindowControlLabels window_control_labels(base::Language language);

// Panel fill, text, weak text and two further fills of the toolkit's current style
// (faint and extreme backgrounds).
struct TitleBarColors {
  ui::Color32 fill, text, weak_text, faint_fill, extreme_fill;
};
TitleBarColors title_bar_colors(const ui::Context& ctx);

enum class WindowControlKind : std::uint8_t { Close = 0, Minimize = 1, Maximize = 2 };

// The light of one kind (all three #55555C for an inactive window).
ui::Color32 window_control_light(WindowControlKind kind, bool window_active);

// Minimize, maximize (or restore) and close in a 55 x 26 area; true when close was
// clicked or activated by keyboard in this pass. The buttons' union is recorded for
// this pass so the edge-resize zones leave it out.
bool window_controls(ui::Ui& ui, const Theme& theme, bool maximized, bool window_active,
                     const WindowControlLabels& labels);
// The same buttons, answering which of them was used in this pass (minimize and
// maximize have already sent their window commands), if any.
std::optional<WindowControlKind> window_control_used(ui::Ui& ui, const Theme& theme, bool maximized,
                                                     bool window_active,
                                                     const WindowControlLabels& labels);
void paint_window_control(ui::Ui& ui, const Theme& theme, ui::Rect rect, WindowControlKind kind,
                          bool maximized, bool window_active, bool group_hovered,
                          const ui::Response& button);

// Resize directions in this order, values 0 to 7.
enum class ResizeDirection : std::uint8_t {
  North,
  South,
  East,
  West,
  NorthEast,
  SouthEast,
  NorthWest,
  SouthWest
};

// What moves and sizes the top-level window. A plug-in editor's window host supplies
// its own; without one the kit's begin calls below are used.
class WindowHost {
 public:
  virtual ~WindowHost() = default;
  virtual void begin_drag() = 0;
  virtual void begin_resize(ResizeDirection direction) = 0;
};

// Asks the window layer to move the window with the system's move loop (the toolkit's
// drag command). A plug-in's view has no window of its own to move: nothing happens.
void begin_window_drag(ui::Context& ctx);
// The toolkit's window layers size undecorated windows through their own hit test
// (frame edges, see borderless_window_edges), so there is no command to send:
// nothing happens here.
void begin_window_resize(ui::Context& ctx, ResizeDirection direction);
// A press in `rect` moves the window through the window layer's hit test: the free
// room of a title row, where no widget takes the press.
void window_drag_area(ui::Context& ctx, ui::Rect rect);

// The chrome's drag mode byte. Any byte other than HoverOnly senses clicks and drags;
// only MovesWindow also moves the window.
enum class TitleDragMode : std::uint8_t {
  HoverOnly = 0,    // a plug-in inside the host's window
  MovesWindow = 1,  // a window of its own
};

// The drag region of a drawn title bar, id "orvath-titlebar-drag", over `strip`. In
// HoverOnly mode it only senses hovering; in any other mode it senses clicks and drags,
// a double-click maximizes or restores by `maximized`, and in MovesWindow mode a drag
// with the primary button moves the window: through `host_drag` when the window's owner
// gives one, else through the toolkit's drag command.
ui::Response title_drag_region(ui::Ui& ui, ui::Rect strip, TitleDragMode drag_mode, bool maximized,
                               const std::function<void()>& host_drag = {});

// The edge zone under a pointer: 12-point corners first, then 7-point edges (west,
// east, north, south); none inside the window controls drawn in this pass.
std::optional<ResizeDirection> resize_zone(ui::Context& ctx, ui::Rect window, ui::Vec2 pointer);

// The edge-resize zones of a window without system decoration, while the window is
// neither maximized nor full screen: records them for the window layer's hit test
// (the window controls of this pass left out) and, while the pointer position is
// known, sets the cursor of the zone and, on a primary press in it, begins the resize
// through `host` (or the kit's own call without one). The zone under the pointer, if
// any.
std::optional<ResizeDirection> borderless_window_edges(ui::Context& ctx, bool maximized_or_full,
                                                       WindowHost* host = nullptr);

}  // namespace ostrel
