#include <X11/Xlib.h>
#include <benchmark/benchmark.h>

#include <vector>

#include "ostrel/hosting/native_child_window.h"
#include "testing/virtual_display.h"
#include "x11core/xlib_threads.h"

namespace {

// One 1920 x 1080 frame handed to the plug-in editor's child window: the copy into the
// window's frame and the image put to the X server (Xvfb), with its round trip.
void BM_ChildWindowPresent1920x1080(benchmark::State& state) {
  auto display = testing_support::VirtualDisplay::start(2048, 1200);
  if (!display) {
    state.SkipWithError(display.error().c_str());
    return;
  }
  x11core::init_xlib_threads();
  Display* x = XOpenDisplay(nullptr);
  const ::Window parent = XCreateSimpleWindow(x, DefaultRootWindow(x), 0, 0, 1920, 1080, 0, 0, 0);
  XMapWindow(x, parent);
  XSync(x, False);
  {
    auto window = ostrel::NativeChildWindow::create(parent, 1920, 1080, nullptr);
    if (!window) {
      state.SkipWithError(ostrel::to_string(window.error()).c_str());
    } else {
      std::vector<std::uint32_t> frame(1920 * 1080);
      for (std::size_t i = 0; i < frame.size(); ++i)
        frame[i] = 0xFF000000u | (i * 2654435761u >> 8);
      for (auto _ : state) {
        if (!window->present(frame)) state.SkipWithError("present failed");
      }
      state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * 1920 * 1080);
    }
  }
  XCloseDisplay(x);
}
BENCHMARK(BM_ChildWindowPresent1920x1080)->Unit(benchmark::kMillisecond);

}  // namespace
