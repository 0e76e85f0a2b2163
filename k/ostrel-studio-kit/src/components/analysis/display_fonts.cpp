/*
 * Hands embedded font data to the text engine and to callers under the names in kDisplayFamilies.
 * The bytes are copied once into shared vectors, and both the lookup by family and the
 * registration reach them by position in that list. Registration edits a copy of the engine's
 * definitions and installs it as a whole.
 */
#include "ostrel/studio/analysis/display_fonts.h"

#include <cstddef>
#include <span>
#include <string>

#include "ui/fonts.h"
#include "ui/text_engine.h"

// The font files setup built, embedded at build time (see this library's CMakeLists).
std::span<const std::byte> ostrel_display_barlow() noexcept;
std::span<const std::byte> ostrel_display_serif() noexcept;
std::span<const std::byte> ostrel_display_script() noexcept;
std::span<const std::byte> ostrel_display_digital() noexcept;
std::span<const std::byte> ostrel_display_brush() noexcept;
std::span<const std::byte> ostrel_display_stamp() noexcept;
std::span<const std::byte> ostrel_display_engraved() noexcept;
std::span<const std::byte> ostrel_display_block() noexcept;
std::span<const std::byte> ostrel_display_notices() noexcept;

namespace ostrel::studio {
namespace {

using Bytes = std::shared_ptr<const std::vector<std::uint8_t>>;

Bytes copy(std::span<const std::byte> data) {
  const auto* p = reinterpret_cast<const std::uint8_t*>(data.data());
  return std::make_shared<const std::vector<std::uint8_t>>(p, p + data.size());
}

// One copy per process, made on first use: contexts share the vectors.
const std::array<Bytes, 8>& all_bytes() {
  // Must keep the order of kDisplayFamilies, whose indices select entries here; a name added there
  // needs its font here too, or the index runs past the array.
  static const std::array<Bytes, 8> bytes = {
      copy(ostrel_display_barlow()), copy(ostrel_display_serif()),
      copy(ostrel_display_script()), copy(ostrel_display_digital()),
      copy(ostrel_display_brush()),  copy(ostrel_display_stamp()),
      copy(ostrel_display_engraved()), copy(ostrel_display_block())};
  return bytes;
}

}  // namespace

Bytes display_font_bytes(std::string_view family) {
  // Names must match exactly. The bytes are touched only after a match, so an unknown family does
  // not trigger the copying.
  for (std::size_t i = 0; i < kDisplayFamilies.size(); ++i)
    if (kDisplayFamilies[i] == family) return all_bytes()[i];
  return nullptr;
}

std::string_view display_font_notices() {
  const std::span<const std::byte> text = ostrel_display_notices();
  // Borrows the embedded text without copying; rely on the view's length, not on a terminating
  // zero.
  return {reinterpret_cast<const char*>(text.data()), text.size()};
}

void register_display_fonts(ui::Context& ctx) {
  ui::TextEngine* engine = ui::text_engine_of(ctx);
  // A context without a text engine is left unchanged, and the caller is not told.
  if (!engine) return;
  ui::FontDefinitions defs = engine->fonts();
  for (std::size_t i = 0; i < kDisplayFamilies.size(); ++i) {
    const std::string name(kDisplayFamilies[i]);
    ui::FontData data;
    data.bytes = all_bytes()[i];
    // Sets the OpenType weight axis for this family alone.
    if (name == "digital") data.variations = {{"wght", kDigitalWeight}};
    defs.insert(name, std::move(data), name, ui::FontPriority::highest);
  }
  // Installing drops the engine's caches: only when something changed.
  if (defs == engine->fonts()) return;
  engine->set_fonts(std::move(defs));
}

}  // namespace ostrel::studio
