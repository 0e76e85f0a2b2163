/*
 * Runs the UI one frame at a time for tests and reads back what the frame painted, as texts,
 * meshes or pixels. The constructor puts in a text engine that uses one fixed face for every
 * family it registers. Language and theme mode are only stored when set; step() applies them
 * before it builds the frame. The readers look at the latest frame, so step() has to run first.
 */
#include "support/studio_frame.h"

#include <cstdlib>
#include <memory>

#include "ostrel/fonts/fonts.h"
#include "ostrel/i18n/window.h"
#include "ui/fonts.h"
#include "ui/text_engine.h"

namespace ostrel::studio::testing {
namespace {

constexpr const char* kMonoPath = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";

// The readers go through the shapes of a finished frame, so the context is told to keep them.
ui::ContextOptions keep_shapes() {
  ui::ContextOptions o;
  o.keep_shapes = true;
  return o;
}

// Every family maps to the same face, so measured widths do not depend on the kit's own typefaces.
// A test that names another family passes it in extra.
std::shared_ptr<ui::TextEngine> mono_engine(std::initializer_list<std::string_view> extra) {
  // Without this font every expected size would be off, so the run ends here and not in many
  // confusing failures.
  auto data = ui::font_data_from_file(kMonoPath);
  if (!data) std::abort();  // fonts-dejavu-core is installed by scripts/setup
  ui::FontDefinitions defs;
  defs.font_data["test-mono"] = *data;
  std::vector<std::string_view> families = {ui::kProportionalFamily, ui::kMonospaceFamily,
                                            kButtonFamily, kEmphasisFamily};
  families.insert(families.end(), extra.begin(), extra.end());
  for (std::string_view f : families) defs.families[std::string(f)] = {"test-mono"};
  return std::make_shared<ui::TextEngine>(std::move(defs));
}

}  // namespace

StudioFrame::StudioFrame(ui::Vec2 screen, bool dark, base::Language language,
                         std::initializer_list<std::string_view> extra_families)
    : h(screen, keep_shapes()), language_(language), screen_(screen) {
  h.ctx().set_text_layouter(mono_engine(extra_families));
  h.ctx().enable_accessibility(true);
  set_dark(dark);
}

void StudioFrame::set_dark(bool dark) {
  settings_.mode = dark ? ThemeMode::Dark : ThemeMode::Light;
}

void StudioFrame::set_language(base::Language language) {
  language_ = language;
}

Theme StudioFrame::theme() {
  return Theme::from_settings(h.ctx(), settings_);
}

const ui::FrameOutput& StudioFrame::step(const std::function<void(ui::Ui&)>& build) {
  // The language is stored only when it differs from the active one.
  if (active_language(h.ctx()) != language_) store_language(h.ctx(), language_);
  // The theme is installed anew before each build, so a call to set_dark() shows in the very next
  // frame.
  Theme::from_settings(h.ctx(), settings_).install(h.ctx(), false);
  last_ = &h.step(build);
  return *last_;
}

std::vector<PaintedText> StudioFrame::texts() const {
  std::vector<PaintedText> out;
  for (const auto& t : shapes_of<ui::TextShape>()) {
    if (!t.galley) continue;
    ui::Color32 colour = t.override_color;
    // A transparent override means that the glyphs carry their own colours; the first one then
    // stands for the whole text.
    if (colour.is_transparent() && !t.galley->glyphs.empty()) colour = t.galley->glyphs[0].color;
    const float row = t.galley->rows.empty() ? 0.0f : t.galley->rows[0].rect.height();
    out.push_back({t.galley->text, t.pos, t.galley->size, colour, row});
  }
  return out;
}

std::vector<std::string> StudioFrame::strings() const {
  std::vector<std::string> out;
  for (const PaintedText& t : texts()) out.push_back(t.text);
  return out;
}

// The pointers are borrowed from the frame's shapes, so use them before running another step.
std::vector<const ui::Mesh*> StudioFrame::shape_meshes() const {
  std::vector<const ui::Mesh*> out;
  for (const auto& c : shapes())
    if (const auto* m = std::get_if<ui::MeshShape>(&c.shape))
      if (m->mesh) out.push_back(m->mesh.get());
  return out;
}

ostrel::testing::FramePixels StudioFrame::probe(std::optional<ui::Color32> background) {
  const ui::FrameOutput& out = h.output();
  const float ppp = out.pixels_per_point;
  const Theme t = theme();
  // The picture covers the whole screen, converted from points to pixels with fractions cut off.
  // Without a given background, the current theme's is used.
  return ostrel::testing::render_frame_pixels(out, static_cast<std::uint32_t>(screen_.x * ppp),
                                              static_cast<std::uint32_t>(screen_.y * ppp),
                                              background.value_or(t.background));
}

}  // namespace ostrel::studio::testing
