/*
 * Builds the demo's widgets from top to bottom in one central panel and records each rectangle as
 * it is laid out, so that callers can find the widgets afterwards. Clicks and edits go straight
 * into the caller's state.
 */
#include "ui_gl/demo_window.h"

#include <fmt/format.h>

#include "ui/containers.h"
#include "ui/text_edit.h"
#include "ui/widgets.h"

namespace ui::gl {

DemoLayout demo_ui(Ui& root, DemoState& state) {
  DemoLayout out;
  central_panel(root.ctx(), [&](Ui& ui) {
    out.latin_label = label(ui, kDemoLatinLabel).rect;
    out.chinese_label = label(ui, kDemoChineseLabel).rect;
    Response b = button(ui, fmt::format("Button ({})", state.clicks));
    // The caption was formatted before this, so a new count shows from the next pass on.
    if (b.clicked()) ++state.clicks;
    out.button = b.rect;
    out.field = text_edit_singleline(ui, state.field_text, 260.0f).rect;
    out.checkbox = checkbox(ui, state.loop, "Loop playback").rect;
    const Rect line = ui.allocate_space({300.0f, 12.0f});
    const float y = line.center().y;
    ui.painter().dashed_line(std::vector<Vec2>{{line.min.x, y}, {line.max.x, y}},
                             Stroke{2.0f, ui.visuals().widgets.inactive.fg_stroke.color}, kDemoDash,
                             kDemoGap);
    out.dashed_line = line;
    label(ui, "日本語のテキスト · 한국어 텍스트 · Deutsch, Français, Español, Português");
  });
  return out;
}

}  // namespace ui::gl
