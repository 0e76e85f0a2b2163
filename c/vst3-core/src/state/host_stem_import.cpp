// The "HSIM" stem hand-over record and its reader.

#include "vst3/host_stem_import.h"

#include <cmath>

#include "vst3/transport.h"

namespace vst3 {
namespace {

namespace json = base::json;

constexpr std::string_view kFields[] = {"audio_path", "tempo_bpm", "title"};
constexpr json::RecordShape kShape{"HostStemImport", kFields};

}  // namespace

json::Value to_json(const HostStemImport& record) {
  json::Value v = json::Value::object();
  v.set("audio_path", record.audio_path);
  // A non-finite tempo is written as null, so it reads back as absent.
  if (record.tempo_bpm && std::isfinite(*record.tempo_bpm)) {
    v.set("tempo_bpm", *record.tempo_bpm);
  } else {
    v.set("tempo_bpm", nullptr);
  }
  v.set("title", json::Value::optional(record.title));
  return v;
}

std::expected<HostStemImport, json::JsonError> host_stem_import_from_json(
    const json::Value& value) {
  auto reader = json::RecordReader::open(value, kShape);
  if (!reader) return std::unexpected(std::move(reader.error()));
  HostStemImport out;
  auto path = reader->get<std::string>("audio_path");
  if (!path) return std::unexpected(std::move(path.error()));
  // No file has an empty name, and a NUL would cut the path short where the
  // plug-in opens it.
  if (path->empty() || path->find('\0') != std::string::npos) {
    return std::unexpected(json::invalid_value(reader->required("audio_path")->get(),
                                               "a non-empty path without NUL characters"));
  }
  out.audio_path = std::move(*path);
  // Read wide and kept as written: each plug-in applies its own tempo range
  // (one ignores a tempo outside it, another clamps). A number beyond the
  // float range reads as absent, as it would after the next save turned its
  // infinite float into null. (Another kind than a number gets the f32 type
  // message.)
  if (const json::Value* t = reader->find("tempo_bpm");
      t != nullptr && !t->is_null() && !t->is_number()) {
    return std::unexpected(json::invalid_type(*t, "f32"));
  }
  auto tempo = reader->get_optional<double>("tempo_bpm");
  if (!tempo) return std::unexpected(std::move(tempo.error()));
  if (*tempo && std::isfinite(**tempo)) {
    const auto narrow = static_cast<float>(**tempo);
    if (std::isfinite(narrow)) out.tempo_bpm = narrow;
  }
  auto title = reader->get_optional<std::string>("title");
  if (!title) return std::unexpected(std::move(title.error()));
  out.title = std::move(*title);
  return out;
}

std::expected<std::vector<std::uint8_t>, PluginStateError> write_host_stem_import(
    const HostStemImport& record) {
  return write_plugin_state_blob(kHostStemImportMagic, kPluginStateVersion, to_json(record));
}

bool starts_with_host_stem_magic(std::span<const std::uint8_t> bytes) noexcept {
  if (bytes.size() < kHostStemImportMagic.size()) return false;
  for (std::size_t i = 0; i < kHostStemImportMagic.size(); ++i) {
    if (bytes[i] != static_cast<std::uint8_t>(kHostStemImportMagic[i])) return false;
  }
  return true;
}

std::expected<std::optional<HostStemImport>, PluginStateError> decode_host_stem_import(
    std::span<const std::uint8_t> bytes) {
  if (!starts_with_host_stem_magic(bytes)) return std::optional<HostStemImport>{};
  // From here the checks are the framing's own (too short, version 1 only, limit,
  // truncation, JSON).
  auto record = read_plugin_state_blob(kHostStemImportMagic, kPluginStateVersion, bytes,
                                       host_stem_import_from_json);
  if (!record) return std::unexpected(std::move(record.error()));
  return std::optional<HostStemImport>(std::move(*record));
}

}  // namespace vst3
