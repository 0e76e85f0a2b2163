/*
 * Chooses one target per melody note so that the whole line fits, not just single notes. After
 * validation, a note gets its rules from the region holding its midpoint, or the global ones, and
 * its candidates from target_candidates(). A forward pass over candidate pairs weighs staying near
 * the sung pitch against keeping the sung steps, and a backward walk then reads off the cheapest
 * path.
 */
#include "harmony/melody_targets.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "target_checks.h"

namespace harmony {

namespace {

std::expected<void, HarmonyError> check_inputs(std::span<const MelodyNote> notes,
                                               const TargetRules& global,
                                               std::span<const TargetRegion> regions) {
  if (auto ok = detail::check_max_shift(global.max_shift_semitones); !ok) return ok;
  for (const MelodyNote& n : notes) {
    if (auto ok = detail::check_melody_pitch(n.pitch); !ok) return ok;
    // Negated so that a NaN motion is refused too.
    if (!(n.start < n.end && std::abs(n.motion) <= 127.0)) {
      return std::unexpected(
          HarmonyError::invalid_targets("notes need a nonempty span and a valid pitch motion"));
    }
  }
  for (const TargetRegion& r : regions) {
    if (auto ok = detail::check_max_shift(r.rules.max_shift_semitones); !ok) return ok;
    if (!(r.start < r.end)) {
      return std::unexpected(HarmonyError::invalid_targets("local rules need a nonempty span"));
    }
  }
  const auto unordered = [] {
    return std::unexpected(
        HarmonyError::invalid_targets("notes and local rules need ordered disjoint spans"));
  };
  for (std::size_t i = 1; i < notes.size(); ++i) {
    // Touching spans pass: a note may start exactly where the last one ended.
    if (notes[i].start < notes[i - 1].end) return unordered();
  }
  for (std::size_t i = 1; i < regions.size(); ++i) {
    if (regions[i].start < regions[i - 1].end) return unordered();
  }
  return {};
}

// One candidate of one note on the cheapest path found so far.
struct State {
  TargetChoice choice;
  double compare = 0.0;       // the target (or the sung pitch when not a note), semitones
  double total = 0.0;         // own cost plus the cheapest way in
  std::uint8_t previous = 0;  // index among the previous note's states
};

}  // namespace

std::expected<std::vector<TargetChoice>, HarmonyError> resolve_note_targets(
    std::span<const MelodyNote> notes, const TargetRules& global,
    std::span<const TargetRegion> regions) {
  if (auto ok = check_inputs(notes, global, regions); !ok) return std::unexpected(ok.error());
  if (notes.empty()) return std::vector<TargetChoice>{};

  std::vector<std::uint64_t> lengths(notes.size());
  for (std::size_t i = 0; i < notes.size(); ++i) lengths[i] = notes[i].end - notes[i].start;
  // The upper median for an even count.
  const std::size_t mid = notes.size() / 2;
  std::nth_element(lengths.begin(), lengths.begin() + static_cast<std::ptrdiff_t>(mid),
                   lengths.end());
  // At least 1, as empty spans were refused, so the divisions by it below are defined.
  const double median = static_cast<double>(lengths[mid]);

  constexpr std::size_t kStates = TargetCandidates::kCapacity;
  std::vector<State> states(notes.size() * kStates);
  std::vector<std::uint8_t> counts(notes.size());

  // Notes are ordered and disjoint, so their midpoints increase and the region
  // holding each one is found by walking forward.
  std::size_t next_region = 0;
  for (std::size_t i = 0; i < notes.size(); ++i) {
    const MelodyNote& n = notes[i];
    const std::uint64_t midpoint = n.start + (n.end - n.start) / 2;
    while (next_region < regions.size() && regions[next_region].start <= midpoint) ++next_region;
    const TargetRules* rules = &global;
    // The last region begun at or before the midpoint is the sole one that can hold it, since
    // regions are disjoint; its end is exclusive.
    if (next_region > 0 && midpoint < regions[next_region - 1].end) {
      rules = &regions[next_region - 1].rules;
    }
    const double length = static_cast<double>(n.end - n.start);
    // Longer notes pull harder towards the sung pitch: one a quarter of the median gets sqrt(0.25)
    // + 0.4 = 0.9, one of median length 1.4. The clamp keeps weights in 0.55..3.4.
    const double weight = std::clamp(std::sqrt(length / median), 0.15, 3.0) + 0.4;
    const TargetCandidates choices = target_candidates(*rules, n.pitch);
    State* own = &states[i * kStates];
    counts[i] = static_cast<std::uint8_t>(choices.size());
    for (std::size_t k = 0; k < choices.size(); ++k) {
      State& s = own[k];
      s.choice = choices[k];
      if (s.choice.kind == TargetChoice::Kind::Note) {
        s.compare = s.choice.note;
        const double d = s.compare - n.pitch;
        // Before weighting, a shift of 1 semitone costs 0.35 + 0.65 = 1 and one of 2 costs 1.4 +
        // 1.3 = 2.7, so larger shifts cost more than their share.
        s.total = weight * (0.35 * (d * d) + 0.65 * std::abs(d));
      } else {
        s.compare = n.pitch;  // the sung pitch stands in for a target
        s.total = 0.0;
      }
    }
    if (i == 0) continue;

    const MelodyNote& p = notes[i - 1];
    const State* before = &states[(i - 1) * kStates];
    const double step = n.pitch - p.pitch;
    // Takes half of both notes' own motion out of the step: a step of 1 with motions 0.8 and 0.4
    // leaves 0.4.
    const double drift_free = step - (p.motion + n.motion) / 2.0;
    const double gap = static_cast<double>(n.start - p.end) / median;
    for (std::size_t k = 0; k < counts[i]; ++k) {
      State& s = own[k];
      double best = std::numeric_limits<double>::infinity();
      std::uint8_t best_q = 0;
      for (std::uint8_t q = 0; q < counts[i - 1]; ++q) {
        const double t = s.compare - before[q].compare;
        const double keeps_interval = 0.5 * std::abs(step - t);
        // Penalises a sung step of 0.6 semitones or more whose targets repeat (t = 0) or move the
        // other way.
        const double loses_step = (std::abs(step) >= 0.6 && step * t <= 0.0) ? 0.85 : 0.0;
        // Applies to small steps as well, if the step keeps its direction without the notes'
        // motion and the targets go against it.
        const double against_motion = (step * drift_free > 0.0 && drift_free * t < 0.0) ? 0.2 : 0.0;
        // A pause loosens the link: a gap of one median length halves the transition cost, while
        // the earlier total is carried over whole.
        const double cost =
            (keeps_interval + loses_step + against_motion) / (gap + 1.0) + before[q].total;
        // Only a strictly cheaper way replaces the earlier one.
        if (q == 0 || cost < best) {
          best = cost;
          best_q = q;
        }
      }
      s.total += best;
      s.previous = best_q;
    }
  }

  const std::size_t last = notes.size() - 1;
  std::uint8_t pick = 0;
  for (std::uint8_t k = 1; k < counts[last]; ++k) {
    // Ties keep the lower index, which is the nearer candidate.
    if (states[last * kStates + k].total < states[last * kStates + pick].total) pick = k;
  }
  std::vector<TargetChoice> result(notes.size());
  for (std::size_t i = notes.size(); i-- > 0;) {
    const State& s = states[i * kStates + pick];
    result[i] = s.choice;
    pick = s.previous;
  }
  return result;
}

}  // namespace harmony
