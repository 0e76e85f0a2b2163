#pragma once
// A rectangle divided along one axis into a sized pane, a drag handle and the rest. The
// user drags the handle to resize the sized pane (both panes kept above their
// minimums) and double-clicks it to return to the default size. The caller keeps the
// divider position between frames; the pane only reads and updates it.
//
// [ui thread]

#include <cstdint>
#include <functional>
#include <utility>

#include "ui/response.h"

namespace ui {
class Ui;
class Context;
}  // namespace ui

namespace ostrel {

struct SplitPaneRects {
  ui::Rect sized;
  ui::Rect handle;
  ui::Rect rest;
};

struct SplitHandleColors {
  ui::Color32 idle;    // the grip at rest
  ui::Color32 line;    // the line at rest
  ui::Color32 active;  // hover and drag
};

class SplitPane {
 public:
  // side: 0 left, 1 right, 2 top, 3 bottom (other bytes read 0); 0 and 1 split along x.
  SplitPane(ui::Id id, std::uint8_t side) : id_(id), side_(side <= 3 ? side : 0) {}

  // A finite size below 48 becomes 48; a non-finite one leaves the default unchanged.
  SplitPane& default_size(float size);
  // Finite minimums below 40 become 40; a non-finite one leaves its field unchanged.
  SplitPane& pane_min_sizes(float first, float second);

  ui::Id id() const { return id_; }
  std::uint8_t side() const { return side_; }
  bool horizontal() const { return side_ <= 1; }
  float default_size() const { return default_size_; }
  float min_first() const { return min_first_; }
  float min_second() const { return min_second_; }

  // The allowed range of the divider for a total length; when both minimums do not fit
  // the panes share the shortage in proportion to their minimums.
  std::pair<float, float> divider_position(float total) const;
  SplitPaneRects pane_rects(ui::Rect rect, float position, float handle) const;
  // Drags and double-clicks of the handle; the new position (written to `position`
  // too). A change asks for a repaint.
  float show(ui::Context& ctx, const ui::Response& handle, std::pair<float, float> range,
             float& position) const;
  void paint_handle(ui::Ui& ui, const ui::Response& handle, ui::Rect rect,
                    const SplitHandleColors& colors) const;

 private:
  ui::Id id_;
  std::uint8_t side_;
  float default_size_ = 240.0f;
  float min_first_ = 120.0f;
  float min_second_ = 120.0f;
};

// The whole pane in `rect` of the ui: a handle of min(8, length) points (id "resize"
// under the pane id), the stored size clamped into the allowed range (not finite: the
// default), drags and double-clicks written back to `size`, the first pane's contents
// in a child with the salt "primary" and the second's with "secondary", each clipped
// to its pane, and the handle painted in the theme's border and accent.
void show_split_pane(ui::Ui& ui, const SplitPane& pane, ui::Rect rect, float& size,
                     const std::function<void(ui::Ui&, ui::Rect)>& first,
                     const std::function<void(ui::Ui&, ui::Rect)>& second);

}  // namespace ostrel
