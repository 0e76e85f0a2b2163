// The settings record and its "settings.json" form.

#include "tamblin/app_settings.h"

#include "base/utf8.h"
#include "json_read.h"

namespace tamblin {
namespace json = base::json;
namespace {

using Error = json::JsonError;

// The order is part of the format, because the array form is read by position. A new name belongs
// at the end; in the middle it would shift the values after it in such arrays.
constexpr std::string_view kSettingsFields[] = {"schemaVersion", "appearance",     "locale",
                                                "chordDisplay",  "followPlayhead", "recentFiles",
                                                "desktopLayout", "pluginLayout"};
// Every settings record also reads from an array of its values in field order,
// missing trailing values taking their defaults.
constexpr json::RecordShape kSettingsShape{"AppSettings", kSettingsFields,
                                           json::UnknownFields::Skip, true, 0};

// Skipping unknown fields lets a file with extra names load. Those names have no place in the
// record, so the next save leaves them out.
constexpr std::string_view kAppearanceFields[] = {"appearance", "accent"};
constexpr json::RecordShape kAppearanceShape{"AppearanceSettings", kAppearanceFields,
                                             json::UnknownFields::Skip, true, 0};

constexpr std::string_view kLayoutFields[] = {"timelinePerMille", "masterPerMille", "stackedStems"};
constexpr json::RecordShape kLayoutShape{"LayoutSettings", kLayoutFields, json::UnknownFields::Skip,
                                         true, 0};

// The texts are taken as they are, without a check against known values, so code that uses them
// has to cope with an unfamiliar one.
std::expected<AppearanceSettings, Error> read_appearance(const json::Value& v) {
  auto r = json::RecordReader::open(v, kAppearanceShape);
  if (!r) return std::unexpected(std::move(r.error()));
  AppearanceSettings a;
  TAMBLIN_READ(a.appearance, r->get_optional<std::string>("appearance"));
  TAMBLIN_READ(a.accent, r->get_optional<std::string>("accent"));
  return a;
}

// Tells three cases apart: a missing or null field is a success without a layout, a malformed one
// is an error, and an object is read with defaults for what it lacks. An empty object therefore
// gives 0, 0 and true, which is not the same as no layout.
std::expected<std::optional<LayoutSettings>, Error> read_layout(const json::RecordReader& parent,
                                                                std::string_view field) {
  const json::Value* v = parent.find(field);
  if (v == nullptr || v->is_null()) return std::optional<LayoutSettings>{};
  auto r = json::RecordReader::open(*v, kLayoutShape);
  if (!r) return std::unexpected(std::move(r.error()));
  LayoutSettings l;
  TAMBLIN_READ(l.timelinePerMille, r->get_present_or<std::uint16_t>("timelinePerMille", 0));
  TAMBLIN_READ(l.masterPerMille, r->get_present_or<std::uint16_t>("masterPerMille", 0));
  TAMBLIN_READ(l.stackedStems, r->get_present_or<bool>("stackedStems", true));
  return std::optional<LayoutSettings>(l);
}

json::Value layout_to_json(const LayoutSettings& l) {
  json::Value v = json::Value::object();
  v.set("timelinePerMille", l.timelinePerMille)
      .set("masterPerMille", l.masterPerMille)
      .set("stackedStems", l.stackedStems);
  return v;
}

// The writer refuses text that is not UTF-8; settings are saved anyway, with the
// invalid parts replaced.
std::string utf8_or_replacement(const std::string& text) {
  return base::utf8_lossy(text);
}

// An absent text keeps its key and gets an empty value, unlike an absent layout, whose key to_json
// leaves out.
json::Value optional_text(const std::optional<std::string>& text) {
  return text ? json::Value(utf8_or_replacement(*text)) : json::Value();
}

}  // namespace

// The other fields keep the defaults of AppSettings.
AppSettings AppSettings::with_locale(Language locale) {
  AppSettings s;
  s.locale = locale;
  return s;
}

// Writes the object form under the names that from_json looks up, so a key renamed on one side
// alone would come back as its default.
std::string AppSettings::to_json() const {
  json::Value v = json::Value::object();
  v.set("schemaVersion", schemaVersion);
  json::Value a = json::Value::object();
  a.set("appearance", optional_text(appearance.appearance))
      .set("accent", optional_text(appearance.accent));
  v.set("appearance", std::move(a));
  v.set("locale", locale.code());
  v.set("chordDisplay", chord_display_code(chordDisplay));
  v.set("followPlayhead", followPlayhead);
  json::Value recent = json::Value::array();
  for (const std::string& f : recentFiles) recent.push(utf8_or_replacement(f));
  v.set("recentFiles", std::move(recent));
  // Left out when unset; read_layout takes the missing field as no layout, so the unset state
  // survives saving and loading.
  if (desktopLayout) v.set("desktopLayout", layout_to_json(*desktopLayout));
  if (pluginLayout) v.set("pluginLayout", layout_to_json(*pluginLayout));
  // Only text set in code can be invalid UTF-8 (the reader refuses it); writing into
  // memory must not fail, so such a text is written as one replacement character.
  auto text = json::write(v, json::WriteOptions{true});
  // If writing fails all the same, the result is an empty object, which from_json accepts and
  // reads as all defaults.
  return text ? std::move(*text) : std::string("{}");
}

// One malformed field refuses the whole document, and no partly read settings reach the caller.
// Missing fields are no error, so an empty object is valid.
std::expected<AppSettings, Error> AppSettings::from_json(std::string_view bytes) {
  auto document = json::parse(bytes);
  if (!document) return std::unexpected(std::move(document.error()));
  auto opened = json::RecordReader::open(*document, kSettingsShape);
  if (!opened) return std::unexpected(std::move(opened.error()));
  const json::RecordReader& r = *opened;
  AppSettings s;
  // The number is kept and written back by to_json; nothing is converted according to it here.
  TAMBLIN_READ(s.schemaVersion, r.get_present_or<std::uint32_t>("schemaVersion", 1));
  // A missing field leaves the default in s untouched. A field that is present goes to its own
  // reader even when it is null, whereas read_layout itself treats null as absent.
  if (const json::Value* v = r.find("appearance")) TAMBLIN_READ(s.appearance, read_appearance(*v));
  if (const json::Value* v = r.find("locale")) TAMBLIN_READ(s.locale, language_from_json(*v));
  if (const json::Value* v = r.find("chordDisplay")) {
    TAMBLIN_READ(s.chordDisplay, chord_display_from_json(*v));
  }
  TAMBLIN_READ(s.followPlayhead, r.get_present_or<bool>("followPlayhead", true));
  // Paths keep their order and repeats are not removed. A single item that is not a valid path
  // fails the whole read.
  if (const json::Value* v = r.find("recentFiles")) {
    auto array = json::read_array(*v);
    if (!array) return std::unexpected(std::move(array.error()));
    for (const json::Value& item : array->get()) {
      auto f = json::read_path(item);
      if (!f) return std::unexpected(std::move(f.error()));
      s.recentFiles.push_back(std::move(*f));
    }
  }
  TAMBLIN_READ(s.desktopLayout, read_layout(r, "desktopLayout"));
  TAMBLIN_READ(s.pluginLayout, read_layout(r, "pluginLayout"));
  return s;
}

}  // namespace tamblin
