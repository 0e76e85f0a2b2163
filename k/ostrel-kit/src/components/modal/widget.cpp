// The kit's modal dialog: sizing, the enter motion, the surface pass and the column of
// header, body and footer.

#include <algorithm>
#include <cmath>

#include "dialogs/surface/dialog_parts.h"
#include "ostrel/components/modal.h"
#include "ostrel/components/modal_chrome.h"
#include "ostrel/dialogs/motion.h"
#include "ostrel/primitives/color.h"
#include "ostrel/primitives/surface.h"
#include "ostrel/state/keys.h"
#include "ostrel/state/kit_memory.h"
#include "ostrel/theme/theme.h"
#include "ui/containers.h"
#include "ui/ui.h"

namespace ostrel {

// A request below 200 is raised to 200, and one that is not finite keeps the width already set.
ModalSpec& ModalSpec::width(float w) {
  max_width = modal_width_request(max_width, w);
  return *this;
}

// The limit is optional, so a finite request also stands in for the missing current value. A
// request that is not finite is dropped here, since passing it on would turn an unset limit into a
// set one.
ModalSpec& ModalSpec::height(float h) {
  if (std::isfinite(h)) max_height = modal_second_size_request(max_height.value_or(h), h);
  return *this;
}

// Works out the sizes and the enter motion first, then describes the content as a layout callback,
// and hands that to the surface pass inside present_dialog, which runs it. The callbacks capture
// locals by reference, so they are valid only during this call. The result combines the shown
// rectangle with one close flag; the caller has to act on it, as nothing here stops the dialog
// from being shown again.
ModalOutcome show_modal(const ModalSpec& spec, ui::Context& ctx,
                        const std::function<void(ui::Ui&)>& body,
                        const std::function<void(ui::Ui&)>& footer) {
  const Theme theme = Theme::for_ctx(ctx);
  const ui::Rect bounds = modal_content_rect(ctx);
  const float aw = bounds.width();
  const float ah = bounds.height();
  // NaN requests read as "as large as may be".
  const float requested_w = std::isnan(spec.max_width) ? aw : spec.max_width;
  // The available width is the ceiling and 180 the floor, but the floor gives way in a small
  // window. With 1000 available, a request of 100 gives 180; with 150 available, the result is
  // 150.
  const float width = std::max(std::min(aw, requested_w), std::min(aw, 180.0f));
  float h = ah;
  if (spec.max_height) h = std::isnan(*spec.max_height) ? ah : std::min(ah, *spec.max_height);
  // The height follows the same pattern with a floor of 120. Without a limit in the spec it is the
  // full available height.
  const float height_limit = std::max(h, std::min(ah, 120.0f));
  const float content_width = std::max(width - 40.0f, 40.0f);

  const bool has_footer = static_cast<bool>(footer);
  const ui::Id footer_id = key_child(spec.id, keys::kFooterHeight);
  // The body is laid out before the footer, so its limit relies on the footer height stored
  // earlier. Until one has been stored, 54 is assumed; without a footer nothing is reserved.
  const float footer_height = has_footer ? state::read_or<float>(ctx, footer_id, 54.0f) : 0.0f;
  const ModalEnterMotion motion = modal_chrome_enter_motion(ctx, spec.id, spec.present_immediately);

  DialogHeader header;
  header.title = spec.title;
  header.subtitle = spec.subtitle.value_or(std::string());
  header.close_label = spec.close_label;
  header.closable = spec.show_close_button;
  header.icon = spec.icon;
  // Without a tone the header draws no badge, and then the custom painter set below is not shown
  // either.
  header.tone = spec.icon_tone.value_or(kNoBadge);
  if (spec.icon_painter) header.mark = MarkSpec{spec.icon_painter};
  header.title_color = theme.text;
  header.subtitle_color = theme.text_muted;

  bool close = false;
  auto layout = [&](ui::Ui& ui) {
    const ui::Vec2 spacing = ui.item_spacing();
    const ui::Color32 sep =
        theme.dark ? mix_colors(theme.border, theme.raised, 0.3f) : theme.border;
    detail::fixed_width_column(ui, width, 1e6f, [&](ui::Ui& column) {
      // Header, rule, body and footer must touch, so the vertical gap is zero here. The spacing
      // saved above is given back to the body and passed to the footer row.
      column.style_mut().spacing.item_spacing.y = 0.0f;
      const float hh = dialog_header_with_badge(column, header, theme, width, close).rect.height();
      // The 30 or 36 is the body frame's top and bottom margin, 16 + 14 with a footer and 16 + 20
      // without. A limit of 600 with a header of 63 and a footer of 54 leaves 600 - 63 - 30 - 54 -
      // 3 = 450. The floor of zero covers dialogs too low for any body.
      const float body_max =
          std::max(height_limit - hh - (has_footer ? 30.0f : 36.0f) - footer_height - 3.0f, 0.0f);
      detail::dialog_rule(column, width, sep);
      const ui::Frame body_frame{{20.0f, 20.0f, 16.0f, has_footer ? 14.0f : 20.0f}, {}, {}, {}, {}};
      body_frame.show(column, [&](ui::Ui& inner) {
        inner.style_mut().spacing.item_spacing = spacing;
        detail::fixed_width_column(inner, content_width, 1e6f, [&](ui::Ui& fixed) {
          ui::ScrollArea::vertical()
              .id_salt(kModalBody)
              .max_height(body_max)
              .show(fixed, [&](ui::Ui& content) {
                if (body) body(content);
              });
        });
      });
      if (has_footer) {
        ModalFooter f;
        f.width = width;
        f.content_width = content_width;
        f.item_spacing = spacing;
        f.footer_id = footer_id;
        f.footer_height = footer_height;
        f.fill = detail::footer_fill(theme);
        f.separator = sep;
        paint_modal_footer(column, f, footer);
      }
    });
  };

  detail::SurfacePass surface;
  surface.theme = theme;
  surface.height_limit = height_limit;
  surface.backdrop = motion.backdrop;
  surface.content = motion.content;
  surface.progress = motion.progress;
  surface.present_immediately = spec.present_immediately;
  surface.discard_reason = "measure startup dialog before presenting the workspace";

  detail::Presentation p;
  p.id = spec.id;
  p.area_id = key_child(spec.id, kModalArea);
  p.offset = {0.0f, motion.offset};
  p.close_on_escape = spec.close_on_escape;
  p.close_on_scrim = spec.close_on_scrim;
  const detail::Presented shown = detail::present_dialog(ctx, p, [&](ui::Ui& ui) {
    // The radius depends on the region, which exists only inside this callback, so it is filled in
    // just before the pass runs.
    surface.radius = static_cast<std::uint8_t>(rounded_radius(ui, 12.0f));
    return detail::dialog_surface_pass(ui, surface, layout);
  });
  // The header's button, Escape and a click on the scrim all end in the same flag, so the caller
  // cannot tell them apart.
  return {shown.rect, close || shown.escape || shown.scrim};
}

}  // namespace ostrel
