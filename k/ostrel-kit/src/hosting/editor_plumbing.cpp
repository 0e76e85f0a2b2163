/*
 * Readies a UI context for kit controls: a text engine, unless one is set already, and the default
 * theme.
 */
#include "ostrel/hosting/editor_plumbing.h"

#include "ostrel/theme/theme.h"
#include "ui/context.h"
#include "ui/text_engine.h"

namespace ostrel {

void prepare_kit_context(ui::Context& ctx) {
  if (ui::text_engine_of(ctx) == nullptr) ctx.set_text_layouter(std::make_shared<ui::TextEngine>());
  Theme::from_settings(ctx, {}).install(ctx, false);
}

}  // namespace ostrel
