#pragma once
// The Help menu's three information dialogs (about, notices, keyboard shortcuts): at
// most one a frame, notices before shortcuts before about, so that a dialog opened
// from the about panel hands back to it when closed; and the product logo. [ui thread]

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "views/frame/view_table.h"

namespace ui {
class Context;
class Painter;
struct Rect;
}  // namespace ui

namespace nattle::views {

// The compiled-in notices document: the product, its components and fonts with
// their licences, the VST trademark notice, the SIL Open Font License 1.1.
std::string_view notices_document() noexcept;
// The compiled-in 128 x 128 RGBA logo.
std::span<const std::byte> logo_png() noexcept;

// (shortcut text, label) of the listed rows of one group of the command table.
using ShortcutGroupEntries = std::function<std::vector<std::pair<std::string, std::string>>(
    ShortcutGroup, const ViewFrame&)>;
// The table's rows of the group in table order, host-input mode leaving out what the
// keyboard leaves to the host; shortcut texts from the kit, labels translated.
std::vector<std::pair<std::string, std::string>> plain_shortcut_group_entries(
    ShortcutGroup group, const ViewFrame& frame);

// "44.1 kHz": the rate in kHz with one decimal in the language.
std::string output_rate_text(ostrel::Language language, std::uint32_t sample_rate);

// Once per frame, after the overlays.
void info_dialogs(ui::Ui& ui, ViewFrame& frame, const ShortcutGroupEntries& entries);

// The logo over `rect`, decoded once into the texture "nattle"; bytes that do not
// decode paint the kit's icon 102 in the text colour instead.
void paint_product_logo(const ui::Painter& painter, ui::Rect rect,
                        std::span<const std::byte> png = logo_png());

}  // namespace nattle::views
