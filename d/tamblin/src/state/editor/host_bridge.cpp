/*
 * Brings the language and appearance held in EditorPreferences into line with what the host
 * reports through the kit. Both sync functions keep what they last applied in the preferences, so
 * they can run on each frame and do little when nothing has changed.
 */
#include "state/editor/host_bridge.h"

#include "ostrel/i18n/window.h"
#include "ostrel/state/host_bridge.h"

namespace tamblin::editor {
namespace {

constexpr std::uint8_t kLight = 1;
constexpr std::uint8_t kDark = 2;

}  // namespace

bool hand_language_to_kit(ui::Context& ctx, base::Language language) {
  if (ostrel::active_language(ctx) == language) return false;
  ostrel::store_language(ctx, language);
  return true;
}

void sync_host_language(EditorPreferences& preferences, ui::Context& ctx) {
  if (!preferences.language_initialised) {
    ostrel::install_initial_language(ctx);
    if (preferences.language_chosen) {
      hand_language_to_kit(ctx, preferences.language);
    } else {
      preferences.language = ostrel::active_language(ctx);
    }
    preferences.language_initialised = true;
  }
  const std::uint32_t code = ostrel::host_language(ctx);
  if (code == kNoHostLanguage || code == preferences.applied_host_language) return;
  // Recorded before decoding, so a code that from_byte rejects falls back to the default language
  // once, not on each frame.
  preferences.applied_host_language = code;
  preferences.language =
      base::Language::from_byte(static_cast<std::uint8_t>(code)).value_or(base::Language{});
  hand_language_to_kit(ctx, preferences.language);
  ostrel::lock_host_language(ctx);
}

void sync_host_appearance(EditorPreferences& preferences, ui::Context& ctx) {
  const std::optional<bool> dark = ostrel::host_dark(ctx);
  // A low byte of kAppearanceNone means no appearance is in force yet. The stored word is then
  // applied even without a host, and a host's dark flag replaces only its appearance byte.
  if ((preferences.appearance_choice & 0xFF) == kAppearanceNone) {
    std::uint32_t word = preferences.stored_appearance;
    if (dark) {
      word = with_appearance_byte(word, *dark ? kDark : kLight);
      preferences.applied_host_dark = *dark ? 1 : 0;
    }
    apply_appearance(ctx, word);
    preferences.appearance_choice = word;
    return;
  }
  if (!dark ||
      (preferences.host_appearance_in_force() && (preferences.applied_host_dark == 1) == *dark))
    return;
  preferences.applied_host_dark = *dark ? 1 : 0;
  preferences.appearance_choice =
      with_appearance_byte(preferences.appearance_choice, *dark ? kDark : kLight);
  apply_appearance(ctx, preferences.appearance_choice);
}

}  // namespace tamblin::editor
