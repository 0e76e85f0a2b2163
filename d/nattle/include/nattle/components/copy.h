#pragma once
// The editor's texts: the plug-in's catalog (English in code, nine translated tables
// built from d/nattle/texts), the localized parameter, section, genre and program
// names, the value texts of every unit kind, and the knob captions that fit.
//
// [any thread] Everything except knob_label is pure; knob_label measures text through
// the ui context. [ui thread]

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "nattle/model/program.h"
#include "ostrel/i18n/catalog.h"

namespace ui {
class Context;
}  // namespace ui

namespace nattle::components {

using ostrel::Language;

inline constexpr std::size_t kNattleTextCount = 213;

// The English table in its fixed order (every translation repeats it).
std::span<const ostrel::CatalogEntry> nattle_texts_english();
// The nine translated tables in Language order (zh-CN … ru).
std::span<const ostrel::CatalogTranslation> nattle_text_translations();
// The plug-in catalog in `language`: the language's table, else English.
ostrel::Catalog nattle_catalog(Language language);
// One text of the plug-in catalog in `language` (English, else the key, when missing).
std::string_view nattle_text(Language language, std::string_view key);

// The catalog key of parameter 0..38's own name (the enable switches 32..37 name
// their section instead, see localized_param_name).
std::string_view param_name_key(unsigned index) noexcept;

// Genre 0..11, section 0..5 (Tone … Limit), parameter 0..38; a larger index is a
// programming error.
std::string_view localized_genre_name(const ostrel::Catalog& catalog, unsigned genre);
std::string_view localized_section_name(const ostrel::Catalog& catalog, unsigned section);
std::string_view localized_param_name(const ostrel::Catalog& catalog, unsigned index);
// The factory sound's name (never translated) when the scene was loaded from one,
// else "Original" when the patch is exactly the original one (the default with the
// limiter off), else "Custom". A NaN or a value off by one bit is custom.
std::string localized_program_name(const ostrel::Catalog& catalog, const Scene& scene);

// `value` with exactly `decimals` digits, correctly rounded, a hyphen-minus for
// negatives except where every digit is zero, and the language's decimal separator.
// decimals above 65535 is a programming error.
std::string format_number_localized(Language language, float value, unsigned decimals);
// "−∞" at or below −100 dB, else the level with one decimal (no unit).
std::string format_db_value(Language language, float level_db);
// The editor's display text of parameter 0..38 at the plain `value`.
std::string format_param_value(const ostrel::Catalog& catalog, unsigned index, float value);

// Measures a caption in the kit's proportional font at a pixel size.
using TextMeasure = std::function<float(std::string_view text, float size_px)>;

// The caption under a knob `width_px` wide: the full localized name, or for the few
// long names a shorter one that fits. `style` 2 is the compression mix's "Mix" knob.
std::string knob_label(const TextMeasure& measure, const ostrel::Catalog& catalog, unsigned index,
                       float width_px, unsigned style);
// The same, measured in the kit's proportional font of `ctx`. [ui thread]
std::string knob_label(ui::Context& ctx, const ostrel::Catalog& catalog, unsigned index,
                       float width_px, unsigned style);

}  // namespace nattle::components
