/*
 * Turns a section and a rectangle into the geometry of one control row: which parameters it holds,
 * how wide each slot is, and where the picture and the side strip go. control_row_layout takes its
 * list from row_parameters and reads the weights from control_style twice, first to sum them and
 * then to share out the leftover width. The parameter lists live in a table built on first use and
 * not changed afterwards; the rest is computed from the arguments.
 */
#include "nattle/views/control_row.h"

#include <array>
#include <cmath>
#include <limits>

#include "fx/mixbus/param_table.h"
#include "ostrel/primitives/text.h"

namespace nattle::views {
namespace {

namespace id = fx::mixbus;

constexpr std::size_t kRows = 7;

// The array has room for every value parameter, so no section can overflow it. Entries from count
// on are zero, which is itself a parameter id, so readers must stop at count.
struct RowParams {
  std::array<std::uint32_t, id::kValueCount> ids{};
  std::size_t count = 0;
};

// The rows of the five chain sections after Tone take every continuous parameter of
// their section in id order, as the parameter table assigns them.
const std::array<RowParams, kRows>& row_table() {
  // Built once and kept until the program ends, which is why row_parameters may hand out spans
  // into it.
  static const std::array<RowParams, kRows> table = [] {
    std::array<RowParams, kRows> rows{};
    rows[0] = {{id::kInput, id::kLowCut, id::kBass, id::kBody, id::kPresence, id::kAir}, 6};
    rows[6] = {
        {id::kAmount, id::kBass, id::kCompressionMix, id::kSaturationMix, id::kWidth, id::kGain},
        6};
    for (std::uint32_t p = 0; p < id::kValueCount; ++p) {
      const auto section = static_cast<std::size_t>(id::param_info(p).section);
      // Sections outside 1 to 5 are skipped, so the hand-picked rows 0 and 6 stay as set above.
      if (section >= 1 && section <= 5) rows[section].ids[rows[section].count++] = p;
    }
    return rows;
  }();
  return table;
}

// min(a, b) where a NaN first value takes the second.
float first_or_smaller(float a, float b) noexcept {
  if (std::isnan(a)) return b;
  return a < b ? a : b;
}

// The smaller of a share of the height and a share of the width. Contour at height 150 with 800
// available takes 201, because 1.34 * 150 is less than 0.32 * 800 = 256.
float picture_width(RowSection section, float height, float available) noexcept {
  switch (section) {
    case RowSection::Tone:
      return 0.0f;
    case RowSection::Contour:
      return first_or_smaller(1.34f * height, 0.32f * available);
    case RowSection::Dynamics:
      return first_or_smaller(0.92f * height, 0.205f * available);
    case RowSection::Colour:
      return first_or_smaller(1.12f * height, 0.31f * available);
    case RowSection::Image:
      return first_or_smaller(0.97f * height, 0.24f * available);
    case RowSection::Limit:
      return first_or_smaller(0.96f * height, 0.245f * available);
    case RowSection::Overview:
      return first_or_smaller(1.35f * height, 0.274f * available);
  }
  return 0.0f;
}

// Minimum above maximum on both axes, so no point lies inside it.
constexpr ui::Rect kNoPicture = {
    {std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity()},
    {-std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity()}};

}  // namespace

// Pairs the style code stored in the slot with a weight. The weight is relative to the other
// controls of the same row and divides only the width left after the equal base widths.
ControlStyle control_style(RowSection section, std::uint32_t param) noexcept {
  switch (section) {
    case RowSection::Overview:
      if (param == id::kGain) return {18, 0.64f};
      if (param == id::kAmount) return {2, 1.9f};
      return {5, 1.0f};
    case RowSection::Tone:
      if (param == id::kInput) return {7, 1.0f};
      if (param == id::kLowCut) return {16, 1.09f};
      return {18, 1.0f};
    case RowSection::Contour:
      return {19, 1.0f};
    case RowSection::Dynamics:
      switch (param) {
        case id::kThreshold:
          return {2, 1.32f};
        case id::kRatio:
          return {16, 1.15f};
        case id::kAttack:
          return {16, 1.0f};
        case id::kRelease:
          return {16, 1.0f};
        case id::kSidechainLowCut:
          return {0, 0.65f};
        case id::kCompressionMix:
          return {5, 0.85f};
        case id::kTransients:
          return {8, 0.88f};
        default:
          return {0, 1.0f};
      }
    case RowSection::Colour:
      if (param == id::kDrive) return {10, 1.13f};
      if (param == id::kAsymmetry) return {0, 0.54f};
      return {16, 1.68f};
    case RowSection::Image:
      if (param == id::kMonoBass || param == id::kSideAir) return {3, 0.73f};
      return {16, 1.38f};
    case RowSection::Limit:
      switch (param) {
        case id::kGain:
          return {18, 0.71f};
        case id::kCeiling:
          return {6, 1.12f};
        case id::kLimiterRelease:
          return {16, 1.36f};
        case id::kHold:
          return {4, 0.64f};
        default:
          return {16, 1.36f};
      }
  }
  return {0, 1.0f};
}

std::span<const std::uint32_t> row_parameters(RowSection section) noexcept {
  const auto index = static_cast<std::size_t>(section);
  // A section value beyond the table gives an empty list instead of a read past its end.
  if (index >= kRows) return {};
  const RowParams& row = row_table()[index];
  return {row.ids.data(), row.count};
}

ControlRowLayout control_row_layout(ui::Rect row, RowSection section) {
  const std::span<const std::uint32_t> params = row_parameters(section);
  const float x0 = row.min.x, y0 = row.min.y, x1 = row.max.x, y1 = row.max.y;
  const float width = x1 - x0, height = y1 - y0;
  const auto n = static_cast<float>(params.size());

  const float margin = width > 740.0f ? 10.0f : 6.0f;
  const float strip = section == RowSection::Overview ? 0.0f : (width < 660.0f ? 41.0f : 48.0f);
  const float available = (x1 - strip - x0) - 2.0f * margin;
  // The picture yields to a minimum share per control.
  const float share = available > 700.0f ? 75.0f : 55.0f;
  // What the picture may take once each control has its share. Six controls at 55 points use up
  // 330, so with 330 available the room is 0 and the picture disappears.
  const float room = available - share * n > 0.0f ? available - share * n : 0.0f;
  float picture = first_or_smaller(picture_width(section, height, available), room);
  // A picture of a point or less is not drawn; it takes no width either, so that the
  // controls still fill the row.
  if (!(picture > 1.0f)) picture = 0.0f;
  // The equal base width of a slot, at most 68. Below that cap the bases use up the whole width,
  // nothing is left to weigh, and the slots come out equally wide.
  const float gap = first_or_smaller((available - picture) / n, 68.0f);
  const float rest_left = available - picture - n * gap;
  const float rest = rest_left > 0.0f ? rest_left : 0.0f;
  float weights = 0.0f;
  for (std::uint32_t p : params) weights += control_style(section, p).weight;

  ControlRowLayout out;
  out.row = row;
  out.section = section;
  out.picture = kNoPicture;
  out.side_strip = {{x1 - strip, y0}, {x1, y1}};
  out.slots.reserve(params.size());
  float cursor = x0 + margin;
  // Image has its picture after the first two controls, the other sections before the first.
  const std::size_t picture_before = section == RowSection::Image ? 2 : 0;
  for (std::size_t i = 0; i < params.size(); ++i) {
    if (picture > 0.0f && i == picture_before) {
      // Placed first it absorbs the left margin.
      const float left = i == 0 ? x0 : cursor;
      out.picture = {{left, y0}, {cursor + picture, y1}};
      cursor += picture;
    }
    const ControlStyle style = control_style(section, params[i]);
    // Overview at 800 by 150 has 780 available and a picture of 202.5, so six bases of 68 leave
    // 169.5. The weights sum to 6.54: Amount gets 68 + 49.2 and Gain 68 + 16.6.
    const float w = style.weight * rest / weights + gap;
    out.slots.push_back({params[i], {{cursor, y0}, {cursor + w, y1}}, style.code});
    cursor += w;
  }
  return out;
}

// section_tab_widths passes this text to catalog.text, so changing a spelling here also changes
// what is looked up there.
std::string_view section_label(RowSection section) noexcept {
  switch (section) {
    case RowSection::Tone:
      return "Tone";
    case RowSection::Contour:
      return "Contour";
    case RowSection::Dynamics:
      return "Dynamics";
    case RowSection::Colour:
      return "Colour";
    case RowSection::Image:
      return "Image";
    case RowSection::Limit:
      return "Limit";
    case RowSection::Overview:
      return "Overview";
  }
  return "Overview";
}

// Widths come back in the order of the sections given and hold the text alone, without padding.
// They depend on the catalog and the font, so a change of either calls for a new measurement.
std::vector<float> section_tab_widths(std::span<const RowSection> sections,
                                      const ostrel::Catalog& catalog, ui::Context& ctx,
                                      const ui::FontId& font) {
  std::vector<float> widths;
  widths.reserve(sections.size());
  for (RowSection s : sections) {
    widths.push_back(ostrel::text_width(ctx, catalog.text(section_label(s)), font));
  }
  return widths;
}

}  // namespace nattle::views
