#include "views/controls/display_drag.h"

#include "nattle/components/copy.h"
#include "ostrel/primitives/text.h"
#include "ui/context.h"
#include "ui/fonts.h"
#include "ui/painter.h"
#include "ui/response.h"

namespace nattle::views {

DisplayColours display_colours(bool dark) noexcept {
  const auto rgb = [](std::uint32_t hex) {
    return ui::Color32::from_rgb(static_cast<std::uint8_t>(hex >> 16),
                                 static_cast<std::uint8_t>(hex >> 8),
                                 static_cast<std::uint8_t>(hex));
  };
  if (dark)
    return {rgb(0x33384B), rgb(0xF3F2EE), rgb(0xB2B3C1), rgb(0x85889B), rgb(0xFF7445),
            rgb(0x39F0D6), rgb(0x4BADFF), rgb(0xB78FFF), rgb(0xFFC953)};
  return {rgb(0xC8C7C7), rgb(0x1B1C22), rgb(0x4A4B56), rgb(0x646573), rgb(0xBA3F18),
          rgb(0x00776B), rgb(0x1772B6), rgb(0x673FB7), rgb(0x945E0F)};
}

std::string_view display_text(ostrel::Language language, std::string_view english) {
  return components::nattle_text(language, english);
}

float paint_display_text(ui::Context& ctx, const ui::Painter& painter, ui::Vec2 at,
                         TextAnchor anchor, std::string_view text, DisplayFont font,
                         ui::Color32 colour) {
  if (text.empty()) return 0.0f;
  const ui::FontId id{font.size, std::string(font.mono ? ui::kMonospaceFamily : "proportional")};
  const ostrel::LaidOutText laid = ostrel::layout_single_line(ctx, text, id);
  const ui::Vec2 size = laid->size;
  const float x = anchor == TextAnchor::Left     ? at.x
                  : anchor == TextAnchor::Centre ? at.x - 0.5f * size.x
                                                 : at.x - size.x;
  ostrel::paint_laid_out_text(painter, {x, at.y - 0.5f * size.y}, laid, colour);
  return size.x;
}

float paint_text_in_band(ui::Context& ctx, const ui::Painter& painter, ui::Rect band,
                         TextAnchor anchor, std::string_view text, DisplayFont font,
                         ui::Color32 colour) {
  const float x = anchor == TextAnchor::Left     ? band.min.x
                  : anchor == TextAnchor::Centre ? band.center().x
                                                 : band.max.x;
  return paint_display_text(ctx, painter, {x, band.center().y}, anchor, text, font, colour);
}

ui::Vec2 layer_drag_delta(ui::Context& ctx, const ui::Response& response) {
  return response.drag_delta * ctx.layer_transform(response.layer).scale;
}

std::optional<ui::Vec2> layer_hover_point(ui::Context& ctx, const ui::Response& response) {
  const std::optional<ui::Vec2> pos = ctx.input().pointer.pos;
  if (!response.hovered || !pos) return std::nullopt;
  return ctx.layer_transform(response.layer).invert(*pos);
}

void drag_parameter(ui::Context& ctx, const ui::Response& response, unsigned id,
                    const NextValue& next, std::optional<float> reset,
                    std::vector<EditorAction>& actions) {
  const auto push = [&](ProgramCommand command) {
    actions.push_back(EditorAction::edit_program(command));
  };
  if (response.drag_started_by(ui::PointerButton::primary))
    push({.kind = ProgramCommand::Kind::BeginGesture, .id = id});
  if (response.dragged_by(ui::PointerButton::primary)) {
    if (const std::optional<float> value =
            next(layer_drag_delta(ctx, response), ctx.input().modifiers.shift))
      push(ProgramCommand::set_parameter(id, *value));
  } else if (response.double_clicked && reset) {
    push(ProgramCommand::set_parameter(id, *reset));
  }
  if (response.drag_stopped_by(ui::PointerButton::primary))
    push({.kind = ProgramCommand::Kind::EndGesture, .id = id});
}

}  // namespace nattle::views
