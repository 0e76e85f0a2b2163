#pragma once
// The toolkit's headless harness as the kit's control tests use it: the fixed-advance
// test font (every character half the font size wide, rows one size high, so widths are
// exact), a theme installed before every frame, and the frame's shapes kept to inspect.

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "ostrel/state/keys.h"
#include "ostrel/state/kit_memory.h"
#include "ostrel/theme/theme.h"
#include "support/fixed_font.h"
#include "ui/harness.h"
#include "ui/ui.h"

namespace ostrel::testing {

class KitHarness {
 public:
  // `max_passes`: the passes the toolkit may run per frame.
  explicit KitHarness(ui::Vec2 screen = {400.0f, 300.0f}, std::uint32_t max_passes = 2)
      : h(screen, options(max_passes)) {
    h.ctx().set_text_layouter(ui::test::make_fixed_font());
  }

  // Runs one frame of `build` under the theme of `settings`, installed before the frame
  // (as a shell does) so that the frame's regions carry its style.
  const ui::FrameOutput& step(const std::function<void(ui::Ui&)>& build) {
    Theme::from_settings(h.ctx(), settings).install(h.ctx(), square_corners);
    return h.step(build);
  }
  Theme theme() { return Theme::from_settings(h.ctx(), settings); }
  void set_flat(bool flat) {
    state::write(h.ctx(), key_fixed(keys::kControlStyle),
                 flat ? ControlStyle::Flat : ControlStyle::Standard);
  }
  const std::vector<ui::ClippedShape>& shapes() { return h.ctx().last_shapes(); }

  // The kept shapes of one kind, in painting order.
  template <class S>
  std::vector<S> shapes_of() {
    std::vector<S> out;
    for (const auto& c : shapes())
      if (const auto* s = std::get_if<S>(&c.shape)) out.push_back(*s);
    return out;
  }
  // How many laid-out texts of the last pass read exactly `text`.
  std::size_t texts_shown(std::string_view text) {
    std::size_t n = 0;
    for (const auto& s : shapes_of<ui::TextShape>()) n += s.galley->text == text;
    return n;
  }
  template <class S>
  std::vector<ui::ClippedShape> clipped_of() {
    std::vector<ui::ClippedShape> out;
    for (const auto& c : shapes())
      if (std::holds_alternative<S>(c.shape)) out.push_back(c);
    return out;
  }

  ui::Harness h;
  ThemeSettings settings;
  bool square_corners = false;

 private:
  static ui::ContextOptions options(std::uint32_t max_passes) {
    ui::ContextOptions o;
    o.keep_shapes = true;
    o.max_passes = max_passes;
    return o;
  }
};

}  // namespace ostrel::testing
