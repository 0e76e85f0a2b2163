/*
 * Turns manifest text into a Manifest and back, using one field table per record for both
 * directions. read_manifest parses the text under a depth limit and passes the value to
 * ManifestCodec, whose table hands the preset list to ManifestPresetCodec, which in turn uses its
 * own table and the codec for localized names. An error from any step comes back through
 * std::expected and ends the read, so a caller gets a whole manifest or none. The built-in
 * manifest at the end is plain text in the same format.
 */
#include "brisquel/domain/preset_manifest.h"

#include "brisquel/domain/score_json.h"

namespace brisquel {
namespace json = base::json;
using json::field;
using json::JsonError;
using json::ListCodec;
using json::Presence;
using json::Value;

namespace {

// "localizedNames" is a free map, not a record: any tag is taken, and a tag given
// twice keeps its last value.
struct LocalizedNamesCodec {
  // The map is built in a local, so a failure part of the way through returns the error alone and
  // no half-filled map.
  static std::expected<std::map<std::string, std::string>, JsonError> read(const Value& v) {
    if (!v.is_object()) return std::unexpected(json::invalid_type(v, "a map"));
    std::map<std::string, std::string> names;
    for (const json::Member& m : v.as_object()) {
      auto name = json::read<std::string>(m.value);
      // One value that is not a string refuses the whole map, not just its own tag.
      if (!name) return std::unexpected(std::move(name.error()));
      // Assigning through operator[] is what lets a later value replace an earlier one; emplace
      // would keep the first. With "de": "A" followed by "de": "B", the map ends with "B".
      names[std::string(m.key.view())] = std::move(*name);
    }
    return names;
  }
  // std::map iterates in key order, so names come out sorted by tag and not in the order they were
  // read: "de" comes before "ja", and "zh-CN" before "zh-Hant". The built-in text starts with
  // zh-CN, so reading and writing it back reorders its names. An empty map writes an empty object.
  static void write(json::Writer& w, const std::map<std::string, std::string>& names) {
    w.begin_object();
    for (const auto& [tag, name] : names) {
      w.key(tag);
      w.string(name);
    }
    w.end_object();
  }
};

// Both reading and writing go through this table, so a key is spelled in one place for the two
// directions. Only localizedNames is marked Presence::Default and may be left out of a preset.
constexpr json::Field<ManifestPreset> kPresetFields[] = {
    field<&ManifestPreset::id>("id"),
    field<&ManifestPreset::name>("name"),
    field<&ManifestPreset::localizedNames, LocalizedNamesCodec>("localizedNames",
                                                                Presence::Default),
    field<&ManifestPreset::category>("category"),
    field<&ManifestPreset::kind>("kind"),
};
// With Refuse, a misspelled or new key is an error and is not skipped. A field must therefore be
// added to the table before any manifest text uses it.
constexpr json::RecordTable<ManifestPreset> kPreset{"ManifestPreset", kPresetFields,
                                                    json::UnknownFields::Refuse};

// The key "default" is a C++ keyword, so the member needs another name. In the built-in text it
// holds qvx-unison-lead, the id of the seventh preset in the list.
constexpr json::Field<Manifest> kManifestFields[] = {
    field<&Manifest::schemaVersion>("schemaVersion"),
    field<&Manifest::defaultId>("default"),
    field<&Manifest::presets, ListCodec<ManifestPresetCodec>>("presets"),
};
// Unknown keys are refused at the top level as well as inside each preset.
constexpr json::RecordTable<Manifest> kManifest{"Manifest", kManifestFields,
                                                json::UnknownFields::Refuse};

}  // namespace

// The list codec in kManifestFields names this codec, so each preset in "presets" is held to the
// rules of kPreset.
std::expected<ManifestPreset, JsonError> ManifestPresetCodec::read(const Value& v) {
  return json::read_record(v, kPreset);
}
void ManifestPresetCodec::write(json::Writer& w, const ManifestPreset& p) {
  json::write_record(w, p, kPreset);
}

std::expected<Manifest, JsonError> ManifestCodec::read(const Value& v) {
  return json::read_record(v, kManifest);
}
void ManifestCodec::write(json::Writer& w, const Manifest& m) {
  json::write_record(w, m, kManifest);
}

// Two kinds of failure share the one error type: text that is not well-formed JSON or nests too
// deeply, and well-formed JSON that does not fit the tables.
std::expected<Manifest, JsonError> read_manifest(std::string_view text) {
  // The depth limit is the one scores use. A manifest needs four levels: the outer object, the
  // preset list, a preset and its localizedNames.
  auto v = json::parse(text, json::ParseOptions{kScoreJsonMaxDepth});
  if (!v) return std::unexpected(std::move(v.error()));
  return ManifestCodec::read(*v);
}

// Keys of each preset in the order id, name, category, kind, localizedNames.
const std::string_view kBuiltinManifestText = R"json({
  "schemaVersion": 1,
  "default": "qvx-unison-lead",
  "presets": [
    {
      "id": "qvx-fm-bell",
      "name": "FM Bell",
      "category": "synth",
      "kind": "modular:fm-bell",
      "localizedNames": {
        "zh-CN": "FM 钟琴",
        "zh-Hant": "FM 鐘琴",
        "ja": "FM ベル",
        "ko": "FM 벨",
        "de": "FM-Glocke",
        "fr": "Cloche FM",
        "es": "Campana FM",
        "pt": "Sino FM",
        "ru": "FM-колокол"
      }
    },
    {
      "id": "qvx-analog-sub",
      "name": "Analog Subtractive",
      "category": "synth",
      "kind": "modular:init",
      "localizedNames": {
        "zh-CN": "模拟减法合成",
        "zh-Hant": "類比減法合成",
        "ja": "アナログ減算シンセ",
        "ko": "아날로그 감산 신스",
        "de": "Analog-Subtraktiv",
        "fr": "Soustractif analogique",
        "es": "Sustractivo analógico",
        "pt": "Subtrativo analógico",
        "ru": "Аналоговый субтрактив"
      }
    },
    {
      "id": "qvx-additive",
      "name": "Additive Keys",
      "category": "piano",
      "kind": "modular:additive",
      "localizedNames": {
        "zh-CN": "加法琴键",
        "zh-Hant": "加法琴鍵",
        "ja": "アディティブ・キー",
        "ko": "가산 키보드",
        "de": "Additiv-Keys",
        "fr": "Clavier additif",
        "es": "Teclas aditivas",
        "pt": "Teclas aditivas",
        "ru": "Аддитивные клавиши"
      }
    },
    {
      "id": "qvx-filter-bank",
      "name": "Filter Bank Pluck",
      "category": "guitar",
      "kind": "modular:filter-bank",
      "localizedNames": {
        "zh-CN": "滤波组拨弦",
        "zh-Hant": "濾波組撥弦",
        "ja": "フィルターバンク・プラック",
        "ko": "필터 뱅크 플럭",
        "de": "Filterbank-Pluck",
        "fr": "Pincé Filter Bank",
        "es": "Punteo Filter Bank",
        "pt": "Dedilhado Filter Bank",
        "ru": "Щипок Filter Bank"
      }
    },
    {
      "id": "qvx-wavetable-pad",
      "name": "Wavetable Pad",
      "category": "strings",
      "kind": "modular:wavetable-pad",
      "localizedNames": {
        "zh-CN": "波表氛围铺底",
        "zh-Hant": "波表氛圍鋪底",
        "ja": "ウェーブテーブル・パッド",
        "ko": "웨이브테이블 패드",
        "de": "Wavetable-Pad",
        "fr": "Nappe Wavetable",
        "es": "Pad Wavetable",
        "pt": "Pad Wavetable",
        "ru": "Волновой пэд"
      }
    },
    {
      "id": "qvx-ladder-bass",
      "name": "Ladder Synth Bass",
      "category": "bass",
      "kind": "modular:ladder-bass",
      "localizedNames": {
        "zh-CN": "梯形滤波贝斯",
        "zh-Hant": "梯形濾波貝斯",
        "ja": "ラダー・シンセベース",
        "ko": "래더 신스 베이스",
        "de": "Ladder-Synthbass",
        "fr": "Basse synthé Ladder",
        "es": "Bajo sinte Ladder",
        "pt": "Baixo synth Ladder",
        "ru": "Лестничный синт-бас"
      }
    },
    {
      "id": "qvx-unison-lead",
      "name": "Unison Stack Lead",
      "category": "synth",
      "kind": "modular:unison",
      "localizedNames": {
        "zh-CN": "齐奏叠音主奏",
        "zh-Hant": "齊奏疊音主奏",
        "ja": "ユニゾン・リード",
        "ko": "유니즌 스택 리드",
        "de": "Unison-Stack-Lead",
        "fr": "Lead Unison",
        "es": "Lead Unison",
        "pt": "Lead Unison",
        "ru": "Унисон-лид"
      }
    },
    {
      "id": "qvx-mono-lead",
      "name": "Mono Lead",
      "category": "synth",
      "kind": "modular:mono-lead",
      "localizedNames": {
        "zh-CN": "单音主奏",
        "zh-Hant": "單音主奏",
        "ja": "モノ・リード",
        "ko": "모노 리드",
        "de": "Mono-Lead",
        "fr": "Lead mono",
        "es": "Lead mono",
        "pt": "Lead mono",
        "ru": "Моно-лид"
      }
    }
  ]
}
)json";

}  // namespace brisquel
