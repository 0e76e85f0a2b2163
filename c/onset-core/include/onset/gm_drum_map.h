#pragma once
// The General MIDI percussion keys as drum hits: one table for every reader of a key
// (captured and imported MIDI, the preview's sample bank), so that the key a hit is
// written with (`gm_note`) reads back as that hit everywhere. [any thread]

#include <array>
#include <cstdint>

#include "onset/drum_score.h"

namespace onset {

struct DrumKeyHit {
  DrumPiece piece = DrumPiece::snare;
  Articulation articulation = Articulation::normal;
  friend bool operator==(const DrumKeyHit&, const DrumKeyHit&) = default;
};

// The General MIDI percussion channel, 10, counted from 0.
inline constexpr std::uint8_t kGmDrumChannel = 9;

inline constexpr std::uint8_t kFirstDrumKey = 35;  // Acoustic Bass Drum
inline constexpr std::uint8_t kLastDrumKey = 59;   // Ride Cymbal 2

namespace detail {
using P = DrumPiece;
using A = Articulation;
// Keys 35..59. The floor toms and the low tom (41, 43, 45) are the low tom, 47 the mid
// tom, 48 and 50 the high tom; the Chinese, splash and second crash cymbals (52, 55,
// 57) crash; the hand percussion among them (39, 54, 56, 58) plays as a snare.
inline constexpr std::array<DrumKeyHit, kLastDrumKey - kFirstDrumKey + 1> kDrumKeys{{
    {P::kick, A::normal},        // 35 acoustic bass drum
    {P::kick, A::normal},        // 36 bass drum 1
    {P::snare, A::rimshot},      // 37 side stick
    {P::snare, A::normal},       // 38 acoustic snare
    {P::snare, A::normal},       // 39 hand clap
    {P::snare, A::normal},       // 40 electric snare
    {P::low_tom, A::normal},     // 41 low floor tom
    {P::closed_hat, A::normal},  // 42 closed hi-hat
    {P::low_tom, A::normal},     // 43 high floor tom
    {P::pedal_hat, A::normal},   // 44 pedal hi-hat
    {P::low_tom, A::normal},     // 45 low tom
    {P::open_hat, A::normal},    // 46 open hi-hat
    {P::mid_tom, A::normal},     // 47 low-mid tom
    {P::high_tom, A::normal},    // 48 hi-mid tom
    {P::crash, A::normal},       // 49 crash cymbal 1
    {P::high_tom, A::normal},    // 50 high tom
    {P::ride, A::normal},        // 51 ride cymbal 1
    {P::crash, A::normal},       // 52 Chinese cymbal
    {P::ride, A::bell},          // 53 ride bell
    {P::snare, A::normal},       // 54 tambourine
    {P::crash, A::normal},       // 55 splash cymbal
    {P::snare, A::normal},       // 56 cowbell
    {P::crash, A::normal},       // 57 crash cymbal 2
    {P::snare, A::normal},       // 58 vibraslap
    {P::ride, A::normal},        // 59 ride cymbal 2
}};
}  // namespace detail

// The hit a General MIDI percussion key stands for; any key outside 35..59 is a snare.
constexpr DrumKeyHit hit_for_drum_key(std::uint8_t key) noexcept {
  if (key < kFirstDrumKey || key > kLastDrumKey) return {};
  return detail::kDrumKeys[key - kFirstDrumKey];
}

}  // namespace onset
