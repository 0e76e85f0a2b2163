/*
 * Gives the section displays their colours, their text painting and the conversion of pointer
 * input into program edits. Text anchored in a band is reduced to text anchored at a point, which
 * is measured first and then placed. A drag area's response goes through drag_parameter, which
 * appends edits to the caller's list and changes no parameter itself.
 */
#include "views/controls/display_drag.h"

#include "nattle/components/copy.h"
#include "nattle/views/palette.h"
#include "ostrel/primitives/text.h"
#include "ui/context.h"
#include "ui/fonts.h"
#include "ui/painter.h"
#include "ui/response.h"

namespace nattle::views {

DisplayColours display_colours(bool dark) noexcept {
  const StagePalette p = stage_palette(dark);
  using S = StagePalette;
  // The values fill DisplayColours by position, so this order must follow its fields: grid,
  // strong, grey, dim, orange, teal, blue, lavender, amber. Swapping two would still compile and
  // only show as wrong colours.
  return {p.slots[S::kLine],      p.slots[S::kText],      p.slots[S::kSecondaryText],
          p.slots[S::kMutedText], p.slots[S::kRedOrange], p.slots[S::kTeal],
          p.slots[S::kBlue],      p.slots[S::kViolet],    p.slots[S::kAmber]};
}

std::string_view display_text(ostrel::Language language, std::string_view english) {
  return components::nattle_text(language, english);
}

float paint_display_text(ui::Context& ctx, const ui::Painter& painter, ui::Vec2 at,
                         TextAnchor anchor, std::string_view text, DisplayFont font,
                         ui::Color32 colour) {
  if (text.empty()) return 0.0f;
  const ui::FontId id{font.size, std::string(font.mono ? ui::kMonospaceFamily : "proportional")};
  // The text is laid out before it is placed, because the anchor needs its width: a text 40 wide,
  // centred at x = 100, starts at x = 80.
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
  // The pointer may have no position, so hovering alone is not enough to give a point.
  if (!response.hovered || !pos) return std::nullopt;
  return ctx.layer_transform(response.layer).invert(*pos);
}

void drag_parameter(ui::Context& ctx, const ui::Response& response, unsigned id,
                    const NextValue& next, std::optional<float> reset,
                    std::vector<EditorAction>& actions) {
  const auto push = [&](ProgramCommand command) {
    actions.push_back(EditorAction::edit_program(command));
  };
  // The begin is appended before any value of the same frame, so that the first value already lies
  // inside the gesture.
  if (response.drag_started_by(ui::PointerButton::primary))
    push({.kind = ProgramCommand::Kind::BeginGesture, .id = id});
  if (response.dragged_by(ui::PointerButton::primary)) {
    // When next gives no value, the frame adds no edit but the gesture stays open until the drag
    // stops.
    if (const std::optional<float> value =
            next(layer_drag_delta(ctx, response), ctx.input().modifiers.shift))
      push(ProgramCommand::set_parameter(id, *value));
  } else if (response.double_clicked && reset) {
    // The reset is a lone value with no gesture begin or end around it.
    push(ProgramCommand::set_parameter(id, *reset));
  }
  // Checked apart from the dragging branch and last, so that a value from the final frame still
  // comes before the gesture end.
  if (response.drag_stopped_by(ui::PointerButton::primary))
    push({.kind = ProgramCommand::Kind::EndGesture, .id = id});
}

}  // namespace nattle::views
