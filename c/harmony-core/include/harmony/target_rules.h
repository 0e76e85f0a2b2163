#pragma once
// Target rules of pitch correction: which MIDI notes a sung pitch may be corrected
// to (scale, per-class rules, a note range and the largest shift), and the ordered
// candidates those rules give one pitch.

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>

#include "harmony/harmony_error.h"
#include "harmony/scale.h"

namespace harmony {

// The rule of one absolute pitch class.
enum class NoteRule : std::uint8_t {
  Inherit = 0,  // the scale decides
  Allow = 1,    // always a candidate
  Forbid = 2,   // never a candidate
  Bypass = 3,   // a pitch rounding to this class is left uncorrected
};

// Lowest and highest allowed target note (MIDI numbers).
struct PitchRange {
  std::uint8_t lowest = 0;
  std::uint8_t highest = 127;

  // InvalidPitch "MIDI note must be in 0..=127" when either is 128 or more, then
  // InvalidTargets "pitch range must be ordered" when highest < lowest. [any thread]
  static std::expected<PitchRange, HarmonyError> create(std::uint8_t lowest, std::uint8_t highest);
  // Only the order test. [any thread]
  std::expected<void, HarmonyError> check_order() const;

  bool operator==(const PitchRange&) const = default;
};

struct TargetRules {
  Scale scale;                       // decides the inherited classes; C chromatic
  PitchRange range;                  // [0, 127]
  std::array<NoteRule, 12> notes{};  // per absolute pitch class C..B; all Inherit
  double max_shift_semitones = 3.0;  // largest correction, 0..=127

  // The defaults. ("default" is a C++ keyword.) [any thread]
  static TargetRules defaults() { return {}; }
  // The defaults with `scale` (the rules of a detected key). [any thread]
  static TargetRules for_scale(const Scale& scale) {
    TargetRules r;
    r.scale = scale;
    return r;
  }

  bool operator==(const TargetRules&) const = default;
};

// Rules replacing the global ones over source positions [start, end).
struct TargetRegion {
  std::uint64_t start = 0;
  std::uint64_t end = 0;
  TargetRules rules;

  bool operator==(const TargetRegion&) const = default;
};

struct TargetChoice {
  enum class Kind : std::uint8_t {
    Note = 0,        // correct to `note`
    Bypass = 1,      // leave the note uncorrected
    OutOfReach = 2,  // no allowed note within the range and the maximum shift
  };
  Kind kind = Kind::OutOfReach;
  std::uint8_t note = 0;  // MIDI 0..=127; Note only

  static constexpr TargetChoice of_note(std::uint8_t n) noexcept { return {Kind::Note, n}; }
  static constexpr TargetChoice bypass() noexcept { return {Kind::Bypass, 0}; }
  static constexpr TargetChoice out_of_reach() noexcept { return {Kind::OutOfReach, 0}; }

  bool operator==(const TargetChoice&) const = default;
};

// One to five choices, nearest first (a list that never allocates).
class TargetCandidates {
 public:
  static constexpr std::size_t kCapacity = 5;

  std::size_t size() const noexcept { return size_; }
  const TargetChoice& operator[](std::size_t i) const noexcept { return choices_[i]; }
  const TargetChoice* begin() const noexcept { return choices_.data(); }
  const TargetChoice* end() const noexcept { return choices_.data() + size_; }
  void push_back(TargetChoice c) noexcept {
    if (size_ < kCapacity) choices_[size_++] = c;
  }

 private:
  std::array<TargetChoice, kCapacity> choices_{};
  std::size_t size_ = 0;
};

// [Bypass] when the rule of the pitch's rounded class is Bypass; otherwise the
// allowed notes within the range and the maximum shift of `pitch` (fractional
// MIDI), nearest first (the lower of two equally near), at most five; [OutOfReach]
// when there is none. Never fails and never returns an empty list. [any thread]
TargetCandidates target_candidates(const TargetRules& rules, double pitch) noexcept;

// The first candidate; InvalidTargets "maximum shift must be in 0..=127 semitones"
// for a shift outside 0..=127 (or NaN), then InvalidPitch "melody pitch must be in
// MIDI range" for a pitch outside 0..=127 (or NaN). [any thread]
std::expected<TargetChoice, HarmonyError> target_for_pitch(const TargetRules& rules, double pitch);

}  // namespace harmony
