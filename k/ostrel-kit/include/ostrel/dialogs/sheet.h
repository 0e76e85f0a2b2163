#pragma once
// The kit's sheet: a modal dialog surface over the workspace with an optional header
// (badge or product mark, title, subtitle, close button), a scrolling body and an
// optional footer whose measured height sizes the body in the next pass. It enters
// with the dialogs' entrance motion, shakes while a shake runs for its id, and closes
// on its close control, on Escape once the entrance has settled and on a press and
// release outside it, as its SheetSpec allows. The product's dialogs are built on it.
//
// [ui thread] Called every frame while the sheet is open.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

#include "ostrel/components/modal_chrome.h"
#include "ostrel/dialogs/motion.h"
#include "ui/geometry.h"
#include "ui/id.h"

namespace ui {
class Context;
class Ui;
}  // namespace ui

namespace ostrel {

struct Theme;

struct SheetSpec {
  ui::Id id;
  std::optional<DialogHeader> header;  // none: no header band
  std::string close_label = "Close";   // the header's and the floating close button's
  float width = 520.0f;                // requested width
  std::optional<float> height;         // requested height; none: as tall as may be
  bool closable = true;                // a close control (the header's or a floating one)
  bool close_on_escape = true;
  bool close_on_outside_click = true;
  // The sheet takes its Escape from the input, so nothing beneath acts on it too.
  bool route_keyboard = true;
  // Shown before the workspace: no entrance motion, and the measuring pass is run
  // again at once.
  bool present_immediately = false;

  explicit SheetSpec(ui::Id id) : id(id) {}
  // The requested width, never below 240; a non-finite width changes nothing.
  SheetSpec& with_width(float w);
};

// The sheet of a kit dialog with a badge header: the title, the subtitle (empty: none),
// the badge's icon and tone, `close` as the close label of the header and the sheet,
// and the width kit_dialog_width gives for `width`.
SheetSpec headed_sheet(ui::Id id, std::string title, std::string subtitle, Icon icon,
                       BadgeTone tone, std::string_view close, float width);

using SheetBody = std::function<void(ui::Ui&, const DialogMotion&)>;
using SheetFooter = std::function<void(ui::Ui&)>;

struct SheetOutcome {
  ui::Rect rect;                 // the sheet's surface this pass
  bool close_requested = false;  // the close control
  bool dismissed = false;        // Escape or a click outside
  bool closing() const { return close_requested || dismissed; }
};

// Presents the sheet for this frame (the core of the typed form below).
SheetOutcome show_sheet(ui::Context& ctx, const SheetSpec& spec, const SheetBody& body,
                        const SheetFooter& footer = nullptr);

// The same, handing back what the body and footer routines returned this pass (none
// for a routine that did not run). `footer` may be nullptr for a sheet without one.
template <class B, class F = std::nullptr_t>
auto show_sheet_with(ui::Context& ctx, const SheetSpec& spec, B&& body, F&& footer = nullptr) {
  using BodyResult = std::invoke_result_t<B&, ui::Ui&, const DialogMotion&>;
  constexpr bool kFooter = !std::is_same_v<std::decay_t<F>, std::nullptr_t>;
  using FooterResult = decltype([] {
    if constexpr (kFooter)
      return std::invoke_result_t<F&, ui::Ui&>{};
    else
      return std::monostate{};
  }());
  struct Result {
    SheetOutcome outcome;
    std::optional<BodyResult> body;
    std::optional<FooterResult> footer;
  };
  Result out;
  SheetFooter footer_fn;
  if constexpr (kFooter) footer_fn = [&](ui::Ui& ui) { out.footer.emplace(footer(ui)); };
  out.outcome = show_sheet(
      ctx, spec, [&](ui::Ui& ui, const DialogMotion& m) { out.body.emplace(body(ui, m)); },
      footer_fn);
  return out;
}

// The sheet's header band: nothing without a header, (0, 22); with one, the band
// (margins 22, 22, 16, 14; top corners 12), its close button when closable and a
// 1-point rule in `border`: (band height + 1, 14).
HeaderExtent sheet_header(ui::Ui& ui, const std::optional<DialogHeader>& header, const Theme& theme,
                          float width, bool& close);

}  // namespace ostrel
