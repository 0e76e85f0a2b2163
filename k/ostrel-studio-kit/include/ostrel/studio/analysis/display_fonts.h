#pragma once
// The eight display typefaces of the studio displays, held as static font data and
// registered with a context's text engine, each as a family of its own name holding
// only that font: "barlow" (Barlow Condensed Black Italic), "serif" (DM Serif
// Display), "script" (Lobster, Latin and Cyrillic), "digital" (Orbitron, a variable
// face set to weight 850), and four Chinese faces cut to their glyph lists: "brush"
// (Ma Shan Zheng), "stamp" (ZCOOL QingKe HuangYou), "engraved" (Noto Serif CJK SC)
// and "block" (Noto Sans CJK SC). All are under the SIL Open Font License 1.1.

#include <array>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "ui/context.h"

namespace ostrel::studio {

// The families in registration order.
inline constexpr std::array<std::string_view, 8> kDisplayFamilies = {
    "barlow", "serif", "script", "digital", "brush", "stamp", "engraved", "block"};

// The weight the variable "digital" face is set to.
inline constexpr float kDigitalWeight = 850.0f;

// The font file of a family of kDisplayFamilies (shared by every context of the
// process); nothing for another name. [any thread]
std::shared_ptr<const std::vector<std::uint8_t>> display_font_bytes(std::string_view family);

// The licences of the eight typefaces as notices document blocks ("Display typeface
// "barlow" — SIL Open Font License 1.1" and its text), for the product's notices.
std::string_view display_font_notices();

// Puts each typeface at the front of its family (made when missing). Repeated calls
// leave one entry per family, and an unchanged context is not touched (its glyph atlas
// and layout cache stay). Nothing when the context's layouter is not a text engine.
// [ui thread]
void register_display_fonts(ui::Context& ctx);

}  // namespace ostrel::studio
