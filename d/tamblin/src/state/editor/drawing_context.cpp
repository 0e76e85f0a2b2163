#include "state/editor/drawing_context.h"

#include <memory>

#include "state/editor/preferences.h"
#include "ui/context.h"
#include "ui/text_engine.h"

namespace tamblin::editor {

std::uint32_t initial_appearance_word() {
  return parse_appearance(std::nullopt, std::nullopt);
}

void prepare_drawing_context(ui::Context& ctx, std::uint32_t appearance_word) {
  if (ui::text_engine_of(ctx) == nullptr) ctx.set_text_layouter(std::make_shared<ui::TextEngine>());
  // The fonts first: the theme's text styles name their families.
  apply_appearance(ctx, appearance_word);
}

}  // namespace tamblin::editor
