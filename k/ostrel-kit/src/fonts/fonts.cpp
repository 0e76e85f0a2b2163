// Font registration: the kit's families built on the context's text engine.

#include "ostrel/fonts/fonts.h"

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

void add_cjk(ui::FontDefinitions& defs) {
  const auto& bytes = cjk_font_bytes();
  if (!bytes || bytes->empty()) return;  // no CJK font on this machine: no entry
  ui::FontData data;
  data.bytes = bytes;
  const std::string name(kCjkEntry);
  defs.font_data[name] = data;
  for (std::string_view family :
       {ui::kProportionalFamily, ui::kMonospaceFamily, kButtonFamily, kEmphasisFamily})
    defs.add_to_family(name, family, ui::FontPriority::lowest);
}

// Installs changed definitions only: an unchanged context keeps its atlas and cache.
void install(ui::TextEngine& engine, ui::FontDefinitions defs) {
  if (defs == engine.fonts()) return;
  engine.set_fonts(std::move(defs));
}

}  // namespace

void register_fonts(ui::Context& ctx) {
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
  add_cjk(defs);
  install(*engine, std::move(defs));
}

void register_cjk_font(ui::Context& ctx) {
  ui::TextEngine* engine = ui::text_engine_of(ctx);
  if (!engine) return;
  ui::FontDefinitions defs = engine->fonts();
  add_cjk(defs);
  install(*engine, std::move(defs));
}

}  // namespace ostrel
