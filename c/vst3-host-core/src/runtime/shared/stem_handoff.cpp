/*
 * Turns a stem file into an import record, frames that record as component state and delivers it
 * to a companion plug-in along the ordinary state path. StemHandOff sits on top: it remembers the
 * last path delivered, so an update with that same path sends nothing, and it keeps the error text
 * of the latest attempt.
 */
#include "vst3host/stem_handoff.h"

#include <system_error>

namespace vst3host {

vst3::HostStemImport stem_import_record(const std::filesystem::path& stem,
                                        std::optional<float> tempo_bpm,
                                        std::string_view stem_kind) {
  std::string title = "Tamblin \u00B7 ";
  title += stem_kind;
  return vst3::HostStemImport{stem.string(), tempo_bpm, std::move(title)};
}

std::expected<std::vector<std::uint8_t>, vst3::PluginStateError> stem_handoff_stream(
    const vst3::HostStemImport& record) {
  auto blob = vst3::write_host_stem_import(record);
  if (!blob) return std::unexpected(std::move(blob.error()));
  // The count every suite plug-in reads its component state by. The blob is at most
  // 10 + 16,777,216 bytes, so it fits.
  const auto n = static_cast<std::uint32_t>(blob->size());
  std::vector<std::uint8_t> stream;
  stream.reserve(4 + blob->size());
  // A little-endian length goes in front of the blob: 300 bytes (0x012C) gives 2C 01 00 00, then
  // the blob itself.
  for (int k = 0; k < 4; ++k) stream.push_back(static_cast<std::uint8_t>(n >> (8 * k)));
  stream.insert(stream.end(), blob->begin(), blob->end());
  return stream;
}

std::expected<void, std::string> hand_stem_to_companion(SharedPlugin& companion,
                                                        const vst3::HostStemImport& record) {
  auto stream = stem_handoff_stream(record);
  if (!stream) return std::unexpected(vst3::error_text(stream.error()));
  const SavedPluginState state =
      SavedPluginState::from_blocks(companion.descriptor().uid, *stream, std::nullopt);
  if (auto delivered = companion.deliver_state(state); !delivered) {
    std::string text(kStemHandOffFailed);
    append_message(text, delivered.error());
    return std::unexpected(std::move(text));
  }
  return {};
}

void StemHandOff::update(SharedPlugin& companion, const std::filesystem::path& stem,
                         std::optional<float> tempo_bpm, std::string_view stem_kind) {
  error_.clear();
  // The path alone decides: a different tempo or kind for the same path does not cause another
  // delivery.
  if (delivered_ && *delivered_ == stem) return;
  std::error_code ec;
  // A path that is not a regular file counts as not ready, not as an error. Nothing is recorded,
  // so a later update can still deliver it.
  if (!std::filesystem::is_regular_file(stem, ec)) return;
  auto handed = hand_stem_to_companion(companion, stem_import_record(stem, tempo_bpm, stem_kind));
  if (!handed) {
    error_ = std::move(handed.error());
    return;
  }
  // Set only after success, so a failed delivery is tried again on the next update.
  delivered_ = stem;
}

// Records a stem as delivered without sending anything; the next update with this path then
// returns early.
void StemHandOff::handed_over(const std::filesystem::path& stem) {
  error_.clear();
  delivered_ = stem;
}

}  // namespace vst3host
