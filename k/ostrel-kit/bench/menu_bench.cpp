// One pass of an open 60-row popup menu with the kit's fonts: the menu body (navigation
// record, alignment, keys), 60 menu item rows with icons, check marks and shortcut hints,
// separators every ten rows, painted and tessellated.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "ostrel/components/list_rows.h"
#include "ostrel/components/menu_item.h"
#include "ostrel/fonts/fonts.h"
#include "ostrel/menu/behavior_keyboard.h"
#include "ostrel/menu/menu_style.h"
#include "ostrel/theme/theme.h"
#include "ui/context.h"
#include "ui/menu.h"
#include "ui/text_engine.h"
#include "ui/ui.h"
#include "ui/widgets.h"

namespace {

using namespace ostrel;

// Times whole frames of an open menu. The benchmark builds its rows once, then runs one closure
// per frame that installs the theme and passes the UI closure to the context. That UI closure
// writes the opener's id into a shared variable, which is needed to open the popup, so one frame
// must run before the popup can be opened and the timing can start.
constexpr int kRows = 60;

std::vector<MenuItem> menu_rows() {
  std::vector<MenuItem> rows;
  for (int i = 0; i < kRows; ++i) {
    MenuItem item = menu_item_label("Menu command number " + std::to_string(i));
    // Values run from 50 (row 0) to 89 (row 39), then wrap: row 42 gets 52.
    if (i % 3 == 0) item.icon = static_cast<Icon>(50 + i % 40);
    if (i % 4 == 0)
      item.shortcut =
          ui::KeyboardShortcut{ui::Modifiers::command_only(), static_cast<ui::Key>(16 + i % 26)};
    item.checked = i % 7 == 0;
    // Disables rows 5, 16, 27, 38 and 49.
    item.enabled = i % 11 != 5;
    rows.push_back(std::move(item));
  }
  return rows;
}

void BM_PassOfA60RowMenu(benchmark::State& state) {
  ui::ContextOptions options;
  options.max_passes = 1;
  ui::Context ctx(options);
  ctx.set_text_layouter(std::make_shared<ui::TextEngine>());
  register_fonts(ctx);
  ThemeSettings settings;
  settings.mode = ThemeMode::Dark;
  const std::vector<MenuItem> rows = menu_rows();
  ui::Id heading;
  auto build = [&](ui::Ui& ui) {
    const ui::Response opener = ui::button(ui, "Menu");
    heading = opener.id;
    ui::menu_popup(ui, menu_popup_config(ui), opener, [&](ui::Ui& m) {
      const MenuContext context{opener.id, menu_popup_id(opener.id), ui::Id::null(),
                                ui::Id::null()};
      menu_popup_body(m, Theme::for_ui(m), context, [&](ui::Ui& r) {
        for (int i = 0; i < kRows; ++i) {
          // Separators precede rows 10, 20, 30, 40 and 50, so none sits above the first row.
          if (i > 0 && i % 10 == 0) menu_separator(r);
          rows[i].show(r);
        }
      });
    });
  };
  auto frame = [&] {
    // Runs inside the closure, so each timed iteration includes the theme install.
    Theme::from_settings(ctx, settings).install(ctx, false);
    ui::RawInput input;
    input.screen_rect = ui::Rect::from_min_size({0, 0}, {1280, 2400});
    return ctx.run(std::move(input), build);
  };
  // Shows the button with its popup not yet opened, only to fill in `heading` for the next line.
  frame();
  ctx.open_popup(menu_popup_id(heading));
  for (int i = 0; i < 3; ++i) frame();  // measured, aligned, glyphs cached
  std::size_t vertices = 0;
  for (auto _ : state) {
    const ui::FrameOutput out = frame();
    // Reset each iteration so the counter reports the last frame's vertices, not a sum over the
    // run.
    vertices = 0;
    for (const auto& p : out.primitives)
      if (const auto* mesh = std::get_if<ui::Mesh>(&p.primitive)) vertices += mesh->vertices.size();
    benchmark::DoNotOptimize(vertices);
  }
  state.counters["vertices"] = static_cast<double>(vertices);
}
BENCHMARK(BM_PassOfA60RowMenu)->Unit(benchmark::kMicrosecond);

}  // namespace
