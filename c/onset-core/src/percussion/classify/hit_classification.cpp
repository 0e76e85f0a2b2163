#include "onset/hit_classification.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>

#include "base/saturate.h"

namespace onset {
namespace {

constexpr float kTiny = 0x1p-23f;

// Measured on the drum kits of rendered General MIDI grooves (Standard, Room, Power,
// Electronic, TR-808 and Jazz kits of two sound fonts; levels are those of an input
// raised to a 0.85 peak, as the analysis pass does):
//
// The highest tail pitch of a kick, Hz. Acoustic kicks ring at 40-80 Hz, electronic
// ones up to about 107 Hz; a floor tom below this limit reads as a kick either way.
constexpr float kKickPitchLimitHz = 120.0f;
// The least depth of a kick's tail: its deep band (35-84 Hz) at least this many
// times its low-mid band (156-320 Hz) 38-95 ms after the onset. A kick's head rings
// below the beater's click, a snare's body above it. The Power kits' snare, whose
// body rings at 95-100 Hz and spills into the deep band, keeps 0.78-0.95; the sound
// fonts' kicks keep 1.6 or more, but miked acoustic kicks (the AVL and Hydrogen
// kits), whose tails ring at 65-108 Hz with a strong low-mid band, keep 1.1-1.4 (one
// in ten below 1.18 on one kit, 1.1 on another), and so does a kick whose tail holds
// a snare's body struck with it. 1.0, a tail at least as deep as its low-mid,
// parts them.
constexpr float kKickTailDepth = 1.0f;
// How much deeper than a lone tone at its pitch a kick's tail rings, where the tail's
// deep band (35-84 Hz) falls short of 0.9 of its low band (84-156 Hz). A tone pitched
// above the deep band reaches it only through the window's leakage: the kits' toms
// read 0.87-1.18 times what a steady tone at their tail pitch leaks, while the
// Electronic kits' kick, whose tail reads 100-120 Hz but whose head still sounds
// below it, keeps 1.28-1.95 times it. 1.23 lies between the two (their geometric
// mean). A stroke that rings on as a tom stays a tom: some floor toms' tails hold
// more than their tone's leakage too.
constexpr float kKickBelowItsTone = 1.23f;
// The highest tail pitch of a tom, Hz. The kits' toms ring at 60-175 Hz (a few high
// toms above), the bodies of their snares at 195-215 Hz; snares lower than this
// limit are told from toms by their wires (the next constant).
constexpr float kTomPitchLimitHz = 185.0f;
// The air attack, as a share of its tom attack, below which a stroke pitched above
// kTomPitchLimitHz is still a tom: a pure tone with no wires at all. The TR-808 kits'
// high toms ring at 210-261 Hz with 0.001 of it, while the snares there that pass
// every other part of the tom test keep 0.052 or more from their wires.
constexpr float kToneAirShare = 0.01f;
// A tom's air attack stays below this share of its tom attack. Where a snare's body
// rings as low as a tom's (Power, Electronic, TR-808 kits), its wires put 0.15 to
// 1.1 of it into the air band, while the toms mostly stay under 0.1.
constexpr float kTomAirShare = 0.12f;
// The smallest tom attack. Toms are full strokes (9 in 10 above 0.094), while a
// ghost snare's pitched body with its wires too quiet to show stays below 0.1.
constexpr float kTomLeastAttack = 0.1f;
// The least share of its onset's body level (low plus low-mid, the onset window's
// peak) that a tom's body still holds 100-190 ms after the onset. A tom rings on as
// a tonal drum (0.28 or more on the rendered kits, but for two short TR-808 toms
// at 0.18), while a snare's body dies with its stroke: the Electronic kits' snare,
// with a tom's pitch and too little air to show its wires, holds 0.16 at most.
constexpr float kTomRing = 0.22f;
// The least 120-240 ms sustain of a crash, of its peak (a snare's wires and a closed
// hat are gone by then).
constexpr float kCrashHold = 0.34f;
// How far a kick's candidate must raise its mid and body attacks above the file's
// lone kicks to hold a snare too (see snare_over_kick).
constexpr float kSnareOverLoneKicks = 1.7f;
// The same least share where the next attack cuts the span short and a neighbouring
// stroke was written as a tom (a fill): read to 190 ms, a fill's next tom 150 ms
// later counted as this tom's ring; read honestly, toms struck 150 ms apart hold
// 0.155 or more (nine in ten; 0.34 at the median), snares 0.25 at most (nine in
// ten). Outside a run of toms the lower share wrote snares of grooves as toms.
constexpr float kTomRingBeforeNext = 0.15f;
// The most of its onset peak a stroke's bed is taken at (see ring_bed_share): a bed as
// loud as the stroke leaves no share of the stroke's own to read.
constexpr float kMostBedShare = 0.9f;
// A cymbal with a kick is dropped below this share of the kick's low attack only
// when it is negligible: a hat closing on a kick brings 0.06-0.2 of it (the old
// 0.12 dropped most of them), the cymbal-band peak decides the rest.
constexpr float kCymbalOnKickShare = 0.04f;
// A cymbal attack whose air rises to this share of the file's hats' (the median air
// level of its cymbal peaks away from snares) is a hat struck with the drum under it,
// however loud that drum: an electronic kit's kick is 35-55 times its closed hat's
// attack, under the kick share above, where a kick's own beater brings at most half
// the hats' air.
constexpr float kHatAirOfTheFilesHats = 0.92f;
// The least 60-145 ms sustain of a ride, of its peak: closed hats keep 0.2-0.25
// there in a room's reverb, rides 0.3-0.4.
constexpr float kRideSustain = 0.3f;
// The least 60-145 ms sustain, of its peak, of a ride told by its wash holding on
// (see kRideWashHold) rather than by kRideSustain: where the stick's ping stands far
// over the wash, a ride keeps only 0.2-0.3 of that peak there, as a closed hat in a
// room's reverb does. What tells them apart is what the cymbal still holds later.
constexpr float kRideWashSustain = 0.2f;
// The least share of its 60-145 ms sustain that such a ride still holds 120-240 ms
// after the onset, the span read to its end: a ride's wash hardly decays (0.56 or
// more, 0.64 at the median), where a closed hat's sizzle dies (0.21 at the median,
// 0.53 or less in 19 of 20). Cut short by a next attack, the span keeps only its first,
// louder part and reads higher for any cymbal (rides 0.61 or more, 0.76 at the median;
// closed hats 0.42 at the median, 0.56 or less in 9 of 10): kRideWashHoldCut.
constexpr float kRideWashHold = 0.55f, kRideWashHoldCut = 0.6f;
// The least share of its own rise (its peak over the level before it) that such a ride
// sustains above that level over 60-145 ms: its wash is its own. A stroke struck into
// another cymbal's ring (a crash's, an open hat's) holds that ring, not a wash of its
// own: most keep nothing above it, where rides keep 0.1 or more (nine in ten).
constexpr float kRideOwnWash = 0.05f;
// The most share of its own rise that a ride whose 120-240 ms span the next attack
// cuts short sustains above the level before it over 60-145 ms (see own_sustain).
// Cut so, the span keeps only its first, loudest frames, and a ride's wash read there
// holds an open hat's ring (kOpenHatHold). But a ride struck into its own wash, renewed
// by the stroke before, rises little over that wash and sustains little of its own,
// where an open hat lays its whole ring over what it was struck into. Measured on the
// rendered tuning kits (strokes whose wash holds on as a ride's, read open over a span
// cut short): the rides of jazz and ride grooves, the swung upbeat struck 125-145 ms
// before the next beat, keep 0.12-0.18 (0.15 at the median), the open hats 0.27 or
// more (margins x1.24 either side).
constexpr float kCutRideOwnSustain = 0.22f;
// The least 60-145 ms sustain of an open hi-hat, of its peak.
constexpr float kOpenHatSustain = 0.2f;
// The span after the onset where an open hat still rings and a closed hat's sizzle is
// gone, ms.
constexpr double kLateSustainFromMs = 120.0, kLateSustainToMs = 240.0;
// The least 120-240 ms sustain of an open hi-hat, of its peak. A closed hat's
// sizzle is gone by then while an open one still rings: on the rendered kits
// (sound fonts and multi-sampled kits) closed hats struck alone keep 0.02-0.14
// (nine in ten) there, open ones 0.21 or more; but their 60-145 ms sustains
// overlap (closed 0.22 at the median, the open hat's least 0.2 above), and with
// that alone half of all closed hats were written open.
constexpr float kOpenHatHold = 0.18f;
// An open hat rings on until the pedal closes it, and the closing stroke, soft and
// struck into the ring, often lifts no attack of its own: what marks it is the ring
// falling away at once, where a closed hat's sizzle has long died down and a crash's or
// a ride's wash decays slowly. The ring counts as choked at a frame where the cymbal
// level falls under kChokeFall times its level kChokeFrames frames before, that level
// still holding the open hat's ring (at least kOpenHatHold of the onset's peak).
constexpr float kChokeFall = 0.5f;
constexpr std::size_t kChokeFrames = 3;
// The least share of its 60-145 ms air level (7.5-16.5 kHz) that a ride still
// holds 120-240 ms after the onset. A ride's wash hardly decays there (0.52-0.9 of
// it, all but two strokes above 0.58), while a closed hat's sizzle dies: where a
// snare's ring or a kit's room keeps the presence band, and so the sustain above,
// at a ride's level, the hat's air falls to 0.42 of it (median on the Power kits).
constexpr float kRideAirHold = 0.5f;
// A ride stroke rises out of the wash before it: its presence and air level at the
// onset is at least this many times the quietest level shortly before (the wash of
// the stroke before is at most 0.44 of a new stroke's peak). A quiet closed hat inside
// a room's reverb or a crash's ring barely rises above that ring (0.5-0.9 of its
// peak was there before it), and the ring, not the hat, gives it a ride's sustain.
constexpr float kRideAttackRatio = 2.0f;
// A bright ride, its presence band under 0.72 of its air and flat as a hat's, rings as
// a ride all the same: its wash holds on (kRideWashHold) with its air, and its ring holds
// past 100 ms (see kRingHoldsOverSizzle), but its ping stands far over that wash, where
// an open hat's ring, as loud as its attack, keeps its own level (see own_sustain).
// Measured on the rendered tuning kits, of the strokes so read: such rides keep
// 0.05-0.26 of their rise (0.17 at the median), open hats 0.30 or more (0.61 at the
// median): kBrightRideOwnWash. A cymbal struck as a crash there but airier still, its
// presence 0.2 of its air or less, rises and holds as such a ride does; the rides'
// presence keeps 0.4 of their air or more: kBrightRidePresence.
constexpr float kBrightRideOwnWash = 0.28f, kBrightRidePresence = 0.3f;
// The cymbal re-trigger gap, ms: a candidate up to this long after the stroke it
// belongs to must still see the quiet before that stroke.
constexpr double kCymbalRetriggerMs = 34.0;

// The span of an onset's tail, ms after it, and its least frames at any rate.
constexpr double kTailFromMs = 38.0, kTailToMs = 95.0;
constexpr std::size_t kTailFromLeastFrames = 5, kTailToLeastFrames = 11;
// The end of the span a stroke's ring past its tail is read over (see
// ring_past_the_tail), ms after the onset: short enough for the span to fit before
// the next stroke of a fill's tom run, 150 ms on.
constexpr double kRingPastTailToMs = 125.0;

// Frames for a span of milliseconds at least `least`, rounded half away from zero.
std::size_t frames_for_ms(double ms, std::uint32_t sample_rate, std::size_t least) {
  const double frames = std::round(ms / 1000.0 * static_cast<double>(sample_rate) / 256.0);
  return std::max(base::saturating_cast<std::size_t>(frames), least);
}

// A running maximum that a NaN running value never blocks.
void keep_max(float& running, float value) {
  if (std::isnan(running) || value > running) running = value;
}

float air_band(const PercussionFrame& f) {
  return f.air_mag;
}
float low_sum(const PercussionFrame& f) {
  return f.deep_mag + f.low_mag + f.low_mid_mag;
}
float cymbal_level(const PercussionFrame& f) {
  return f.presence_mag + f.air_mag;
}
float snare_level(const PercussionFrame& f) {
  return f.low_mid_mag + f.upper_mid_mag;
}

// The deep band's magnitude over the low band's (84-156 Hz) that a steady tone at
// `pitch_hz` alone puts into them through the frames' Hann window at `sample_rate`.
// The tone is taken as one positive frequency, so the figure holds for any phase.
float lone_tone_depth(float pitch_hz, std::uint32_t sample_rate) {
  static const std::vector<double> window = [] {
    std::vector<double> w(kPercussionFrameSize);
    for (std::size_t n = 0; n < w.size(); ++n)
      w[n] = 0.5 * (1.0 - std::cos(2.0 * std::numbers::pi * static_cast<double>(n) /
                                   static_cast<double>(kPercussionFrameSize)));
    return w;
  }();
  const PercussionBands bands = PercussionBands::make(sample_rate);
  const auto band = [&](BinRange range) {
    double sum = 0.0;
    for (std::size_t k = range.lo; k <= range.hi; ++k) {
      // The windowed tone's component at bin k: the window summed along a phasor
      // turning at the tone's offset from the bin.
      const double step = 2.0 * std::numbers::pi *
                          (static_cast<double>(pitch_hz) / static_cast<double>(sample_rate) -
                           static_cast<double>(k) / static_cast<double>(kPercussionFftSize));
      const double turn_re = std::cos(step), turn_im = std::sin(step);
      double re = 0.0, im = 0.0, phasor_re = 1.0, phasor_im = 0.0;
      for (const double w : window) {
        re += w * phasor_re;
        im += w * phasor_im;
        const double next_re = phasor_re * turn_re - phasor_im * turn_im;
        phasor_im = phasor_re * turn_im + phasor_im * turn_re;
        phasor_re = next_re;
      }
      sum += re * re + im * im;
    }
    return std::sqrt(sum);
  };
  const double low = band(bands[PercussionBands::low]);
  return low <= 0.0 ? 0.0f : static_cast<float>(band(bands[PercussionBands::deep]) / low);
}

// Whether a tail pitched above the deep band holds clearly more deep band than its
// tone alone would leak there: a kick's head sounding below its tail pitch.
bool deeper_than_its_tone(const OnsetTail& tail, std::uint32_t sample_rate) {
  if (!(tail.pitch_hz > 0.0f)) return false;
  const float leaked = lone_tone_depth(tail.pitch_hz, sample_rate) * tail.low_mean;
  return tail.deep_mean >= kKickBelowItsTone * leaked;
}

// The attack sums of a summary.
struct Attacks {
  float low, body, mid, high, total, tom, body_level, upper_level, air_level;
  explicit Attacks(const PercussionFrame& s)
      : low(s.deep_rise + s.low_rise),
        body(s.low_mid_rise),
        mid(s.upper_mid_rise),
        high(s.presence_rise + s.air_rise),
        total(body + low + mid + high),
        tom(s.low_mid_rise + s.low_rise),
        body_level(s.low_mid_rms_rise),
        upper_level(s.upper_mid_rms_rise),
        air_level(s.air_rms_rise) {}
};

// The least share of a stroke's attack in the deep and low bands (up to 156 Hz) that
// tells a kick was struck there whether or not the kick band kept a peak: a hat's or a
// snare's stick brings its attack to the bands above, and in a sixteenth double kick
// the kick band often cannot rise over the ring of the kick before. Measured on the
// rendered metal grooves: of the kicks struck so on the sound fonts' Power and
// Electronic kits, 35 of 41 bring 0.5-0.9 of their attack there (the median 0.74 and
// 0.54), the kicks lost under a hat peak alone 0.62-0.90; strokes without a kick
// mostly under 0.45.
constexpr float kKickStrokeLowShare = 0.5f;

// The mean of `level` over the frames from_ms..to_ms after the onset at `n`, the
// walk stopping before a new attack (a frame above 1.45 times the one before it);
// nullopt when the span is empty or lies past the last frame.
std::optional<float> mean_level_after(std::span<const PercussionFrame> frames, std::size_t n,
                                      double from_ms, double to_ms, std::uint32_t sample_rate,
                                      float (*level)(const PercussionFrame&), std::size_t limit) {
  const std::size_t last = std::min(frames.size() - 1, limit);
  const std::size_t start = n + frames_for_ms(from_ms, sample_rate, 6);
  const std::size_t end = std::min(last, n + frames_for_ms(to_ms, sample_rate, 12));
  if (start >= end) return std::nullopt;
  float sum = 0.0f;
  std::size_t counted = 0;
  for (std::size_t f = start; f <= end; ++f) {
    if (f > start && level(frames[f]) > 1.45f * level(frames[f - 1])) break;
    sum += level(frames[f]);
    ++counted;
  }
  if (counted == 0) return std::nullopt;
  return sum / static_cast<float>(counted);
}

// Whether the air level 120-240 ms after the onset holds kRideAirHold of its
// level 60-145 ms after it (a missing later span holds nothing).
bool air_holds(std::span<const PercussionFrame> frames, std::size_t n, std::uint32_t sample_rate,
               std::size_t limit) {
  const float early =
      mean_level_after(frames, n, 60.0, 145.0, sample_rate, air_band, limit).value_or(0);
  const float late =
      mean_level_after(frames, n, 120.0, 240.0, sample_rate, air_band, limit).value_or(0);
  return late >= kRideAirHold * early;
}

// The presence and air level of the onset: its peak over N ..= N + 2, as for the
// sustain.
float cymbal_peak(std::span<const PercussionFrame> frames, std::size_t n) {
  float peak = 0.0f;
  for (std::size_t i = n; i <= std::min(n + 2, frames.size() - 1); ++i)
    keep_max(peak, cymbal_level(frames[i]));
  return peak;
}

// The quietest `level` of the frames before the onset window: from two frames before
// the onset back over the cymbal re-trigger gap; nullopt for an onset with no frame
// before it.
template <class Level>
std::optional<float> quietest_before(std::span<const PercussionFrame> frames, std::size_t n,
                                     std::uint32_t sample_rate, Level level) {
  const std::size_t back = frames_for_ms(kCymbalRetriggerMs, sample_rate, 1) + 2;
  std::optional<float> quiet;
  for (std::size_t b = 2; b <= back && b <= n; ++b)
    quiet = std::min(quiet.value_or(INFINITY), level(frames[n - b]));
  return quiet;
}

// The quietest presence and air level of the frames before the onset window (see
// quietest_before).
std::optional<float> cymbal_level_before(std::span<const PercussionFrame> frames, std::size_t n,
                                         std::uint32_t sample_rate) {
  return quietest_before(frames, n, sample_rate,
                         [](const PercussionFrame& f) { return cymbal_level(f); });
}

// Whether the onset's cymbal level (see cymbal_peak) reaches kRideAttackRatio times
// the level before it (see cymbal_level_before). An onset with no frame before it
// rises from silence.
bool rises_from_quiet(std::span<const PercussionFrame> frames, std::size_t n,
                      std::uint32_t sample_rate) {
  const std::optional<float> quiet = cymbal_level_before(frames, n, sample_rate);
  return !quiet || cymbal_peak(frames, n) >= kRideAttackRatio * *quiet;
}

// The least share of its own rise (its peak over the level before it, see
// cymbal_level_before) that an open hi-hat keeps above that level 60-145 ms after
// the onset. Struck into a crash's or a ride's wash, a closed hat reads that wash as
// its sustain (0.25-0.43 of its peak at the quartiles, where it keeps 0.11-0.24
// struck alone), and half of those were written open; above the wash it keeps 0.10
// at most (nine in ten 0), open hats 0.29 or more struck alone and 0.13 or more
// (three in four) in the wash. Measured on the rendered tuning kits.
constexpr float kOpenHatOwnSustain = 0.12f;

// The least share of its cymbal level 60-80 ms after the onset that a ride's wash or
// an open hat's ring still holds 100-140 ms after it: both hardly decay there, where a
// closed hat's sizzle falls away however long it rings. A kit whose closed hat rings
// for 300 ms or more keeps a ride's 60-145 ms sustain and a ride's air, and where the
// next sixteenth cuts the later spans short every such hat was written as a ride or an
// open hat. Measured on the rendered tuning kits (strokes with one cymbal, read as a
// ride or an open hat, without a snare): rides keep 0.63 or more (0.75 nine in ten),
// open hats 0.65 or more, the closed hats read so 0.59 at the median, those of the
// long-ringing kit 0.5.
constexpr float kRingHoldsOverSizzle = 0.6f;
constexpr double kSizzleFromMs = 60.0, kSizzleToMs = 80.0;
constexpr double kSizzleHeldFromMs = 100.0, kSizzleHeldToMs = 140.0;

// Whether the cymbal's level falls away as a closed hat's sizzle does between
// kSizzleFromMs..kSizzleToMs and kSizzleHeldFromMs..kSizzleHeldToMs after the onset
// (see kRingHoldsOverSizzle), both spans read up to frame `limit`; false where either
// is unread.
bool sizzle_dies(std::span<const PercussionFrame> frames, std::size_t n, std::uint32_t sample_rate,
                 std::size_t limit) {
  const std::optional<float> early =
      mean_level_after(frames, n, kSizzleFromMs, kSizzleToMs, sample_rate, cymbal_level, limit);
  const std::optional<float> held = mean_level_after(frames, n, kSizzleHeldFromMs, kSizzleHeldToMs,
                                                     sample_rate, cymbal_level, limit);
  return early && held && *early > kTiny && *held < kRingHoldsOverSizzle * *early;
}

float own_sustain(std::span<const PercussionFrame> frames, std::size_t n, std::uint32_t sample_rate,
                  std::size_t limit);

// Whether the 120-240 ms span after the onset at frame `n` is read to its end before
// frame `limit` (the next attack's) cuts it short.
bool late_span_read_to_its_end(std::span<const PercussionFrame> frames, std::size_t n,
                               std::uint32_t sample_rate, std::size_t limit) {
  return std::min(limit, frames.size() - 1) >= n + frames_for_ms(kLateSustainToMs, sample_rate, 12);
}

// A ride rings on until the next stroke, where a closed hat's sizzle is gone well
// within a quarter second: read where the next attack comes only past kRingOnToMs (a
// ride's beats with no skip note after them), the stroke's mean cymbal level
// kRingOnFromMs-kRingOnToMs after the onset, of its peak. A stroke with no next attack
// is not read so: at the end of a take the last hat's ring is left to die in the kit's
// room and tail, and reads on as a ride's would. Measured on the rendered tuning kits
// (every groove, cymbals read as closed hats with a 60-145 ms sustain under a ride's):
// the rides of a ride groove whose stick's ping stands far over its wash hold 0.068 or
// more, the closed hats 0.002 at the most (margins x3.4/x10). The ring must be the
// stroke's own wash (kRideOwnWash): a drum struck into a hat's ring in a room, or a tom
// at a take's end, holds only what rang before it (0.03 of its rise at the most).
constexpr double kRingOnFromMs = 240.0, kRingOnToMs = 380.0;
constexpr float kRideRingsOn = 0.02f;

bool rings_on_to_the_next_stroke(std::span<const PercussionFrame> frames, std::size_t n,
                                 std::uint32_t sample_rate, std::size_t limit) {
  if (limit >= frames.size() - 1 || limit <= n + frames_for_ms(kRingOnToMs, sample_rate, 24) ||
      own_sustain(frames, n, sample_rate, limit) < kRideOwnWash)
    return false;
  const std::optional<float> ring =
      mean_level_after(frames, n, kRingOnFromMs, kRingOnToMs, sample_rate, cymbal_level, limit);
  return ring && *ring >= kRideRingsOn * cymbal_peak(frames, n);
}

// Whether the cymbal rings on to the next stroke (see rings_on_to_the_next_stroke) with a
// ride's presence over its air (see kBrightRidePresence): a drum machine's lone cymbal
// rings on so too, its presence 0.16 of its air at the most.
bool rings_on_as_a_ride(std::span<const PercussionFrame> frames, std::size_t n,
                        const PercussionFrame& summary, std::uint32_t sample_rate,
                        std::size_t limit) {
  return summary.presence_rms >= kBrightRidePresence * summary.air_rms &&
         rings_on_to_the_next_stroke(frames, n, sample_rate, limit);
}

// Whether the cymbal holds its 60-145 ms sustain (`sustain`, of its peak) on 120-240 ms
// after the onset as a ride's wash does (see kRideWashHold), that span read up to frame
// `limit`; false where it is unread.
bool wash_holds_on(std::span<const PercussionFrame> frames, std::size_t n,
                   std::uint32_t sample_rate, std::size_t limit, float sustain) {
  if (!mean_level_after(frames, n, kLateSustainFromMs, kLateSustainToMs, sample_rate, cymbal_level,
                        limit))
    return false;
  const float hold =
      sustain_ratio(frames, n, kLateSustainFromMs, kLateSustainToMs, sample_rate, limit).first;
  const bool read_to_its_end = late_span_read_to_its_end(frames, n, sample_rate, limit);
  return hold >= (read_to_its_end ? kRideWashHold : kRideWashHoldCut) * sustain;
}

// Whether a cymbal whose 60-145 ms sustain (`sustain`, of its peak) lies between
// kRideWashSustain and kRideSustain holds it on 120-240 ms after the onset as a ride's
// wash of its own (see kRideWashHold, kRideOwnWash), that span read up to frame `limit`;
// false where it is unread.
bool wash_holds_as_a_rides(std::span<const PercussionFrame> frames, std::size_t n,
                           std::uint32_t sample_rate, std::size_t limit, float sustain) {
  return sustain >= kRideWashSustain && sustain < kRideSustain &&
         own_sustain(frames, n, sample_rate, limit) >= kRideOwnWash &&
         wash_holds_on(frames, n, sample_rate, limit, sustain);
}

// Whether a cymbal whose presence and air fail a ride's sound (see cymbal_kind), its
// 60-145 ms sustain `sustain` of its peak, is a bright ride (see kBrightRideOwnWash): it
// brings air, it rises from the quiet before it, its wash and its air hold on, its ring
// does not die as a sizzle, and it sustains above the level before it a ride's share of
// its rise, not an open hat's; read up to frame `limit`.
bool bright_rides_wash(std::span<const PercussionFrame> frames, std::size_t n,
                       const PercussionFrame& summary, std::uint32_t sample_rate,
                       std::size_t limit, float sustain) {
  if (sustain < kRideWashSustain || !(summary.air_rms > kTiny) ||
      summary.presence_rms < kBrightRidePresence * summary.air_rms)
    return false;
  const float own = own_sustain(frames, n, sample_rate, limit);
  return own >= kRideOwnWash && own < kBrightRideOwnWash &&
         rises_from_quiet(frames, n, sample_rate) && air_holds(frames, n, sample_rate, limit) &&
         wash_holds_on(frames, n, sample_rate, limit, sustain) &&
         !sizzle_dies(frames, n, sample_rate, limit);
}

// Whether a cymbal whose 60-145 ms sustain is `sustain`, its 120-240 ms span cut short
// at frame `limit`, holds on as a ride's wash (see wash_holds_as_a_rides) and sustains
// under kCutRideOwnSustain of its own rise: a ride however its cut span reads.
bool cut_ride_by_its_own_wash(std::span<const PercussionFrame> frames, std::size_t n,
                              std::uint32_t sample_rate, std::size_t limit, float sustain) {
  return !late_span_read_to_its_end(frames, n, sample_rate, limit) &&
         own_sustain(frames, n, sample_rate, limit) < kCutRideOwnSustain &&
         wash_holds_as_a_rides(frames, n, sample_rate, limit, sustain);
}

// Whether a cymbal read as `read` is a ride told by its wash holding on (see
// wash_holds_as_a_rides), its 60-145 ms sustain read up to frame `limit`.
bool ride_told_by_its_wash(DrumPiece read, std::span<const PercussionFrame> frames,
                           std::size_t n, std::uint32_t sample_rate, std::size_t limit) {
  return read == DrumPiece::ride &&
         wash_holds_as_a_rides(frames, n, sample_rate, limit,
                               sustain_ratio(frames, n, 60.0, 145.0, sample_rate, limit).first);
}

// A ride or an open hat read at the onset whose cymbal level falls away as a closed
// hat's sizzle does (see sizzle_dies) is the closed hat; any other piece as read.
// Under a snare the wires' buzz fills the early span and is gone by the later one, and
// a ride's wash read there falls as a sizzle does (one in seven rides struck with a
// snare on the rendered tuning kits): a ride under a snare is read from the cymbals
// struck around it instead (see rides_between_hats). An open hat's ring stands over
// the wires (those struck with a snare keep 0.8 there, the closed hats read open 0.42
// at the median).
DrumPiece closed_where_sizzle_dies(DrumPiece read, bool under_snare,
                                   std::span<const PercussionFrame> frames, std::size_t n,
                                   std::uint32_t sample_rate, std::size_t limit) {
  // A ride told by its wash (see wash_holds_as_a_rides) has shown over 120-240 ms that
  // it does not die as a sizzle: what falls by 100-140 ms is its stick's ping fading
  // into the wash.
  const bool told_by_its_wash = ride_told_by_its_wash(read, frames, n, sample_rate, limit);
  const bool rings =
      read == DrumPiece::open_hat || (read == DrumPiece::ride && !under_snare && !told_by_its_wash);
  return rings && sizzle_dies(frames, n, sample_rate, limit) ? DrumPiece::closed_hat : read;
}

// The mean cymbal level 60-145 ms after the onset (as the sustain reads it, up to
// frame `limit`) above the level before the onset, over the onset's rise above that
// level: what the stroke itself sustains. 0 where nothing is read.
float own_sustain(std::span<const PercussionFrame> frames, std::size_t n, std::uint32_t sample_rate,
                  std::size_t limit) {
  const std::optional<float> mean =
      mean_level_after(frames, n, 60.0, 145.0, sample_rate, cymbal_level, limit);
  if (!mean) return 0.0f;
  const float before = cymbal_level_before(frames, n, sample_rate).value_or(0.0f);
  const float rise = cymbal_peak(frames, n) - before;
  return rise > kTiny ? std::max(0.0f, *mean - before) / rise : 0.0f;
}

// A hat struck into a crash's wash that rises under kWashedHatRise times the level it
// was struck into (see cymbal_level_before) leaves its own sustain hidden: the wash
// falls under an open hat's ring as it rings, so the 60-145 ms level stands at or
// under the level before the onset, open or closed (see own_sustain). What tells the
// open hat there is its air: a crash's wash darkens as it decays, losing its air
// first, where an open hat rings bright until the pedal closes it and a closed hat's
// sizzle is gone by 60 ms. Measured on the rendered tuning kits, hats rising under
// 1.6 times that level with a 60-145 ms sustain and hold that would read them open
// but for their own sustain: the open hats (four-on-the-floor's offbeats after the
// downbeat's crash) keep 1.16 or more of the air before the onset over 60-145 ms,
// 1.25 at the median; closed hats 0.9 at the median, 1.2 or more in 1 of 50.
constexpr float kWashedHatRise = 1.6f;
constexpr float kOpenHatAirOverTheWash = 1.2f;
// A crash's wash decays: just before the hat (see cymbal_level_before) it stands under
// kWashFalls times its quietest level kWashFallsFromMs..kWashFallsToMs before the onset.
// The open hats above were struck where it had fallen to 0.76-0.91 of that; a level
// that holds or climbs there is no crash's decaying wash but strokes still sounding
// (the closed hats of a kit's fills that read bright were struck into a level 1.08-1.5
// times the earlier one).
constexpr float kWashFalls = 0.95f;
constexpr double kWashFallsFromMs = 130.0, kWashFallsToMs = 100.0;

// Whether a hat barely rising out of a wash (see kWashedHatRise) rings bright over it
// as an open hat does (see kOpenHatAirOverTheWash), the air read 60-145 ms after the
// onset up to frame `limit` against the quietest air before the onset (over the frames
// cymbal_level_before reads), where the wash falls as a crash's does (see kWashFalls);
// false where either is unread or no air rang before.
bool rings_bright_over_a_wash(std::span<const PercussionFrame> frames, std::size_t n,
                              std::uint32_t sample_rate, std::size_t limit) {
  const std::optional<float> quiet = cymbal_level_before(frames, n, sample_rate);
  if (!quiet || cymbal_peak(frames, n) >= kWashedHatRise * *quiet) return false;
  const std::size_t from = frames_for_ms(kWashFallsFromMs, sample_rate, 1);
  if (from > n) return false;
  float earlier = INFINITY;
  for (std::size_t b = frames_for_ms(kWashFallsToMs, sample_rate, 1); b <= from; ++b)
    earlier = std::min(earlier, cymbal_level(frames[n - b]));
  if (!(*quiet < kWashFalls * earlier)) return false;
  const std::size_t back = frames_for_ms(kCymbalRetriggerMs, sample_rate, 1) + 2;
  float air_before = INFINITY;
  for (std::size_t b = 2; b <= back && b <= n; ++b)
    air_before = std::min(air_before, air_band(frames[n - b]));
  const std::optional<float> air =
      mean_level_after(frames, n, 60.0, 145.0, sample_rate, air_band, limit);
  return air_before > kTiny && air && *air >= kOpenHatAirOverTheWash * air_before;
}

float tom_body(const PercussionFrame& f) {
  return f.low_mag + f.low_mid_mag;
}

float low_mid_band(const PercussionFrame& f) {
  return f.low_mid_mag;
}

// The band a stroke's ring is read in (see tom_rings): the body (low plus low-mid),
// or the low-mid band alone where a kick comes within the span 100-190 ms on.
using BodyLevel = float (*)(const PercussionFrame&);
BodyLevel ring_body(std::span<const PercussionFrame> frames, std::size_t n, std::size_t next_kick,
                    std::uint32_t sample_rate, std::size_t limit) {
  const std::size_t end =
      std::min({n + frames_for_ms(kTomRingToMs, sample_rate, 1), frames.size() - 1, limit});
  return next_kick <= end ? low_mid_band : tom_body;
}

// The loudest `body` level over the onset window.
float onset_body_peak(std::span<const PercussionFrame> frames, std::size_t n, BodyLevel body) {
  float peak = 0.0f;
  for (std::size_t i = n == 0 ? 0 : n - 1; i <= std::min(n + 3, frames.size() - 1); ++i)
    keep_max(peak, body(frames[i]));
  return peak;
}

// The share of its peak over the onset window that the body level holds 100-190 ms
// after the onset, read as tom_rings reads it (see there): 0 where the next attack
// leaves nothing of the span, nullopt where the span lies past the last frame.
std::optional<float> tom_ring_share(std::span<const PercussionFrame> frames, std::size_t n,
                                    std::size_t next_kick, std::uint32_t sample_rate,
                                    std::size_t limit) {
  const std::size_t last = frames.size() - 1;
  const std::size_t from = n + frames_for_ms(kTomRingFromMs, sample_rate, 1);
  if (limit < from && limit < last) return 0.0f;
  const std::size_t end = std::min({n + frames_for_ms(kTomRingToMs, sample_rate, 1), last, limit});
  const BodyLevel body = ring_body(frames, n, next_kick, sample_rate, limit);
  const float peak = onset_body_peak(frames, n, body);
  float sum = 0.0f;
  std::size_t counted = 0;
  for (std::size_t i = from; i <= end; ++i) {
    sum += body(frames[i]);
    ++counted;
  }
  if (counted == 0) return std::nullopt;
  return sum / static_cast<float>(counted) / std::max(peak, kTiny);
}

// The spans before a stroke's onset whose quietest body level is the bed it was struck
// into, ms: the nearer one ends before the stroke's own frame window (1024 samples,
// 23 ms at 44.1 kHz) reaches its attack; the earlier one tells how the bed holds.
constexpr double kRingBedFromMs = 35.0, kRingBedToMs = 15.0;
constexpr double kEarlyBedFromMs = 120.0, kEarlyBedToMs = 100.0;
// The least cymbal level (presence and air) over the body level in the bed of a stroke
// struck under a cymbal's wash. Measured on rendered takes: the bed between a ride's
// strokes 1.5-3.4 times its body, the bed of a tom struck into the ring of the tom
// before 0.005 of it (a miked tom's body swells again as it rings, and holds).
constexpr float kWashOverBed = 1.0f;

// The quietest `body` level from `from_ms` to `to_ms` before frame `n`.
float quietest_before(std::span<const PercussionFrame> frames, std::size_t n, BodyLevel body,
                      double from_ms, double to_ms, std::uint32_t sample_rate) {
  const std::size_t back_from = frames_for_ms(from_ms, sample_rate, 1);
  float bed = body(frames[n - back_from]);
  for (std::size_t back = frames_for_ms(to_ms, sample_rate, 1); back < back_from; ++back)
    bed = std::min(bed, body(frames[n - back]));
  return bed;
}

// The `body` level of the bed a stroke was struck into (its quietest kRingBedFromMs to
// kRingBedToMs before the onset), where that bed is a cymbal's wash: it holds a cymbal
// level, at least kWashOverBed times its body level. nullopt elsewhere, and where too
// few frames lie before the stroke.
std::optional<float> wash_bed(std::span<const PercussionFrame> frames, std::size_t n,
                              BodyLevel body, std::uint32_t sample_rate) {
  if (n < frames_for_ms(kRingBedFromMs, sample_rate, 1)) return std::nullopt;
  const float bed = quietest_before(frames, n, body, kRingBedFromMs, kRingBedToMs, sample_rate);
  const float wash =
      quietest_before(frames, n, cymbal_level, kRingBedFromMs, kRingBedToMs, sample_rate);
  if (!(wash > kTiny && wash >= kWashOverBed * bed)) return std::nullopt;
  return bed;
}

// Whether a stroke was struck into a cymbal's wash (see wash_bed), its body read in the
// band its ring is read in (see ring_body).
bool struck_into_a_wash(std::span<const PercussionFrame> frames, std::size_t n,
                        std::size_t next_kick, std::uint32_t sample_rate, std::size_t limit) {
  return wash_bed(frames, n, ring_body(frames, n, next_kick, sample_rate, limit), sample_rate)
      .has_value();
}

// The body level a stroke was struck into that holds on through its ring's span, as a
// share of its peak over the onset window, in the band its ring is read in (see
// ring_body); 0 where too few frames lie before it. The bed is the quietest level
// kRingBedFromMs to kRingBedToMs before the onset, carried on as it fell from the one
// kEarlyBedFromMs to kEarlyBedToMs before: a ride's wash, renewed at every stroke of
// the ride, holds its level, where the ring of a drum struck before dies on (its bed's
// fall, twice over, about the span from the bed to the ring read). Only a cymbal's wash
// is taken as a bed (see kWashOverBed): a drum's ring is the drum's, and a tom struck
// into it rings on with it.
float ring_bed_share(std::span<const PercussionFrame> frames, std::size_t n, std::size_t next_kick,
                     std::uint32_t sample_rate, std::size_t limit) {
  if (n < frames_for_ms(kEarlyBedFromMs, sample_rate, 1)) return 0.0f;
  const BodyLevel body = ring_body(frames, n, next_kick, sample_rate, limit);
  const std::optional<float> washed = wash_bed(frames, n, body, sample_rate);
  if (!washed) return 0.0f;
  const float bed = *washed;
  const float early = quietest_before(frames, n, body, kEarlyBedFromMs, kEarlyBedToMs, sample_rate);
  const float holds = std::min(bed / std::max(early, kTiny), 1.0f);
  const float share = bed * holds * holds / std::max(onset_body_peak(frames, n, body), kTiny);
  return std::clamp(share, 0.0f, kMostBedShare);
}

// Whether the body level 100-190 ms after the onset holds kTomRing of its peak over
// the onset window (a span past the last frame tells nothing and holds). Where a
// kick comes within the span (`next_kick`, its onset frame), the kick's body fills
// the low band (84-156 Hz) the tom's body shares, and read as the ring it makes a
// snare whose body died before it a tom: the ring is then read from the low-mid
// band alone (156-320 Hz, the tom's overtones and a snare's body), where a kick
// brings only its beater's click.
//
// The span ends before the next attack (`limit`, the last frame it may read): read
// past it, a fast double kick's next stroke rang as this one's ring. Where the next
// attack leaves nothing of the span, the stroke cannot show that it rings on.
//
// Outside a run of toms the ring is what the stroke adds over the bed it was struck
// into (see ring_bed_share): a ride's wash, renewed at every stroke of the ride, fills
// the body's bands between strokes and on through the span, and a snare's body under it
// read as ringing on as a tom's. In a run the bed is the tom before's ring, dying on.
bool tom_rings(std::span<const PercussionFrame> frames, std::size_t n, std::size_t next_kick,
               std::uint32_t sample_rate, std::size_t limit, bool in_tom_run) {
  const std::size_t last = frames.size() - 1;
  const std::optional<float> ring = tom_ring_share(frames, n, next_kick, sample_rate, limit);
  const bool cut = limit < std::min(n + frames_for_ms(kTomRingToMs, sample_rate, 1), last);
  const float share = cut && in_tom_run ? kTomRingBeforeNext : kTomRing;
  const float bed = in_tom_run ? 0.0f : ring_bed_share(frames, n, next_kick, sample_rate, limit);
  return !ring || *ring - bed >= share * (1.0f - bed);
}

// A tom is a tonal drum: after its stick's attack its body (low plus low-mid, 84-320
// Hz) rings on at one pitch, while a snare's body sounds under its wires' noise and a
// kick's head falls through the deep band. Read over the frames after the onset
// window (N + 4 on) up to 190 ms or the frame before the next attack, where the body
// still holds kRingFloor of its onset peak: at least kTonalLeastFrames of them (about
// 46 ms of ring), and kSteadyShare of those within kSteadyPitch of their median
// pitch. Measured on the rendered tuning kits' fills and grooves: toms 0.9 at the
// median (0.5 at the tenth percentile), kicks 0.36 (three in four below 0.7). The
// decay is left out: the TR-808 kits' toms, pure tones, die as fast as a kick.
constexpr float kRingFloor = 0.05f;
constexpr std::size_t kTonalLeastFrames = 8;
constexpr float kSteadyShare = 0.7f;
constexpr float kSteadyPitch = 0.08f;
// The pitch is read to a fixed share of a bin whatever the tone (the frame's 23 ms
// window at 44.1 kHz, its spectrum 21.5 Hz a bin), so a low tom's ring, its modes
// beating in so short a window, reads up and down by more than kSteadyPitch of its
// pitch: the sound fonts' low and floor toms at 75-115 Hz wander 7-11 Hz from frame
// to frame. Their ring is steady within half a bin.
constexpr float kSteadyPitchBins = 0.5f;
// The frames of the onset window after its onset (N - 1 ..= N + 3).
constexpr std::size_t kOnsetWindowAfter = 3;
// The tones a tom rings at, Hz: from 65 Hz up to the pitch band's top (320 Hz). Below
// it a steady ring is a kick's, whatever bands found it: the TR-808 kick rings on at
// 54 Hz and ElectricEmpireKit's at 60-62 Hz as pure tones (the latter written as
// toms where a double kick hid their kick-band peaks), while of the 4823 kicks of the
// tuning kits with a body attack 26 ring on at one pitch from 65 Hz up (all of them
// under the hats' sustain). A steady ring from 65 Hz up is a tom even with a
// kick-band peak: the electronic and sound-font kits' low and floor toms ring so at
// 65-130 Hz (the sound fonts' lowest floor toms at 61-68 Hz are partly lost). Above
// kTomPitchLimitHz only a pure tone is a tom: an electronic snare's body rings on at
// 215 Hz under a noise burst too short for wires (its air attack 0.08-0.1 of its
// body's, the steady toms' above 185 Hz 0.001 at most).
constexpr float kTonalTomLeastHz = 65.0f;
constexpr float kTonalTomMostHz = 320.0f;

// A tom's head rings at its fundamental and at an overtone (a membrane's modes lie at
// 1.59-2.92 times the first), and on a short frame the louder of the two can change
// from frame to frame: a miked floor tom reads 62-75 Hz and 180-215 Hz by turns. Such
// a ring is steady when kSteadyShare of its frames sit at one of the two, the upper
// kOvertoneLeast to kOvertoneMost times the lower; its pitch is the lower (the
// fundamental). Two tones need twice the frames one does (2 * kTonalLeastFrames): a
// fast double kick's ring, cut at 9 frames by the next stroke, reads its head and its
// harmonic by turns.
constexpr float kOvertoneLeast = 1.55f;
constexpr float kOvertoneMost = 3.2f;

template <typename Near>
std::optional<float> two_mode_ring_pitch(const std::vector<float>& pitches, float median,
                                         const Near& near) {
  std::vector<float> off;
  for (float p : pitches)
    if (!near(p, median)) off.push_back(p);
  if (off.empty() || pitches.size() < 2 * kTonalLeastFrames) return std::nullopt;
  std::ranges::nth_element(off, off.begin() + static_cast<std::ptrdiff_t>(off.size() / 2));
  const float other = off[off.size() / 2];
  const float low = std::min(median, other), high = std::max(median, other);
  if (high < kOvertoneLeast * low || high > kOvertoneMost * low) return std::nullopt;
  const auto steady =
      std::ranges::count_if(pitches, [&](float p) { return near(p, median) || near(p, other); });
  if (static_cast<float>(steady) < kSteadyShare * static_cast<float>(pitches.size()))
    return std::nullopt;
  return low;
}

// The pitches of the body's ring, frame by frame, over the frames steady_ring_pitch
// reads (see kRingFloor); empty where the onset window holds no body.
std::vector<float> ring_pitches(std::span<const PercussionFrame> frames, std::size_t n,
                                std::uint32_t sample_rate, std::size_t limit) {
  const std::size_t last = std::min(frames.size() - 1, limit);
  const std::size_t end = std::min(n + frames_for_ms(kTomRingToMs, sample_rate, 1), last);
  float peak = 0.0f;
  for (std::size_t i = n == 0 ? 0 : n - 1; i <= std::min(n + kOnsetWindowAfter, last); ++i)
    keep_max(peak, tom_body(frames[i]));
  std::vector<float> pitches;
  if (!(peak > kTiny)) return pitches;
  for (std::size_t i = n + kOnsetWindowAfter + 1; i <= end; ++i)
    if (tom_body(frames[i]) > kRingFloor * peak) pitches.push_back(frames[i].pitch_hz);
  return pitches;
}

// The median pitch of the body's ring when it rings on at one pitch (see
// kSteadyShare; a frame within kSteadyPitch of the median, or `least_steady_hz`),
// nullopt otherwise.
std::optional<float> steady_ring_pitch(std::span<const PercussionFrame> frames, std::size_t n,
                                       std::uint32_t sample_rate, std::size_t limit,
                                       float least_steady_hz) {
  const std::vector<float> pitches = ring_pitches(frames, n, sample_rate, limit);
  if (pitches.size() < kTonalLeastFrames) return std::nullopt;
  std::vector<float> sorted = pitches;
  std::ranges::nth_element(sorted, sorted.begin() + static_cast<std::ptrdiff_t>(sorted.size() / 2));
  const float median = sorted[sorted.size() / 2];
  const auto near = [&](float p, float centre) {
    return std::fabs(p - centre) <= std::max(kSteadyPitch * centre, least_steady_hz);
  };
  const auto steady = std::ranges::count_if(pitches, [&](float p) { return near(p, median); });
  if (static_cast<float>(steady) >= kSteadyShare * static_cast<float>(pitches.size()))
    return median;
  return two_mode_ring_pitch(pitches, median, near);
}

// An electronic tom's tone is swept down as it rings (its oscillator's pitch falls
// from the stick's attack on), so it rings at no one pitch, but it glides: kSteadyShare
// of its frames lie within what a steady ring wanders (see kSteadyPitch and
// `least_steady_hz`) of the straight line fitted through them (least squares over the
// frames), and along that line the pitch falls, the line's first frame at least
// kSweepFall times its last. The sound fonts' Electronic kits' toms glide so from 320
// to 200 Hz (high toms) and from 190 to 150 Hz (floor toms), the pitch read on a short
// frame wandering about the line as a steady low tom's does about its one pitch; a
// steady ring falls by a few hundredths. The glide must end at a tom's tone
// (kTonalTomLeastHz and up): an electronic kick is swept down into the deep band.
constexpr float kSweepFall = 1.15f;

bool sweeps_down(const std::vector<float>& pitches, float least_steady_hz) {
  if (pitches.size() < kTonalLeastFrames) return false;
  const auto count = static_cast<double>(pitches.size());
  const double mid_frame = (count - 1.0) / 2.0;
  double mean = 0.0;
  for (float p : pitches) mean += p;
  mean /= count;
  double covariance = 0.0, spread = 0.0;
  for (std::size_t i = 0; i < pitches.size(); ++i) {
    const double x = static_cast<double>(i) - mid_frame;
    covariance += x * (pitches[i] - mean);
    spread += x * x;
  }
  const double slope = covariance / spread;  // Hz a frame
  const auto line = [&](std::size_t i) {
    return static_cast<float>(mean + slope * (static_cast<double>(i) - mid_frame));
  };
  std::size_t on_line = 0;
  for (std::size_t i = 0; i < pitches.size(); ++i)
    if (std::fabs(pitches[i] - line(i)) <= std::max(kSteadyPitch * line(i), least_steady_hz))
      ++on_line;
  const float first = line(0), final = line(pitches.size() - 1);
  return static_cast<float>(on_line) >= kSteadyShare * static_cast<float>(pitches.size()) &&
         final >= kTonalTomLeastHz && first >= kSweepFall * final;
}

// The span after the onset where a snare's wires still sound and a tom's stick
// attack has died, ms, and the share of its peak (presence and air, over N ..= N + 2)
// the cymbal bands keep there from which a stroke has wires. Measured on the rendered
// tuning kits, strokes whose body rings on at one pitch: snares 0.33 or more (the
// TR-808's the least), toms 0.23 or less (nine in ten); 0.28 lies between.
constexpr double kWiresFromMs = 30.0, kWiresToMs = 60.0;
constexpr float kWireSustain = 0.28f;

// The frame the cymbal bands crest at after the onset `n`, read up to frame `last`,
// where they are still rising past the onset window (N + kOnsetWindowAfter): then the
// crest, else nullopt. An electronic tom's noise click builds over the first frames
// (the sound fonts' Electronic floor toms in a fill crest 4-6 frames on) and dies
// within about 70 ms, so read from the onset the span 30-60 ms on catches its crest,
// not what stays after it: 0.76-0.89 of the click read so, as a snare's wires. A
// snare's wires crack at the stroke and sound on past their crest. Measured on the
// rendered tuning kits, strokes whose cymbal bands crest past the onset window, read
// from their crest: the snares keep 0.3 or more (0.34 or more in 99 of 100), the
// Electronic toms 0.21 or less in nine of ten.
std::optional<std::size_t> late_cymbal_crest(std::span<const PercussionFrame> frames, std::size_t n,
                                             std::size_t last) {
  std::size_t crest = std::min(n + 2, last);
  while (crest < last && cymbal_level(frames[crest + 1]) > cymbal_level(frames[crest])) ++crest;
  if (crest <= n + kOnsetWindowAfter) return std::nullopt;
  return crest;
}

// A tom that rings on sets the snare's wires buzzing with it, and a miked kit's close
// and overhead microphones catch that buzz and the shell's overtones in the cymbal
// bands: the low and floor toms of the AVL and Colombo kits keep 0.28-0.35 of their
// onset peak there 30-60 ms on, most of the sound fonts' ringing toms 0.45 at most,
// where a snare's wires keep 0.28 or more (see kWireSustain). But that buzz lives on
// the tom's ring, while a snare's body dies with its stroke and its wires sound on
// over it. So the cymbal bands are no wires where they keep less than kBuzzMost of
// their peak and less than kBuzzOfTheBody of what the body keeps over the same span,
// and the body still holds kBuzzUnderARing of its onset peak 100-190 ms on (see
// tom_ring_share). Measured on the rendered tuning kits, strokes whose cymbal bands
// keep kWireSustain: of 2489 snares, 44 ring on so (struck with a kick, or under an
// open hat) and 3 of those keep under kBuzzOfTheBody, none of them under kBuzzMost;
// of 53 toms 34 ring on so, 32 of them under kBuzzOfTheBody (0.29-0.65 of the body
// in nine of ten).
constexpr float kBuzzUnderARing = 0.27f;
constexpr float kBuzzOfTheBody = 0.7f;
constexpr float kBuzzMost = 0.48f;
// The most of their onset peak the cymbal bands keep 30-60 ms on (see kWireSustain) where
// they are the buzz of a tom in a run of toms (see HitContext::in_tom_run) whose body rings
// on (kBuzzUnderARing). A fill struck on toms one after another keeps the snare's wires
// buzzing from tom to tom, and a miked kit's overheads catch it over the toms' own
// overtones, louder than under one tom alone: MiLLo-Drums' toms in a fill keep 0.43-0.66
// there, with that buzz as loud as the body it lives on (0.77-1.74 of it). A snare's
// wires sound on harder (most of the miked kits' snares whose body rings on so 0.7-1.3),
// and its body dies under them: beside a tom it still reads no ring.
constexpr float kBuzzMostInARun = 0.7f;

// The share of the body's onset peak (see tom_body) under which the cymbal bands'
// onset peak holds no wires: a pure tone leaks that little into them, and what it keeps
// there 30-60 ms on dies with the tone, not as wires sound on. Measured on the rendered
// tuning kits (the derived kits too): Electric Empire's "Drum 2", a tom ringing at
// 174 Hz with an overtone near 280 Hz, brings 0.0007-0.001 of its body there, the
// snares 0.0046 or more (struck with a kick; alone 0.06 or more).
constexpr float kToneLeakShare = 0.002f;

// Whether the cymbal bands 30-60 ms after the onset (up to frame `limit`; after their
// crest where they crest late, see late_cymbal_crest) keep kWireSustain of their
// onset peak: a snare's wires (or a cymbal) sound on, unless they only buzz along
// with a tom's ring (see kBuzzUnderARing; `next_kick` as for tom_ring_share) and
// `may_buzz`, the body ringing at one pitch as a tom's does; in a run of toms
// (`in_tom_run`) up to kBuzzMostInARun. An empty span tells nothing and counts as
// wires.
bool wires_sound_on(std::span<const PercussionFrame> frames, std::size_t n,
                    std::uint32_t sample_rate, std::size_t limit, std::size_t next_kick,
                    bool may_buzz, bool in_tom_run) {
  const std::size_t last = std::min(frames.size() - 1, limit);
  float peak = 0.0f, body_peak = 0.0f;
  for (std::size_t i = n; i <= std::min(n + 2, frames.size() - 1); ++i)
    keep_max(peak, cymbal_level(frames[i]));
  for (std::size_t i = n == 0 ? 0 : n - 1; i <= std::min(n + kOnsetWindowAfter, frames.size() - 1);
       ++i)
    keep_max(body_peak, tom_body(frames[i]));
  // Cymbal bands still building past the onset window are read on from their crest.
  std::size_t at = n;
  if (const std::optional<std::size_t> crest = late_cymbal_crest(frames, n, last)) {
    at = *crest;
    peak = cymbal_level(frames[at]);
  }
  // A pure tone's leakage into the cymbal bands holds no wires (see kToneLeakShare).
  if (peak < kToneLeakShare * body_peak) return false;
  const std::size_t from = at + frames_for_ms(kWiresFromMs, sample_rate, 1);
  const std::size_t to = std::min(at + frames_for_ms(kWiresToMs, sample_rate, 1), last);
  if (from > to) return true;
  float sum = 0.0f, body = 0.0f;
  for (std::size_t i = from; i <= to; ++i) {
    sum += cymbal_level(frames[i]);
    body += tom_body(frames[i]);
  }
  const float wires = sum / static_cast<float>(to - from + 1) / std::max(peak, kTiny);
  if (wires < kWireSustain) return false;
  const float body_held = body / static_cast<float>(to - from + 1) / std::max(body_peak, kTiny);
  const float ring = tom_ring_share(frames, n, next_kick, sample_rate, limit).value_or(0.0f);
  if (!may_buzz || ring < kBuzzUnderARing) return true;
  if (in_tom_run && wires < kBuzzMostInARun) return false;
  return !(wires < kBuzzMost && wires < kBuzzOfTheBody * body_held);
}

// The least share of the file's kicks' deep level (see HitContext) from which a
// stroke with a kick-band peak is a kick whatever its tail holds. A snare struck with
// the kick fills the tail with its body (its low-mid band, its pitch), and a damped
// or fast kick leaves little tail of its own; but the kick's head sounds in the deep
// band as loud as the file's other kicks. Measured on the rendered tuning kits:
// the strokes with a kick peak but no kick written, of those at 0.8 of the upper
// quarter or more, were 136 kicks struck with a snare, 292 kicks, and 33 toms of
// fills (which ring on at one pitch: see steady_ring_pitch), no snare.
constexpr float kKickDeepShare = 0.8f;

bool deep_as_the_kicks(const PercussionFrame& s, const HitContext& context) {
  return context.kick_deep_level > 0.0f && s.deep_mag >= kKickDeepShare * context.kick_deep_level;
}

// The most air attack (7.5-16.5 kHz), as a share of its tom attack (low and low-mid
// bands), of a stroke whose cymbal bands sound on only as a tom's buzz. A snare's wires
// crack at the stroke and fill the air band with it, while the wires a tom sets buzzing
// build up with its ring: a close-miked kit's toms (Hydrogen's Millo kit) keep
// 0.43-0.66 of their cymbal peak 30-60 ms on, a snare's share and above kBuzzMost, but
// their attack brings 0.008-0.047 of it to the air band. Measured on the rendered
// tuning kits, strokes ringing at one pitch from 65 Hz whose body rings on as a tom's
// (kBuzzUnderARing) and whose cymbal bands keep kWireSustain: 41 toms at 0.008-0.17
// (all but the Colombo kit's under 0.05), the snares 0.065 or more.
constexpr float kBuzzAirShare = 0.05f;

// Whether the cymbal bands of a stroke in a run of toms (a fill; see
// HitContext::in_tom_run) whose body rings on as a tom's (see kBuzzUnderARing) are its
// buzz: its attack brings under kBuzzAirShare to the air band. Outside a run a soft
// snare under a ride's wash may ring on so, its own crack too faint to show.
bool buzzes_without_a_crack(std::span<const PercussionFrame> frames, std::size_t n,
                            const PercussionFrame& s, const HitContext& context,
                            std::uint32_t sample_rate, std::size_t limit) {
  return context.in_tom_run && s.air_rise < kBuzzAirShare * (s.low_rise + s.low_mid_rise) &&
         tom_ring_share(frames, n, context.next_kick_frame, sample_rate, limit).value_or(0.0f) >=
             kBuzzUnderARing;
}

// Whether a stroke whose body rings on at one pitch has a snare's wires (see
// wires_sound_on, buzzes_without_a_crack). One whose head sounds as deep as the file's
// kicks rings on as a kick's head does, its beater and the hats in the cymbal bands:
// what they keep there is read as wires, no snare buzzing with a tom.
bool rings_with_wires(std::span<const PercussionFrame> frames, std::size_t n,
                      const PercussionFrame& s, const HitContext& context,
                      std::uint32_t sample_rate, std::size_t limit) {
  const bool may_buzz = !deep_as_the_kicks(s, context);
  return wires_sound_on(frames, n, sample_rate, limit, context.next_kick_frame, may_buzz,
                        context.in_tom_run) &&
         !(may_buzz && buzzes_without_a_crack(frames, n, s, context, sample_rate, limit));
}

// Whether the stroke's head, read over its whole rise (see kick_head_level), sounds
// as deep as the file's kicks' heads read so. The onset window catches a kick's head
// still rising, at a share that moves with where the stroke falls in its hop: of the
// kicks struck with a snare on the rendered tuning kits (543 with a kick-band peak),
// 35 read under kKickDeepShare there, 20 over the whole rise; of 1041 snares alone
// with a kick-band peak, none reach it either way.
bool head_as_the_kicks(float head_level, const HitContext& context) {
  return context.kick_head_level > 0.0f && head_level >= kKickDeepShare * context.kick_head_level;
}

// Whether a stroke with a snare peak and no kick-band peak is a kick struck with the
// snare all the same: its head sounds as deep as the file's kicks' in the onset window
// (see deep_as_the_kicks) and over its whole rise (see head_as_the_kicks), and no tom
// rings (`tom`). In a fast double kick a kick struck with a snare and a hat rises too
// little over the ring of the kick before to keep a kick-band peak of its own (or its
// peak falls outside the candidate), and it was written as a snare and a hat alone;
// the snare's body and the hat do not reach the deep band. Measured on the rendered
// tuning kits (seed 262, candidates with a snare peak and no kick peak, head and onset
// window both at kKickDeepShare of the kicks' or more): 32 kicks struck with a snare
// and 181 kicks with a hat or a snare peak of their own spill, no snare alone; the
// floor toms of a fill that reach it ring as toms.
//
// A stroke whose tail rings on as a kick's (`kick_like`) is a kick with a lower head:
// in a fast double kick the softer stroke falls into the ring of the one before, rises
// too little there to keep a kick-band peak, and its beater's click leaves a snare
// peak; a snare alone keeps no kick's head. Measured on the rendered tuning kits (seed
// 262, every style, candidates with a snare peak, no kick peak, a kick's tail and no
// tom, not written as a kick): 36 kicks alone and 7 struck with a snare, their heads at
// 0.61-1.06 of the kicks' (0.65 or more: 32 and 6); 64 snares alone at 0.63 at most.
constexpr float kKickLikeHeadShare = 0.65f;

// The least share of a stroke's deep band level at the onset that its own rise there
// reaches where the stroke is a kick, not the ring of the kick before. Measured on the
// rendered tuning kits (seed 262, strokes with only a hat peak, a kick's tail and a
// head at 0.65-0.8 of the kicks'): the double kicks' soft strokes on metal rise
// 0.53-0.81 of their level, the hats struck alone 120 ms after a double kick 0.23.
constexpr float kStrokesOwnDeepRise = 0.3f;

bool beater_clicks_into_cymbals(const HitContext& context);

// The least share of a stroke's deep band level at the onset that its own rise there
// reaches where a stroke struck a double kick's gap after a kick, with only a hat peak,
// is the double kick's next stroke on a kit whose beater leaves the cymbal bands alone.
// A miked kick's soft stroke falls into the ring of the one before and keeps no
// kick-band peak; the hat struck with it keeps its own. Its beater still drives the
// deep band up from that ring, where a hat struck into a kick's ring only keeps it.
// Measured on the rendered tuning kits (every style; strokes a double kick's gap after a
// kick with only a hat peak, mostly low, a kick's tail and a head at 0.65 of the kicks'
// or more): the miked kits' metal soft strokes rise 0.53-0.9 of their level; between
// 0.45 and 0.5, five strokes, none of them a kick (hats of four-on-the-floor and ride
// grooves); a hat struck into a metal kick's ring 0.23.
constexpr float kDoubleKicksOwnDeepRise = 0.5f;

// Whether a stroke struck a double kick's gap after a kick (see HitContext::after_a_kick)
// drives its deep band up from the ring before as a kick's beater does (see
// kDoubleKicksOwnDeepRise).
bool deep_rises_in_a_run(const PercussionFrame& s, const HitContext& context) {
  return context.after_a_kick && s.deep_rise >= kDoubleKicksOwnDeepRise * s.deep_mag;
}

// Whether a stroke without a kick-band peak, its head at kKickLikeHeadShare of the
// file's kicks' or more, struck a double kick's gap after a kick (see
// HitContext::after_a_kick), drives its deep band up as a kick's beater does (see
// kDoubleKicksOwnDeepRise): a double kick's soft stroke where a kick is written there.
// A candidate whose cymbal peak rose only out of a cymbal's wash (see
// HitContext::hat_under_wash) is that wash swelling after a kick struck with the
// crash, its deep band the kick's own ring still rising: no stroke of its own.
bool double_kicks_soft_stroke(const PercussionFrame& s, float head_level,
                              const HitContext& context) {
  return !context.kick_found && !context.hat_under_wash && context.kick_head_level > 0.0f &&
         head_level >= kKickLikeHeadShare * context.kick_head_level &&
         deep_rises_in_a_run(s, context);
}

// The least share of the file's kicks' deep level (see HitContext::kick_deep_level)
// that the onset window's deep band reaches where a double kick's stroke with only a
// hat peak, its head under kKickLikeHeadShare of the kicks', is a kick all the same.
// On a close-miked kick whose ring dies before the next sixteenth, the stroke after a
// loud one comes up from a quiet band at once, sounding in the onset window as deep as
// the file's kicks, but its head does not swell on over its rise as theirs does: read
// over the rise it stays at 0.45-0.65 of theirs. A hat struck alone where an
// electronic kick's ring beats or in the ring of a kick struck 50 ms before (a ride
// groove's second onset) rises in the deep band with that ring, but the ring sounds
// under the head of a stroke. Measured on the rendered tuning kits (every style, every
// grid phase; candidates struck a double kick's gap after a kick, with a hat peak, no
// kick peak, no tom reading, a kick's tail, an attack mostly low, a deep rise of
// kDoubleKicksOwnDeepRise and a head under kKickLikeHeadShare): the strokes with no
// kick struck reach 0.66 of the kicks' deep level at most, the kicks 0.36-1.0, 102 of
// 296 readings at 0.75 or more (x1.14 over the strokes with no kick).
constexpr float kRunStrokeDeepShare = 0.75f;

// Whether a stroke without a kick-band peak struck a double kick's gap after a kick
// sounds in the onset window as deep as a kick (see kRunStrokeDeepShare) and drives its
// deep band up as a kick's beater does (see kDoubleKicksOwnDeepRise), however little
// its head swells after the onset.
bool deep_stroke_in_a_run(const PercussionFrame& s, const HitContext& context) {
  return !context.kick_found && !context.hat_under_wash && context.kick_deep_level > 0.0f &&
         s.deep_mag >= kRunStrokeDeepShare * context.kick_deep_level &&
         deep_rises_in_a_run(s, context);
}

// The span before a stroke's onset over which the ring it was struck into is read (see
// strikes_the_ring_again), ms: past the frames whose window already holds the stroke,
// and short of the kick before in a sixteenth double kick at 180 BPM (83 ms apart).
constexpr double kRingBeforeFromMs = 29.0, kRingBeforeToMs = 46.0;
// The least head (see kick_head_level), as a share of the deep band's peak over that
// span, and the least rise of the low band (84-156 Hz) over the onset window, as a
// share of its level there, of a stroke that strikes a kick's ring again.
constexpr float kHeadOverTheRing = 0.87f;
constexpr float kRestruckLowRise = 0.25f;

// Whether a stroke with only a hat peak strikes the ring of the kick before again: its
// head holds at kHeadOverTheRing of the deep band's level kRingBeforeFromMs-
// kRingBeforeToMs before its onset or more, and its low band rises by kRestruckLowRise
// of its level. In a fast double kick on a loud miked kick, the next stroke falls
// into a ring as loud as its own head: its kick band keeps no peak, and the hat struck
// with it brings more attack than the ring lets the beater add, so its attack is not
// mostly low; but the beater drives the head back up to the ring's level, where a hat
// struck alone over a kick's ring leaves that ring falling away. Measured on the
// rendered tuning kits (every style; candidates with only a hat peak, a head as deep as
// the kicks' and an attack under kKickStrokeLowShare low, every grid phase): the hats
// struck alone into a kick's ring hold 0.40-0.81 of it (a stroke's median 0.77 at
// most), the kicks 0.87 and more in 1544 of 1547 readings (a stroke's median 0.97 or
// more); the hats over an electronic kick's flat ring hold 0.94-1.02, but their low
// band rises by 0.19 of its level at most, where 1351 of those kicks' readings rise
// by 0.25 or more. The strokes read so that were no kick lie within the re-trigger
// gap of a kick struck 15-35 ms before them (a second onset in its head), and write
// nothing more.
bool strikes_the_ring_again(std::span<const PercussionFrame> frames, std::size_t n,
                            const PercussionFrame& s, float head_level,
                            std::uint32_t sample_rate) {
  const std::size_t from = frames_for_ms(kRingBeforeToMs, sample_rate, 2);
  const std::size_t to = frames_for_ms(kRingBeforeFromMs, sample_rate, 1);
  if (n < from || !(s.low_rise >= kRestruckLowRise * s.low_mag)) return false;
  float ring = 0.0f;
  for (std::size_t i = n - from; i <= n - to; ++i) keep_max(ring, frames[i].deep_mag);
  return ring > kTiny && head_level >= kHeadOverTheRing * ring;
}

bool kick_without_its_peak(const PercussionFrame& s, float head_level, const HitContext& context,
                           bool tom, bool kick_like, bool mostly_low, bool restruck) {
  const bool rings_as_kick = kick_like && context.kick_head_level > 0.0f &&
                             head_level >= kKickLikeHeadShare * context.kick_head_level;
  // A hat's stick brings nothing to the deep band: a stroke with only a hat peak whose
  // head is as deep as the kicks' in the onset window and over its whole rise, and
  // whose attack is mostly the low bands', is a kick whose own peak was lost in the
  // ring of the kick before (a sixteenth double kick just after a kick + snare + hat).
  // A hat struck into a kick's ring keeps that ring's depth, not its rise.
  const bool head_as_kick = deep_as_the_kicks(s, context) && head_as_the_kicks(head_level, context);
  // On a kit whose beater clicks into the cymbal bands, a double kick's soft stroke
  // struck into the ring of the one before keeps only its click's hat peak: its head
  // rises to 0.64-0.78 of the kicks' there, under kKickDeepShare, though its tail rings
  // on as a kick's and its attack is mostly low (the sound fonts' Power kits, metal).
  // A closed hat alone brings its attack to the bands above; one struck in the ring
  // of a kick keeps that ring's depth, not its rise (see kStrokesOwnDeepRise).
  const bool own_head = s.deep_rise >= kStrokesOwnDeepRise * s.deep_mag;
  return !context.kick_found && !tom &&
         ((context.snare_found && (head_as_kick || rings_as_kick)) ||
          (context.hat_found && mostly_low &&
           (head_as_kick || (rings_as_kick && own_head && beater_clicks_into_cymbals(context)) ||
            (rings_as_kick && double_kicks_soft_stroke(s, head_level, context)) ||
            (kick_like && deep_stroke_in_a_run(s, context)))) ||
          (context.hat_found && head_as_kick && restruck));
}

// The span after a stroke's onset over which a treble-boosted kick's body builds, ms.
constexpr double kBodyBuildFromMs = 35.0, kBodyBuildToMs = 95.0;
// The least share of the file's kicks' head that the deep band reaches over that span
// where a stroke with a kick's tail, a snare peak and a head under kKickLikeHeadShare
// of the kicks' is a kick whose body builds late; and the most its attack rises in the
// cymbal bands, as a share of the whole. A kick struck with a crash at the end of a
// fill on a treble-boosted kick clicks first and its body comes 35-95 ms on; its own
// kick-band peak is lost in the low tom's ring before. Measured on the rendered tuning
// kits (both seeds, four delays; candidates with a snare peak, no kick peak, a kick's
// tail, no tom reading and a head under kKickLikeHeadShare): those kicks reach
// 1.02-1.32 of the kicks' head there with 0.10-0.15 of their attack in the cymbal
// bands; of the other strokes only a floor tom struck into a fill's ring reaches 0.95-
// 1.0, its stick bringing 0.21-0.25 of its attack there; the rest reach 0.51 at most.
constexpr float kLateBodyOverHead = 1.0f, kLateBodyCymbalShare = 0.18f;

// Whether a stroke with a snare peak and a kick's tail, no kick peak and no tom reading,
// is a kick whose body builds late (see kLateBodyOverHead).
bool kick_body_builds_late(std::span<const PercussionFrame> frames, std::size_t n,
                           const Attacks& a, const HitContext& context,
                           std::uint32_t sample_rate, std::size_t limit, bool tom,
                           bool kick_like) {
  if (context.kick_found || !context.snare_found || tom || !kick_like ||
      context.kick_head_level <= 0.0f || a.high > kLateBodyCymbalShare * a.total)
    return false;
  const std::size_t to = std::min({n + frames_for_ms(kBodyBuildToMs, sample_rate, 2), limit,
                                   frames.size() - 1});
  float late = 0.0f;
  for (std::size_t i = n + frames_for_ms(kBodyBuildFromMs, sample_rate, 1); i <= to; ++i)
    keep_max(late, frames[i].deep_mag);
  return late >= kLateBodyOverHead * context.kick_head_level;
}

// How far from the median pitch a frame of the ring still counts as steady, at
// least (see kSteadyPitchBins), Hz. A stroke that sounds as the file's kicks do, its
// head as deep (see deep_as_the_kicks) and its tail at least kKickLikeTail of their
// tail's depth, rings on at one pitch only within kSteadyPitch: a kick's head ringing
// on at 70-85 Hz wanders as a low tom's ring does. Measured on rendered grooves: two
// such kicks (a sound font's double kick, a miked kit's metal kick) keep 1.1-1.25 of
// the file's kicks' tail depth; the Power kits' low toms, their tone in the low band,
// 0.44-0.51 (those as deep, floor toms at 76 Hz, ring within kSteadyPitch).
constexpr float kKickLikeTail = 0.8f;

float least_steady_hz(const PercussionFrame& s, const OnsetTail& tail, const HitContext& context,
                      std::uint32_t sample_rate) {
  const bool sounds_as_the_kicks = deep_as_the_kicks(s, context) &&
                                   context.kick_tail_depth > 0.0f &&
                                   tail_depth(tail) >= kKickLikeTail * context.kick_tail_depth;
  return sounds_as_the_kicks ? 0.0f
                             : kSteadyPitchBins * PercussionBands::make(sample_rate).bin_width_hz;
}

// Whether a pitch read in the pitch band (40-320 Hz) lies at its top bin, where the band's
// peak is not interpolated: no tone the drum rings at, but the slope of what sounds above
// the band. A ride's wash, ringing on through every stroke of a jazz groove, fills the
// low-mid band and past it, so a soft kick's tail under it reads the band's top (MiLLo
// MultiLayered3's feathered kicks under its jazz ride 323 Hz at 44.1 kHz), however deep
// the kick's head sounds below it. A peak the band's next bins interpolate moves at
// most half a bin from its own, so it stays more than kBandTopSlackBins under the top.
constexpr float kBandTopSlackBins = 0.25f;
bool pitch_at_band_top(float pitch_hz, std::uint32_t sample_rate) {
  const PercussionBands bands = PercussionBands::make(sample_rate);
  const float top_bin = static_cast<float>(bands[PercussionBands::pitch].hi);
  return pitch_hz >= (top_bin - kBandTopSlackBins) * bands.bin_width_hz;
}

// Whether a tail's pitch lies in a kick's range: under kKickPitchLimitHz, or at the
// pitch band's top (see pitch_at_band_top), where a wash over the tail leaves it no tone
// of its own that could leave a kick's range.
bool tail_in_a_kicks_range(const OnsetTail& tail, std::uint32_t sample_rate) {
  return pitch_in_a_kicks_range(tail.pitch_hz) || pitch_at_band_top(tail.pitch_hz, sample_rate);
}

// A kick feathered under a ride's wash (a jazz groove's kick at velocity 35-40 against
// its loud kicks' 50-55) keeps its tail's depth while its head falls well under
// kKickLikeHeadShare of the file's kicks'. Where the tail's pitch reads the pitch band's
// top (see pitch_at_band_top) it rings at no tone of its own, so no tom's ring lends
// it that depth: there a head at this share of the kicks' is a kick's. Measured on the
// rendered tuning kits (seed 262 and 777, every style, kick peaks not written as a
// kick whose tail keeps kKickLikeTail of the kicks' depth): the feathered kicks under a
// multi-sampled kit's jazz ride keep 0.44-0.65 of the kicks' head; no other stroke
// whose tail reads the band's top reaches 0.3 of it with a tail that deep.
constexpr float kFeatheredHeadShare = 0.35f;

// A feathered kick whose tail rings on at the kick's own tone, as deep as the file's
// deepest kicks' tails (their upper quarter, see HitContext::kick_tail_depth) or deeper:
// an unmuffled kick under a jazz ride keeps its ring's depth however softly the beater
// strikes, while its head falls to 0.49-0.64 of the loud kicks'. A snare's body or a
// hat's chick over the kick fills the low mid and leaves the tail shallower; a tom
// lending the tail its depth is read as a tom before this (see writes_kick).
constexpr float kFeatheredTailDepth = 1.0f;

bool tail_as_deep_as_the_kicks(const OnsetTail& tail, const HitContext& context) {
  return context.kick_tail_depth > 0.0f &&
         tail_depth(tail) >= kFeatheredTailDepth * context.kick_tail_depth;
}

bool head_as_the_kicks_under_a_wash(const OnsetTail& tail, float head_level,
                                    const HitContext& context, std::uint32_t sample_rate) {
  const float least =
      pitch_at_band_top(tail.pitch_hz, sample_rate) || tail_as_deep_as_the_kicks(tail, context)
          ? kFeatheredHeadShare
          : kKickLikeHeadShare;
  return context.kick_head_level > 0.0f && head_level >= least * context.kick_head_level;
}

// The tail depth (deep band over low-mid, see OnsetTail) the file's kicks would keep
// struck at this stroke's head, where it was struck into a cymbal's wash
// (`under_a_wash`, see struck_into_a_wash). A wash in the low-mid band sounds as loud
// over a soft kick as over a loud one, while the kick's deep band falls with its head:
// a kick whose head sounds at share h of the kicks' keeps between h (the wash alone in
// the low mid) and all of their depth (no wash). The bar follows the head down to that
// limit, never under kKickLikeHeadShare of it, and never above the kicks' own depth.
// Struck into a drum's ring, or in a run of toms (see HitContext::in_tom_run), the low
// mid holds a drum's ring, which softens with the stick as the kick's deep band does:
// there the kicks' depth holds. Measured on the rendered kits: feathered kicks under a
// jazz ride, their heads at 0.72-0.79 of the kicks', keep 0.73-0.80 of the kicks'
// depth; snares struck alone under the ride keep 0.2-0.24; a fill's mid tom struck
// into the ring of the tom before reads as those kicks do (0.76-0.79, 0.75-0.78).
float kicks_depth_at_this_head(float head_level, const HitContext& context, bool under_a_wash) {
  if (!under_a_wash || context.in_tom_run || !(context.kick_head_level > 0.0f))
    return context.kick_tail_depth;
  const float head_share =
      std::clamp(head_level / context.kick_head_level, kKickLikeHeadShare, 1.0f);
  return head_share * context.kick_tail_depth;
}

// Whether a kick's candidate rings on as the file's kicks do though its head is softer
// than theirs: a tail in a kick's range at kKickLikeTail of their tail's depth or more,
// and a head at kKickLikeHeadShare of theirs. A soft stroke of a fast double kick whose
// tone sits in the low band (an electronic kit's 100 Hz kick) keeps no kick's tail by
// the low band's test and its head reads under kKickDeepShare. Measured on the
// rendered tuning kits (seed 262, kick peak, not written as a kick, no tom so rung):
// 25 kicks reach it, no snare or hat alone, the only strokes besides them fills' toms
// ringing at 196-229 Hz, above a kick's range. A tail whose pitch reads the pitch band's
// top (see pitch_at_band_top) rings at no tone of its own that could leave a kick's range:
// the wash over it is told against the file's kicks, read under the same wash.
//
// The tail's depth is read against the kicks' scaled to this stroke's head (see
// kicks_depth_at_this_head): a cymbal's wash over the tail does not soften with the
// beater, so a softer kick under the same wash keeps less of the kicks' depth.
bool rings_on_as_the_kicks(const OnsetTail& tail, float head_level, const HitContext& context,
                           std::uint32_t sample_rate, bool under_a_wash) {
  return tail_in_a_kicks_range(tail, sample_rate) && context.kick_tail_depth > 0.0f &&
         tail_depth(tail) >=
             kKickLikeTail * kicks_depth_at_this_head(head_level, context, under_a_wash) &&
         head_as_the_kicks_under_a_wash(tail, head_level, context, sample_rate);
}

// How far a kick's candidate raises its mid and body attacks over its kick level
// (the deep and low bands' peak: a kick struck into the ring of the one before rises
// less there, but rings as loud) above the file's kicks' (see HitContext): their
// geometric mean, 0 where the file's kicks are unknown. A snare's wires and shell add
// to both bands what a kick's beater alone does not.
float rise_over_lone_kicks(const PercussionFrame& s, const Attacks& a, const HitContext& context) {
  if (!(context.lone_kick_mid_share > 0.0f && context.lone_kick_body_share > 0.0f)) return 0.0f;
  const float level = s.deep_mag + s.low_mag;
  if (!(level > kTiny)) return 0.0f;
  const float mid = a.mid / level / context.lone_kick_mid_share;
  const float body = a.body / level / context.lone_kick_body_share;
  return mid > 0.0f && body > 0.0f ? std::sqrt(mid * body) : 0.0f;
}

// A stroke whose head sounds as the kicks' only once it has risen (see
// head_as_the_kicks) and whose attacks rise kSnareOverLoneKicks above theirs: a kick
// struck with a snare, whose body fills the tail so that it keeps no kick's tail
// depth. A miked kick's head, read in the onset window, may also sound a little under
// the file's kicks' there (its heads over their whole rise come later still, with the
// room): with a snare rising kSnareOverLoneKicks above them, kKickUnderSnareDeepShare
// of their onset window's level is a kick's. Measured on the rendered kits (seed 262,
// every style, strokes with a kick peak not written as a kick, that rise, no tom):
// at 0.75 or more of the kicks' level 5 kicks struck with a snare and 4 kicks alone,
// no snare alone on the tuning or the held-out kits; snares alone reach 0.70-0.75.
constexpr float kKickUnderSnareDeepShare = 0.75f;

// A double kick's next stroke (a kick-band peak of its own, struck a double kick's gap
// after a kick, see HitContext::after_a_kick) meets a head still swinging back from the
// stroke before: the beater spends part of its blow stopping that swing, and the softer
// stroke of the pair sounds its head at kKickLikeHeadShare of the file's kicks' or
// more, under kKickDeepShare. A snare struck alone into a kick's ring keeps only that
// ring's fading head. Measured on rendered grooves (every style, every grid phase;
// strokes with a kick and a snare peak after a kick, no tom rung, rising
// kSnareOverLoneKicks over the lone kicks, not written as a kick): of the 248 readings
// at kKickLikeHeadShare or more, 245 were kicks struck with a snare (metal backbeats
// after the sixteenth before) and 3 a fill's tom in a few of its grid phases; snares
// struck alone so stay under it.
bool double_kicks_head_under_a_snare(float head_level, const HitContext& context) {
  return context.kick_found && context.after_a_kick && context.kick_head_level > 0.0f &&
         head_level >= kKickLikeHeadShare * context.kick_head_level;
}

// A double kick's softer stroke struck with the backbeat (a kick-band peak of its own, a
// double kick's gap after a kick) may sound its head well under kKickLikeHeadShare of
// the file's loudest kicks (a multi-layered kit's softer layer), yet its deep band at
// the onset keeps kRunKickUnderSnareDeepShare of theirs and its tail keeps the head
// ringing under the snare's body, at kRunKickUnderSnareTail of the kicks' tail depth or
// more, while the snare's crack raises its mid and body kRunKickUnderSnareRise over the
// lone kicks'. A sound font's snare struck alone a triplet after a kick brings its
// thump to the deep band at the onset too, but its body fills the tail alone; a fill's
// low tom keeps its ring in the tail, but its stick adds less crack. Measured on the
// rendered tuning kits (five seeds, every style; strokes with a kick peak after a kick,
// rising kSnareOverLoneKicks over the lone kicks, no tom rung, not written as a kick):
// the miked kit's metal kicks struck with a snare read 0.58-0.75 of the deep level,
// 0.28-0.61 of the tail depth and a rise of 3.1-6.3; snares alone keep 0.2 of the tail
// at most; a sampled kit's low tom in fills at 0.55 or more of the deep level and 0.2
// or more of the tail rises 2.9 at most, and one rising 3.5-3.6 reads 0.49 of the
// deep level.
constexpr float kRunKickUnderSnareDeepShare = 0.55f;
constexpr float kRunKickUnderSnareTail = 0.24f;
constexpr float kRunKickUnderSnareRise = 3.0f;

bool double_kicks_deep_under_a_snare(const PercussionFrame& s, const Attacks& a,
                                     const OnsetTail& tail, const HitContext& context) {
  return context.kick_found && context.after_a_kick && context.kick_deep_level > 0.0f &&
         s.deep_mag >= kRunKickUnderSnareDeepShare * context.kick_deep_level &&
         context.kick_tail_depth > 0.0f &&
         tail_depth(tail) >= kRunKickUnderSnareTail * context.kick_tail_depth &&
         rise_over_lone_kicks(s, a, context) >= kRunKickUnderSnareRise;
}

bool kick_under_a_snare(const PercussionFrame& s, const Attacks& a, const OnsetTail& tail,
                        float head_level, const HitContext& context) {
  return (head_as_the_kicks(head_level, context) ||
          (context.kick_deep_level > 0.0f &&
           s.deep_mag >= kKickUnderSnareDeepShare * context.kick_deep_level) ||
          double_kicks_head_under_a_snare(head_level, context) ||
          double_kicks_deep_under_a_snare(s, a, tail, context)) &&
         rise_over_lone_kicks(s, a, context) >= kSnareOverLoneKicks;
}

// Where a kick's candidate rings on, its tail read in full, at most this share of
// the file's kicks' tail depth (see HitContext) while its head sounds as deep as
// theirs, the tail holds a body the kick alone does not: a snare struck with it. Then
// the snare need only raise its mid and body attacks kSnareInTailOverLoneKicks above
// the kicks'. A weak snare (the Electronic and Standard programs) adds only 1.1-1.6
// there, under kSnareOverLoneKicks. Measured on the rendered tuning kits, strokes
// written as a kick without a snare whose tail is read in full: of those under 0.6
// with a rise of 1.05 or more, 59 were kicks struck with a snare (the Electronic and
// Standard kits' four-on-the-floor 46 of 48) and 13 kicks alone (10 of them one
// electronic kit's sweeping kicks in metal); kicks alone keep 0.9 or more at the
// median on every kit and style, kicks struck with a snare 0.16-0.64.
constexpr float kSnareTailDepth = 0.6f;
constexpr float kSnareInTailOverLoneKicks = 1.05f;

// The same bar for a kick's candidate no kick rings into (see HitContext::after_a_kick)
// and no cymbal but a hi-hat struck with it: its tail holds only its own stroke (a
// closed hat's chick dies before the tail is read), so a kick alone keeps the kicks'
// depth there and a snare's body need take less of it to be heard. A kick struck a
// double kick's gap after another rings into that stroke's ring, its head still
// swinging, and a ride's or a crash's wash fills the tail's low mid as a snare's body
// does: both keep a shallower tail without any snare. Measured on the rendered kits
// (two seeds, four-on-the-floor and metal, every grid phase, kicks whose full tail
// reaches this clause rising 1.05 or more): with no kick before them, kicks struck
// with a snare read 0.6-0.7 of the kicks' depth in 99 of 2134 readings (89 of them
// with a closed hat; a sound font's backbeats, whose weak snare leaves 0.56-0.63 and
// was lost), kicks alone in 4 of 240, no stroke in more than two of its phases; kicks
// alone after a kick read so in 41 of 301 (a miked and a sampled kit's metal double
// kicks), and a feathered kick under a jazz groove's ride 0.65-0.72.
constexpr float kSnareTailDepthAlone = 0.7f;

// The share of the kicks' tail depth under which a kick's full tail holds a snare's
// body (see kSnareTailDepthAlone); `hat` where the cymbal struck with it reads as a
// hi-hat.
float snare_tail_depth(const HitContext& context, bool hat) {
  return context.after_a_kick || (context.hat_found && !hat) ? kSnareTailDepth
                                                             : kSnareTailDepthAlone;
}

// Where the next stroke cuts a kick's tail short (a fast double kick, 83 ms apart
// at 180 BPM in sixteenths), the tail is still read from 38 ms to the frame before
// that stroke, and so are the file's other kicks' (see HitContext), so its depth is
// still read against theirs. But a shorter look holds less of the snare's body: the
// tail must be read to kCutTailLeastMs at least, hold at most kSnareCutTailDepth of
// the kicks' depth, and the snare raise its attacks kSnareInCutTailOverLoneKicks
// above theirs. Measured on the rendered tuning kits (metal, kicks written without a
// snare, tails cut short and read to 60 ms or more): kicks struck with a snare on the
// Electronic and Standard programs hold 0.36-0.54 of the kicks' depth and rise
// 1.25-2.0; kicks alone hold about 0.5 or more at their lower quarter and rise under
// 1.3 in three of four.
constexpr double kCutTailLeastMs = 60.0;
constexpr float kSnareCutTailDepth = 0.5f;
constexpr float kSnareInCutTailOverLoneKicks = 1.3f;

// The same where the candidate has a cymbal peak: its mid attack is then read against
// the file's kicks with a hat (see HitContext), whose spill already fills the mid
// band, so a snare struck with a kick and a hat rises less over them, and a kick with
// a hat alone keeps a deeper tail than the lone kicks of a double kick do. Measured
// on the rendered tuning kits (metal, kicks with a hat written without a snare, tails
// read to 60 ms or more): kicks struck with a snare and a hat rise 1.21-1.41 over
// them and hold 0.41-0.54 of the kicks' depth; kicks with a hat alone that rise 1.2
// or more hold 0.58 or more. Read at every grid phase on more grooves, a snare whose
// shell sounds weak beside a loud kick (rising 1.2-1.7 over them) holds 0.55-0.6 in a
// fifth of its readings, its wires not yet ringing before the next sixteenth, where
// kicks with a hat alone reach under 0.6 in 2 of some 2000 readings.
constexpr float kSnareCutTailDepthWithHat = 0.6f;
constexpr float kSnareInCutTailOverHatKicks = 1.2f;

// Where the next candidate cuts the tail shorter still (a swell in the ring of a
// snare and a hat struck with the kick, 46-52 ms on, that the cymbal band alone
// finds), the look from kShortCutTailLeastMs holds the snare's body at its loudest: a
// snare's shell rings there in the low-mid band while the kick's head rings in the
// deep one, so a tail at most kSnareShortCutTailDepth of the kicks' depth holds a
// snare however short the read. Measured on the rendered kits (seed 262 and 777,
// kicks written without a snare, tails cut under 60 ms): the backbeats of a sound
// font's four-on-the-floor read to 35-41 ms hold 0.09-0.16 of the kicks' depth and
// rise 1.23-1.66; the kicks alone reach 0.2 only where read to 29 ms or less, or
// where their presence band never cracks as a backbeat's.
constexpr double kShortCutTailLeastMs = 32.0;
constexpr float kSnareShortCutTailDepth = 0.18f;

bool snare_in_cut_tail(const OnsetTail& tail, float rise, const HitContext& context) {
  const float least_rise =
      context.hat_found ? kSnareInCutTailOverHatKicks : kSnareInCutTailOverLoneKicks;
  const float most_depth = context.hat_found ? kSnareCutTailDepthWithHat : kSnareCutTailDepth;
  if (rise < least_rise) return false;
  const float depth = tail_depth(tail);
  if (tail.read_to_ms >= kCutTailLeastMs) return depth < most_depth * context.kick_tail_depth;
  return tail.read_to_ms >= kShortCutTailLeastMs &&
         depth < kSnareShortCutTailDepth * context.kick_tail_depth;
}

// Where a kick's tail, read in full, holds wires ringing on (see tail_wires) at
// kWiresOverLoneKicks of the file's kicks' lower quarter or more, and that noise over
// the tail's air at as much of theirs (a cymbal's wash rings in the air band too, a
// snare's wires hardly reach it), a snare was struck with the kick, though its body
// leaves the tail nearly as deep as the kicks' (up to kWiresTailDepth of it): a miked
// kick's tail rings with a low-mid band strong enough to hide a snare's body, and its
// attacks rise little above the kicks'. Measured on the rendered tuning kits (kicks
// written without a snare, no crash ringing on, tail under 0.9 of the kicks' depth,
// rise of 1 or more): a miked kit's four-on-the-floor backbeats keep 2.7-4.7 times
// the kicks' wires and 2.1-3.0 times their share over the air; every kick alone
// stays under one of the two (the nearest, two fast double kicks, under 1.8 in one),
// and a kick under a ringing cymbal that reaches 11 times the share over the air
// keeps no wires. Under a rise of 1, kicks alone passed too.
constexpr float kWiresOverLoneKicks = 1.8f;
constexpr float kWiresTailDepth = 0.9f;
constexpr float kWiresLeastRise = 1.0f;

bool wires_ring_in_tail(const PercussionFrame& s, const OnsetTail& tail, float rise,
                        const HitContext& context) {
  return context.lone_kick_wires > 0.0f && context.lone_kick_wires_over_air > 0.0f &&
         rise >= kWiresLeastRise && tail_depth(tail) < kWiresTailDepth * context.kick_tail_depth &&
         tail_wires(tail, s) >= kWiresOverLoneKicks * context.lone_kick_wires &&
         tail_wires_over_air(tail) >= kWiresOverLoneKicks * context.lone_kick_wires_over_air;
}

// A kick struck with a snare whose head reads under kKickDeepShare of the file's
// kicks' (seen where the snare lands 1-2 ms before the kick) is still a kick with a
// snare where its head keeps kKickLikeHeadShare of theirs and its full tail rings
// with the snare's wires (see wires_ring_in_tail): the presence band rings on over
// what the kick level and the tail's air leave, as no kick alone does. Its tail's
// depth is not read against the kicks' there, as a softer head rings less deep.
// Measured on the rendered kits (seed 262, an electronic kit's four-on-the-floor):
// the backbeats whose snare leads the kick read heads at 0.66-0.73 of the kicks' with
// 3.0-3.8 times their wires and 2.2-2.7 times their wires over the air; those struck
// together or kick first read 0.83-1.12 and were written.
bool wires_ring_over_a_softer_head(const PercussionFrame& s, const OnsetTail& tail, float rise,
                                   float head_level, const HitContext& context) {
  return !tail.cut_short && context.kick_head_level > 0.0f &&
         head_level >= kKickLikeHeadShare * context.kick_head_level &&
         wires_ring_in_tail(s, tail, rise, context);
}

// A snare struck with a kick cracks in the presence band (2.8-6.5 kHz) over that
// kick's level as the file's backbeats do (see HitContext::backbeat_crack), at
// kCrackOfTheBackbeats of the quietest of theirs or more; a lone kick's beater and its
// spill into the snare band leave far less there, however its mid and body attacks
// rise or its tail reads. Measured on the rendered tuning kits (seed 262, metal, kicks
// written with a snare on the kits whose backbeats step over their lone kicks): the
// lone kicks so written keep 0.07-0.25 of the quietest backbeat's share.
constexpr float kCrackOfTheBackbeats = 0.35f;

bool cracks_as_a_backbeat(const PercussionFrame& s, const HitContext& context) {
  const float level = s.deep_mag + s.low_mag;
  return !(context.backbeat_crack > 0.0f && level > kTiny) ||
         s.presence_mag >= kCrackOfTheBackbeats * context.backbeat_crack * level;
}

// A snare struck with a kick raises its attacks over the lone kicks as the file's
// backbeats do (see HitContext::backbeat_rise), at kRiseOfTheBackbeats of the quietest
// of theirs or more: the kicks under the step are kicks alone whose beater spilled
// into the snare bands, or a crash struck with the kick, whose wash fills the mid and
// body bands too but swells out of its stroke where a snare's wires and shell strike
// at once. Measured on the rendered tuning kits (seed 262, metal, a miked kit and a
// sound font's Power kit, whose rises step 1.4-1.5 times): the kicks alone and the
// crashes written with a snare keep 0.51-0.71 of the quietest backbeat's rise.
constexpr float kRiseOfTheBackbeats = 0.8f;

bool rises_as_a_backbeat(float rise, const HitContext& context) {
  return !(context.backbeat_rise > 0.0f) || rise >= kRiseOfTheBackbeats * context.backbeat_rise;
}

// A snare struck with a kick cracks in the mid band as the file's backbeats do (see
// HitContext::backbeat_mid), at kRiseOfTheBackbeats of the quietest of theirs or more.
// The strokes of a fast double kick land at many levels in each other's ring, so over
// the lone kicks' shares (the lower quarter of the file's kicks) a louder stroke's
// click and body rise 1.3-3.5 times and together reach kSnareOverLoneKicks with no
// snare struck; the crack of the wires stands over all of them in the mid band.
bool cracks_in_the_mid_as_a_backbeat(const PercussionFrame& s, const HitContext& context) {
  return !(context.backbeat_mid > 0.0f) ||
         mid_over_lone_kicks(s, context) >= kRiseOfTheBackbeats * context.backbeat_mid;
}

// A kick's candidate whose cymbal peak reads as a hi-hat (`hat`) and whose attacks
// rise as the file's backbeats struck with a hat do over the kicks with one (see
// HitContext::backbeat_hat_rise): a snare struck with the kick and the hat, where the
// kit's snare adds too little to reach kSnareOverLoneKicks over a kick's spill. A
// ride's wash swells into the mid and body bands of the kicks under it and rises as
// far (a jazz groove's kicks under the ride), and a crash is told by its ring (see
// looks_for_hands_hit). A louder hat on some of the kicks (a triplet groove's accents)
// steps over the others too, but its tick is gone by the tail: where the tail is read
// in full it must hold wires ringing on (see tail_wires) at kHatBackbeatWires of the
// file's kicks' or more. Measured on the rendered kits (seed 777 and 262, tails read in
// full): the four-on-the-floor backbeats so found keep 1.68-11 times the kicks' wires,
// a miked kit's accented triplet hats on a kick 1.06-1.21 (one 1.55). Where the next
// sixteenth cuts the tail short (metal at 180 BPM) the wires have hardly begun before
// it: half the backbeats there keep about 1.0, and the tail is not read.
constexpr float kHatBackbeatWires = 1.6f;
// A softer snare under a loud kick rings on with fewer wires over that kick's level,
// but they ring in the presence band, darker than any hat: a backbeat whose tail keeps
// kSoftBackbeatWires of the kicks' wires holds a snare where its presence over its air
// stands kWiresDarkerThanTheHats times the kicks' share (see tail_wires_over_air) or
// more. A hat struck louder, however far its tick lifts the tail's presence, rings on
// with its air as the hats on the kicks do. Measured on the rendered tuning kits (five
// seeds, every style, every grid phase, tails read in full that rise as the hat
// backbeats but keep under kHatBackbeatWires of the kicks' wires): a sound font's
// four-on-the-floor backbeats keep 1.45-1.6 of the wires at 1.85-1.98 of the kicks'
// share over the air; a miked kit's accented triplet hats on a kick keep up to 1.47 of
// the wires at 0.92-1.05 of that share, and the one crash read as a hat, whose wash
// rings dark too, keeps 1.30-1.31 of the wires.
constexpr float kSoftBackbeatWires = 1.4f;
constexpr float kWiresDarkerThanTheHats = 1.45f;

// Whether the tail of a kick's candidate keeps kHatBackbeatWires of the file's kicks'
// wires.
bool keeps_the_backbeats_wires(const PercussionFrame& s, const OnsetTail& tail,
                               const HitContext& context) {
  return context.lone_kick_wires > 0.0f &&
         tail_wires(tail, s) >= kHatBackbeatWires * context.lone_kick_wires;
}

// Whether the tail of a kick's candidate rings on with a snare's wires over the file's
// kicks' (see kHatBackbeatWires, kSoftBackbeatWires).
bool backbeat_wires_ring_on(const PercussionFrame& s, const OnsetTail& tail,
                            const HitContext& context) {
  if (keeps_the_backbeats_wires(s, tail, context)) return true;
  return context.lone_kick_wires > 0.0f &&
         tail_wires(tail, s) >= kSoftBackbeatWires * context.lone_kick_wires &&
         context.lone_kick_wires_over_air > 0.0f &&
         tail_wires_over_air(tail) >= kWiresDarkerThanTheHats * context.lone_kick_wires_over_air;
}

bool rises_as_a_hat_backbeat(const PercussionFrame& s, const OnsetTail& tail, float rise,
                             const HitContext& context, bool hat) {
  return hat && context.hat_found && context.backbeat_hat_rise > 0.0f &&
         rise >= context.backbeat_hat_rise &&
         (tail.cut_short || backbeat_wires_ring_on(s, tail, context));
}

// A kick's candidate whose cymbal peak reads as a hi-hat (`hat`) and whose presence
// band cracks over its kick level as the file's backbeats struck with a hat do (see
// HitContext::backbeat_hat_crack_floor), rising at least kHatBackbeatLeastRise over the
// kicks with a hat: a snare struck with the kick and the hat into a crash's wash, which
// fills the mid and body bands before it so that it rises there no further than the
// loudest kicks with a hat. Its tail keeps kHatBackbeatWires of the kicks' wires,
// unless the next stroke cuts it short. A kick whose hat cracks louder than the others'
// brings the hat's spill alone to its mid and body. Measured on the rendered tuning
// kits (seed 262 and 4242, metal, four-on-the-floor, rock and doubles, every grid
// phase, takes where the step is found): the kicks with a hat cracking over it rise
// 0.81-1.11 over the kicks with a hat (a sound font's brightest kit), but for two
// readings of a miked kit's rock at 1.45-1.47, whose snares the evaluation left as they
// were; a miked kit's metal backbeats over it rise 1.31 or more in all but a few
// readings (1.21 at the least).
constexpr float kHatBackbeatLeastRise = 1.3f;
// Where the kick is mixed far over the rest of the kit, a snare struck with it and a hat
// adds too little to its mid and body to rise over the kicks with a hat (nor past the
// kicks' own hats' spill, see hat_alone_on_a_kick), though it cracks over them as the
// backbeats do. Its wires still ring on in a tail read in full, and in the presence
// band, darker than any hat: their share over the tail's air stands
// kHatBackbeatWiresDark times the kicks' or more, where a louder hat, a ride's wash or a
// beater's spill that lifts the tail's presence rings on with its air. Measured on the
// rendered tuning kits (the derived kits at seed 262 and 60613, the other tuning kits at
// seed 262, every style, every reading; kicks with a hat cracking over the hat
// backbeats' step whose full tail keeps kHatBackbeatWires of the kicks' wires): a kit
// mixed kick-heavy plays its four-on-the-floor backbeats at 1.39-1.68 times the kicks'
// share, rising 0.90-1.29 over them; the kicks struck with no snare so reach 1.19 at
// most (that kit's metal, an electronic kit's kicks under its ride). A fill's toms read
// with a kick and a hat ring darker still; none of their strokes was written otherwise.
constexpr float kHatBackbeatWiresDark = 1.3f;

// Whether a kick's candidate read with a hi-hat (`hat`) cracks over the file's
// backbeats struck with a hat (see HitContext::backbeat_hat_crack_floor).
bool over_the_hat_backbeats_crack(const PercussionFrame& s, const HitContext& context, bool hat) {
  const float level = s.deep_mag + s.low_mag;
  return hat && context.hat_found && context.backbeat_hat_crack_floor > 0.0f && level > kTiny &&
         s.presence_mag >= context.backbeat_hat_crack_floor * level;
}

// Whether such a candidate's full tail rings on with the dark wires of a snare under a
// loud kick (see kHatBackbeatWiresDark).
bool dark_wires_under_a_hat_backbeats_crack(const PercussionFrame& s, const OnsetTail& tail,
                                            const HitContext& context, bool hat) {
  return over_the_hat_backbeats_crack(s, context, hat) && !tail.cut_short &&
         keeps_the_backbeats_wires(s, tail, context) &&
         context.lone_kick_wires_over_air > 0.0f &&
         tail_wires_over_air(tail) >= kHatBackbeatWiresDark * context.lone_kick_wires_over_air;
}

bool cracks_as_a_hat_backbeat(const PercussionFrame& s, const OnsetTail& tail, float rise,
                              const HitContext& context, bool hat) {
  if (rise < kHatBackbeatLeastRise)
    return dark_wires_under_a_hat_backbeats_crack(s, tail, context, hat);
  return over_the_hat_backbeats_crack(s, context, hat) &&
         (tail.cut_short || keeps_the_backbeats_wires(s, tail, context));
}

// A kick's candidate whose mid share rises over the file's kicks' (see
// HitContext::lone_kick_mid_share) at least this many times as far as its body share
// does, with no wires ringing on in a tail read in full (under kHatChickWires of the
// kicks'): a hat closing with the kick (a jazz groove's pedal hat on 2 and 4 under the
// ride), whose chick fills the upper-mid band alone, and no snare: a snare's shell rises
// in the body band with its crack, and its wires ring on. Whichever cymbal is read there:
// a ride struck with the kick and the pedal hat takes the stroke's one cymbal.
// Measured on the rendered tuning kits (seed 262 and 777, every style, kicks written
// with a snare, tails read in full under 1.6 times the kicks' wires): the pedal hats
// struck with a kick rise 5.6-9.8 times as far in the upper mid as in the body, the
// kicks struck with a snare and a hat 0.8-1.7 times.
constexpr float kHatChickMidOverBody = 3.0f;
// ... and the tail's wires under this share of the file's kicks'. Measured on the same
// kits, tails read in full, rising at least kHatChickMidOverBody times as far in the
// upper mid: the pedal hats with a kick keep 1.0-1.86 of the kicks' wires, the kicks
// struck with a snare and a hat 2.69 or more (a sound font's bright snare under its
// loud hats, whose crack sits in the upper mid too); no kick with a snare read with
// another cymbal rises that far in the upper mid alone.
constexpr float kHatChickWires = 2.2f;

bool hat_closes_over_kick(const PercussionFrame& s, const Attacks& a, const OnsetTail& tail,
                          const HitContext& context) {
  const float level = s.deep_mag + s.low_mag;
  if (tail.cut_short || !(level > kTiny) || !(context.lone_kick_mid_share > 0.0f) ||
      !(context.lone_kick_body_share > 0.0f) || !(context.lone_kick_wires > 0.0f))
    return false;
  const float mid = a.mid / level / context.lone_kick_mid_share;
  const float body = a.body / level / context.lone_kick_body_share;
  return mid >= kHatChickMidOverBody * std::max(body, kTiny) &&
         tail_wires(tail, s) < kHatChickWires * context.lone_kick_wires;
}

// A kick's candidate that rises kSnareOverLoneKicks over the file's lone kicks in the
// upper-mid band alone: its body band (low-mid) holds under kShellOverLoneKicks times
// the lone kicks' share of the kick's level, its tail keeps the kicks' own depth
// (kWiresTailDepth of it or more, so no wires ring there either: see
// wires_ring_in_tail), and its cymbal peak reads as no hi-hat. That is a kick struck
// into a crash's or a ride's wash, whose modes fill the upper-mid band, and no snare:
// a snare's shell strikes in the body band, and its body or wires ring on into the
// tail. Measured on the rendered tuning kits (seed 777 and 262, every style, kicks
// written with a snare over that rise): the kicks after a multi-sampled kit's bar
// crash in metal keep 1.00-1.07 of the lone kicks' body share and 0.93-1.07 of their
// tail depth; every snare struck with the kick under 1.15 of that share was struck
// with a hat too, or its tail fell to 0.89 of the kicks' depth or less.
constexpr float kShellOverLoneKicks = 1.15f;

bool rises_in_the_upper_mid_alone(const PercussionFrame& s, const Attacks& a, const OnsetTail& tail,
                                  float rise, const HitContext& context, bool hat) {
  const float level = s.deep_mag + s.low_mag;
  if (hat || rise < kSnareOverLoneKicks || !(context.lone_kick_body_share > 0.0f) ||
      !(level > kTiny) || !(context.kick_tail_depth > 0.0f))
    return false;
  return a.body < kShellOverLoneKicks * context.lone_kick_body_share * level &&
         tail_depth(tail) >= kWiresTailDepth * context.kick_tail_depth;
}

// A kick's candidate with a cymbal peak whose presence band cracks over its kick
// level kCrashOverBackbeatCrack times the file's backbeats struck with a hat (see
// HitContext::backbeat_hat_crack) or more: a crash struck with the kick, whose bright
// wash fills the presence band as no snare's crack does, though where the next stroke
// cuts its ring short it reads as a hat. Measured on the rendered kits new to the
// tuning (seed 777 and 4242, metal): crashes with a kick crack 0.25-0.53 per unit of
// kick level, the backbeats struck with a hat 0.09-0.11 on the same kit.
constexpr float kCrashOverBackbeatCrack = 2.0f;

bool cracks_as_a_crash(const PercussionFrame& s, const HitContext& context) {
  const float level = s.deep_mag + s.low_mag;
  return context.hat_found && context.backbeat_hat_crack > 0.0f && level > kTiny &&
         s.presence_mag >= kCrashOverBackbeatCrack * context.backbeat_hat_crack * level;
}

// The hi-hat read at a kick's candidate (`hit`, the kick in `hits`) whose chick fills
// the upper mid alone over the file's kicks (see hat_closes_over_kick): the hat closed
// by the foot, written as the pedal hat, however far the file's backbeats rise (a ride
// groove's snares rise far over a pedal hat on the kick). The stick's closed hat on a
// kick is read against the file's kicks with a hat (see
// HitContext::lone_kick_mid_share), and spills into the mid as they do. Measured on the
// rendered tuning kits (seed 262 and 777, every style, at four delays): the kick +
// pedal hat strokes of a jazz and a ride groove on a multi-sampled kit are read so, and
// with the ride around them (see pedal_hats_under_rides) no other piece's hats moved.
// So too a ride told only by its wash (see wash_holds_as_a_rides, `ride_by_its_wash`):
// one cymbal is written for a stroke, and the foot's chick over the kick is heard
// clearly where the ride's sustain alone would not tell it from a hat.
ClassifiedHit by_foot(const ClassifiedHit& hit, std::span<const ClassifiedHit> hits,
                      const PercussionFrame& s, const Attacks& a, const OnsetTail& tail,
                      const HitContext& context, bool ride_by_its_wash) {
  const bool kick =
      std::ranges::any_of(hits, [](const ClassifiedHit& h) { return h.piece == DrumPiece::kick; });
  if (!kick || !(is_hi_hat(hit.piece) || ride_by_its_wash) || cracks_as_a_crash(s, context) ||
      !hat_closes_over_kick(s, a, tail, context))
    return hit;
  return {.piece = DrumPiece::pedal_hat, .confidence = hit.confidence};
}

// A kick struck at under kFeatheredKickLevel of the file's kicks' level (see
// HitContext::kick_level) under a ride: its rise over the lone kicks is read per unit
// of its own soft kick level, while the ride's wash (and a pedal hat closing with it)
// sounds as loud over it as over the louder kicks, so that it rises as a snare struck
// with the kick would. Such a stroke holds a snare only where its attacks stand over
// the file's kick strokes' (the medians over the file's kicks, which the groove's
// cymbals wash over as over this one): the geometric mean of its mid and body attacks
// over theirs at kWashOnlyAttack or more, or its body attack alone, where a snare's
// shell strikes, at kWashOnlyBody of theirs or more. Measured on the rendered tuning
// kits (seed 262 and 777, every style, kicks written with a snare by their rise, levels
// under 0.8 of the kicks'): the feathered kicks under a jazz ride and its pedal hat so
// written strike at 0.49-0.66 of the kicks' level and bring 0.95-1.25 times their
// attacks, 0.64-1.38 times their body; every kick struck with a snare under a ride or a
// crash and no hat strikes at 0.69 or more. A take's lone snare laid onto its feathered
// kicks (the sound fonts' jazz kits) raises the body 1.48-2.5 times, or the attacks 1.58
// or more, where the snare sounds at half its comping level or louder.
constexpr float kFeatheredKickLevel = 0.7f;
constexpr float kWashOnlyAttack = 1.35f;
constexpr float kWashOnlyBody = 1.45f;

bool feathered_under_a_ride(const PercussionFrame& s, const Attacks& a, const HitContext& context,
                            bool ride) {
  if (!ride || !(context.kick_level > 0.0f) || !(context.kick_mid_attack > 0.0f) ||
      !(context.kick_body_attack > 0.0f))
    return false;
  const float mid = a.mid / context.kick_mid_attack;
  const float body = a.body / context.kick_body_attack;
  return s.deep_mag + s.low_mag < kFeatheredKickLevel * context.kick_level &&
         std::sqrt(mid * body) < kWashOnlyAttack && body < kWashOnlyBody;
}

// A stroke with a kick-band peak that the kick step left unwritten, its head at
// kKicksOwnHeadShare of the file's kicks' (see HitContext::kick_head_level) or more,
// whose mid and body attacks together (their geometric mean) stay under
// kKicksOwnAttacks of the take's kick strokes' medians (see HitContext::kick_mid_attack
// and kick_body_attack): the take's own kick stroke with whatever cymbal the groove
// strikes over it, and no snare. A feathered kick under a ride with the pedal's chick
// sounds so, its tail cut short by the ride or by its own late body, and the spill of
// its head into the low mid passed for a snare's shell. A snare struck alone sounds a
// head far under the kicks', and one deep enough to reach them strikes its wires and
// shell over what a kick stroke brings. Measured on the rendered tuning kits (seed
// 262, every style, every grid phase, candidates with a kick-band peak written as a
// snare without a kick): the kicks struck with no snare read 0.45-1.10 (median 0.86,
// 407 of 490 readings under 1.0), their heads at 0.52 or more in nine of ten; the
// snares (alone or with a kick) with a head at 0.5 of the kicks' or more read 1.16 or
// more, and those under 1.0 sound their head at 0.41 at most. Of the 481 readings
// that meet both, none held a snare.
//
// Under the ride (`under_a_ride`: the stroke's cymbal read with its kick is the ride)
// the ride's wash and the pedal hat's chick closing with the kick add to the mid and
// body attacks of a kick stroke that the take's kicks, most of them struck under a
// quieter part of the wash, do not all bring: there the stroke is the kick's where its
// attacks stay under what the wash alone adds (kWashOnlyAttack, kWashOnlyBody, as for
// a feathered kick, see feathered_under_a_ride). Measured on the rendered kits (every
// groove, every grid phase, candidates with a kick-band peak written as a snare without
// a kick, the ride read, the head at kKicksOwnHeadShare of the kicks' or more): in the
// jazz and ride grooves the kicks struck with no snare read 0.65-1.21 (body 0.46-1.41)
// in 307 of 314 readings, the snares 1.36-2.47 (body 1.62 or more); in the other
// grooves 4 of the snares' 55 readings fall under both bounds (one soft triplet snare,
// its head at the bar), too few to outvote the other phases' readings of it.
constexpr float kKicksOwnHeadShare = 0.55f;
constexpr float kKicksOwnAttacks = 1.0f;

bool kicks_own_stroke(const Attacks& a, float head_level, const HitContext& context,
                      bool under_a_ride) {
  if (!context.kick_found || !(context.kick_head_level > 0.0f) ||
      !(context.kick_mid_attack > 0.0f) || !(context.kick_body_attack > 0.0f))
    return false;
  const float mid = a.mid / context.kick_mid_attack;
  const float body = a.body / context.kick_body_attack;
  const float attacks = std::sqrt(mid * body);
  return head_level >= kKicksOwnHeadShare * context.kick_head_level &&
         (attacks < kKicksOwnAttacks ||
          (under_a_ride && attacks < kWashOnlyAttack && body < kWashOnlyBody));
}

// A kick's candidate read with a hi-hat whose tail rings on as deep as the file's
// kicks' (kWiresTailDepth of their depth or more), whose body share stays under
// kShellOverLoneKicks times the lone kicks' and whose mid attack stays under
// kHatSpillMidAtKickLevel times what the lone kicks' mid share brings at the file's
// kick level (see HitContext::kick_level): the kick and a hat closing with it, and no
// snare. The hat's chick sounds as loud over a soft kick as over the file's louder
// kicks, so read per unit of the soft kick's own level (and by the fixed shares of its
// small low attack, see looks_for_hands_hit) it stands where a snare would; read at the
// kicks' level it brings what their hats bring. A snare's shell rings in the body band
// and deepens no tail, and its crack lifts the mid over theirs. Measured on the
// rendered tuning kits (seed 262 and 777, every style, one grid phase, tails read in
// full, tail depth and body share so): an electronic kit's feathered kicks with the
// pedal hat bring 1.11-1.12 so, the kicks with a snare 2.56 or more; on the check kits a
// sound font's four-on-the-floor backbeat, whose snare adds little crack over its hat,
// brings 1.66. A snare under a kick mixed far over the kit brings no more than the hat
// does, but cracks as the backbeats with a hat do with dark wires ringing on (see
// kHatBackbeatWiresDark): that is no hat alone.
constexpr float kHatSpillMidAtKickLevel = 1.35f;

bool hat_alone_on_a_kick(const PercussionFrame& s, const Attacks& a, const OnsetTail& tail,
                         const HitContext& context) {
  const float level = s.deep_mag + s.low_mag;
  if (tail.cut_short || !(level > kTiny) || !(context.kick_level > 0.0f) ||
      !(context.lone_kick_mid_share > 0.0f) || !(context.lone_kick_body_share > 0.0f) ||
      !(context.kick_tail_depth > 0.0f))
    return false;
  return a.mid < kHatSpillMidAtKickLevel * context.lone_kick_mid_share * context.kick_level &&
         a.body < kShellOverLoneKicks * context.lone_kick_body_share * level &&
         tail_depth(tail) >= kWiresTailDepth * context.kick_tail_depth &&
         !dark_wires_under_a_hat_backbeats_crack(s, tail, context, true);
}

// Where the take's backbeats give no figure (see HitContext::backbeat_rise and
// backbeat_mid: no step stands between its kicks alone and its kicks struck with a
// snare), a kick's candidate that rises kSnareOverLoneKicks over the lone kicks (the
// softest quarter) may rise by a harder stroke alone: a miked kit's accented double
// kick drives its beater's click into the mid band and its shell into the body band
// over the softer strokes. Such a stroke drives its head as the take's louder kicks do:
// kHarderKickHead of the upper quarter of their heads (see HitContext::kick_head_level)
// or more. Measured on the rendered kits (three seeds, every style, every grid phase,
// readings that rise so in takes with no backbeat figure): of a miked kit's metal
// kicks read with a snare where none was struck, 282 in 400 strike so hard; of the
// kicks struck with a snare, 425 in 926.
constexpr float kHarderKickHead = 0.85f;

// ... and such a stroke holds a snare only where its mid and body attacks together
// (their geometric mean) reach kAttacksOverKickStrokes of the take's kick strokes'
// medians (see HitContext::kick_mid_attack and kick_body_attack), or its mid attack
// alone kWiresOverKickStrokes of theirs. A snare struck with a kick adds its wires'
// crack and its shell's strike over everything the kick brings; a harder kick lifts
// both only a little over the median stroke of the take. Measured on the same
// readings, those striking at kHarderKickHead or more: 137 of the miked kit's 282
// false snares bring a geometric mean of 0.72-1.3; the kicks struck with a snare on
// the tuning kits bring 1.48 or more (319 readings), on the held-out kits 5 of 106
// bring 1.1-1.3 (a sound font's four-on-the-floor backbeats). A sampled kit's metal
// backbeats whose shell sounds weak beside the kick (0.46-0.63 of the kicks' body)
// still crack with their wires 3.4-4.5 times the kicks' mid.
constexpr float kAttacksOverKickStrokes = 1.3f;
constexpr float kWiresOverKickStrokes = 3.0f;

// Whether a kick's candidate that rises kSnareOverLoneKicks over the lone kicks holds
// a snare by that rise (see kHarderKickHead): always, where the backbeats give a
// figure (they decide, see rises_as_a_backbeat), where the stroke's head sounds under
// the louder kicks' or where the take's kick strokes are unknown.
bool rises_over_a_harder_kick(const Attacks& a, float head_level, const HitContext& context) {
  if (context.backbeat_rise > 0.0f || context.backbeat_mid > 0.0f ||
      !(context.kick_head_level > 0.0f) || head_level < kHarderKickHead * context.kick_head_level ||
      !(context.kick_mid_attack > 0.0f) || !(context.kick_body_attack > 0.0f))
    return true;
  const float mid = a.mid / context.kick_mid_attack;
  const float body = a.body / context.kick_body_attack;
  return std::sqrt(mid * body) >= kAttacksOverKickStrokes || mid >= kWiresOverKickStrokes;
}

// Where the take's backbeats give no figure over the lone kicks' shares (see
// HitContext::backbeat_rise and backbeat_mid) but their mid attacks themselves stand
// over the kicks' in a step (see HitContext::backbeat_mid_attack), a kick's candidate
// that rises kSnareOverLoneKicks over the lone kicks holds a snare by that rise only
// where its mid attack reaches kMidOfTheBackbeatsAttack of the quietest backbeat's. A
// kit mixed through a bus compressor and a room lands its double kick's strokes at so
// many kick levels that their shares over those levels climb to the backbeats' in small
// steps (1.19 on one take), while the wires' crack still strikes the mid band twice as
// hard as any beater there. Measured on the rendered tuning kits (seed 262 and 60613,
// readings that rise so in takes with such a figure and no other): the kicks so read
// strike at most 0.47 of the quietest backbeat's mid attack (that kit's metal double
// kick), the kicks struck with a snare 0.64 or more but for one reading of one stroke
// (0.52), 0.85 or more on every other kit. Two more takes of the same kits (seed 9001
// and 4242) lose no backbeat by it.
constexpr float kMidOfTheBackbeatsAttack = 0.55f;

bool strikes_the_mid_as_the_backbeats(const Attacks& a, const HitContext& context) {
  return context.backbeat_rise > 0.0f || context.backbeat_mid > 0.0f ||
         !(context.backbeat_mid_attack > 0.0f) || !(context.kick_mid_attack > 0.0f) ||
         a.mid >= kMidOfTheBackbeatsAttack * context.backbeat_mid_attack ||
         a.mid >= kWiresOverKickStrokes * context.kick_mid_attack;
}

// Where the take's backbeats give no figure, a kick's candidate struck a double kick's
// gap after a kick (see HitContext::after_a_kick) that rises kSnareOverLoneKicks over
// the lone kicks holds a snare by that rise only where it shows one of the things a
// snare adds to a kick: its shell in the attack's body band (kShellOverKickStrokes of
// the take's kick strokes' median, see HitContext::kick_body_attack), its shell in the
// tail's low-mid band (a tail under kKickDeepTail of the kicks' depth), its wires'
// crack in the mid band (kWiresOverKickStrokes of the kick strokes' median) or its
// wires ringing on in the tail (kWiresOverLoneKicks of the lone kicks', see
// tail_wires). A harder stroke of a double kick, struck into the ring of the one
// before, rises over the softer strokes by its beater's click and its head alone,
// however hard its head sounds, and its tail rings as deep as theirs with no wires.
// Measured on the rendered kits (three seeds, every style, every grid phase, readings
// that rise so in takes with no backbeat figure): of a miked kit's metal kicks read
// with a snare where none was struck, 187 of 368 readings are struck after a kick and
// show none of the four; of the 6577 readings of kicks struck with a snare on the tuning kits,
// 34 (two sound fonts' metal backbeats, outvoted by their other grid phases), and none
// of 1182 on the held-out kits. A kick with no kick ringing into it is left to the
// rise: a sound font's four-on-the-floor backbeats, whose snare adds a weak shell and
// few wires, showed none of the four in 71 of 180 readings.
constexpr float kShellOverKickStrokes = 1.45f;
constexpr float kKickDeepTail = 0.75f;

// ... and its tail's presence band counts as its wires ringing on only where it rings
// with its air: under kRingOverItsAir times the lone kicks' share over the air (see
// tail_wires_over_air). A snare's wires rattle up into the air band as they ring on;
// what rings on in the presence band alone, far over the air, after a double kick's
// stroke is the ring of a hat struck on the stroke before, whose top has died away.
// Measured on the rendered kits (seed 9001, every style, every grid phase, readings
// struck after a kick that rise kSnareOverLoneKicks in takes with no backbeat figure,
// their tails at kWiresOverLoneKicks of the lone kicks' wires or more): kicks struck
// with a snare whose wires are their only sign read 0.81-0.87 of the lone kicks' share
// (two sound fonts' metal backbeats), and none of the rest past 1.52 but a sampled
// kit's, whose shell shows; a miked kit's accented double kicks under a hat read
// 1.1-4.1 (median 3.0), sound fonts' kicks alone 1.7-2.2. At 1.6 a sound font's metal
// take lost a kick + hat stroke to a ghost snare read under its hat instead.
constexpr float kRingOverItsAir = 2.0f;

bool wires_ring_with_their_air(const OnsetTail& tail, const PercussionFrame& s,
                               const HitContext& context) {
  return tail_wires(tail, s) >= kWiresOverLoneKicks * context.lone_kick_wires &&
         (!(context.lone_kick_wires_over_air > 0.0f) ||
          tail_wires_over_air(tail) < kRingOverItsAir * context.lone_kick_wires_over_air);
}

bool rises_by_the_beater_alone(const PercussionFrame& s, const Attacks& a, const OnsetTail& tail,
                               const HitContext& context) {
  if (!context.after_a_kick || context.backbeat_rise > 0.0f || context.backbeat_mid > 0.0f ||
      !(context.kick_tail_depth > 0.0f) || !(context.lone_kick_wires > 0.0f) ||
      !(context.kick_mid_attack > 0.0f) || !(context.kick_body_attack > 0.0f))
    return false;
  return a.body < kShellOverKickStrokes * context.kick_body_attack &&
         tail_depth(tail) >= kKickDeepTail * context.kick_tail_depth &&
         a.mid < kWiresOverKickStrokes * context.kick_mid_attack &&
         !wires_ring_with_their_air(tail, s, context);
}

// Where the take's backbeats give no figure, a kick's candidate that no kick rings
// into (see HitContext::after_a_kick) and that rises kSnareOverLoneKicks over the lone
// kicks holds no snare, by that rise or by its tail, where its tail's presence band
// stands over its air kCymbalWashOverAir times the lone kicks' share (see
// tail_wires_over_air) but over its kick level under kWashWiresOverLoneKicks of theirs
// (see tail_wires): a kick struck with a crash, whose wash fills the mid and body bands
// at the attack as a snare's crack and shell do and the tail's low-mid band as a
// snare's body does, but rings on in the presence band darker than the hats over the
// lone kicks and no louder there than they ring. A snare's wires raise that band over
// the kick as well as over the air. Measured on the rendered kits (three seeds, every
// style, every grid phase, readings that rise so in takes with no backbeat figure and
// no kick before them): a miked kit's metal kick + crash struck out of silence reads
// 1.05-1.45 of the lone kicks' wires and 1.63-2.04 of their share over the air in all
// 48 of its readings; of the kicks struck with a snare so read, none of 3483 readings
// on the tuning and held-out kits shows both.
constexpr float kCymbalWashOverAir = 1.5f;
constexpr float kWashWiresOverLoneKicks = 1.6f;

bool rises_by_a_cymbals_wash(const PercussionFrame& s, const OnsetTail& tail,
                             const HitContext& context) {
  if (context.after_a_kick || context.backbeat_rise > 0.0f || context.backbeat_mid > 0.0f ||
      !(context.lone_kick_wires > 0.0f) || !(context.lone_kick_wires_over_air > 0.0f))
    return false;
  return tail_wires(tail, s) < kWashWiresOverLoneKicks * context.lone_kick_wires &&
         tail_wires_over_air(tail) >= kCymbalWashOverAir * context.lone_kick_wires_over_air;
}

// A snare miked low under a loud kick adds too little to the kick's attacks to rise
// kSnareInTailOverLoneKicks over the lone kicks, but its body still takes the tail
// under kSnareTailDepth of the kicks' depth and its wires ring on there at
// kWiresOverLoneKicks of the lone kicks' or more. Only where no kick rings into it and
// no cymbal peak comes with it: a double kick's ring and a ride's wash leave a
// shallow, noisy tail of their own. A fill's kick struck into the ring of the drums
// before it may keep both too, but it brings far less mid and body than a kick alone,
// so the rise must still reach kQuietSnareLeastRise. Measured on the rendered tuning
// kits (the derived kits at two seeds, the main and extra kits at one, every style,
// kicks whose full tail reaches this clause with no kick before them, no cymbal peak
// and a rise under kSnareInTailOverLoneKicks): a quiet snare's backbeats read
// 0.47-0.59 of the kicks' depth, 3.4-7.1 times the lone kicks' wires and a rise of
// 0.81-1.05; the only kicks alone under that depth with those wires, two fill strokes
// of a loud-kick kit, rise 0.44-0.62.
constexpr float kQuietSnareLeastRise = 0.72f;

bool quiet_snare_in_tail(const PercussionFrame& s, const OnsetTail& tail, float rise,
                         const HitContext& context) {
  return !context.after_a_kick && !context.hat_found && context.lone_kick_wires > 0.0f &&
         rise >= kQuietSnareLeastRise &&
         tail_depth(tail) < kSnareTailDepth * context.kick_tail_depth &&
         tail_wires(tail, s) >= kWiresOverLoneKicks * context.lone_kick_wires;
}

// Whether a kick's candidate also holds a snare struck with it, read against the
// file's own kicks: its attacks rise kSnareOverLoneKicks above theirs, or its tail
// holds a snare's body (see kSnareTailDepth) or its wires (see wires_ring_in_tail).
// The fixed shares the snare test reads otherwise (0.45 and 0.36 of the low attack)
// lie above most snares struck with a loud kick. Measured on the rendered tuning kits
// (four-on-the-floor and metal, kicks with a snare-band peak): snares struck with the
// kick rise 1.7 or more in four of five, kicks alone under it in 97 of 100.
bool snare_over_kick(const PercussionFrame& s, const Attacks& a, const OnsetTail& tail,
                     float head_level, const HitContext& context, bool hat) {
  if (!cracks_as_a_backbeat(s, context) || cracks_as_a_crash(s, context)) return false;
  if (context.snare_by_wires) return true;
  const float rise = rise_over_lone_kicks(s, a, context);
  if (!rises_as_a_backbeat(rise, context) || !cracks_in_the_mid_as_a_backbeat(s, context) ||
      rises_in_the_upper_mid_alone(s, a, tail, rise, context, hat) ||
      hat_closes_over_kick(s, a, tail, context))
    return false;
  if (rise >= kSnareOverLoneKicks && rises_by_a_cymbals_wash(s, tail, context)) return false;
  if ((rise >= kSnareOverLoneKicks && rises_over_a_harder_kick(a, head_level, context) &&
       !rises_by_the_beater_alone(s, a, tail, context) &&
       strikes_the_mid_as_the_backbeats(a, context)) ||
      rises_as_a_hat_backbeat(s, tail, rise, context, hat) ||
      cracks_as_a_hat_backbeat(s, tail, rise, context, hat))
    return true;
  if (!(context.kick_tail_depth > 0.0f)) return false;
  if (!(deep_as_the_kicks(s, context) || head_as_the_kicks(head_level, context)))
    return wires_ring_over_a_softer_head(s, tail, rise, head_level, context);
  if (!tail.cut_short)
    return (rise >= kSnareInTailOverLoneKicks &&
            tail_depth(tail) < snare_tail_depth(context, hat) * context.kick_tail_depth) ||
           wires_ring_in_tail(s, tail, rise, context) ||
           quiet_snare_in_tail(s, tail, rise, context);
  return snare_in_cut_tail(tail, rise, context);
}

// Where a kick and a snare are struck together, the beater's click and the wires'
// crack fill the upper-mid band, so a hat closing on them never shows the air over
// upper-mid that a hat over a lone snare does. A hat is told there by its own band:
// the air band (7.5-16.5 kHz) at this share of the presence band (2.8-6.5 kHz) or
// more, where the beater and the crack sit. Measured on the rendered tuning kits
// (metal and four-on-the-floor, kicks and snares written together with a cymbal-band
// peak): kicks and snares struck without a cymbal reach 0.4 at most, and 219 of the
// 305 hats struck with both that were dropped pass both tests.
constexpr float kHatAirOverPresence = 0.45f;
// ... and the air level at least this share of the file's hats' (see HitContext): a
// faint air rise under a loud kick and snare is their own, not a hat's.
constexpr float kHatOverKickAndSnareLevel = 0.3f;

bool hat_over_kick_and_snare(const PercussionFrame& s, const Attacks& a,
                             const HitContext& context) {
  return s.air_mag >= kHatAirOverPresence * s.presence_mag &&
         a.air_level >= kHatOverKickAndSnareLevel * context.hat_level_median;
}

// A hat under a kick that dwarfs it, told as over a kick and a snare: the beater's
// click fills the presence band as the wires' crack does, so a hat is there where its
// air stands over that band and rises to a share of the file's hats'. The file's
// hats' level alone misses it where the file's cymbal peaks are mostly a louder
// cymbal (a ride groove's closed hat on 2 and 4). Where the presence band holds
// nothing, the share says nothing.
bool hat_over_a_loud_kick(const PercussionFrame& s, const Attacks& a, const HitContext& context) {
  return s.presence_mag > kTiny && hat_over_kick_and_snare(s, a, context);
}

}  // namespace

DrumPiece tom_for_pitch(float pitch_hz) {
  return pitch_hz < 110.0f   ? DrumPiece::low_tom
         : pitch_hz < 152.0f ? DrumPiece::mid_tom
                             : DrumPiece::high_tom;
}

namespace {

// The least 60-145 ms sustain of a crash, of its peak, where the next attack comes
// before 120 ms and its hold (see kCrashHold) cannot be read: a crash's wash swells
// after its stroke and holds its onset level or more, while a snare's wires and a
// closed hat die. Measured on the rendered tuning kits (metal, a kick written with a
// snare, the sustain read up to the next kick 83 ms on): crashes struck with the
// kick keep 1.0 or more in 63 of 68, snares struck with a kick and a hat 0.9 at
// most.
constexpr float kCrashWashHold = 1.0f;

// Whether the next attack leaves a crash's hold unread and its wash up to that
// attack holds kCrashWashHold.
bool crash_wash_holds(std::span<const PercussionFrame> frames, std::size_t n,
                      std::uint32_t sample_rate, std::size_t limit) {
  return !mean_level_after(frames, n, 120.0, 240.0, sample_rate, cymbal_level, limit) &&
         sustain_ratio(frames, n, 60.0, 145.0, sample_rate, limit).first >= kCrashWashHold;
}

// The least presence-plus-air rise, of the take's loud cymbal attacks (the 90th
// percentile at its cymbal peaks, no less than kLeastHatLevel), of a crash struck where
// the next attack leaves its hold unread. A closed hat's stick stroke stays within the
// take's own hats, while an accent's crash on a bright cymbal stands far over them.
// Measured on the rendered tuning kits, every style (cymbals whose 120-240 ms hold the
// next attack leaves unread, over 16 grid phases): played hats rise at most 1.64 times
// (2.06 in one reading), a bright kit's crashes struck with the double kick 1.71-2.2
// (the take's hats 0.13-0.85), where its wash up to the next kick holds 0.77-0.92 of
// its peak, under kCrashWashHold.
constexpr float kCrashOverHats = 1.6f;
// The floor of the take's loud cymbal attacks (presence plus air rise), for a take
// with few or faint cymbals.
constexpr float kLeastHatLevel = 0.015f;
// The least 60-145 ms sustain, of its peak (read up to the next attack), of a crash told
// by its rise over the take's hats: its wash blooms after the stick, where a closed hat
// struck with a kick and a snare rises over the take's hats by the snare's crack and
// the beater's click and dies with them. Measured on the rendered tuning kits (every
// style, both seeds, cymbals read as crashes so whose 60-145 ms span is read): crashes
// struck with the double kick hold 0.77-0.90 of their peak; the electronic kits' metal
// backbeats (a kick, a snare or a hand clap, and a closed hat) 0.06-0.29.
constexpr float kCrashOverHatsWash = 0.5f;

// Whether a cymbal whose hold the next attack leaves unread rises kCrashOverHats over
// the take's loud cymbal attacks, and its wash up to that attack does not die (see
// kCrashOverHatsWash).
bool crash_over_the_hats(std::span<const PercussionFrame> frames, std::size_t n,
                         const PercussionFrame& summary, float hat_level_p90,
                         std::uint32_t sample_rate, std::size_t last) {
  if (summary.presence_rise + summary.air_rise <
          kCrashOverHats * std::max(hat_level_p90, kLeastHatLevel) ||
      mean_level_after(frames, n, 120.0, 240.0, sample_rate, cymbal_level, last))
    return false;
  const bool dies =
      mean_level_after(frames, n, 60.0, 145.0, sample_rate, cymbal_level, last).has_value() &&
      sustain_ratio(frames, n, 60.0, 145.0, sample_rate, last).first < kCrashOverHatsWash;
  return !dies;
}

// Whether the cymbal bands ring on as a crash struck at the onset: where the next
// attack leaves its hold unread, its wash up to that attack (see crash_wash_holds);
// else their level 120-240 ms after it (as the sustain reads it, up to frame `limit`)
// holds kCrashHold of the onset's peak, and kEarlierRingDecayed of the level before
// the onset. A crash struck earlier (a bar's downbeat) still rings into the next
// strokes, and read against their own peak its wash held a crash's sustain: the
// backbeat snare struck with the kick under it was taken for the crash's modes. That
// ring only decays after the stroke, below what it held before it (0.76 of it on a
// sound font's Jazz kit, where the first backbeat's snare was lost), while a cymbal
// struck with the stroke holds its level (a ride's wash renewed on every beat: about
// 1.0 or more on an electronic kit's kicks under its ride).
constexpr float kEarlierRingDecayed = 0.9f;
bool rings_on_as_crash(std::span<const PercussionFrame> frames, std::size_t n,
                       std::uint32_t sample_rate, std::size_t limit) {
  if (crash_wash_holds(frames, n, sample_rate, limit)) return true;
  if (sustain_ratio(frames, n, 120.0, 240.0, sample_rate, limit).first < kCrashHold) return false;
  const std::optional<float> mean =
      mean_level_after(frames, n, 120.0, 240.0, sample_rate, cymbal_level, limit);
  const std::optional<float> before = cymbal_level_before(frames, n, sample_rate);
  return !mean || !before || *mean >= kEarlierRingDecayed * *before;
}

// Where a kick's candidate holds a snare struck with it (see snare_over_kick) but its
// cymbal bands ring on as a crash's (see rings_on_as_crash), a closed hat and the
// snare's wires are told from a crash by two things. Their air rises kSnareAirOverHats
// times the file's hats' (HitContext::hat_level_median) in the onset window, where a
// crash's wash only blooms after the stick. And the cymbal bands hold under
// kSnareRoomHold of the onset's peak 120-240 ms after it, or the next attack leaves
// that unread: a snare's wires and a miked kit's room ring on into the next sixteenth
// of a double kick as a crash's wash holds, but are gone by 120 ms, where a crash
// rings on at its level. Measured on the rendered tuning kits, every style (kicks
// with a snare peak read as a snare by snare_over_kick, whose cymbal bands ring as a
// crash's): snares struck with the kick and a hat raise 1.25-1.97 times the hats' air
// and hold 0.41-0.49 where read; cymbals struck with a kick alone whose hold is
// unread reach 1.0 of the air, and those raising 1.7-4.7 times it (a crash over a
// rock groove's soft eighth hats) hold 1.85 or more.
constexpr float kSnareAirOverHats = 1.2f;
constexpr float kSnareRoomHold = 0.6f;

bool hat_and_snare_under_a_wash(std::span<const PercussionFrame> frames, std::size_t n,
                                const Attacks& a, const HitContext& context,
                                std::uint32_t sample_rate, std::size_t limit) {
  const bool hold_read =
      mean_level_after(frames, n, 120.0, 240.0, sample_rate, cymbal_level, limit).has_value();
  return context.hat_level_median > 0.0f &&
         a.air_level >= kSnareAirOverHats * context.hat_level_median &&
         (!hold_read ||
          sustain_ratio(frames, n, 120.0, 240.0, sample_rate, limit).first < kSnareRoomHold);
}

// ... and a snare whose wires ring on longer than a closed hat's sizzle (a jazz snare
// struck with the kick and a soft hat in a groove) holds its bands 120-240 ms on over a
// crash's kCrashHold, and a soft hat under it raises the air less than
// kSnareAirOverHats. Its ring still falls away as it rings: 100-140 ms on the cymbal
// bands keep under kWiresFallAway of their level 60-80 ms on, where a crash's wash
// hardly decays there. A hat struck with it brings kWiresAirOfTheHats of the file's
// hats' air or more, where a crash struck with a kick out of silence and read so brings
// a trace of it at the onset (its wash blooms after the stick). Measured on the
// rendered tuning kits (the derived kits at four seeds, two more renders of the
// sound-font kits and one of every tuning kit, every style and grid phase; kicks read
// with a snare by snare_over_kick whose bands ring on as a crash's and whose air or
// hold leaves them no snare): the backbeats so lost keep 0.45-0.65 of their level and
// bring 0.39 or more of the hats' air; the crashes keep 0.74 or more, the ones keeping
// under 0.89 bringing 0.08 of the hats' air at most; no stroke without a snare keeps
// under 0.84 but those crashes.
constexpr float kWiresFallAway = 0.75f;
constexpr float kWiresAirOfTheHats = 0.3f;

bool snares_ring_falls_away(std::span<const PercussionFrame> frames, std::size_t n,
                            const Attacks& a, const HitContext& context,
                            std::uint32_t sample_rate, std::size_t limit) {
  if (!(context.hat_level_median > 0.0f) ||
      a.air_level < kWiresAirOfTheHats * context.hat_level_median)
    return false;
  const std::optional<float> early =
      mean_level_after(frames, n, kSizzleFromMs, kSizzleToMs, sample_rate, cymbal_level, limit);
  const std::optional<float> held = mean_level_after(frames, n, kSizzleHeldFromMs, kSizzleHeldToMs,
                                                     sample_rate, cymbal_level, limit);
  return early && held && *early > kTiny && *held < kWiresFallAway * *early;
}

// ... and a kit mixed through a bus compressor and a room lifts the tail of a snare and
// a closed hat struck with the kick up to their peak: up to the next kick of a double
// kick their bands hold as a crash's wash does (see crash_wash_holds). They still do not
// bloom as a crash's wash does over its stick: 60-145 ms on they hold under
// kLiftedTailHold of the onset's peak. And the snare's crack stands in the mid band
// over the kick struck with it (kCrackOverItsKick of its low attack) and over the
// take's kick strokes (kCrackOverKickStrokes of their median mid attack, see
// HitContext::kick_mid_attack), where a crash's modes bring the one or the other, never
// both. Measured on the rendered tuning kits (the derived kits at four seeds, one render
// of every tuning kit and two of the extra kits, every style and grid phase; kicks whose
// bands ring on so and whose air and ring leave them no snare): the bus-compressed
// kit's metal backbeats hold 1.0-1.15 and crack 0.104 or more of their kick and 4.56
// times the kicks' mid or more. Of the strokes without a snare, those cracking so over
// both hold 1.73 or more (a sound font's crash on the double kick), those holding under
// 1.35 and cracking so over the kicks' mid bring 0.074 of their kick at most (a
// pitched-up kit's crash), and those holding so over their kick 3.27 times the kicks'
// mid at most (a sound font's crash on the first beat).
constexpr float kLiftedTailHold = 1.35f;
constexpr float kCrackOverItsKick = 0.09f;
constexpr float kCrackOverKickStrokes = 3.9f;

bool snares_crack_under_a_lifted_tail(std::span<const PercussionFrame> frames, std::size_t n,
                                      const Attacks& a, const HitContext& context,
                                      std::uint32_t sample_rate, std::size_t limit) {
  return context.kick_mid_attack > 0.0f && a.mid >= kCrackOverItsKick * a.low &&
         a.mid >= kCrackOverKickStrokes * context.kick_mid_attack &&
         crash_wash_holds(frames, n, sample_rate, limit) &&
         sustain_ratio(frames, n, 60.0, 145.0, sample_rate, limit).first < kLiftedTailHold;
}

// The cymbal read with a snare struck with the kick: where the snare cracks under a tail
// the compressor lifted (see snares_crack_under_a_lifted_tail), the wash read as a
// crash's is the closed hat's and the wires' tail held up; no stroke without a snare
// cracks so (see there), and no crash struck with a kick and a snare holds so.
ClassifiedHit closed_under_a_lifted_tail(ClassifiedHit hat, std::span<const PercussionFrame> frames,
                                         std::size_t n, const Attacks& a,
                                         const HitContext& context, bool kick,
                                         std::uint32_t sample_rate, std::size_t limit) {
  if (kick && hat.piece == DrumPiece::crash &&
      snares_crack_under_a_lifted_tail(frames, n, a, context, sample_rate, limit))
    hat.piece = DrumPiece::closed_hat;
  return hat;
}

// The least share of a kick's level (the deep and low bands as they sound, the ring
// it landed on included) that the fixed mid and body shares of looks_for_hands_hit
// read as its low attack. A lone kick rises by about what it sounds, but a stroke of a
// fast double kick struck into the ring of the strokes before it rises only over that
// ring, a quarter to half of its level, while a hat closing with it spills into the
// mid band whatever the kick rose over: read against that rise alone, the hat's spill
// stood over the snare's share. Measured on the rendered kits (every style, one grid
// phase, strokes read by the fixed shares whose low attack lies under this share of
// their level): an electronic kit's metal kick and hat strokes reach 0.34-0.43 of the
// mid share so, its backbeats struck with the run 0.48-0.72; nothing else moves.
constexpr float kRunLowAttackOfLevel = 0.47f;

// The low attack the fixed shares are read against (see kRunLowAttackOfLevel).
float low_attack_read(const PercussionFrame& s, const Attacks& a) {
  return std::max(a.low, kRunLowAttackOfLevel * (s.deep_mag + s.low_mag));
}

// Whether the snare-or-tom step looks for a hit at all. A snare struck with the kick
// is read by its own attack (see snare_over_kick), unless the cymbal bands ring on as
// a crash's (whose modes and wash fill the mid and body bands too); otherwise it must
// bring 0.45 of the kick's low attack to the mid band, and where it brings less than
// 0.36 of it to the body, an air rise or upper-mid level above its own rules it out
// (that attack read as low_attack_read gives it). Everywhere else a hit under a
// cymbal must not be the cymbal's upper-mid spill.
bool looks_for_hands_hit(std::span<const PercussionFrame> frames, std::size_t n,
                         const PercussionFrame& s, const Attacks& a, const OnsetTail& tail,
                         const HitContext& context, bool kick_emitted, std::uint32_t sample_rate,
                         std::size_t limit) {
  const bool spill_like = context.hat_found && a.body_level < 1.45f * a.upper_level;
  const std::optional<DrumPiece> cymbal =
      kick_emitted && context.hat_found
          ? std::optional(
                cymbal_kind(frames, n, s, context.hat_level_p90, true, sample_rate, limit))
          : std::nullopt;
  const bool hat = cymbal && (is_hi_hat(*cymbal) || context.hat_in_a_crashs_wash);
  if (kick_emitted && feathered_under_a_ride(s, a, context, cymbal == DrumPiece::ride && !hat))
    return false;
  if (kick_emitted && hat && hat_alone_on_a_kick(s, a, tail, context)) return false;
  if (kick_emitted &&
      !(snare_over_kick(s, a, tail, kick_head_level(frames, n, limit), context, hat) &&
        (!rings_on_as_crash(frames, n, sample_rate, limit) ||
         hat_and_snare_under_a_wash(frames, n, a, context, sample_rate, limit) ||
         snares_ring_falls_away(frames, n, a, context, sample_rate, limit) ||
         snares_crack_under_a_lifted_tail(frames, n, a, context, sample_rate, limit)))) {
    const float low = low_attack_read(s, a);
    if (a.mid < 0.45f * low) return false;
    if (a.body < 0.36f * low)
      return !(0.65f * a.air_level > a.upper_level) &&
             !(spill_like && 1.45f * s.upper_mid_rms > s.low_mid_rms);
  }
  return !(spill_like && s.low_mid_rms < 1.45f * s.upper_mid_rms);
}

// Whether the onset's air rises as the file's hats do (see kHatAirOfTheFilesHats).
bool airs_as_the_files_hats(const Attacks& a, const HitContext& context) {
  return context.hat_level_median > 0.0f &&
         a.air_level >= kHatAirOfTheFilesHats * context.hat_level_median;
}

// A hat struck with a kick adds its air to the beater's: where the candidate's air
// attack per unit of kick level reaches this many times the file's kicks struck
// alone (see HitContext::lone_kick_air_share), a cymbal peak there is a hat however
// small it is beside the kick. Measured on the rendered metal grooves (sixteenth
// kicks, a closed hat on every other one): the hats that the kick share dropped bring
// 1.24-3.3 times the lone kicks' air, kicks struck alone 1 at the median.
constexpr float kHatAirOverLoneKicks = 1.15f;
// ... and at least this share of the file's kicks with a cymbal peak (see
// HitContext::hat_kick_air_share): where the kit's hats over a kick bring 20-30 times
// a lone kick's air, a kick struck into the ring of the hat before brings twice it.
constexpr float kHatAirOfHatKicks = 0.4f;

bool airs_over_lone_kicks(const PercussionFrame& s, const Attacks& a, const HitContext& context) {
  return context.lone_kick_air_share > 0.0f &&
         s.air_rise >= kHatAirOverLoneKicks * context.lone_kick_air_share * a.low &&
         s.air_rise >= kHatAirOfHatKicks * context.hat_kick_air_share * a.low;
}

// A cymbal-band peak at a kick whose air attack per unit of kick level stays under
// this share of the file's kicks struck alone (see HitContext::lone_kick_air_share)
// is the beater's click in the presence band: a hat adds air to a kick, it never
// takes any away. Measured on the rendered metal grooves: kicks struck alone with
// such a peak bring 0.1-0.6 of the lone kicks' air, hats struck with a kick 0.6-35
// times it (nine in ten above 0.8).
constexpr float kBeaterAirOfLoneKicks = 0.7f;

// Whether the cymbal `hit` read at a kick is only its beater's click (see
// kBeaterAirOfLoneKicks). A ride or crash read there is kept: it rings on, as a
// click never does, and the wash it rings in fills the air the test reads.
bool beaters_click_alone(const PercussionFrame& s, const Attacks& a, const HitContext& context,
                         const ClassifiedHit& hit) {
  return is_hi_hat(hit.piece) && context.lone_kick_air_share > 0.0f &&
         s.air_rise < kBeaterAirOfLoneKicks * context.lone_kick_air_share * a.low;
}

// Where at least this share of the file's kicks has a cymbal peak (see
// HitContext::kick_cymbal_peak_share), the kit's beater may click into the cymbal
// bands: a double-kick groove strikes a hat with some of its kicks, not with all of
// them. Measured on the rendered metal grooves (sixteenth kicks, a closed hat on every
// other one): 0.08-0.59 of the kicks on the kits whose beater leaves the bands alone,
// 0.80-0.92 on the sound fonts' Power and Electronic kits, whose beaters click into
// them. A groove with a hat on every kick (rock, funk, four-on-the-floor) reaches it
// too; there the test reads only a kick struck right after a kick (see
// HitContext::after_a_kick), and a hat struck there rings on.
constexpr float kClickingKitCymbalPeakShare = 0.7f;

bool beater_clicks_into_cymbals(const HitContext& context) {
  return context.kick_cymbal_peak_share >= kClickingKitCymbalPeakShare;
}

// The air band's level (7.5-16.5 kHz) after a kick's onset, over the level it rose
// from, below which the cymbal peak there is the beater's click on a kit that clicks
// (see kClickingKitCymbalPeakShare). A closed hat rings on in the air band for its
// decay; a click is over within the onset's own frame, and the air falls back to the
// level before it (or below it, into the dying ring of the hat struck before). On
// those kits the kicks struck alone keep 0.35-0.99 of that level, the hats struck
// with a kick 0.87-2.6, nine in ten over 1.
constexpr float kHatAirRingsOn = 0.9f;
// The spans read, ms: after the onset from past its own frame's window (1024 samples,
// 23 ms at 44.1 kHz) to 46 ms, and the level it rose from 46-29 ms before it (the
// onset frame's window reaches back over the attack up to 23 ms).
constexpr double kRingFromMs = 23.0, kRingToMs = 46.0;
constexpr double kRoseFromMs = 46.0, kRoseToMs = 29.0;
// Their least frames at any rate (their frames at 44.1 kHz).
constexpr std::size_t kRingFromLeastFrames = 4, kRingToLeastFrames = 8;
constexpr std::size_t kRoseFromLeastFrames = 8, kRoseToLeastFrames = 5;
// The fewest frames after the onset, before the next attack, that the ring is read
// over.
constexpr std::size_t kLeastRingFrames = 3;

// The level of `band` after the onset (kRingFromMs..kRingToMs) over the level it rose
// from (kRoseFromMs..kRoseToMs before it). None where either span cannot be read (the
// file's start, the next attack too soon, the file's end) or nothing rang before.
std::optional<float> band_ring_share(std::span<const PercussionFrame> frames, std::size_t n,
                                     std::uint32_t sample_rate, std::size_t limit,
                                     float PercussionFrame::*band) {
  const std::size_t from = n + frames_for_ms(kRingFromMs, sample_rate, kRingFromLeastFrames);
  const std::size_t to = std::min(
      {n + frames_for_ms(kRingToMs, sample_rate, kRingToLeastFrames), limit, frames.size() - 1});
  const std::size_t back = frames_for_ms(kRoseFromMs, sample_rate, kRoseFromLeastFrames);
  if (back > n || to < from + kLeastRingFrames - 1) return std::nullopt;
  const float before = mean_band(
      frames, n - back, n - frames_for_ms(kRoseToMs, sample_rate, kRoseToLeastFrames), band);
  if (!(before > kTiny)) return std::nullopt;
  return mean_band(frames, from, to, band) / before;
}

// Whether `band` after the onset falls back under `share` of the level it rose from
// (see band_ring_share). False where that cannot be read.
bool band_falls_back(std::span<const PercussionFrame> frames, std::size_t n,
                     std::uint32_t sample_rate, std::size_t limit, float PercussionFrame::*band,
                     float share) {
  const std::optional<float> ring = band_ring_share(frames, n, sample_rate, limit, band);
  return ring && *ring < share;
}

// Whether the air band after the onset falls back under kHatAirRingsOn of the level
// it rose from (see band_falls_back).
bool air_falls_back(std::span<const PercussionFrame> frames, std::size_t n,
                    std::uint32_t sample_rate, std::size_t limit) {
  return band_falls_back(frames, n, sample_rate, limit, &PercussionFrame::air_mag, kHatAirRingsOn);
}

// The top-air band's level (above the air band) after a kick's onset, over the level
// it rose from (the spans as air_falls_back reads them), below which the cymbal peak
// there is the beater's click on a kit that clicks. A closed hat's sizzle rings on in
// the top air for its decay, and a click leaves none: where the hat before still rings
// in the air band (its level after the click holds 0.9-1.0 of the level before), the
// top air already falls back. Measured on the rendered metal grooves: lone kicks read
// 0.2-0.62 there away from a crash, hats struck with a kick 1.0-3.3.
constexpr float kHatTopAirRingsOn = 0.7f;

// Whether the top-air band after the onset falls back under kHatTopAirRingsOn of the
// level it rose from (see band_falls_back).
bool top_air_falls_back(std::span<const PercussionFrame> frames, std::size_t n,
                        std::uint32_t sample_rate, std::size_t limit) {
  return band_falls_back(frames, n, sample_rate, limit, &PercussionFrame::top_air_mag,
                         kHatTopAirRingsOn);
}

// The top-air band's level after a kick's onset, over the level it rose from (the
// spans band_ring_share reads), at or above which the hat read there is struck, even
// where its air beside the kick stays under the file's lone kicks' (see
// beaters_click_alone): a short closed hat on a loud kick adds little air to the
// onset, but its sizzle still rings on at the top for its decay, where a beater's
// click is over within its own frame. Measured on the rendered grooves at every grid
// phase: the kicks struck alone that the air test reads as clicks hold 0.36 there at
// the median, 99 in 100 under 0.92 (those over 0.9 struck a sixteenth after a cymbal
// still ringing, at no more than 5 of the 16 readings of a stroke); the hats it drops
// 0.7-2.1, 1.07 at the median.
constexpr float kHatTopAirRingsOnOverKick = 0.9f;

// Whether the top air after the onset rings on as a struck hat's sizzle (see
// kHatTopAirRingsOnOverKick).
bool top_air_rings_as_a_hat(std::span<const PercussionFrame> frames, std::size_t n,
                            std::uint32_t sample_rate, std::size_t limit) {
  const std::optional<float> ring =
      band_ring_share(frames, n, sample_rate, limit, &PercussionFrame::top_air_mag);
  return ring && *ring >= kHatTopAirRingsOnOverKick;
}

// Whether the cymbal peak read at a kick is struck, on a kit whose beater's clicks die
// within two dozen ms (see HitContext::kick_clicks_die_at_once), because its own air
// does not (see HitContext::hat_dies_at_once). There the ring of the hat before, which
// a sixteenth kick reads as the level its air rose from, says nothing: a closed hat
// struck with the kick falls under it as that ring dies, where the click itself is
// gone at once.
bool rings_past_the_kits_clicks(const HitContext& context) {
  return context.kick_clicks_die_at_once && !context.hat_dies_at_once;
}

// Whether the hat `hit` read at a kick is the beater's click on a kit whose clicks die
// within two dozen ms (see HitContext::kick_clicks_die_at_once), because its own air
// dies as fast (see HitContext::hat_dies_at_once). Its air and top air 23-46 ms on
// may still stand over the level they rose from, so neither falling back tells it;
// how fast it dies does. Measured on the rendered electronic kits whose beater clicks
// (derived kits at both seeds; metal and doubles, every grid phase): their plain
// kicks' peaks hold 0.03-0.104 of their first air 23 ms on, every hat struck with a
// kick there 0.188 or more (kClickAirHold parts them at 0.13).
bool dies_as_the_kits_click(const HitContext& context, const ClassifiedHit& hit) {
  return is_hi_hat(hit.piece) && context.kick_clicks_die_at_once && context.hat_dies_at_once;
}

// Whether the hat `hit` read at a stroke after a kick, where no kick was written and
// the attack is not mostly low (a soft kick under the ring before, its head and low
// band swamped by that ring), is the beater's click on a kit that clicks: its top air
// falls back (see kHatTopAirRingsOn).
bool clicks_in_the_ring_before(std::span<const PercussionFrame> frames, std::size_t n,
                               const HitContext& context, const ClassifiedHit& hit,
                               std::uint32_t sample_rate, std::size_t limit) {
  return is_hi_hat(hit.piece) && context.after_a_kick && beater_clicks_into_cymbals(context) &&
         !rings_past_the_kits_clicks(context) && top_air_falls_back(frames, n, sample_rate, limit);
}

// Whether the hat `hit` read at a stroke after a kick is the beater's click on a kit
// that clicks (see kClickingKitCymbalPeakShare): its air band falls back as the click
// ends (see kHatAirRingsOn).
bool clicks_after_a_kick(std::span<const PercussionFrame> frames, std::size_t n,
                         const HitContext& context, const ClassifiedHit& hit,
                         std::uint32_t sample_rate, std::size_t limit) {
  return is_hi_hat(hit.piece) && context.after_a_kick &&
         context.kick_cymbal_peak_share >= kClickingKitCymbalPeakShare &&
         !rings_past_the_kits_clicks(context) && air_falls_back(frames, n, sample_rate, limit);
}

// The air band's level after a kick's onset over the level it rose from (the spans
// band_ring_share reads), under which the hat read there is the beater's click on a
// kit whose clicks die at once (see HitContext::kick_clicks_die_at_once), even where
// the peak's own air holds on (see rings_past_the_kits_clicks): a kick struck into the
// dying ring of a snare reads that ring's fall as its peak's air holding on, while a
// hat struck with the kick rings on in the air band for its own decay. Measured on
// the rendered tuning kits (every style, every grid phase): kicks struck alone a beat
// after the snare on the electronic kits whose clicks die at once read 0.034-0.08,
// every kick struck with a hat there 0.4 or more, and 0.15 or more on any kit
// (margins x1.38 and x1.36).
constexpr float kNoHatRingsInTheAir = 0.11f;

// Whether the cymbal `hit` read at a kick is the beater's click: its air dying as the
// kit's clicks do (see dies_as_the_kits_click) or, on such a kit, falling away under
// the ring it rose from (see kNoHatRingsInTheAir), its air under the file's lone kicks'
// (see beaters_click_alone), or, on a kit whose beater clicks into the cymbal bands,
// an air band that falls back as the click ends (see
// kHatAirRingsOn) or, where the ring of the hat before holds the air band, a top air
// that falls back (see kHatTopAirRingsOn): a kick struck a sixteenth after a kick
// with a hat reads that ring in its air and would be written with a hat of its own.
bool beaters_click(std::span<const PercussionFrame> frames, std::size_t n, const PercussionFrame& s,
                   const Attacks& a, const HitContext& context, const ClassifiedHit& hit,
                   std::uint32_t sample_rate, std::size_t limit) {
  if (dies_as_the_kits_click(context, hit)) return true;
  if (is_hi_hat(hit.piece) && context.kick_clicks_die_at_once &&
      band_falls_back(frames, n, sample_rate, limit, &PercussionFrame::air_mag,
                      kNoHatRingsInTheAir))
    return true;
  if (beaters_click_alone(s, a, context, hit) &&
      !top_air_rings_as_a_hat(frames, n, sample_rate, limit))
    return true;
  return clicks_after_a_kick(frames, n, context, hit, sample_rate, limit) ||
         clicks_in_the_ring_before(frames, n, context, hit, sample_rate, limit);
}

// Whether the cymbal `hit` read at the onset is a beater's click (see beaters_click)
// where a kick is written there, or, where none is (its head too soft in the ring of
// the kick before, see kick_without_its_peak), at an attack mostly in the low bands
// (see attack_mostly_low) on a kit that clicks, after a kick. A click is no hat
// whether its kick was read or not: where it was not, nothing is written there rather
// than a hat that was never struck.
bool clicks_at_a_kick(std::span<const PercussionFrame> frames, std::size_t n,
                      const PercussionFrame& s, const Attacks& a, const HitContext& context,
                      const ClassifiedHit& hit, std::uint32_t sample_rate, std::size_t limit,
                      bool kick_emitted) {
  if (kick_emitted) return beaters_click(frames, n, s, a, context, hit, sample_rate, limit);
  return (attack_mostly_low(s) &&
          clicks_after_a_kick(frames, n, context, hit, sample_rate, limit)) ||
         clicks_in_the_ring_before(frames, n, context, hit, sample_rate, limit);
}

// The least share of the snare shell's own hold 120-240 ms after the onset (see
// shell_hold) that an open hat's cymbal hold there (see sustain_ratio) reaches where a
// snare is struck with it. A snare's wires ring on in the cymbal bands and fall with its
// shell, so a closed hat struck with a snare whose shell rings long reads the wires as
// an open hat's sustain: on the rendered tuning kits such hats hold 0.9-1.4 of the
// shell's hold, where every open hat struck with a snare holds 1.48 or more (most 2-10).
constexpr float kOpenHatOverTheShell = 1.45f;

// A band's hold: its level 120-240 ms after the onset (read as the sustain is, up to
// frame `limit`) over its peak at N ..= N + 2; nullopt where nothing is read.
std::optional<float> band_hold(std::span<const PercussionFrame> frames, std::size_t n,
                               std::uint32_t sample_rate, std::size_t limit,
                               float (*band)(const PercussionFrame&)) {
  float peak = 0.0f;
  for (std::size_t i = n; i <= std::min(n + 2, frames.size() - 1); ++i)
    keep_max(peak, band(frames[i]));
  const std::optional<float> mean = mean_level_after(frames, n, kLateSustainFromMs,
                                                     kLateSustainToMs, sample_rate, band, limit);
  if (!mean || !(peak >= kTiny)) return std::nullopt;
  return *mean / peak;
}

// The snare shell's hold: the band hold of its low-mid level (156-320 Hz).
std::optional<float> shell_hold(std::span<const PercussionFrame> frames, std::size_t n,
                                std::uint32_t sample_rate, std::size_t limit) {
  return band_hold(frames, n, sample_rate, limit, low_mid_band);
}

// The least band hold (see band_hold) of the top air (11-16.5 kHz) of a crash read at a
// snare's onset. A crash's wash rings on over its whole spectrum, its top octave too; a
// snare tuned deep rings on long with its body and wires, which fill the presence and
// air bands for 120-240 ms as a crash's wash does, but they sit under the top air, where
// only the closed hat's tick reached and has died. Measured on the rendered tuning kits,
// every style: the closed hats struck with such a snare and read as crashes hold 0.118
// there at most; crashes read as such hold 0.22 or more (a miked kit's crash on the
// kick), those struck with a snare 1.2 or more, and rides struck with a snare and read
// as crashes 0.217 or more.
constexpr float kCrashTopAirHold = 0.16f;

float top_air_band(const PercussionFrame& f) {
  return f.top_air_mag;
}

// A hat read at a snare's onset is taken as struck closed: the snare's body and wires
// set the onset's centroid and upper-mid level as a kick's beater does (see
// cymbal_kind), so the hat reads dark with weak air over upper-mid, the pedal's
// signature, however it was struck. An open hat read there whose hold does not stand
// over the shell's (see kOpenHatOverTheShell) held the snare's wires: it was closed.
// So was a crash read there whose top air dies (see kCrashTopAirHold): what held its
// cymbal bands was the snare's ring.
ClassifiedHit struck_with_a_snare(ClassifiedHit hat, std::span<const PercussionFrame> frames,
                                  std::size_t n, std::uint32_t sample_rate, std::size_t limit) {
  if (hat.piece == DrumPiece::pedal_hat) hat.piece = DrumPiece::closed_hat;
  if (hat.piece == DrumPiece::crash) {
    const std::optional<float> top = band_hold(frames, n, sample_rate, limit, top_air_band);
    if (top && *top < kCrashTopAirHold) hat.piece = DrumPiece::closed_hat;
  }
  if (hat.piece == DrumPiece::open_hat) {
    const std::optional<float> shell = shell_hold(frames, n, sample_rate, limit);
    if (shell && sustain_ratio(frames, n, 120.0, 240.0, sample_rate, limit).first <
                     kOpenHatOverTheShell * *shell)
      hat.piece = DrumPiece::closed_hat;
  }
  return hat;
}

// Whether a stroke's attack is a tom stick's: little air (no wires) and a mid band
// (1150-3600 Hz, a snare's crack) under kTomMidShare of its tom attack.
constexpr float kTomMidShare = 0.42f;
bool strikes_as_a_tom(const PercussionFrame& s, const Attacks& a) {
  return s.air_rise < kTomAirShare * a.tom && a.mid < kTomMidShare * a.tom;
}

// The least tom attack of a tom struck softly (a quiet note of a fill) whose body
// rings on: under kTomLeastAttack a ghost snare's pitched body may show no wires, but
// a snare's body dies with its stroke. So a stroke ringing at one pitch whose body
// still holds kQuietTomRing of its onset peak 100-190 ms on (see tom_ring_share) is a
// tom down to this attack. Measured on the rendered tuning kits, strokes with a tom
// attack of 0.05-0.1: of 182 snares none holds kQuietTomRing at one pitch (nine in
// ten under 0.19), of 34 toms nine in ten hold 0.33 or more.
constexpr float kQuietTomLeastAttack = 0.05f;
constexpr float kQuietTomRing = 0.27f;

// The least tom attack of a quiet tom whose tone is swept down (see sweeps_down) and
// rings on as kQuietTomRing: an electronic high tom's tone starts above the body bands
// (84-320 Hz) and falls into them as it rings, so its attack there is a share of its
// stroke's (the sound fonts' Electronic high toms 0.037-0.049, their noise click in the
// cymbal bands 2.3-2.8 times that). Measured on the rendered tuning kits, strokes with
// a tom attack of 0.03-0.05 and no wires whose tone is swept down and rings on so:
// toms only (no snare, kick or cymbal).
constexpr float kSweptTomLeastAttack = 0.03f;

// Whether a stroke ringing at one pitch is struck as hard as a tom (see
// kTomLeastAttack), or as a quiet tom that rings on, from `quiet_least` (see
// kQuietTomLeastAttack, kSweptTomLeastAttack).
bool loud_or_rings_on(std::span<const PercussionFrame> frames, std::size_t n, const Attacks& a,
                      const HitContext& context, std::uint32_t sample_rate, std::size_t limit,
                      float quiet_least) {
  if (a.tom > kTomLeastAttack) return true;
  return a.tom > quiet_least &&
         tom_ring_share(frames, n, context.next_kick_frame, sample_rate, limit).value_or(0.0f) >=
             kQuietTomRing;
}

// Whether a stroke's attack is a tom stick's (see strikes_as_a_tom), or its cymbal
// bands hold no wires (`wires`, see rings_with_wires) and its mid band stays under
// kUnwiredTomMidShare of its tom attack. On a miked kit the snare's wires buzz with a
// tom from its attack on and bring its air attack to a snare's share (0.12-0.3 of the
// tom attack on the Colombo kit, its snares' 0.09-0.15), and the close microphone
// catches the stick in the mid band (0.45-0.48 on AVL Black Pearl's floor toms, its
// snares' 0.14-0.22); but that buzz dies with the tom's ring, where a snare's wires
// sound on over its dying body. Measured on the rendered tuning kits: no snare holds
// no wires while its body rings on as a tom's (see tom_rings) at a tom's pitch; of the
// 303 toms that do, 17 bring 0.42-0.6 to the mid band, 3 in 100 more.
constexpr float kUnwiredTomMidShare = 0.6f;
bool sticks_or_buzzes(const PercussionFrame& s, const Attacks& a, bool wires) {
  return strikes_as_a_tom(s, a) || (a.mid < kUnwiredTomMidShare * a.tom && !wires);
}

// Whether a stroke with no wires whose body's tone is swept down as it rings (see
// sweeps_down) is a tom: struck as a tom (see loud_or_rings_on), its body ringing on as
// a tom's (see tom_rings), its head not as deep as the file's kicks. Its stick's noise
// click may bring more air than a tom's (the sound fonts' Electronic high toms 1-1.9
// of their tom attack), but it dies before wires would sound (see kWireSustain); an
// electronic snare's tone, falling too, dies with its stroke.
bool sweeps_as_a_tom(std::span<const PercussionFrame> frames, std::size_t n,
                     const PercussionFrame& s, const Attacks& a, const HitContext& context,
                     std::uint32_t sample_rate, std::size_t limit, float least_steady_hz,
                     bool wires) {
  return !wires && !deep_as_the_kicks(s, context) &&
         loud_or_rings_on(frames, n, a, context, sample_rate, limit, kSweptTomLeastAttack) &&
         tom_rings(frames, n, context.next_kick_frame, sample_rate, limit, context.in_tom_run) &&
         sweeps_down(ring_pitches(frames, n, sample_rate, limit), least_steady_hz);
}

// The ring steady_ring_pitch reads (`pitch`, nullopt where it rings at no one pitch)
// and the least wander it reads it by (see least_steady_hz).
struct RingReading {
  std::optional<float> pitch;
  float least_steady_hz;
};

// Whether a steady ring as low as a kick's head (below kKickPitchLimitHz) was read over
// too short a span to be a tom's: the next attack comes before the span a tom's ring is
// told by (kTomRingFromMs on). A miked kick's shell rings on at one pitch for the few
// frames a sixteenth double kick leaves it (80 Hz over 8-10 frames at 180 BPM), as a
// floor tom's head would; only a tom that goes on ringing past it shows it is one. A
// fill's run of toms is read on as before (see kTomRingBeforeNext).
bool low_ring_cut_short(std::size_t n, float pitch, const HitContext& context,
                        std::uint32_t sample_rate, std::size_t limit) {
  return pitch_in_a_kicks_range(pitch) && !context.in_tom_run &&
         limit < n + frames_for_ms(kTomRingFromMs, sample_rate, 1);
}

// The most of its onset peak a stroke's body holds 100-190 ms on (see tom_ring_share)
// where it dies with its stroke, and the least presence attack (2.8-6.5 kHz, where a
// snare's wires rattle), of its tom attack, that tells a snare's noise struck over that
// body. A drum machine's snare is a pitched body under a noise burst: the body rings at
// one pitch at a tom's pitch, and the burst is too short to sound on as wires
// (TR808EmulationKit's "Snare 2", at 165-170 Hz), but the body is gone by 100 ms and the
// noise fills the presence band as it is struck. Measured on the rendered tuning kits
// (the derived kits too), strokes ringing at one pitch above a kick's range without
// wires whose span was read to 100 ms: those snares keep 0.035 at most of their body,
// with a presence attack of 0.073 or more; the toms that keep under 0.1 (the TR-808 toms,
// pure tones, and a sound font's toms) bring 0.014 at most there, and the toms whose
// stick brings kNoiseOverADyingBody or more keep 0.16 or more of their body.
constexpr float kDyingBody = 0.075f;
constexpr float kNoiseOverADyingBody = 0.03f;
// The same most share for a ring in a kick's range. An electronic kick whose head is a
// tone at a low tom's pitch (ElectricEmpireKit's "Kick Stomp", 68-71 Hz) rings on at one
// pitch in the deep band while its body bands die, and struck with a snare it brings the
// snare's noise to the presence band (0.044-0.059 of its tom attack): it was written as
// a low tom, its kick and snare lost. Measured on the rendered tuning kits (the derived
// kits too), strokes ringing at one pitch in a kick's range without wires whose span was
// read to 100 ms, with that noise: those kicks struck with a snare keep 0.037 at most of
// their body, the toms 0.069 or more (a miked floor tom's stick, MiLLo's, brings it the
// noise); the TR-808 toms, dying as fast, bring 0.002 at most of that noise.
constexpr float kDyingBodyInAKicksRange = 0.05f;

// Whether a stroke's body dies with its stroke (see kDyingBody, kDyingBodyInAKicksRange)
// under a snare's noise (kNoiseOverADyingBody). A span cut short by the next attack tells
// nothing (a fill's toms struck close together).
bool body_dies_under_a_noise_burst(std::span<const PercussionFrame> frames, std::size_t n,
                                   const PercussionFrame& s, const Attacks& a, float pitch,
                                   const HitContext& context, std::uint32_t sample_rate,
                                   std::size_t limit) {
  if (s.presence_rise < kNoiseOverADyingBody * a.tom ||
      limit < n + frames_for_ms(kTomRingFromMs, sample_rate, 1))
    return false;
  const std::optional<float> ring =
      tom_ring_share(frames, n, context.next_kick_frame, sample_rate, limit);
  return ring && *ring < (pitch_in_a_kicks_range(pitch) ? kDyingBodyInAKicksRange : kDyingBody);
}

// The most of its onset peak a stroke's body holds 100-190 ms on (see tom_ring_share),
// and the tail depths (see tail_depth) between which its deep band rings on, of a ring in
// a kick's range that is a kick's head and no tom. An electronic kick whose head is a
// tone at a low tom's pitch (ElectricEmpireKit's "Kick Stomp", 68-71 Hz) rings on at one
// pitch in the deep band while its body bands die, the beater's overtones still in the
// low mid; struck alone (a double kick's second stroke, a soft jazz kick, a metal
// groove's last) it was written as a low tom. A
// floor tom as deep rings on in its body, a drum machine's tom is a pure tone with
// nothing in the low mid, and a miked tom whose body dies keeps a shallow tail.
// Measured on the rendered tuning kits (the derived kits too, both seeds), strokes
// ringing at one pitch in a kick's range read as tonal toms, their span read to 100 ms:
// those kicks hold 0.083 of their body at most, at depths of 10.3-14.4; the floor toms as
// deep (6.5-11.4) hold 0.137 or more, the TR-808 toms (0.02-0.044) ring 18.7-20 deep, the
// other toms holding under 0.12 (a miked kit's) 1.54 deep at most.
constexpr float kKickHeadsDyingBody = 0.11f;
constexpr float kKickHeadLeastDepth = 4.0f;
constexpr float kKickHeadMostDepth = 16.5f;

// Whether a stroke ringing at one pitch in a kick's range is a kick's head gliding on in
// the deep band alone (see kKickHeadsDyingBody): its body dies, its tail as deep as such
// a kick's. A span cut short by the next attack tells nothing.
bool rings_on_as_a_kicks_head(std::span<const PercussionFrame> frames, std::size_t n,
                              float pitch, const HitContext& context,
                              std::uint32_t sample_rate, std::size_t limit) {
  if (!pitch_in_a_kicks_range(pitch) || limit < n + frames_for_ms(kTomRingFromMs, sample_rate, 1))
    return false;
  const float depth = tail_depth(onset_tail(frames, n, sample_rate, limit));
  const std::optional<float> ring =
      tom_ring_share(frames, n, context.next_kick_frame, sample_rate, limit);
  return ring && *ring < kKickHeadsDyingBody && depth >= kKickHeadLeastDepth &&
         depth < kKickHeadMostDepth;
}

// Whether a stroke without wires rings as a tonal tom: at one pitch among a tom's tones
// (above kTomPitchLimitHz a pure tone; a body dying with its stroke must be one too, see
// body_dies_under_a_noise_burst, and no kick's head, see rings_on_as_a_kicks_head), struck
// as a tom (see loud_or_rings_on), or with its tone swept down (see sweeps_as_a_tom).
bool rings_as_a_tonal_tom(std::span<const PercussionFrame> frames, std::size_t n,
                          const PercussionFrame& s, const Attacks& a, const HitContext& context,
                          std::uint32_t sample_rate, std::size_t limit, const RingReading& ring,
                          bool wires) {
  if (!ring.pitch)
    return sweeps_as_a_tom(frames, n, s, a, context, sample_rate, limit, ring.least_steady_hz,
                           wires);
  return *ring.pitch >= kTonalTomLeastHz && *ring.pitch <= kTonalTomMostHz && !wires &&
         !low_ring_cut_short(n, *ring.pitch, context, sample_rate, limit) &&
         (*ring.pitch <= kTomPitchLimitHz || s.air_rise < kToneAirShare * a.tom) &&
         !body_dies_under_a_noise_burst(frames, n, s, a, *ring.pitch, context, sample_rate,
                                        limit) &&
         !rings_on_as_a_kicks_head(frames, n, *ring.pitch, context, sample_rate, limit) &&
         loud_or_rings_on(frames, n, a, context, sample_rate, limit, kQuietTomLeastAttack);
}

// The least low attack (deep and low bands) of a floor tom ringing as deep as a kick,
// over its body attack (low-mid band): the deep band its tail holds is its own head's.
// A snare struck into a kick's ring finds that ring there; it raises the low bands by
// 0.05-0.15 of its body on an electronic kit whose kick rings on at 60 Hz, the sound
// fonts' floor toms by 1.15-1.42.
constexpr float kDeepTomOwnLow = 0.5f;

// The most share of the file's kicks' deep level (see HitContext) the head of a floor
// tom that raised a kick-band peak of its own sounds at. A stroke as deep as the kicks
// is a kick (see kKickDeepShare), but a Power kit's kicks in a double-kick groove keep
// a tom's stick, a ringing body and a tail shallower than the kicks' upper quarter,
// with heads at 0.78 of theirs; the sound fonts' floor toms ending a fill 0.14-0.54.
constexpr float kTomHeadOfTheKicks = 0.65f;

// Whether a stroke whose tail rings as deep as a kick's (`kick_like`) but that the
// kick band found no peak at is a floor tom: its stick attack is a tom's with its own
// low attack (see kDeepTomOwnLow), no wires sound on, its body rings on as a tom's (see
// tom_rings), and its tail is shallower than the file's kicks' (see kKickLikeTail). A
// floor tom tuned low (61-68 Hz on the sound fonts) fills the deep band as a kick's
// head does, below the tones a tom is told by (see kTonalTomLeastHz), and struck into
// the ring of the tom before it rises too little for a kick-band peak of its own: read
// as a hands hit, it was written as a snare. Its tail keeps 0.4-0.7 of the kicks'
// depth, where a kick whose kick-band peak was missed keeps theirs (0.86 or more).
bool rings_as_a_deep_tom(std::span<const PercussionFrame> frames, std::size_t n,
                         const PercussionFrame& s, const Attacks& a, const OnsetTail& tail,
                         bool kick_like, const HitContext& context, std::uint32_t sample_rate,
                         std::size_t limit) {
  const bool as_deep_as_the_kicks =
      context.kick_tail_depth > 0.0f && tail_depth(tail) >= kKickLikeTail * context.kick_tail_depth;
  // With its own kick-band peak, its tail must fall short of the file's kicks' and its
  // head sound at most kTomHeadOfTheKicks of theirs.
  const bool below_the_kicks = context.kick_deep_level > 0.0f && context.kick_tail_depth > 0.0f &&
                               s.deep_mag < kTomHeadOfTheKicks * context.kick_deep_level;
  return kick_like && (!context.kick_found || below_the_kicks) && !as_deep_as_the_kicks &&
         a.tom > kTomLeastAttack && strikes_as_a_tom(s, a) && a.low >= kDeepTomOwnLow * a.body &&
         // Told by its deep tail, with no pitch its ring holds, it may be a kick whose
         // kick-band peak was missed: its cymbal bands are read as wires.
         !wires_sound_on(frames, n, sample_rate, limit, context.next_kick_frame, false, false) &&
         tom_rings(frames, n, context.next_kick_frame, sample_rate, limit, context.in_tom_run);
}

// The most share of the file's kicks' tail depth (see kKickLikeTail) the tail of a tom
// that thumps in the deep band sounds at, and the most cymbal-band attack (presence and
// air) over its tom attack its stick brings. An electronic tom may lay a low thump
// (ElectricEmpireKit's at 65 Hz) under its tone: the kick band finds a peak and the
// tail reads deep over low-mid as a kick's, but it is a tom's tone over a sine, dying
// within 100 ms, not a kick's head ringing on. Measured on the rendered tuning kits,
// strokes with a kick-band peak and a kick-like tail: those toms keep 0.13-0.14 of the
// kicks' depth with heads at 0.23-0.32 of the kicks' deep level; every other stroke with
// a tail under 0.3 of the kicks' (121, kicks, most of them struck with a snare) has its
// head at 0.75 of the kicks' or more. The snares struck with a kick bring 0.06 or more
// of the cymbal bands to their attack, those toms 0.02.
constexpr float kThumpingTomTail = 0.3f;
constexpr float kThumpingTomHigh = 0.04f;

// Whether a stroke whose kick-band peak and kick-like tail (`kick_like`) are a tom's
// low thump (see kThumpingTomTail): struck as a tom with its own low attack (see
// kDeepTomOwnLow), its head under kTomHeadOfTheKicks of the file's kicks', its tail
// under kThumpingTomTail of their depth, and no snare's noise in its attack.
bool thumps_as_a_tom(const PercussionFrame& s, const Attacks& a, const OnsetTail& tail,
                     bool kick_like, const HitContext& context) {
  return kick_like && context.kick_found && context.kick_deep_level > 0.0f &&
         context.kick_tail_depth > 0.0f &&
         s.deep_mag < kTomHeadOfTheKicks * context.kick_deep_level &&
         tail_depth(tail) < kThumpingTomTail * context.kick_tail_depth && a.tom > kTomLeastAttack &&
         strikes_as_a_tom(s, a) && a.low >= kDeepTomOwnLow * a.body &&
         a.high < kThumpingTomHigh * a.tom;
}

// Whether a hands hit is a high tom whose ring dies with its stroke: its tail pitch
// above kTomPitchLimitHz, struck as a tom (see strikes_as_a_tom) with its own low
// attack (see kDeepTomOwnLow), and no wires. A small tom tuned high rings shortest
// (Audiophob's high tom, a 300 Hz tone, is gone within 100 ms; the next stroke of a run
// cuts MiLLo2's tom, its tail at 195 Hz, at 0.13 of its peak), so the ring rules (see
// tom_rings and steady_ring_pitch) cannot read it. But a snare brings its wires' noise
// or the crack of its head (the air and mid shares a tom's stick stays under), and an
// electronic snare's tone raises the low bands by 0.06-0.25 of its body only. Measured
// on the rendered tuning kits, the hands hits so struck that were no toms are kicks,
// which are written and so take no tom.
bool dies_as_a_high_tom(const PercussionFrame& s, const Attacks& a, const OnsetTail& tail,
                        bool wires) {
  return !wires && tail.pitch_hz > kTomPitchLimitHz && a.tom > kTomLeastAttack &&
         strikes_as_a_tom(s, a) && a.low >= kDeepTomOwnLow * a.body;
}

// How much longer than the file's kicks proper (see HitContext::kick_ring) a floor tom's
// low bands ring on past a kick's tail, at the least, and the least body attack
// (low-mid band, its shell and overtones) over its low attack (deep and low bands) its
// stick brings. A miked floor tom's head can sound as deep as the kicks' upper quarter
// in a fill (where the toms found in the kick band outnumber the kicks), but its body
// rings on at its pitch long after a kick's head has died, and its stick strikes the
// low-mid band as hard as the low ones, where a beater brings half of it or less.
// Measured on the rendered tuning kits (seed 262, every style, strokes written as kicks
// with a head under the kicks' level and the span read): MiLLo2's floor toms ring
// 1.7-2.1 times the kicks' with a body attack 0.94 of their low; of the kicks that
// ring 1.5 times theirs, none brings 0.8 of it (most are a sound font's kicks struck
// with a snare, 0.5-0.7).
constexpr float kFloorTomRingOverKicks = 1.5f;
constexpr float kFloorTomStickBody = 0.8f;

// Whether a stroke with a kick-band peak and no wires whose head sounds under the file's
// kicks' level is a floor tom ringing on past a kick's tail (see kFloorTomRingOverKicks): struck as
// a tom (kTomLeastAttack, or a quiet tom whose body rings on, see loud_or_rings_on, and a body
// attack of kFloorTomStickBody of its low one), its low bands ringing on kFloorTomRingOverKicks
// as long as the kicks'. A floor tom struck softly at the end of a fill brings a quiet tom's
// attack, but its body rings on as a loud one's does, where a soft kick's head dies as fast
// as a loud one's. Without a kick-band peak no kick is written to mend, and a snare struck
// into a kick's ring reads that ring as its own.
bool rings_on_past_the_kicks(std::span<const PercussionFrame> frames, std::size_t n,
                             const PercussionFrame& s, const Attacks& a, const HitContext& context,
                             std::uint32_t sample_rate, std::size_t limit, bool wires) {
  if (wires || !context.kick_found || !(context.kick_ring > 0.0f) ||
      s.deep_mag >= context.kick_deep_level || a.body < kFloorTomStickBody * a.low ||
      !loud_or_rings_on(frames, n, a, context, sample_rate, limit, kQuietTomLeastAttack))
    return false;
  const std::optional<float> ring = ring_past_the_tail(frames, n, sample_rate, limit);
  return ring && *ring >= kFloorTomRingOverKicks * context.kick_ring;
}

// How much longer than the file's kicks proper (see HitContext::kick_ring) the low bands
// of a stroke in a run of toms ring on past a kick's tail where its tail rings in the
// low mid, at the least. A floor tom's head fills the kick band as it is struck, as deep
// as the file's kicks on a miked kit, and a kick-band peak marks it; but a kick's head
// dies within its tail, where the tom's body rings on at its pitch, its shell's modes
// over its fundamental in the low-mid band. Measured on the rendered tuning kits (every
// style, strokes with a kick-band peak written as a kick without a snare whose tail is
// pitched above a kick's range with its low-mid over its deep band): a miked kit's floor
// toms ending a fill ring on 6.4-10.6 times the kicks', the kicks whose tails are pitched
// so 1.3 at most (a kick struck with a crash after a floor tom, its tail in a kick's
// range, 4.4).
constexpr float kLowMidRingOverKicks = 3.0f;

// Whether a stroke with a kick-band peak, in a run of toms (see HitContext::in_tom_run),
// is a floor tom ringing in the low mid (see kLowMidRingOverKicks): struck as hard as a
// tom (kTomLeastAttack), its tail pitched above a kick's range (kKickPitchLimitHz) at a
// tom's (kTomPitchLimitHz) and ringing deeper in the low-mid band than in the deep band
// (kKickTailDepth), its low bands ringing on kLowMidRingOverKicks as long as the kicks'.
// Outside a run a snare struck over a deep kick's spill may read so; its tail is the
// snare's body.
bool rings_in_the_low_mid_past_the_kicks(std::span<const PercussionFrame> frames,
                                         std::size_t n, const Attacks& a,
                                         const OnsetTail& tail, const HitContext& context,
                                         std::uint32_t sample_rate, std::size_t limit) {
  if (!context.in_tom_run || !context.kick_found || !(context.kick_ring > 0.0f) ||
      a.tom <= kTomLeastAttack || !(tail.pitch_hz > kKickPitchLimitHz) ||
      tail.pitch_hz > kTomPitchLimitHz || !(tail_depth(tail) < kKickTailDepth))
    return false;
  const std::optional<float> ring = ring_past_the_tail(frames, n, sample_rate, limit);
  return ring && *ring >= kLowMidRingOverKicks * context.kick_ring;
}

// The least share of its onset peak a tom's low-mid band (156-320 Hz, its head's
// overtones) holds 100-190 ms on, the least mid attack (1150-3600 Hz, the stick's crack)
// over its low attack (deep and low bands), and the deepest tail (see tail_depth) of a
// tom told by that ring. A take high-passed near a low tom's fundamental keeps little of
// it: the body's ring falls under kTomRing and its pitch, read frame by frame, leaps
// between the weakened fundamental and an overtone, so neither the ring nor the pitch
// rules read it. But its overtones ring on in the low-mid band after the stroke, where
// a snare's body dies with it and a kick's head, its beater's attack mostly low, rings
// on deeper than it sounds in the low mid. Measured on the rendered tuning kits (every
// style, strokes with no wires struck as a tom and no tonal tom reading): the low toms
// of a take so filtered hold 0.071 or more in the low mid, bring 0.29 or more of their
// low attack to the mid band, and ring 1.32 deep at most; of the kicks, snares and
// combined strokes, those holding 0.045 there bring 0.1 at most to the mid band or ring
// 2.76 deep or more, and those bringing 1/6 to the mid band with a tail under 1.9 hold
// 0.027 at most.
constexpr float kOvertoneRing = 0.045f;
constexpr float kStickCrackOverLow = 1.0f / 6.0f;
constexpr float kOvertoneRingMostDepth = 1.9f;

// Whether a stroke struck as a tom without wires rings on in its overtones as a tom
// whose fundamental the take has lost (see kOvertoneRing): its low-mid band holds that
// share 100-190 ms on, its stick's crack reaches kStickCrackOverLow of its low attack,
// and its tail is shallower than kOvertoneRingMostDepth. A span the next attack cuts
// tells nothing.
bool rings_on_in_its_overtones(std::span<const PercussionFrame> frames, std::size_t n,
                               const PercussionFrame& s, const Attacks& a, const OnsetTail& tail,
                               std::uint32_t sample_rate, std::size_t limit, bool wires) {
  if (wires || a.tom <= kTomLeastAttack || !strikes_as_a_tom(s, a) ||
      a.mid < kStickCrackOverLow * a.low || !(tail_depth(tail) < kOvertoneRingMostDepth))
    return false;
  const std::size_t last = std::min(frames.size() - 1, limit);
  const std::size_t from = n + frames_for_ms(kTomRingFromMs, sample_rate, 1);
  const std::size_t end = std::min(n + frames_for_ms(kTomRingToMs, sample_rate, 1), last);
  if (from > end) return false;
  const float peak = onset_body_peak(frames, n, low_mid_band);
  return peak > kTiny &&
         mean_band(frames, from, end, &PercussionFrame::low_mid_mag) >= kOvertoneRing * peak;
}

// Whether a stroke told by a deep, kick-like tail is a tom (see rings_as_a_deep_tom and
// thumps_as_a_tom), and no kick.
bool deep_tom_reading(std::span<const PercussionFrame> frames, std::size_t n,
                      const PercussionFrame& s, const Attacks& a, const OnsetTail& tail,
                      bool kick_like, const HitContext& context, std::uint32_t sample_rate,
                      std::size_t limit) {
  return rings_as_a_deep_tom(frames, n, s, a, tail, kick_like, context, sample_rate, limit) ||
         thumps_as_a_tom(s, a, tail, kick_like, context);
}

// Whether the stroke's head and tail read as a kick's: a deep tail below the kick's pitch
// limit, over the low-mid band, and over the low band or deeper than its own tone where
// it does not ring as a tom.
bool rings_as_a_kick(const PercussionFrame& s, const Attacks& a, const OnsetTail& tail,
                     std::uint32_t sample_rate, bool rings_as_tom) {
  return tail.deep_mean > 0.014f && pitch_in_a_kicks_range(tail.pitch_hz) &&
         tail.deep_mean >= kKickTailDepth * tail.low_mid_mean &&
         (s.deep_mag > 0.02f || a.low > 0.01f) &&
         (tail.deep_mean >= 0.9f * tail.low_mean ||
          (deeper_than_its_tone(tail, sample_rate) && !rings_as_tom));
}

}  // namespace

PercussionFrame onset_summary(std::span<const PercussionFrame> frames, std::size_t n) {
  PercussionFrame s = frames[n];
  s.deep_rise = s.low_rise = s.low_mid_rise = s.upper_mid_rise = s.presence_rise = s.air_rise = 0;
  s.low_mid_rms_rise = s.upper_mid_rms_rise = s.air_rms_rise = 0;
  s.presence_flatness = 1.0f;
  float loudest = frames[n].frame_rms;
  float lowest = low_sum(frames[n]);
  const std::size_t first = n == 0 ? 0 : n - 1;
  const std::size_t last = std::min(n + 3, frames.size() - 1);
  for (std::size_t i = first; i <= last; ++i) {
    const PercussionFrame& f = frames[i];
    keep_max(s.deep_mag, f.deep_mag);
    keep_max(s.low_mag, f.low_mag);
    keep_max(s.low_mid_mag, f.low_mid_mag);
    keep_max(s.upper_mid_mag, f.upper_mid_mag);
    keep_max(s.presence_mag, f.presence_mag);
    keep_max(s.air_mag, f.air_mag);
    keep_max(s.low_mid_rms, f.low_mid_rms);
    keep_max(s.upper_mid_rms, f.upper_mid_rms);
    keep_max(s.presence_rms, f.presence_rms);
    keep_max(s.air_rms, f.air_rms);
    keep_max(s.frame_rms, f.frame_rms);
    keep_max(s.upper_mid_flatness, f.upper_mid_flatness);
    keep_max(s.pitch_peakiness, f.pitch_peakiness);
    s.deep_rise += f.deep_rise;
    s.low_rise += f.low_rise;
    s.low_mid_rise += f.low_mid_rise;
    s.upper_mid_rise += f.upper_mid_rise;
    s.presence_rise += f.presence_rise;
    s.air_rise += f.air_rise;
    s.low_mid_rms_rise += f.low_mid_rms_rise;
    s.upper_mid_rms_rise += f.upper_mid_rms_rise;
    s.air_rms_rise += f.air_rms_rise;
    if (f.frame_rms > loudest) {
      loudest = f.frame_rms;
      s.centroid_hz = f.centroid_hz;
    }
    if (f.presence_flatness > 0.0f && f.presence_flatness < s.presence_flatness)
      s.presence_flatness = f.presence_flatness;
    if (low_sum(f) > lowest) {
      lowest = low_sum(f);
      s.pitch_hz = f.pitch_hz;
    }
  }
  return s;
}

bool attack_mostly_low(const PercussionFrame& s) {
  const Attacks a(s);
  return a.total > kTiny && a.low >= kKickStrokeLowShare * a.total;
}

OnsetTail onset_tail(std::span<const PercussionFrame> frames, std::size_t n,
                     std::uint32_t sample_rate, std::size_t last) {
  const std::size_t end = frames.size() - 1;
  const std::size_t whole_to = n + frames_for_ms(kTailToMs, sample_rate, kTailToLeastFrames);
  const std::size_t to = std::min({whole_to, end, std::max(last, std::min(n + 1, end))});
  const std::size_t from =
      std::min(n + frames_for_ms(kTailFromMs, sample_rate, kTailFromLeastFrames), to);
  OnsetTail tail;
  float strongest = 0.0f;
  bool found = false;
  for (std::size_t i = from; i <= to; ++i) {
    const PercussionFrame& f = frames[i];
    tail.deep_mean += f.deep_mag;
    tail.low_mean += f.low_mag;
    tail.low_mid_mean += f.low_mid_mag;
    tail.presence_mean += f.presence_mag;
    tail.air_mean += f.air_mag;
    if (low_sum(f) > strongest) {
      strongest = low_sum(f);
      tail.pitch_hz = f.pitch_hz;
      found = true;
    }
  }
  const float count = static_cast<float>(to - from + 1);
  tail.cut_short = to < whole_to;
  tail.read_to_ms = static_cast<double>(to - n) * static_cast<double>(kPercussionHop) /
                    static_cast<double>(sample_rate) * 1000.0;
  tail.deep_mean /= count;
  tail.low_mean /= count;
  tail.low_mid_mean /= count;
  tail.presence_mean /= count;
  tail.air_mean /= count;
  if (!found) tail.pitch_hz = frames[n].pitch_hz;
  return tail;
}

float kick_head_level(std::span<const PercussionFrame> frames, std::size_t n, std::size_t last) {
  const std::size_t first = n == 0 ? 0 : n - 1;
  const std::size_t to = std::min({n + kKickHeadFrames, frames.size() - 1, std::max(last, n)});
  float level = 0.0f;
  for (std::size_t i = first; i <= to; ++i) keep_max(level, frames[i].deep_mag);
  return level;
}

std::optional<float> ring_past_the_tail(std::span<const PercussionFrame> frames, std::size_t n,
                                        std::uint32_t sample_rate, std::size_t last) {
  const std::size_t from = n + frames_for_ms(kTailToMs, sample_rate, kTailToLeastFrames);
  const std::size_t to = n + frames_for_ms(kRingPastTailToMs, sample_rate, from - n);
  if (to > std::min(last, frames.size() - 1)) return std::nullopt;
  // The deep and low bands only: a snare's or a tom's overtones fill the low-mid band.
  const auto low = [](const PercussionFrame& f) { return f.deep_mag + f.low_mag; };
  float peak = 0.0f;
  for (std::size_t i = n == 0 ? 0 : n - 1; i <= n + kOnsetWindowAfter; ++i)
    keep_max(peak, low(frames[i]));
  if (!(peak > kTiny)) return std::nullopt;
  float sum = 0.0f;
  for (std::size_t i = from; i <= to; ++i) sum += low(frames[i]);
  return sum / static_cast<float>(to - from + 1) / peak;
}

bool pitch_in_a_kicks_range(float pitch_hz) {
  return pitch_hz < kKickPitchLimitHz;
}

float tail_depth(const OnsetTail& tail) {
  return tail.deep_mean / std::max(tail.low_mid_mean, kTiny);
}

float tail_wires(const OnsetTail& tail, const PercussionFrame& s) {
  const float level = s.deep_mag + s.low_mag;
  return level > kTiny ? tail.presence_mean / level : 0.0f;
}

float tail_wires_over_air(const OnsetTail& tail) {
  return tail.air_mean > kTiny ? tail.presence_mean / tail.air_mean : 0.0f;
}

std::optional<float> air_held(std::span<const PercussionFrame> frames, std::size_t n,
                              std::size_t from, std::size_t to) {
  if (from >= to) return std::nullopt;
  float loudest = 0.0f, held = 0.0f;
  for (std::size_t i = n; i < from; ++i) keep_max(loudest, frames[i].air_mag);
  for (std::size_t i = from; i < to; ++i) held += frames[i].air_mag;
  if (!(loudest > kTiny)) return std::nullopt;
  return held / static_cast<float>(to - from) / loudest;
}

std::pair<float, float> sustain_ratio(std::span<const PercussionFrame> frames, std::size_t n,
                                      double from_ms, double to_ms, std::uint32_t sample_rate,
                                      std::size_t last) {
  const std::size_t final_frame = frames.size() - 1;
  float peak = 0.0f;
  for (std::size_t i = n; i <= std::min(n + 2, final_frame); ++i)
    keep_max(peak, cymbal_level(frames[i]));
  if (!(peak >= kTiny)) peak = kTiny;
  const std::optional<float> mean =
      mean_level_after(frames, n, from_ms, to_ms, sample_rate, cymbal_level, last);
  if (!mean) return {0.0f, 0.0f};
  const float ratio = std::max(0.0f, *mean / peak);
  return {std::min(ratio, 2.0f), ratio};
}

float rise_over_lone_kicks(const PercussionFrame& s, const HitContext& context) {
  return rise_over_lone_kicks(s, Attacks(s), context);
}

float mid_over_lone_kicks(const PercussionFrame& s, const HitContext& context) {
  const float level = s.deep_mag + s.low_mag;
  if (!(context.lone_kick_mid_share > 0.0f) || !(level > kTiny)) return 0.0f;
  return Attacks(s).mid / level / context.lone_kick_mid_share;
}

std::optional<float> cymbal_late_sustain(std::span<const PercussionFrame> frames, std::size_t n,
                                         std::uint32_t sample_rate, std::size_t last) {
  if (!mean_level_after(frames, n, kLateSustainFromMs, kLateSustainToMs, sample_rate, cymbal_level,
                        last))
    return std::nullopt;
  return sustain_ratio(frames, n, kLateSustainFromMs, kLateSustainToMs, sample_rate, last).second;
}

std::optional<float> cymbal_own_late_sustain(std::span<const PercussionFrame> frames,
                                             std::size_t n, std::uint32_t sample_rate,
                                             std::size_t last) {
  const std::optional<float> mean = mean_level_after(frames, n, kLateSustainFromMs,
                                                     kLateSustainToMs, sample_rate, cymbal_level,
                                                     last);
  if (!mean) return std::nullopt;
  const float before = cymbal_level_before(frames, n, sample_rate).value_or(0.0f);
  const float rise = cymbal_peak(frames, n) - before;
  return rise > kTiny ? std::max(0.0f, *mean - before) / rise : 0.0f;
}

bool cymbal_sustain_read(std::span<const PercussionFrame> frames, std::size_t n,
                         std::uint32_t sample_rate, std::size_t last) {
  return mean_level_after(frames, n, 60.0, 145.0, sample_rate, cymbal_level, last).has_value();
}

float cymbal_own_sustain(std::span<const PercussionFrame> frames, std::size_t n,
                         std::uint32_t sample_rate, std::size_t last) {
  return own_sustain(frames, n, sample_rate, last);
}

bool rides_but_for_its_cut_late_span(std::span<const PercussionFrame> frames, std::size_t n,
                                     const PercussionFrame& summary, std::uint32_t sample_rate,
                                     std::size_t last) {
  // The late span's first frame, where the next attack cuts the span at its head (or
  // before it): the air hold is read at that one frame (or the last one before it).
  const std::size_t late = n + frames_for_ms(kLateSustainFromMs, sample_rate, 6);
  const std::size_t end = std::min(last, frames.size() - 1);
  if (end > late || end + 1 < late || end <= n) return false;
  const std::optional<float> early =
      mean_level_after(frames, n, 60.0, 145.0, sample_rate, air_band, last);
  if (!early || !(*early > kTiny)) return false;
  const float d = sustain_ratio(frames, n, 60.0, 145.0, sample_rate, last).first;
  const float q = summary.presence_rms / std::max(summary.air_rms, kTiny);
  return d >= kRideSustain && (q >= 0.72f || summary.presence_flatness < 0.62f) &&
         rises_from_quiet(frames, n, sample_rate) &&
         air_band(frames[end]) >= kRideAirHold * *early;
}

bool ride_ringing_on_to_the_next_stroke(std::span<const PercussionFrame> frames, std::size_t n,
                                        const PercussionFrame& summary,
                                        std::uint32_t sample_rate, std::size_t last) {
  return sustain_ratio(frames, n, 60.0, 145.0, sample_rate, last).first < kRideSustain &&
         rings_on_as_a_ride(frames, n, summary, sample_rate, last);
}

bool cymbal_rings_bright_over_a_wash(std::span<const PercussionFrame> frames, std::size_t n,
                                     std::uint32_t sample_rate, std::size_t last) {
  return rings_bright_over_a_wash(frames, n, sample_rate, last);
}

bool cymbal_rises_from_quiet(std::span<const PercussionFrame> frames, std::size_t n,
                             std::uint32_t sample_rate) {
  return rises_from_quiet(frames, n, sample_rate);
}

std::optional<float> cymbal_rise_over_its_bed(std::span<const PercussionFrame> frames,
                                              std::size_t n, std::uint32_t sample_rate) {
  const std::optional<float> quiet = cymbal_level_before(frames, n, sample_rate);
  if (!quiet) return std::nullopt;
  return cymbal_peak(frames, n) / std::max(*quiet, kTiny);
}

std::optional<CymbalRing> cymbal_ring_past_110ms(std::span<const PercussionFrame> frames,
                                                std::size_t n, std::uint32_t sample_rate,
                                                std::size_t last) {
  const std::optional<float> ring =
      mean_level_after(frames, n, 110.0, 145.0, sample_rate, cymbal_level, last);
  if (!ring) return std::nullopt;
  const float bed = cymbal_level_before(frames, n, sample_rate).value_or(0.0f);
  return CymbalRing{*ring / std::max(bed, kTiny), *ring / std::max(cymbal_peak(frames, n), kTiny)};
}

namespace {

// The last frame of an open hat's ring before the pedal chokes it (see kChokeFall), the
// loudest of the kChokeFrames before the fall, searched 60-240 ms after the onset up to
// frame `last`; `last` where nothing chokes it.
std::size_t last_frame_of_the_ring(std::span<const PercussionFrame> frames, std::size_t n,
                                   std::uint32_t sample_rate, std::size_t last) {
  const std::size_t end =
      std::min({last, frames.size() - 1, n + frames_for_ms(kLateSustainToMs, sample_rate, 12)});
  const float ring = kOpenHatHold * std::max(cymbal_peak(frames, n), kTiny);
  for (std::size_t f = n + frames_for_ms(60.0, sample_rate, 6) + kChokeFrames; f <= end; ++f) {
    const float held = cymbal_level(frames[f - kChokeFrames]);
    if (!(held >= ring && cymbal_level(frames[f]) < kChokeFall * held)) continue;
    // The ring's last frame before it falls: the loudest of those before the fall.
    std::size_t top = f - kChokeFrames;
    for (std::size_t g = top + 1; g < f; ++g)
      if (cymbal_level(frames[g]) >= cymbal_level(frames[top])) top = g;
    return top;
  }
  return last;
}

// The least deep and low level (the kick's band, 40-156 Hz) of the frames before the
// onset window, read as cymbal_level_before reads the cymbal bands, over the onset's
// cymbal peak (see cymbal_peak): how far a drum struck before the hat still rings
// under it. nullopt for an onset with no frame before it or no cymbal level.
//
// A long kick's boom rings on under the next hat and drags the onset's centroid down
// as a kick struck with the hat does, so a dark closed hat reads as the pedal's chick
// there. Measured on the rendered tuning kits (seed 262 and 60613, every style): a
// long electronic kick's ring under the closed hats an eighth after it reads 0.9-1.96
// (their centroids fall under 5800 Hz, the same hats struck alone read about
// 5800-6200 Hz), the pedal hats, with a kick or alone, 0.24 at most.
constexpr float kRingUnderAPedalHat = 0.5f;

std::optional<float> ring_under_the_cymbal(std::span<const PercussionFrame> frames, std::size_t n,
                                           std::uint32_t sample_rate) {
  const std::optional<float> quiet = quietest_before(
      frames, n, sample_rate, [](const PercussionFrame& f) { return f.deep_mag + f.low_mag; });
  const float peak = cymbal_peak(frames, n);
  if (!quiet || !(peak > kTiny)) return std::nullopt;
  return *quiet / peak;
}

}  // namespace

DrumPiece cymbal_kind(std::span<const PercussionFrame> frames, std::size_t n,
                      const PercussionFrame& summary, float hat_level_p90, bool kick,
                      std::uint32_t sample_rate, std::size_t last, bool with_snare) {
  const Attacks a(summary);
  const float d = sustain_ratio(frames, n, 60.0, 145.0, sample_rate, last).first;
  const float e =
      sustain_ratio(frames, n, kLateSustainFromMs, kLateSustainToMs, sample_rate, last).first;
  if (summary.presence_rise + summary.air_rise >= 0.85f * std::max(hat_level_p90, kLeastHatLevel) &&
      e >= kCrashHold && a.upper_level >= 0.42f * a.air_level)
    return DrumPiece::crash;
  if (crash_over_the_hats(frames, n, summary, hat_level_p90, sample_rate, last))
    return DrumPiece::crash;
  const float q = summary.presence_rms / std::max(summary.air_rms, kTiny);
  if (kick && q >= 0.65f && (e >= 0.42f || crash_wash_holds(frames, n, sample_rate, last)))
    return DrumPiece::crash;
  const auto sounds_as_a_ride = [&] {
    return (q >= 0.72f || summary.presence_flatness < 0.62f) &&
           air_holds(frames, n, sample_rate, last) && rises_from_quiet(frames, n, sample_rate);
  };
  if (d >= kRideSustain && sounds_as_a_ride()) return DrumPiece::ride;
  // The open hat's hold is read up to the pedal's choke: past it, the ring is gone
  // however long it held.
  const float held =
      sustain_ratio(frames, n, kLateSustainFromMs, kLateSustainToMs, sample_rate,
                    last_frame_of_the_ring(frames, n, sample_rate, last))
          .first;
  // A ride whose next stroke cuts its late span short is no open hat for the head of
  // that span (see cut_ride_by_its_own_wash). Not with a snare: the snare's own ring
  // fills the level before and after, so what the stroke keeps of its own reads low
  // for a crash or a closed hat too.
  if (!with_snare && cut_ride_by_its_own_wash(frames, n, sample_rate, last, d) &&
      sounds_as_a_ride())
    return DrumPiece::ride;
  // A bright ride's ping over its wash (see kBrightRideOwnWash) sustains as an open hat
  // does, but its wash holds on as a ride's.
  if (!sounds_as_a_ride() && bright_rides_wash(frames, n, summary, sample_rate, last, d))
    return DrumPiece::ride;
  // Struck into a crash's wash, the open hat's own sustain hides under the wash's
  // decay; its air tells it there (see rings_bright_over_a_wash).
  if (d >= kOpenHatSustain && held >= kOpenHatHold &&
      (own_sustain(frames, n, sample_rate, last) >= kOpenHatOwnSustain ||
       rings_bright_over_a_wash(frames, n, sample_rate, last)))
    return DrumPiece::open_hat;
  // Under a ride's sustain, a cymbal whose wash holds on as a ride's is the ride, its
  // ping standing high over the wash; a closed hat's sizzle dies away.
  if (wash_holds_as_a_rides(frames, n, sample_rate, last, d) && sounds_as_a_ride())
    return DrumPiece::ride;
  // A pedal hat is told by its short sustain, its dark sound and its weak air; where
  // the next attack leaves no sustain to read, a hat is taken as struck closed, and
  // so it is with a kick, whose beater and body set the onset's centroid and upper-mid
  // level (closed hats struck with a miked kick read 2100-3100 Hz and 0.2-0.4 air
  // over upper-mid, a pedal's signature); so too over a kick still ringing from before
  // (see ring_under_the_cymbal).
  const bool unread = last < frames.size() - 1 &&
                      !mean_level_after(frames, n, 60.0, 145.0, sample_rate, cymbal_level, last);
  const bool in_a_drums_ring =
      ring_under_the_cymbal(frames, n, sample_rate).value_or(0.0f) >= kRingUnderAPedalHat;
  if (!unread && !kick && !in_a_drums_ring && d < 0.08f && summary.centroid_hz < 5800.0f &&
      summary.air_rms < 0.85f * summary.upper_mid_rms)
    return DrumPiece::pedal_hat;
  // A cymbal that sounds as a ride, its wash read short of a ride's sustain where its
  // ping stands far over it, still rings when the next stroke comes.
  if (sounds_as_a_ride() && rings_on_as_a_ride(frames, n, summary, sample_rate, last))
    return DrumPiece::ride;
  return DrumPiece::closed_hat;
}

namespace {

// The cymbal at a stroke (see cymbal_kind), read beside a kick where the stroke wrote
// one (`kick_emitted`), but not where that kick is a double kick's soft stroke (see
// double_kicks_soft_stroke): a crash is struck with a full stroke, and what holds in
// the cymbal bands after a soft one is the next strokes' hats and clicks, a sixteenth
// on.
DrumPiece cymbal_at_a_stroke(std::span<const PercussionFrame> frames, std::size_t n,
                             const PercussionFrame& s, float head_level, const HitContext& context,
                             bool kick_emitted, std::uint32_t sample_rate, std::size_t limit,
                             bool with_snare) {
  const bool beside_a_kick = kick_emitted && !double_kicks_soft_stroke(s, head_level, context);
  return cymbal_kind(frames, n, s, context.hat_level_p90, beside_a_kick, sample_rate, limit,
                     with_snare);
}

// What the kick step reads of a candidate besides its frames: whether its tail rings
// as a kick's, whether it rings as a deep tom, a tonal tom or a tom.
struct KickReading {
  bool kick_like, deep_tom, tonal_tom, rings_as_tom;
};

// Whether a stroke with its own kick-band peak, struck a double kick's gap after a
// kick (see HitContext::after_a_kick), is the run's next kick by its attack alone: the
// attack is mostly the low bands' and its deep band rises on its own from the ring
// before (see kDoubleKicksOwnDeepRise). Its tail, cut by the run's next stroke, holds
// the shell's low-mid ring over the head's, and its beater's click leaves a snare
// peak; a snare's crack brings most of its attack above the low bands.
bool run_kick_by_its_attack(const PercussionFrame& s, const HitContext& context) {
  return context.kick_found && attack_mostly_low(s) && deep_rises_in_a_run(s, context);
}

// The most a kick's candidate may raise its mid and body attacks over the file's lone
// kicks (see rise_over_lone_kicks) to be a kick struck alone by its attack. A soft kick
// struck into a backbeat's ring keeps neither a kick's tail (the snare's body rings on
// in the low mid over its deep band) nor the file's kicks' head; but its own attack is
// mostly the low bands' and adds no more crack or body than the file's lone kicks do,
// where a snare struck with it or alone raises them many times over. Measured on a
// rendered close-miked kit's funk groove: such a kick (v83) 148 ms after a backbeat
// reads 0.75, its backbeats (a kick-band peak under the snare) 12.8-15.8, its lone
// kicks 1.0 at the median (those ring on as kicks and are written so already).
constexpr float kKickAloneRise = 1.0f;

// Whether a stroke with a kick peak is a kick struck alone by its attack: mostly low,
// its tail's tone in a kick's range and its mid and body no more than the lone kicks'.
bool kick_alone_by_its_attack(const PercussionFrame& s, const Attacks& a, const OnsetTail& tail,
                              const HitContext& context) {
  const float rise = rise_over_lone_kicks(s, a, context);
  return context.kick_found && attack_mostly_low(s) && pitch_in_a_kicks_range(tail.pitch_hz) &&
         rise > 0.0f && rise <= kKickAloneRise;
}

// Where a cymbal's wash is read after a stroke, ms: past the attack window and the
// click of a stick or a hat, short of the next sixteenth of a fast groove.
constexpr double kWashFromMs = 23.0, kWashToMs = 46.0;
// The least air level (7.5-16.5 kHz) over that span, as a share of its loudest before,
// of a stroke with no kick peak that rings as a tom and is a kick struck with a crash.
// A fill ends on a kick and a crash, and the kick's own kick-band peak is lost in the
// floor tom's ring before; the crash's wash then carries the tail, so the stroke reads
// as a tom's ringing body. A tom's stick dies by then, the crash's wash holds. Measured
// on the rendered tuning kits (every style, all seeds; candidates with a snare peak, no
// kick peak, a tom's ring but no tonal or deep tom reading, and a head at
// kKickLikeHeadShare of the kicks' or more): the toms hold 0.03-0.31 of their air there,
// the kicks struck with a crash ending a fill 0.81-1.40, the kicks struck with a snare
// and a hat 0.17-0.80 (kicks either way); where nothing was struck, 0.65 at most.
constexpr float kCrashWashHolds = 0.7f;

// Whether a stroke with a snare peak but no kick peak, read as ringing as a tom only by
// its ring (no tonal or deep tom), its head as deep as a kick's (kKickLikeHeadShare of
// the file's kicks'), holds its air through the wash span as a crash does (see
// kCrashWashHolds): the kick that ends a fill, struck with the crash.
bool kick_under_a_crashs_wash(std::span<const PercussionFrame> frames, std::size_t n,
                              float head_level, const HitContext& context,
                              std::uint32_t sample_rate, std::size_t limit, KickReading r) {
  if (context.kick_found || !context.snare_found || !r.rings_as_tom || r.tonal_tom || r.deep_tom ||
      !(context.kick_head_level > 0.0f) ||
      !(head_level >= kKickLikeHeadShare * context.kick_head_level))
    return false;
  const std::size_t from = n + frames_for_ms(kWashFromMs, sample_rate, 1);
  const std::size_t to = n + frames_for_ms(kWashToMs, sample_rate, 2);
  if (to > frames.size() || to - 1 > limit) return false;
  const std::optional<float> wash = air_held(frames, n, from, to);
  return wash && *wash >= kCrashWashHolds;
}

// A kick feathered under a ride that keeps its own kick-band peak: struck into the
// ride's wash (the cymbal read beside it a ride) and as deep as the file's kicks'
// would keep at its head under that wash (see kicks_depth_at_this_head) or deeper,
// with a head at kFeatheredHeadShare of theirs. Every kick of a jazz groove may be
// feathered, the ride and the pedal's chick sounding over each: their heads then fall
// to 0.34-0.65 of the take's loudest kicks' while the tail keeps the head ringing under
// the wash. A snare's body fills the low mid and leaves the tail shallow however the
// wash sounds over it. Measured on the rendered tuning kits (every style, every reading
// of candidates with a kick-band peak struck into a wash read as a ride's, a tail in a
// kick's range, no tom so rung, not written as a kick, heads under kKickLikeHeadShare
// of the kicks'): the feathered kicks of jazz grooves keep 0.87-1.59 of that depth,
// 114 readings at 1.0 or more with a head at 0.35 or more; the snares struck alone
// there keep 0.26 at most.
//
// The tail's pitch is not asked to read in a kick's range: where the hi-hat pedal
// closes with the ride over the feathered kick its chick takes the pitch band's peak
// (216-233 Hz) while the deep band still rings as the kick's. Measured again over every
// style of the rendered tuning kits, on those candidates whose tail's pitch reads above
// a kick's range: the snares keep 0.67 of that depth at most (868 readings), the ride
// struck alone 0.34, no tom reaches the test; the feathered kicks under the pedal reach
// 1.0-1.82 (98 readings at 1.0 or more, heads at 0.36 or more), so the bar keeps ×1.49
// over the snares.
bool feathered_under_a_rides_wash(std::span<const PercussionFrame> frames, std::size_t n,
                                  const PercussionFrame& s, const OnsetTail& tail,
                                  float head_level, const HitContext& context,
                                  std::uint32_t sample_rate, std::size_t limit,
                                  bool under_a_wash) {
  const float depth = kicks_depth_at_this_head(head_level, context, under_a_wash);
  return context.kick_found && under_a_wash && context.hat_found && depth > 0.0f &&
         head_level >= kFeatheredHeadShare * context.kick_head_level &&
         tail_depth(tail) >= kFeatheredTailDepth * depth &&
         cymbal_kind(frames, n, s, context.hat_level_p90, true, sample_rate, limit) ==
             DrumPiece::ride;
}

// Whether the kick step writes a kick: a kick peak at the candidate (or a kick without
// its peak, see kick_without_its_peak), a tail that rings as a kick's or a head as deep
// as the file's kicks, and a low attack of at least 0.08 of the whole. A kick under a
// snare that rings on as a tom is the tom's (a fill's floor tom).
bool writes_kick(std::span<const PercussionFrame> frames, std::size_t n, const PercussionFrame& s,
                 const Attacks& a, const OnsetTail& tail, float head_level,
                 const HitContext& context, std::uint32_t sample_rate, std::size_t limit,
                 KickReading r) {
  const auto under_a_wash = [&] {
    return struck_into_a_wash(frames, n, context.next_kick_frame, sample_rate, limit);
  };
  const bool deep_kick =
      deep_as_the_kicks(s, context) ||
      ((kick_under_a_snare(s, a, tail, head_level, context) ||
        rings_on_as_the_kicks(tail, head_level, context, sample_rate, under_a_wash()) ||
        feathered_under_a_rides_wash(frames, n, s, tail, head_level, context, sample_rate, limit,
                                     under_a_wash()) ||
        run_kick_by_its_attack(s, context) || kick_alone_by_its_attack(s, a, tail, context)) &&
       !r.rings_as_tom && !r.deep_tom);
  const bool tom = r.rings_as_tom || r.deep_tom || r.tonal_tom;
  const bool by_its_peak_or_head =
      (context.kick_found ||
       kick_without_its_peak(s, head_level, context, tom, r.kick_like, attack_mostly_low(s),
                             strikes_the_ring_again(frames, n, s, head_level, sample_rate)) ||
       kick_body_builds_late(frames, n, a, context, sample_rate, limit, tom, r.kick_like)) &&
      ((r.kick_like && !r.deep_tom) || (deep_kick && !r.tonal_tom));
  return (by_its_peak_or_head ||
          kick_under_a_crashs_wash(frames, n, head_level, context, sample_rate, limit, r)) &&
         a.low / std::max(a.total, kTiny) >= 0.08f;
}

// Whether a cymbal is written beside a snare: its air over upper-mid as a cymbal's,
// as the file's hats' air, or over a kick struck with the snare by its own band (see
// hat_over_kick_and_snare) or over the file's lone kicks' air.
bool hat_with_snare(const PercussionFrame& s, const Attacks& a, const HitContext& context,
                    float sensitivity, bool kick_emitted) {
  return a.high > 0.002f && context.hat_found &&
         (a.air_level / std::max(a.upper_level, kTiny) >= 2.95f - 0.45f * sensitivity ||
          airs_as_the_files_hats(a, context) ||
          (kick_emitted &&
           (hat_over_kick_and_snare(s, a, context) || airs_over_lone_kicks(s, a, context))));
}

// The least cymbal attack, of a tom's whole attack (its tom attack and deep rise), of a
// cymbal struck with the tom: below it the cymbal bands hold the tom's stick.
constexpr float kCymbalOnTomShare = 0.32f;

// Whether the cymbal step passes a cymbal by: beside a kick, a cymbal attack under
// kCymbalOnKickShare of the kick's with neither the file's hats' air nor a hat's air
// over a loud kick; beside a tom, a tom without wires or a cymbal attack under
// kCymbalOnTomShare of the tom's. A dark take (HitContext::dark_cymbals) keeps the
// cymbal peak at a kick: the cut took the hat's attack down to a trace of the kick's
// and its air with it, so neither share nor air tells the hat from the beater, and a
// beater alone leaves no cymbal peak in a band that faint. Measured on the rendered
// dark takes (with their level and rate variants): hats struck with a kick bring
// 0.005-0.04 of its attack, under kCymbalOnKickShare; the kicks with a cymbal peak and
// no cymbal struck (a fill's, with a tom's stick) 0.17 and more, kept by the share too.
bool cymbal_skipped(const PercussionFrame& s, const Attacks& a, const HitContext& context,
                    bool kick_emitted, bool tom_emitted, bool wires) {
  return kick_emitted
             ? !context.dark_cymbals && a.high < kCymbalOnKickShare * a.low &&
                   !airs_as_the_files_hats(a, context) &&
                   !hat_over_a_loud_kick(s, a, context)
             : tom_emitted && (!wires || a.high < kCymbalOnTomShare * (a.tom + s.deep_rise));
}

// The most cymbal-band attack (presence and air) over its tom attack a hands hit written
// as a tom may bring where its cymbal bands sound on as wires (see rings_with_wires),
// short of a cymbal struck with it (kCymbalOnTomShare). A snare struck softly may bring
// as little air and crack as a tom's stick (see strikes_as_a_tom), and its body ring on
// at a tom's pitch, but its head and wires still put a snare's noise into the cymbal
// bands as it is struck. Measured on the rendered kits (the tuning kits at seed 262 and
// five new kits at seed 777, hands hits with wires, a tom's stick and ring and no
// kick-band peak): MiLLo-Drums' fill toms 0.06-0.08, its jazz comping snares 0.17-0.22.
constexpr float kWiredTomHigh = 0.12f;
// The most deep rise (35-84 Hz) over its tom attack of a snare told so: a snare's head
// sounds above the deep band (those snares 0.01-0.04), where a floor tom tuned low puts
// its head's fundamental there and its stick's trace counts against its whole attack
// (see kCymbalOnTomShare). Most toms rise there by 0.15-0.3 of their tom attack.
constexpr float kSnareDeepRise = 0.1f;

// A soft stroke's deep rise does not tell a floor tom: the ghost snares of a kit tuned
// down rise in the deep band by more of their faint tom attack than kSnareDeepRise, as a
// floor tom does. Struck so softly, a tom's stick brings little to the cymbal bands,
// where a ghost's head and wires still bring their noise. So a stroke whose tom attack
// stays under kSoftStrokeAttack and whose cymbal attack reaches kSoftSnareHigh of it is
// a snare with a deep rise up to kSoftSnareDeepRise of its tom attack; a floor tom tuned
// into the deep band rises there by as much as its tom attack. Measured on the rendered
// tuning kits (hands hits with wires and a tom's stick and ring, no kick written): toms
// with a tom attack under 0.3 bring 0.123 at most of it to the cymbal bands, the toms
// bringing 0.13 or more are struck at 0.33 or more; the ghost snares of a kit tuned down
// (tom attacks of 0.10-0.104) bring 0.21-0.23 and rise in the deep band by 0.08-0.13.
constexpr float kSoftStrokeAttack = 0.2f;
constexpr float kSoftSnareHigh = 0.145f;
constexpr float kSoftSnareDeepRise = 0.25f;

// Whether a hands hit's deep rise leaves it a snare (see kSnareDeepRise, kSoftStrokeAttack).
bool deep_rise_of_a_snare(const PercussionFrame& s, const Attacks& a) {
  if (s.deep_rise < kSnareDeepRise * a.tom) return true;
  return a.tom < kSoftStrokeAttack && a.high >= kSoftSnareHigh * a.tom &&
         s.deep_rise < kSoftSnareDeepRise * a.tom;
}

// Whether a hands hit whose cymbal bands sound on as wires was struck with a snare's
// noise in them (see kWiredTomHigh, deep_rise_of_a_snare): no tom.
bool struck_with_wires(const PercussionFrame& s, const Attacks& a, bool wires) {
  return wires && deep_rise_of_a_snare(s, a) && a.high >= kWiredTomHigh * a.tom &&
         a.high < kCymbalOnTomShare * (a.tom + s.deep_rise);
}

// The least cymbal attack, of its tom attack, of a soft stroke (under kSoftStrokeAttack)
// whose cymbal bands sound on as wires and whose body rings at no one pitch, that tells a
// ghost snare in a big room. A room's reverb lengthens a ghost's body past 100 ms, as a
// tom's ring would, and its bloom raises the deep band over kSnareDeepRise; but the room's
// tail wanders in pitch where a tom's head rings at one, and the ghost's head and wires
// (a hat struck with it) still bring their noise. Measured on the rendered tuning kits
// (hands hits with wires and a tom's stick and ring, no kick written, no steady ring
// pitch, tom attack under 0.2): the big room's ghost snares 0.132-0.144, the toms 0.072 at
// most (MiLLo's jazz fill, struck softly).
constexpr float kGhostInARoomHigh = 0.1f;

// The least spectral centroid at the onset, Hz, of a soft stroke with wires that tells a
// ghost snare whatever its body rings at. A hat struck a hop beside the ghost takes its
// own attack to its own onset, leaving the ghost's cymbal attack as faint as a tom
// stick's, and the room's tail can settle on the kit's snare pitch as a tom's ring
// would; but the ghost still sounds bright, its wires and the hat over its faint body,
// where a soft tom's head sounds dark. Measured on the rendered tuning kits (hands hits
// with wires and a tom's stick and ring, no kick written, tom attack under 0.2, deep rise
// under kSoftSnareDeepRise): the toms 1949 Hz at most, the big room's ghosts struck with
// a hat 3673 Hz or more (margins x1.39 and x1.36).
constexpr float kGhostBrightCentroidHz = 2700.0f;

// The least rise of the cymbal bands (presence and air) at such a bright onset, of their
// level the hop before the onset, that tells the brightness is the stroke's own. A
// crash's wash sounds as bright for a few hundred ms, and a stroke struck into it (a
// kick's, a tom's rebound through the room) rises there by a trace of what is already
// ringing; a ghost's wires bring their own noise over the hat beside it. Measured on the
// same strokes of the tuning kits over 2700 Hz: the ghosts 0.24 or more, the strokes in
// a crash's wash 0.074 at most (margins x1.34 and x2.4).
constexpr float kGhostOwnBrightRise = 0.18f;

// Whether a soft stroke with wires brings a ghost snare's noise: its body ringing on at
// no one pitch (`ring_pitch` nullopt) with kGhostInARoomHigh of cymbal attack, or its
// onset at `n` as bright as kGhostBrightCentroidHz by its own rise (kGhostOwnBrightRise).
// No tom.
bool ghost_in_a_rooms_tail(std::span<const PercussionFrame> frames, std::size_t n,
                           const PercussionFrame& s, const Attacks& a, bool wires,
                           const std::optional<float>& ring_pitch) {
  if (!wires || a.tom >= kSoftStrokeAttack || s.deep_rise >= kSoftSnareDeepRise * a.tom)
    return false;
  if (!ring_pitch && a.high >= kGhostInARoomHigh * a.tom) return true;
  const float before = n > 0 ? frames[n - 1].presence_mag + frames[n - 1].air_mag : 0.0f;
  return s.centroid_hz >= kGhostBrightCentroidHz && a.high >= kGhostOwnBrightRise * before;
}

// The most body attack (156-320 Hz rise), of the file's snares' (see
// HitContext::snare_body_level), of a stroke struck alone told as a hat opening by its
// cymbal's build (see opens_as_a_hat). A miked open hat's stand and room bring a trace
// to the snare band as its cymbals part; a snare struck however softly sounds its
// head there. Measured on the rendered tuning kits (a snare peak with no kick and no
// hat written beside it, single grid phase): MiLLo-Drums' four-on-the-floor open hats
// 0.03-0.05 of the take's snares, the ghost snares read so 0.14 or more.
constexpr float kOpeningHatBody = 0.1f;
// The least cymbal level over the frames kOpeningFromMs..kOpeningToMs after the onset,
// over the onset's own cymbal peak (see cymbal_peak), of a hat still opening: an open
// hat's cymbals build for 20 ms or more where a snare's stick or a closed hat
// peaks at once and falls (those snares 0.95 at the median, the opening hats 1.2-1.5).
constexpr float kOpeningHatBuild = 1.15f;
constexpr double kOpeningFromMs = 17.5, kOpeningToMs = 35.0;

// Whether the cymbal bands go on rising past the onset (see kOpeningHatBuild): the
// frames read run on past a next attack, an opening hat's own second peak.
bool cymbal_still_builds(std::span<const PercussionFrame> frames, std::size_t n,
                         std::uint32_t sample_rate) {
  const std::size_t from = n + frames_for_ms(kOpeningFromMs, sample_rate, 1);
  const std::size_t to =
      std::min(n + frames_for_ms(kOpeningToMs, sample_rate, 2), frames.size() - 1);
  float later = 0.0f;
  for (std::size_t i = from; i <= to; ++i) keep_max(later, cymbal_level(frames[i]));
  return later > kOpeningHatBuild * std::max(cymbal_peak(frames, n), kTiny);
}

// The least upper-mid rise (1150-3600 Hz, a snare's wires) over the cymbal attack
// (presence and air) of a ghost struck under a hat with no cymbal peak found beside it,
// on a kit whose kick is mixed far over its snare. The file's snares' body level is then
// the kick's body spilling under the backbeats, and a ghost's body lies under
// kOpeningHatBody of it as an opening hat's does; read against the snares struck with
// no kick, its body passes, and its wires tell it from a lone hat whose spill made a
// snare peak. Measured on the rendered tuning kits (strokes read as hats opening, no
// cymbal peak): MiLLo's kick mixed 8 dB over the kit, ghosts 0.32-0.52 (one 0.26), lone
// hats with a snare peak 0.16-0.25; the open hats opening (four-on-the-floor, their
// snares all struck on a kick) 0.24-0.30.
constexpr float kGhostWiresOverCymbal = 0.28f;

// Whether a stroke read as a hat opening is a ghost under the kick's body (see
// kGhostWiresOverCymbal): no cymbal peak, a body over kOpeningHatBody of the snares
// struck with no kick, and the wires over the cymbal attack.
bool ghost_under_the_kicks_body(const Attacks& a, const HitContext& context) {
  return !context.hat_found && context.lone_snare_body_level > 0.0f &&
         a.body >= kOpeningHatBody * context.lone_snare_body_level &&
         a.mid >= kGhostWiresOverCymbal * a.high;
}

// Whether a snare reading struck alone is a hat opening (see kOpeningHatBody,
// kOpeningHatBuild): no kick, no hat heard beside the snare, a body far under the
// file's snares and cymbal bands still building after the onset window. No snare.
bool opens_as_a_hat(std::span<const PercussionFrame> frames, std::size_t n,
                    const PercussionFrame& s, const Attacks& a, const HitContext& context,
                    float sensitivity, bool kick_emitted, std::uint32_t sample_rate) {
  return !kick_emitted && a.body < kOpeningHatBody * context.snare_body_level &&
         !ghost_under_the_kicks_body(a, context) &&
         !hat_with_snare(s, a, context, sensitivity, kick_emitted) &&
         cymbal_still_builds(frames, n, sample_rate);
}

// The most body attack (156-320 Hz rise) over its cymbal attack (presence and air) of
// a hat struck alone whose burst spills into the snare bands: a snare's head sounds its
// body as it is struck, a hat brings a trace of its cymbal attack there. And the least
// flatness of the upper mid (1150-3600 Hz) of a snare's wires: they rattle as noise
// spread over the band, where a hat's cymbals ring in partials that stand over it.
// Measured on the rendered kits (the tuning kits at seed 262 and the new kits at seed
// 777, single grid phase, strokes with a snare peak and no kick read as snares): the
// lone closed hats of an electronic kit bring 0.14-0.18 of their cymbal attack to the
// body at an upper-mid flatness of 0.51-0.63; every snare struck so reads 0.73 or
// more, those bringing under 0.3 of their cymbal attack to the body 0.76 or more.
constexpr float kLoneHatBody = 0.3f;
constexpr float kWiresLeastFlatness = 0.68f;

// Whether a snare reading struck alone is a hat's burst spilling into the snare bands
// (see kLoneHatBody, kWiresLeastFlatness): no kick, a body that is a trace of the
// cymbal attack and an upper mid that rings in partials, not in a snare's wire noise.
bool bursts_as_a_lone_hat(const PercussionFrame& s, const Attacks& a, bool kick_emitted) {
  return !kick_emitted && a.body < kLoneHatBody * a.high &&
         s.upper_mid_flatness < kWiresLeastFlatness;
}

}  // namespace

bool bursts_as_a_hat(const PercussionFrame& s) {
  return bursts_as_a_lone_hat(s, Attacks(s), false);
}

namespace {

// Whether a stroke written as nothing else is a hat's burst struck in the ring of a kick
// before (see bursts_as_a_lone_hat): its tail rings as deep as a kick's, but with most of
// its attack above the low bands no kick was struck there (see attack_mostly_low).
bool bursts_in_a_kicks_ring(const PercussionFrame& s, const Attacks& a) {
  return bursts_as_a_lone_hat(s, a, false) && !attack_mostly_low(s);
}

// A snare struck alone whose body is a trace of the file's snares' (see
// kOpeningHatBody) may be a hat whose stand and room, as a miked kit picks them up,
// bring a trace of body under a noisy upper mid, or a ghost snare under the hat. Three
// readings tell the hat alone, and all must hold:
// - its body attack (156-320 Hz rise) stays under kHatBurstBody of its cymbal attack
//   (presence and air): a ghost's head sounds its body over the hat struck with it,
//   where a hat's trace of body follows its cymbal's burst;
// - its tail's presence (2.8-6.5 kHz) stays under kWiresOverAir of its air
//   (7.5-16.5 kHz): a hat's wash, open or closed, rings on brightest in the air band,
//   where a snare's backbeat wires rattle on in the presence band;
// - and that share stays under kWiresOverHatsWash of the file's hats struck alone
//   (see HitContext::hat_tail_wires_over_air): however softly a snare's wires are
//   struck, they add presence over the wash of the hat ringing with them.
// Measured on the rendered kits (single grid phase, a snare peak with no kick): a
// miked kit's lone open hats bring 0.03-0.17 of their cymbal attack to the body and
// ring on at 0.64-0.66 presence over air, 0.98-1.02 of the take's hats; the ghosts
// under a hat that ring on at the hats' share (sound-font kits, whose wires stay
// under the wash) bring 0.23 or more of the cymbal attack to the body, those that
// bring less (the miked kits) ring on at 1.15 or more of the take's hats.
constexpr float kHatBurstBody = 0.2f;
constexpr float kWiresOverAir = 0.75f;
constexpr float kWiresOverHatsWash = 1.08f;
// A closed hat struck into a kick's ring (a shuffle's hat a triplet after the kick, on
// a miked kit whose kick rings long in the room) lifts that ring with it: the low bands
// rise 2-7 times its body, and its body reaches past kHatBurstBody. Where its tail
// holds no shell, it is the hat still:
// - its body stays under kHatInRingBody of its cymbal attack;
// - the tail's low-mid (156-320 Hz) stays under kShellOverRing of its low band
//   (84-156 Hz): the kick's ring fills the low band and decays through both, where a
//   ghost's shell rings on at its own pitch in the low-mid over it;
// - and the tail's presence over air stays under kHatsWashInRing of the file's hats
//   struck alone: such a hat rings as they do, where a ghost's wires, however soft,
//   lift it.
// Measured on the rendered tuning kits (every grid phase of a stroke with no kick read
// as a snare, three renders of each groove): the closed hats so struck in a miked kit's
// shuffle bring 0.20-0.46 of their cymbal attack to the body, their tails ring 0.23-0.29
// low-mid over low at 0.96-1.00 of the take's hats. The ghosts under a hat whose tails
// ring as low in the low-mid (a miked kit's, in a kick's ring: 0.29-0.40) ring on at
// 1.06 or more of the take's hats; those ringing at the hats' share (a sound font's)
// hold the low-mid at 0.41 or more of the low band.
constexpr float kHatInRingBody = 0.5f;
constexpr float kShellOverRing = 0.35f;
constexpr float kHatsWashInRing = 1.03f;

// Whether a stroke's tail rings as a closed hat struck into a kick's ring does (see
// kHatInRingBody, kShellOverRing and kHatsWashInRing), its body under kHatInRingBody
// of its cymbal attack.
bool hat_in_a_kicks_ring(const Attacks& a, const OnsetTail& tail, float wires_over_air,
                         const HitContext& context) {
  return a.body < kHatInRingBody * a.high && tail.low_mid_mean < kShellOverRing * tail.low_mean &&
         wires_over_air < kHatsWashInRing * context.hat_tail_wires_over_air;
}

// Whether a snare reading struck alone is a hat's wash with no wires under it (see
// kHatBurstBody, kWiresOverAir and kWiresOverHatsWash): no kick, a body far under the
// file's snares and under its cymbal attack (or under kHatInRingBody of it where the
// hat was struck into a kick's ring, see hat_in_a_kicks_ring), and a tail that rings as
// the file's hats do. No snare. Off where too few hats struck alone told how they ring.
bool rings_without_wires(const Attacks& a, const OnsetTail& tail, const HitContext& context,
                         bool kick_emitted) {
  if (kick_emitted || context.hat_tail_wires_over_air <= 0.0f || tail.air_mean <= kTiny)
    return false;
  const float wires_over_air = tail_wires_over_air(tail);
  return a.body < kOpeningHatBody * context.snare_body_level &&
         (a.body < kHatBurstBody * a.high ||
          hat_in_a_kicks_ring(a, tail, wires_over_air, context)) &&
         wires_over_air < kWiresOverAir &&
         wires_over_air < kWiresOverHatsWash * context.hat_tail_wires_over_air;
}

// Where the file keeps too few hats struck alone to tell how its cymbals ring on (see
// rings_without_wires: a ride groove, its hat played by foot with the ride), the tail
// cannot tell a ride's wash from a snare's wires, but the attack can: a ride stroke
// struck alone spills a trace of body into the snare band, under kRideWashBody of its
// cymbal attack (presence and air) and under kRideWashSnareBody of the file's snares,
// where a snare struck however softly under the ride sounds its head there. Measured on
// the rendered tuning kits (every groove and grid phase, strokes with no kick read as
// snares where too few hats were struck alone): the lone ride strokes bring 0.07-0.21
// of their cymbal attack to the body and 0.04-0.22 of the take's snares' body, the
// snares 0.30 or more of both.
constexpr float kRideWashBody = 0.25f;
constexpr float kRideWashSnareBody = 0.26f;

// Whether a snare reading struck alone is a ride's wash with no head under it (see
// kRideWashBody and kRideWashSnareBody), its cymbal read as a ride (see cymbal_kind) up
// to frame `limit`. Only where too few hats struck alone told how the kit's cymbals ring
// on; the cymbal, which costs a pass over its ring, is read last.
bool rides_wash_without_a_head(std::span<const PercussionFrame> frames, std::size_t n,
                               const PercussionFrame& s, const Attacks& a,
                               const HitContext& context, bool kick_emitted,
                               std::uint32_t sample_rate, std::size_t limit) {
  if (kick_emitted || !context.hat_found || !(context.hat_tail_wires_over_air <= 0.0f) ||
      !(a.body < kRideWashBody * a.high) ||
      !(a.body < kRideWashSnareBody * context.snare_body_level))
    return false;
  return cymbal_kind(frames, n, s, context.hat_level_p90, false, sample_rate, limit) ==
         DrumPiece::ride;
}

// Whether the snare step reads the onset: a snare peak with some attack in the snare
// bands, and no hat opening (see opens_as_a_hat) or struck alone (see
// bursts_as_a_lone_hat), nor a cymbal ringing on without wires (see
// rings_without_wires, rides_wash_without_a_head), its spans read up to frame `limit`.
bool read_for_a_snare(std::span<const PercussionFrame> frames, std::size_t n,
                      const PercussionFrame& s, const Attacks& a, const OnsetTail& tail,
                      const HitContext& context, float sensitivity, bool kick_emitted,
                      std::uint32_t sample_rate, std::size_t limit) {
  return context.snare_found && a.mid + a.tom > 0.004f &&
         !opens_as_a_hat(frames, n, s, a, context, sensitivity, kick_emitted, sample_rate) &&
         !bursts_as_a_lone_hat(s, a, kick_emitted) &&
         !rings_without_wires(a, tail, context, kick_emitted) &&
         !rides_wash_without_a_head(frames, n, s, a, context, kick_emitted, sample_rate, limit);
}

// Whether a stroke no other piece was read at rises most in the deep band, over its body
// and its cymbals, with a tail in a kick's range (see tail_in_a_kicks_range): a kick.
bool rises_deep_in_a_kicks_range(const PercussionFrame& s, const Attacks& a, const OnsetTail& tail,
                                 std::uint32_t sample_rate) {
  return s.deep_rise >= a.body && s.deep_rise >= a.high && tail_in_a_kicks_range(tail, sample_rate);
}

// The span before a candidate searched for the backbeat whose bus compressor releases
// into it, ms: the swell comes 170 ms after the snare struck with it.
constexpr double kSwellBackbeatMs = 250.0;
// The most a candidate's snare level (low-mid plus upper-mid, its highest over the onset
// window) reaches of the loudest snare level in the kSwellBackbeatMs before it, where it
// is no stroke of its own but the release of a bus compressor squeezed down by the
// backbeat. Measured on the rendered tuning kits, over the candidates only the kick band
// found that no other piece was read at: the release swells 0.200-0.229 of the backbeat
// before them, the strokes on that path 0.282 and over (ghost snares of a funk groove 30
// frames after the backbeat 0.282-0.287, fill toms 0.31 and over).
constexpr float kSwellOfTheBackbeat = 0.25f;

// Whether a candidate only the kick band found is the swell of a bus compressor's release
// after the backbeat before it: the snare level it brings, a fraction of the backbeat's
// (see kSwellOfTheBackbeat). A drummer hears no stroke there: the room comes back up.
bool swells_after_the_backbeat(std::span<const PercussionFrame> frames, std::size_t n,
                               const HitContext& context, std::uint32_t sample_rate) {
  if (!context.kick_found || context.snare_found || context.hat_found) return false;
  const std::size_t span = frames_for_ms(kSwellBackbeatMs, sample_rate, 2);
  float backbeat = 0.0f;
  for (std::size_t back = 2; back <= span && back <= n; ++back)
    backbeat = std::max(backbeat, snare_level(frames[n - back]));
  float level = 0.0f;
  const std::size_t last = std::min(n + 3, frames.size() - 1);
  for (std::size_t i = n == 0 ? 0 : n - 1; i <= last; ++i)
    level = std::max(level, snare_level(frames[i]));
  return backbeat > kTiny && level < kSwellOfTheBackbeat * backbeat;
}

// A stroke that only the snare band's flux found, with neither a kick nor a cymbal peak
// there, is no snare when nothing of the wires or the stick moves with it: its upper mid,
// presence and air together rise by under kWiresOverLowShare of its deep and low bands'
// rise, those rise by more than kLowOverBodyShare of its body's, and the upper bands'
// level over the onset window holds within kClickFallShare..kWiresLeastLift of the higher
// of the two frames before. Such a swell is the low end of a room's tail moving under the
// strokes before, or the shells ringing in sympathy with a soft hat, and a drummer hears
// no stroke there. A snare struck alone, however softly, sounds its wires over its low (a
// ghost in a funk groove on a deep snare whose low rises over 0.6 of its body brings 0.24
// of that low there at least), and a snare whose wires are damped or a clap keeps its body
// over its low (the low at most 0.40 of it where the wires bring under 0.13 of the low).
// A drum whose beater clicked in the frames before the snare band's peak is a stroke of
// its own: the upper bands fall from that click, to under 0.47 of it. Measured on the
// tuning renders, the strokes so struck where nothing was played bring 0.074 of their
// low's rise at most over the low mid, their low 0.84 of their body's at least, and the
// upper bands 0.70-1.12 of their level before.
constexpr float kWiresOverLowShare = 0.13f;
constexpr float kLowOverBodyShare = 0.6f;
constexpr float kWiresLeastLift = 1.5f;
constexpr float kClickFallShare = 0.6f;
float wires_level(const PercussionFrame& f) {
  return f.upper_mid_mag + f.presence_mag + f.air_mag;
}
bool swells_without_wires(std::span<const PercussionFrame> frames, std::size_t n,
                          const Attacks& a, const HitContext& context) {
  if (context.kick_found || context.hat_found || n < 2 ||
      !(a.mid + a.high < kWiresOverLowShare * a.low && a.low > kLowOverBodyShare * a.body))
    return false;
  const float before = std::max(wires_level(frames[n - 2]), wires_level(frames[n - 1]));
  float level = 0.0f;
  for (std::size_t i = n; i <= std::min(n + 2, frames.size() - 1); ++i)
    level = std::max(level, wires_level(frames[i]));
  return level < kWiresLeastLift * before && level > kClickFallShare * before;
}

}  // namespace

std::vector<ClassifiedHit> classify_onset(std::span<const PercussionFrame> frames, std::size_t n,
                                          const HitContext& context, float sensitivity,
                                          std::uint32_t sample_rate) {
  const PercussionFrame s = onset_summary(frames, n);
  const std::size_t limit = last_frame_before(context.next_attack_frame);
  const OnsetTail tail = onset_tail(frames, n, sample_rate, limit);
  const float head_level = kick_head_level(frames, n, limit);
  const Attacks a(s);
  std::vector<ClassifiedHit> hits;
  const auto cymbal = [&](bool kick, float confidence, bool under_snare = false) {
    const DrumPiece read =
        cymbal_at_a_stroke(frames, n, s, head_level, context, kick, sample_rate, limit, under_snare);
    return ClassifiedHit{closed_where_sizzle_dies(read, under_snare, frames, n, sample_rate, limit),
                         confidence};
  };

  // A tonal drum in a tom's range that rings on as a tom, without a snare's wires;
  // in a run of toms also a pure tone with no air at all however short it rings (the
  // TR-808 kits' toms die within 100 ms, 0.05 of their peak there: read past the next
  // tom of a fill they had seemed to ring on).
  const bool wires = rings_with_wires(frames, n, s, context, sample_rate, limit);
  const auto rings_as_tom = [&] {
    return sticks_or_buzzes(s, a, wires) && tail.pitch_hz >= 80.0f &&
           (tail.pitch_hz <= kTomPitchLimitHz || s.air_rise < kToneAirShare * a.tom) &&
           a.tom > kTomLeastAttack && s.pitch_peakiness >= 2.2f &&
           (tom_rings(frames, n, context.next_kick_frame, sample_rate, limit, context.in_tom_run) ||
            (context.in_tom_run && s.air_rise < kToneAirShare * a.tom));
  };
  // A stroke whose body rings on at one pitch without wires, or whose tone is swept
  // down as it rings, is a tom, and no kick (see rings_as_a_tonal_tom).
  const float least_hz = least_steady_hz(s, tail, context, sample_rate);
  const std::optional<float> ring_pitch =
      steady_ring_pitch(frames, n, sample_rate, limit, least_hz);
  const bool tonal_tom =
      rings_as_a_tonal_tom(frames, n, s, a, context, sample_rate, limit,
                           {.pitch = ring_pitch, .least_steady_hz = least_hz}, wires) ||
      rings_on_past_the_kicks(frames, n, s, a, context, sample_rate, limit, wires) ||
      rings_in_the_low_mid_past_the_kicks(frames, n, a, tail, context, sample_rate, limit) ||
      rings_on_in_its_overtones(frames, n, s, a, tail, sample_rate, limit, wires);
  const bool kick_like = !tonal_tom && rings_as_a_kick(s, a, tail, sample_rate, rings_as_tom());
  bool kick_emitted = false;
  const bool deep_tom =
      deep_tom_reading(frames, n, s, a, tail, kick_like, context, sample_rate, limit);
  if (writes_kick(frames, n, s, a, tail, head_level, context, sample_rate, limit,
                  {.kick_like = kick_like,
                   .deep_tom = deep_tom,
                   .tonal_tom = tonal_tom,
                   .rings_as_tom = rings_as_tom()})) {
    hits.push_back({DrumPiece::kick, std::max(context.kick_strength, 0.62f)});
    kick_emitted = true;
  }

  bool tom_emitted = false;
  if (!kick_emitted && tonal_tom) {
    // Where the tail's pitch reads the ring's overtone (see two_mode_ring_pitch), the
    // drum is told by its fundamental.
    const float tone =
        ring_pitch && tail.pitch_hz >= kOvertoneLeast * *ring_pitch ? *ring_pitch : tail.pitch_hz;
    hits.push_back({tom_for_pitch(tone), std::max({context.kick_strength, context.snare_strength,
                                                   context.hat_strength})});
    tom_emitted = true;
  } else if (read_for_a_snare(frames, n, s, a, tail, context, sensitivity, kick_emitted,
                              sample_rate, limit)) {
    if (looks_for_hands_hit(frames, n, s, a, tail, context, kick_emitted, sample_rate, limit)) {
      if (!kick_emitted && ((rings_as_tom() && !struck_with_wires(s, a, wires) &&
                             !ghost_in_a_rooms_tail(frames, n, s, a, wires, ring_pitch)) ||
                            deep_tom || dies_as_a_high_tom(s, a, tail, wires))) {
        hits.push_back({tom_for_pitch(tail.pitch_hz),
                        std::max(context.kick_strength, context.snare_strength)});
        tom_emitted = true;
      } else if (!kick_emitted && swells_without_wires(frames, n, a, context)) {
        return hits;
      } else if (a.body > 0.005f || context.shell_from_a_quiet_band ||
                 (a.mid > 0.012f && s.upper_mid_flatness >= 0.24f)) {
        // A kick's own stroke the kick step left (see kicks_own_stroke), its ring cut
        // short by the next attack, brings no snare: that attack carries the stroke on
        // (a feathered kick whose body swells late under the ride is read again there).
        // Where its ring runs on, nothing else carries the stroke: the reading stands,
        // but under the ride, where a snare laid on the kick strikes over the wash's
        // attacks (see kicks_own_stroke), the stroke is written as the kick with the ride.
        const bool under_a_ride =
            !kick_emitted && context.hat_found &&
            cymbal_kind(frames, n, s, context.hat_level_p90, true, sample_rate, limit) ==
                DrumPiece::ride;
        const bool kicks_stroke =
            !kick_emitted && kicks_own_stroke(a, head_level, context, under_a_ride);
        if (kicks_stroke && under_a_ride && !tail.cut_short) {
          hits.push_back({DrumPiece::kick, std::max(context.kick_strength, 0.62f)});
          kick_emitted = true;
        } else {
          if (!kicks_stroke || !tail.cut_short)
            hits.push_back({DrumPiece::snare, std::max(context.snare_strength, 0.55f)});
          if (hat_with_snare(s, a, context, sensitivity, kick_emitted))
            hits.push_back(closed_under_a_lifted_tail(
                struck_with_a_snare(cymbal(kick_emitted, context.hat_strength, true), frames, n,
                                    sample_rate, limit),
                frames, n, a, context, kick_emitted, sample_rate, limit));
          return hits;
        }
      }
    }
  }

  // A tom's stick brings a trace of the cymbal bands, read against the drum's whole attack: a
  // floor tom tuned into the deep band puts its own there too. Where they hold no wires, any
  // cymbal struck with it (even a closed hat's sizzle) would sound on: they hold its stick's.
  if (a.high > 0.002f && context.hat_found) {
    const bool skip = cymbal_skipped(s, a, context, kick_emitted, tom_emitted, wires);
    const ClassifiedHit read = cymbal(kick_emitted, context.hat_strength);
    const auto hit = by_foot(read, hits, s, a, tail, context,
                             ride_told_by_its_wash(read.piece, frames, n, sample_rate, limit));
    const bool kept = !skip || (kick_emitted && airs_over_lone_kicks(s, a, context));
    if (kept && clicks_at_a_kick(frames, n, s, a, context, hit, sample_rate, limit, kick_emitted))
      return hits;
    // A ride told by its wash over a kick whose hat the foot closes: the hands strike the
    // ride while the foot keeps the hat on 2 and 4, and both sound. The ride goes first, so
    // the stroke still reads as the foot's and bounds no run of the hands' cymbals.
    if (kept && hit.piece == DrumPiece::pedal_hat && read.piece == DrumPiece::ride)
      hits.push_back(read);
    if (kept) hits.push_back(hit);
  }

  if (hits.empty()) {
    if ((kick_like && !bursts_in_a_kicks_ring(s, a)) ||
        rises_deep_in_a_kicks_range(s, a, tail, sample_rate)) {
      hits.push_back({DrumPiece::kick, std::max(context.kick_strength, context.snare_strength)});
    } else if (a.high >= 0.9f * (a.mid + a.body)) {
      hits.push_back(cymbal(false, std::max(context.snare_strength, context.hat_strength)));
    } else if (!opens_as_a_hat(frames, n, s, a, context, sensitivity, false, sample_rate) &&
               !swells_after_the_backbeat(frames, n, context, sample_rate)) {
      hits.push_back({DrumPiece::snare, std::max(context.kick_strength, context.snare_strength)});
    }
  }
  return hits;
}

std::uint64_t hit_duration_ms(DrumPiece piece, std::span<const PercussionFrame> frames,
                              std::size_t n, std::uint32_t sample_rate) {
  double window_ms = 210.0;
  float (*energy)(const PercussionFrame&) = [](const PercussionFrame& f) {
    return f.deep_mag + f.low_mag;
  };
  switch (piece) {
    case DrumPiece::kick:
    case DrumPiece::low_tom:
      break;
    case DrumPiece::mid_tom:
    case DrumPiece::high_tom:
    case DrumPiece::snare:
      window_ms = piece == DrumPiece::snare ? 110.0 : 210.0;
      energy = snare_level;
      break;
    case DrumPiece::closed_hat:
    case DrumPiece::pedal_hat:
    case DrumPiece::open_hat:
    case DrumPiece::ride:
    case DrumPiece::crash:
      window_ms = piece == DrumPiece::open_hat                            ? 340.0
                  : piece == DrumPiece::ride || piece == DrumPiece::crash ? 650.0
                                                                          : 110.0;
      energy = cymbal_level;
      break;
  }
  const std::size_t look =
      std::max(base::saturating_round<std::size_t>(static_cast<double>(sample_rate) *
                                                   (window_ms / 1000.0) / 256.0),
               std::size_t{2});
  const float reference = 0.16f * std::max(energy(frames[n]), kTiny);
  const std::size_t stop = std::min(frames.size(), n + look);
  std::size_t end = n + 1;
  for (std::size_t f = n + 1; f < stop; ++f) {
    end = f;
    if (energy(frames[f]) < reference) break;
  }
  const std::size_t hops = std::max<std::size_t>(end - n, 1);
  const double ms = std::round(static_cast<double>(hops) * 256.0 / sample_rate * 1000.0);
  return std::clamp<std::uint64_t>(base::saturating_cast<std::uint64_t>(ms), 28, 2000);
}

Articulation hit_articulation(DrumPiece piece, std::uint8_t velocity,
                              std::span<const PercussionFrame> frames, std::size_t n,
                              std::uint32_t sample_rate) {
  if (piece == DrumPiece::ride && frames[n].presence_flatness < 0.42f &&
      sustain_ratio(frames, n, 60.0, 145.0, sample_rate).first < 0.55f)
    return Articulation::bell;
  if (piece == DrumPiece::snare && velocity < 49) return Articulation::ghost;
  return velocity >= 112 ? Articulation::accent : Articulation::normal;
}

}  // namespace onset
