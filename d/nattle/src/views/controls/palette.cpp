/*
 * Turns a dark or light flag into a stage palette, picks section and parameter accents from that
 * palette, and builds a toolkit theme from the same colours so that themed widgets match the
 * hand-painted parts. A parameter's accent falls back to its section's, and a section's falls back
 * to teal. The other functions format a clock reading, paint a one-line label inside a rectangle
 * and build a pair of segment entries. No mutable state is kept between calls.
 */
#include "nattle/views/palette.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "nattle/components/copy.h"
#include "ostrel/studio/analysis/panel.h"
#include "ostrel/studio/colour.h"
#include "ui/context.h"
#include "ui/text.h"
#include "ui/ui.h"

namespace nattle::views {
namespace {

using fx::mixbus::MixSection;

using Slot = StagePalette::Slot;
using enum StagePalette::Slot;

// Blends toward the text colour that give the strong accent and the hover fill.
constexpr float kStrongAccentToText = 0.22f;
constexpr float kHoverToText = 0.085f;
constexpr float kSoftAccentLight = 0.08f;
constexpr float kSoftAccentDark = 0.10f;

// Parameters whose accent is not their section's.
struct OwnAccent {
  unsigned id;
  Slot slot;
};
// Each id appears once, so the order of the rows does not affect the lookup.
constexpr OwnAccent kOwnAccents[] = {
    {2, kBlue},    {6, kBlue},    {11, kBlue},   {14, kBlue},     {15, kBlue},      {18, kBlue},
    {25, kBlue},   {4, kTeal},    {10, kTeal},   {23, kTeal},     {31, kTeal},      {8, kViolet},
    {12, kViolet}, {16, kViolet}, {22, kViolet}, {9, kRedOrange}, {29, kRedOrange},
};

constexpr unsigned kSecondsPerMinute = 60;

// Truncation toward zero into an unsigned count: negative and NaN give 0, a value past
// the 64-bit range its maximum.
std::uint64_t whole_units(float value) {
  // Written as a negated test because NaN fails every comparison and so leaves here with the
  // negatives.
  if (!(value > 0.0f)) return 0;
  constexpr float kLimit = 18446744073709551616.0f;  // 2^64
  // Converting a float of 2^64 or more to this type is undefined behaviour, so the limit is tested
  // before the cast; infinity also ends here.
  if (value >= kLimit) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(value);
}

}  // namespace

StagePalette stage_palette(bool dark) {
  return dark ? kDarkStagePalette : kLightStagePalette;
}

ui::Color32 section_accent(const StagePalette& palette, MixSection section) {
  switch (section) {
    case MixSection::Tone:
      return palette[kBlue];
    case MixSection::Contour:
      return palette[kViolet];
    case MixSection::Dynamics:
      return palette.light() ? palette[kRedOrange] : kDynamicsAccentDark;
    case MixSection::Colour:
      return palette[kAmber];
    case MixSection::Limit:
      return palette.light() ? kLimitAccentLight : kLimitAccentDark;
    // These share the teal below, which also covers a value outside the enumeration, as a cast
    // from a plain number could give.
    case MixSection::Image:
    case MixSection::Global:
      break;
  }
  return palette[kTeal];
}

ui::Color32 parameter_accent(const StagePalette& palette, unsigned id) {
  for (const OwnAccent& own : kOwnAccents)
    if (own.id == id) return palette[own.slot];
  // Reached when no row matched, so the section lookup is skipped for parameters with their own
  // accent.
  return section_accent(palette, fx::mixbus::param_info(id).section);
}

ostrel::Theme build_theme_palette(const ui::Context& ctx, bool dark) {
  using ostrel::studio::mix;
  const ostrel::ThemeMode mode = dark ? ostrel::ThemeMode::Dark : ostrel::ThemeMode::Light;
  // The settings come first: a field not assigned below keeps the value they gave it for this
  // mode.
  ostrel::Theme theme = ostrel::Theme::from_settings(ctx, {.mode = mode});
  const StagePalette p = stage_palette(dark);
  theme.background = p[kBackground];
  theme.surface = p[kSurface];
  theme.raised = p[kRaised];
  theme.text = p[kText];
  theme.text_muted = p[kSecondaryText];
  theme.border = p[kLine];
  theme.accent = p[kRedOrange];
  // On a light background the accent used for text moves 22% of the way to the text colour; dark
  // mode takes it unmixed.
  theme.accent_text = dark ? p[kRedOrange] : mix(p[kRedOrange], p[kText], kStrongAccentToText);
  theme.on_accent = p[kBackground];
  theme.accent_soft = mix(p[kRaised], p[kRedOrange], dark ? kSoftAccentDark : kSoftAccentLight);
  theme.hover = mix(p[kRaised], p[kText], kHoverToText);
  theme.success = p[kTeal];
  return theme;
}

std::string format_clock_tenths(float seconds) {
  const std::uint64_t whole = whole_units(seconds);
  // Tenths are cut off, not rounded: 75.28 gives 75 whole seconds and 752 % 10 = 2, shown as
  // 01:15.2. Minutes do not roll into hours, so 3600 shows as 60:00.0.
  const std::uint64_t tenths = whole_units(seconds * 10.0f) % 10;
  return fmt::format("{:02}:{:02}.{}", whole / kSecondsPerMinute, whole % kSecondsPerMinute,
                     tenths);
}

void paint_clipped_label(ui::Ui& ui, ui::Rect rect, ui::Align2 align, std::string_view text,
                         float size, ui::Color32 colour) {
  ui::LayoutJob job;
  job.text = std::string(text);
  job.font = ui::FontId{size, "proportional"};
  job.color = colour;
  // A rectangle turned inside out has a negative width, which becomes a wrap width of zero.
  job.wrap_width = std::max(rect.width(), 0.0f);
  job.max_rows = 1;
  const ui::GalleyPtr galley = ui.ctx().layout_job(job).galley;
  if (!galley) return;
  // The anchor is the matching edge or centre of the rectangle on each axis; the measured text
  // size then decides where the text starts.
  const float ax = align.x == ui::Align::min      ? rect.min.x
                   : align.x == ui::Align::center ? rect.center().x
                                                  : rect.max.x;
  const float ay = align.y == ui::Align::min      ? rect.min.y
                   : align.y == ui::Align::center ? rect.center().y
                                                  : rect.max.y;
  const ui::Vec2 pos = align.place({ax, ay}, galley->size);
  // Intersecting the two clips cuts text that overruns the rectangle without letting it escape the
  // clip already in force.
  ui.painter().with_clip_rect(rect.intersect(ui.clip_rect())).galley(pos, galley);
}

std::array<ostrel::Segment, 2> segment_options(const SegmentOption& first,
                                               const SegmentOption& second,
                                               ostrel::Language language, float width) {
  // Decided once for the pair, so both entries have icons or neither does; a width equal to the
  // limit still gets them.
  const bool icons = width >= kSegmentIconWidth;
  auto entry = [&](const SegmentOption& option) {
    return ostrel::Segment{
        .label = std::string(components::nattle_text(language, option.label_key)),
        .icon = icons ? option.icon : ostrel::Icon::None,
        .enabled = true};
  };
  return {entry(first), entry(second)};
}

}  // namespace nattle::views
