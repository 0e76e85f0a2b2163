#pragma once
// A harness context set up for reading a canvas's painting: the painter's shapes kept,
// the toolkit's text engine with the kit's fonts, and the kit theme in its dark
// appearance.

#include <memory>

#include "ostrel/fonts/fonts.h"
#include "ostrel/theme/theme.h"
#include "ui/context.h"
#include "ui/text_engine.h"

namespace grumbolt::testing {

inline ui::ContextOptions keeping_shapes() {
  ui::ContextOptions o;
  o.keep_shapes = true;
  return o;
}

inline void install_dark_kit(ui::Context& ctx) {
  ctx.set_text_layouter(std::make_shared<ui::TextEngine>());
  ostrel::register_fonts(ctx);
  ostrel::ThemeSettings dark;
  dark.mode = ostrel::ThemeMode::Dark;
  ostrel::Theme::from_settings(ctx, dark).install(ctx, false);
}

}  // namespace grumbolt::testing
