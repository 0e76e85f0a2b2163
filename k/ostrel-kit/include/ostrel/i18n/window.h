#pragma once
// The active language of a user interface: kept in the toolkit context's temporary
// memory (keys.h: the language byte under kLanguageActive, the chosen code under
// kLanguageSelection), chosen by the user or resolved at start from the saved choice,
// then the system's preferred languages, then English.
//
// [ui thread] except where noted.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ostrel/i18n/catalog.h"
#include "ui/context.h"

namespace ostrel {

// The context's active language; English when none (or no valid byte) is stored.
Language active_language(ui::Context& ctx);

// Makes `language` the user's choice: its code under the selection key and its byte
// under the active key; requests a repaint so every catalog answers in it next pass.
void store_language(ui::Context& ctx, Language language);

// The language at start: the selection text when it names one, else the first of the
// preferred languages (in order) that names one, else English. [any thread]
Language resolve_language(std::optional<std::string_view> selection,
                          std::span<const std::string> preferred);

// The user's preferred interface languages as locale names, in the user's order: the
// entries of $LANGUAGE (a colon list), then $LC_ALL, $LC_MESSAGES and $LANG; empty
// ones left out. [any thread]
std::vector<std::string> system_ui_languages();

// Resolves the language at start from the context's stored selection and the system's
// preferred languages and stores it as the active language (the selection is kept).
void install_initial_language(ui::Context& ctx);

// The kit dialog texts of the context's active language.
const DialogTexts& dialog_texts(ui::Context& ctx);

}  // namespace ostrel
