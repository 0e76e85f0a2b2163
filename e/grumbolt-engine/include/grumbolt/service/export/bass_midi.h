#pragma once
// The bass line as a Standard MIDI File: format 1, 480 ticks per quarter, a
// conductor track (name, tempo, 4/4, key, chord markers) and a "Bass" track on
// channel 1 with program 33 (Electric Bass, finger).

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <vector>

#include "grumbolt/domain/session/bass_session.h"

namespace grumbolt {

// The file's bytes; tempo clamped to 20..300, 120 when not finite or not above 0.
// [any thread]
std::vector<std::uint8_t> bass_midi_bytes(const BassExportDocument& document, float tempo_bpm);

// Builds the bytes and publishes them; the error is publish_export's. [ui thread or worker]
std::expected<void, std::string> export_bass_midi(const BassExportDocument& document,
                                                  const std::filesystem::path& destination,
                                                  float tempo_bpm);

}  // namespace grumbolt
