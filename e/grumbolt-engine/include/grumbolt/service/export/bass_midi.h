#pragma once
// The bass line as a Standard MIDI File: format 1, 480 ticks per quarter, a
// conductor track (name, tempo, 4/4, key, chord markers) and a "Bass" track on
// channel 1 with program 33 (Electric Bass, finger).

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <vector>

#include "grumbolt/domain/note/editor_note.h"
#include "grumbolt/domain/session/bass_session.h"
#include "grumbolt/domain/tuning/tuning.h"

namespace grumbolt {

// The file's bytes; tempo clamped to 20..300, 120 when not finite or not above 0.
// A note at or past tick 2^32 fails with "SMF export exceeds its supported size
// bounds", a file above 32 MiB with "MIDI file would be larger than 32 MiB.".
// [any thread]
std::expected<std::vector<std::uint8_t>, std::string> bass_midi_bytes(
    const BassExportDocument& document, float tempo_bpm);

// Builds the bytes and publishes them; the error is bass_midi_bytes' or
// publish_export's. [any thread]
std::expected<void, std::string> export_bass_midi(const BassExportDocument& document,
                                                  const std::filesystem::path& destination,
                                                  float tempo_bpm);

// A MIDI file read as a bass line.
struct ImportedBassMidi {
  std::string title;              // the file stem, or "Imported Bass MIDI"
  std::vector<EditorNote> notes;  // fingered for the tuning, in note_order
  float tempo = 120.0f;           // from the first tempo entry, 40..240
};

// The tracks of the General MIDI bass programs (32..39) when any has notes,
// else the first melodic track with notes; notes last at least 40 ms. Errors:
// "MIDI file is larger than 32 MiB.", the reader's texts, "No playable bass
// notes found in the MIDI file.". [worker]
std::expected<ImportedBassMidi, std::string> import_bass_midi(const std::filesystem::path& path,
                                                              Tuning tuning);

}  // namespace grumbolt
