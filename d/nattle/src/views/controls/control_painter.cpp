/*
 * Draws one control into its box from a descriptor, which says what the control is, and a state,
 * which says how it stands now. paint_control picks the painter by style: glyph tile, fader, level
 * ring, and a dial for the remaining codes. Dials and rings end in the same hardware knob face; a
 * dial of the Global section gets there through the studio knob, which is handed that face as a
 * callback. Sizes derive from the box with lower limits, and nothing is kept between calls.
 */
#include "nattle/views/control_painter.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "nattle/views/palette.h"
#include "ostrel/studio/analysis/panel.h"
#include "ostrel/studio/instrument/faces.h"
#include "ostrel/studio/instrument/studio_knob.h"
#include "ostrel/theme/theme.h"
#include "ui/painter.h"
#include "views/controls/dials.h"

namespace nattle::views {
namespace {

namespace mb = fx::mixbus;
using ui::Color32;
using ui::Rect;
using ui::Vec2;

constexpr float kPi = std::numbers::pi_v<float>;
constexpr Color32 kGlobalSection = Color32::from_rgb(0xFF, 0xED, 0xCF);
constexpr Color32 kWellFill = Color32::from_rgb(0x09, 0x11, 0x17);
constexpr float kWellInsetX = 6.0f;
constexpr float kWellInsetY = 3.0f;

// Dials.
constexpr float kDialMargin = 16.0f;
constexpr float kDialLeast = 16.0f;
constexpr float kHighlightReach = 8.0f;
constexpr float kHighlightShare = 0.2f;
constexpr float kStudioTitleBand = 18.0f;
constexpr float kStudioTextMargin = 4.0f;

// Faders.
constexpr float kFaderMargin = 18.0f;
constexpr float kGainFaderMargin = 26.0f;
constexpr float kFaderLeast = 12.0f;
constexpr float kTowardWhite = 0.28f;
constexpr float kBandWidth = 17.0f;
constexpr float kBandOffset = 2.0f;  // left of the centre line
constexpr float kBandShare = 0.12f;
constexpr float kFaderDotRadius = 19.0f;
constexpr float kFaderDotShare = 0.23f;
constexpr float kCompactBelow = 60.0f;

// Level rings: 270 degrees clockwise from the lower left over the top.
constexpr Color32 kRingTrack = Color32::from_rgb(0x20, 0x10, 0x33);
constexpr Color32 kRingOff = Color32::from_rgb(0x6D, 0x57, 0x78);
constexpr float kRingRadiusShare = 0.46f;
constexpr float kRingFull = 15.0f;
constexpr float kRingVisible = 0.001f;

// Angles grow clockwise on screen because y points down. Fraction 0 gives -225 degrees (lower
// left), 0.5 gives -90 (top) and 1 gives 45 (lower right).
float arc_angle(float fraction) {
  return (1.5f * fraction - 1.25f) * kPi;
}

// The knob face of the hardware look in the largest square around the knob of `size`
// points at the box's centre: its scale and mark reach this far beyond the knob.
constexpr float kFaceReach = 8.0f;
// The secondary text's slot: the scale of a global dial's face.
constexpr std::size_t kPaletteScale = 5;

// The hardware knob face: the cap of the control's kind, the scale, a mark at the
// parameter's origin (where its arc starts while the control is in use). Amount's
// face carries the fine scale with its default marked.
void paint_knob_face(const ui::Painter& painter, ui::Rect box, float size,
                     const ControlState& state, std::uint8_t kind,
                     ostrel::studio::FaceColours colours, unsigned param, bool arc_on) {
  ostrel::studio::ControlFace face;
  face.reference = arc_origin(param);
  // Starts from an empty rectangle at the centre and grows it on all sides, so a knob of 40 gets a
  // face 56 points square.
  face.rect = Rect{box.center(), box.center()}.expand(0.5f * size + kFaceReach);
  face.value = state.value;
  // A highlighted control whose descriptor has its arc switched off is still drawn as inactive.
  face.active = state.highlighted && arc_on;
  const std::optional<float> mark = studio_dial_mark(param);
  ostrel::studio::paint_hardware_knob(painter, face, kind, colours, mark.has_value(),
                                      mark.value_or(0.0f));
}

// The sections whose glyph tiles are drawn on a dark well.
bool is_well_section(mb::MixSection section) {
  return section == mb::MixSection::Dynamics || section == mb::MixSection::Colour ||
         section == mb::MixSection::Limit;
}

void paint_glyph_tile(const ControlDescriptor& d, const ui::Painter& painter,
                      const ControlState& state, const EditorPalette& palette,
                      const ParameterFace& face) {
  // Without a face even the well is left out, so the tile stays empty.
  if (!face) return;
  const EditorPalette* colours = &palette;
  if (is_well_section(d.section)) {
    const Rect well{{state.box.min.x + kWellInsetX, state.box.min.y + kWellInsetY},
                    {state.box.max.x - kWellInsetX, state.box.max.y - kWellInsetY}};
    ostrel::studio::AnalysisPanel::paint_well(painter, well, kWellFill);
    // The well has a fixed dark fill, so its glyph takes the dark palette whatever palette the
    // caller passed.
    colours = &kWellPalette;
  }
  paint_face_glyph(face, painter, state.box, *colours, d.level.colour, state.highlighted,
                   state.value);
}

void paint_studio_dial(const ControlDescriptor& d, const ui::Painter& painter,
                       const ControlState& state, const EditorPalette& palette) {
  const mb::ParamInfo entry = param_entry(d.level.param);
  const ostrel::Theme theme = ostrel::Theme::for_ctx(painter.ctx());
  const std::optional<float> mark = studio_dial_mark(d.level.param);
  const Rect& box = state.box;
  // The title band is taken off twice, keeping the knob centred with equal room above and below. A
  // box of 100 by 90 gives min(100, 90 - 36) = 54.
  const float diameter =
      std::max(std::min(box.width(), box.height() - 2.0f * kStudioTitleBand), kDialLeast);
  // An empty descriptor text falls back to the parameter table's name.
  const std::string_view title = d.text.empty() ? entry.name : std::string_view(d.text);
  ostrel::studio::paint_studio_knob(
      painter, box, theme, title, palette[kPaletteText], kStudioTitleBand, diameter, state.value,
      mark.value_or(0.0f), mark.has_value(), control_section_colour(d),
      global_knob_face(d.level.param, d.style, palette), state.highlighted, false, false,
      state.value_text, box.width() - kStudioTextMargin, false, nullptr);
}

void paint_dial(const ControlDescriptor& d, const ui::Painter& painter, const ControlState& state,
                const EditorPalette& palette) {
  if (d.section == mb::MixSection::Global) {
    paint_studio_dial(d, painter, state, palette);
    return;
  }
  const float size = dial_size(state.box, d.level.param);
  // The glow comes first so that the knob covers its middle and an 8-point rim remains.
  if (state.highlighted)
    painter.circle(state.box.center(), 0.5f * size + kHighlightReach,
                   d.level.colour.multiply(kHighlightShare), {});
  // The style of a dial below 16 is its cap's finish.
  paint_knob_face(painter, state.box, size, state, d.style, {d.skin.scale, d.skin.accent},
                  d.level.param, d.arc_on);
}

void paint_studio_fader(const ControlDescriptor& d, const ui::Painter& painter,
                        const ControlState& state) {
  constexpr float kCapLeast = 13.0f, kCapMost = 19.0f, kCapShare = 0.21f, kCapGap = 3.0f;
  constexpr std::uint8_t kTicks = 10;
  const float h = state.box.height();
  // A height of 80 gives a cap of 16.8 and a travel of 60.2; at 50 the share would be 10.5, so the
  // cap is held at 13 and the travel is 34.
  const float cap = std::clamp(kCapShare * h, kCapLeast, kCapMost);
  ostrel::studio::FaderGeometry geometry;
  geometry.cap_height = cap;
  geometry.travel = std::max(h - cap - kCapGap, kFaderLeast);
  geometry.ticks = kTicks;
  ostrel::studio::ControlFace face;
  const mb::ParamInfo entry = param_entry(d.level.param);
  // The fader's reference is the default value, unlike a knob's, which comes from arc_origin.
  face.reference = entry.to_normalized(entry.default_value);
  face.rect = state.box;
  face.value = state.value;
  face.active = state.highlighted;
  ostrel::studio::paint_hardware_fader(geometry, painter, face,
                                       {d.skin.scale, control_section_colour(d)});
}

void paint_fader_control(const ControlDescriptor& d, const ui::Painter& painter,
                         const ControlState& state) {
  // Gain is treated apart throughout: in the Global section it is a studio fader, elsewhere it has
  // a larger margin, its unlightened colour, and a band only while highlighted.
  const bool gain = d.level.param == mb::kGain;
  if (gain && d.section == mb::MixSection::Global) {
    paint_studio_fader(d, painter, state);
    return;
  }
  const Rect& box = state.box;
  const float length =
      std::max(box.height() - (gain ? kGainFaderMargin : kFaderMargin), kFaderLeast);
  const Color32 fill =
      gain ? d.level.colour : d.level.colour.lerp_to(Color32::white(), kTowardWhite);
  // Maps 0 to 1 onto the travel around the box's centre, with 1 at the top because y grows
  // downwards.
  auto y_of = [&](float v) { return box.center().y + (0.5f - v) * length; };
  if (!gain || state.highlighted) {
    const float x = box.center().x - kBandOffset;
    // The band runs from the secondary value, or from the bottom when there is none, to the
    // current one. Either end may be the higher, so the rectangle below sorts them.
    const float from = y_of(state.secondary.value_or(0.0f));
    const float to = y_of(state.value);
    painter.rect_filled(
        Rect{{x - kBandWidth / 2, std::min(from, to)}, {x + kBandWidth / 2, std::max(from, to)}},
        {}, fill.multiply(kBandShare));
  }
  if (state.highlighted)
    painter.circle({box.center().x, y_of(state.value)}, kFaderDotRadius,
                   fill.multiply(kFaderDotShare), {});
  paint_fader(painter, box, length, state.value, box.height() < kCompactBelow, d.skin);
}

void paint_level_ring_dial(const ControlDescriptor& d, const ui::Painter& painter,
                           const ControlState& state) {
  constexpr float kKnobShare = 1.31f, kKnobInset = 7.0f, kKnobLeast = 14.0f;
  constexpr std::uint8_t kLowMidKnob = 9, kRingKnob = 4;
  // The ring goes under the knob, which is sized from the same radius to fit inside it. A box 60
  // points square has a radius of 27.6 and a knob of about 29.2, whose face reaches 22.6 from the
  // centre.
  paint_level_ring(d, painter, state);
  const float radius = kRingRadiusShare * std::min(state.box.width(), state.box.height());
  const float size = std::max(kKnobShare * radius - kKnobInset, kKnobLeast);
  const std::uint8_t kind = d.level.param == mb::kLowMidControl ? kLowMidKnob : kRingKnob;
  paint_knob_face(painter, state.box, size, state, kind, {d.skin.scale, d.skin.accent},
                  d.level.param, d.arc_on);
}

}  // namespace

// Also the palette of glyph tiles on a well in a light theme.
const EditorPalette kWellPalette = kDarkStagePalette.slots;

// Global controls share one fixed colour and ignore the descriptor's section_colour.
ui::Color32 control_section_colour(const ControlDescriptor& descriptor) noexcept {
  return descriptor.section == mb::MixSection::Global ? kGlobalSection : descriptor.section_colour;
}

// Takes the margin off the shorter side, then applies the parameter's factor. A box of 60 by 70
// leaves 44, so Threshold gets 41.8, a usual dial 36.1 and Hold 29.9. The lower limit applies
// before the factor, so the smallest possible result is 16 * 0.68 = 10.9.
float dial_size(ui::Rect box, unsigned param) noexcept {
  constexpr float kLarge = 0.95f, kSmall = 0.68f, kUsual = 0.82f;
  float factor = kUsual;
  switch (param) {
    case mb::kThreshold:
    case mb::kDrive:
    case mb::kCeiling:
      factor = kLarge;
      break;
    case mb::kSidechainLowCut:
    case mb::kAsymmetry:
    case mb::kHold:
      factor = kSmall;
      break;
    default:
      break;
  }
  return std::max(std::min(box.width(), box.height()) - kDialMargin, kDialLeast) * factor;
}

ostrel::studio::KnobFace global_knob_face(unsigned param, std::uint8_t kind,
                                          const EditorPalette& palette) {
  const ostrel::studio::FaceColours colours{palette[kPaletteScale], kGlobalSection};
  // Captures copies, including the one colour taken from the palette, so the face may outlive the
  // palette passed in.
  return [=](const ui::Painter& painter, const ostrel::studio::KnobFaceState& s) {
    ControlState state;
    state.value = s.value;
    // A drag keeps the highlight even when the pointer has left the knob.
    state.highlighted = s.highlighted || s.dragged;
    // Undoes the reach that paint_knob_face adds, so the face fills the rectangle it was given: 56
    // points give a knob of 40.
    const float size = std::max(
        std::min(s.face_rect.width(), s.face_rect.height()) - 2.0f * kFaceReach, kDialLeast);
    paint_knob_face(painter, s.face_rect, size, state, kind, colours, param, true);
  };
}

// Amount alone has a mark, at its default. The value is normalized, as the faces expect positions
// on the scale.
std::optional<float> studio_dial_mark(unsigned param) noexcept {
  if (param != mb::kAmount) return std::nullopt;
  const mb::ParamInfo entry = param_entry(param);
  return entry.to_normalized(entry.default_value);
}

// Shows two separate quantities on one circle: the measured level as an arc with an end dot, and,
// while highlighted, the control's own setting as a second dot.
void paint_level_ring(const ControlDescriptor& d, const ui::Painter& painter,
                      const ControlState& state) {
  constexpr float kTrackWidth = 4.2f, kGuideWidth = 1.5f, kGuideShare = 0.19f;
  constexpr float kGlowWidth = 6.0f, kGlowShare = 0.26f, kLineWidth = 2.1f;
  constexpr float kEndDot = 2.2f, kValueDot = 3.0f;
  const Vec2 c = state.box.center();
  const float radius = kRingRadiusShare * std::min(state.box.width(), state.box.height());
  const Color32 section = control_section_colour(d);
  // A disabled control loses its colour but still shows its level.
  const Color32 ring = d.enabled ? d.level.colour : kRingOff;
  auto arc = [&](float to, float width, Color32 colour) {
    ostrel::studio::paint_arc(painter, c.x, c.y, radius, arc_angle(0.0f), arc_angle(to), width,
                              colour);
  };
  auto on_ring = [&](float fraction) {
    return Vec2{c.x + radius * std::cos(arc_angle(fraction)),
                c.y + radius * std::sin(arc_angle(fraction))};
  };
  // Later strokes lie on top: dark track, thin section guide, wide glow, bright line, then the
  // dots.
  arc(1.0f, kTrackWidth, kRingTrack);
  arc(1.0f, kGuideWidth, section.multiply(kGuideShare));
  const float raw = d.level.value / kRingFull;
  // std::clamp would let a NaN through, so it is turned into 0 first. A level of 7.5 dB gives 0.5,
  // an arc that ends at the top.
  const float level = std::isnan(raw) ? 0.0f : std::clamp(raw, 0.0f, 1.0f);
  // At rest no arc or end dot is drawn, which leaves the bare track.
  if (level > kRingVisible) {
    arc(level, kGlowWidth, ring.multiply(kGlowShare));
    arc(level, kLineWidth, ring);
    painter.circle(on_ring(level), kEndDot, section, {});
  }
  if (state.highlighted)
    painter.circle(on_ring(std::clamp(state.value, 0.0f, 1.0f)), kValueDot, ring, {});
}

void paint_control(const ControlDescriptor& descriptor, const ui::Painter& painter,
                   const ControlState& state, const EditorPalette& palette,
                   const ParameterFace& face) {
  // The palette matters only to tiles and dials, and the face only to tiles; the fader and ring
  // branches ignore both.
  switch (descriptor.style) {
    case kGlyphTileStyle:
      paint_glyph_tile(descriptor, painter, state, palette, face);
      break;
    case kFaderStyle:
      paint_fader_control(descriptor, painter, state);
      break;
    case kLevelRingStyle:
      paint_level_ring_dial(descriptor, painter, state);
      break;
    default:
      paint_dial(descriptor, painter, state, palette);
      break;
  }
}

}  // namespace nattle::views
