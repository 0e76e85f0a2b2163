#pragma once
// Handing a stem file to the companion plug-in of its stem: the running companion gets
// a component state whose payload is an "HSIM" stem import (path, tempo, title), which
// it recognises and answers by importing the file itself.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vst3/host_stem_import.h"
#include "vst3host/shared_plugin.h"

namespace vst3host {

// Prefix of every failure after the record was encoded.
inline constexpr std::string_view kStemHandOffFailed = "Failed to hand stem audio to plugin: ";

// The record the host sends: the path's text, the tempo when known, and "Tamblin · "
// followed by the stem kind's lower-case name ("vocals", "drums", …). [any thread]
vst3::HostStemImport stem_import_record(const std::filesystem::path& stem,
                                        std::optional<float> tempo_bpm, std::string_view stem_kind);

// The bytes the companion's setState reads: the blob's length as 32-bit little-endian,
// then the "HSIM" blob. [any thread]
std::expected<std::vector<std::uint8_t>, vst3::PluginStateError> stem_handoff_stream(
    const vst3::HostStemImport& record);

// Encodes the record and delivers it as the companion's component state. Failures are
// texts: the framing's own message, or kStemHandOffFailed and the host error's.
// [ui thread, waits for the companion's lock]
std::expected<void, std::string> hand_stem_to_companion(SharedPlugin& companion,
                                                        const vst3::HostStemImport& record);

// What one companion slot remembers of its hand-offs: the path last handed over
// successfully and the error of the last update.
class StemHandOff {
 public:
  // Brings the slot up to date: clears the error, and hands the stem over unless it is
  // the path last handed over or does not name an existing file. A failure is kept as
  // the error and the path is not remembered, so the next update tries again.
  // [ui thread, waits for the companion's lock]
  void update(SharedPlugin& companion, const std::filesystem::path& stem,
              std::optional<float> tempo_bpm, std::string_view stem_kind);

  // Remembers a hand-off the caller made itself and clears the error.
  void handed_over(const std::filesystem::path& stem);

  const std::optional<std::filesystem::path>& delivered() const noexcept { return delivered_; }
  const std::string& error() const noexcept { return error_; }

 private:
  std::optional<std::filesystem::path> delivered_;
  std::string error_;
};

}  // namespace vst3host
