// Per-control costs paid by every kit control in every frame: resolving the theme,
// the shell's per-frame install that finds nothing changed, and one value transition.

#include <benchmark/benchmark.h>

#include "ostrel/animation/transition.h"
#include "ostrel/theme/theme.h"
#include "ui/harness.h"
#include "ui/ui.h"

namespace {

using ostrel::Accent;
using ostrel::Theme;
using ostrel::ThemeMode;
using ostrel::ThemeSettings;

Theme dark_theme(ui::Context& ctx) {
  return Theme::from_settings(ctx, ThemeSettings{true, false, ThemeMode::Dark, Accent::Teal});
}

// The timed loop sits inside a single step because the lookup needs a live Ui. Timing starts and
// stops with the loop, so the frame around it is not counted.
void BM_ThemeForUiInstalled(benchmark::State& state) {
  ui::Harness h;
  dark_theme(h.ctx()).install(h.ctx(), false);
  h.step([&](ui::Ui& ui) {
    for (auto _ : state) benchmark::DoNotOptimize(Theme::for_ui(ui));
  });
}
BENCHMARK(BM_ThemeForUiInstalled);

// Looks the theme up from a cell nested in a scope, a row and a column. The scope's Amber accent
// differs from the installed Teal, so the two themes are not equal.
void BM_ThemeForUiScopedThreeDeep(benchmark::State& state) {
  ui::Harness h;
  const Theme theme = dark_theme(h.ctx());
  theme.install(h.ctx(), false);
  h.step([&](ui::Ui& ui) {
    ostrel::with_scoped_theme(ui, theme.with_accent(Accent::Amber), [&](ui::Ui& scoped) {
      scoped.horizontal([&](ui::Ui& row) {
        row.vertical([&](ui::Ui& cell) {
          for (auto _ : state) benchmark::DoNotOptimize(Theme::for_ui(cell));
        });
      });
    });
  });
}
BENCHMARK(BM_ThemeForUiScopedThreeDeep);

void BM_ThemeInstallUnchanged(benchmark::State& state) {
  ui::Harness h;
  const Theme theme = dark_theme(h.ctx());
  // This first install stays outside the loop, so each timed call passes a theme that is already
  // in place.
  theme.install(h.ctx(), false);
  for (auto _ : state) theme.install(h.ctx(), false);
}
BENCHMARK(BM_ThemeInstallUnchanged);

// Both steps must use the same id: the first records 0.0 under it, so the second, aiming at 1.0,
// has a change to animate. The timed calls all fall within that second step, with no frame
// boundary between them.
void BM_AnimateValue(benchmark::State& state) {
  ui::Harness h;
  const ui::Id id = ui::Id::from("control");
  h.step([&](ui::Ui& ui) {
    ostrel::animate_value(ui.ctx(), id, 0.0f, 0.16f, ostrel::Easing::EaseOutCubic, false, true);
  });
  h.step([&](ui::Ui& ui) {
    // A running transition: one record read, evaluated and written back per call.
    ostrel::animate_value(ui.ctx(), id, 1.0f, 0.16f, ostrel::Easing::EaseOutCubic, false, true);
    for (auto _ : state) {
      benchmark::DoNotOptimize(ostrel::animate_value(ui.ctx(), id, 1.0f, 0.16f,
                                                     ostrel::Easing::EaseOutCubic, false, true));
    }
  });
}
BENCHMARK(BM_AnimateValue);

}  // namespace
