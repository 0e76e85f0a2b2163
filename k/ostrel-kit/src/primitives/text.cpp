#include "ostrel/primitives/text.h"

#include <limits>

#include "ostrel/i18n/catalog.h"
#include "ui/area.h"
#include "ui/fonts.h"
#include "ui/ui.h"

namespace ostrel {
namespace {

constexpr float kNoWrap = std::numeric_limits<float>::infinity();

// The toolkit style has no text styles of its own: buttons and headings use the
// proportional family, buttons at the style's default size.
ui::FontId button_font(const ui::Ui& ui) {
  return ui::FontId{ui.style().default_font_size, std::string(ui::kProportionalFamily)};
}

// The key part of a hint: arrows as arrows, the keys with a written name in the kit's
// words (Space, Enter, Esc) in that word, every other key as the toolkit writes it.
// English keeps the toolkit's "Escape", which hints have always shown.
std::string_view shortcut_key_text(ui::Key key, Language language) {
  switch (key) {
    case ui::Key::arrow_down:
      return "↓";
    case ui::Key::arrow_left:
      return "←";
    case ui::Key::arrow_right:
      return "→";
    case ui::Key::arrow_up:
      return "↑";
    case ui::Key::space:
      return kit_text(language, "keyboard.space");
    case ui::Key::enter:
      return kit_text(language, "keyboard.enter");
    case ui::Key::escape:
      if (language != Language::English) return kit_text(language, "keyboard.escape");
      break;
    default:
      break;
  }
  return ui::key_symbol_or_name(key);
}

}  // namespace

LaidOutText layout_single_line(ui::Context& ctx, std::string_view text, const ui::FontId& font) {
  return ctx.layout_text(text, font, ui::Color32::white(), kNoWrap);
}

float text_width(ui::Context& ctx, std::string_view text, const ui::FontId& font) {
  const LaidOutText g = layout_single_line(ctx, text, font);
  return g ? g->size.x : 0.0f;
}

void paint_laid_out_text(const ui::Painter& painter, ui::Vec2 pos, const LaidOutText& text,
                         ui::Color32 color) {
  if (text) painter.galley(pos, text, color);
}

ElidedLine layout_elided(ui::Context& ctx, std::string_view text, const ui::FontId& font,
                         float max_width) {
  const auto layouter = ctx.text_layouter();
  if (!layouter) return {layout_single_line(ctx, text, font), false};
  ui::ElidedText e = ui::layout_elided(*layouter, text, font, ui::Color32::white(), max_width);
  return {std::move(e.galley), e.elided};
}

std::string format_shortcut_text(const ui::KeyboardShortcut& shortcut, Language language) {
  std::string text;
  const ui::Modifiers& m = shortcut.modifiers;
  // Ctrl, Alt, Shift in the toolkit's order; the command modifier is Ctrl here.
  const auto add_modifier = [&](std::string_view key) {
    text += kit_text(language, key);
    text += '+';
  };
  if (m.ctrl || m.command) add_modifier("keyboard.ctrl");
  if (m.alt) add_modifier("keyboard.alt");
  if (m.shift) add_modifier("keyboard.shift");
  text += shortcut_key_text(shortcut.key, language);
  return text;
}

float text_pieces_width(const ui::Ui& ui, std::span<const std::string_view> texts) {
  if (texts.empty()) return 0.0f;
  const ui::FontId font = button_font(ui);
  float width = 0.0f;
  for (std::string_view t : texts) width += text_width(ui.ctx(), t, font) + 14.0f;
  return width + static_cast<float>(texts.size() - 1);
}

ui::Response text_block(ui::Ui& ui, std::string_view text, const ui::FontId& font,
                        ui::Color32 colour, float wrap) {
  const ui::GalleyPtr galley = ui.ctx().layout_text(text, font, ui::Color32::white(), wrap);
  if (!galley) return ui.allocate_response({0.0f, 0.0f}, ui::Sense::hover());
  const ui::Response r = ui.allocate_response(galley->size, ui::Sense::hover());
  if (ui.is_visible()) paint_laid_out_text(ui.painter(), r.rect.min, galley, colour);
  return r;
}

ui::Response elided_label(ui::Ui& ui, std::string_view text, const ui::FontId& font,
                          float max_width, ui::Color32 colour, std::string_view tooltip) {
  const ElidedLine line = layout_elided(ui.ctx(), text, font, max_width);
  const ui::Response space = ui.allocate_response(line.text->size, ui::Sense::hover());
  space.widget_info([&] {
    ui::WidgetInfo info;
    info.kind = ui::Role::label;
    info.label = std::string(text);
    return info;
  });
  paint_laid_out_text(ui.painter(), space.rect.min, line.text, colour);
  if (line.elided) ui::show_tooltip_text(space, tooltip);
  return space;
}

std::string_view trim_white_space(std::string_view text) {
  constexpr std::string_view kSpace = " \t\n\r\f\v";
  const std::size_t first = text.find_first_not_of(kSpace);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kSpace) - first + 1);
}

ui::FontId heading_font(const ui::Ui& ui, float size) {
  (void)ui;
  return ui::FontId{size, std::string(ui::kProportionalFamily)};
}

}  // namespace ostrel
