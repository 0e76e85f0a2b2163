#include "ui_gl/sdl_window.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <utility>

#include "sdl_cursors.h"
#include "sdl_input.h"
#include "ui_gl/gl_renderer.h"

namespace ui::gl {

std::string_view error_text(WindowError e) {
  switch (e) {
    case WindowError::video_unavailable:
      return "the video subsystem could not be started";
    case WindowError::window_failed:
      return "the window could not be created";
    case WindowError::context_failed:
      return "no OpenGL 3.3 context could be created";
    case WindowError::renderer_failed:
      return "the OpenGL renderer could not be set up";
  }
  return "unknown window error";
}

namespace {

// Only links a browser should open: no local files or programs by way of a link text.
bool is_web_link(std::string_view url) {
  return url.starts_with("https://") || url.starts_with("http://") || url.starts_with("mailto:");
}

// The work area of the display holding the point, else of the first display; none
// when SDL knows no display.
std::optional<WorkArea> work_area_at(std::optional<int> x, std::optional<int> y) {
  const int displays = SDL_GetNumVideoDisplays();
  if (displays < 1) return std::nullopt;
  int index = 0;
  if (x && y) {
    const SDL_Point p{*x, *y};
    for (int i = 0; i < displays; ++i) {
      SDL_Rect bounds;
      if (SDL_GetDisplayBounds(i, &bounds) == 0 && SDL_PointInRect(&p, &bounds)) {
        index = i;
        break;
      }
    }
  }
  SDL_Rect r;
  if (SDL_GetDisplayUsableBounds(index, &r) != 0 && SDL_GetDisplayBounds(index, &r) != 0)
    return std::nullopt;
  return WorkArea{r.x, r.y, r.w, r.h};
}

}  // namespace

WindowPlacement fit_to_work_area(const WindowOptions& o, const WorkArea& area) {
  WindowPlacement p{0, 0, std::max(1, o.width), std::max(1, o.height), o.min_width, o.min_height};
  if (area.width <= 0 || area.height <= 0) {
    p.x = o.x.value_or(0);
    p.y = o.y.value_or(0);
    return p;
  }
  p.min_width = std::min(p.min_width, area.width);
  p.min_height = std::min(p.min_height, area.height);
  p.width = std::clamp(p.width, std::max(p.min_width, 1), area.width);
  p.height = std::clamp(p.height, std::max(p.min_height, 1), area.height);
  // The top-left corner, and with it the window's own title bar, stays inside as well
  // as the rest of the window.
  const auto place = [](std::optional<int> at, int start, int room, int size) {
    return at ? std::clamp(*at, start, start + room - size) : start + (room - size) / 2;
  };
  p.x = place(o.x, area.x, area.width, p.width);
  p.y = place(o.y, area.y, area.height, p.height);
  return p;
}

struct SdlWindow::Impl {
  SDL_Window* window = nullptr;
  SDL_GLContext gl = nullptr;
  std::unique_ptr<GlRenderer> renderer;
  SdlInputTranslator translator{[] {
    char* t = SDL_GetClipboardText();
    std::string s = t ? t : "";
    SDL_free(t);
    return s;
  }};
  RawInput pending;
  bool close = false;
  bool audio_output_removed = false;
  SDL_Surface* icon = nullptr;
  Color32 clear = Color32::black();
  bool text_input_on = false;
  std::array<SDL_Cursor*, kCursorIconCount> cursors{};  // made on first use
  std::optional<CursorIcon> shown_cursor;
  Uint64 start = 0;
  // The last frame's drag and resize zones, which the system's hit test reads.
  WindowZones zones;
  bool hit_test_on = false;

  // Called by SDL on a press (X11) with the point in window coordinates, which are
  // the toolkit's points here; answers from the last frame's zones.
  static SDL_HitTestResult hit_test(SDL_Window* w, const SDL_Point* p, void* data) {
    Impl& m = *static_cast<Impl*>(data);
    int width = 0, height = 0;
    SDL_GetWindowSize(w, &width, &height);
    WindowZones zones = m.zones;
    const Uint32 flags = SDL_GetWindowFlags(w);
    if ((flags & (SDL_WINDOW_MAXIMIZED | SDL_WINDOW_FULLSCREEN)) != 0) zones.resize_edges = false;
    const WindowHitAnswer a =
        window_hit(zones, {static_cast<float>(p->x), static_cast<float>(p->y)},
                   {static_cast<float>(width), static_cast<float>(height)});
    switch (a.hit) {
      case WindowHit::normal:
        return SDL_HITTEST_NORMAL;
      case WindowHit::drag:
        return SDL_HITTEST_DRAGGABLE;
      case WindowHit::resize:
        break;
    }
    switch (a.edge) {
      case ResizeEdge::north:
        return SDL_HITTEST_RESIZE_TOP;
      case ResizeEdge::south:
        return SDL_HITTEST_RESIZE_BOTTOM;
      case ResizeEdge::east:
        return SDL_HITTEST_RESIZE_RIGHT;
      case ResizeEdge::west:
        return SDL_HITTEST_RESIZE_LEFT;
      case ResizeEdge::north_east:
        return SDL_HITTEST_RESIZE_TOPRIGHT;
      case ResizeEdge::south_east:
        return SDL_HITTEST_RESIZE_BOTTOMRIGHT;
      case ResizeEdge::north_west:
        return SDL_HITTEST_RESIZE_TOPLEFT;
      case ResizeEdge::south_west:
        return SDL_HITTEST_RESIZE_BOTTOMLEFT;
    }
    return SDL_HITTEST_NORMAL;
  }

  ~Impl() {
    renderer.reset();
    for (SDL_Cursor* c : cursors)
      if (c) SDL_FreeCursor(c);
    if (gl) SDL_GL_DeleteContext(gl);
    if (window) SDL_DestroyWindow(window);
    if (icon) SDL_FreeSurface(icon);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    // The last subsystem gone: let SDL release what it holds process-wide (its D-Bus
    // connection among others).
    if (SDL_WasInit(SDL_INIT_EVERYTHING) == 0) SDL_Quit();
  }

  void handle(const SDL_Event& e) {
    if (e.type == SDL_QUIT ||
        (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_CLOSE)) {
      close = true;
      return;
    }
    if (e.type == SDL_AUDIODEVICEREMOVED && e.adevice.iscapture == 0) {
      audio_output_removed = true;
      return;
    }
    if (e.type == wake_event()) return;  // only ends the wait
    translator.translate(e, pending);
  }

  void carry_out(const PlatformOutput& out) {
    zones = out.window_zones;
    const bool wants_hit_test = zones.resize_edges || !zones.drag.empty();
    if (wants_hit_test != hit_test_on)
      hit_test_on =
          SDL_SetWindowHitTest(window, wants_hit_test ? &Impl::hit_test : nullptr, this) == 0 &&
          wants_hit_test;
    if (!shown_cursor || *shown_cursor != out.cursor_icon) {
      if (out.cursor_icon == CursorIcon::none) {
        SDL_ShowCursor(SDL_DISABLE);
      } else {
        const auto i = static_cast<std::size_t>(out.cursor_icon);
        if (i < cursors.size() && !cursors[i]) cursors[i] = create_sdl_cursor(out.cursor_icon);
        if (i < cursors.size() && cursors[i]) SDL_SetCursor(cursors[i]);
        SDL_ShowCursor(SDL_ENABLE);
      }
      shown_cursor = out.cursor_icon;
    }
    if (out.copied_text) SDL_SetClipboardText(out.copied_text->c_str());
    for (const OpenUrl& link : out.open_urls)
      if (is_web_link(link.url)) SDL_OpenURL(link.url.c_str());
    // The input method is on while a text field has focus, its candidates beside it.
    if (out.ime_rect) {
      if (!text_input_on) SDL_StartTextInput();
      text_input_on = true;
      SDL_Rect r{static_cast<int>(out.ime_rect->min.x), static_cast<int>(out.ime_rect->min.y),
                 std::max(1, static_cast<int>(out.ime_rect->width())),
                 std::max(1, static_cast<int>(out.ime_rect->height()))};
      SDL_SetTextInputRect(&r);
    } else if (text_input_on) {
      SDL_StopTextInput();
      text_input_on = false;
    }
    for (WindowCommand c : out.commands) {
      switch (c) {
        case WindowCommand::close:
          close = true;
          break;
        case WindowCommand::minimize:
          SDL_MinimizeWindow(window);
          break;
        case WindowCommand::maximize:
          SDL_MaximizeWindow(window);
          break;
        case WindowCommand::restore:
          SDL_RestoreWindow(window);
          break;
        case WindowCommand::focus:
          SDL_RaiseWindow(window);
          break;
        case WindowCommand::start_drag:
          break;  // the window manager moves SDL windows
      }
    }
  }

  void draw(const FrameOutput& frame) {
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(window, &w, &h);
    renderer->paint(frame, static_cast<std::uint32_t>(std::max(w, 0)),
                    static_cast<std::uint32_t>(std::max(h, 0)), clear);
  }

  static Uint32 wake_event() {
    static const Uint32 type = SDL_RegisterEvents(1);
    return type;
  }
};

SdlWindow::SdlWindow() : impl_(std::make_unique<Impl>()) {}
SdlWindow::~SdlWindow() = default;

std::expected<std::unique_ptr<SdlWindow>, WindowError> SdlWindow::open(const WindowOptions& o) {
  // The class must be known before SDL opens the display.
  // SDL reads the class from the environment only, when the video subsystem starts;
  // a value the user set is kept.
  if (!o.app_id.empty()) setenv("SDL_VIDEO_X11_WMCLASS", o.app_id.c_str(), 0);
  if (!o.video_driver.empty()) SDL_SetHint(SDL_HINT_VIDEODRIVER, o.video_driver.c_str());
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
    return std::unexpected(WindowError::video_unavailable);
  (void)Impl::wake_event();
  std::unique_ptr<SdlWindow> win(new SdlWindow());
  Impl& m = *win->impl_;
  m.start = SDL_GetPerformanceCounter();
  SDL_StopTextInput();  // SDL starts with text input on; fields turn it on
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
  SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
  Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_ALLOW_HIGHDPI;
  if (o.resizable) flags |= SDL_WINDOW_RESIZABLE;
  if (o.borderless) flags |= SDL_WINDOW_BORDERLESS;
  flags |= o.visible ? SDL_WINDOW_SHOWN : SDL_WINDOW_HIDDEN;
  if (o.maximized) flags |= SDL_WINDOW_MAXIMIZED;
  // A window larger than its screen, or placed off it, would hide its own title bar
  // and buttons; saved geometry from a larger screen is fitted the same way.
  const std::optional<WorkArea> area = work_area_at(o.x, o.y);
  const WindowPlacement place = fit_to_work_area(o, area.value_or(WorkArea{}));
  const bool positioned = area.has_value() || o.x || o.y;
  m.window = SDL_CreateWindow(o.title.c_str(), positioned ? place.x : SDL_WINDOWPOS_CENTERED,
                              positioned ? place.y : SDL_WINDOWPOS_CENTERED, place.width,
                              place.height, flags);
  if (!m.window) return std::unexpected(WindowError::window_failed);
  m.clear = o.clear;
  if (place.min_width > 0 || place.min_height > 0)
    SDL_SetWindowMinimumSize(m.window, std::max(1, place.min_width), std::max(1, place.min_height));
  if (o.icon && o.icon->width > 0 && o.icon->height > 0 &&
      o.icon->rgba.size() == static_cast<std::size_t>(o.icon->width) * o.icon->height * 4) {
    // The pixels stay ours; SDL copies them when it sets the icon.
    m.icon = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<std::uint8_t*>(o.icon->rgba.data()),
                                                o.icon->width, o.icon->height, 32,
                                                o.icon->width * 4, SDL_PIXELFORMAT_ABGR8888);
    if (m.icon) SDL_SetWindowIcon(m.window, m.icon);
  }
  m.gl = SDL_GL_CreateContext(m.window);
  if (!m.gl) return std::unexpected(WindowError::context_failed);
  SDL_GL_MakeCurrent(m.window, m.gl);
  SDL_GL_SetSwapInterval(o.vsync ? 1 : 0);
  auto r = GlRenderer::create();
  if (!r) return std::unexpected(WindowError::renderer_failed);
  m.renderer = std::move(*r);
  return win;
}

void SdlWindow::wait_events(double seconds) {
  int w = 0, h = 0;
  SDL_GetWindowSize(impl_->window, &w, &h);
  impl_->translator.set_window_size({static_cast<float>(w), static_cast<float>(h)});
  SDL_Event e;
  if (seconds > 0.0) {
    const int ms = std::isfinite(seconds) ? static_cast<int>(std::min(seconds * 1000.0, 1e6)) : -1;
    if (ms < 0 ? SDL_WaitEvent(&e) : SDL_WaitEventTimeout(&e, std::max(ms, 1))) impl_->handle(e);
  }
  while (SDL_PollEvent(&e)) impl_->handle(e);
}

RawInput SdlWindow::take_input() {
  Impl& m = *impl_;
  RawInput in = std::move(m.pending);
  m.pending = RawInput{};
  m.pending.focused = in.focused;
  m.pending.modifiers = in.modifiers;
  in.time = static_cast<double>(SDL_GetPerformanceCounter() - m.start) /
            static_cast<double>(SDL_GetPerformanceFrequency());
  int w = 0, h = 0, dw = 0, dh = 0;
  SDL_GetWindowSize(m.window, &w, &h);
  SDL_GL_GetDrawableSize(m.window, &dw, &dh);
  in.screen_rect = Rect{{0.0f, 0.0f}, {static_cast<float>(w), static_cast<float>(h)}};
  in.pixels_per_point = w > 0 ? static_cast<float>(dw) / static_cast<float>(w) : 1.0f;
  return in;
}

void SdlWindow::present(const FrameOutput& frame) {
  impl_->draw(frame);
  impl_->carry_out(frame.platform);
  SDL_GL_SwapWindow(impl_->window);
}

ColorImage SdlWindow::render_to_image(const FrameOutput& frame) {
  impl_->draw(frame);
  impl_->carry_out(frame.platform);
  return impl_->renderer->read_pixels(width_px(), height_px());
}

bool SdlWindow::close_requested() const {
  return impl_->close;
}

void SdlWindow::cancel_close() {
  impl_->close = false;
}

void SdlWindow::set_title(const std::string& title) {
  SDL_SetWindowTitle(impl_->window, title.c_str());
  // On X11, SDL writes the title through the C locale: WM_NAME comes out as raw UTF-8
  // bytes typed Latin-1 and _NET_WM_NAME loses whatever follows a character outside
  // it (the unsaved bullet). Both are written again from the UTF-8 text, through the
  // window SDL made.
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(impl_->window, &info) || info.subsystem != SDL_SYSWM_X11) return;
  Display* display = info.info.x11.display;
  const Window xwindow = info.info.x11.window;
  const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
  const Atom net_wm_name = XInternAtom(display, "_NET_WM_NAME", False);
  XChangeProperty(display, xwindow, net_wm_name, utf8, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(title.data()),
                  static_cast<int>(title.size()));
  // Latin-1 when the text fits it, else compound text, as the ICCCM asks.
  char* list[] = {const_cast<char*>(title.c_str())};
  XTextProperty name{};
  if (Xutf8TextListToTextProperty(display, list, 1, XStdICCTextStyle, &name) >= Success) {
    XSetWMName(display, xwindow, &name);
    XFree(name.value);
  }
  XFlush(display);
}

WindowGeometry SdlWindow::geometry() const {
  WindowGeometry g;
  SDL_GetWindowPosition(impl_->window, &g.x, &g.y);
  SDL_GetWindowSize(impl_->window, &g.width, &g.height);
  g.maximized = (SDL_GetWindowFlags(impl_->window) & SDL_WINDOW_MAXIMIZED) != 0;
  return g;
}

bool SdlWindow::take_audio_output_removed() {
  return std::exchange(impl_->audio_output_removed, false);
}

void SdlWindow::wake() {
  if (SDL_WasInit(SDL_INIT_VIDEO) == 0) return;
  SDL_Event e{};
  e.type = Impl::wake_event();
  SDL_PushEvent(&e);
}

std::uint32_t SdlWindow::width_px() const {
  int w = 0, h = 0;
  SDL_GL_GetDrawableSize(impl_->window, &w, &h);
  return static_cast<std::uint32_t>(std::max(w, 0));
}

std::uint32_t SdlWindow::height_px() const {
  int w = 0, h = 0;
  SDL_GL_GetDrawableSize(impl_->window, &w, &h);
  return static_cast<std::uint32_t>(std::max(h, 0));
}

}  // namespace ui::gl
