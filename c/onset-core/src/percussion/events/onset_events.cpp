#include "onset/onset_events.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <memory>
#include <optional>
#include <string>

#include "base/saturate.h"
#include "onset/hit_classification.h"

namespace onset {
namespace {

constexpr float kTiny = 0x1p-23f;

// A running maximum that a NaN value never raises.
void keep_larger(float& running, float value) {
  if (value > running) running = value;
}

// IEEE total order as a signed integer key.
std::int32_t total_order_key(float v) {
  const std::int32_t bits = std::bit_cast<std::int32_t>(v);
  return bits < 0 ? bits ^ 0x7fffffff : bits;
}
bool not_below(float a, float b) {
  return total_order_key(a) >= total_order_key(b);
}

struct BandDetector {
  float PercussionFrame::*value;
  double gap_ms;
  float margin;
  float floor;
  float least = kLeastOnsetThreshold;
};
// The margins are f32 products, as the thresholds were tuned with them. The cymbal
// band's least threshold is lower: hats played at velocity 50-60 under a loud kit
// peak at 0.013-0.018 of hat flux, where the file's largest hat flux (often 0.1)
// keeps the relative floor below them. Every cymbal peak must show its cymbal
// attack (see has_cymbal_attack); so low a threshold would find flux swings in
// decays otherwise.
const BandDetector kKick{&PercussionFrame::kick_flux, 64.0, 1.05f * 0.86f, 0.14f};
const BandDetector kSnare{&PercussionFrame::snare_flux, 46.0, 0.98f * 0.86f, 0.09f};
const BandDetector kCymbal{&PercussionFrame::hat_flux, 34.0, 0.94f * 0.86f, 0.06f, 0.010f};

std::uint64_t retrigger_gap_ms(DrumPiece piece) {
  switch (piece) {
    case DrumPiece::kick:
      return 52;
    case DrumPiece::snare:
    case DrumPiece::low_tom:
    case DrumPiece::mid_tom:
    case DrumPiece::high_tom:
      return 40;
    case DrumPiece::crash:
      return 90;
    default:
      return 34;
  }
}

// A drum's decay beats: a band's level swings as the frame catches more or fewer of
// the drum's slow cycles (and a kit's room or gated reverb swells again), and the
// log-compressed fluxes read each swing as a new onset. A hit of its own raises its
// band's level from the frame before its onset window to at least twice that level
// within the window; the swings of a decay stay below (measured on rendered kits:
// of true kicks 0.94 or more of the peak level is new; decays mostly below half).
constexpr float kOwnAttackRatio = 2.0f;

// Whether the peak at `peak` rises to kOwnAttackRatio times the level before its
// onset window, with `level` the band level of a frame. The level before is the
// higher of the two frames before the window: a beating decay dips for a frame
// just before it swells, and that dip is not the quiet before an attack.
// The level before the onset window and the highest level inside it (N-1 ..= N+3),
// as has_own_attack compares them.
struct AttackLevels {
  float before = 0.0f;
  float highest = 0.0f;
};
template <class Level>
AttackLevels attack_levels(std::span<const PercussionFrame> frames, std::size_t peak, Level level) {
  AttackLevels out;
  for (std::size_t back = 2; back <= 3 && back <= peak; ++back)
    out.before = std::max(out.before, level(frames[peak - back]));
  for (std::size_t i = peak == 0 ? 0 : peak - 1; i <= std::min(peak + 3, frames.size() - 1); ++i)
    out.highest = std::max(out.highest, level(frames[i]));
  return out;
}
template <class Level>
bool has_own_attack(std::span<const PercussionFrame> frames, std::size_t peak, Level level) {
  const AttackLevels a = attack_levels(frames, peak, level);
  return a.highest >= kOwnAttackRatio * a.before;
}
float kick_level(const PercussionFrame& f) {
  return f.deep_mag + f.low_mag;
}

// A kit's room swells again after a kick (gated reverbs 60-150 ms after it, up to
// five times the level before), and a swell has no attack of its own above the kick
// band. A struck kick's beater click and its head's pitch falling from 150-300 Hz
// raise the low-mid band with the kick level. So a kick peak that rises less than
// kKickClearRise times the level before needs the low-mid rise summed over its onset
// window to be at least kKickBeaterShare of the kick level's rise there. Measured on
// rendered kits: swells that double the level reach 0.035-0.097 of beater and rise
// up to 5 times; true kicks have 0.12 or more at the 2nd percentile (0.06-0.08 at
// the least), and those without a beater rise 20 times or more.
constexpr float kKickBeaterShare = 0.085f;
constexpr float kKickClearRise = 10.0f;

// Whether the kick peak at `peak` has its own attack (see has_own_attack) and, in a
// sound that rings on, its beater's rise above the kick band and a level above the
// ring it rises out of.
//
// A ring's beats and swells never carry more than the ring had shortly before: a
// decay loses energy, so its swings only give back what a dip took, while a stroke
// adds its own. So such a peak must rise above the loudest kick level of the frames
// before its onset window, back over the kick's re-trigger gap (a kick closer than
// that to the last one is not written anyway). Measured on rendered kits: an
// Electronic snare's 125 Hz body beats 200 ms after the stroke back to 0.96 of its
// level 50 ms before, raising the low-mid band as a beater would, and was written
// as a second hit; a louder ring test (1.1 or 1.2 times it) starts to lose kicks.
bool has_kick_attack(std::span<const PercussionFrame> frames, std::size_t peak,
                     std::uint32_t sample_rate) {
  const auto [before, highest] = attack_levels(frames, peak, kick_level);
  if (!(highest >= kOwnAttackRatio * before)) return false;
  if (highest >= kKickClearRise * before) return true;
  float beater = 0.0f;
  for (std::size_t i = peak == 0 ? 0 : peak - 1; i <= std::min(peak + 3, frames.size() - 1); ++i)
    beater += frames[i].low_mid_rise;
  if (!(beater >= kKickBeaterShare * (highest - before))) return false;
  const std::size_t back_to =
      base::saturating_round<std::size_t>(static_cast<double>(retrigger_gap_ms(DrumPiece::kick)) /
                                          1000.0 * static_cast<double>(sample_rate) / 256.0) +
      1;
  float ring = 0.0f;
  for (std::size_t back = 2; back <= back_to && back <= peak; ++back)
    ring = std::max(ring, kick_level(frames[peak - back]));
  return highest > ring;
}
// The least cymbal attack: presence and air rises summed over a peak's onset window
// (one frame before to three after), the attack below which the classification
// writes no cymbal. A cymbal-band peak under it is the log flux swinging on a
// near-silent band, mostly in a kick's decay; as a candidate of its own it reached
// only the classification's fallback, which wrote the ringing kick a second time.
constexpr float kLeastCymbalAttack = 0.002f;

bool has_cymbal_attack(std::span<const PercussionFrame> frames, std::size_t peak) {
  float attack = 0.0f;
  for (std::size_t i = peak == 0 ? 0 : peak - 1; i <= std::min(peak + 3, frames.size() - 1); ++i)
    attack += frames[i].presence_rise + frames[i].air_rise;
  return attack > kLeastCymbalAttack;
}
float snare_level(const PercussionFrame& f) {
  return f.low_mid_mag + f.upper_mid_mag;
}

// Whether the snare peak at `peak` has its own attack (see has_own_attack) and
// rises above the ring it may lie in: louder than the loudest snare level of the
// frames before its onset window that lie within the snare's re-trigger gap of the
// peak (a stroke further back is a snare of its own, and one as loud again after
// it is written).
//
// A kick's or a floor tom's decay beats in the snare band too (its body's
// overtones reach the low-mid band), and where the level dips just before a beat,
// the beat doubles it as an attack would. But a beat only gives back what the dip
// took, while a stroke adds its own energy, as for kicks (see has_kick_attack).
// Measured on the rendered tuning kits: such peaks 100-110 ms after an Electronic
// kick (130-160 ms after a floor tom or another kit's kick) rise 2.0-2.6 times the
// frames before them and reach 0.62-0.94 of the ring's loudest level; no played
// snare reaches less than 1.04 of it (ghosts under a hat in a kick's ring).
bool has_snare_attack(std::span<const PercussionFrame> frames, std::size_t peak,
                      std::uint32_t sample_rate) {
  const auto [before, highest] = attack_levels(frames, peak, snare_level);
  if (!(highest >= kOwnAttackRatio * before)) return false;
  const std::size_t back_to =
      base::saturating_round<std::size_t>(static_cast<double>(retrigger_gap_ms(DrumPiece::snare)) /
                                          1000.0 * static_cast<double>(sample_rate) / 256.0);
  float ring = 0.0f;
  for (std::size_t back = 2; back <= back_to && back <= peak; ++back)
    ring = std::max(ring, snare_level(frames[peak - back]));
  return highest > ring;
}

float largest_skipping_nan(std::span<const float> values) {
  float m = -INFINITY;
  for (float v : values)
    if (v > m) m = v;
  return m;
}

// Frames within which a snare-band peak counts as a kick's: the candidate merge
// distance (a peak this close to a kick peak is the same stroke).
constexpr std::size_t kKickSpillFrames = 3;
// How many times the body share of the file's lone hats (see body_share) a snare
// peak under a hat must bring to be a snare of its own.
constexpr float kHatBodyMargin = 2.5f;
// The fewest lone hats whose median body share is taken as the file's; with fewer,
// one stroke would set it.
constexpr std::size_t kLeastLoneHats = 3;

// Whether each frame lies within kKickSpillFrames of a kick peak.
std::vector<bool> kick_spill_mask(std::size_t count, std::span<const OnsetPeak> kick) {
  std::vector<bool> mask(count, false);
  for (const OnsetPeak& p : kick)
    for (std::size_t i = p.frame >= kKickSpillFrames ? p.frame - kKickSpillFrames : 0;
         i <= std::min(p.frame + kKickSpillFrames, count - 1); ++i)
      mask[i] = true;
  return mask;
}

// The body's rise against the cymbal's over a peak's onset window (one frame before
// to three after): the low-mid rise (156-320 Hz, where a snare's shell rings)
// summed, over the presence and air rises summed.
float body_share(std::span<const PercussionFrame> frames, std::size_t peak) {
  float body = 0.0f;
  float cymbal = 0.0f;
  for (std::size_t i = peak == 0 ? 0 : peak - 1; i <= std::min(peak + 3, frames.size() - 1); ++i) {
    body += frames[i].low_mid_rise;
    cymbal += frames[i].presence_rise + frames[i].air_rise;
  }
  return body / std::max(cymbal, kTiny);
}

// How much body a hat brings on its own in this file: the median body share of the
// lone hats, the cymbal peaks with no snare or kick peak near; nullopt with fewer
// than kLeastLoneHats of them.
//
// A snare-band peak under a hat may be the hat's own spill: the snare flux cannot
// tell, since a quiet hat alone brings as much of it on some kits as a ghost snare
// under a hat (Electronic: up to 0.033 against 0.025-0.032). The snare raises the
// body more than the hat does, but how much body a hat brings differs by kit, so it
// is measured on the file's own hats. Measured on rendered kits (Electronic): lone
// hats 0.13, ghosts under a hat 0.29-0.67.
std::optional<float> lone_hat_body(std::span<const PercussionFrame> frames,
                                   std::span<const OnsetPeak> snare,
                                   std::span<const OnsetPeak> cymbal,
                                   const std::vector<bool>& near_kick) {
  std::vector<float> shares;
  for (const OnsetPeak& p : cymbal)
    if (!strongest_peak_near(snare, p.frame) && !near_kick[p.frame])
      shares.push_back(body_share(frames, p.frame));
  if (shares.size() < kLeastLoneHats) return std::nullopt;
  sort_values(shares);
  return shares[shares.size() / 2];
}

// Whether the snare peak at `peak` lies under a hat (a cymbal peak near it, no kick
// peak) and raises the body less than kHatBodyMargin times `hat_body`.
bool hat_spill(std::span<const PercussionFrame> frames, std::size_t peak,
               std::span<const OnsetPeak> cymbal, const std::vector<bool>& near_kick,
               float hat_body) {
  return !near_kick[peak] && strongest_peak_near(cymbal, peak) &&
         !(body_share(frames, peak) >= kHatBodyMargin * hat_body);
}

// Quiet snare peaks the file's relative floor misses. That floor is a share of the
// file's largest snare flux, and where a kit's kick spills into the snare band (the
// TR-808's: 0.35 against 0.16-0.20 for its loudest snare) it lies above the ghost
// snares (0.012-0.023). So the snare band is searched again with the floor taken
// from its largest flux away from kick peaks, keeping the peaks the first search
// missed that have their own attack, lie away from kick peaks and, under a hat,
// are no hat spill (see hat_spill; with no lone hats measured, none under a hat).
std::vector<OnsetPeak> quiet_snare_peaks(std::span<const PercussionFrame> frames,
                                         std::span<const OnsetPeak> snare,
                                         std::span<const OnsetPeak> cymbal,
                                         const std::vector<bool>& near_kick,
                                         std::optional<float> hat_body, std::uint32_t sample_rate,
                                         float sensitivity, const BandDetector& band) {
  std::vector<OnsetPeak> found;
  std::vector<float> values(frames.size());
  float largest = 0.0f;
  float away = 0.0f;
  for (std::size_t i = 0; i < frames.size(); ++i) {
    values[i] = frames[i].*band.value;
    keep_larger(largest, values[i]);
    if (!near_kick[i]) keep_larger(away, values[i]);
  }
  if (!(away > 0.0f && away < largest)) return found;
  for (const OnsetPeak& p :
       pick_onset_peaks(values, sample_rate, band.gap_ms, sensitivity, band.margin,
                        band.floor * (away / largest), band.least)) {
    if (strongest_peak_near(snare, p.frame) || near_kick[p.frame] ||
        !has_snare_attack(frames, p.frame, sample_rate) ||
        hat_spill(frames, p.frame, cymbal, near_kick, hat_body.value_or(INFINITY)))
      continue;
    found.push_back(p);
  }
  return found;
}

// How long after a snare peak the snare still rings, ms: the window its written
// duration is read over.
constexpr double kSnareRingMs = 110.0;

// Whether each of `count` frames lies outside the rings of the snare peaks: not
// within kSnareRingMs after one. (An array: std::vector<bool> gives no span.)
std::unique_ptr<bool[]> outside_snare_rings(std::size_t count, std::span<const OnsetPeak> snare,
                                            std::uint32_t sample_rate) {
  auto outside = std::make_unique<bool[]>(count);
  std::fill_n(outside.get(), count, true);
  const std::size_t span = base::saturating_round<std::size_t>(
      kSnareRingMs / 1000.0 * static_cast<double>(sample_rate) / 256.0);
  for (const OnsetPeak& p : snare)
    for (std::size_t i = p.frame + 1; i <= std::min(p.frame + span, count - 1); ++i)
      outside[i] = false;
  return outside;
}

// Whether the cymbal level (presence plus air) of the peak at `peak` stays at or
// under the level before its onset window (the higher of the two frames before it,
// as for has_own_attack): the candidate's cymbal band only decays. A decaying ring
// never rises, while a stroke adds its own energy, however quiet it is (quiet hats
// in a ring on the rendered kits peak 1.12-1.19 times the level before them). So
// such a peak is the ring of the stroke before, read again where the ring's
// spectrum shifts: 35-55 ms after a snare and hat, past the cymbals' 34 ms
// re-trigger gap, as a second hat.
bool cymbal_level_falls(std::span<const PercussionFrame> frames, std::size_t peak) {
  const AttackLevels a = attack_levels(
      frames, peak, [](const PercussionFrame& f) { return f.presence_mag + f.air_mag; });
  return !(a.highest > a.before);
}

// The cymbal peaks read again with the snares' rings left out of the local
// threshold, `whole` being those the whole window gives (each with its cymbal
// attack). A loud snare's decay fills the cymbal band's flux for about 100 ms, and
// read into the window's median it lifts the threshold over a quiet hat played
// after it: on the rendered Room kits hats at velocity 60-65, 142-153 ms after a
// loud snare and hat, peaked at 0.89-1.00 of it. A peak only this reading finds
// must be a stroke, its cymbal level rising (see cymbal_level_falls), not a swing of
// the ring's flux. The snare searches keep the whole window's peaks: a hat found
// beside a ghost would make the ghost a hat's spill to be told by its body.
std::vector<OnsetPeak> cymbal_peaks_outside_snare_rings(std::span<const PercussionFrame> frames,
                                                        std::span<const OnsetPeak> whole,
                                                        std::span<const OnsetPeak> snare,
                                                        std::uint32_t sample_rate,
                                                        float sensitivity) {
  std::vector<float> values(frames.size());
  for (std::size_t i = 0; i < frames.size(); ++i) values[i] = frames[i].hat_flux;
  const std::unique_ptr<bool[]> outside = outside_snare_rings(frames.size(), snare, sample_rate);
  std::vector<OnsetPeak> peaks = pick_onset_peaks(
      values, sample_rate, kCymbal.gap_ms, sensitivity, kCymbal.margin, kCymbal.floor,
      kCymbal.least, std::span<const bool>(outside.get(), frames.size()));
  std::erase_if(peaks, [&](const OnsetPeak& p) {
    const bool known =
        std::ranges::any_of(whole, [&](const OnsetPeak& w) { return w.frame == p.frame; });
    return !has_cymbal_attack(frames, p.frame) || (!known && cymbal_level_falls(frames, p.frame));
  });
  return peaks;
}

bool is_hat(DrumPiece piece) {
  return piece == DrumPiece::closed_hat || piece == DrumPiece::open_hat ||
         piece == DrumPiece::pedal_hat;
}

// Whether `hits` hold the cymbal `piece`: the same piece, or the hi-hat in another
// articulation (its ring read as open where the stroke read closed).
bool holds_cymbal(std::span<const ClassifiedHit> hits, DrumPiece piece) {
  return std::ranges::any_of(hits, [piece](const ClassifiedHit& hit) {
    return is_cymbal(hit.piece) && (hit.piece == piece || (is_hat(hit.piece) && is_hat(piece)));
  });
}

// The cymbal a candidate wrote as a stroke of its own: its cymbal when it wrote no
// snare and its cymbal level rose (it is no ring); nullopt otherwise.
std::optional<DrumPiece> lone_cymbal(std::span<const ClassifiedHit> hits, bool rings_on) {
  if (rings_on) return std::nullopt;
  std::optional<DrumPiece> cymbal;
  for (const ClassifiedHit& hit : hits) {
    if (hit.piece == DrumPiece::snare) return std::nullopt;
    if (is_cymbal(hit.piece)) cymbal = hit.piece;
  }
  return cymbal;
}

// Under a snare stroke the snare's wires hold the cymbal band, and with it the
// cymbal's 60-240 ms sustain, at a ride's level whatever cymbal was struck with it:
// on the rendered Power kits a hi-hat with a snare keeps 0.31-0.35 of its peak over
// 60-145 ms and a ride with a snare 0.33-0.36, where a hi-hat alone keeps 0.21-0.30.
// So the sound cannot tell a ride under a snare from a hi-hat, while the cymbals
// struck alone around it can: a drummer keeps time on one cymbal. A ride written
// with a snare is the closed hi-hat when the nearest cymbals struck alone before and
// after it are hi-hats (the closed hat: the sustain that would tell it open is the
// snare's).
void hats_under_snares(std::span<std::vector<ClassifiedHit>> classified,
                       const std::vector<bool>& rings_on) {
  const std::size_t n = classified.size();
  std::vector<std::optional<DrumPiece>> before(n), after(n);
  std::optional<DrumPiece> last;
  for (std::size_t i = 0; i < n; ++i) {
    before[i] = last;
    if (const auto lone = lone_cymbal(classified[i], rings_on[i])) last = lone;
  }
  last.reset();
  for (std::size_t i = n; i-- > 0;) {
    after[i] = last;
    if (const auto lone = lone_cymbal(classified[i], rings_on[i])) last = lone;
  }
  for (std::size_t i = 0; i < n; ++i) {
    const bool snare = std::ranges::any_of(
        classified[i], [](const ClassifiedHit& hit) { return hit.piece == DrumPiece::snare; });
    if (!snare || !before[i] || !after[i] || !is_hat(*before[i]) || !is_hat(*after[i])) continue;
    // The candidates that ring on from the stroke hold the same snare's sustain.
    for (std::size_t j = i; j < n && (j == i || rings_on[j]); ++j)
      for (ClassifiedHit& hit : classified[j])
        if (hit.piece == DrumPiece::ride) hit.piece = DrumPiece::closed_hat;
  }
}

}  // namespace

void sort_values(std::span<float> values) {
  if (values.size() > 20) {
    std::stable_sort(values.begin(), values.end());
    return;
  }
  for (std::size_t i = 1; i < values.size(); ++i) {
    const float v = values[i];
    std::size_t j = i;
    for (; j > 0 && v < values[j - 1]; --j) values[j] = values[j - 1];
    values[j] = v;
  }
}

std::vector<OnsetPeak> pick_onset_peaks(std::span<const float> v, std::uint32_t sample_rate,
                                        double gap_ms, float sensitivity, float margin, float floor,
                                        float least, std::span<const bool> outside) {
  std::vector<OnsetPeak> peaks;
  const std::size_t n = v.size();
  const float largest = largest_skipping_nan(v);
  if (!(largest >= 0.015f)) return peaks;
  const std::size_t gap =
      std::max<std::size_t>(base::saturating_round<std::size_t>(static_cast<double>(sample_rate) *
                                                                (gap_ms / 1000.0) / 256.0),
                            2);
  const float global = std::max(floor * (1.35f - 0.65f * sensitivity) * largest, least);
  const float additive = 0.55f * global;
  const float gain = margin * (2.55f - 1.15f * sensitivity);
  std::array<float, 29> window;
  std::size_t last = 0;
  for (std::size_t i = 1; i + 1 < n; ++i) {
    const bool maximum = v[i] > v[i - 1] && v[i] >= v[i + 1] && (i < 2 || v[i] >= v[i - 2]) &&
                         (i + 2 >= n || v[i] >= v[i + 2]);
    if (!maximum) continue;
    const std::size_t from = i >= 14 ? i - 14 : 0;
    const std::size_t to = std::min(i + 14, n - 1);
    std::size_t count = 0;
    for (std::size_t k = from; k <= to; ++k)
      if (outside.empty() || k == i || outside[k]) window[count++] = v[k];
    float sum = 0.0f;
    for (std::size_t k = 0; k < count; ++k) sum += window[k];
    sort_values(std::span<float>(window.data(), count));
    const float median = window[count / 2];
    const float mean = sum / static_cast<float>(count);
    float threshold = gain * std::max(median, 0.65f * mean) + additive;
    threshold = std::isnan(threshold) ? global : std::max(threshold, global);
    if (v[i] < threshold) continue;
    const float strength = std::clamp(v[i] / threshold / 2.6f, 0.28f, 0.98f);
    if (!peaks.empty() && i - last < gap) {
      if (v[i] > peaks.back().value) {
        peaks.back() = OnsetPeak{i, v[i], strength};
        last = i;
      }
      continue;
    }
    peaks.push_back(OnsetPeak{i, v[i], strength});
    last = i;
  }
  return peaks;
}

std::optional<OnsetPeak> strongest_peak_near(std::span<const OnsetPeak> peaks, std::size_t frame) {
  std::optional<OnsetPeak> best;
  for (const OnsetPeak& p : peaks) {
    const std::size_t distance = p.frame > frame ? p.frame - frame : frame - p.frame;
    if (distance > 2) continue;
    if (!best || not_below(p.value, best->value)) best = p;
  }
  return best;
}

std::uint64_t refine_onset_time(std::span<const float> samples, std::size_t frame,
                                std::uint32_t sample_rate, std::size_t lead_in) {
  const std::size_t start = std::min(frame * kPercussionHop, samples.size());
  const std::size_t end = std::min(samples.size(), start + kPercussionFrameSize);
  float peak = 0.0f;
  for (std::size_t i = start; i < end; ++i) peak = std::max(peak, std::fabs(samples[i]));
  std::size_t position = start;
  if (peak > 1e-6f) {
    const float level = 0.18f * peak;
    while (position < end && !(std::fabs(samples[position]) >= level)) ++position;
  }
  position = position > lead_in ? position - lead_in : 0;
  return base::saturating_round<std::uint64_t>(static_cast<double>(position) /
                                               static_cast<double>(sample_rate) * 1000.0);
}

std::vector<std::size_t> onset_candidates(std::span<const OnsetPeak> kick,
                                          std::span<const OnsetPeak> snare,
                                          std::span<const OnsetPeak> cymbal) {
  std::vector<std::size_t> all;
  all.reserve(kick.size() + snare.size() + cymbal.size());
  for (auto list : {kick, snare, cymbal})
    for (const OnsetPeak& p : list) all.push_back(p.frame);
  std::sort(all.begin(), all.end());
  all.erase(std::unique(all.begin(), all.end()), all.end());
  std::vector<std::size_t> kept;
  for (std::size_t frame : all)
    if (kept.empty() || frame > kept.back() + 3) kept.push_back(frame);
  return kept;
}

std::vector<OnsetCandidate> detect_onset_candidates(std::span<const float> samples,
                                                    std::span<const PercussionFrame> frames,
                                                    std::uint32_t sample_rate, float sensitivity,
                                                    std::size_t lead_in) {
  std::vector<OnsetCandidate> out;
  const std::size_t n = frames.size();
  if (n <= 2) return out;
  const auto peaks_of = [&](const BandDetector& band) {
    std::vector<float> values(n);
    for (std::size_t i = 0; i < n; ++i) values[i] = frames[i].*band.value;
    return pick_onset_peaks(values, sample_rate, band.gap_ms, sensitivity, band.margin, band.floor,
                            band.least);
  };
  std::vector<OnsetPeak> kick = peaks_of(kKick);
  std::erase_if(kick,
                [&](const OnsetPeak& p) { return !has_kick_attack(frames, p.frame, sample_rate); });
  std::vector<OnsetPeak> snare = peaks_of(kSnare);
  std::erase_if(
      snare, [&](const OnsetPeak& p) { return !has_snare_attack(frames, p.frame, sample_rate); });
  std::vector<OnsetPeak> cymbal = peaks_of(kCymbal);
  std::erase_if(cymbal, [&](const OnsetPeak& p) { return !has_cymbal_attack(frames, p.frame); });
  {
    const std::vector<bool> near_kick = kick_spill_mask(n, kick);
    const std::optional<float> hat_body = lone_hat_body(frames, snare, cymbal, near_kick);
    const std::vector<OnsetPeak> quiet = quiet_snare_peaks(
        frames, snare, cymbal, near_kick, hat_body, sample_rate, sensitivity, kSnare);
    if (hat_body)
      std::erase_if(snare, [&](const OnsetPeak& p) {
        return hat_spill(frames, p.frame, cymbal, near_kick, *hat_body);
      });
    snare.insert(snare.end(), quiet.begin(), quiet.end());
    std::ranges::sort(snare, {}, &OnsetPeak::frame);
  }
  cymbal = cymbal_peaks_outside_snare_rings(frames, cymbal, snare, sample_rate, sensitivity);
  if (kick.empty() && snare.empty() && cymbal.empty()) return out;

  std::vector<float> air, level;
  for (const OnsetPeak& p : cymbal) {
    const PercussionFrame& f = frames[p.frame];
    if (!strongest_peak_near(snare, p.frame)) air.push_back(std::max(f.air_rms, f.air_rms_rise));
    level.push_back(f.presence_mag + f.air_mag);
  }
  sort_values(air);
  sort_values(level);
  HitContext base_context;
  base_context.hat_level_median = air.empty() ? 0.0f : air[air.size() / 2];
  base_context.hat_level_p90 =
      level.empty() ? 0.02f : level[std::min(level.size() - 1, 9 * level.size() / 10)];

  for (std::size_t candidate : onset_candidates(kick, snare, cymbal)) {
    HitContext context = base_context;
    std::optional<OnsetPeak> kick_match;
    for (const OnsetPeak& p : kick) {
      if (p.frame + 1 < candidate || p.frame > candidate + 4) continue;
      if (!kick_match || not_below(p.value, kick_match->value)) kick_match = p;
    }
    const std::optional<OnsetPeak> snare_match = strongest_peak_near(snare, candidate);
    const std::optional<OnsetPeak> cymbal_match = strongest_peak_near(cymbal, candidate);
    context.kick_found = kick_match.has_value();
    context.snare_found = snare_match.has_value();
    context.hat_found = cymbal_match.has_value();
    context.kick_strength = kick_match ? kick_match->strength : 0.0f;
    context.snare_strength = snare_match ? snare_match->strength : 0.0f;
    context.hat_strength = cymbal_match ? cymbal_match->strength : 0.0f;
    out.push_back({candidate, refine_onset_time(samples, candidate, sample_rate, lead_in), context});
  }
  return out;
}

std::vector<DrumScoreEvent> detect_drum_hits(std::span<const float> samples,
                                             std::span<const PercussionFrame> frames,
                                             std::uint32_t sample_rate, float sensitivity,
                                             std::size_t lead_in) {
  std::vector<DrumScoreEvent> events;
  const std::vector<OnsetCandidate> candidates =
      detect_onset_candidates(samples, frames, sample_rate, sensitivity, lead_in);
  if (candidates.empty()) return events;

  float loudness = 0.0f;
  for (const PercussionFrame& f : frames) loudness = std::max(loudness, f.frame_rms);
  loudness = std::max(loudness, kTiny);

  // Every candidate is classified first: a cymbal under a snare is read from the
  // cymbals around it. A candidate of the cymbal band alone whose cymbal level only
  // decays rings on from the stroke before.
  std::vector<std::vector<ClassifiedHit>> classified;
  std::vector<bool> rings_on;
  classified.reserve(candidates.size());
  rings_on.reserve(candidates.size());
  for (const auto& [candidate, t, context] : candidates) {
    classified.push_back(classify_onset(frames, candidate, context, sensitivity, sample_rate));
    rings_on.push_back(!context.kick_found && !context.snare_found &&
                       cymbal_level_falls(frames, candidate));
  }
  // A candidate written as a tom is classified again when a later candidate within
  // its 190 ms ring span is written as a kick: that kick's body is a new stroke's, no
  // ring of the tom's, and the ring is read above it (see HitContext).
  const std::size_t tom_ring_frames =
      base::saturating_round<std::size_t>(0.19 * static_cast<double>(sample_rate) / 256.0);
  const auto writes_tom = [](const ClassifiedHit& h) {
    return h.piece == DrumPiece::low_tom || h.piece == DrumPiece::mid_tom ||
           h.piece == DrumPiece::high_tom;
  };
  for (std::size_t k = 0; k < candidates.size(); ++k) {
    if (std::ranges::none_of(classified[k], writes_tom)) continue;
    for (std::size_t j = k + 1; j < candidates.size(); ++j) {
      if (candidates[j].frame > candidates[k].frame + tom_ring_frames) break;
      if (std::ranges::none_of(classified[j],
                               [](const ClassifiedHit& h) { return h.piece == DrumPiece::kick; }))
        continue;
      HitContext context = candidates[k].context;
      context.next_kick_frame = candidates[j].frame;
      classified[k] =
          classify_onset(frames, candidates[k].frame, context, sensitivity, sample_rate);
      break;
    }
  }
  hats_under_snares(classified, rings_on);

  std::array<std::optional<std::uint64_t>, kDrumPieceCount> last_time{};
  for (std::size_t k = 0; k < candidates.size(); ++k) {
    const auto& [candidate, t, context] = candidates[k];
    const PercussionFrame& f = frames[candidate];
    for (const ClassifiedHit& hit : classified[k]) {
      // A ringing candidate writes no cymbal that the candidate before already
      // wrote (or dropped as its re-trigger): it is that cymbal's ring. Where the
      // stroke before wrote none (its cymbal was missed under a loud snare), the ring
      // is the one sign of it and is written.
      if (is_cymbal(hit.piece) && rings_on[k] && k > 0 &&
          holds_cymbal(classified[k - 1], hit.piece))
        continue;
      auto& last = last_time[static_cast<std::size_t>(hit.piece)];
      if (last && base::saturating_sub(t, *last) < retrigger_gap_ms(hit.piece)) continue;
      last = t;
      float x = 0.0f;
      switch (hit.piece) {
        case DrumPiece::kick:
          x = f.deep_mag + 0.5f * f.low_mag;
          break;
        case DrumPiece::snare:
          x = f.low_mid_mag + f.upper_mid_mag;
          break;
        case DrumPiece::low_tom:
        case DrumPiece::mid_tom:
        case DrumPiece::high_tom:
          x = f.low_mag + f.low_mid_mag;
          break;
        default:
          x = 1.35f * (f.presence_mag + f.air_mag);
          break;
      }
      const float z = std::sqrt((0.65f * x + 0.55f * f.frame_rms) / loudness);
      const float scaled = (z < 1.0f ? z : 1.0f) * 96.0f + 30.0f;
      const std::uint8_t velocity =
          std::clamp<std::uint8_t>(base::saturating_round<std::uint8_t>(scaled), 1, 127);
      DrumScoreEvent e;
      e.timestampMs = t;
      e.durationMs = hit_duration_ms(hit.piece, frames, candidate, sample_rate);
      e.piece = hit.piece;
      e.articulation = hit_articulation(hit.piece, velocity, frames, candidate, sample_rate);
      e.velocity = velocity;
      e.confidence = std::clamp(hit.confidence, 0.22f, 0.98f);
      e.source = HitSource::drum_stem;
      e.id = "detected-" + std::to_string(t) + "-" + std::to_string(piece_info(hit.piece).gm_note);
      e.normalize();
      events.push_back(std::move(e));
    }
  }
  std::stable_sort(
      events.begin(), events.end(), [](const DrumScoreEvent& a, const DrumScoreEvent& b) {
        return a.timestampMs != b.timestampMs ? a.timestampMs < b.timestampMs : a.piece < b.piece;
      });
  return events;
}

}  // namespace onset
