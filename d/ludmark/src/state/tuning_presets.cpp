// Global tuning presets and the custom preset file.

#include "state/tuning_presets.h"

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>

#include "base/atomic_file.h"
#include "base/read_file.h"
#include "base/user_dirs.h"
#include "views/shell/editor_catalog.h"

namespace ludmark::editor {
namespace {

// Converts the global tuning between knob values, correction parameters and lines of a
// tab-separated preset file, and applies preset commands to EditorState. Both values_of and
// tuning_of fix one order of the eight values, which the built-in table, the match tolerances and
// the file columns share. Loading runs from read_custom_presets through parse_custom_presets;
// saving runs from custom_presets_text through an atomic write. The apply functions only record
// the choice and hand back the tuning, so the caller still has to submit it.
constexpr std::string_view kHeader = "ludmark-presets-v1";

// Entries are addressed by position: PresetChoice::builtin stores the index, and the lookups below
// cap it at 5, so the table needs at least six entries and reordering it changes what a stored
// index means.
constexpr BuiltinPreset kBuiltins[] = {
    {"preset.clean", {0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f}},
    {"preset.natural", {0.72f, 26.0f, 0.28f, 10.0f, 0.95f, 0.35f, 0.35f, 0.0f}},
    {"preset.balanced", {0.86f, 16.0f, 0.5f, 6.0f, 0.88f, 0.22f, 0.55f, 0.0f}},
    {"preset.tight", {0.96f, 7.0f, 0.8f, 2.0f, 0.6f, 0.1f, 0.7f, 0.0f}},
    {"preset.hard_tune", {1.0f, 2.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.65f, 0.0f}},
    {"preset.leveling_only", {0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.68f, 0.0f}},
};

float clamp_finite(float value, float low, float high) {
  // Tested first because std::clamp would hand a NaN straight back. An infinity also becomes
  // `low`, so a retune of +inf gives 0 ms, not 250.
  if (!std::isfinite(value)) return low;
  return std::clamp(value, low, high);
}

std::array<float, 8> values_of(const GlobalTuning& t) {
  return {t.center,       t.retune_ms, t.drift,    t.flex_cents,
          t.vibrato_keep, t.humanize,  t.leveling, t.formant_semitones};
}

// Fills the aggregate by position, so the field order of GlobalTuning must equal the order in
// values_of; a field moved in only one place would swap knob values without a compile error.
GlobalTuning tuning_of(const std::array<float, 8>& v) {
  return GlobalTuning{v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7]};
}

std::string_view trim(std::string_view text) {
  constexpr std::string_view kBlank = " \t\r\n\f\v";
  const auto first = text.find_first_not_of(kBlank);
  // Text made only of blanks has no last character to measure from, so it returns an empty view
  // here. The result otherwise points into `text` and lives no longer than it.
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(kBlank);
  return text.substr(first, last - first + 1);
}

}  // namespace

GlobalTuning tuning_from_correction(const pitch::CorrectionParams& c,
                                    const fx::FormantSettings& formant) {
  GlobalTuning t;
  t.center = clamp_finite(c.center, 0.0f, 1.0f);
  t.retune_ms = clamp_finite(c.retune_ms, 0.0f, 250.0f);
  t.drift = clamp_finite(c.drift, 0.0f, 1.0f);
  t.flex_cents = clamp_finite(c.flex_cents, 0.0f, 30.0f);
  t.vibrato_keep = clamp_finite(c.vibrato_preserve, 0.0f, 2.0f);
  t.humanize = clamp_finite(c.humanize, 0.0f, 1.0f);
  t.leveling = clamp_finite(c.leveling, 0.0f, 1.0f);
  const auto shift = formant.net_shift();
  // The shift is optional: without a value the knob reads 0, and a present one is held to an
  // octave either way.
  t.formant_semitones = shift ? clamp_finite(*shift, -12.0f, 12.0f) : 0.0f;
  return t;
}

// Works on its own copy of the parameters, so correction fields that the tuning does not cover
// pass through unchanged.
pitch::CorrectionParams merge_tuning_into(const GlobalTuning& t, pitch::CorrectionParams c) {
  c.center = clamp_finite(t.center, 0.0f, 1.0f);
  c.drift = clamp_finite(t.drift, 0.0f, 1.0f);
  c.humanize = clamp_finite(t.humanize, 0.0f, 1.0f);
  c.leveling = clamp_finite(t.leveling, 0.0f, 1.0f);
  c.retune_ms = clamp_finite(t.retune_ms, 0.0f, 250.0f);
  c.flex_cents = clamp_finite(t.flex_cents, 0.0f, 30.0f);
  c.vibrato_preserve = clamp_finite(t.vibrato_keep, 0.0f, 2.0f);
  // Needs center and retune_ms already clamped above. A retune of 26 ms gives 14.3 ms, 2 ms gives
  // 1.1 raised to 2, and 250 ms gives 137.5 cut to 24; a center under 0.01 turns the transition
  // off.
  c.transition_ms = c.center < 0.01f ? 0.0f : std::clamp(0.55f * c.retune_ms, 2.0f, 24.0f);
  return c;
}

bool tunings_match(const GlobalTuning& a, const GlobalTuning& b) {
  // One tolerance per value in values_of order, each in its knob's unit: a retune of 17.4 ms still
  // matches a preset at 16, while 17.6 does not.
  constexpr std::array<float, 8> kTolerance = {0.015f, 1.5f,   0.015f, 0.6f,
                                               0.02f,  0.015f, 0.015f, 0.08f};
  const auto x = values_of(a);
  const auto y = values_of(b);
  for (std::size_t i = 0; i < 8; ++i) {
    // Written as a negated less-than so that a NaN difference counts as a mismatch; a plain >=
    // test would let it through.
    if (!(std::fabs(x[i] - y[i]) < kTolerance[i])) return false;
  }
  return true;
}

std::span<const BuiltinPreset> builtin_presets() {
  return kBuiltins;
}

PresetDisplay preset_display(base::Language language, const PresetChoice& choice,
                             std::span<const CustomPreset> presets, const GlobalTuning& current) {
  if (choice.custom) {
    const auto found = std::find_if(presets.begin(), presets.end(), [&](const CustomPreset& p) {
      return p.name == *choice.custom;
    });
    // A chosen name that is no longer in the list is still shown, marked modified because there is
    // no tuning to compare with.
    if (found == presets.end()) return {*choice.custom, true};
    return {found->name, !tunings_match(current, found->tuning)};
  }
  const BuiltinPreset& preset = kBuiltins[std::min<std::size_t>(choice.builtin, 5)];
  return {std::string(editor_text(language, preset.key)), !tunings_match(current, preset.tuning)};
}

std::string stored_preset_name(std::string_view name) {
  std::string out(trim(name));
  std::replace_if(
      out.begin(), out.end(), [](char c) { return c == '\t' || c == '\r' || c == '\n'; }, ' ');
  return out;
}

std::string custom_presets_text(std::span<const CustomPreset> presets) {
  std::string text(kHeader);
  text += '\n';
  for (const CustomPreset& preset : presets) {
    // Replaced first, then trimmed, so a name of blanks and tabs is empty.
    std::string name = preset.name;
    // Tabs separate the fields and line feeds end the record, so either one inside a name would
    // shift the columns or break the line when the file is parsed.
    std::replace_if(
        name.begin(), name.end(), [](char c) { return c == '\t' || c == '\r' || c == '\n'; }, ' ');
    const std::string_view stored = trim(name);
    if (stored.empty()) continue;
    // Four decimals round by at most about 0.00005, far below the smallest match tolerance of
    // 0.015, so a reloaded preset still matches the tuning it was saved from.
    text += stored;
    // {fmt} without the L flag never reads the locale: "0.7200" under de_DE too.
    for (const float value : values_of(preset.tuning)) text += fmt::format("\t{:.4f}", value);
    text += '\n';
  }
  return text;
}

std::vector<CustomPreset> parse_custom_presets(std::string_view text) {
  std::vector<CustomPreset> out;
  // The first line is skipped without being compared with kHeader, so a preset placed there would
  // be lost.
  std::size_t start = text.find('\n');
  if (start == std::string_view::npos) return out;  // only the header line, or nothing
  ++start;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(start, end - start);
    // For a last line without a line feed this lands one past the size, which ends the loop.
    start = end + 1;
    std::vector<std::string_view> fields;
    // Splits at each tab and keeps empty fields, so values stay in their columns. At least one
    // field is pushed even for an empty line, which makes fields[0] valid below.
    for (std::size_t at = 0;;) {
      const std::size_t tab = line.find('\t', at);
      fields.push_back(line.substr(at, tab == std::string_view::npos ? line.npos : tab - at));
      if (tab == std::string_view::npos) break;
      at = tab + 1;
    }
    const std::string_view name = trim(fields[0]);
    if (name.empty() || fields.size() < 9) continue;
    std::array<float, 8> values{};
    bool good = true;
    for (std::size_t i = 0; i < 8 && good; ++i) {
      // std::from_chars accepts no leading blanks and the whole field must be consumed, so
      // trimming is what lets a line ending in a carriage return keep its eighth value.
      const std::string_view field = trim(fields[i + 1]);
      const auto [ptr, ec] = std::from_chars(field.data(), field.data() + field.size(), values[i]);
      // The end check rejects leftovers such as "0.5x"; the finite check rejects "inf" and "nan",
      // which from_chars does parse. One bad value drops the whole line.
      good = ec == std::errc() && ptr == field.data() + field.size() && !field.empty() &&
             std::isfinite(values[i]);
    }
    if (good) out.push_back(CustomPreset{std::string(name), tuning_of(values)});
  }
  return out;
}

std::filesystem::path custom_presets_path() {
  auto base = base::xdg_base_dir("XDG_CONFIG_HOME", ".config");
  if (!base) base = base::xdg_base_dir("XDG_DATA_HOME", ".local/share");
  std::filesystem::path folder = base ? *base : std::filesystem::path(".");
  return folder / "Orvath Software" / "Ludmark" / "custom-presets.tsv";
}

std::expected<std::vector<CustomPreset>, std::string> read_custom_presets(
    const std::filesystem::path& file) {
  auto text = base::read_regular_file(file, {.max_bytes = kMaxCustomPresetsFileBytes});
  if (text) return parse_custom_presets(*text);
  const base::ReadFileError& e = text.error();
  // ENOENT is the normal state before the first save, so it yields an empty list and no notice.
  if (e.kind == base::ReadFileError::Kind::System && e.os_error == ENOENT)
    return std::vector<CustomPreset>{};
  // The reader's system texts ("Permission denied") do not name the file.
  std::string reason = e.message();
  if (e.kind == base::ReadFileError::Kind::System) reason += ": " + file.string();
  return std::unexpected("Custom presets not loaded: " + reason);
}

std::vector<CustomPreset> load_custom_presets(const std::filesystem::path& file) {
  auto presets = read_custom_presets(file);
  return presets ? std::move(*presets) : std::vector<CustomPreset>{};
}

std::optional<std::string> save_custom_presets(const std::filesystem::path& file,
                                               std::span<const CustomPreset> presets) {
  base::AtomicWriteOptions options;
  options.create_folders = true;
  const auto written = base::write_file_atomically(file, custom_presets_text(presets), options);
  // The optional carries the error: a string means the write failed, nullopt means it succeeded.
  if (!written) return written.error().message;
  return std::nullopt;
}

GlobalTuning apply_builtin_preset(EditorState& state, std::uint8_t index) {
  const std::uint8_t chosen = std::min<std::uint8_t>(index, 5);
  state.preset = PresetChoice{std::nullopt, chosen};
  return kBuiltins[chosen].tuning;
}

GlobalTuning apply_custom_preset(EditorState& state, const std::string& name,
                                 const GlobalTuning& tuning) {
  // Keeps the built-in index beside the custom name; preset_display ignores it while `custom` is
  // set.
  state.preset = PresetChoice{name, state.preset.builtin};
  return tuning;
}

void open_save_preset_dialog(EditorState& state) {
  if (state.preset.custom) {
    // Offers the chosen preset's own name, so confirming it unchanged overwrites that preset.
    // Otherwise text left from an earlier opening is kept unless blank.
    state.view.preset_name = *state.preset.custom;
  } else if (trim(state.view.preset_name).empty()) {
    state.view.preset_name = "Studio Vocal";
  }
  state.view.open.preset_name = true;
}

void save_custom_preset(EditorState& state, std::string_view name, const GlobalTuning& tuning,
                        const std::filesystem::path& file) {
  // Compares and stores the cleaned name, the same form the file holds, so "Lead " updates an
  // existing "Lead" instead of adding a second entry.
  const std::string stored = stored_preset_name(name);
  if (stored.empty()) return;
  const auto found = std::find_if(state.presets.begin(), state.presets.end(),
                                  [&](const CustomPreset& p) { return p.name == stored; });
  if (found != state.presets.end()) {
    found->tuning = tuning;
  } else {
    state.presets.push_back(CustomPreset{stored, tuning});
  }
  (void)save_custom_presets(file, state.presets);  // a failed write keeps the list in memory
  state.preset = PresetChoice{stored, state.preset.builtin};
  state.view.open.preset_name = false;
}

void delete_custom_preset(EditorState& state, std::string_view name,
                          const std::filesystem::path& file) {
  // Nothing removed, nothing written: a file that was refused at load (the list
  // then is empty) is only ever replaced by a preset the user saves.
  if (std::erase_if(state.presets, [&](const CustomPreset& p) { return p.name == name; }) > 0)
    (void)save_custom_presets(file, state.presets);
  // Runs even when nothing was erased, so a choice naming an absent preset is cleared too. The
  // reset also puts the built-in index back to 0.
  if (state.preset.custom && *state.preset.custom == name) state.preset = PresetChoice{};
}

}  // namespace ludmark::editor
