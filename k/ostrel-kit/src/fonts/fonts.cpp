// Font registration: the kit's families built on the context's text engine.

#include "ostrel/fonts/fonts.h"

#include <algorithm>
#include <string>

#include "ui/fonts.h"
#include "ui/text_engine.h"

namespace ostrel {
namespace {

ui::FontData inter_instance(float weight) {
  ui::FontData data;
  data.bytes = embedded_font_bytes();
  data.variations = {{"wght", weight}, {"opsz", 14.0f}};
  return data;
}

// Whether an entry is one of the toolkit's own CJK faces (or the kit's copy of one),
// judged by what the installed face covers: ideographs, kana or Hangul.
bool is_builtin_cjk_face(const ui::TextEngine& engine, std::string_view entry) {
  if (entry.starts_with(kFallbackPrefix)) entry.remove_prefix(kFallbackPrefix.size());
  for (std::string_view probe : {"日", "あ", "한"})
    if (engine.covers(entry, probe).value_or(false)) return true;
  return false;
}

// "ostrel-cjk" goes behind everything else of a family except the toolkit's own CJK
// faces, which it precedes: otherwise those would draw every CJK character and the
// kit's CJK typeface would never show.
void add_cjk(const ui::TextEngine& engine, ui::FontDefinitions& defs, const FontBytes& bytes) {
  if (!bytes || bytes->empty()) return;  // no CJK font on this machine: no entry
  ui::FontData data;
  data.bytes = bytes;
  const std::string name(kCjkEntry);
  defs.font_data[name] = data;
  for (std::string_view family :
       {ui::kProportionalFamily, ui::kMonospaceFamily, kButtonFamily, kEmphasisFamily}) {
    defs.add_to_family(name, family, ui::FontPriority::lowest);
    auto& list = defs.families.find(family)->second;
    list.pop_back();
    const auto at = std::find_if(list.begin(), list.end(), [&](const std::string& entry) {
      return is_builtin_cjk_face(engine, entry);
    });
    list.insert(at, name);
  }
}

// Installs changed definitions only: an unchanged context keeps its atlas and cache.
void install(ui::TextEngine& engine, ui::FontDefinitions defs) {
  if (defs == engine.fonts()) return;
  engine.set_fonts(std::move(defs));
}

}  // namespace

void register_fonts(ui::Context& ctx) {
  register_fonts(ctx, cjk_font_bytes());
}

void register_fonts(ui::Context& ctx, const FontBytes& cjk) {
  ui::TextEngine* engine = ui::text_engine_of(ctx);
  if (!engine) return;
  ui::FontDefinitions defs = engine->fonts();
  defs.insert(std::string(kInterRegular), inter_instance(400.0f), ui::kProportionalFamily,
              ui::FontPriority::highest);
  defs.insert(std::string(kInterEmphasis), inter_instance(600.0f), kEmphasisFamily,
              ui::FontPriority::highest);
  defs.insert(std::string(kInterButton), inter_instance(500.0f), kButtonFamily,
              ui::FontPriority::highest);
  // The kit families get the symbol and emoji coverage of ordinary text, behind Inter.
  const ui::FontDefinitions builtin = ui::FontDefinitions::builtin();
  if (auto it = builtin.families.find(ui::kProportionalFamily); it != builtin.families.end()) {
    for (const std::string& name : it->second) {
      auto data = builtin.font_data.find(name);
      if (data == builtin.font_data.end()) continue;
      const std::string copy = std::string(kFallbackPrefix) + name;
      defs.insert(copy, data->second, kButtonFamily, ui::FontPriority::lowest);
      defs.add_to_family(copy, kEmphasisFamily, ui::FontPriority::lowest);
    }
  }
  defs.ensure_family(kButtonFamily);
  defs.ensure_family(kEmphasisFamily);
  add_cjk(*engine, defs, cjk);
  install(*engine, std::move(defs));
}

void register_cjk_font(ui::Context& ctx) {
  register_cjk_font(ctx, cjk_font_bytes());
}

void register_cjk_font(ui::Context& ctx, const FontBytes& cjk) {
  ui::TextEngine* engine = ui::text_engine_of(ctx);
  if (!engine) return;
  ui::FontDefinitions defs = engine->fonts();
  add_cjk(*engine, defs, cjk);
  install(*engine, std::move(defs));
}

}  // namespace ostrel
