/*
 * Reads the user's settings file into an EditorSettings, or answers the defaults as a whole.
 * load_editor_settings finds and reads the file, parse_editor_settings parses its text, and
 * read_settings checks it key by key. One bad value under a known key rejects the entire file, so
 * a result is never a mix of a faulty file and defaults. A key that is absent keeps its default,
 * and unknown keys are ignored.
 */
#include "state/editor/editor_settings.h"

#include <array>
#include <utility>

#include "base/json.h"
#include "base/read_file.h"
#include "base/user_dirs.h"

namespace zephyne::editor {
namespace {

// A settings file is a few hundred bytes; a larger one is not ours.
constexpr std::uint64_t kMaxSettingsBytes = 1 << 20;

// The index of `text` among `names`, or none.
template <std::size_t N>
std::optional<std::size_t> index_of(const std::array<std::string_view, N>& names,
                                    std::string_view text) {
  for (std::size_t i = 0; i < N; ++i) {
    if (names[i] == text) return i;
  }
  return std::nullopt;
}

// The position of a name is cast to its enum, so the tables for theme, accent and paper must keep
// the order of Appearance, Accent and PaperStyle: "dark" is at 2, which is Appearance::Dark.
constexpr std::array<std::string_view, 3> kThemes{"system", "light", "dark"};
constexpr std::array<std::string_view, 4> kAccents{"orange", "teal", "blue", "graphite"};
// The position is the byte given to base::Language::from_byte, whose answer is dereferenced at
// once: each index from 0 to 9 has to be a valid language byte.
constexpr std::array<std::string_view, 10> kLocales{"en", "zh-hans", "zh-hant", "ja", "ko",
                                                    "de", "fr",      "es",      "pt", "ru"};
constexpr std::array<std::string_view, 2> kPapers{"match_theme", "studio_ivory"};

// One of `names` as a string value.
template <std::size_t N>
std::optional<std::size_t> named(const base::json::Value& v,
                                 const std::array<std::string_view, N>& names) {
  if (!v.is_string()) return std::nullopt;
  return index_of(names, v.as_string());
}

std::optional<EditorSettings> read_settings(const base::json::Value& root) {
  if (!root.is_object()) return std::nullopt;
  EditorSettings s;
  if (const auto* v = root.find("theme")) {
    const auto i = named(*v, kThemes);
    if (!i) return std::nullopt;
    s.appearance = static_cast<Appearance>(*i);
  }
  if (const auto* v = root.find("accent")) {
    const auto i = named(*v, kAccents);
    if (!i) return std::nullopt;
    s.accent = static_cast<Accent>(*i);
  }
  if (const auto* v = root.find("locale")) {
    const auto i = named(*v, kLocales);
    if (!i) return std::nullopt;
    s.locale = *base::Language::from_byte(static_cast<std::uint8_t>(*i));
  }
  // Each key is paired with the address of its field, so both flags share one type check.
  for (auto [key, flag] :
       {std::pair{"autoScroll", &s.auto_scroll}, std::pair{"showConfidence", &s.show_confidence}}) {
    if (const auto* v = root.find(key)) {
      if (!v->is_bool()) return std::nullopt;
      *flag = v->as_bool();
    }
  }
  if (const auto* v = root.find("paperStyle")) {
    const auto i = named(*v, kPapers);
    if (!i) return std::nullopt;
    s.paper = static_cast<PaperStyle>(*i);
  }
  if (const auto* v = root.find("recentFiles")) {
    if (!v->is_array()) return std::nullopt;
    for (const base::json::Value& entry : v->as_array()) {
      if (!entry.is_string()) return std::nullopt;
      s.recent_files.emplace_back(entry.as_string());
    }
  }
  // Set last, on the one path where the whole file was accepted; EditorState then prefers the
  // locale over the ui context's language. An empty object gets here too and counts as a saved
  // choice of English.
  s.from_file = true;
  return s;
}

}  // namespace

EditorSettings parse_editor_settings(std::string_view text) {
  const auto root = base::json::parse(text);
  if (!root) return {};
  return read_settings(*root).value_or(EditorSettings{});
}

std::optional<std::filesystem::path> editor_settings_path() {
  auto base = base::xdg_base_dir("XDG_CONFIG_HOME", ".config");
  if (!base) return std::nullopt;
  return *base / "orvath-software" / "zephyne" / "settings.json";
}

EditorSettings load_editor_settings(std::optional<std::filesystem::path> path) {
  if (!path) path = editor_settings_path();
  if (!path) return {};
  const auto text =
      base::read_regular_file(*path, {.max_bytes = kMaxSettingsBytes, .skip_utf8_bom = true});
  if (!text) return {};
  return parse_editor_settings(*text);
}

}  // namespace zephyne::editor
