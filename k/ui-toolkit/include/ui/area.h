#pragma once
// Floating areas, popups and tooltips: regions on their own layers above the background.
//
// [ui thread] Shown from inside a pass.

#include <cstdint>
#include <functional>
#include <optional>

#include "ui/ui.h"

namespace ui {

// What an area remembers between passes (in the context's memory, under its id).
struct AreaState {
  Vec2 pos;
  std::optional<Vec2> size;  // measured; absent until the first (sizing) layout
  std::uint64_t last_shown_pass = 0;
  bool shown_before = false;
};

struct AreaResponse {
  Response response;  // the area's own background interaction
  Rect rect;          // where it stands this pass
  bool sizing_pass = false;
};

class Area {
 public:
  explicit Area(Id id) : id_(id) {}
  Area& order(Order o) {
    order_ = o;
    return *this;
  }
  // Position of the top-left corner every pass.
  Area& fixed_pos(Vec2 p) {
    fixed_pos_ = p;
    return *this;
  }
  // Position the first time; later the remembered (possibly dragged) one.
  Area& default_pos(Vec2 p) {
    default_pos_ = p;
    return *this;
  }
  Area& movable(bool m) {
    movable_ = m;
    return *this;
  }
  // A fixed size instead of the measured one (no sizing pass is needed).
  Area& fixed_size(Vec2 s) {
    fixed_size_ = s;
    return *this;
  }
  Area& kind(UiKind k) {
    kind_ = k;
    return *this;
  }
  Area& interactable(bool i) {
    interactable_ = i;
    return *this;
  }
  // Keep the whole area on the screen.
  Area& constrain(bool c) {
    constrain_ = c;
    return *this;
  }
  Area& style(StylePtr s) {
    style_ = std::move(s);
    return *this;
  }
  Area& enabled(bool e) {
    enabled_ = e;
    return *this;
  }

  Id id() const { return id_; }
  LayerId layer() const { return {order_, id_}; }

  // A new area (or one with no stored size) is laid out invisibly once to measure
  // it: a sizing pass. It shows from the next pass on, which the area asks for.
  AreaResponse show(Context& ctx, const std::function<void(Ui&)>& add) const;

 private:
  Id id_;
  Order order_ = Order::middle;
  std::optional<Vec2> fixed_pos_;
  std::optional<Vec2> default_pos_;
  std::optional<Vec2> fixed_size_;
  bool movable_ = false;
  bool interactable_ = true;
  bool constrain_ = true;
  bool enabled_ = true;
  UiKind kind_ = UiKind::area;
  StylePtr style_;
};

enum class PopupCloseBehavior : std::uint8_t {
  close_on_click,          // any click, inside or outside
  close_on_click_outside,  // clicks inside keep it open
  ignore_clicks,           // only Escape or code closes it
};

// The popup id of an opener widget ("popup" under its id).
inline Id popup_id_of(Id opener) {
  return opener.with("popup");
}

// Shows an open popup in a frame below `anchor` (the opener's rectangle). Closes it on
// Escape and, by `close`, on clicks; a click on the opener itself never closes it (the
// opener toggles it). Nothing when the popup is closed.
std::optional<AreaResponse> show_popup_below(Ui& ui, Id popup_id, const Response& opener,
                                             PopupCloseBehavior close,
                                             const std::function<void(Ui&)>& add);
// The same, opening above the opener instead when the popup's measured height does not
// fit below it and there is more room above (its first, measuring pass opens below).
// Drawn with `style` (the region's style when null).
std::optional<AreaResponse> show_popup_below_or_above(Ui& ui, Id popup_id, const Response& opener,
                                                      PopupCloseBehavior close,
                                                      const std::function<void(Ui&)>& add,
                                                      StylePtr style = nullptr);
// The same at a given position, for an opener id (null for none), drawn with `style`
// (the context's style when null).
std::optional<AreaResponse> show_popup_at(Context& ctx, Id popup_id, Vec2 pos, Id opener,
                                          PopupCloseBehavior close,
                                          const std::function<void(Ui&)>& add,
                                          StylePtr style = nullptr);

// Shows `add` in a tooltip next to the pointer once the pointer has rested on the
// widget for the style's tooltip delay; asks for a repaint when the delay runs out.
// True when the tooltip was shown in this pass.
bool show_tooltip_for(const Response& widget, const std::function<void(Ui&)>& add);
bool show_tooltip_text(const Response& widget, std::string_view text);

}  // namespace ui
