// The strip over the top of the response plot: the colour legend of its curves (or the
// Tone readout while the marker is up) and, on the right, the reference controls.

#include <algorithm>
#include <string>
#include <vector>

#include "nattle/components/copy.h"
#include "ostrel/components/button.h"
#include "ostrel/components/icon_button.h"
#include "ostrel/primitives/text.h"
#include "ui/painter.h"
#include "ui/response.h"
#include "ui/ui.h"
#include "views/plot/plot_paint.h"
#include "views/plot/response_plot.h"

namespace nattle::views {
namespace {

using namespace plot;

constexpr float kBaseline = 21.0f;     // below the area's top
constexpr float kLegendInset = 17.0f;  // from the area's left edge
constexpr float kButtonRoom = 86.0f;   // kept free at the right for the buttons
constexpr float kRightInset = 8.0f;
constexpr float kHalfHeight = 14.0f;
constexpr float kLegendPoints = 11.0f;
constexpr float kTextOffset = 18.0f;  // from the swatch's start
constexpr float kSwatchRoom = 19.0f;  // needed beyond the text's width
constexpr float kEntryGap = 15.0f;
constexpr float kButtonGap = 6.0f;
constexpr float kWideContour = 720.0f;  // narrower with a reference: no spectrum entries
constexpr float kNameRoom = 100.0f;
constexpr float kNameInset = 8.0f;

struct Entry {
  std::string_view key;
  ui::Color32 colour;
  bool dashed = false;
};

std::vector<Entry> legend_entries(const PlotModel& model, float width, bool output_signal,
                                  std::uint8_t mode, bool dark) {
  // This 1 has to agree with kContour in response_plot.cpp, or the legend would name the curves of
  // the other display.
  const bool contour = mode == 1;
  const bool reference = model.reference != nullptr;
  std::vector<Entry> out;
  // A narrow Contour strip with a reference gives up the spectrum names: at 700 points only range,
  // gain reduction and reference are listed, at 720 the spectra are back.
  if (!(contour && reference && width < kWideContour)) {
    // Teal belongs to the main spectrum line. That is the source while the output has no signal;
    // otherwise it is the processed signal, and the source turns grey as paint_spectra strokes it.
    out.push_back({"program.original", output_signal ? kGreyText.pick(dark) : kTeal.pick(dark)});
    if (output_signal) out.push_back({"plot.processed", kTeal.pick(dark)});
  }
  if (contour) {
    out.push_back({"plot.range", kLavender.pick(dark), true});
    out.push_back({"plot.gain_reduction", kAmber.pick(dark)});
  } else {
    // The same mix as the active curve in paint_tone_curve: blend 0 gives orange, 1 gives
    // lavender.
    out.push_back({"section.tone", kOrange.pick(dark).lerp_to(kLavender.pick(dark), model.blend)});
  }
  // Lavender already stands for the range in Contour, so the reference changes to orange there, in
  // step with paint_spectra.
  if (reference)
    out.push_back({"reference.track", contour ? kOrange.pick(dark) : kLavender.pick(dark), true});
  return out;
}

// Draws the entries that fit from `x`; answers the right end of the last one drawn.
float draw_legend(ui::Ui& ui, const std::vector<Entry>& entries, const ostrel::Catalog& catalog,
                  float x, float y, float limit) {
  const ui::Painter painter = ui.painter();
  const ui::FontId font{kLegendPoints, "proportional"};
  // If no entry fits, the answer is the starting x, and the buttons may use the strip from there
  // on.
  float end = x;
  for (const Entry& e : entries) {
    const std::string_view text = catalog.text(e.key);
    const float width = ostrel::text_width(ui.ctx(), text, font);
    // Stops at the first entry that does not fit, even if a later one is shorter, so the order of
    // the list is its priority. A text 60 points wide at x = 17 needs 17 + 60 + 19 = 96 within the
    // limit.
    if (x + width + kSwatchRoom > limit) break;
    if (e.dashed) {
      painter.line_segment({x, y}, {x + 5.0f, y}, ui::Stroke{1.5f, e.colour});
      // Two dashes of 5 points and a gap of 2 fill the same 12 points as a solid swatch, so the
      // texts line up alike.
      painter.line_segment({x + 7.0f, y}, {x + 12.0f, y}, ui::Stroke{1.5f, e.colour});
    } else {
      painter.line_segment({x, y}, {x + 12.0f, y}, ui::Stroke{2.0f, e.colour});
    }
    painter.text({x + kTextOffset, y}, {ui::Align::min, ui::Align::center}, text, font, e.colour);
    end = x + kTextOffset + width;
    // For the 60-point text at x = 17, end is 17 + 18 + 60 = 95 and the next swatch starts at 110.
    x = end + kEntryGap;
  }
  return end;
}

// model.reference must be set, since its name is read below without a check. The row runs from
// right to left, so the order of the calls puts the close button at the far right, the match
// button beside it and the name in what is left.
void reference_buttons(ui::Ui& row, const PlotModel& model, const ostrel::Catalog& catalog,
                       UiFlags& flags, std::vector<EditorAction>& actions, bool dark) {
  const ui::Color32 violet = kLavender.pick(dark);
  if (ostrel::IconButton(ostrel::Icon::Close,
                         std::string(ostrel::kit_text(catalog.language, "window.close")))
          .show(row)
          .clicked())
    actions.push_back(EditorAction::of(EditorActionKind::ClearReference));
  const std::string match(catalog.text("reference.match_tone"));
  const ostrel::Button full =
      ostrel::Button::primary(match).leading_icon(ostrel::Icon::Levels).tint(violet);
  // The labelled button is measured before it is shown. If it is wider than the remaining row, an
  // icon button with the same text, tint and variant takes its place, and a click on either ends
  // in matched.
  const bool matched = full.width(row) <= row.available_size().x
                           ? full.show(row).clicked()
                           : ostrel::IconButton(ostrel::Icon::Levels, match)
                                 .variant(ostrel::ControlVariant::Primary)
                                 .tint(violet)
                                 .show(row)
                                 .clicked();
  if (matched) {
    actions.push_back(EditorAction::of(EditorActionKind::MatchReferenceTone));
    // Stage 0 takes the default branch of draw_plot_view and is not Contour, so the Tone curve is
    // drawn from the next frame on.
    flags.open_stage = 0;
  }
  const ui::Rect rest = row.max_rect();
  const float right = row.cursor().x - kButtonGap;
  // The name is left out unless more than 100 points remain, which leaves it more than 84 after an
  // inset of 8 on both sides.
  if (right - rest.min.x <= kNameRoom) return;
  const ui::FontId font{kLegendPoints, "proportional"};
  const float space = right - rest.min.x - 2.0f * kNameInset;
  const ostrel::ElidedLine name =
      ostrel::layout_elided(row.ctx(), model.reference->name, font, space);
  const ui::Vec2 size = name.text->size;
  // The name is painted straight into the row rather than added as a widget, with its right end 8
  // points inside the free room.
  ostrel::paint_laid_out_text(row.painter(),
                              {right - kNameInset - size.x, rest.center().y - size.y * 0.5f},
                              name.text, violet);
}

void depth_buttons(ui::Ui& row, const ostrel::Catalog& catalog, UiFlags& flags,
                   std::vector<EditorAction>& actions) {
  const bool overview = flags.open_stage == UiFlags::kOverview;
  // Lit under the same condition as depth_shown in draw_response_plot, so the button and the
  // waterfall agree.
  if (ostrel::IconButton(ostrel::Icon::Layers, std::string(catalog.text("plot.depth")))
          .selected(overview && !flags.depth_hidden)
          .show(row)
          .clicked()) {
    // In the overview a click toggles the waterfall. From another stage it opens the overview and
    // shows the waterfall, even if it had been hidden there before.
    if (overview) {
      flags.depth_hidden = !flags.depth_hidden;
    } else {
      flags.open_stage = UiFlags::kOverview;
      flags.depth_hidden = false;
    }
  }
  if (ostrel::IconButton(ostrel::Icon::FileAudio, std::string(catalog.text("reference.open")))
          .show(row)
          .clicked())
    actions.push_back(EditorAction::open_file_dialog(picker::DialogPurpose::Reference));
}

}  // namespace

void draw_plot_overlay(ui::Ui& ui, const PlotModel& model, ui::Rect area, bool output_signal,
                       UiFlags& flags, std::vector<EditorAction>& actions,
                       const std::optional<ToneReadout>& readout) {
  const ostrel::Catalog catalog = components::nattle_catalog(model.language);
  const bool dark = dark_look(ui);
  const float y = area.min.y + kBaseline;
  const float left = area.min.x + kLegendInset;
  const float limit = area.max.x - kButtonRoom;
  const float legend_end =
      readout ? draw_tone_readout(ui, *readout, model,
                                  {{left, y - kHalfHeight}, {limit, y + kHalfHeight}})
              : draw_legend(
                    ui, legend_entries(model, area.width(), output_signal, flags.open_stage, dark),
                    catalog, left, y, limit);
  // The buttons start where the legend or readout ended but never beyond the limit, so they keep
  // at least 86 - 8 = 78 points however long the text runs.
  const ui::Rect group{{std::min(legend_end, limit), y - kHalfHeight},
                       {area.max.x - kRightInset, y + kHalfHeight}};
  ui::Ui row = ui.child(group, ui::Layout::right_to_left(), "overlay");
  // reference_buttons takes the same gap off the cursor when it places the name, so the name is
  // spaced like the buttons.
  row.style_mut().spacing.item_spacing.x = kButtonGap;
  if (model.reference)
    reference_buttons(row, model, catalog, flags, actions, dark);
  else
    depth_buttons(row, catalog, flags, actions);
}

}  // namespace nattle::views
