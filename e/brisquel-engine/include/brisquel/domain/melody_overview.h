#pragma once
// What the inspector shows of a melody: its pitch-class profile, range, bent notes
// and estimated key, and the note under the playhead. Read-only queries.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "brisquel/domain/score.h"

namespace brisquel {

struct KeyEstimate {
  float confidence = 0.0f;  // 0.15..=1
  std::uint8_t tonic = 0;   // pitch class, 0 = C
  bool minor = false;
  friend bool operator==(const KeyEstimate&, const KeyEstimate&) = default;
};

struct MelodyOverview {
  std::array<float, 12> profile{};  // C..B, the largest scaled to 1
  std::uint64_t bent_notes = 0;
  std::optional<KeyEstimate> key;
  std::optional<std::uint8_t> lowest;
  std::optional<std::uint8_t> highest;
};

MelodyOverview melody_overview(const SingleTrackScore& score);
// The key of the notes alone (the overview's `key`).
std::optional<KeyEstimate> estimate_key(std::span<const MidiNote> notes);
// "Db" in major and "C#" in minor; F# and Bb in both.
std::string_view tonic_name(const KeyEstimate& key);
// The last note in score order sounding at `t`, or none.
const MidiNote* note_at(const SingleTrackScore& score, double t);

}  // namespace brisquel
