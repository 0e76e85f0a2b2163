#pragma once
// The studio widgets' frame runner: the toolkit's headless harness under the kit theme
// (dark or light) and catalog language (en, de, …), with one fixed-advance face —
// DejaVu Sans Mono, every character 1233/2048 em wide — under every font family the
// widgets ask for, so text widths are exact. Each frame keeps the painter's shapes
// before tessellation and the accessibility nodes; `probe` renders the frame through
// the rasterizer onto an opaque background for the few pixel checks.

#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "base/language.h"
#include "ostrel/theme/theme.h"
#include "support/frame_pixels.h"
#include "ui/harness.h"
#include "ui/shapes.h"
#include "ui/ui.h"

namespace ostrel::studio::testing {

// The advance of every character of the test face at `size` points.
constexpr float mono_advance(float size) {
  return size * 1233.0f / 2048.0f;
}

// A text the frame painted: its string, top-left corner, size and colour.
struct PaintedText {
  std::string text;
  ui::Vec2 pos;
  ui::Vec2 size;
  ui::Color32 colour;
  float font_size = 0.0f;  // row height of the face at its size
};

class StudioFrame {
 public:
  explicit StudioFrame(ui::Vec2 screen = {800.0f, 400.0f}, bool dark = true,
                       base::Language language = base::Language::English,
                       std::initializer_list<std::string_view> extra_families = {});

  void set_dark(bool dark);
  void set_language(base::Language language);
  Theme theme();

  // One frame of `build` under the theme, installed before the frame.
  const ui::FrameOutput& step(const std::function<void(ui::Ui&)>& build);

  const std::vector<ui::ClippedShape>& shapes() const {
    return const_cast<ui::Harness&>(h).ctx().last_shapes();
  }
  template <class S>
  std::vector<S> shapes_of() const {
    std::vector<S> out;
    for (const auto& c : shapes())
      if (const auto* s = std::get_if<S>(&c.shape)) out.push_back(*s);
    return out;
  }
  // Every text shape, in painting order.
  std::vector<PaintedText> texts() const;
  // The strings of texts(), in painting order.
  std::vector<std::string> strings() const;
  // The meshes added as shapes (not the tessellated output), in painting order.
  std::vector<const ui::Mesh*> shape_meshes() const;

  // The last frame rendered onto an opaque background (the theme's by default) at the
  // harness's pixels per point.
  ostrel::testing::FramePixels probe(std::optional<ui::Color32> background = std::nullopt);

  ui::Harness h;

 private:
  ThemeSettings settings_;
  base::Language language_;
  ui::Vec2 screen_;
  const ui::FrameOutput* last_ = nullptr;
};

}  // namespace ostrel::studio::testing
