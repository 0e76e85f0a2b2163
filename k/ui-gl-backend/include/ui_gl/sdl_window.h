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
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

// Straight (not premultiplied) RGBA pixels, top row first.
struct WindowIcon {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;  // width x height x 4
};

// Where the window is and how large, in points; x and y as the window manager
// reports them.
struct WindowGeometry {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  bool maximized = false;
  friend bool operator==(const WindowGeometry&, const WindowGeometry&) = default;
};

struct WindowOptions {
  std::string title = "window";
  int width = 1080;  // points
  int height = 680;
  int min_width = 0;  // 0: no minimum
  int min_height = 0;
  // The window is fitted into the work area of the display it opens on (see
  // fit_to_work_area), whatever these ask for.
  std::optional<int> x = {};  // none: centred
  std::optional<int> y = {};
  bool maximized = false;
  // The X11 class (WM_CLASS) the desktop groups the window by; empty: SDL's own.
  std::string app_id = {};
  // The SDL video driver to use ("x11"); empty: SDL's choice. $SDL_VIDEODRIVER wins.
  std::string video_driver = {};
  std::optional<WindowIcon> icon = {};
  Color32 clear = Color32::black();  // premultiplied
  bool vsync = true;
  bool resizable = true;
  bool visible = true;
  // No system title bar or frame: the frame's window zones (platform output) move
  // and size the window through the system's hit test.
  bool borderless = false;
};

// The part of a display that windows may use (without panels and docks), in points.
struct WorkArea {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

// Where a window opens and how large it may get, once fitted to a work area.
struct WindowPlacement {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  int min_width = 0;
  int min_height = 0;
  friend bool operator==(const WindowPlacement&, const WindowPlacement&) = default;
};

// Fits the options' size, minimum and position into `area`: the size and the minimum
// are clamped to the area (a display smaller than the minimum wins over it), a given
// position is moved so the whole window lies inside, and no position centres the
// window in the area. An empty area leaves the options as they are.
WindowPlacement fit_to_work_area(const WindowOptions& options, const WorkArea& area);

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
  // Takes the close request back: the window stays open (an application that asks
  // the user first).
  void cancel_close();
  void set_title(const std::string& title);
  WindowGeometry geometry() const;
  // Whether an audio output device went away since the last call (SDL reports it
  // only through the event queue this window reads).
  bool take_audio_output_removed();
  // Ends a wait_events of the window's thread from any thread. [any thread]
  static void wake();
  std::uint32_t width_px() const;
  std::uint32_t height_px() const;

  struct Impl;

 private:
  SdlWindow();
  std::unique_ptr<Impl> impl_;
};

}  // namespace ui::gl
