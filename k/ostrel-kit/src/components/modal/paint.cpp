// The modal's footer band and its measurement.

#include <algorithm>

#include "dialogs/surface/dialog_parts.h"
#include "ostrel/components/modal.h"
#include "ostrel/theme/theme.h"
#include "ui/ui.h"

namespace ostrel {

void paint_modal_footer(ui::Ui& ui, const ModalFooter& footer,
                        const std::function<void(ui::Ui&)>& row) {
  detail::FooterBand band;
  band.width = footer.width;
  band.row_width = footer.content_width;
  band.spacing = footer.item_spacing;
  band.height_id = footer.footer_id;
  band.stored = footer.footer_height;
  // The first measurement replaces the assumed height even when it matches.
  band.store_first = true;
  band.min_height = 54.0f;
  band.margin = {20.0f, 20.0f, 12.0f, 12.0f};
  band.fill = footer.fill;
  band.rule = footer.separator;
  // Closes the dialog's rounded bottom (square under square window corners).
  band.bottom_radius = rounded_radius(ui, 12.0f);
  detail::footer_band(ui, band, row);
}

}  // namespace ostrel
