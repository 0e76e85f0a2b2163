#pragma once
// Standard MIDI Files in and out of a transcription project. Import keeps what a
// grand staff can show: notes of keyboard-like tracks in the piano range, each in
// the hand its track name gives or, failing that, the side of the split it lies
// on; the project then gets its chords and key from the notes. Export writes the
// two hands as the staff tracks "Upper staff" and "Lower staff" on channels 1 and
// 2 over the project's tempo map and meters. Every failure is a text for the user.
// [worker]

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <vector>

#include "dovrel/domain/project.h"

namespace dovrel {

inline constexpr std::uint64_t kMaxMidiFileBytes = 33'554'432;  // 32 MiB

// A new validated project, or the text to show.
std::expected<Project, std::string> import_midi_file(const std::filesystem::path& path);

// The file's bytes with General MIDI `program` on both tracks, or the writer's text.
std::expected<std::vector<std::uint8_t>, std::string> export_midi(const Project& project,
                                                                  std::uint8_t program);

}  // namespace dovrel
