#include "onset/drum_analysis.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <exception>
#include <iterator>
#include <mutex>
#include <numbers>
#include <optional>
#include <thread>
#include <utility>

#include "onset/drum_tempo.h"
#include "onset/onset_events.h"
#include "onset/percussion_spectrum.h"
#include "resample/convert.h"

namespace onset {

std::string_view error_text(DrumAnalysisError error) noexcept {
  switch (error) {
    case DrumAnalysisError::zero_sample_rate:
      return "sample rate must be greater than zero";
    case DrumAnalysisError::shorter_than_one_frame:
      return "audio is shorter than one drum analysis frame";
    case DrumAnalysisError::rate_conversion_failed:
      return "audio could not be converted to the analysis rate";
  }
  return "drum analysis failed";
}

namespace {

// The band-limited signal between two samples is read with a Hann-windowed sinc of
// this many samples on each side, at these fractions of a sample from the sample.
constexpr int kTruePeakTaps = 16;
constexpr std::array<double, 3> kTruePeakFractions = {0.25, 0.5, 0.75};
// Between samples the signal rises at most about 3 dB above them (a tone at a quarter
// of the rate, sampled 45 degrees off its crests, reads 0.71 of its crest): only the
// samples from this share of the sample peak up are read around.
constexpr float kTruePeakReach = 0.7f;

double windowed_sinc(double t) {
  if (std::fabs(t) >= kTruePeakTaps) return 0.0;
  const double window = 0.5 * (1.0 + std::cos(std::numbers::pi * t / kTruePeakTaps));
  return t == 0.0 ? 1.0 : window * std::sin(std::numbers::pi * t) / (std::numbers::pi * t);
}

// The signal at `at + fraction` (fraction in -1..1), NaN samples read as silence.
double between_samples(std::span<const float> x, std::size_t at, double fraction) {
  double sum = 0.0;
  const auto centre = static_cast<std::ptrdiff_t>(at);
  for (std::ptrdiff_t k = centre - kTruePeakTaps; k <= centre + kTruePeakTaps; ++k) {
    if (k < 0 || k >= static_cast<std::ptrdiff_t>(x.size()) || std::isnan(x[k])) continue;
    sum += x[k] * windowed_sinc(static_cast<double>(centre - k) + fraction);
  }
  return sum;
}

}  // namespace

float true_peak(std::span<const float> mono) {
  float peak = 0.0f;
  for (float v : mono) peak = std::max(peak, std::fabs(v));  // a NaN never wins the max
  const float reach = kTruePeakReach * peak;
  float highest = peak;
  for (std::size_t i = 0; i < mono.size(); ++i) {
    if (!(std::fabs(mono[i]) >= reach)) continue;
    for (const double f : kTruePeakFractions)
      for (const double side : {-1.0, 1.0})
        highest =
            std::max(highest, static_cast<float>(std::fabs(between_samples(mono, i, side * f))));
  }
  return highest;
}

float drum_level_gain(std::span<const float> mono) {
  const float peak = true_peak(mono);
  return peak > kLeastDrumLevel ? kDrumAnalysisPeak / peak : 1.0f;
}

void normalize_drum_level(std::span<float> mono) {
  const float gain = drum_level_gain(mono);
  if (gain == 1.0f) return;
  for (float& v : mono) v = std::clamp(v * gain, -1.0f, 1.0f);
}

namespace {

// The drum a hit is a vote for: a candidate writes at most one of each, and the
// readings may name its piece otherwise (a hat closed in one, open in another). A ride
// written with the pedal hat under it is two cymbal hits at one time: each reading's
// pedal hat there votes in the stroke's second group (see agreed_hits).
enum class VotedDrum : std::uint8_t { kick, snare, tom, cymbal };

VotedDrum voted_drum(DrumPiece piece) {
  switch (piece) {
    case DrumPiece::kick:
      return VotedDrum::kick;
    case DrumPiece::snare:
      return VotedDrum::snare;
    case DrumPiece::low_tom:
    case DrumPiece::mid_tom:
    case DrumPiece::high_tom:
      return VotedDrum::tom;
    default:
      return VotedDrum::cymbal;
  }
}

struct Vote {
  const DrumScoreEvent* hit;
  std::size_t reading;
};

// How many of a stroke's readings name each piece.
std::array<std::size_t, kDrumPieceCount> named_by(std::span<const Vote* const> group) {
  std::array<std::size_t, kDrumPieceCount> named{};
  for (const Vote* v : group) ++named[static_cast<std::size_t>(v->hit->piece)];
  return named;
}

// The hit one stroke's votes write, `piece` where given, else the piece most of them
// name; none where too few readings wrote it.
std::optional<DrumScoreEvent> agreed_hit(std::span<const Vote* const> group, std::size_t votes,
                                         std::optional<DrumPiece> piece = std::nullopt) {
  if (group.size() < votes) return std::nullopt;
  const std::array<std::size_t, kDrumPieceCount> named = named_by(group);
  if (!piece) piece = static_cast<DrumPiece>(std::ranges::max_element(named) - named.begin());
  std::vector<const DrumScoreEvent*> hits;
  for (const Vote* v : group)
    if (v->hit->piece == *piece) hits.push_back(v->hit);
  return *hits[(hits.size() - 1) / 2];  // the group is in time order
}

// A ride's or a crash's wash tells it from a closed hat, and a reading hears that wash
// only where its frames catch the ring before the next stroke: a soft skip note on the
// ride, or the ride under a snare's wires, rings in some readings and reads as a hat in
// the others, and the readings hearing the ring split between the two long cymbals. A
// closed hat is dead within tens of ms in every reading. So where the hat leads a
// stroke's votes but the readings naming the ride or the crash outnumber it, the stroke
// is the long cymbal (the one of the two more of them name). An even split says
// nothing of the stroke (a soft hat splits so as often as a soft ride): there the
// stroke is the cymbal the hands strike at the take's other strokes. Not on a kick:
// there a hat is the foot's chick under the ride, which the readings after the vote
// write beside it (see rides_over_the_foots_hat), and the ring says only that the ride
// was struck too.
enum class HatOrRing : std::uint8_t { as_voted, ring, even };

struct CymbalVote {
  HatOrRing reading = HatOrRing::as_voted;
  DrumPiece ring = DrumPiece::ride;  // the long cymbal more of its readings name
};

CymbalVote hat_or_ring(std::span<const Vote* const> group) {
  const std::array<std::size_t, kDrumPieceCount> named = named_by(group);
  const std::size_t hats = named[static_cast<std::size_t>(DrumPiece::closed_hat)];
  const std::size_t rides = named[static_cast<std::size_t>(DrumPiece::ride)];
  const std::size_t crashes = named[static_cast<std::size_t>(DrumPiece::crash)];
  const DrumPiece ring = rides >= crashes ? DrumPiece::ride : DrumPiece::crash;
  if (rides + crashes == 0 || std::ranges::max(named) != hats) return {};
  if (rides + crashes > hats) return {HatOrRing::ring, ring};
  if (rides + crashes == hats) return {HatOrRing::even, ring};
  return {};
}

// Whether `group` agrees on the pedal hat at the stroke whose first vote lies at `first`.
bool pedal_agreed(std::span<const Vote* const> group, std::uint64_t first, std::size_t votes) {
  if (group.size() < votes || group.front()->hit->timestampMs > first + kGridPhaseSpanMs)
    return false;
  const std::array<std::size_t, kDrumPieceCount> named = named_by(group);
  return static_cast<DrumPiece>(std::ranges::max_element(named) - named.begin()) ==
         DrumPiece::pedal_hat;
}

// Whether two groups of one drum's votes may be one stroke's votes split between them:
// each too few for the vote, together enough, and no reading voting in both (a reading
// that wrote the drum twice there heard two strokes).
bool split_between(std::span<const Vote* const> early, std::span<const Vote* const> late,
                   std::size_t votes) {
  if (early.empty() || late.empty() || early.size() >= votes || late.size() >= votes ||
      early.size() + late.size() < votes)
    return false;
  return std::ranges::none_of(early, [&](const Vote* e) {
    return std::ranges::any_of(late, [&](const Vote* l) { return l->reading == e->reading; });
  });
}

// How far after the first of a stroke's snare votes the readings that time it at the
// snare's own peak may put it. A deep snare struck with a kick and a hat peaks 20-35 ms
// after their onset, past the kick's ring: some readings time the stroke at its onset,
// others at that later peak, and each group alone falls short of the votes though every
// reading wrote the stroke once. Measured on the rendered kits derived from the tuning
// kits (metal, backbeats whose votes split so): the later group begins 17-37 ms after
// the first.
constexpr std::uint64_t kSnarePeakLateMs = 40;

// Whether the reading of `v` wrote a kick within kSnarePeakLateMs of it either way: a
// reading may time the stroke's kick at its onset and its snare at the snare's peak, or
// both at either.
bool heard_with_a_kick(const Vote& v, std::span<const std::vector<DrumScoreEvent>> readings) {
  const std::uint64_t t = v.hit->timestampMs;
  return std::ranges::any_of(readings[v.reading], [&](const DrumScoreEvent& h) {
    return h.piece == DrumPiece::kick &&
           std::max(h.timestampMs, t) - std::min(h.timestampMs, t) <= kSnarePeakLateMs;
  });
}

// Whether two groups of snare votes, each too few, are one snare struck with a kick and
// timed at its onset and at its own peak: split between them (a reading that wrote two
// snares there heard a flam), the later beginning within kSnarePeakLateMs of the
// earlier, and together they reach `votes` counting only the votes whose
// own reading heard a kick with them (see heard_with_a_kick). A snare's peak comes late
// behind the kick's ring; a snare read in a ride's wash over a kick no reading heard (a
// jazz groove's pedal hat under the ride), or snares written a candidate after kicks
// the readings that wrote them missed, have no such kick.
bool one_snare_timed_apart(std::span<const Vote* const> early, std::span<const Vote* const> late,
                           std::span<const std::vector<DrumScoreEvent>> readings,
                           std::size_t votes) {
  if (!split_between(early, late, votes) ||
      late.front()->hit->timestampMs - early.front()->hit->timestampMs > kSnarePeakLateMs)
    return false;
  const auto heard = [&](const Vote* v) { return heard_with_a_kick(*v, readings); };
  return static_cast<std::size_t>(std::ranges::count_if(early, heard) +
                                  std::ranges::count_if(late, heard)) >= votes;
}

// A kick's band swells again 40-50 ms after its stroke, and where the grid's phase
// leaves a reading's frames little of the beater's click, that reading writes the
// kick at the swell instead of the stroke: the readings of one stroke split into two
// groups kKickSwellFromMs..kKickSwellToMs apart (their middle times), no reading in
// both, neither reaching the vote. Together they are one stroke's votes; the next
// stroke of a double kick lies 80 ms on or more, and its own readings are a group of
// their own. Groups nearer than kKickSwellFromMs are no click and swell: a ring's beat
// read at two places by a few readings each, joined, wrote a kick the take never played.
constexpr std::uint64_t kKickSwellFromMs = 25;
constexpr std::uint64_t kKickSwellToMs = 50;
// The phases that miss the click lie side by side over the hop, so either side of such
// a split holds at least this many readings; a lone reading so far from a group is a
// hit of its own (a ring's beat one phase reads as a kick).
constexpr std::size_t kLeastSplitReadings = 2;

// Whether any reading writes a tom from `from` to `to` ms (each widened by one group's
// span). A floor tom's body fills the kick band and swells after its stroke as a
// kick's does, and readings that name the stroke a tom show whose it is: its few kick
// readings on either side of that swell, joined, wrote a kick under a fill's tom.
bool tom_read_within(std::span<const std::vector<DrumScoreEvent>> readings, std::uint64_t from,
                     std::uint64_t to) {
  return std::ranges::any_of(readings, [&](const std::vector<DrumScoreEvent>& reading) {
    return std::ranges::any_of(reading, [&](const DrumScoreEvent& hit) {
      return is_tom(hit.piece) && hit.timestampMs + kGridPhaseSpanMs >= from &&
             hit.timestampMs <= to + kGridPhaseSpanMs;
    });
  });
}

std::uint64_t middle_ms(std::span<const Vote* const> group) {
  return group[(group.size() - 1) / 2]->hit->timestampMs;
}

// The later group (by index into `groups`, in time order) of kick votes that holds the
// swell's readings of the stroke whose click group `g` is too few for the vote, if
// any: unjoined, and the stroke's votes split between the two.
std::optional<std::size_t> kick_swell_group(std::span<const std::vector<const Vote*>> groups,
                                            std::size_t g, const std::vector<bool>& joined,
                                            std::size_t votes) {
  const std::uint64_t stroke = middle_ms(groups[g]);
  for (std::size_t s = g + 1; s < groups.size(); ++s) {
    const std::uint64_t swell = middle_ms(groups[s]);
    if (swell > stroke + kKickSwellToMs) break;
    if (swell < stroke + kKickSwellFromMs || joined[s]) continue;
    if (groups[g].size() >= kLeastSplitReadings && groups[s].size() >= kLeastSplitReadings &&
        split_between(groups[g], groups[s], votes))
      return s;
  }
  return std::nullopt;
}

// Runs `read(0..count-1)` on up to one thread a core, the calling one among them;
// the first exception any of them throws is thrown here once all have ended.
template <typename Read>
void read_in_parallel(std::size_t count, const Read& read) {
  std::atomic<std::size_t> next{0};
  std::mutex failed_guard;
  std::exception_ptr failed;
  const auto work = [&] {
    for (std::size_t i = next++; i < count; i = next++) {
      try {
        read(i);
      } catch (...) {
        const std::lock_guard lock(failed_guard);
        if (!failed) failed = std::current_exception();
      }
    }
  };
  const std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
  {
    std::vector<std::jthread> helpers;
    for (std::size_t t = 1; t < std::min(cores, count); ++t) helpers.emplace_back(work);
    work();
  }
  if (failed) std::rethrow_exception(failed);
}

}  // namespace

std::vector<DrumScoreEvent> agreed_hits(std::span<const std::vector<DrumScoreEvent>> readings,
                                        std::size_t votes) {
  std::vector<DrumScoreEvent> out;
  // The strokes whose readings split evenly between the closed hat and a long cymbal,
  // and how many of the take's other cymbal strokes off the kicks are agreed as the
  // closed hat and as a long cymbal.
  std::vector<std::pair<std::vector<const Vote*>, DrumPiece>> even;
  std::size_t lone_hats = 0, lone_rings = 0;
  for (const VotedDrum drum :
       {VotedDrum::kick, VotedDrum::snare, VotedDrum::tom, VotedDrum::cymbal}) {
    std::vector<Vote> all;
    for (std::size_t r = 0; r < readings.size(); ++r)
      for (const DrumScoreEvent& hit : readings[r])
        if (voted_drum(hit.piece) == drum) all.push_back({&hit, r});
    // The hands' cymbal goes before the foot's hat at one time in a reading: every
    // reading strikes the ride, not all of them hear the pedal under it, and a stroke's
    // first group taking the pedal where some readings did would leave the ride too few.
    std::ranges::stable_sort(all, {}, [](const Vote& v) {
      return std::pair(v.hit->timestampMs, v.hit->piece == DrumPiece::pedal_hat);
    });
    std::vector<bool> used(all.size(), false);
    std::vector<std::vector<const Vote*>> groups;
    for (std::size_t i = 0; i < all.size(); ++i) {
      if (used[i]) continue;
      // One vote a reading: a second hit of the same reading is left to the next stroke.
      std::vector<const Vote*>& group = groups.emplace_back();
      std::vector<bool> voted(readings.size(), false);
      const std::uint64_t first = all[i].hit->timestampMs;
      std::uint64_t last = first;
      for (std::size_t j = i; j < all.size(); ++j) {
        const std::uint64_t t = all[j].hit->timestampMs;
        if (t - last > kGridPhaseGapMs || t - first > kGridPhaseSpanMs) break;
        if (used[j] || voted[all[j].reading]) continue;
        used[j] = true;
        voted[all[j].reading] = true;
        group.push_back(&all[j]);
        last = t;
      }
    }
    std::vector<bool> joined(groups.size(), false);
    std::optional<std::uint64_t> written;  // the last kick written
    for (std::size_t g = 0; g < groups.size(); ++g) {
      if (joined[g]) continue;
      if (drum == VotedDrum::snare && g + 1 < groups.size() &&
          one_snare_timed_apart(groups[g], groups[g + 1], readings, votes)) {
        std::vector<const Vote*> stroke = groups[g];
        stroke.insert(stroke.end(), groups[g + 1].begin(), groups[g + 1].end());
        std::ranges::stable_sort(stroke, {}, [](const Vote* v) { return v->hit->timestampMs; });
        if (auto hit = agreed_hit(stroke, votes)) out.push_back(std::move(*hit));
        joined[g + 1] = true;
        continue;
      }
      std::vector<const Vote*>& group = groups[g];
      if (drum == VotedDrum::cymbal && group.size() >= votes) {
        // The kicks are agreed before the cymbals.
        const std::uint64_t first = group.front()->hit->timestampMs;
        const bool on_a_kick = std::ranges::any_of(out, [&](const DrumScoreEvent& e) {
          return e.piece == DrumPiece::kick &&
                 std::max(e.timestampMs, first) - std::min(e.timestampMs, first) <=
                     kGridPhaseSpanMs;
        });
        const CymbalVote vote = on_a_kick ? CymbalVote{} : hat_or_ring(group);
        // The hi-hat sounds one way at a stroke: where the stroke's next group agrees on
        // the foot's pedal, the readings naming a closed hat on the kick heard the chick,
        // and where the ride's and the crash's readings match or outnumber them, the
        // stroke's cymbal is the long one.
        if (on_a_kick && g + 1 < groups.size() && pedal_agreed(groups[g + 1], first, votes)) {
          const CymbalVote beside = hat_or_ring(group);
          if (beside.reading != HatOrRing::as_voted) {
            out.push_back(*agreed_hit(group, votes, beside.ring));
            continue;
          }
        }
        if (vote.reading == HatOrRing::even) {
          even.push_back({std::move(group), vote.ring});
          continue;
        }
        const std::optional<DrumPiece> piece =
            vote.reading == HatOrRing::ring ? std::optional(vote.ring) : std::nullopt;
        auto hit = agreed_hit(group, votes, piece);
        if (!on_a_kick && hit->piece == DrumPiece::closed_hat) ++lone_hats;
        if (!on_a_kick && (hit->piece == DrumPiece::ride || hit->piece == DrumPiece::crash))
          ++lone_rings;
        out.push_back(std::move(*hit));
        continue;
      }
      if (auto hit = agreed_hit(group, votes)) {
        if (drum == VotedDrum::kick) written = hit->timestampMs;
        out.push_back(std::move(*hit));
        continue;
      }
      // Readings a kick written before holds within its swell's reach are that kick's
      // ring; they join no later group.
      if (drum != VotedDrum::kick || (written && middle_ms(group) <= *written + kKickSwellToMs))
        continue;
      const auto swell = kick_swell_group(groups, g, joined, votes);
      if (swell && !tom_read_within(readings, middle_ms(group), middle_ms(groups[*swell]))) {
        joined[*swell] = true;
        std::vector<const Vote*> stroke = group;
        stroke.insert(stroke.end(), groups[*swell].begin(), groups[*swell].end());
        if (auto hit = agreed_hit(stroke, votes)) {
          written = hit->timestampMs;
          out.push_back(std::move(*hit));
        }
      }
    }
    for (const auto& [group, ring] : even)
      out.push_back(*agreed_hit(group, votes,
                                lone_rings > lone_hats ? std::optional(ring) : std::nullopt));
  }
  std::ranges::stable_sort(out, hit_order_less);
  return out;
}

namespace {

// The hits of one stroke after the vote: each within this many ms of the one before.
// The vote writes each drum at its own middle reading's time, a few ms apart at most
// for one stroke; a groove's next stroke lies a sixteenth (60 ms and more) on.
constexpr std::uint64_t kStrokeHitsGapMs = 10;

struct Stroke {
  std::uint64_t ms = 0;            // its first hit's time
  std::size_t first = 0, end = 0;  // its hits' indices, first ..< end
  bool kick = false, snare = false, ride = false, pedal = false, crash = false;
  bool other = false;                    // a crash or a tom
  std::optional<std::size_t> hat;        // a closed or open hat, its index
  std::optional<DrumPiece> lone_cymbal;  // the cymbal struck alone there, if any
};

// The gaps between consecutive times of `ms` (ascending), smallest first.
std::vector<std::uint64_t> sorted_gaps(std::span<const std::uint64_t> ms) {
  std::vector<std::uint64_t> gaps;
  for (std::size_t k = 1; k < ms.size(); ++k) gaps.push_back(ms[k] - ms[k - 1]);
  std::ranges::sort(gaps);
  return gaps;
}

std::vector<Stroke> strokes_of(std::span<const DrumScoreEvent> events) {
  std::vector<Stroke> strokes;
  for (std::size_t i = 0; i < events.size(); ++i) {
    if (strokes.empty() || events[i].timestampMs - events[i - 1].timestampMs > kStrokeHitsGapMs)
      strokes.push_back({.ms = events[i].timestampMs, .first = i});
    Stroke& s = strokes.back();
    s.end = i + 1;
    const DrumPiece piece = events[i].piece;
    s.kick = s.kick || piece == DrumPiece::kick;
    s.snare = s.snare || piece == DrumPiece::snare;
    s.ride = s.ride || piece == DrumPiece::ride;
    s.pedal = s.pedal || piece == DrumPiece::pedal_hat;
    s.crash = s.crash || piece == DrumPiece::crash;
    s.other = s.other || piece == DrumPiece::crash || is_tom(piece);
    if (piece == DrumPiece::closed_hat || piece == DrumPiece::open_hat) {
      s.other = s.other || s.hat.has_value();
      s.hat = i;
    }
    if (is_cymbal(piece) && (!s.lone_cymbal || piece == DrumPiece::ride)) s.lone_cymbal = piece;
  }
  for (Stroke& s : strokes)
    if (s.snare || (s.kick && s.pedal && !s.ride)) s.lone_cymbal.reset();
  return strokes;
}

// The fewest of the foot's strokes for a take to be read as keeping the hi-hat with the
// foot: half the 16 that the rendered ride and jazz grooves close the hat with (2 and 4 of
// eight bars); a crash or two on a kick + hat stroke of any other groove is far fewer.
constexpr std::size_t kLeastFootStrokes = 8;

// The foot's stroke: a kick with the pedal hat, or with a closed hat alone (the pedal's
// chick as many phases read it).
bool foots_stroke(std::span<const DrumScoreEvent> events, const Stroke& s) {
  return s.kick && !s.snare && !s.other &&
         (s.pedal || (s.hat && events[*s.hat].piece == DrumPiece::closed_hat));
}

}  // namespace

// Measured on the rendered tuning kits (every style, the agreed hits at the reference
// level): the strokes so written were all in ride and jazz grooves and all struck with
// the ride (or the drum machine's one cymbal there), eight in ten with the pedal hat; no
// groove that keeps time on the hi-hat has a kick + hat stroke between lone rides.
//
// The foot closes the hat on alternate beats (2 and 4), so the strokes already written
// with the pedal lie two beats apart, and a kick + hat stroke a beat from one of them is
// a beat the foot leaves: the hat written there is the ride alone, which most phases of
// a compressed or dull kit read as a hat. Read against the take's own spacing of the
// pedal's strokes: the lower quarter of their gaps, where the foot was heard on two
// backbeats running (a pedal left unheard doubles a gap, one heard on a wrong beat
// halves it). Measured on the rendered tuning kits (ride and jazz grooves), the strokes
// so written without the foot lie 0.48-0.52 of that gap from the nearest pedal, those
// with it 0.99 and more (margins x1.44/x1.32).
constexpr double kFootsBeatOfItsSpacing = 0.75;
// The least median gap (ms) between a take's kicks for a crash to be read as the hands'
// time-keeping cymbal: a ride or jazz groove's kick feathers the beat or less (415-455
// ms apart on the rendered kits), a metal groove's double kick plays sixteenths (about
// 83 ms), both feet on the kick pedals and the hat struck with the stick.
constexpr std::uint64_t kFootsKicksLeastGapMs = 300;

// Whether a foot is left for the hi-hat: a double kick keeps both feet on the kick
// pedals, its kicks a median of under kFootsKicksLeastGapMs apart.
bool a_foot_left_for_the_hat(std::span<const Stroke> strokes) {
  std::vector<std::uint64_t> kicks;
  for (const Stroke& s : strokes)
    if (s.kick) kicks.push_back(s.ms);
  const std::vector<std::uint64_t> kick_gaps = sorted_gaps(kicks);
  return !kick_gaps.empty() && kick_gaps[kick_gaps.size() / 2] >= kFootsKicksLeastGapMs;
}

// An open hat this near (ms) a kick is no skip note. Measured on the rendered kits (ride
// and jazz grooves): the vote wrote a kick + pedal + ride stroke's hat 14-25 ms behind its
// kick (44.1 to 96 kHz); the played cymbals struck alone lie 134 ms and more from any kick
// (x2.4, x2.2).
constexpr std::uint64_t kSplitFromItsKickMs = 60;

// The foot keeps the hi-hat, closing it with the kick; the hands keep time on a cymbal of
// their own, and the swung eighth of the ride's pattern (the skip note after 2 and 4) is
// a lighter stroke of that cymbal struck alone. On a kit whose one cymbal is a crash, that
// light stroke's wash, with no stick attack over it, reads as an open hat in many phases;
// the hat was not struck: the foot holds it, and a stick opening it between two strokes
// of the hands' cymbal would have the hands on the hat. So an open hat struck alone whose
// nearest strokes of a cymbal struck alone on both sides (past the foot's strokes and the
// kick + open hat strokes, a wash over the kick) are the ride or the crash is that
// cymbal. Measured on the rendered kits (every groove's played hits): no open or pedal hat
// struck alone lies so between the hands' cymbals; a groove keeping time on the hat has
// its own lone hats beside its open ones. An open hat just behind a kick is no skip note,
// which lies a swung eighth from any kick: it may be that kick's pedal hat.
void lone_open_hats_among_the_hands_cymbal(std::vector<DrumScoreEvent>& events) {
  const std::vector<Stroke> strokes = strokes_of(events);
  const auto feet =
      std::ranges::count_if(strokes, [&](const Stroke& s) { return foots_stroke(events, s); });
  if (static_cast<std::size_t>(feet) < kLeastFootStrokes) return;
  if (!a_foot_left_for_the_hat(strokes)) return;
  const auto lone_open = [&](const Stroke& s) {
    return s.end - s.first == 1 && events[s.first].piece == DrumPiece::open_hat;
  };
  const auto hands_cymbal_at = [&](std::size_t from,
                                   std::ptrdiff_t step) -> std::optional<DrumPiece> {
    for (auto k = static_cast<std::ptrdiff_t>(from) + step;
         k >= 0 && k < static_cast<std::ptrdiff_t>(strokes.size()); k += step) {
      const Stroke& s = strokes[static_cast<std::size_t>(k)];
      if (foots_stroke(events, s) || !s.lone_cymbal) continue;
      if (*s.lone_cymbal == DrumPiece::open_hat && s.kick) continue;
      if (*s.lone_cymbal == DrumPiece::ride || *s.lone_cymbal == DrumPiece::crash)
        return s.lone_cymbal;
      return std::nullopt;
    }
    return std::nullopt;
  };
  // Whether a kick lies within kSplitFromItsKickMs of the stroke at `k`: the hat there
  // may be the foot's, split from its kick by the vote, not struck alone.
  const auto beside_a_kick = [&](std::size_t k) {
    const auto near = [&](std::size_t j) {
      const std::uint64_t a = strokes[j].ms, b = strokes[k].ms;
      return strokes[j].kick && (a > b ? a - b : b - a) <= kSplitFromItsKickMs;
    };
    return (k > 0 && near(k - 1)) || (k + 1 < strokes.size() && near(k + 1));
  };
  std::vector<std::pair<std::size_t, DrumPiece>> rewrites;
  for (std::size_t k = 0; k < strokes.size(); ++k) {
    if (!lone_open(strokes[k]) || beside_a_kick(k)) continue;
    const std::optional<DrumPiece> before = hands_cymbal_at(k, -1);
    const std::optional<DrumPiece> after = hands_cymbal_at(k, 1);
    if (!before || !after) continue;
    rewrites.emplace_back(strokes[k].first, *before == DrumPiece::ride || *after == DrumPiece::ride
                                                ? DrumPiece::ride
                                                : DrumPiece::crash);
  }
  if (rewrites.empty()) return;
  for (const auto& [i, cymbal] : rewrites) {
    events[i].piece = cymbal;
    events[i].id = detected_hit_id(events[i].timestampMs, cymbal);
  }
  std::ranges::stable_sort(events, hit_order_less);
}

void rides_over_the_foots_hat(std::vector<DrumScoreEvent>& events) {
  const std::vector<Stroke> strokes = strokes_of(events);
  std::vector<std::uint64_t> feet;
  for (const Stroke& s : strokes)
    if (s.pedal) feet.push_back(s.ms);
  const std::vector<std::uint64_t> gaps = sorted_gaps(feet);
  const double spacing = gaps.empty() ? 0.0 : static_cast<double>(gaps[gaps.size() / 4]);
  // Whether the stroke at `ms` lies a beat from a stroke already written with the pedal.
  const auto off_the_foots_beat = [&](std::uint64_t ms) {
    return spacing > 0.0 && std::ranges::any_of(feet, [&](std::uint64_t f) {
             const std::uint64_t apart = f > ms ? f - ms : ms - f;
             return static_cast<double>(apart) < kFootsBeatOfItsSpacing * spacing;
           });
  };
  // Under a double kick the hat on a kick is the stick's, and a crash beside it an
  // accent over the hat.
  const bool foot_for_the_hat = a_foot_left_for_the_hat(strokes);
  // The cymbal the hands keep time on nearest stroke `from`, before it (step -1) or after
  // it (+1), if the nearest cymbal struck alone there is one. A drum machine's one cymbal
  // is a crash struck for the ride's pattern: it is the hands' cymbal all the same, and
  // a hat on a kick between two of its strokes is the foot's. Struck with a kick, that
  // cymbal's wash over the kick may read as an open hat: neither the hands leaving the
  // cymbal nor a stroke of it, so the search goes on past it (an open hat struck alone
  // still ends it, the hands on the hi-hat). The ride struck with a kick into the ring of
  // the stroke a swung eighth before barely rises over that ring and reads as a closed
  // hat, as does the foot's chick: for a closed hat on a kick (`past_closed`) the search
  // goes on past the other closed hats on kicks too, each read here in its turn, where
  // the take's pedal strokes give the foot's beat to tell the two apart (without it a
  // run of them is left as read). Not for an open hat on a kick, which is as often the
  // long cymbal's wash over the kick as the foot's: it is read so only beside a ride
  // struck alone or with a kick.
  //
  // Where no pedal gives the foot's beat yet, a closed hat on a kick still looks past the
  // foot's next stroke (`past_the_foot`), else two of the foot's strokes a bar apart end
  // each other's search: the foot closes the hat on alternate beats with the kick struck
  // on every beat, so a kick + closed hat stroke with a kick between it and the one read
  // is the foot's stroke two beats on, no sign of the hands on the hat. Two such strokes
  // on kicks running, no kick between, may be the stick's: the search ends there.
  const auto ride_at = [&](std::size_t from, std::ptrdiff_t step, bool past_closed,
                           bool past_the_foot) -> std::optional<DrumPiece> {
    bool kick_between = false;
    for (auto k = static_cast<std::ptrdiff_t>(from) + step;
         k >= 0 && k < static_cast<std::ptrdiff_t>(strokes.size()); k += step) {
      const Stroke& t = strokes[static_cast<std::size_t>(k)];
      if (const auto lone = t.lone_cymbal) {
        if ((*lone == DrumPiece::open_hat || (past_closed && *lone == DrumPiece::closed_hat)) &&
            t.kick) {
          kick_between = true;
          continue;
        }
        // Read from the stroke as the vote wrote it: the hat of a stroke read before this
        // one may have been rewritten as the pedal by now.
        if (past_the_foot && kick_between && *lone == DrumPiece::closed_hat && t.kick && !t.snare &&
            !t.other) {
          past_the_foot = false;
          continue;
        }
        if (*lone == DrumPiece::ride || (*lone == DrumPiece::crash && foot_for_the_hat))
          return lone;
        return std::nullopt;
      }
      kick_between = kick_between || t.kick;
    }
    return std::nullopt;
  };
  std::vector<DrumScoreEvent> rides;
  bool rewritten = false;
  for (std::size_t k = 0; k < strokes.size(); ++k) {
    const Stroke& s = strokes[k];
    if (!s.kick || !s.hat || s.snare || s.ride || s.pedal || s.other) continue;
    const bool closed_hat = events[*s.hat].piece == DrumPiece::closed_hat;
    const bool closed = closed_hat && spacing > 0.0;
    const std::optional<DrumPiece> before = ride_at(k, -1, closed, closed_hat);
    const std::optional<DrumPiece> after = ride_at(k, 1, closed, closed_hat);
    if (!before || !after) continue;
    // The hands' cymbal there: the ride where one side strikes it, else the crash kept so.
    const DrumPiece cymbal = *before == DrumPiece::ride || *after == DrumPiece::ride
                                 ? DrumPiece::ride
                                 : DrumPiece::crash;
    rewritten = true;
    DrumScoreEvent& hat = events[*s.hat];
    if (off_the_foots_beat(s.ms)) {
      hat.piece = cymbal;
      hat.id = detected_hit_id(hat.timestampMs, cymbal);
      continue;
    }
    hat.piece = DrumPiece::pedal_hat;
    DrumScoreEvent ride = hat;
    ride.piece = cymbal;
    hat.id = detected_hit_id(hat.timestampMs, DrumPiece::pedal_hat);
    ride.id = detected_hit_id(ride.timestampMs, cymbal);
    rides.push_back(std::move(ride));
  }
  if (!rewritten) return;
  events.insert(events.end(), rides.begin(), rides.end());
  std::ranges::stable_sort(events, hit_order_less);
}

// The fewest hats closing with a kick, and the least gap between them (the median,
// ms), of a take whose hi-hat is the foot's. Measured on the rendered tuning kits (the
// agreed hits at the reference level, every style): the takes whose lone snares were
// written with a closed hat (a clap's or a noise burst's air reaching the hats') struck
// no cymbal of the hands' own and closed the hat with 16 kicks, 833-909 ms apart (the
// chick on 2 and 4 of ride and jazz grooves); the only other takes so written that
// strike no such cymbal are metal grooves, whose hats close with 50 kicks or more
// 167-169 ms apart, the hands' stick struck with every other kick, and their snares'
// hats are struck. The drum machine's jazz takes, their one cymbal struck alone as a
// crash, close the hat with 19 kicks 832 ms apart, and every closed hat written with
// their lone snares is the snare's noise. The bounds lie 2 times under the foot's 16
// hats, 2.1 times under its 832 ms and 2.4 times over the stick's 169 ms.
constexpr std::size_t kLeastFootHats = 8;
constexpr std::uint64_t kFootHatLeastGapMs = 400;
// A snare halfway between two of those hats carries on their pulse: quarter-note hats
// with the kick on 1 and 3 and the snare on 2 and 4, the hands' stick on every beat.
// Within this share of the hats' gap of halfway, the snare's hat stays. The lone
// snares of the takes above lie 0.14 of the gap or more from halfway (the swung
// eighth after 2 and 4); a hand's hat on the beat lies within a few hundredths.
constexpr double kStickPulseShareOfGap = 0.08;

void snares_noise_under_the_foots_hat(std::vector<DrumScoreEvent>& events) {
  const std::vector<Stroke> strokes = strokes_of(events);
  std::vector<std::uint64_t> foot;
  for (const Stroke& s : strokes) {
    // A hat or a ride struck without the kick or a snare: the hands keep time on a
    // cymbal of their own. A crash so struck is not read so: a kit with one cymbal
    // (a drum machine's) has it struck for the ride's pattern, and its swung strokes
    // between the beats say nothing of the hands being on the hat.
    if (!s.kick && !s.snare && (s.hat || s.ride)) return;
    if (s.kick && (s.hat || s.pedal)) foot.push_back(s.ms);
  }
  if (foot.size() < kLeastFootHats) return;
  const std::vector<std::uint64_t> gaps = sorted_gaps(foot);
  if (gaps[gaps.size() / 2] < kFootHatLeastGapMs) return;
  // Whether the stroke at `ms` lies halfway between two of the foot's hats.
  const auto on_the_hats_pulse = [&](std::uint64_t ms) {
    const auto next = std::ranges::upper_bound(foot, ms);
    if (next == foot.begin() || next == foot.end()) return false;
    const auto before = static_cast<double>(*std::prev(next));
    const auto after = static_cast<double>(*next);
    return std::abs(static_cast<double>(ms) - (before + after) / 2.0) <=
           kStickPulseShareOfGap * (after - before);
  };
  std::vector<bool> drop(events.size(), false);
  for (const Stroke& s : strokes)
    if (s.snare && !s.kick && !on_the_hats_pulse(s.ms))
      for (std::size_t i = s.first; i < s.end; ++i)
        drop[i] = events[i].piece == DrumPiece::closed_hat;
  std::size_t k = 0;
  std::erase_if(events, [&](const DrumScoreEvent&) { return drop[k++]; });
}

// The foot closes the hat on alternate beats (2 and 4), so its strokes lie two beats
// apart and the stroke halfway between two of them is the beat between (1 or 3), which
// the foot leaves. On a kit whose one cymbal keeps the ride's pattern (a drum machine's
// crash), the hands' cymbal on a kick there rings out as an open hat would, and most
// phases write it so; the hi-hat was not struck. Read against the foot's own spacing
// (the lower quarter of its gaps, as above): a gap within these shares of it holds no
// unheard or misplaced foot stroke (one left unheard doubles it, one on a wrong beat
// halves it). Measured on the rendered tuning kits (every groove, the agreed hits at
// 44.1 kHz): the open hats so written lie 0.49-0.51 of the gap from the foot's stroke
// before, in gaps 1.00-1.01 of the spacing; the open offbeat hats of the grooves that keep
// time on the hat lie 0.23-0.26 or 0.73-0.77 of it: within 0.01 of halfway, and 0.24 and
// more from it, against a bound of 0.1 (x10 and x2.4).
constexpr double kFootsGapLeastOfItsSpacing = 0.8;
constexpr double kFootsGapMostOfItsSpacing = 1.25;
constexpr double kBeatBetweenTheFeetShareOfGap = 0.1;

void cymbals_between_the_foots_strokes(std::vector<DrumScoreEvent>& events) {
  const std::vector<Stroke> strokes = strokes_of(events);
  const auto foot = [&](const Stroke& s) { return foots_stroke(events, s); };
  std::vector<std::uint64_t> feet;
  for (const Stroke& s : strokes)
    if (foot(s)) feet.push_back(s.ms);
  if (feet.size() < kLeastFootHats) return;
  const std::vector<std::uint64_t> gaps = sorted_gaps(feet);
  const auto spacing = static_cast<double>(gaps[gaps.size() / 4]);
  if (spacing < static_cast<double>(kFootHatLeastGapMs)) return;
  // The cymbal of the nearest stroke `step` away from `from` whose cymbal struck alone,
  // the foot's strokes passed over, where it is the ride or the crash: the hands keep
  // time on it there.
  const auto hands_cymbal_at = [&](std::size_t from,
                                   std::ptrdiff_t step) -> std::optional<DrumPiece> {
    for (auto k = static_cast<std::ptrdiff_t>(from) + step;
         k >= 0 && k < static_cast<std::ptrdiff_t>(strokes.size()); k += step) {
      const Stroke& s = strokes[static_cast<std::size_t>(k)];
      if (foot(s)) continue;
      if (!s.lone_cymbal) continue;
      if (*s.lone_cymbal == DrumPiece::ride || *s.lone_cymbal == DrumPiece::crash)
        return s.lone_cymbal;
      return std::nullopt;
    }
    return std::nullopt;
  };
  for (std::size_t k = 0; k < strokes.size(); ++k) {
    const Stroke& s = strokes[k];
    if (!s.kick || !s.hat || events[*s.hat].piece != DrumPiece::open_hat || s.snare || s.ride ||
        s.pedal || s.other)
      continue;
    const auto after = std::ranges::upper_bound(feet, s.ms);
    if (after == feet.begin() || after == feet.end()) continue;
    const auto before = static_cast<double>(*std::prev(after));
    const auto gap = static_cast<double>(*after) - before;
    if (gap < kFootsGapLeastOfItsSpacing * spacing || gap > kFootsGapMostOfItsSpacing * spacing)
      continue;
    if (std::abs(static_cast<double>(s.ms) - (before + gap / 2.0)) >
        kBeatBetweenTheFeetShareOfGap * gap)
      continue;
    // Written as the cymbal the hands struck before it: the one cymbal of the take.
    const std::optional<DrumPiece> cymbal = hands_cymbal_at(k, -1);
    if (!cymbal || !hands_cymbal_at(k, 1)) continue;
    DrumScoreEvent& hat = events[*s.hat];
    hat.piece = *cymbal;
    hat.id = detected_hit_id(hat.timestampMs, *cymbal);
  }
  std::ranges::stable_sort(events, hit_order_less);
}

std::expected<DrumAnalysis, DrumAnalysisError> analyze_drums(const pcm::AudioBuffer& audio,
                                                             float sensitivity) {
  if (audio.sample_rate == 0) return std::unexpected(DrumAnalysisError::zero_sample_rate);
  pcm::AudioBuffer mono = audio.to_mono();
  const std::size_t input_samples = mono.samples.size();
  if (mono.sample_rate != kDrumAnalysisRate) {
    auto converted = resample::convert_rate(mono, kDrumAnalysisRate);
    if (!converted) return std::unexpected(DrumAnalysisError::rate_conversion_failed);
    mono = std::move(*converted);
  }
  std::vector<float>& x = mono.samples;
  if (input_samples < kPercussionFrameSize || x.size() < kPercussionFrameSize)
    return std::unexpected(DrumAnalysisError::shorter_than_one_frame);
  constexpr std::uint32_t rate = kDrumAnalysisRate;

  normalize_drum_level(x);
  const float sigma = std::isfinite(sensitivity) ? std::clamp(sensitivity, 0.0f, 1.0f) : 0.62f;

  DrumAnalysis result;
  {
    // The first frame has nothing before it to rise from, so a hit on the very first
    // sample would only be seen by the frames after it, in its own decay. At least one
    // frame of silence before the audio gives every hit the attack it makes after
    // silence; a further part of a hop moves the grid to the reading's phase.
    // One copy of the take behind the longest lead serves every reading: each starts
    // where its own lead of silence begins.
    constexpr std::size_t kLongestLead = kPercussionFrameSize + (kGridPhases - 1) * kGridPhaseStep;
    std::vector<float> led(kLongestLead + x.size(), 0.0f);
    std::copy(x.begin(), x.end(), led.begin() + static_cast<std::ptrdiff_t>(kLongestLead));
    std::array<std::vector<DrumScoreEvent>, kGridPhases> readings;
    const auto read_at_phase = [&](std::size_t phase) {
      const std::size_t lead = kPercussionFrameSize + phase * kGridPhaseStep;
      const std::span<const float> samples =
          std::span<const float>(led).subspan(kLongestLead - lead);
      const std::vector<PercussionFrame> frames = compute_percussion_frames(samples, rate);
      readings[phase] = detect_drum_hits(samples, frames, rate, sigma, lead);
    };
    read_in_parallel(kGridPhases, read_at_phase);
    result.events = agreed_hits(readings, kGridPhaseVotes);
    lone_open_hats_among_the_hands_cymbal(result.events);
    rides_over_the_foots_hat(result.events);
    cymbals_between_the_foots_strokes(result.events);
    snares_noise_under_the_foots_hat(result.events);
  }
  if (const auto tempo = drum_pass_tempo(x, rate, result.events)) {
    result.tempo_found = true;
    result.tempo_bpm = *tempo;
  }
  result.duration_ms = static_cast<std::uint64_t>(static_cast<double>(input_samples) /
                                                  static_cast<double>(audio.sample_rate) * 1000.0);
  return result;
}

}  // namespace onset
