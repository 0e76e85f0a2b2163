// The active language in the toolkit context and its resolution at start.

#include "ostrel/i18n/window.h"

#include <cstdlib>

#include "base/user_dirs.h"
#include "ostrel/state/keys.h"
#include "ostrel/state/kit_memory.h"

namespace ostrel {

// A missing byte, or one that names no language, gives English.
Language active_language(ui::Context& ctx) {
  const auto byte = state::read<std::uint8_t>(ctx, key_fixed(keys::kLanguageActive));
  return byte ? Language::from_byte(*byte).value_or(Language::English) : Language::English;
}

// Keeps two values: the selection, which install_initial_language reads, and the active byte,
// which active_language reads. Both must change together.
void store_language(ui::Context& ctx, Language language) {
  state::write<std::string>(ctx, key_fixed(keys::kLanguageSelection), std::string(language.code()));
  state::write<std::uint8_t>(ctx, key_fixed(keys::kLanguageActive), language.byte());
  ctx.request_repaint();
}

Language resolve_language(std::optional<std::string_view> selection,
                          std::span<const std::string> preferred) {
  // A selection that from_locale does not recognise is passed over, and the system's languages
  // decide.
  if (selection)
    if (auto chosen = Language::from_locale(*selection)) return *chosen;
  for (const std::string& name : preferred)
    if (auto language = Language::from_locale(name)) return *language;
  return Language::English;
}

// Order is priority: resolve_language takes the first name it recognises, so LANGUAGE entries come
// before LC_ALL, LC_MESSAGES and LANG.
std::vector<std::string> system_ui_languages() {
  std::vector<std::string> names;
  if (const char* list = std::getenv("LANGUAGE"))
    for (std::string_view entry : base::split_path_list(list)) names.emplace_back(entry);
  for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"})
    if (const char* value = std::getenv(variable); value && *value) names.emplace_back(value);
  return names;
}

void install_initial_language(ui::Context& ctx) {
  const auto selection = state::read<std::string>(ctx, key_fixed(keys::kLanguageSelection));
  const std::vector<std::string> preferred = system_ui_languages();
  const Language language = resolve_language(
      selection ? std::optional<std::string_view>(*selection) : std::nullopt, preferred);
  // Only the active byte is written. Storing the selection too would turn a language taken from
  // the system into a user's choice, which would then win over later changes of the system
  // language.
  state::write<std::uint8_t>(ctx, key_fixed(keys::kLanguageActive), language.byte());
}

const DialogTexts& dialog_texts(ui::Context& ctx) {
  return dialog_texts(active_language(ctx));
}

}  // namespace ostrel
