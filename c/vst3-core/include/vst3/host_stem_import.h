#pragma once
// The stem hand-over from the standalone program to a companion plug-in: a
// plug-in state blob with magic "HSIM" whose record names the stem's audio file,
// the song tempo when known and a title. Every plug-in asks
// decode_host_stem_import first when a state arrives and reads its own product
// blob only when the answer is "not a stem import". [any thread, not audio thread]

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/json.h"
#include "vst3/state_blob.h"

namespace vst3 {

struct HostStemImport {
  std::string audio_path;          // required: the stem's audio file as the program wrote it
  std::optional<float> tempo_bpm;  // song tempo, beats per minute
  std::optional<std::string> title;

  friend bool operator==(const HostStemImport&, const HostStemImport&) = default;
};

// {"audio_path":…,"tempo_bpm":…,"title":…} in this order; absent or non-finite
// tempo and absent title as null.
base::json::Value to_json(const HostStemImport& record);
// Object only; "audio_path" required (a non-empty path without NUL characters),
// the others number/string, null or missing, no key twice, other keys skipped. A
// tempo is brought into 20..300 BPM, the transport's clamps.
std::expected<HostStemImport, base::json::JsonError> host_stem_import_from_json(
    const base::json::Value& value);

// The "HSIM" blob, version 1: exactly 10 + JSON length bytes.
std::expected<std::vector<std::uint8_t>, PluginStateError> write_host_stem_import(
    const HostStemImport& record);

// True when the bytes start with "HSIM" (the controller ignores such states).
bool starts_with_host_stem_magic(std::span<const std::uint8_t> bytes) noexcept;

// Nothing (no value) when the bytes are not a stem import (fewer than 4 bytes or
// another magic): hand them to the product reader. Otherwise the record or the
// error of the first failing check.
std::expected<std::optional<HostStemImport>, PluginStateError> decode_host_stem_import(
    std::span<const std::uint8_t> bytes);

}  // namespace vst3
