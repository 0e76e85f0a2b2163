#pragma once
// The Settings sheet's body: the interface language and the reset of the mix. The
// language choice is the kit's (kept in the user-interface context, never in the
// plug-in state); the body only asks for it with SetLanguage, and the frame applies
// it after the views, so the catalog answers in it from the next frame on.
//
// [ui thread]

#include <array>
#include <cstddef>
#include <string_view>
#include <vector>

#include "ostrel/i18n/catalog.h"
#include "views/editor_records.h"

namespace ui {
class Ui;
}

namespace nattle::views {

// The languages in the order the select lists them, and each one's name in itself
// (never translated).
inline constexpr std::array<ostrel::Language, ostrel::Language::kCount> kLanguageOrder{
    ostrel::Language::English,
    ostrel::Language::ChineseSimplified,
    ostrel::Language::ChineseTraditional,
    ostrel::Language::Japanese,
    ostrel::Language::Korean,
    ostrel::Language::German,
    ostrel::Language::French,
    ostrel::Language::Spanish,
    ostrel::Language::Portuguese,
    ostrel::Language::Russian};
inline constexpr std::array<std::string_view, ostrel::Language::kCount> kLanguageLabels{
    "English", "简体中文", "繁體中文", "日本語",    "한국어",
    "Deutsch", "Français", "Español",  "Português", "Русский"};

// The select's row of `language`; a value outside the list selects English (row 0).
std::size_t language_row(ostrel::Language language) noexcept;

// The kit select "nat.language"; appends SetLanguage when the user picks a language
// other than `current`.
void language_select(ui::Ui& ui, ostrel::Language current, std::vector<EditorAction>& actions);

// The sheet's body for one frame: the language row, a separator, "Reset mix" (appends
// the reset of the whole program and clears `flags.settings_open`) and the product line.
void settings_body(ui::Ui& ui, ostrel::Language language, UiFlags& flags,
                   std::vector<EditorAction>& actions);

}  // namespace nattle::views
