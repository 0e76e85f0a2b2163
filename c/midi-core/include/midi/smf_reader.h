#pragma once
// Standard MIDI File import: format 0 and 1 files with a metrical division become
// one `ImportedTrack` per (file track, channel) that sounds notes, a tempo map from
// every tempo and time-signature event, and the end tick of the longest track.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "midi/smf_chunks.h"
#include "midi/tempo_map.h"

namespace midi {

// One note in absolute ticks of the file's resolution, [start, end).
struct SmfNote {
  std::uint64_t start = 0;
  std::uint64_t end = 0;
  std::uint8_t key = 0;       // 0..127
  std::uint8_t velocity = 0;  // 1..127 for notes read from a file
  friend bool operator==(const SmfNote&, const SmfNote&) = default;
};

struct ImportedTrack {
  std::vector<SmfNote> notes;           // by start tick, then key
  std::optional<std::string> name;      // the file track's first Track Name, as UTF-8
  std::optional<std::uint8_t> channel;  // 0..15; absent only for a track without notes
  std::optional<std::uint8_t> program;  // the channel's first Program Change
  bool drum = false;                    // channel index 9
};

struct SmfImport {
  std::vector<ImportedTrack> tracks;  // file-track order, then channel order
  TempoMap tempo_map;
  std::uint64_t end_tick = 0;
};

// The whole file in memory; the error is the text to show.
std::expected<SmfImport, std::string> parse_smf(std::span<const std::uint8_t> bytes);

// The records of one file track (its events must be well formed, as `parse_smf`
// checks before it calls this).
std::vector<ImportedTrack> extract_tracks(const SmfTrack& track);

}  // namespace midi
