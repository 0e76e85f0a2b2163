#pragma once
// A modal dialog: a backdrop over the whole screen that takes the pointer from every
// layer beneath it, and the dialog's own area above the backdrop, placed at an anchor
// of a rectangle. While a modal is the topmost one, keyboard focus stays on its layers
// and on those above it (a popup it opens), and Tab moves only among them.
//
// [ui thread] Shown from inside a pass, every pass the dialog is open.

#include <functional>
#include <optional>

#include "ui/area.h"
#include "ui/containers.h"

namespace ui {

struct ModalResponse {
  AreaResponse area;    // the dialog's area
  Response backdrop;    // the backdrop beneath the dialog (senses clicks)
  bool is_top = false;  // no modal opened later is still showing above this one
};

class Modal {
 public:
  explicit Modal(Id id) : id_(id) {}
  // Where the dialog sits in the bounds: its anchor point on the bounds' anchor point,
  // then moved by `offset` (kept inside the bounds). Default: centred.
  Modal& anchor(Align2 align, Vec2 offset) {
    align_ = align;
    offset_ = offset;
    return *this;
  }
  // The rectangle the dialog stays in (default: the screen).
  Modal& constrain_to(Rect bounds) {
    bounds_ = bounds;
    return *this;
  }
  // Painted over the screen beneath the dialog; transparent paints nothing.
  Modal& backdrop_color(Color32 colour) {
    backdrop_ = colour;
    return *this;
  }
  // The frame around the contents (default: the style's window frame); Frame::none()
  // for a dialog that draws its own surface.
  Modal& frame(Frame frame) {
    frame_ = frame;
    return *this;
  }
  Modal& kind(UiKind kind) {
    kind_ = kind;
    return *this;
  }

  Id id() const { return id_; }
  // The layer of the backdrop (the dialog's own layer is the area's: foreground, id).
  LayerId backdrop_layer() const { return {Order::foreground, id_.with("modal-backdrop")}; }

  ModalResponse show(Context& ctx, const std::function<void(Ui&)>& add) const;

 private:
  Id id_;
  Align2 align_ = Align2::center_center();
  Vec2 offset_;
  std::optional<Rect> bounds_;
  Color32 backdrop_ = Color32::transparent();
  std::optional<Frame> frame_;
  UiKind kind_ = UiKind::area;
};

}  // namespace ui
