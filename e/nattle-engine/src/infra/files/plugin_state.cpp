/*
 * Converts programs and single patches to and from their stored text, with validity checks before
 * anything is encoded. Host state goes through encode_state and decode_state, sound files through
 * save_sound_file and load_sound_file.
 */
#include "nattle/infra/plugin_state.h"

#include <string_view>

#include "base/atomic_file.h"
#include "base/read_file.h"
#include "nattle/infra/legacy_state.h"
#include "nattle/model/project_documents.h"

namespace nattle {

std::expected<std::string, FailureKind> encode_state(const Program& program) {
  if (!program.is_valid()) return std::unexpected(FailureKind::Preset);
  return encode_plugin_state(PluginState{std::string(kProductId), 1, program});
}

std::expected<Program, FailureKind> decode_state(std::span<const std::uint8_t> bytes) {
  // The binary form is tried first; it demands an exact size and tag, so other data falls through
  // to the text reader.
  if (auto legacy = read_legacy_state(bytes)) return *legacy;
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  auto program = accept_plugin_state(text);  // size first, then the strict read
  if (!program) return std::unexpected(FailureKind::Preset);
  return std::move(*program);
}

std::expected<void, FailureKind> save_sound_file(const std::filesystem::path& path,
                                                 const Patch& patch) {
  // Checked before the file is touched, so a refused patch leaves an existing file alone.
  if (!patch.is_clean()) return std::unexpected(FailureKind::Preset);
  const std::string text = encode_preset_file(PresetFile{std::string(kProductId), 1, patch});
  if (!base::write_file_atomically(path, text)) return std::unexpected(FailureKind::Write);
  return {};
}

std::expected<Patch, FailureKind> load_sound_file(const std::filesystem::path& path) {
  // A file larger than the limit is refused before it is read.
  const auto text =
      base::read_regular_file(path, {.max_bytes = project::bundle::kMaxEnvelopeBytes});
  // An unreadable file and one with bad content are both reported as Preset.
  if (!text) return std::unexpected(FailureKind::Preset);
  auto patch = accept_preset_file(*text);
  if (!patch) return std::unexpected(FailureKind::Preset);
  return std::move(*patch);
}

}  // namespace nattle
