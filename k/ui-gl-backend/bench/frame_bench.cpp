#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

#include "testing/virtual_display.h"
#include "ui/context.h"
#include "ui/text_engine.h"
#include "ui_gl/demo_window.h"
#include "ui_gl/sdl_window.h"

namespace {

// One full frame of the 1080x680 demo window: input, build, tessellation and drawing
// through the OpenGL renderer (Mesa's software rasteriser under Xvfb), with the swap.
void BM_DemoWindowFrame(benchmark::State& state) {
  auto display = testing_support::VirtualDisplay::start(1280, 800);
  if (!display) {
    state.SkipWithError(display.error().c_str());
    return;
  }
  auto window = ui::gl::SdlWindow::open({"bench", 1080, 680, false, false, true});
  if (!window) {
    state.SkipWithError(std::string(ui::gl::error_text(window.error())).c_str());
    return;
  }
  ui::Context ctx;
  ctx.set_text_layouter(std::make_shared<ui::TextEngine>());
  ui::gl::DemoState demo;
  auto frame = [&] {
    (*window)->wait_events(0.0);
    ui::FrameOutput out =
        ctx.run((*window)->take_input(), [&](ui::Ui& ui) { ui::gl::demo_ui(ui, demo); });
    (*window)->present(out);
  };
  frame();
  for (auto _ : state) frame();
}
BENCHMARK(BM_DemoWindowFrame)->Unit(benchmark::kMillisecond);

}  // namespace
