/*
 * Turns the settings file into the editor's preferences, and writes single changes back to it.
 * Loading packs the two appearance texts into one word, which apply_appearance later unpacks into
 * a theme for the context. The saves share save_field, which passes a one-field change to
 * update_app_settings and records the outcome in save_failed. That flag is all a save alters in
 * the preferences it is given, so the new value itself has to be stored there separately.
 */
#include "state/editor/preferences.h"

#include <algorithm>
#include <array>
#include <string>

#include "base/ascii.h"
#include "harmony/note_text.h"
#include "ostrel/fonts/fonts.h"
#include "ostrel/primitives/color.h"
#include "ostrel/theme/theme.h"
#include "tamblin/app_settings.h"
#include "tamblin/config_files.h"
#include "ui/context.h"

namespace tamblin::editor {
namespace {

// The index is the byte value in the packed word, so the order must agree with the numbers
// parse_appearance assigns. "orange" has no entry: it is read as 2 and written back as "amber".
constexpr std::array<std::string_view, 3> kAppearanceTexts = {"system", "light", "dark"};
constexpr std::array<std::string_view, 4> kAccentTexts = {"blue", "teal", "amber", "graphite"};
constexpr std::uint8_t kDark = 2;
constexpr std::uint8_t kTeal = 1;

// A missing text matches none of the known names, so it gets the same default as an unknown one.
std::string normalized_text(std::optional<std::string_view> text) {
  return text ? base::ascii_lower(harmony::trim_white_space(*text)) : std::string();
}

// The casts keep the low eight bits of each shift: 0x112934 gives 0x11, 0x29 and 0x34.
ui::Color32 rgb(std::uint32_t hex) {
  return ui::Color32::from_rgb(static_cast<std::uint8_t>(hex >> 16),
                               static_cast<std::uint8_t>(hex >> 8), static_cast<std::uint8_t>(hex));
}

// The product's own light surfaces, brighter and greener than the kit's.
void apply_light_palette(ostrel::Theme& theme, ostrel::Accent accent) {
  theme.background = rgb(0xFDFDFA);
  theme.surface = rgb(0xF2F5F3);
  theme.raised = rgb(0xFFFFFD);
  theme.text = rgb(0x112934);
  theme.text_muted = rgb(0x445564);
  theme.border = rgb(0xCAD3D3);
  theme.hover = rgb(0xDDE8E5);
  // Only teal has its own accent pair here; the other accents keep the colors the kit gave the
  // theme.
  if (accent == ostrel::Accent::Teal) {
    theme.accent = rgb(0x00756A);
    theme.accent_text = rgb(0x005754);
  }
  // Has to come after the teal branch, because it mixes from the accent that branch may just have
  // replaced.
  theme.accent_soft = ostrel::mix_colors(rgb(0xF2F5F3), theme.accent, 0.105f);
}

// Read, change one field, write back, under the settings lock so that another editor
// saving at the same moment keeps its field. A file that cannot be read is left alone.
template <class Change>
void save_field(EditorPreferences& preferences, Change change) {
  // The starting record for a settings file that does not exist yet. While a host language is in
  // force its locale is English, not preferences.language.
  const AppSettings when_missing = AppSettings::with_locale(
      preferences.host_language_in_force() ? base::Language(base::Language::English)
                                           : preferences.language);
  // Assigned on success too, so a save that works clears the flag left by an earlier failure.
  preferences.save_failed = !update_app_settings(change, when_missing).has_value();
}

}  // namespace

// The stacked byte doubles as the "is anything stored" marker: at 2 the two fractions are ignored
// and the default layout is returned.
PluginLayout stored_layout(const EditorPreferences& preferences) noexcept {
  if (preferences.stored_stacked_stems == kNoStoredLayout) return {};
  return {true, preferences.stored_timeline_per_mille, preferences.stored_master_per_mille,
          preferences.stored_stacked_stems == 1};
}

EditorPreferences load_editor_preferences() {
  EditorPreferences preferences;
  SettingsLoad loaded = load_app_settings();
  AppSettings settings;
  // Both levels of the result must hold a value. Otherwise the default-constructed settings supply
  // every field below and language_chosen stays false.
  if (loaded && *loaded) {
    settings = std::move(**loaded);
    preferences.language_chosen = true;
  }
  preferences.stored_appearance =
      parse_appearance(settings.appearance.appearance, settings.appearance.accent);
  // Without a layout record the stacked byte keeps kNoStoredLayout, which stored_layout turns into
  // the default layout.
  if (settings.pluginLayout) {
    preferences.stored_timeline_per_mille = settings.pluginLayout->timelinePerMille;
    preferences.stored_master_per_mille = settings.pluginLayout->masterPerMille;
    preferences.stored_stacked_stems = settings.pluginLayout->stackedStems ? 1 : 0;
  }
  preferences.chord_display = settings.chordDisplay;
  preferences.follow_playhead = settings.followPlayhead;
  preferences.language = settings.locale;
  return preferences;
}

// Unknown texts fall through to dark and teal. For example " Dark " with "Orange" gives mode 2 and
// tone 2, so the word is 0x02020001.
std::uint32_t parse_appearance(std::optional<std::string_view> appearance,
                               std::optional<std::string_view> accent) {
  const std::string a = normalized_text(appearance);
  const std::uint8_t mode = a == "system" ? 0 : a == "light" ? 1 : kDark;
  const std::string c = normalized_text(accent);
  const std::uint8_t tone = c == "blue"                     ? 0
                            : c == "amber" || c == "orange" ? 2
                            : c == "graphite"               ? 3
                                                            : kTeal;
  return 1u | (std::uint32_t{mode} << 16) | (std::uint32_t{tone} << 24);
}

// Bytes out of range are brought back to a valid name: a mode above 2 becomes dark, a tone above 3
// becomes blue, not the teal that parse_appearance picks for unknown text. The views point at
// literals, so they stay valid after the call.
std::pair<std::string_view, std::string_view> appearance_texts(std::uint32_t word) {
  const std::uint8_t mode = std::min<std::uint8_t>(appearance_byte(word), kDark);
  const std::uint8_t tone = accent_byte(word) < kAccentTexts.size() ? accent_byte(word) : 0;
  return {kAppearanceTexts[mode], kAccentTexts[tone]};
}

void apply_appearance(ui::Context& ctx, std::uint32_t word) {
  ostrel::register_fonts(ctx);
  const ostrel::ThemeSettings settings = ostrel::ThemeSettings::from_bits(word);
  ostrel::Theme theme = ostrel::Theme::from_settings(ctx, settings);
  // Tests the resolved theme, not the mode byte, since a System choice names neither light nor
  // dark. The palette must be in place before install.
  if (!theme.dark) apply_light_palette(theme, settings.accent);
  theme.install(ctx, /*square_corners=*/false);
}

void save_layout(EditorPreferences& preferences, const PluginLayout& layout) {
  save_field(preferences, [&](AppSettings& settings) {
    if (layout.stored) {
      settings.pluginLayout =
          LayoutSettings{layout.timeline_per_mille, layout.master_per_mille, layout.stacked_stems};
    } else {
      // Removes the record instead of writing zeros, so the next load finds no layout and reports
      // the default.
      settings.pluginLayout.reset();
    }
  });
}

void save_language(EditorPreferences& preferences, base::Language language) {
  save_field(preferences, [&](AppSettings& settings) { settings.locale = language; });
}

void save_follow_playhead(EditorPreferences& preferences, bool follow) {
  save_field(preferences, [&](AppSettings& settings) { settings.followPlayhead = follow; });
}

void save_chord_display(EditorPreferences& preferences, ChordDisplay mode) {
  save_field(preferences, [&](AppSettings& settings) { settings.chordDisplay = mode; });
}

void save_appearance(EditorPreferences& preferences, std::uint32_t word,
                     bool host_appearance_in_force) {
  const auto [mode, accent] = appearance_texts(word);
  save_field(preferences, [&](AppSettings& settings) {
    settings.appearance.accent = std::string(accent);
    if (!host_appearance_in_force) settings.appearance.appearance = std::string(mode);
  });
}

}  // namespace tamblin::editor
