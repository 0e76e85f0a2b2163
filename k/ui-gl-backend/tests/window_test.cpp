// A real window under a virtual X server: the demo's widgets are drawn by the OpenGL
// renderer and read back from the framebuffer.

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <cstdlib>

#include "sdl_cursors.h"
#include "testing/temp_dir.h"
#include "testing/virtual_display.h"
#include "ui/context.h"
#include "ui/text_engine.h"
#include "ui/x11_cursor.h"
#include "ui_gl/demo_window.h"
#include "ui_gl/sdl_window.h"

// Xlib last: its macros (None, Bool, Status) would break the headers above.
#include <X11/Xlib.h>

namespace ui::gl {
namespace {

bool write_png(const std::string& path, const ColorImage& img) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
    return false;
  }
  png_init_io(png, f);
  png_set_IHDR(png, info, img.width, img.height, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (std::uint32_t y = 0; y < img.height; ++y)
    png_write_row(png, reinterpret_cast<png_const_bytep>(&img.pixels[std::size_t{y} * img.width]));
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return std::fclose(f) == 0;
}

// Pixels inside r (points) that differ clearly from `background`.
std::size_t ink_pixels(const ColorImage& img, Rect r, float ppp, Color32 background) {
  std::size_t n = 0;
  const auto x0 = static_cast<std::uint32_t>(std::max(0.0f, r.min.x * ppp));
  const auto y0 = static_cast<std::uint32_t>(std::max(0.0f, r.min.y * ppp));
  const auto x1 = std::min(img.width, static_cast<std::uint32_t>(std::max(0.0f, r.max.x * ppp)));
  const auto y1 = std::min(img.height, static_cast<std::uint32_t>(std::max(0.0f, r.max.y * ppp)));
  for (std::uint32_t y = y0; y < y1; ++y)
    for (std::uint32_t x = x0; x < x1; ++x) {
      const Color32 c = img.pixels[std::size_t{y} * img.width + x];
      const int d = std::abs(c.r - background.r) + std::abs(c.g - background.g) +
                    std::abs(c.b - background.b);
      n += d > 60;
    }
  return n;
}

// Mesa unloads its software driver when the context goes, after which the leak checker
// could no longer name the driver's own allocations: keep it loaded.
void keep_gl_driver_loaded() {
  dlopen("/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so", RTLD_NOW | RTLD_NODELETE);
}

TEST(Window, DemoRendersLatinAndChineseLabelsUnderXvfb) {
  keep_gl_driver_loaded();
  auto display = testing_support::VirtualDisplay::start(1280, 800);
  ASSERT_TRUE(display) << display.error();
  auto window = SdlWindow::open({"demo", 1080, 680, false, false, true});
  ASSERT_TRUE(window) << error_text(window.error());
  Context ctx;
  ctx.set_text_layouter(std::make_shared<TextEngine>());
  DemoState state;
  DemoLayout layout;
  ColorImage shot;
  float ppp = 1.0f;
  for (int frame = 0; frame < 3; ++frame) {
    (*window)->wait_events(0.0);
    FrameOutput out =
        ctx.run((*window)->take_input(), [&](Ui& ui) { layout = demo_ui(ui, state); });
    ppp = out.pixels_per_point;
    if (frame == 2)
      shot = (*window)->render_to_image(out);
    else
      (*window)->present(out);
  }
  ASSERT_EQ(shot.width, (*window)->width_px());
  ASSERT_GT(shot.height, 0u);
  testing_support::TempDir dir;
  EXPECT_TRUE(write_png((dir / "demo.png").string(), shot));
  if (const char* keep = std::getenv("UI_GL_SCREENSHOT")) write_png(keep, shot);

  const Color32 panel = ctx.style()->visuals.panel_fill;
  // The panel's empty lower part is background only: the measure of ink is sound.
  EXPECT_EQ(ink_pixels(shot, Rect{{20, 500}, {1000, 660}}, ppp, panel), 0u);
  struct Area {
    const char* what;
    Rect rect;
  };
  for (const Area& a :
       {Area{"Latin label", layout.latin_label}, Area{"Chinese label", layout.chinese_label},
        Area{"button", layout.button}, Area{"text field", layout.field},
        Area{"check box", layout.checkbox}, Area{"dashed line", layout.dashed_line}}) {
    ASSERT_TRUE(a.rect.is_positive()) << a.what;
    EXPECT_GT(ink_pixels(shot, a.rect, ppp, panel), 40u) << a.what;
  }
  // Glyphs, not solid boxes (what quads without the atlas would show): a label's text
  // inks well under half of its rectangle.
  for (const Rect& r : {layout.latin_label, layout.chinese_label}) {
    const float area = r.width() * r.height() * ppp * ppp;
    EXPECT_LT(static_cast<float>(ink_pixels(shot, r, ppp, panel)), 0.4f * area);
  }
  // The line is dashed: of every 15 points along it, 10 are inked and 5 left clear, less
  // the pixel over which each dash's end fades out.
  const Rect line = layout.dashed_line;
  std::size_t inked_columns = 0, columns = 0;
  for (float x = line.min.x + 0.5f; x < line.max.x; x += 1.0f, ++columns)
    inked_columns +=
        ink_pixels(shot, Rect{{x, line.min.y}, {x + 1.0f, line.max.y}}, ppp, panel) > 0;
  const float dash_share = (kDemoDash + 2.0f / ppp) / (kDemoDash + kDemoGap);
  EXPECT_NEAR(static_cast<float>(inked_columns) / static_cast<float>(columns), dash_share, 0.04f);
  // The check box draws its mark: more ink than the empty box alone would give.
  EXPECT_GT(ink_pixels(shot, layout.checkbox, ppp, panel), 60u);
  // Each Chinese glyph is drawn: ink in every eighth of the label's width.
  const Rect zh = layout.chinese_label;
  for (int i = 0; i < 8; ++i) {
    const float w = zh.width() / 8.0f;
    const Rect part{{zh.min.x + w * static_cast<float>(i), zh.min.y},
                    {zh.min.x + w * static_cast<float>(i + 1), zh.max.y}};
    EXPECT_GT(ink_pixels(shot, part, ppp, panel), 5u) << "part " << i;
  }
}

TEST(Window, OptionsAreFittedIntoTheWorkArea) {
  struct Case {
    const char* what;
    WindowOptions options;
    WorkArea area;
    WindowPlacement placed;
  };
  const auto opts = [](int w, int h, int mw, int mh, std::optional<int> x = {},
                       std::optional<int> y = {}) {
    WindowOptions o;
    o.width = w;
    o.height = h;
    o.min_width = mw;
    o.min_height = mh;
    o.x = x;
    o.y = y;
    return o;
  };
  const Case cases[] = {
      {"fits: centred",
       opts(1080, 680, 920, 620),
       {0, 0, 1920, 1080},
       {420, 200, 1080, 680, 920, 620}},
      {"small screen: size and minimum give way",
       opts(1080, 680, 920, 620),
       {0, 0, 800, 500},
       {0, 0, 800, 500, 800, 500}},
      {"below a top panel",
       opts(1080, 680, 920, 620),
       {0, 24, 1024, 576},
       {0, 24, 1024, 576, 920, 576}},
      {"saved off the left and top edges",
       opts(1000, 640, 920, 620, -140, -90),
       {0, 0, 1280, 800},
       {0, 0, 1000, 640, 920, 620}},
      {"saved beyond the right and bottom edges",
       opts(1000, 640, 920, 620, 900, 700),
       {0, 0, 1280, 800},
       {280, 160, 1000, 640, 920, 620}},
      {"saved from a larger screen",
       opts(1600, 1000, 920, 620, 200, 100),
       {0, 0, 1024, 600},
       {0, 0, 1024, 600, 920, 600}},
      {"second display",
       opts(1080, 680, 920, 620, 2000, 50),
       {1920, 0, 1280, 1024},
       {2000, 50, 1080, 680, 920, 620}},
      {"no area known", opts(1080, 680, 920, 620, 5, 6), {}, {5, 6, 1080, 680, 920, 620}},
  };
  for (const Case& c : cases) EXPECT_EQ(fit_to_work_area(c.options, c.area), c.placed) << c.what;
}

TEST(Window, OpensInsideASmallDisplay) {
  keep_gl_driver_loaded();
  for (const auto& [w, h] : {std::pair{800, 500}, std::pair{1024, 600}}) {
    auto display = testing_support::VirtualDisplay::start(w, h);
    ASSERT_TRUE(display) << display.error();
    WindowOptions o;
    o.width = 1080;
    o.height = 680;
    o.min_width = 920;
    o.min_height = 620;
    o.vsync = false;
    auto win = SdlWindow::open(o);
    ASSERT_TRUE(win) << error_text(win.error());
    const WindowGeometry g = (*win)->geometry();
    EXPECT_GE(g.x, 0) << w << "x" << h;
    EXPECT_GE(g.y, 0) << w << "x" << h;
    EXPECT_LE(g.x + g.width, w) << w << "x" << h;
    EXPECT_LE(g.y + g.height, h) << w << "x" << h;
    EXPECT_EQ(g.width, std::min(w, 1080));
    EXPECT_EQ(g.height, std::min(h, 680));
  }
}

int x_errors = 0;
int count_x_error(Display*, XErrorEvent*) {
  ++x_errors;
  return 0;
}

TEST(Window, EveryCursorIconIsMadeUnderXvfb) {
  keep_gl_driver_loaded();
  auto display = testing_support::VirtualDisplay::start(640, 480);
  ASSERT_TRUE(display) << display.error();
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
  for (int i = 0; i < kCursorIconCount; ++i) {
    const auto icon = static_cast<CursorIcon>(i);
    SDL_Cursor* c = create_sdl_cursor(icon);
    EXPECT_EQ(c != nullptr, icon != CursorIcon::none) << "icon " << i << ": " << SDL_GetError();
    if (c) SDL_FreeCursor(c);
  }
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  if (SDL_WasInit(SDL_INIT_EVERYTHING) == 0) SDL_Quit();
  // The shapes that plug-in windows set through Xlib are glyphs of the server's font.
  Display* x = XOpenDisplay(display->display().c_str());
  ASSERT_NE(x, nullptr);
  auto* previous = XSetErrorHandler(count_x_error);
  for (int i = 0; i < kCursorIconCount; ++i) {
    const auto shape = x11_cursor_font_shape(static_cast<CursorIcon>(i));
    if (!shape) continue;
    x_errors = 0;
    const Cursor c = XCreateFontCursor(x, *shape);
    XSync(x, False);
    EXPECT_NE(c, static_cast<Cursor>(None)) << "icon " << i;
    EXPECT_EQ(x_errors, 0) << "icon " << i << " shape " << *shape;
    XFreeCursor(x, c);
  }
  // A shape beyond the font is refused: the check above can fail.
  x_errors = 0;
  XCreateFontCursor(x, 1000);
  XSync(x, False);
  EXPECT_GT(x_errors, 0);
  XSetErrorHandler(previous);
  XCloseDisplay(x);
}

}  // namespace
}  // namespace ui::gl
