#include "grumbolt/domain/tuning/fingering.h"

#include <algorithm>
#include <cmath>

#include "base/saturate.h"
#include "grumbolt/domain/note/note_edits.h"

namespace grumbolt {
namespace {

// Seconds to whole milliseconds, halves away from zero; negative and NaN give 0.
std::uint64_t seconds_to_ms(double seconds) noexcept {
  if (!(seconds > 0.0)) return 0;
  return base::saturating_round<std::uint64_t>(seconds * 1000.0);
}

template <class U>
float abs_difference(U a, U b) noexcept {
  return static_cast<float>(a > b ? a - b : b - a);
}

}  // namespace

float fingering_cost(std::size_t string, std::uint8_t fret, const FingeringContext& context,
                     std::uint64_t start_ms, std::uint64_t end_ms) noexcept {
  float cost;
  if (fret == 0) {
    cost = 0.45f;
  } else if (fret <= 7) {
    cost = -0.35f;
  } else if (fret <= 12) {
    cost = 0.0f;
  } else {
    cost = static_cast<float>(fret - 12) * 0.55f;
  }
  const bool busy = std::any_of(context.busy.begin(), context.busy.end(), [&](const auto& b) {
    return b.string == string && start_ms < b.endMs && b.startMs < end_ms;
  });
  if (busy) cost += 50.0f;
  if (context.previous) {
    const auto& p = *context.previous;
    const std::uint64_t gap = base::saturating_sub(start_ms, p.endMs);
    const float weight = gap < 180 ? 0.85f : 0.35f;
    cost += abs_difference<unsigned>(fret, p.fret) * weight +
            abs_difference<std::size_t>(string, p.string) * 0.25f;
  }
  return cost;
}

FretPosition choose_fingering(double start_s, double duration_s, std::int32_t pitch, Tuning tuning,
                              const FingeringContext& context) {
  const std::uint64_t start_ms = seconds_to_ms(start_s);
  std::uint64_t length_ms = seconds_to_ms(duration_s);
  if (length_ms == 0) length_ms = 1;
  const std::uint64_t end_ms = base::saturating_add(start_ms, length_ms);

  const std::int32_t p = std::clamp(pitch, 0, 127);
  const std::vector<FretPosition> candidates = tuning.candidate_positions(p);
  if (candidates.empty()) return tuning.lowest_fret_position(p);

  struct Scored {
    FretPosition position;
    float cost;
  };
  std::vector<Scored> scored;
  scored.reserve(candidates.size());
  for (const FretPosition& c : candidates) {
    scored.push_back({c, fingering_cost(c.string, c.fret, context, start_ms, end_ms)});
  }
  // Insertion sort: stable, and it needs no strict weak order should a cost not compare.
  // Equal (or incomparable) costs go by fret; still equal keeps string order.
  const auto before = [](const Scored& a, const Scored& b) {
    if (a.cost < b.cost) return true;
    if (b.cost < a.cost) return false;
    return a.position.fret < b.position.fret;
  };
  for (std::size_t i = 1; i < scored.size(); ++i) {
    for (std::size_t j = i; j > 0 && before(scored[j], scored[j - 1]); --j) {
      std::swap(scored[j], scored[j - 1]);
    }
  }
  return scored.front().position;
}

std::vector<EditorNote> refinger_notes(std::span<const EditorNote> notes, Tuning tuning) {
  std::vector<EditorNote> out(notes.begin(), notes.end());
  sort_notes(out);
  FingeringContext context;
  for (EditorNote& note : out) {
    const std::uint64_t length_ms = note.endMs > note.startMs ? note.endMs - note.startMs : 1;
    const double start_s = static_cast<double>(note.startMs) / 1000.0;
    // Notes come in start order, so a placed note that ended before this one starts
    // can overlap neither this note nor any later one: dropping it changes no cost and
    // keeps the list as short as the notes sounding at once.
    const std::uint64_t start_ms = seconds_to_ms(start_s);
    std::erase_if(context.busy, [&](const auto& b) { return b.endMs <= start_ms; });
    const FretPosition chosen = choose_fingering(start_s, static_cast<double>(length_ms) / 1000.0,
                                                 note.pitch, tuning, context);
    note.string = chosen.string;
    note.fret = chosen.fret;
    note.pitch = tuning.fret_pitch(chosen.string, chosen.fret);
    context.busy.push_back({note.string, note.startMs, note.endMs});
    context.previous = FingeringContext::Placement{note.string, note.fret, note.endMs};
  }
  return out;
}

}  // namespace grumbolt
