#pragma once
// The editor's preferences: what it reads from settings.json when it opens, what it
// applies to its toolkit context, and the one-field saves the editor makes when the
// user changes a preference. Each save reads the file, changes its own field and
// writes the whole record back; a file that exists but cannot be read or parsed is
// never overwritten (every save fails until it is repaired or removed).
//
// The packed appearance word: byte 0 and byte 1 the kit theme's two style flags
// (always 1 and 0 from the settings file), byte 2 the appearance (0 System, 1 Light,
// 2 Dark), byte 3 the accent (0 blue, 1 teal, 2 amber, 3 graphite).
//
// [ui thread] Blocking file I/O in the loads and saves.

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

#include "base/language.h"
#include "tamblin/chord_display.h"

namespace ui {
class Context;
}

namespace tamblin::editor {

inline constexpr std::uint8_t kAppearanceNone = 2;  // low byte of a choice not applied yet
inline constexpr std::uint8_t kHostDarkNone = 2;
inline constexpr std::uint8_t kNoStoredLayout = 2;
inline constexpr std::uint32_t kNoHostLanguage = base::Language::kNoneByte;

struct EditorPreferences {
  std::uint32_t applied_host_language = kNoHostLanguage;  // last host language, 10 none
  std::uint32_t stored_appearance = 0;                    // as read from the settings file
  std::uint32_t appearance_choice = kAppearanceNone;      // in force; low byte 2: none yet
  std::uint16_t stored_timeline_per_mille = 0;
  std::uint16_t stored_master_per_mille = 0;
  std::uint8_t stored_stacked_stems = kNoStoredLayout;  // 0 or 1; 2: no layout stored
  bool save_failed = false;
  bool language_chosen = false;  // from the settings file or an explicit choice
  ChordDisplay chord_display = ChordDisplay::Absolute;
  bool follow_playhead = true;
  bool language_initialised = false;
  std::uint8_t applied_host_dark = kHostDarkNone;  // 0 light, 1 dark, 2 none
  base::Language language;

  bool host_language_in_force() const noexcept { return applied_host_language != kNoHostLanguage; }
  bool host_appearance_in_force() const noexcept { return applied_host_dark != kHostDarkNone; }
};

// The editor's plug-in layout as stored: per-mille fractions and the stacked flag;
// `stored` false is the default layout (nothing in the settings file).
struct PluginLayout {
  bool stored = false;
  std::uint16_t timeline_per_mille = 0;
  std::uint16_t master_per_mille = 0;
  bool stacked_stems = true;
  friend bool operator==(const PluginLayout&, const PluginLayout&) = default;
};
PluginLayout stored_layout(const EditorPreferences& preferences) noexcept;

// From the settings file; defaults (language not chosen) when it is missing or
// cannot be read.
EditorPreferences load_editor_preferences();

// Texts trimmed and compared in lower case: "system" 0, "light" 1, else Dark 2;
// "blue" 0, "amber" or "orange" 2, "graphite" 3, else teal 1; flags 1 and 0.
std::uint32_t parse_appearance(std::optional<std::string_view> appearance,
                               std::optional<std::string_view> accent);
// ("system" | "light" | "dark", "blue" | "teal" | "amber" | "graphite").
std::pair<std::string_view, std::string_view> appearance_texts(std::uint32_t word);

inline std::uint8_t appearance_byte(std::uint32_t word) noexcept {
  return static_cast<std::uint8_t>(word >> 16);
}
inline std::uint8_t accent_byte(std::uint32_t word) noexcept {
  return static_cast<std::uint8_t>(word >> 24);
}
inline std::uint32_t with_appearance_byte(std::uint32_t word, std::uint8_t appearance) noexcept {
  return (word & ~0x00FF0000u) | (std::uint32_t{appearance} << 16);
}
inline std::uint32_t with_accent_byte(std::uint32_t word, std::uint8_t accent) noexcept {
  return (word & ~0xFF000000u) | (std::uint32_t{accent} << 24);
}

// Installs the kit fonts and the theme of the word (the product's own light
// palette on a light theme) as the context-wide kit theme.
void apply_appearance(ui::Context& ctx, std::uint32_t word);

// One field each; every save sets or clears `save_failed`.
void save_layout(EditorPreferences& preferences, const PluginLayout& layout);
void save_language(EditorPreferences& preferences, base::Language language);
void save_follow_playhead(EditorPreferences& preferences, bool follow);
void save_chord_display(EditorPreferences& preferences, ChordDisplay mode);
// The accent always; the appearance only while no host appearance is in force, so
// that an appearance the host forces never replaces the user's stored choice.
void save_appearance(EditorPreferences& preferences, std::uint32_t word,
                     bool host_appearance_in_force);

}  // namespace tamblin::editor
