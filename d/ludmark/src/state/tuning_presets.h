#pragma once
// The global tuning of the current track as its eight knob values, the six built-in
// presets, the user's custom presets and their file, and the rule that decides
// whether the current tuning still is a preset.
//
// The custom preset file is UTF-8 text: the line "ludmark-presets-v1", then one line
// per preset, its name and the eight values (knob order) separated by single tabs,
// each value with exactly four decimals, whatever the process locale. It lives at
// <config>/Orvath Software/Ludmark/custom-presets.tsv and is replaced atomically.
//
// [ui thread] for the editor-state operations; the rest is pure or touches only the
// preset file.

#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/language.h"
#include "fx/formant/settings.h"
#include "pitch/correction/correction_params.h"
#include "state/global_tuning.h"
#include "state/view_state.h"

namespace ludmark::editor {

// The track's tuning: the knob fields of its correction parameters, clamped to the
// knob ranges, and the net formant shift (0 when the settings are invalid).
GlobalTuning tuning_from_correction(const pitch::CorrectionParams& correction,
                                    const fx::FormantSettings& formant);
// `correction` with the tuning's fields written back (clamped), transition_ms derived
// from center and retune; the formant shift is not a correction field.
pitch::CorrectionParams merge_tuning_into(const GlobalTuning& tuning,
                                          pitch::CorrectionParams correction);
// True when every field differs by less than its tolerance.
bool tunings_match(const GlobalTuning& a, const GlobalTuning& b);

struct BuiltinPreset {
  std::string_view key;  // editor catalog key of its name
  GlobalTuning tuning;
};
// Index 0 Clean … 5 Leveling Only.
std::span<const BuiltinPreset> builtin_presets();

// The name the preset row shows and whether the tuning has left the preset.
struct PresetDisplay {
  std::string name;
  bool modified = false;
  // The name, followed by " *" when modified.
  std::string text() const { return modified ? name + " *" : name; }
};
PresetDisplay preset_display(base::Language language, const PresetChoice& choice,
                             std::span<const CustomPreset> presets, const GlobalTuning& current);

// The name as stored: ends trimmed, then tabs, carriage returns and line feeds as
// spaces. Empty when nothing is left.
std::string stored_preset_name(std::string_view name);

// The file's text for `presets` (names as stored; presets without a name skipped).
std::string custom_presets_text(std::span<const CustomPreset> presets);
// The presets of a file's text: the first line skipped, then lines of a name and
// eight finite numbers (further fields ignored); other lines skipped.
std::vector<CustomPreset> parse_custom_presets(std::string_view text);

// <config>/Orvath Software/Ludmark/custom-presets.tsv, config being $XDG_CONFIG_HOME
// (or ~/.config), else $XDG_DATA_HOME (or ~/.local/share), else the current folder.
std::filesystem::path custom_presets_path();
// The largest preset file read (bytes); a larger one is refused whole.
inline constexpr std::uint64_t kMaxCustomPresetsFileBytes = 1'048'576;
// The file's presets; a missing file has none. A file that is not a regular file (a
// folder, a FIFO, a device), is larger than the limit or cannot be read is refused
// with the notice the editor shows: "Custom presets not loaded: " and the reason
// with the path. The open never waits.
std::expected<std::vector<CustomPreset>, std::string> read_custom_presets(
    const std::filesystem::path& file);
// The same presets, a refused file giving none.
std::vector<CustomPreset> load_custom_presets(const std::filesystem::path& file);
// Writes the list atomically (unique temporary, synced, renamed, removed on failure),
// creating the folders; the system's text on failure.
std::optional<std::string> save_custom_presets(const std::filesystem::path& file,
                                               std::span<const CustomPreset> presets);

// The preset commands' editor-side effects. Applying a preset returns the tuning the
// caller submits to the engine as one edit.
GlobalTuning apply_builtin_preset(EditorState& state, std::uint8_t index);
GlobalTuning apply_custom_preset(EditorState& state, const std::string& name,
                                 const GlobalTuning& tuning);
// Fills the preset-name text ("Studio Vocal" when blank) and opens the dialog.
void open_save_preset_dialog(EditorState& state);
// Saves under the stored name (replacing a preset of that name in place); an empty
// name changes nothing. A failed write keeps the change in memory.
void save_custom_preset(EditorState& state, std::string_view name, const GlobalTuning& tuning,
                        const std::filesystem::path& file);
// Removes every preset of exactly that name and writes the list when one went.
void delete_custom_preset(EditorState& state, std::string_view name,
                          const std::filesystem::path& file);

}  // namespace ludmark::editor
