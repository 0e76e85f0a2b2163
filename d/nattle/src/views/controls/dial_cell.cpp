// The dial cell: its layout, colours and the knob with its value fields.

#include <algorithm>
#include <cmath>
#include <string>

#include "dials.h"
#include "fx/mixbus/param_table.h"
#include "nattle/components/copy.h"
#include "nattle/views/dial_keys.h"
#include "nattle/views/faces.h"
#include "nattle/views/view_helpers.h"
#include "ostrel/studio/analysis/panel.h"
#include "ostrel/theme/theme.h"
#include "ui/area.h"
#include "ui/context.h"
#include "ui/ui.h"

namespace nattle::views {
namespace {

using ostrel::studio::rgb_hex;

constexpr std::uint8_t kToneGroup = 0;
constexpr float kShortTitle = 15.0f, kTallTitle = 28.0f;
constexpr float kOneField = 24.0f, kTwoFields = 48.0f;
constexpr float kMinDiameter = 30.0f, kMaxDiameter = 94.0f, kFallbackDiameter = 46.0f;
constexpr float kKnobBottomRoom = 6.0f;
constexpr float kKnobSideRoom = 8.0f;  // the knob is its diameter plus this wide
constexpr float kDisabledOpacity = 0.45f;
constexpr unsigned kWidth = 23;
constexpr float kMinOverlayWidth = 28.0f;
constexpr float kFaceMin = 22.0f, kFaceMax = 130.0f, kFaceShare = 1.46f, kFaceSideRoom = 18.0f;
// A Contour band's reduction (dB) that fills a level ring.
constexpr float kRingFull = 15.0f;

// The control painter over the studio knob's face: the cell's descriptor, the stage
// palette and, for a glyph tile, the parameter's face.
ostrel::studio::KnobFace control_overlay(ui::Ui& ui, const FrameModel& model, const DialCell& cell,
                                         std::uint8_t group, bool enabled,
                                         const StagePalette& palette, std::string title) {
  // Everything taken from the model is read here, while the closure is built, so the overlay shows
  // this frame's meters and patch and has to be built anew for the next one.
  const fx::mixbus::ParamInfo info = fx::mixbus::param_info(cell.param);
  const ui::Color32 level = cell_level_colour(group, cell.param, palette);
  ControlDescriptor d;
  d.text = std::move(title);
  d.section_colour = section_accent(palette, info.section);
  d.skin = {palette[StagePalette::kSecondaryText], level, palette[StagePalette::kText], cell.style};
  d.arc_on = true;
  d.style = cell.style;
  d.section = info.section;
  d.enabled = enabled;
  d.level = {level, 0.0f, cell.param};
  // Parameters 10 to 12 match contour_activity entries 0 to 2. The range test keeps the index
  // inside them; any other ring stays at level 0.
  if (cell.style == kLevelRing && cell.param >= 10 && cell.param <= 12) {
    d.level.value = std::clamp(model.meters.contour_activity[cell.param - 10], 0.0f, kRingFull);
  }
  // Other styles get a null face, which their painters do not use.
  const ParameterFace face =
      cell.style == kGlyphTile
          ? parameter_face(ui.ctx(), cell.param, model.patch, static_cast<float>(model.sample_rate))
          : nullptr;
  const DialPaint paint = dial_paint_closure(std::move(d), palette.slots, face);
  // Holds its own copy of the painter, so it does not depend on the cell or the palette after this
  // function returns.
  return [paint](const ui::Painter& painter, const ostrel::studio::KnobFaceState& s) {
    ControlState state;
    state.box = s.face_rect;
    state.value = s.value;
    state.highlighted = s.highlighted;
    paint(painter, state);
  };
}

}  // namespace

DialCellLayout dial_cell_layout(ui::Rect cell, std::uint8_t group, unsigned param) {
  const float h = cell.height(), w = cell.width();
  DialCellLayout l;
  if (group == kToneGroup) {
    l.title = h >= 149.0f ? kTallTitle : kShortTitle;
    // Tone parameters other than 1 and 2 reserve room for a second field, whether or not
    // paired_frequency names one for them.
    l.values = param == 1 || param == 2 ? kOneField : kTwoFields;
  } else {
    // The short title needs a cell that is both wide and low; a narrow cell keeps the tall one.
    l.title = w >= 118.0f && h < 130.0f ? kShortTitle : kTallTitle;
    l.values = kOneField;
  }
  const float gap = h > 126.0f ? 11.0f : 6.0f;
  const float d = h - l.title - l.values - gap - 6.0f;
  // The check comes before the clamp because a NaN would pass through std::clamp.
  l.diameter = std::isfinite(d) ? std::clamp(d, kMinDiameter, kMaxDiameter) : kFallbackDiameter;
  // A dial never outgrows its cell's width (narrow panes would overlap neighbours).
  if (w - kKnobSideRoom < l.diameter) l.diameter = std::max(w - kKnobSideRoom, kMinDiameter);
  const float block = l.title + l.diameter + kKnobBottomRoom + l.values;
  l.top = cell.min.y + (h - block) * 0.5f;
  return l;
}

// The parameter whose value field goes under this one's own. show_dial_cell asks only for cells of
// the Tone group.
std::optional<unsigned> paired_frequency(unsigned param) {
  switch (param) {
    case 4:
      return 3u;
    case 6:
      return 5u;
    case 8:
      return 7u;
    default:
      return std::nullopt;
  }
}

ui::Color32 cell_level_colour(std::uint8_t group, unsigned param, const StagePalette& current) {
  switch (group) {
    case 0:
      // Tone takes its accents from the dark palette in both themes, while group 1 follows the
      // current one.
      return parameter_accent(stage_palette(true), param);
    case 1:
      return parameter_accent(current, param);
    case 2:
      return param == 14   ? rgb_hex(0xF8C588)
             : param == 15 ? current[StagePalette::kTeal]
                           : current[StagePalette::kBlue];
    case 3:
      return rgb_hex(0xFFBC46);
    case 4: {
      const SectionStyle& image = section_style(RowSection::Image);
      return param == 25 ? image.accent : image.highlight;
    }
    case 5:
      return section_style(RowSection::Limit).highlight;
    default:
      return rgb_hex(0xFFB953);
  }
}

// Where the value arc starts, as a normalized position. A range with zero strictly inside starts
// at zero; one that begins or ends at zero has no origin. The first test gives its parameter the
// middle without looking at its range.
std::optional<float> arc_origin(unsigned param) {
  if (param == kWidth) return 0.5f;
  const fx::mixbus::ParamInfo info = fx::mixbus::param_info(param);
  if (info.min < 0.0f && info.max > 0.0f) return info.to_normalized(0.0f);
  return std::nullopt;
}

void show_dial_cell(ui::Ui& ui, const FrameModel& model, EditorActions& actions,
                    const DialCell& cell, std::uint8_t group, bool section_enabled) {
  const fx::mixbus::ParamInfo info = fx::mixbus::param_info(cell.param);
  const DialCellLayout lay = dial_cell_layout(cell.rect, group, cell.param);
  // While the preview side is being heard, the cell is dimmed and disabled, and its edits are
  // dropped at the end.
  const bool deaf = model.preview_state != kNoPreview && model.preview_side;
  ui::Ui c =
      ui.child(cell.rect, ui::Layout::top_down(ui::Align::center), std::to_string(cell.param));
  // Nothing of a cell (the kit field has a minimum width) reaches into its neighbours.
  c.set_clip_rect(cell.rect.intersect(ui.clip_rect()));
  if (deaf) {
    c.disable();
    c.set_opacity(kDisabledOpacity);
  }
  // Moves down to the centred block before the first widget is placed.
  c.add_space(lay.top - cell.rect.min.y);
  const ostrel::Catalog catalog = components::nattle_catalog(model.language);
  const StagePalette current = stage_palette(ostrel::Theme::for_ui(c).dark);
  // A local copy that the knob changes through k.value. The patch itself is not written here;
  // changes leave as actions.
  float norm = model.patch.normalized_param(cell.param);
  KnobConfig k;
  k.param = cell.param;
  k.value = &norm;
  // Without a finite default the knob gets no reset position.
  if (std::isfinite(info.default_value)) k.reset = info.to_normalized(info.default_value);
  k.origin = arc_origin(cell.param);
  k.diameter = lay.diameter;
  k.accent = cell.style == kGlyphTile ? cell_level_colour(group, cell.param, current)
                                      : section_accent(current, info.section);
  // No readout of the knob's own: the value field under it is the one the cell shows
  // (two would repeat one number in two formats, and the knob's sits on its tile).
  k.title = components::knob_label(c.ctx(), catalog, cell.param, cell.rect.width(), cell.style);
  k.large_label = lay.title == kTallTitle;
  k.text_width = cell.rect.width();
  // A global dial is the studio knob itself; every other control is painted over it.
  const bool studio_dial = info.section == fx::mixbus::MixSection::Global &&
                           cell.style != kGlyphTile && cell.style != kFader &&
                           cell.style != kLevelRing;
  if (studio_dial) {
    // The same face that paint_studio_dial uses, so both ways of drawing a global dial match.
    k.overlay = global_knob_face(cell.param, cell.style, current.slots);
  } else if (cell.rect.width() >= kMinOverlayWidth) {
    // The title is passed as a copy because the knob, its description and the tooltip test below
    // still need it. Cells narrower than 28 get no overlay.
    k.overlay = control_overlay(c, model, cell, group, section_enabled, current, k.title);
    if (cell.style == kGlyphTile) {
      // A tile may be wider than the knob. With a cell of 100 and a diameter of 67 it gets min(82,
      // 97.8) = 82.
      k.width = std::clamp(std::min(cell.rect.width() - kFaceSideRoom, kFaceShare * lay.diameter),
                           kFaceMin, kFaceMax);
    }
  }
  const ui::Response r = show_knob(c, k);
  // Has to follow show_knob, since norm may have changed during that call.
  describe_dial(r, k.title, info.from_normalized(norm), info);
  const std::string_view full = components::localized_param_name(catalog, cell.param);
  // The full name appears as a tooltip only where the title differs from it, such as a shortened
  // one.
  if (k.title != full) ui::show_tooltip_text(r, full);
  // The knob and its fields write to this list first, so that one test at the end decides whether
  // any of their edits reach the caller.
  EditorActions edits;
  edit_actions_from_response(r, edits, cell.param, info.from_normalized(norm));
  show_value_field(c, model, edits, cell.param, false);
  if (group == kToneGroup) {
    if (const auto frequency = paired_frequency(cell.param)) {
      show_value_field(c, model, edits, *frequency, true);
    }
  }
  if (!deaf) actions.insert(actions.end(), edits.begin(), edits.end());
}

}  // namespace nattle::views
