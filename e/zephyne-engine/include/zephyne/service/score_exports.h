#pragma once
// The drum score's two exports: the General MIDI drum file (format 1, 480 ticks per
// quarter, the hits on channel 10) and the drum sheet PDF, each rendered from a
// normalised copy of the score and written atomically under its own extension.
// Failures are the texts the editor shows. [ui thread, blocking I/O]

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/atomic_file.h"
#include "onset/drum_score.h"

namespace zephyne {

// One text; shown as "drum score export failed: {}".
struct DrumMidiError {
  std::string message;
  std::string text() const;
  friend bool operator==(const DrumMidiError&, const DrumMidiError&) = default;
};

// clamp(tempo, 20, 320) x ms / 60000 x 480, rounded; a non-finite tempo counts as
// 120. Fails when the tick is not finite or above 4,294,967,295.
std::expected<std::uint32_t, DrumMidiError> ms_to_midi_ticks(std::uint64_t ms, float tempo_bpm);

// The bytes of the score's General MIDI drum file. [any thread]
std::expected<std::vector<std::uint8_t>, DrumMidiError> render_drum_midi(
    const onset::DrumScore& score);

// `path` with its last extension made `extension` (kept when it already is, in any
// ASCII case).
std::filesystem::path ensure_extension(const std::filesystem::path& path,
                                       std::string_view extension);

// Writes `bytes` to `path` through a temporary ".zephyne-project-*.tmp" in the same
// folder (the current one for a bare name), renamed over the target. The target
// must be missing or a regular file; on failure it keeps its content and no
// temporary remains.
std::expected<void, std::string> write_export_file(const std::filesystem::path& path,
                                                   std::span<const std::uint8_t> bytes);
std::expected<void, std::string> write_atomically(const std::filesystem::path& path,
                                                  std::string_view name,
                                                  std::span<const std::uint8_t> bytes);

// Writes what `produce` hands its sink, under write_atomically's rules; a text the
// producer fails with is the failure's text.
using ExportProducer = std::function<std::expected<void, std::string>(const base::ByteSink&)>;
std::expected<void, std::string> write_streamed(const std::filesystem::path& path,
                                                std::string_view name,
                                                const ExportProducer& produce);

// The drum sheet export to `path` with the extension "pdf", written a page at a time.
std::expected<void, std::string> export_pdf_file(const onset::DrumScore& score,
                                                 const std::filesystem::path& path);

// The MIDI export to `path` with the extension "mid".
std::expected<void, std::string> export_midi_file(const onset::DrumScore& score,
                                                  const std::filesystem::path& path);

}  // namespace zephyne
