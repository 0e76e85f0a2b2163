#include "ostrel/shell/title_bar.h"

#include "ostrel/primitives/surface.h"
#include "ui/containers.h"
#include "ui/context.h"
#include "ui/painter.h"
#include "ui/ui.h"

namespace ostrel {

bool title_bar_frame(ui::Context& ctx, ui::Color32 surface, ui::Color32 border,
                     const std::function<bool(ui::Ui&)>& content) {
  ui::Frame frame;
  frame.fill = surface;
  frame.inner_margin = {14.0f, 12.0f, 9.0f, 9.0f};
  bool answer = false;
  const ui::Response strip = ui::Panel(ui::PanelSide::top, ui::Id::from("orvath-window-titlebar"))
                                 .exact_size(kTitleBarHeight)
                                 .frame(frame)
                                 .show(ctx, [&](ui::Ui& ui) {
                                   if (content) answer = content(ui);
                                 });
  const ui::Painter painter(ctx, ui::LayerId::background(), ctx.screen_rect());
  // A bright line reads on a light surface only when it is strong; on a dark one a
  // trace is enough.
  const std::uint8_t alpha = surface.r < 128 ? 14 : 110;
  paint_inset_highlight(painter, strip.rect, ui::CornerRadius{},
                        ui::Color32::from_rgba_premultiplied(alpha, alpha, alpha, alpha));
  const ui::Rect r = strip.rect;
  painter.rect_filled({{r.min.x, r.max.y - 1.0f}, r.max}, ui::CornerRadius{}, border);
  return answer;
}

}  // namespace ostrel
