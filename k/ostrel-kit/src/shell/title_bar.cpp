#include "ostrel/shell/title_bar.h"

#include <algorithm>

#include "ostrel/primitives/surface.h"
#include "ostrel/theme/theme.h"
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

TitleBarReport show_window_title_bar(ui::Context& ctx, const WindowTitleBar& spec,
                                     ui::Color32 surface, ui::Color32 border,
                                     const std::function<bool(ui::Ui&, ui::Rect)>& content) {
  TitleBarReport report;
  title_bar_frame(ctx, surface, border, [&](ui::Ui& bar) {
    // The row inside the frame's margins, 26 points high (the panel's region reaches
    // further down until the panel is sized).
    const ui::Rect row{bar.max_rect().min,
                       {bar.max_rect().max.x, bar.max_rect().min.y + kTitleBarHeight - 18.0f}};
    if (spec.chrome) {
      std::function<void()> host_drag;
      if (spec.host != nullptr) host_drag = [host = spec.host] { host->begin_drag(); };
      title_drag_region(bar, row, TitleDragMode::MovesWindow, spec.maximized, host_drag);
    }
    const bool controls = spec.chrome && spec.controls;
    const float reserve = controls || (!spec.chrome && spec.keep_controls_room)
                              ? spec.controls_gap + kWindowControlsWidth
                              : 0.0f;
    const ui::Rect room{row.min, {std::max(row.max.x - reserve, row.min.x), row.max.y}};
    if (content) report.content = content(bar, room);
    if (controls) {
      const ui::Rect area{{row.max.x - kWindowControlsWidth, row.min.y}, row.max};
      ui::Ui right =
          bar.child(area, ui::Layout::left_to_right(ui::Align::center), "window-controls");
      const std::optional<WindowControlKind> used = window_control_used(
          right, Theme::for_ui(right), spec.maximized, spec.window_active, spec.labels);
      report.control_used = used.has_value();
      report.close = used == WindowControlKind::Close;
    }
    bar.allocate_space({row.width(), row.height()});
    return report.content;
  });
  return report;
}

}  // namespace ostrel
