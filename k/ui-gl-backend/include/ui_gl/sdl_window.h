#pragma once
// A standalone window: SDL2 with an OpenGL 3.3 core context and the GL renderer. It
// turns SDL events into the toolkit's RawInput (keys, text, input-method preedit,
// wheel, clipboard, focus) and carries out a frame's platform output (cursor icon,
// clipboard, input-method rectangle, links, window commands). No SDL header here.
//
// [ui thread] The thread that opened the window (SDL's video thread).

#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <string_view>

#include "ui/input.h"
#include "ui/platform_output.h"

namespace ui::gl {

enum class WindowError : std::uint8_t {
  video_unavailable,  // SDL could not start its video subsystem (no display)
  window_failed,
  context_failed,  // no OpenGL 3.3 core context
  renderer_failed,
};
std::string_view error_text(WindowError e);

struct WindowOptions {
  std::string title = "window";
  int width = 1080;  // points
  int height = 680;
  bool vsync = true;
  bool resizable = true;
  bool visible = true;
};

class SdlWindow {
 public:
  static std::expected<std::unique_ptr<SdlWindow>, WindowError> open(const WindowOptions& options);
  ~SdlWindow();
  SdlWindow(const SdlWindow&) = delete;
  SdlWindow& operator=(const SdlWindow&) = delete;

  // Waits at most `seconds` (0: not at all) for the first event, then takes every
  // pending event into the next RawInput.
  void wait_events(double seconds);
  // The input of the next frame: everything translated since the last call, the time,
  // the window's size in points and its pixels per point.
  RawInput take_input();
  // Draws the frame, carries out its platform output and shows it.
  void present(const FrameOutput& frame);
  // Draws the frame without showing it, then reads the pixels back (a screenshot).
  ColorImage render_to_image(const FrameOutput& frame);
  // The window was asked to close (by the user or by a close command).
  bool close_requested() const;
  std::uint32_t width_px() const;
  std::uint32_t height_px() const;

  struct Impl;

 private:
  SdlWindow();
  std::unique_ptr<Impl> impl_;
};

}  // namespace ui::gl
