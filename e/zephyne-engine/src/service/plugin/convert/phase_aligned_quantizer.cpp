// The transcription job's quantizer: a grid whose phase follows the hits (or the
// host's beats), the triplet twin of a straight grid where the hits are triplets, and
// moves that never fold two separate strokes into one.

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

#include "base/saturate.h"
#include "zephyne/domain/rhythm.h"
#include "zephyne/service/transcription.h"

namespace zephyne {
namespace {

// A grid shift closer than this to either end of a step is taken as no shift.
constexpr double kMinPhaseOffsetMs = 6.0;
// How far the hits must agree on their phase (the length of their weighted mean
// phase vector, 0 = spread evenly round the step, 1 = all at one phase) before the
// grid follows it. Hits spread over the step have a mean phase that points where
// no hit is: shifting the grid there moves every hit, downbeats included. Phases
// drawn at random give about 1 / sqrt(hits) (0.18 for 30); a groove whose tempo
// reads 0.3 % slow drifts by a third of a 1/16 step over eight bars and still
// scores 0.46; triplets on a straight grid score under 0.2.
constexpr double kMinPhaseAgreement = 0.3;
// How much better the hits must fit the triplet twin of a straight grid for the
// twin to be used.
constexpr double kTripletMargin = 0.05;
// A take's hits go to the host's lines when their own phase lies within this share of
// a step of them.
constexpr double kHostPhaseReach = 0.25;
// Kicks and snares carry the bar: they weigh this much more in the grid's phase.
constexpr double kBarPieceWeight = 2.0;
// Hits this close (ms) are one musical event: a flam or a drag, or one stroke the
// detector reported twice (the detected pairs up to 60 ms apart on the rendered
// grooves are all such doubles; sixteenths at 250 BPM are 60 ms apart), and they may
// snap together. Hits further apart are separate strokes: each moves toward the other
// by at most half of what separates them beyond this, so they stay this far apart, in
// their order, and neither moves more than half the gap between them.
constexpr double kOneEventMs = 45.0;

struct GridFit {
  double offset_ms = 0.0;  // 0..step: where the grid's lines lie past multiples of a step
  double agreement = 0.0;  // how well the hits sit on them, 0..1
};

double phase_weight(onset::DrumPiece piece) noexcept {
  return piece == onset::DrumPiece::kick || piece == onset::DrumPiece::snare ? kBarPieceWeight
                                                                             : 1.0;
}

// The hits' weighted mean phase on a grid of `step` ms, as its offset and the length
// of the mean vector.
GridFit hits_phase(const onset::DrumScore& score, double step) {
  double c = 0.0, sn = 0.0, total = 0.0;
  for (const onset::DrumScoreEvent& e : score.events) {
    const double angle =
        2.0 * std::numbers::pi * std::fmod(static_cast<double>(e.timestampMs), step) / step;
    const double weight = phase_weight(e.piece);
    c += weight * std::cos(angle);
    sn += weight * std::sin(angle);
    total += weight;
  }
  GridFit fit;
  fit.offset_ms = std::atan2(sn, c) / (2.0 * std::numbers::pi) * step;
  if (fit.offset_ms < 0.0) fit.offset_ms += step;
  fit.agreement = total > 0.0 ? std::hypot(c, sn) / total : 0.0;
  return fit;
}

// Where the host's lines of a grid of `step` ms lie past multiples of a step, with
// the host beat at `origin_beats` at score time 0 and `steps` a beat.
double host_offset(double step, unsigned steps, double origin_beats) {
  const double turns = -origin_beats * static_cast<double>(steps);
  return (turns - std::floor(turns)) * step;
}

// The triplet grid beside a straight one (1/8 -> 1/8T, 1/16 -> 1/16T, 1/32 -> 12
// a beat), or 0 when there is none.
unsigned triplet_twin(unsigned subdivisions) {
  return subdivisions >= 2 && std::has_single_bit(subdivisions) && subdivisions * 3 / 2 <= 16
             ? subdivisions * 3 / 2
             : 0;
}

struct Grid {
  double step_ms = 0.0;
  double offset_ms = 0.0;
};

// The user's grid or its triplet twin, at the hits' phase or the host's.
Grid chosen_grid(const onset::DrumScore& score, unsigned subdivisions,
                 std::optional<double> origin_beats) {
  const double beat = score.ms_per_beat();
  unsigned steps = subdivisions;
  GridFit fit = hits_phase(score, beat / static_cast<double>(steps));
  // Triplets on a straight grid fall a third and two thirds of a step apart: the
  // grid would fold two of them onto one line. When the hits sit on the triplet
  // twin of the user's grid, that is the grid they are written on.
  if (const unsigned twin = triplet_twin(subdivisions); twin != 0) {
    const GridFit twin_fit = hits_phase(score, beat / static_cast<double>(twin));
    if (twin_fit.agreement > fit.agreement + kTripletMargin) {
      steps = twin;
      fit = twin_fit;
    }
  }
  const double step = beat / static_cast<double>(steps);
  const bool agreed = fit.agreement >= kMinPhaseAgreement;
  if (origin_beats) {
    // The host's lines, unless the hits agree on a phase more than a quarter step from
    // them: a take not played to the host's beat (a loop placed off it) keeps its own.
    const double host = host_offset(step, steps, *origin_beats);
    const double apart = std::remainder(fit.offset_ms - host, step);
    if (!agreed || std::fabs(apart) <= kHostPhaseReach * step)
      return {.step_ms = step, .offset_ms = host};
  }
  double offset = agreed ? fit.offset_ms : 0.0;
  if (offset < kMinPhaseOffsetMs || step - offset < kMinPhaseOffsetMs) offset = 0.0;
  return {.step_ms = step, .offset_ms = offset};
}

// How far each hit may move down and up (ms): short of the half of its gap to the
// nearest separate stroke on either side that lies beyond one event.
struct MoveRoom {
  double down = std::numeric_limits<double>::infinity();
  double up = std::numeric_limits<double>::infinity();
};
std::vector<MoveRoom> move_room(const std::vector<onset::DrumScoreEvent>& events) {
  std::vector<double> times;
  times.reserve(events.size());
  for (const onset::DrumScoreEvent& e : events) times.push_back(static_cast<double>(e.timestampMs));
  std::sort(times.begin(), times.end());
  std::vector<MoveRoom> room(events.size());
  for (std::size_t i = 0; i < events.size(); ++i) {
    const auto t = static_cast<double>(events[i].timestampMs);
    const auto next = std::upper_bound(times.begin(), times.end(), t + kOneEventMs);
    if (next != times.end()) room[i].up = (*next - t - kOneEventMs) / 2.0;
    const auto earlier = std::lower_bound(times.begin(), times.end(), t - kOneEventMs);
    if (earlier != times.begin()) room[i].down = (t - *(earlier - 1) - kOneEventMs) / 2.0;
  }
  return room;
}

}  // namespace

std::expected<onset::DrumScore, std::string> quantize_phase_aligned(
    const onset::DrumScore& score, std::uint8_t subdivisions, float strength,
    std::optional<double> origin_beats) {
  const double s = std::isfinite(strength) ? std::clamp(strength, 0.0f, 1.0f) : 1.0;
  if (subdivisions == 0 || subdivisions > 16 || s == 0.0 || score.events.empty()) {
    auto plain = quantized(score, subdivisions, strength);
    if (!plain) return std::unexpected(std::string(error_text(plain.error())));
    return std::move(*plain);
  }
  if (origin_beats && !std::isfinite(*origin_beats)) origin_beats.reset();
  const Grid grid = chosen_grid(score, subdivisions, origin_beats);
  onset::DrumScore out = score;
  const std::vector<MoveRoom> room = move_room(out.events);
  for (std::size_t i = 0; i < out.events.size(); ++i) {
    onset::DrumScoreEvent& e = out.events[i];
    const auto t = static_cast<double>(e.timestampMs);
    const auto d = static_cast<double>(e.durationMs);
    const double line = std::max(
        std::round((t - grid.offset_ms) / grid.step_ms) * grid.step_ms + grid.offset_ms, 0.0);
    const double moved = std::clamp((line - t) * s + t, t - room[i].down, t + room[i].up);
    e.timestampMs = base::saturating_round<std::uint64_t>(std::max(moved, 0.0));
    const double n = std::max(std::round(d / grid.step_ms), 1.0);
    e.durationMs =
        base::saturating_round<std::uint64_t>(std::max((n * grid.step_ms - d) * s + d, 1.0));
  }
  out.normalize();
  return out;
}

}  // namespace zephyne
