/*
 * Turns parameter, genre, section and program numbers, and the values of parameters, into display
 * text. Names go from an index to a catalogue key and from there to the text of the catalogue's
 * language; param_name_key is the shared step for parameters. Numbers pass through
 * format_number_localized, to which format_param_value adds sign and unit by the parameter's unit.
 * Parameter, genre and section indices are checked with base::fail_invariant before a table is
 * read. The code keeps no state between calls, so calls need no order.
 */
#include "nattle/components/copy.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>

#include "base/invariant.h"
#include "fx/mixbus/param_table.h"
#include "fx/mixbus/patch.h"
#include "ostrel/primitives/text.h"
#include "ui/text.h"

namespace nattle::components {
namespace {

using fx::mixbus::MixSection;
using fx::mixbus::ParamUnit;

// The order is a contract: param_name_key indexes it by a switch's distance from kValueCount, and
// knob_label takes entries 2 and 3 as short captions.
constexpr std::array<std::string_view, 6> kSectionKeys = {"section.tone",     "section.contour",
                                                          "section.dynamics", "section.colour",
                                                          "section.image",    "section.limit"};

constexpr std::array<std::string_view, 12> kGenreKeys = {
    "genre.pop",   "genre.rock",  "genre.club", "genre.beats",      "genre.soul",  "genre.acoustic",
    "genre.score", "genre.heavy", "genre.jazz", "genre.electronic", "genre.drums", "genre.repair"};

constexpr std::string_view kMinus = "\u2212";

std::string join_unit(std::string number, std::string_view unit) {
  number += ' ';
  number += unit;
  return number;
}

// A percentage rounded half away from zero, never below 0 nor beyond 32 bits.
std::uint32_t whole_percent(float value) {
  // Halves round away from zero, so 12.5 gives 13. The negated test below also sends NaN to 0, and
  // the upper bound comes before the cast because converting an out-of-range double to an integer
  // is undefined.
  const double rounded = std::round(static_cast<double>(value));
  if (!(rounded > 0.0)) return 0;
  if (rounded >= 4294967295.0) return 4294967295u;
  return static_cast<std::uint32_t>(rounded);
}

}  // namespace

// Relies on the English text table starting with the value parameters in index order, followed by
// the bypass name at row kValueCount. Reordering those rows would rename controls.
std::string_view param_name_key(unsigned index) noexcept {
  if (index >= fx::mixbus::kPatchParams) base::fail_invariant("parameter index above 38");
  // Tested before the switches, since the next test takes every remaining index from kValueCount
  // up as an entry of the six section keys.
  if (index == fx::mixbus::kBypass) return nattle_texts_english()[fx::mixbus::kValueCount].key;
  if (index >= fx::mixbus::kValueCount)
    return kSectionKeys[index - fx::mixbus::kValueCount];  // the enable switches
  return nattle_texts_english()[index].key;
}

std::string_view localized_genre_name(const ostrel::Catalog& catalog, unsigned genre) {
  if (genre >= kGenreKeys.size()) base::fail_invariant("genre index above 11");
  return catalog.text(kGenreKeys[genre]);
}

std::string_view localized_section_name(const ostrel::Catalog& catalog, unsigned section) {
  if (section >= kSectionKeys.size()) base::fail_invariant("section index above 5");
  return catalog.text(kSectionKeys[section]);
}

std::string_view localized_param_name(const ostrel::Catalog& catalog, unsigned index) {
  return catalog.text(param_name_key(index));
}

// A valid preset number wins without a look at the patch, and its recipe name is not translated. A
// preset number past the factory list is treated like none.
std::string localized_program_name(const ostrel::Catalog& catalog, const Scene& scene) {
  if (scene.preset && *scene.preset < fx::mixbus::kFactoryCount)
    return std::string(fx::mixbus::factory_recipes()[*scene.preset].name);
  // Patch equality is float equality: a NaN or a last-bit change makes it custom.
  if (scene.patch == Scene::default_scene().patch)
    return std::string(catalog.text("program.original"));
  return std::string(catalog.text("program.custom"));
}

std::string format_number_localized(Language language, float value, unsigned decimals) {
  if (decimals > 65535) base::fail_invariant("more than 65535 decimals");
  // Fixed notation of a float needs at most 39 integer digits, a sign and a point.
  std::string text(decimals + 48, '\0');
  // The error code needs no check: the 48 spare characters cover the longest integer part, sign
  // and point, and "inf" or "nan" fit as well.
  const auto result =
      std::to_chars(text.data(), text.data() + text.size(), static_cast<double>(value),
                    std::chars_format::fixed, static_cast<int>(decimals));
  text.resize(static_cast<std::size_t>(result.ptr - text.data()));
  // Drops the sign when only zeros and the point follow it: -0.04 at one decimal prints as "-0.0"
  // and becomes "0.0", while "-0.1" keeps its sign.
  if (!text.empty() && text.front() == '-' && text.find_first_not_of("0.", 1) == std::string::npos)
    text.erase(0, 1);  // -0.0 reads 0.0
  const char separator = ostrel::decimal_separator(language);
  if (separator != '.')
    if (const auto point = text.find('.'); point != std::string::npos) text[point] = separator;
  return text;
}

// Levels of -100 dB and below read as minus infinity.
std::string format_db_value(Language language, float level_db) {
  if (level_db <= -100.0f) return std::string(kMinus) + "\u221E";
  return format_number_localized(language, level_db, 1);
}

std::string format_param_value(const ostrel::Catalog& catalog, unsigned index, float value) {
  if (index >= fx::mixbus::kPatchParams) base::fail_invariant("parameter index above 38");
  const fx::mixbus::ParamInfo info = fx::mixbus::param_info(index);
  const Language language = catalog.language;
  switch (info.unit) {
    case ParamUnit::Db: {
      // The plus starts at 0.05 because that is where one decimal first shows 0.1, so "0.0" never
      // gets a sign.
      std::string number = format_number_localized(language, value, 1);
      // Bipolar controls show their sign; the input and output gains read as levels.
      if (value >= 0.05f && info.min < 0.0f && index != fx::mixbus::kInput &&
          index != fx::mixbus::kGain)
        number.insert(0, 1, '+');
      return join_unit(std::move(number), catalog.text("unit.db"));
    }
    case ParamUnit::Percent:
      if (value <= -0.5f)
        return std::string(kMinus) + ostrel::format_percent(language, whole_percent(-value));
      return ostrel::format_percent(language, whole_percent(value));
    case ParamUnit::Hz:
      // Negated so that NaN reads as off too, along with anything under 0.5 Hz.
      if (!(value >= 0.5f)) return std::string(catalog.text("state.off"));
      if (value >= 1000.0f)
        return join_unit(format_number_localized(language, value / 1000.0f, 2),
                         catalog.text("unit.khz"));
      return join_unit(format_number_localized(language, value, 0), catalog.text("unit.hz"));
    case ParamUnit::Ms:
      return join_unit(format_number_localized(language, value, value < 10.0f ? 1 : 0),
                       catalog.text("unit.ms"));
    case ParamUnit::Ratio:
      return format_number_localized(language, value, 1) + "\u22361";
    case ParamUnit::Switch:
      return std::string(catalog.text(value >= 0.5f ? "state.on" : "state.off"));
  }
  return {};
}

// Picks the longest caption that suits the knob: the full name from 105 px, below that a shorter
// catalogue text, and for three cases a fixed abbreviation when even that is too wide.
std::string knob_label(const TextMeasure& measure, const ostrel::Catalog& catalog, unsigned index,
                       float width_px, unsigned style) {
  using namespace fx::mixbus;
  if (index == kCompressionMix && style == 2) return "Mix";
  std::string_view wide;
  std::string_view narrow;
  switch (index) {
    case kRelease:
    case kLimiterRelease:
      wide = param_name_key(kRelease);
      narrow = "Rel.";
      break;
    case kSidechainLowCut:
      wide = param_name_key(kLowCut);
      narrow = "HPF";
      break;
    case kCompressionMix:
      wide = kSectionKeys[2];
      narrow = "Comp";
      break;
    // These two leave wide and narrow empty, so they must return before the catalogue lookup of
    // wide further down.
    case kTransients:
    case kSaturationMix:
      break;
    default:
      return std::string(localized_param_name(catalog, index));
  }
  if (width_px >= 105.0f) return std::string(localized_param_name(catalog, index));
  if (index == kTransients) return std::string(catalog.text("knob.punch"));
  if (index == kSaturationMix) return std::string(catalog.text(kSectionKeys[3]));
  const std::string_view caption = catalog.text(wide);
  // A caption with a space wraps onto two lines under the knob.
  if (caption.find(' ') != std::string_view::npos) return std::string(caption);
  const float room = width_px - 6.0f;
  // At 80 px the room is 74, so the text is measured at size 11 and may be up to 74.25 wide before
  // the abbreviation replaces it; size 12 starts at a width of 92 px.
  const float measured = measure(caption, room >= 86.0f ? 12.0f : 11.0f);
  return std::string(measured > room + 0.25f ? narrow : caption);
}

std::string knob_label(ui::Context& ctx, const ostrel::Catalog& catalog, unsigned index,
                       float width_px, unsigned style) {
  // Holds the context by reference, which is enough because the measure is used only during the
  // call below.
  const auto measure = [&ctx](std::string_view text, float size_px) {
    return ostrel::text_width(ctx, text, ui::FontId{size_px, "proportional"});
  };
  return knob_label(measure, catalog, index, width_px, style);
}

}  // namespace nattle::components
