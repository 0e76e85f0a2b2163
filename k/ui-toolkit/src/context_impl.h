#pragma once
// The context's private state. Only the library's sources include this.

#include <array>
#include <string>
#include <unordered_map>
#include <vector>

#include "ui/context.h"
#include "ui/shapes.h"

namespace ui {

struct TextureInfo {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// A retained painting (Painter::retained): the shapes last recorded under its id, the
// scale and options they were tessellated with, and the tessellation added in their place.
struct RetainedPainting {
  std::vector<ClippedShape> shapes;
  float pixels_per_point = 0.0f;
  TessellationOptions options;
  std::vector<ClippedShape> tessellated;  // MeshShapes with revisions, and callbacks
  std::uint64_t frame = 0;                // the last frame that recorded it
};

struct PopupMemory {
  std::optional<Id> open;
  std::uint64_t last_shown_pass = 0;
};

struct ContextImpl {
  ContextOptions options;
  Memory memory;
  StylePtr style;
  SystemTheme system_theme = SystemTheme::unknown;
  std::shared_ptr<TextLayouter> text_layouter;
  std::shared_ptr<RepaintSignal> repaint_signal = std::make_shared<RepaintSignal>();

  // ---- passes ----
  std::uint64_t pass_nr = 0;     // cumulative; the pass running now
  std::uint32_t pass_index = 0;  // within the frame
  bool discard_requested = false;
  std::vector<std::string> discard_reasons;

  // ---- input ----
  InputState input;
  bool pass_has_input = false;
  // Events held back for the next frame: a primary press after a primary release of
  // the same frame starts the next frame, so each click is seen in a frame of its own.
  std::vector<Event> deferred_events;
  bool first_frame = true;
  double last_time = 0.0;
  std::array<std::optional<Id>, kPointerButtonCount> press_id{};
  std::array<std::uint32_t, kPointerButtonCount> press_count_of{};  // of each button's press
  std::optional<Id> drag_id;
  PointerButton drag_button = PointerButton::primary;  // the button of the gesture held now
  bool drag_candidate = false;  // that button is down on a widget that senses drag
  // The press before, for counting double and triple presses.
  PointerButton last_press_button = PointerButton::primary;
  double last_press_time = -1e9;
  Vec2 last_press_at;
  // This pass's interaction events.
  std::array<std::optional<Id>, kPointerButtonCount> clicked_id{};
  std::uint32_t primary_click_count = 0;  // the press count of this pass's primary click
  std::optional<Id> press_started_id;     // the primary button went down on it
  std::optional<Id> long_touched_id;      // the primary press on it became a long touch
  bool long_touch_reported = false;       // for the primary press held now
  bool press_is_touch = false;            // the primary press held now came from a finger
  bool press_travelled = false;           // it has left its origin by the drag threshold
  std::optional<Id> drag_started_id;
  std::optional<Id> drag_stopped_id;
  std::optional<Vec2> click_pos;            // where a primary click ended in this pass
  std::optional<Vec2> secondary_click_pos;  // where a secondary click ended in this pass
  std::optional<Id> hover_id;               // topmost interactive widget under the pointer
  bool clicked_submenu_row = false;         // this pass's click opened a submenu: menus stay open
  struct ContextMenuRequest {
    Id popup;
    Vec2 pos;  // screen points
  };
  std::optional<ContextMenuRequest> context_menu_request;  // the last one of this pass wins
  std::optional<Rect> scroll_target;  // for the innermost scroll area being shown
  Vec2 scroll_shift{};                // contents' move asked of the same area

  // ---- widgets ----
  std::vector<WidgetRecord> widgets;       // this pass, in allocation order
  std::vector<WidgetRecord> prev_widgets;  // the previous pass
  std::unordered_map<Id, std::size_t, IdHash> prev_index;
  std::unordered_map<Id, std::size_t, IdHash> index;

  // ---- focus ----
  std::optional<Id> focused;
  std::optional<Id> focus_request;
  std::optional<Id> focused_at_prev_pass_end;
  std::optional<Id> text_input;  // the last focused text input that marked itself
  EventFilter focus_filter;
  Id focus_filter_id;  // the widget the filter belongs to
  bool directional_move_cancelled = false;

  // ---- layers ----
  std::vector<LayerId> layer_stack;  // stacking order within each order, bottom first
  std::unordered_map<LayerId, std::vector<Rect>, LayerIdHash> layer_rects, prev_layer_rects;
  std::unordered_map<LayerId, std::vector<ClippedShape>, LayerIdHash> shapes;
  std::vector<ClippedShape> kept_shapes;  // the last frame's, with options.keep_shapes
  std::unordered_map<LayerId, LayerTransform, LayerIdHash> layer_transforms;
  std::unordered_map<Id, RetainedPainting, IdHash> retained;
  std::uint64_t frame_nr = 0;  // counts frames, for forgetting retained paintings
  float zoom = 1.0f;
  Rect available_rect;  // what the panels of this pass have left of the screen
  // The backdrop layers of the modals shown in this pass and in the one before; the
  // topmost modal of this pass bounds keyboard focus from below.
  std::vector<LayerId> modal_layers, prev_modal_layers;
  std::optional<LayerId> modal_floor;

  LayerTransform transform_of(const LayerId& l) const {
    auto it = layer_transforms.find(l);
    return it == layer_transforms.end() ? LayerTransform{} : it->second;
  }

  // ---- textures ----
  std::uint64_t next_texture = 1;
  std::unordered_map<std::uint64_t, TextureInfo> textures;
  TexturesDelta textures_delta;

  // ---- accessibility ----
  bool accessibility_on = false;
  std::vector<AccessNode> access_nodes;
  std::unordered_map<Id, std::size_t, IdHash> access_index;

  // ---- output ----
  PlatformOutput platform;

  // Interaction of one widget in this pass (registers it as well).
  Response interact(Context& ctx, LayerId layer, Rect rect, Rect clip, Id id, Sense sense,
                    bool enabled, bool visible);
  std::optional<Id> hit_test(Vec2 pos) const;
  const WidgetRecord* record_of(Id id) const;  // from the previous pass
  // This pass's record of the widget senses clicks (hit tests of the next pass find it).
  void add_click_sense(Id id) {
    if (auto it = index.find(id); it != index.end()) widgets[it->second].sense.click = true;
  }
  LayerId layer_at(Vec2 pos) const;
  // Whether layer a is painted beneath layer b (by order, then by stacking).
  bool layer_below(const LayerId& a, const LayerId& b) const;
  PopupMemory& popups() {
    return memory.get_or_insert<PopupMemory>(Id::from("ui-popup-memory"), {});
  }

  void begin_frame(RawInput& raw);
  // The interaction events of a pass: cleared before a frame and before a pass run again.
  void clear_pass_events();
  void pointer_pressed(const Event& e, int b);
  void pointer_released(const Event& e, int b);
  void begin_pass();
  void end_pass();
  void process_events();
  void move_focus_by_keys();
};

}  // namespace ui
