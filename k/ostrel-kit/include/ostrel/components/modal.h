#pragma once
// The kit's modal: one dialog in the middle of the workspace over a dimming scrim, with
// a header band (badge, title, subtitle, close button), a scrolling body and an
// optional footer band, an enter motion, and the dismissal rules (Escape, a press and
// release on the scrim, the close button). Called every frame while the dialog is
// open; closing is the caller's business (it stops calling). Between frames only the
// toolkit's memory holds anything: the measured footer height, the scrim arming, the
// area's size and the enter clock, under ids derived from the ModalSpec's id.
//
// [ui thread]

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "ostrel/components/mark_tile.h"
#include "ostrel/primitives/icon.h"
#include "ui/geometry.h"
#include "ui/id.h"

namespace ui {
class Context;
class Ui;
}  // namespace ui

namespace ostrel {

struct ModalSpec {
  ui::Id id;
  std::string title;
  std::optional<std::string> subtitle;
  std::string close_label = "Close";      // callers pass the translated catalog text
  float max_width = 480.0f;               // requested width; NaN: as wide as may be
  std::optional<float> max_height;        // requested height limit; NaN: unlimited
  Icon icon = Icon::None;                 // the header badge's glyph
  std::optional<std::uint8_t> icon_tone;  // badge tone 0..4; none: no badge
  // A product's own art in place of the badge: given the badge's 34 x 34 square, it
  // paints all of it (no tile, no glyph). Only with a badge tone set.
  MarkPainter icon_painter;
  bool show_close_button = true;
  bool close_on_scrim = true;
  bool close_on_escape = true;
  // Shown before the workspace: no enter motion, and the measuring pass of the newly
  // shown dialog is run again at once so that nothing mis-sized is ever shown.
  bool present_immediately = false;

  ModalSpec(ui::Id id, std::string title) : id(id), title(std::move(title)) {}
  // The requested width, never below 200; a non-finite width changes nothing.
  ModalSpec& width(float w);
  // The requested height, never below 140; a non-finite height changes nothing.
  ModalSpec& height(float h);
};

struct ModalOutcome {
  ui::Rect rect;                 // the dialog's surface in this frame
  bool close_requested = false;  // Escape, the scrim or the close button asked to close
};

// Ids under the ModalSpec's id.
inline constexpr std::string_view kModalArea = "dialog";
inline constexpr std::string_view kModalBody = "modal-body";

// Presents the dialog for this frame. `footer` (optional) draws the footer row.
ModalOutcome show_modal(const ModalSpec& spec, ui::Context& ctx,
                        const std::function<void(ui::Ui&)>& body,
                        const std::function<void(ui::Ui&)>& footer = nullptr);

// The footer band of a modal (its rule, frame and row) and its measurement, kept under
// `footer_id` for the next frame's layout. Part of show_modal; exposed for dialogs
// that lay out a modal column of their own.
struct ModalFooter {
  float width = 0.0f;           // the dialog's width (the rule spans it)
  float content_width = 0.0f;   // the footer row's width
  ui::Vec2 item_spacing;        // restored inside the footer
  ui::Id footer_id;             // the modal's id with "footer-height"
  float footer_height = 54.0f;  // kept by an earlier frame, else 54
  ui::Color32 fill;
  ui::Color32 separator;
};
void paint_modal_footer(ui::Ui& ui, const ModalFooter& footer,
                        const std::function<void(ui::Ui&)>& row);

}  // namespace ostrel
