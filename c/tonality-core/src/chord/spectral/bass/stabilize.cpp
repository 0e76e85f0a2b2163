/*
 * Steadies the bass of decoded chord events in place. Each run of touching events with one chord
 * is cut into stretches of equal bass, and stretches too brief to count take the bass of an
 * accepted one. Root, type and times are only read.
 */
#include <algorithm>
#include <array>
#include <vector>

#include "tonality/chord_analysis.h"

namespace tonality {

namespace {

struct Stretch {
  std::size_t first;
  std::size_t end;  // exclusive
  float duration;
  PitchClass bass;
};

}  // namespace

void stabilize_bass(std::span<ChordEvent> events, float min_seconds) {
  constexpr float kEpsilon = 0.0001f;
  const float short_len = std::max(min_seconds, 0.4f);
  std::vector<Stretch> stretches;
  std::size_t i = 0;
  while (i < events.size()) {
    if (events[i].chord_type == ChordType::NoChord) {
      ++i;
      continue;
    }
    std::size_t j = i + 1;
    while (j < events.size() && events[j].root == events[i].root &&
           events[j].chord_type == events[i].chord_type && events[j].start <= events[j - 1].end) {
      ++j;
    }
    // Half the run, capped at 0.75 s but not below min_seconds: a 1 s run with min_seconds 0.18
    // asks for 0.5 s.
    const float long_len =
        std::max(min_seconds, std::min(0.5f * (events[j - 1].end - events[i].start), 0.75f));

    stretches.clear();
    for (std::size_t k = i; k < j;) {
      std::size_t e = k + 1;
      while (e < j && events[e].bass == events[k].bass) ++e;
      stretches.push_back({k, e, events[e - 1].end - events[k].start, events[k].bass});
      k = e;
    }
    std::array<float, 12> totals{};
    for (const Stretch& s : stretches) {
      if (s.bass < 12 && s.duration + kEpsilon >= short_len) totals[s.bass] += s.duration;
    }
    // Shorter stretches can vouch for a bass together: two of 0.4 s total 0.8 s and both pass,
    // though neither reaches a long_len of 0.75.
    auto accepted = [&](const Stretch& s) {
      if (s.duration + kEpsilon >= long_len) return true;
      return s.bass < 12 && s.duration + kEpsilon >= short_len &&
             totals[s.bass] + kEpsilon >= 0.75f;
    };
    // Stretches before the first accepted one take its bass, later rejected ones the last
    // accepted; with none accepted the whole run gets kNoPitchClass.
    PitchClass current = harmony::kNoPitchClass;
    for (const Stretch& s : stretches) {
      if (accepted(s)) {
        current = s.bass;
        break;
      }
    }
    for (const Stretch& s : stretches) {
      if (accepted(s)) current = s.bass;
      for (std::size_t k = s.first; k < s.end; ++k) events[k].bass = current;
    }
    i = j;
  }
}

}  // namespace tonality
