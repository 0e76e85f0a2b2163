/*
 * Runs canvas frames without a window and turns the result into strings or pixels a test can
 * check. The constructor sets the font engine and the mode before the first frame. After that,
 * `step` installs the current theme, runs the frame and collects its texture uploads, which
 * `probe` puts into a copy of the harness's output. A frame run directly through `h` skips both
 * the theme and the collecting.
 */
#include "support/canvas_frame.h"

#include <cstdlib>
#include <memory>

#include "ostrel/fonts/fonts.h"
#include "ui/fonts.h"
#include "ui/text_engine.h"

namespace ostrel::pitch::testing {
namespace {

ui::ContextOptions keep_shapes() {
  ui::ContextOptions o;
  o.keep_shapes = true;
  return o;
}

std::shared_ptr<ui::TextEngine> mono_engine() {
  auto data = ui::font_data_from_file("/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf");
  if (!data) std::abort();  // fonts-dejavu-core is installed by scripts/setup
  ui::FontDefinitions defs;
  defs.font_data["test-mono"] = *data;
  for (std::string_view f :
       {ui::kProportionalFamily, ui::kMonospaceFamily, kButtonFamily, kEmphasisFamily})
    defs.families[std::string(f)] = {"test-mono"};
  return std::make_shared<ui::TextEngine>(std::move(defs));
}

}  // namespace

CanvasFrame::CanvasFrame(ui::Vec2 screen, bool dark) : h(screen, keep_shapes()), screen_(screen) {
  h.ctx().set_text_layouter(mono_engine());
  h.ctx().enable_accessibility(true);
  set_dark(dark);
}

// Only stores the mode: `theme` sees it at once, painted frames from the next `step` on.
void CanvasFrame::set_dark(bool dark) {
  settings_.mode = dark ? ThemeMode::Dark : ThemeMode::Light;
}

Theme CanvasFrame::theme() {
  return Theme::from_settings(h.ctx(), settings_);
}

const ui::FrameOutput& CanvasFrame::step(const std::function<void(ui::Ui&)>& build) {
  Theme::from_settings(h.ctx(), settings_).install(h.ctx(), false);
  const ui::FrameOutput& out = h.step(build);
  // Appended in frame order, so later patches follow the uploads they modify.
  for (const auto& s : out.textures.set) uploads_.set.push_back(s);
  return out;
}

std::vector<std::string> CanvasFrame::strings() {
  std::vector<std::string> out;
  for (const auto& t : shapes_of<ui::TextShape>())
    if (t.galley) out.push_back(t.galley->text);
  return out;
}

ostrel::testing::FramePixels CanvasFrame::probe() {
  ui::FrameOutput out = h.output();
  out.textures = uploads_;
  const float ppp = out.pixels_per_point;
  // Points become pixels here: 800 x 500 at 2 pixels per point gives 1600 x 1000, and the casts
  // drop fractions.
  return ostrel::testing::render_frame_pixels(out, static_cast<std::uint32_t>(screen_.x * ppp),
                                              static_cast<std::uint32_t>(screen_.y * ppp),
                                              theme().background);
}

void CanvasFrame::save(const std::string& name) {
  ostrel::testing::write_frame_png(probe(), name);
}

}  // namespace ostrel::pitch::testing
