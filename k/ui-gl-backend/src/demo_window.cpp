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
    if (b.clicked()) ++state.clicks;
    out.button = b.rect;
    out.field = text_edit_singleline(ui, state.field_text, 260.0f).rect;
    label(ui, "日本語のテキスト · 한국어 텍스트 · Deutsch, Français, Español, Português");
  });
  return out;
}

}  // namespace ui::gl
