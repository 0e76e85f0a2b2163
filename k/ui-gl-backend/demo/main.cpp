// Opens the demo window and runs it until it is closed.

#include <cstdio>
#include <memory>

#include "ui/context.h"
#include "ui/text_engine.h"
#include "ui_gl/demo_window.h"
#include "ui_gl/sdl_window.h"

int main() {
  auto window = ui::gl::SdlWindow::open({"ui demo", 1080, 680});
  if (!window) {
    std::fprintf(stderr, "%s\n", std::string(ui::gl::error_text(window.error())).c_str());
    return 1;
  }
  ui::Context ctx;
  ctx.set_text_layouter(std::make_shared<ui::TextEngine>());
  ui::gl::DemoState state;
  // Zero lets the first frame appear without waiting for an event.
  double wait = 0.0;
  while (!(*window)->close_requested()) {
    (*window)->wait_events(wait);
    ui::FrameOutput out =
        ctx.run((*window)->take_input(), [&](ui::Ui& ui) { ui::gl::demo_ui(ui, state); });
    (*window)->present(out);
    // Each frame says how long the next wait may last; an event ends that wait sooner, so an idle
    // window redraws no more often than it asks to.
    wait = out.platform.repaint_after;
  }
  return 0;
}
