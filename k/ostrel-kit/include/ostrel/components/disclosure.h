#pragma once
// The kit's collapsible section: a full-width clickable header (chevron, optional icon,
// title, optional right-aligned summary) and a body drawn only while it is open. The
// open state lives in the toolkit's per-id memory, written only once the user has
// toggled the section or it differs from the caller's default, so an untouched section
// keeps following `default_open`. Plain (indented body) or framed (a card with a
// separator between header and body).
//
//   Disclosure{.title = "Technical Details", .id = "tech", .icon = Icon::FileCode}
//       .show(ui, [&](ui::Ui& body) { ... });
//
// [ui thread] Built and shown every frame.

#include <functional>
#include <optional>
#include <string_view>

#include "ostrel/primitives/icon.h"
#include "ui/geometry.h"
#include "ui/response.h"

namespace ui {
class Painter;
class Ui;
}  // namespace ui

namespace ostrel {

struct DisclosureResponse {
  ui::Response header;
  bool body_shown = false;
};

struct Disclosure {
  std::optional<std::string_view> summary;
  std::string_view title;
  std::string_view id;  // salt under the parent region's id
  Icon icon = Icon::None;
  bool default_open = false;
  bool framed = false;

  // The body callable runs at most once, only while the section is open.
  DisclosureResponse show(ui::Ui& ui, const std::function<void(ui::Ui&)>& body) const;
};

// The chevron: pointing right at progress 0, down at 1, a 1.5-point open polyline.
void paint_chevron(const ui::Painter& painter, ui::Vec2 centre, float progress, ui::Color32 colour);

}  // namespace ostrel
