#include "grumbolt/service/transcribe/postprocess/pluck_starts.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

namespace grumbolt {

namespace {

// The level is measured in steps this long (s).
constexpr double kStepS = 0.0025;
// |sample| is held this long (s): |x| peaks twice a period, so this spans a
// half period of the lowest string (B0, 30.9 Hz) and a steady note reads flat.
constexpr double kHoldS = 0.025;
// A rise is measured from the lowest level this long before it (s).
constexpr double kLookBackS = 0.060;
// dB a struck string raises the held peak over that low point.
constexpr float kPluckRiseDb = 6.0f;
// dB above the low point at which the pluck is placed.
constexpr float kPluckOnsetDb = 3.0f;
// A pluck quieter than the take's loudest step by more than this (dB) is noise.
constexpr float kPluckRangeDb = 45.0f;
// After a rise has peaked, the next pluck is looked for this much later (s).
constexpr double kRefractoryS = 0.030;
// The level of silence (dB): also the level before the take.
constexpr float kSilenceDb = -120.0f;
constexpr float kSilenceAmplitude = 1e-6f;

// A note's pluck lies from this long before its start (a slide's glide until the
// pitch settles) to this long after it (s).
constexpr double kPluckLeadS = 0.100;
constexpr double kPluckLagS = 0.030;
// The early copy of a plucked note lasts at most this long and ends at most this
// long before the note (s).
constexpr double kEchoLongestS = 0.200;
constexpr double kEchoGapS = 0.030;

struct Levels {
  std::vector<float> db;  // held peak level of every step
  double step_s = kStepS;
};

// The largest finite |sample| of each step, over every channel.
std::vector<float> step_peaks(const pcm::AudioBuffer& take, std::size_t step_frames) {
  const std::uint64_t frames = take.frames();
  const std::uint64_t channels = std::max<std::uint64_t>(take.channels(), 1);
  std::vector<float> peaks((frames + step_frames - 1) / step_frames, 0.0f);
  for (std::uint64_t f = 0; f < frames; ++f) {
    for (std::uint64_t c = 0; c < channels; ++c) {
      const std::size_t i = take.planar ? c * frames + f : f * channels + c;
      const float x = i < take.samples.size() ? take.samples[i] : 0.0f;
      if (std::isfinite(x)) peaks[f / step_frames] = std::max(peaks[f / step_frames], std::fabs(x));
    }
  }
  return peaks;
}

Levels held_levels(const pcm::AudioBuffer& take) {
  const auto step_frames = static_cast<std::size_t>(
      std::max(std::lround(static_cast<double>(take.sample_rate) * kStepS), 1L));
  const std::vector<float> peaks = step_peaks(take, step_frames);
  const double step_s = static_cast<double>(step_frames) / take.sample_rate;
  const auto hold = static_cast<std::size_t>(std::max(std::lround(kHoldS / step_s), 1L));
  Levels levels{std::vector<float>(peaks.size(), kSilenceDb), step_s};
  for (std::size_t k = 0; k < peaks.size(); ++k) {
    const std::size_t from = k + 1 >= hold ? k + 1 - hold : 0;
    const float held = *std::max_element(peaks.begin() + static_cast<std::ptrdiff_t>(from),
                                         peaks.begin() + static_cast<std::ptrdiff_t>(k) + 1);
    levels.db[k] = 20.0f * std::log10(std::max(held, kSilenceAmplitude));
  }
  return levels;
}

// The pluck's step: the first of the rise ending at `top` above `floor_db`,
// no earlier than `first`.
std::ptrdiff_t rise_start(const std::vector<float>& db, std::ptrdiff_t top, std::ptrdiff_t first,
                          float floor_db) {
  std::ptrdiff_t j = top;
  while (j > std::max<std::ptrdiff_t>(first, 0) && db[static_cast<std::size_t>(j - 1)] > floor_db)
    --j;
  return j;
}

// The note index nearest to each pluck among those whose window holds it.
struct PluckClaim {
  std::optional<std::size_t> pluck;  // index into the plucks
  double distance = 0.0;             // s between the pluck and the note's start
};

std::vector<PluckClaim> nearest_plucks(const std::vector<TranscribedNote>& notes,
                                       std::span<const double> plucks) {
  std::vector<PluckClaim> claims(notes.size());
  for (std::size_t i = 0; i < notes.size(); ++i) {
    const double start = notes[i].start;
    auto p = std::lower_bound(plucks.begin(), plucks.end(), start - kPluckLeadS);
    for (; p != plucks.end() && *p <= start + kPluckLagS; ++p) {
      const double distance = std::fabs(*p - start);
      if (!claims[i].pluck || distance < claims[i].distance)
        claims[i] = {static_cast<std::size_t>(p - plucks.begin()), distance};
    }
  }
  // One pluck, one note: the nearest keeps it (the earlier on a tie).
  std::vector<std::optional<std::size_t>> owner(plucks.size());
  for (std::size_t i = 0; i < claims.size(); ++i) {
    if (!claims[i].pluck) continue;
    auto& o = owner[*claims[i].pluck];
    if (!o || claims[i].distance < claims[*o].distance) o = i;
  }
  for (std::size_t i = 0; i < claims.size(); ++i)
    if (claims[i].pluck && owner[*claims[i].pluck] != i) claims[i] = {};
  return claims;
}

double end_of(const TranscribedNote& n) noexcept {
  return n.start + n.duration;
}

// Note i has no pluck of its own and sounds just before the plucked note i + 1
// of its pitch.
bool is_early_copy(const std::vector<TranscribedNote>& notes, const std::vector<PluckClaim>& claims,
                   std::size_t i) {
  if (claims[i].pluck || i + 1 >= notes.size()) return false;
  const TranscribedNote& note = notes[i];
  const TranscribedNote& next = notes[i + 1];
  return claims[i + 1].pluck && next.pitch == note.pitch && note.duration <= kEchoLongestS &&
         next.start - end_of(note) <= kEchoGapS;
}

}  // namespace

std::vector<double> find_pluck_times(const pcm::AudioBuffer& take) {
  if (take.samples.empty() || take.sample_rate == 0) return {};
  const Levels levels = held_levels(take);
  const std::vector<float>& db = levels.db;
  if (db.empty()) return {};  // samples, but no whole frame
  const float loudest = *std::max_element(db.begin(), db.end());
  const auto look = static_cast<std::ptrdiff_t>(std::lround(kLookBackS / levels.step_s));
  const auto refractory = static_cast<std::ptrdiff_t>(std::lround(kRefractoryS / levels.step_s));
  const auto level_at = [&](std::ptrdiff_t k) {
    return k < 0 ? kSilenceDb : db[static_cast<std::size_t>(k)];
  };
  std::vector<double> plucks;
  const auto steps = static_cast<std::ptrdiff_t>(db.size());
  std::ptrdiff_t free = -look;  // the earliest step a low point may be taken from
  for (std::ptrdiff_t k = 0; k < steps;) {
    const std::ptrdiff_t from = std::max(k - look, free);
    float low = std::numeric_limits<float>::infinity();
    for (std::ptrdiff_t j = from; j < k; ++j) low = std::min(low, level_at(j));
    const float level = db[static_cast<std::size_t>(k)];
    if (!(from < k && level - low >= kPluckRiseDb && level >= loudest - kPluckRangeDb)) {
      ++k;
      continue;
    }
    plucks.push_back(static_cast<double>(rise_start(db, k, from, low + kPluckOnsetDb)) *
                     levels.step_s);
    while (k + 1 < steps && db[static_cast<std::size_t>(k + 1)] >= level_at(k)) ++k;
    k += refractory;
    free = k;
  }
  return plucks;
}

std::vector<TranscribedNote> start_notes_at_plucks(std::vector<TranscribedNote> notes,
                                                   std::span<const double> plucks) {
  const std::vector<PluckClaim> claims = nearest_plucks(notes, plucks);
  std::vector<TranscribedNote> out;
  out.reserve(notes.size());
  for (std::size_t i = 0; i < notes.size(); ++i) {
    if (is_early_copy(notes, claims, i)) continue;
    TranscribedNote note = notes[i];
    if (claims[i].pluck) {
      const double pluck = plucks[*claims[i].pluck];
      const bool after_previous = out.empty() || pluck > out.back().start;
      if (after_previous && pluck < note.start) {
        note.duration = end_of(note) - pluck;
        note.start = pluck;
      }
    }
    out.push_back(note);
  }
  for (std::size_t i = 0; i + 1 < out.size(); ++i)
    out[i].duration = std::min(out[i].duration, out[i + 1].start - out[i].start);
  return out;
}

}  // namespace grumbolt
