/*
 * Finds the notes a sung pitch may be moved to under a set of rules. The rounded pitch is first
 * tested for a bypass rule; otherwise the shift limit and the pitch range form a window, from
 * which allowed notes are collected nearest first. target_for_pitch() validates shift and pitch
 * and takes the first candidate, while target_candidates() leaves those checks to its caller.
 */
#include "harmony/target_rules.h"

#include <algorithm>
#include <cmath>

#include "base/saturate.h"
#include "target_checks.h"

namespace harmony {

std::expected<PitchRange, HarmonyError> PitchRange::create(std::uint8_t lowest,
                                                           std::uint8_t highest) {
  if (lowest >= 128 || highest >= 128) {
    return std::unexpected(HarmonyError::invalid_pitch("MIDI note must be in 0..=127"));
  }
  const PitchRange range{lowest, highest};
  if (auto ordered = range.check_order(); !ordered) return std::unexpected(ordered.error());
  return range;
}

std::expected<void, HarmonyError> PitchRange::check_order() const {
  // Equal bounds pass and make a range of one note.
  if (highest < lowest) {
    return std::unexpected(HarmonyError::invalid_targets("pitch range must be ordered"));
  }
  return {};
}

namespace {

bool allowed(const TargetRules& rules, int note) noexcept {
  const auto pc = static_cast<PitchClass>(note % 12);
  // A rule on the pitch class overrides the scale, which decides under Inherit alone.
  switch (rules.notes[pc]) {
    case NoteRule::Allow:
      return true;
    case NoteRule::Inherit:
      return rules.scale.contains(pc);
    case NoteRule::Forbid:
    case NoteRule::Bypass:
      // A bypassed class leaves a pitch sung on it alone, yet is not offered as a target to other
      // pitches.
      return false;
  }
  return false;
}

// A window bound: clamp(value, 0, 255), NaN as 0.
int window_bound(std::int64_t value) noexcept {
  return static_cast<int>(std::clamp<std::int64_t>(value, 0, 255));
}

}  // namespace

TargetCandidates target_candidates(const TargetRules& rules, double pitch) noexcept {
  TargetCandidates out;
  const std::int16_t rounded = base::saturating_round<std::int16_t>(pitch);
  if (rules.notes[pitch_class_of(rounded)] == NoteRule::Bypass) {
    out.push_back(TargetChoice::bypass());
    return out;
  }
  const double shift = rules.max_shift_semitones;
  // Pitch 60.4 with a shift of 1.5 gives ceil(58.9) = 59 up to floor(61.9) = 61, then cut to the
  // range. If the bounds cross, no note is collected.
  const int low = std::max<int>(rules.range.lowest,
                                window_bound(base::saturating_ceil<std::int64_t>(pitch - shift)));
  const int high = std::min<int>(rules.range.highest,
                                 window_bound(base::saturating_floor<std::int64_t>(pitch + shift)));
  // The allowed notes sorted by distance are a merge of two runs: the notes at or
  // below floor(pitch) walking down and those above it walking up, each growing
  // in distance, so the nearest five are found without sorting the window.
  const auto split = static_cast<int>(
      std::clamp<std::int64_t>(base::saturating_floor<std::int64_t>(pitch), -1, 256));
  // If the range lies wholly below the pitch, down starts at its top and up has nothing to visit.
  int down = std::min(high, split);
  int up = std::max(low, split + 1);
  while (out.size() < TargetCandidates::kCapacity) {
    while (down >= low && !allowed(rules, down)) --down;
    while (up <= high && !allowed(rules, up)) ++up;
    const bool has_down = down >= low, has_up = up <= high;
    if (!has_down && !has_up) break;
    // Equal distances take the lower note.
    if (has_down && (!has_up || std::abs(down - pitch) <= std::abs(up - pitch))) {
      out.push_back(TargetChoice::of_note(static_cast<std::uint8_t>(down--)));
    } else {
      out.push_back(TargetChoice::of_note(static_cast<std::uint8_t>(up++)));
    }
  }
  // Keeps the result nonempty, which target_for_pitch() relies on when it takes entry 0.
  if (out.size() == 0) out.push_back(TargetChoice::out_of_reach());
  return out;
}

std::expected<TargetChoice, HarmonyError> target_for_pitch(const TargetRules& rules, double pitch) {
  if (auto ok = detail::check_max_shift(rules.max_shift_semitones); !ok) {
    return std::unexpected(ok.error());
  }
  if (auto ok = detail::check_melody_pitch(pitch); !ok) return std::unexpected(ok.error());
  return target_candidates(rules, pitch)[0];
}

}  // namespace harmony
