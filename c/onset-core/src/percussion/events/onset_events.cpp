#include "onset/onset_events.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <functional>
#include <initializer_list>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "base/saturate.h"
#include "onset/hit_classification.h"

namespace onset {

std::string detected_hit_id(std::uint64_t time_ms, DrumPiece piece) {
  return "detected-" + std::to_string(time_ms) + "-" + std::to_string(piece_info(piece).gm_note);
}

namespace {

constexpr float kTiny = 0x1p-23f;
// The hop in samples, for spans of milliseconds counted in frames.
constexpr double kHopSamples = static_cast<double>(kPercussionHop);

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

// The piece whose last emitted time a hit's re-trigger gap is read from: the
// hi-hat is one instrument whatever its articulation (its ring, read again 30 ms
// after a stroke read closed, may read open), every other piece its own.
DrumPiece retrigger_slot(DrumPiece piece) {
  return piece == DrumPiece::open_hat || piece == DrumPiece::pedal_hat ? DrumPiece::closed_hat
                                                                       : piece;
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
// as has_own_attack compares them. A stroke read from its attack frame (`peak`)
// whose own band peaks later, at `through`, is read on to that peak's window
// (through + 3): its level builds over both.
// A frame's cymbal level: the presence and air bands, where every cymbal sounds.
float cymbal_band(const PercussionFrame& f) {
  return f.presence_mag + f.air_mag;
}

struct AttackLevels {
  float before = 0.0f;
  float highest = 0.0f;
};
template <class Level>
AttackLevels attack_levels(std::span<const PercussionFrame> frames, std::size_t peak, Level level,
                           std::size_t through = 0) {
  AttackLevels out;
  for (std::size_t back = 2; back <= 3 && back <= peak; ++back)
    out.before = std::max(out.before, level(frames[peak - back]));
  const std::size_t last = std::min(std::max(peak, through) + 3, frames.size() - 1);
  for (std::size_t i = peak == 0 ? 0 : peak - 1; i <= last; ++i)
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

// The frames after its peak that a stroke's own attack fills: the onset window
// (to N + 3) and the frame after it, which still starts before the attack's end.
constexpr std::size_t kStrokeFrames = 4;

// How long after the kick before (its peak) a stroke may lie in that kick's falling
// ring, ms: from a sixteenth-note double kick at 200 BPM (nearer, a second rise in the
// falling ring is the stroke's own: a sound font's low tom rises again 62 ms on) to
// one at 120 BPM; and the least share of that kick's level a stroke struck into its
// ring reaches (a double kick's strokes are played alike, while a swell of the ring
// before stays below the stroke that rang).
constexpr double kFallingRingFromMs = 75.0, kFallingRingMs = 130.0;
constexpr float kFallingRingStroke = 0.8f;

// How many times the ring it is struck into a stroke of a double kick must rise (in
// place of kOwnAttackRatio). A stroke adds to the ring of the one before, and where
// it comes in phase with that ring (a 55 Hz head is in phase again every 18 ms) the
// ring's level two frames before is already most of the sum: where each stroke rings
// on at half its level or more by the next, a run of them rises only 1.3-1.9 times
// (a rendered 150 ms ring at 90 and 110 ms gaps), and every stroke after the first
// was dropped and its click written as a snare. The ring tests still hold (the
// stroke rises above the loudest level the ring had since the stroke before, and
// reaches kFallingRingStroke of it), and a ring's own beats never rise above it.
constexpr float kDoubleKickAttackRatio = 1.3f;
// The least share of the stroke before's level its ring keeps at every frame from
// that stroke's own attack to the onset window, for kDoubleKickAttackRatio to hold:
// a level rising out of a band gone quiet is no ring's (a rendered 80-150 ms ring
// keeps 0.26 or more of the stroke before at 90-110 ms gaps; at 0.25 the tuning
// kits' metal lost 5 of the kicks the ratio finds).
constexpr float kRingSoundsOn = 0.1f;

// Inside a run of double kicks (the kick kept last lay within kFallingRingMs of the
// one kept before it), a stroke need only reach kRunRingStroke of the stroke
// before's level (in place of kFallingRingStroke) and rise above kRunRingShare of
// the ring's loudest level since that stroke (has_kick_attack's ring test). In a run
// an accent, or a stroke summed with the ring it landed on, is louder than the next
// one, and a kick whose head swells again 40-55 ms after its peak (a sound font's
// Power and Electronic kicks) leaves that swell in the ring: the next stroke 83 ms
// on peaked at 0.75 of the stroke before and 0.98-0.99 of its swell. Once one such
// stroke was dropped, every later one lay past the ring of the last kick kept and
// was dropped too. Outside a run, the lower shares kept a floor tom struck after a
// kick in a fill as a kick. A miked kick's shell and room swell on after its own
// attack frames, so the next stroke of a run at 180 BPM rose to only 0.66-0.94 of the
// ring's loudest level since the stroke before (a multi-layered kit's double kick lost
// one stroke in six, and each drop read the next against an older kick); the ring's
// swells still never rise out of a fall with a beater's click, which the attack and
// beater tests ask for.
constexpr float kRunRingStroke = 0.7f;
constexpr float kRunRingShare = 0.6f;
// The share of the ring's loudest level since the stroke before that a kick summed
// onto that ring stays under (see stacked_on_kick_ring).
constexpr float kStackedOnRingShare = 0.95f;

// The frames `ms` spans at `sample_rate`, rounded.
std::size_t ring_frames(double ms, std::uint32_t sample_rate) {
  return base::saturating_round<std::size_t>(ms / 1000.0 * static_cast<double>(sample_rate) /
                                             kHopSamples);
}

float beater_rise(std::span<const PercussionFrame> frames, std::size_t frame);

// Whether the kick stroke read at `peak` (its kick-band peak at `through` when later)
// is struck into the ring of the kick before (`previous`, its peak): struck
// kFallingRingFromMs..kFallingRingMs after that one (`stroke_gap` frames, from stroke
// to stroke), reaching kFallingRingStroke of that stroke's level.
//
// The gap is read from each stroke's attack (see stroke_attack_frame), not from kick
// peak to kick peak: a kick struck with a snare or hat has its kick-band peak up to
// three frames after its onset, and a lone kick 83 ms later (a sixteenth at 180 BPM)
// peaked 70 ms after it, was not read in its ring, and was dropped with every stroke
// of the run after it.
//
// Inside a run, `run_level` (0: none) is the softer of the stroke before's level and
// that of the stroke kept before it, and a stroke whose beater clicks
// (kKickBeaterShare of its own level) need only reach kRunRingStroke of it: a stroke
// summed with a snare, or landing in phase with the ring it is struck into, is an
// accent, and the next stroke is played alike the ones before that accent, not alike
// the accent. Read against the accent alone, the stroke after a kick + snare in a
// sixteenth-note run at 180 BPM reached 0.6-0.7 of it, was dropped, and its beater's
// click was written as a snare. A ring's swell adds no click of its own: a head that
// swells again 87 ms after an accent, to 0.63 of it, clicked under a third of that
// share.
bool struck_in_kick_ring(std::span<const PercussionFrame> frames, std::size_t peak,
                         std::uint32_t sample_rate, std::size_t previous, std::size_t through,
                         bool in_run, std::size_t stroke_gap, float run_level = 0.0f) {
  const auto frames_of = [&](double ms) { return ring_frames(ms, sample_rate); };
  if (previous == SIZE_MAX || previous >= peak || peak < 3 ||
      stroke_gap < frames_of(kFallingRingFromMs) || stroke_gap > frames_of(kFallingRingMs))
    return false;
  const float own = attack_levels(frames, peak, kick_level, through).highest;
  float before = attack_levels(frames, previous, kick_level).highest;
  if (in_run && run_level > 0.0f && beater_rise(frames, peak) >= kKickBeaterShare * own)
    before = std::min(before, run_level);
  return own >= (in_run ? kRunRingStroke : kFallingRingStroke) * before;
}

// Whether the ring of the kick before (`previous`, its peak) keeps kRingSoundsOn of
// that stroke's level at every frame from its own attack's end to the onset window
// of the stroke at `peak`.
bool kick_ring_sounds_on(std::span<const PercussionFrame> frames, std::size_t peak,
                         std::size_t previous) {
  const float stroke_before = attack_levels(frames, previous, kick_level).highest;
  for (std::size_t i = previous + kStrokeFrames; i + 2 <= peak; ++i)
    if (!(kick_level(frames[i]) >= kRingSoundsOn * stroke_before)) return false;
  return true;
}

// The level before a kick peak's onset window that its own attack is read against
// (see attack_levels' `before`) inside the ring of the kick before (see
// struck_in_kick_ring): where that ring still falls two frames before the window, it
// falls on into the window, and the level it holds there is its level two frames
// before carried on at its fall from the frame before. Read at the higher of the two
// frames before, a sixteenth-note double kick at 180 BPM rose 1.4 times the ring it
// was struck into (from 0.35 where the ring fell to 0.10 by the window) and 281 of
// the tuning kits' metal kicks were dropped.
float falling_ring_level(std::span<const PercussionFrame> frames, std::size_t peak, float before) {
  const float two = kick_level(frames[peak - 2]), three = kick_level(frames[peak - 3]);
  return two < three ? two * (two / three) : before;
}

// How far back, ms, a kick peak late in the ring of the kick before (past
// kFallingRingMs after that one's peak, where the ring no longer falls but beats)
// must rise above that ring's loudest level: two of its beats. A miked kick's shell
// and room ring on in partials a few hertz apart, so the ring swells and dips every
// 40-50 ms, and a swell out of a deep dip rises twice the level before it with the
// low-mid flicker of the room; read back over the kick's re-trigger gap alone, the
// ring held only the weaker beat before (0.95 of the swell on a rendered miked kit),
// and a kick was written 300 ms after each four-on-the-floor kick, under the upbeat's
// open hat, whose sustain it then cut short. The beat before that one was 1.15-1.25
// times the swell; a stroke adds its own level over both.
constexpr double kRingBeatsMs = 100.0;
// The most of the kick before's level such a ring keeps: a louder level there is no
// ring that only beats but strokes of a double kick whose own peaks were dropped,
// and read as a ring it dropped the next stroke too (the beating rings of the miked
// kits lie at 0.15-0.2 of their stroke; a Power kit's run at 0.4-1).
constexpr float kSettledRingShare = 0.3f;

// The loudest kick level of the frames from kRingBeatsMs before `peak` to two frames
// before it, no earlier than kFallingRingMs after the kick before (`previous`, its
// peak); 0 when there is none, when `peak` lies nearer it, or when that level is
// over kSettledRingShare of the kick before's. Not read inside a run of double
// kicks, whose strokes each ring into the next.
float beating_ring_level(std::span<const PercussionFrame> frames, std::size_t peak,
                         std::uint32_t sample_rate, std::size_t previous) {
  const std::size_t falling = ring_frames(kFallingRingMs, sample_rate);
  const std::size_t beats = ring_frames(kRingBeatsMs, sample_rate);
  if (previous == SIZE_MAX || peak < 2 || previous + falling + 2 > peak) return 0.0f;
  float ring = 0.0f;
  for (std::size_t i = std::max(previous + falling, peak > beats ? peak - beats : 0); i + 2 <= peak;
       ++i)
    keep_larger(ring, kick_level(frames[i]));
  return ring <= kSettledRingShare * attack_levels(frames, previous, kick_level).highest ? ring
                                                                                         : 0.0f;
}

// How far back before a kick peak's onset window its ring's envelope is read, ms; the
// least share of that envelope's loudest level a stroke reaches; and how far over the
// ring's loudest level over the re-trigger gap (see has_kick_attack) a stroke under
// that share must still rise. A kick's ring beats (its head's modes, 6-7 frames apart
// on the Electronic kits) and its beats decay with it, but one beat may give back a
// little more than the beat before: 235 ms after a kick struck with a crash, a beat
// rose 3.3 times out of a trough, to 1.02 times the loudest level over the gap, and
// was written as a kick (and a later beat under the next hat wrote the hat as a
// kick). A ring's envelope only falls, so such a beat stays under what the ring held
// 70-115 ms before (0.58 of it there) and barely over its last beat, while a new
// stroke adds its own energy: the next stroke of a double kick reaches
// kRunRingStroke of the one before or more (whose own attack is not read), and a
// soft jazz kick 140 ms after an Electronic snare, under 0.6 of the snare's 125 Hz
// body then, rose 1.28 times over that body's fast-falling ring.
constexpr double kRingEnvelopeMs = 115.0;
constexpr float kRingEnvelopeShare = 0.6f;
constexpr float kRingSwellMargin = 1.1f;

// Whether the kick peak at `peak`, at level `highest`, rises as a stroke over the
// ring's envelope: over kRingEnvelopeShare of the loudest kick level kRingEnvelopeMs
// back from its onset window, past the frames the re-trigger gap reads (`back_to`,
// where the ring's loudest level is `ring`) and past the own attack of the kick
// before (`previous`, its peak frame, or SIZE_MAX), or over kRingSwellMargin times
// `ring`.
bool rises_over_ring_envelope(std::span<const PercussionFrame> frames, std::size_t peak,
                              float highest, float ring, std::uint32_t sample_rate,
                              std::size_t previous, std::size_t back_to) {
  if (highest > kRingSwellMargin * ring) return true;
  const std::size_t envelope_back = ring_frames(kRingEnvelopeMs, sample_rate);
  float envelope = 0.0f;
  for (std::size_t back = back_to + 1; back <= envelope_back && back <= peak; ++back)
    if (previous == SIZE_MAX || peak - back > previous + kStrokeFrames)
      envelope = std::max(envelope, kick_level(frames[peak - back]));
  return highest > kRingEnvelopeShare * envelope;
}

// How far over the loudest level a kick's ring held since its own attack a stroke
// struck later into that ring, still sounding, must rise (see over_sounding_ring).
constexpr float kOverSoundingRing = 1.3f;

// Whether a drum was struck into the ring of the kick-band stroke at `previous` before
// the onset window of `peak`: a frame past that stroke's own attack whose snare band
// (a drum's body under the stick) has its own attack over its ring (see
// has_snare_attack). A fill's toms, 150 ms apart, each ring into the next and the
// kick band drops the nearer ones as rings; then the ring sounding at `peak` is that
// tom's, read since the stroke kept before: a floor tom struck after a low tom whose
// ring read 84-92 Hz rose over it as a kick struck into a kick's ring.
bool has_snare_attack(std::span<const PercussionFrame> frames, std::size_t peak,
                      std::uint32_t sample_rate);
bool drum_struck_into_ring(std::span<const PercussionFrame> frames, std::size_t previous,
                           std::size_t peak, std::uint32_t sample_rate) {
  for (std::size_t i = previous + kStrokeFrames; i + 2 <= peak; ++i)
    if (has_snare_attack(frames, i, sample_rate)) return true;
  return false;
}

// Whether the kick peak at `peak` (its band's peak at `through` when later) is a stroke
// struck into the ring of the kick before (`previous`, its peak) past where that ring
// falls (over kFallingRingMs on, `stroke_gap` frames from stroke to stroke), which still
// sounds at every frame (see kick_ring_sounds_on): its deep band (a kick head's own
// pitch) rises kOverSoundingRing times over the loudest deep level that ring held from
// its stroke's own attack to the onset window. An unmuffled kick's head rings on at
// 0.3-0.8 of its level through a whole beat, so a soft kick struck into it a beat later
// rose only 1.05-1.8 times the ring's last beat and never kOwnAttackRatio, and was
// dropped; a ring's envelope only falls, so its beats stay under what it held as it was
// dying, while a stroke adds its own energy on top. The ring must be a kick's: its tone
// over the two frames before the window in a kick's range (see pitch_in_a_kicks_range).
// A fill's toms, 150 ms apart, each ring into the next at 130-240 Hz, and read as
// kick rings, each tom rose as a kick struck into one; read on the whole kick band, a
// snare's body struck into a sound font's long kick ring did too.
bool over_sounding_ring(std::span<const PercussionFrame> frames, std::size_t peak,
                        std::size_t through, std::uint32_t sample_rate, std::size_t previous,
                        std::size_t stroke_gap) {
  if (previous == SIZE_MAX || previous + kStrokeFrames + 2 > peak ||
      stroke_gap <= ring_frames(kFallingRingMs, sample_rate) ||
      !kick_ring_sounds_on(frames, peak, previous) ||
      drum_struck_into_ring(frames, previous, peak, sample_rate))
    return false;
  for (std::size_t back = 2; back <= 3; ++back)
    if (!pitch_in_a_kicks_range(frames[peak - back].pitch_hz)) return false;
  const auto deep = [](const PercussionFrame& f) { return f.deep_mag; };
  float ring = 0.0f;
  for (std::size_t i = previous + kStrokeFrames; i + 2 <= peak; ++i)
    keep_larger(ring, deep(frames[i]));
  return attack_levels(frames, peak, deep, through).highest > kOverSoundingRing * ring;
}

// `of` summed over a peak's onset window (one frame before to three after), where the
// attack tests read how a stroke rises.
template <class Of>
float onset_window_sum(std::span<const PercussionFrame> frames, std::size_t peak, Of of) {
  float sum = 0.0f;
  for (std::size_t i = peak == 0 ? 0 : peak - 1; i <= std::min(peak + 3, frames.size() - 1); ++i)
    sum += of(frames[i]);
  return sum;
}

// The value `share` of the way up `values` (reordered; `values` not empty): a take's
// reference among its own strokes.
float quantile_of(std::vector<float>& values, float share) {
  const auto at =
      values.begin() + static_cast<std::ptrdiff_t>(share * static_cast<float>(values.size()));
  std::ranges::nth_element(values, at);
  return *at;
}

// The upper middle of `values` (reordered); 0 where there are none.
float median_of(std::vector<float>& values) {
  if (values.empty()) return 0.0f;
  const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
  std::ranges::nth_element(values, middle);
  return *middle;
}

// The strokes of a file's kick stream: the median kick level of its kick peaks and
// the median beater click (see beater_rise) they bring; 0 where none are known.
struct StreamStrokes {
  float level = 0.0f;
  float click = 0.0f;
};
float beater_rise(std::span<const PercussionFrame> frames, std::size_t frame);
StreamStrokes stream_strokes(std::span<const PercussionFrame> frames,
                             std::span<const std::size_t> peaks) {
  std::vector<float> levels, clicks;
  for (std::size_t p : peaks) {
    levels.push_back(attack_levels(frames, p, kick_level).highest);
    clicks.push_back(beater_rise(frames, p));
  }
  return {.level = median_of(levels), .click = median_of(clicks)};
}

// How deep the ring the kick before left must have fallen, from its loudest level since
// that stroke, for a stroke of the stream rising out of it to be read as one of a run
// (kRunRingShare of that loudest level, see has_kick_attack): to a quarter of it, out of
// which the stroke rises kSofterStrokeRiseOutOfRing times. A kick whose head swells
// again 35-40 ms after its stroke, louder than its first peak, leaves that swell in the
// ring the next stroke of a 16th double kick at 180 BPM is read against; the next
// stroke, played alike, reaches only 0.75-1.0 of it though the band fell to 0.15-0.25
// of it just before, and once one stroke is lost its head stands as the ring of the
// next, so each stroke after it is lost too. Such a stroke clicks with the stream's
// beater (from kStreamClickShare to kStreamClickOver times the stream's median click)
// and reaches kStreamStrokeShare of the stream's strokes (and of the kick before); a
// ring no louder than kRingOverStroke times the kick before is that kick's own. A floor
// tom's ring beating in a fill rises the same way, but 1.6-2 times louder than the kick
// before it; a sampled double kick swells again out of as deep a dip, clicking 0.3 of
// its strokes; a hat's spill in a kick's decay rises to under half the file's strokes.
constexpr float kFallenRingShare = 0.25f;
constexpr float kSofterStrokeRiseOutOfRing = 3.0f;
constexpr float kStreamClickShare = 0.5f;
// A click over twice the stream's is another drum's stick struck into the kick's ring
// (a snare's attack spilling into the low mid, just before its own peak), not the
// stream's beater.
constexpr float kStreamClickOver = 2.0f;
constexpr float kStreamStrokeShare = 0.5f;
constexpr float kRingOverStroke = 1.4f;
// A kick's ring decays over tens of milliseconds: the hop after its loudest frame still
// holds half of it. A band that drops from its loudest frame to under half in one hop
// held no ring there (a lone beat over a silent band) for a stroke to rise out of.
constexpr float kRingHoldShare = 0.5f;

// Whether the kick peak at `peak` (level `highest`, beater click `beater`) under the
// ring's loudest level `ring` (read back to `back_to` frames, past the own attack of the
// kick before, `previous`) is a stroke of the kick stream rising out of that ring fallen
// away (see kFallenRingShare), a ring that held past its loudest frame (kRingHoldShare).
bool rises_out_of_fallen_ring(std::span<const PercussionFrame> frames, std::size_t peak,
                              float highest, float ring, std::size_t back_to,
                              std::size_t previous, float beater, StreamStrokes stream) {
  if (!(ring > 0.0f) || peak < 3 || !pitch_in_a_kicks_range(frames[peak - 2].pitch_hz) ||
      !pitch_in_a_kicks_range(frames[peak - 3].pitch_hz))
    return false;
  if (previous == SIZE_MAX) {
    if (!(stream.level > 0.0f) || !(highest >= kStreamStrokeShare * stream.level)) return false;
  } else {
    const float before = attack_levels(frames, previous, kick_level).highest;
    if (!(highest >= kStreamStrokeShare * std::max(stream.level, before)) ||
        !(ring <= kRingOverStroke * before))
      return false;
  }
  if (!(beater >= kStreamClickShare * stream.click) ||
      !(beater <= kStreamClickOver * stream.click))
    return false;
  std::size_t loudest = peak;
  for (std::size_t back = 2; back <= back_to && back <= peak; ++back)
    if ((previous == SIZE_MAX || peak - back > previous + kStrokeFrames) &&
        kick_level(frames[peak - back]) == ring) {
      loudest = peak - back;
      break;
    }
  if (loudest == peak || !(kick_level(frames[loudest + 1]) >= kRingHoldShare * ring)) return false;
  float trough = ring;
  for (std::size_t i = loudest; i <= peak && i < frames.size(); ++i)
    trough = std::min(trough, kick_level(frames[i]));
  return trough <= kFallenRingShare * ring && highest >= kSofterStrokeRiseOutOfRing * trough;
}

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
//
// The ring is that of the kick before (`previous`, its peak frame), read past that
// stroke's own attack (kStrokeFrames): a sixteenth-note double kick at 180 BPM
// comes 83 ms after the one before, and read back over the re-trigger gap the ring
// held the previous stroke's own peak (up to 1.08 times the next one's on a rendered
// kit), which dropped every other stroke.
bool has_kick_attack(std::span<const PercussionFrame> frames, std::size_t peak,
                     std::uint32_t sample_rate, std::size_t previous = SIZE_MAX,
                     std::size_t through = 0, bool in_run = false, std::size_t stroke_gap = 0,
                     float run_level = 0.0f, StreamStrokes stream = {}) {
  const auto [before, highest] = attack_levels(frames, peak, kick_level, through);
  const bool in_ring = struck_in_kick_ring(frames, peak, sample_rate, previous, through, in_run,
                                           stroke_gap, run_level);
  const bool double_kick = in_ring && kick_ring_sounds_on(frames, peak, previous);
  if (in_ring) {
    const float ratio = double_kick ? kDoubleKickAttackRatio : kOwnAttackRatio;
    if (!(highest >= ratio * falling_ring_level(frames, peak, before))) return false;
  } else if (!(highest >= kOwnAttackRatio * before) &&
             !over_sounding_ring(frames, peak, through, sample_rate, previous, stroke_gap)) {
    return false;
  }
  if (highest >= kKickClearRise * before) return true;
  const float beater =
      onset_window_sum(frames, peak, [](const PercussionFrame& f) { return f.low_mid_rise; });
  if (!(beater >= kKickBeaterShare * (highest - before))) return false;
  const std::size_t back_to =
      base::saturating_round<std::size_t>(static_cast<double>(retrigger_gap_ms(DrumPiece::kick)) /
                                          1000.0 * static_cast<double>(sample_rate) / 256.0) +
      1;
  float ring = 0.0f;
  for (std::size_t back = 2; back <= back_to && back <= peak; ++back)
    if (previous == SIZE_MAX || peak - back > previous + kStrokeFrames)
      ring = std::max(ring, kick_level(frames[peak - back]));
  // The ring's beats read back past the re-trigger gap raise the level a stroke must
  // rise over; the envelope test reads the gap's own ring (see rises_over_ring_envelope).
  const float beating = in_run ? 0.0f : beating_ring_level(frames, peak, sample_rate, previous);
  const float share =
      double_kick && in_run ? kRunRingShare
      : rises_out_of_fallen_ring(frames, peak, highest, ring, back_to, previous, beater, stream)
          ? kRunRingShare
          : 1.0f;
  return highest > share * std::max(ring, beating) &&
         rises_over_ring_envelope(frames, peak, highest, ring, sample_rate, previous, back_to);
}
// Whether the kick band rises at each frame as a stroke does (see has_kick_attack):
// an electronic kick whose pitch sweeps into the kick band swells there again 40-60
// ms after its stroke, above the stroke's own flux peak, and the swell had replaced
// the stroke's peak (and been dropped as no stroke of its own). (An array:
// std::vector<bool> gives no span.)
std::unique_ptr<bool[]> kick_attacks(std::span<const PercussionFrame> frames,
                                     std::uint32_t sample_rate) {
  auto attack = std::make_unique<bool[]>(frames.size());
  std::vector<std::size_t> strokes;
  for (std::size_t i = 0; i < frames.size(); ++i) {
    attack[i] = has_kick_attack(frames, i, sample_rate);
    if (attack[i] && i > 0 && i + 1 < frames.size() &&
        frames[i].kick_flux > frames[i - 1].kick_flux &&
        frames[i].kick_flux >= frames[i + 1].kick_flux)
      strokes.push_back(i);
  }
  if (strokes.empty()) return attack;
  const StreamStrokes stream = stream_strokes(frames, strokes);
  for (std::size_t i = 0; i < frames.size(); ++i)
    if (!attack[i])
      attack[i] = has_kick_attack(frames, i, sample_rate, SIZE_MAX, 0, false, 0, 0.0f, stream);
  return attack;
}

// The least cymbal attack: presence and air rises summed over a peak's onset window
// (one frame before to three after), the attack below which the classification
// writes no cymbal. A cymbal-band peak under it is the log flux swinging on a
// near-silent band, mostly in a kick's decay; as a candidate of its own it reached
// only the classification's fallback, which wrote the ringing kick a second time.
constexpr float kLeastCymbalAttack = 0.002f;

bool has_cymbal_attack(std::span<const PercussionFrame> frames, std::size_t peak) {
  return onset_window_sum(frames, peak, [](const PercussionFrame& f) {
           return f.presence_rise + f.air_rise;
         }) > kLeastCymbalAttack;
}
float snare_level(const PercussionFrame& f) {
  return f.low_mid_mag + f.upper_mid_mag;
}
float upper_mid_level(const PercussionFrame& f) {
  return f.upper_mid_mag;
}
float low_mid_level(const PercussionFrame& f) {
  return f.low_mid_mag;
}

// The loudest snare level of the frames before the onset window of `peak` that lie
// within the snare's re-trigger gap of it.
float snare_ring_level(std::span<const PercussionFrame> frames, std::size_t peak,
                       std::uint32_t sample_rate) {
  const std::size_t back_to =
      base::saturating_round<std::size_t>(static_cast<double>(retrigger_gap_ms(DrumPiece::snare)) /
                                          1000.0 * static_cast<double>(sample_rate) / 256.0);
  float ring = 0.0f;
  for (std::size_t back = 2; back <= back_to && back <= peak; ++back)
    ring = std::max(ring, snare_level(frames[peak - back]));
  return ring;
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
  return highest > snare_ring_level(frames, peak, sample_rate);
}

// How far before a snare peak's onset window a hand clap's bursts may have begun, ms,
// the fewest frames before the window they fill, and how many times the level the
// build rose from its peak must reach. A clap is a few noise bursts 8-12 ms apart,
// each louder than the last, and its body comes in with the later ones: the snare
// band's flux peaks on a later burst, whose onset window's frames before already hold
// the earlier ones (the peak reached only 1.4-1.7 times them), though the stroke rose
// out of silence. A decay's swell or a cymbal's spill rises out of the sound before
// it. Measured on the rendered tuning kits (seed 262, every style, snare peaks
// without their own attack over the ring, walking back while the level falls): the
// claps struck alone fall back over 3-7 frames to a level they rise 280 times over
// or more; every peak with no snare played rises 16.6 times or less over its foot, a
// snare struck with a miked kick in four-on-the-floor (told by its wires there) 24.
constexpr double kClapBurstsMs = 46.0;
constexpr std::size_t kClapBuildFrames = 2;
constexpr float kClapRiseFromQuiet = 80.0f;

// Whether the snare peak at `peak` is a stroke whose attack built over the frames
// before its onset window (see kClapBurstsMs, kClapBuildFrames, kClapRiseFromQuiet):
// the level falls back from the window's start over kClapBuildFrames frames or more to
// a foot kClapBurstsMs back at most, the peak reaches kClapRiseFromQuiet times it, and
// it rises above the ring it may lie in (see has_snare_attack).
bool builds_from_quiet(std::span<const PercussionFrame> frames, std::size_t peak,
                       std::uint32_t sample_rate) {
  if (peak < 2) return false;
  const std::size_t start = peak - 2;
  const std::size_t reach = ring_frames(kClapBurstsMs, sample_rate);
  std::size_t foot = start;
  while (foot > 0 && start - foot < reach &&
         snare_level(frames[foot - 1]) < snare_level(frames[foot]))
    --foot;
  const float highest = attack_levels(frames, peak, snare_level).highest;
  return start - foot >= kClapBuildFrames &&
         highest >= kClapRiseFromQuiet * snare_level(frames[foot]) &&
         highest > snare_ring_level(frames, peak, sample_rate);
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
// How many frames after a stroke's onset its kick-band peak may come: the head's
// pitch falls into the kick band only after the beater's click, and struck into the
// ring of a kick before, the two beat, so the band's flux peaks after a dip, up to
// four frames (23 ms at 44.1 kHz) after the click's snare-band peak. A candidate's
// kick is read that far on (from a snare-band peak it holds, kTomHeadFrames: see
// kick_match_reach), a kick peak that far after a candidate holding a snare peak is
// that candidate's, and its attack is read from that peak.
constexpr std::size_t kKickMatchFrames = 4;
// How many times the body share of the file's lone hats (see body_share) a snare
// peak under a hat must bring to be a snare of its own.
constexpr float kHatBodyMargin = 2.5f;
// The fewest lone hats whose median body share is taken as the file's; with fewer,
// one stroke would set it.
constexpr std::size_t kLeastLoneHats = 3;
// How long after a kick or snare peak a lone hat is read in that drum's ring, ms. A
// miked drum's room and its shell ring on through the next sixteenth (156 ms at 96
// BPM) and beat in the low-mid band: on Millo the lone hats a sixteenth after a kick
// or snare raise the body 0.4-0.5 of their cymbal rise, most others 0.05-0.15, and
// with them the median (0.24) put the margin over the ghosts under a hat (0.18-0.49),
// which were then dropped as the hat's spill.
constexpr double kDrumRingMs = 170.0;

// Whether the snare-band peak at `peak` is a beat of a drum's ring, no stroke: it
// brings no cymbal-band attack (see has_cymbal_attack; a stick's click and a snare's
// wires do), no kick peak lies within kKickMatchFrames of it, and it stays at or under
// the ring's loudest snare level over kDrumRingMs before its onset window, where the
// ring rose into that loudest frame (no earlier stroke's decay at the span's edge) and
// it is itself no attack (see has_own_attack) but the ring's own swell. A
// miked floor tom's lowest modes beat 75 ms apart: its level swells to its loudest
// after the stick, dips to a fifth and swells back, past the re-trigger gap that
// has_snare_attack reads the ring over, and the swell was written as a tom of its own.
// A stroke in the ring of a louder one (an electronic kit's toms and snares, which
// click in no cymbal band) is read against that stroke's attack, and stays.
bool beats_in_a_drums_ring(std::span<const PercussionFrame> frames, std::size_t peak,
                           std::span<const OnsetPeak> kick, std::uint32_t sample_rate) {
  if (has_cymbal_attack(frames, peak) || std::ranges::any_of(kick, [&](const OnsetPeak& k) {
        return k.frame + kKickMatchFrames >= peak && k.frame <= peak + kKickMatchFrames;
      }))
    return false;
  const std::size_t span = ring_frames(kDrumRingMs, sample_rate);
  float ring = 0.0f;
  std::size_t loudest = peak;
  for (std::size_t back = 2; back <= span && back <= peak; ++back) {
    if (snare_level(frames[peak - back]) < ring) continue;  // the earliest of equals
    ring = snare_level(frames[peak - back]);
    loudest = peak - back;
  }
  return loudest < peak && loudest > 0 && snare_level(frames[loudest - 1]) < ring &&
         !has_own_attack(frames, loudest, snare_level) &&
         !(attack_levels(frames, peak, snare_level).highest > ring);
}

// The frame a kick peak's stroke starts at: the earliest snare or cymbal peak
// within kKickMatchFrames before it (the same stroke, which the candidates merge),
// else the kick peak's own. A kick whose head's pitch falls from 150-200 Hz fills
// the kick band (35-115 Hz) only as it falls, and its kick-band peak comes up to
// three frames after the stroke's onset: read from there, the level before its onset
// window holds the stroke itself, and inside the ring of a fast double kick the
// stroke seemed to rise too little (1.45-1.55 times) to be one.
std::size_t stroke_attack_frame(std::size_t kick_peak, std::span<const OnsetPeak> snare,
                                std::span<const OnsetPeak> cymbal) {
  std::size_t first = kick_peak;
  for (const auto& list : {snare, cymbal})
    for (const OnsetPeak& p : list)
      if (p.frame < first && p.frame + kKickMatchFrames >= kick_peak) first = p.frame;
  return first;
}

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
  const float body =
      onset_window_sum(frames, peak, [](const PercussionFrame& f) { return f.low_mid_rise; });
  const float cymbal = onset_window_sum(
      frames, peak, [](const PercussionFrame& f) { return f.presence_rise + f.air_rise; });
  return body / std::max(cymbal, kTiny);
}

// Whether each of `count` frames lies within kDrumRingMs after a kick or snare peak.
std::vector<bool> drum_ring_mask(std::size_t count, std::span<const OnsetPeak> kick,
                                 std::span<const OnsetPeak> snare, std::uint32_t sample_rate) {
  std::vector<bool> mask(count, false);
  const std::size_t span = base::saturating_round<std::size_t>(
      kDrumRingMs / 1000.0 * static_cast<double>(sample_rate) / 256.0);
  for (const auto& list : {kick, snare})
    for (const OnsetPeak& p : list)
      for (std::size_t i = p.frame + 1; i <= std::min(p.frame + span, count - 1); ++i)
        mask[i] = true;
  return mask;
}

// How much body a hat brings on its own in this file, read where a snare peak under a
// hat lies: the median body share of all the lone hats (the cymbal peaks with no snare
// or kick peak near) for a peak in a kick's or snare's ring, of those outside the rings
// for a peak outside (of all of them where fewer than kLeastLoneHats lie outside).
//
// A snare-band peak under a hat may be the hat's own spill: the snare flux cannot
// tell, since a quiet hat alone brings as much of it on some kits as a ghost snare
// under a hat (Electronic: up to 0.033 against 0.025-0.032). The snare raises the
// body more than the hat does, but how much body a hat brings differs by kit, so it
// is measured on the file's own hats. Measured on rendered kits (Electronic): lone
// hats 0.13, ghosts under a hat 0.29-0.67. A hat in a drum's ring brings that ring's
// beats too: a peak there is read against all of them (a hat's second cymbal peak 37
// ms into a kick's ring is no snare), one outside against the hats outside.
struct LoneHatBody {
  float in_rings = 0, clear = 0;
  std::vector<bool> ringing;
  float at(std::size_t frame) const { return ringing[frame] ? in_rings : clear; }
};

std::optional<LoneHatBody> lone_hat_body(std::span<const PercussionFrame> frames,
                                         std::span<const OnsetPeak> kick,
                                         std::span<const OnsetPeak> snare,
                                         std::span<const OnsetPeak> cymbal,
                                         const std::vector<bool>& near_kick,
                                         std::uint32_t sample_rate) {
  LoneHatBody body{.ringing = drum_ring_mask(frames.size(), kick, snare, sample_rate)};
  std::vector<float> shares, clear;
  for (const OnsetPeak& p : cymbal)
    if (!strongest_peak_near(snare, p.frame) && !near_kick[p.frame]) {
      shares.push_back(body_share(frames, p.frame));
      if (!body.ringing[p.frame]) clear.push_back(shares.back());
    }
  if (shares.size() < kLeastLoneHats) return std::nullopt;
  sort_values(shares);
  body.in_rings = shares[shares.size() / 2];
  if (clear.size() < kLeastLoneHats) {
    body.clear = body.in_rings;
  } else {
    sort_values(clear);
    body.clear = clear[clear.size() / 2];
  }
  return body;
}

// Whether the snare peak at `peak` lies under a hat (a cymbal peak near it, no kick
// peak) and raises the body less than kHatBodyMargin times `hat_body`.
bool hat_spill(std::span<const PercussionFrame> frames, std::size_t peak,
               std::span<const OnsetPeak> cymbal, const std::vector<bool>& near_kick,
               float hat_body) {
  return !near_kick[peak] && strongest_peak_near(cymbal, peak) &&
         !(body_share(frames, peak) >= kHatBodyMargin * hat_body);
}

// A hat too quiet for the cymbal band's least value (a kit mixed far under its kick)
// still leaves its own crack in the snare band, a frame or more before its flux
// maximum, and with no cymbal peak found there the hat-spill test has nothing to read
// it against: the quiet snare search took each such lone hat for a ghost, and the hat
// struck alone was then never searched for beside it. The snare flux is read against
// the hat flux it comes with, so the rule holds whatever the kit's level, and the
// crack's wires against its cymbal attack, since the softest ghosts under such a hat
// bring no more snare flux than a lone hat does, but a snare's wires. Measured on a
// rendered kit mixed 8 dB under its kick: lone hats bring 1.8-2.6 times their hat
// flux to the snare band, ghosts under such a hat 2.1-3.8 times; over the onset
// window the lone hats' upper-mid rise (1150-3600 Hz, the wires) is 0.15-0.25 of their
// presence and air rise, that of the ghosts under kQuietHatSnareSpill 0.32-0.48 (of
// all the ghosts, 0.26 and up).
constexpr float kQuietHatSnareSpill = 2.75f;
constexpr float kQuietHatWiresOverCymbal = 0.28f;

// Whether the snare peak at `peak` is the spill of a quiet hat the cymbal search
// missed: no cymbal peak from it to the cymbals' re-trigger gap after, a hat-flux
// maximum there of at least kQuietHatShare of the band's least value (as a hat struck
// alone out of silence, see hats_struck_alone), the snare flux under
// kQuietHatSnareSpill times it, and the wires under kQuietHatWiresOverCymbal of the
// cymbal attack over the peak's onset window.
bool quiet_hats_own_spill(std::span<const PercussionFrame> frames, const OnsetPeak& peak,
                          std::span<const OnsetPeak> cymbal, std::uint32_t sample_rate);

// Quiet snare peaks the file's relative floor misses. That floor is a share of the
// file's largest snare flux, and where a kit's kick spills into the snare band (the
// TR-808's: 0.35 against 0.16-0.20 for its loudest snare) it lies above the ghost
// snares (0.012-0.023). So the snare band is searched again with the floor taken
// from its largest flux away from kick peaks, keeping the peaks the first search
// missed that have their own attack, lie away from kick peaks and, under a hat,
// are no hat spill (see hat_spill; with no lone hats measured, none under a hat).
std::vector<OnsetPeak> quiet_snare_peaks(
    std::span<const PercussionFrame> frames, std::span<const OnsetPeak> kick,
    std::span<const OnsetPeak> snare, std::span<const OnsetPeak> cymbal,
    const std::vector<bool>& near_kick, const std::optional<LoneHatBody>& hat_body,
    std::uint32_t sample_rate, float sensitivity, const BandDetector& band) {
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
        beats_in_a_drums_ring(frames, p.frame, kick, sample_rate) ||
        hat_spill(frames, p.frame, cymbal, near_kick, hat_body ? hat_body->at(p.frame) : INFINITY) ||
        quiet_hats_own_spill(frames, p, cymbal, sample_rate))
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
  const AttackLevels a = attack_levels(frames, peak, cymbal_band);
  return !(a.highest > a.before);
}

// Whether a candidate only rings on from the stroke before: the cymbal band alone
// found it, and its cymbal level only decays (see cymbal_level_falls). A hat the sheen
// alone found is a stroke, as a ring's sheen only decays (see
// sheen_hats_in_crash_washes): a soft hat struck into a loud one's ring lifts the sheen
// while its cymbal level stays under that ring.
bool rings_on_from_before(std::span<const PercussionFrame> frames,
                          const OnsetCandidate& candidate) {
  return !candidate.context.kick_found && !candidate.context.snare_found &&
         !candidate.context.hat_by_sheen && cymbal_level_falls(frames, candidate.frame);
}

// A kick peak read against the ring of the one before it (`before`, its peak frame
// and its stroke's attack frame, or none): whether it is a stroke, read from its own
// frame or from the stroke's attack that the other bands saw first (see
// has_kick_attack and stroke_attack_frame); inside a run, the level the next stroke
// is read against (see struck_in_kick_ring; none: that stroke's own).
struct KickBefore {
  std::size_t peak = SIZE_MAX, stroke = 0;
  float run_level = 0.0f;
};
// Frames from the stroke of `before` to the one at `attack` (0 with none before).
std::size_t stroke_gap(KickBefore before, std::size_t attack) {
  return before.peak == SIZE_MAX || attack <= before.stroke ? 0 : attack - before.stroke;
}
// How far a stroke's beater may lie from the stroke before's, either way, for the
// two to be taken as one beater striking one head twice (see beater_struck_again).
constexpr float kAlikeBeaterShare = 0.6f;

// How many times the head's band (see kHeadRise) rises over the frames before an
// onset window (see attack_levels): a band silent before reads as rising without bound.
float head_rise(const AttackLevels& head) {
  return head.before > 0.0f ? head.highest / head.before : std::numeric_limits<float>::infinity();
}

// The beater's rise: the low-mid rise summed over the onset window at `frame`.
float beater_rise(std::span<const PercussionFrame> frames, std::size_t frame) {
  float beater = 0.0f;
  for (std::size_t i = frame == 0 ? 0 : frame - 1; i <= std::min(frame + 3, frames.size() - 1); ++i)
    beater += frames[i].low_mid_rise;
  return beater;
}

// Whether a kick peak struck into the ring of the stroke before (see
// struck_in_kick_ring) is that beater striking the head again, told by its click
// alone. A long kick whose pitch falls into the kick band swells 60-90 ms after its
// stroke above its own first peak, so a second stroke 125 ms on rises neither
// kDoubleKickAttackRatio times the ring (1.02-1.28 on a rendered kit) nor above the
// swell, and was dropped and its click written as a snare. The ring itself adds
// little beater (a low-mid rise of 0.04 where a stroke's was 0.09-0.12 on that kit),
// while the same beater on the same head clicks alike each time; a snare's body raises the low-mid
// band far more. Both clicks must be a beater's: kKickBeaterShare of their stroke's kick level,
// since a kick with no beater gives two near-silent low-mid rises that are alike too.
bool beater_struck_again(std::span<const PercussionFrame> frames, const OnsetPeak& p,
                         std::size_t attack, std::uint32_t sample_rate, KickBefore before,
                         std::size_t gap) {
  if (!struck_in_kick_ring(frames, p.frame, sample_rate, before.peak, 0, false, gap)) return false;
  const float own = beater_rise(frames, attack), earlier = beater_rise(frames, before.stroke);
  const auto clicks = [&](float beater, std::size_t peak) {
    return beater >= kKickBeaterShare * attack_levels(frames, peak, kick_level).highest;
  };
  return clicks(own, p.frame) && clicks(earlier, before.peak) &&
         own >= kAlikeBeaterShare * earlier && kAlikeBeaterShare * own <= earlier;
}

// Whether a kick peak inside a run of double kicks (`in_run`, see keep_struck_kicks) is
// a softer stroke struck into the ring of the one before (`before`): struck
// kFallingRingFromMs..kFallingRingMs after it (`gap` frames), reaching
// kSofterStrokeShare of its level, rising kSofterStrokeRise times the ring it falls
// into (see falling_ring_level), with a beater's click (kKickBeaterShare of its own
// level), and no cymbal-band peak kHatEnteringFrom..kHatEnteringTo frames after it.
//
// A miked kick's shell and room ring on at 0.4-0.55 of its level one sixteenth later at
// 180 BPM, above the softer strokes of a run (0.5-0.8 of an accent, or of a stroke summed
// with a snare): such a stroke reached neither kFallingRingStroke of the stroke before
// nor the ring's loudest level, was dropped, and each stroke after it, read past that
// ring, was dropped too up to the next accent. The ring still falls three to nine times
// below such a stroke two frames before its onset window; a swell of the ring rises out
// of no such fall (on the rendered tuning kits, most swells a rise of 2 would keep reached
// 2.0-2.5). A hat struck 20-45 ms after a kick-band peak already sounds in that peak's
// frames, and on a miked kit the kick's microphone hears it: in the ring of a double
// kick's second stroke, 80 ms on, it rose as a stroke and was written as a third kick.
constexpr float kSofterStrokeShare = 0.5f;
constexpr float kSofterStrokeRise = 3.0f;
constexpr std::size_t kHatEnteringFrom = 3, kHatEnteringTo = 8;

bool softer_stroke_in_ring(std::span<const PercussionFrame> frames, const OnsetPeak& p,
                           std::size_t attack, std::uint32_t sample_rate, KickBefore before,
                           std::size_t gap, bool in_run, std::span<const OnsetPeak> cymbal) {
  const auto frames_of = [&](double ms) { return ring_frames(ms, sample_rate); };
  if (!in_run || before.peak == SIZE_MAX || before.peak >= p.frame || p.frame < 3 ||
      gap < frames_of(kFallingRingFromMs) || gap > frames_of(kFallingRingMs))
    return false;
  if (std::ranges::any_of(cymbal, [&](const OnsetPeak& c) {
        return c.frame >= p.frame + kHatEnteringFrom && c.frame <= p.frame + kHatEnteringTo;
      }))
    return false;
  const AttackLevels own = attack_levels(frames, p.frame, kick_level);
  const float beater = beater_rise(frames, attack);
  return own.highest >=
             kSofterStrokeShare * attack_levels(frames, before.peak, kick_level).highest &&
         own.highest >= kSofterStrokeRise * falling_ring_level(frames, p.frame, own.before) &&
         beater >= kKickBeaterShare * own.highest;
}

// The least share of the kick before's level that a kick peak read from an earlier
// hat or snare onset (see stroke_attack_frame) must reach to be a stroke. A big room
// swells the kick's tail again each time a hat is struck into it: the hat's onset
// lifts the frames it is read from, and the swell after it rose as a stroke would.
// Measured on the rendered tuning kits: such swells reached 0.13-0.16 of the kick
// ringing before them, kicks kept only when read from an earlier onset 0.46 at least.
constexpr float kEarlierOnsetStrokeShare = 0.3f;

// A big room's swell out of a kick's tail, read from its own frame: it doubles the
// tail it rises out of, as a softer stroke would, and its low-mid band lifts with it,
// but it brings no beater of its own. A stroke's click scales with its level, so a
// softer kick clicks for its level as the kick before it did; a swell clicks for its
// level at most kRoomSwellClick of what the kick before did. Measured on the rendered
// tuning kits, on kick peaks under kEarlierOnsetStrokeShare of the kick before and
// rising under kKickClearRise: a room's swells clicked 0.38-1.36 of the kick before
// per level, the kick-band peaks of snares struck in that tail 3.8 or more, and no
// played kick lay under 0.45 of the kick before.
constexpr float kRoomSwellClick = 2.5f;

bool room_swell_of_kick_before(std::span<const PercussionFrame> frames, const OnsetPeak& p,
                               KickBefore before) {
  if (before.peak == SIZE_MAX) return false;
  const AttackLevels own = attack_levels(frames, p.frame, kick_level);
  const float earlier = attack_levels(frames, before.peak, kick_level).highest;
  if (!(own.highest < kEarlierOnsetStrokeShare * earlier) ||
      !(own.highest < kKickClearRise * own.before))
    return false;
  const float earlier_click = beater_rise(frames, before.peak);
  return earlier_click > 0.0f && beater_rise(frames, p.frame) * earlier <
                                     kRoomSwellClick * earlier_click * own.highest;
}

bool struck_after(std::span<const PercussionFrame> frames, const OnsetPeak& p, std::size_t attack,
                  std::uint32_t sample_rate, KickBefore before, bool in_run,
                  std::span<const OnsetPeak> cymbal, StreamStrokes stream) {
  const std::size_t gap = stroke_gap(before, attack);
  const auto reaches_the_kick_before = [&] {
    return before.peak == SIZE_MAX ||
           attack_levels(frames, p.frame, kick_level).highest >=
               kEarlierOnsetStrokeShare * attack_levels(frames, before.peak, kick_level).highest;
  };
  return (has_kick_attack(frames, p.frame, sample_rate, before.peak, 0, in_run, gap,
                          before.run_level, stream) &&
          !room_swell_of_kick_before(frames, p, before)) ||
         beater_struck_again(frames, p, attack, sample_rate, before, gap) ||
         softer_stroke_in_ring(frames, p, attack, sample_rate, before, gap, in_run, cymbal) ||
         (attack < p.frame &&
          has_kick_attack(frames, attack, sample_rate, before.peak, p.frame, in_run, gap,
                          before.run_level, stream) &&
          reaches_the_kick_before());
}

// Whether the kick peak `p` is the swell of the kick kept before (`kept`): under
// kFallingRingFromMs after that one's peak, where a second rise is that stroke's own,
// without a beater alike that stroke's (kAlikeBeaterShare; see swells_without_click). A long
// kick's swell 64 ms after its stroke lay just past the kick band's 64 ms gap, rose
// three times out of its dip as a stroke does, and was written as a second kick. Read
// from peak to peak, not from stroke to stroke: a double kick's stroke whose click a
// hat read early lies under 75 ms after it, and the next stroke is no swell of it.
bool swell_of_kick_before(std::span<const PercussionFrame> frames, const OnsetPeak& p,
                          std::uint32_t sample_rate, KickBefore kept) {
  return kept.peak != SIZE_MAX && p.frame > kept.peak &&
         p.frame - kept.peak < ring_frames(kFallingRingFromMs, sample_rate) &&
         !(beater_rise(frames, p.frame) >= kAlikeBeaterShare * beater_rise(frames, kept.peak));
}

// How many times the snare-band level that the file's kicks and its lone hats each
// bring (see SpillLevels) a snare peak must reach to be a snare struck with them, not
// their spill. A kick's beater and a hat both spill into the snare band, and where the
// kick's own peak was dropped in a fast double kick's ring (or never rose out of it),
// a backbeat snare struck with the kick and the hat was taken for the hat's spill by
// its body share (see hat_spill): the kick's ring fills the low-mid band of the lone
// hats the share is read against. A snare adds its own body and wires over both.
// Measured on the rendered tuning kits' metal and four-on-the-floor: such snares reach
// 1.29-3.2 times the larger of the two levels, the kick and hat strokes erased as
// spill 1.19 at most (a fill's toms and a jazz ride under 1 of the kicks' level).
constexpr float kStruckOverSpill = 1.25f;
// The fewest kicks, and lone hats, whose median spill is taken as the file's.
constexpr std::size_t kLeastSpillStrokes = 3;

// The snare-band levels the file's kicks and lone hats bring: over the kick peaks, the
// median of the loudest snare level from kKickMatchFrames before each (its stroke's
// click) through its onset window; over the lone hats (see lone_hat_body), the median
// of theirs. Infinite with fewer than kLeastSpillStrokes.
struct SpillLevels {
  float kick = INFINITY, hat = INFINITY;
};
float median_spill(std::vector<float>& levels) {
  if (levels.size() < kLeastSpillStrokes) return INFINITY;
  return median_of(levels);
}
float kick_spill_level(std::span<const PercussionFrame> frames, std::span<const OnsetPeak> kick) {
  std::vector<float> levels;
  for (const OnsetPeak& p : kick) {
    float level = 0.0f;
    for (std::size_t i = p.frame >= kKickMatchFrames ? p.frame - kKickMatchFrames : 0;
         i <= std::min(p.frame + 3, frames.size() - 1); ++i)
      keep_larger(level, snare_level(frames[i]));
    levels.push_back(level);
  }
  return median_spill(levels);
}
SpillLevels spill_levels(std::span<const PercussionFrame> frames, std::span<const OnsetPeak> kick,
                         std::span<const OnsetPeak> snare, std::span<const OnsetPeak> cymbal,
                         const std::vector<bool>& near_kick) {
  std::vector<float> hats;
  for (const OnsetPeak& p : cymbal)
    if (!strongest_peak_near(snare, p.frame) && !near_kick[p.frame])
      hats.push_back(attack_levels(frames, p.frame, snare_level).highest);
  return {.kick = kick_spill_level(frames, kick), .hat = median_spill(hats)};
}

// Whether the snare peak at `peak` reaches kStruckOverSpill times the larger of the
// file's kick and hat spill levels.
bool louder_than_spill(std::span<const PercussionFrame> frames, std::size_t peak,
                       SpillLevels spill) {
  return attack_levels(frames, peak, snare_level).highest >=
         kStruckOverSpill * std::max(spill.kick, spill.hat);
}

// How far either side of a snare peak the kick strokes lie that it is read against
// in wires_over_the_kick_stream: two sixteenths of a fast double kick, and reaching
// no further than the next beat's strokes at a slower one.
constexpr double kKickStreamReachMs = 230.0;
// How many times the loudest upper mid of the kick strokes around it a snare peak
// taken for a hat's spill must reach, and how many times the larger spill (see
// SpillLevels) its snare level, to be a snare struck with a kick of a running kick
// stream whose own peak was lost in the ring. A kick's beater and a hat add little to
// the upper mid over what the stream's strokes bring there, a crash less still; a
// snare's wires ring there over every stroke of the stream. But the stream's ring
// fills the low mid, and the whole snare level of such a backbeat reaches only
// 1.1-1.25 times the spill (see kStruckOverSpill). Measured on the rendered tuning
// kits (snare peaks erased as a hat's spill with a kick stroke within reach, every
// grid phase): the snares' upper mid reaches 1.47-3.8 times the loudest stroke's
// around them, with a snare level of 1.12-1.24 times the spill; the strokes without a
// snare reaching 1.4 times that upper mid stay under 1.1 times the spill.
constexpr float kWiresOverTheKickStream = 1.4f;
constexpr float kStreamSnareOverSpill = 1.1f;

// Whether a snare peak taken for a hat's spill is a snare struck with a kick of the
// stream around it (see kWiresOverTheKickStream): a kick peak lies within
// kKickStreamReachMs of it, outside its own stroke (kKickMatchFrames).
// The loudest upper mid of the `peaks` within kKickStreamReachMs of `peak`, outside its
// own stroke (kKickMatchFrames); nullopt with none there.
std::optional<float> loudest_upper_mid_around(std::span<const PercussionFrame> frames,
                                              std::size_t peak, std::span<const OnsetPeak> peaks,
                                              std::uint32_t sample_rate) {
  const auto reach = ring_frames(kKickStreamReachMs, sample_rate);
  std::optional<float> loudest;
  for (const OnsetPeak& k : peaks) {
    if (k.frame + reach < peak || k.frame > peak + reach) continue;
    if (k.frame + kKickMatchFrames >= peak && k.frame <= peak + kKickMatchFrames) continue;
    const float level = attack_levels(frames, k.frame, upper_mid_level).highest;
    loudest = loudest ? std::max(*loudest, level) : level;
  }
  return loudest;
}

// Whether the snare peak's upper mid rises `over_strokes` times `strokes` and its snare
// level reaches `over_spill` of the larger spill.
bool wires_over(std::span<const PercussionFrame> frames, std::size_t peak, float strokes,
                float over_strokes, float over_spill, SpillLevels spill) {
  return attack_levels(frames, peak, upper_mid_level).highest > over_strokes * strokes &&
         attack_levels(frames, peak, snare_level).highest >=
             over_spill * std::max(spill.kick, spill.hat);
}

bool wires_over_the_kick_stream(std::span<const PercussionFrame> frames, std::size_t peak,
                                std::span<const OnsetPeak> kick, std::uint32_t sample_rate,
                                SpillLevels spill) {
  const std::optional<float> stream = loudest_upper_mid_around(frames, peak, kick, sample_rate);
  return stream &&
         wires_over(frames, peak, *stream, kWiresOverTheKickStream, kStreamSnareOverSpill, spill);
}

// How many times the loudest upper mid of the strokes around it a snare peak taken for
// a hat's spill must reach, and how many times the larger spill (see SpillLevels) its
// snare level, to be a snare struck in a double kick whose strokes around it kept no
// kick-band peak, only their beaters' clicks in the snare band. A deep kick rings
// long, and a sixteenth run struck into that ring loses its own kick-band peaks: its
// strokes are found by those clicks, and they reach the level of a soft snare's whole
// stroke there (see kStreamSnareOverSpill). The wires still ring in the upper mid far
// over every click. Measured on the rendered tuning kits (snare peaks erased as a
// hat's spill with snare peaks and no kick peak within kKickStreamReachMs, every grid
// phase, two seeds of the main corpus and of its derived kits): a mixed kit's backbeats (a deep
// kick played slower, a jazz snare) read 1.28-2.27 times the clicks' upper mid, four in
// five of them over 1.8, at 0.68-0.91 of the spill; strokes without a snare at half the
// spill or more reach 1.71 (a miked kit's fill toms), and those reaching further (funk
// ghosts under a hat, up to 2.9) stay under 0.29 of it. The wires ring as far over the
// clicks where the kick band kept some of the run's peaks: that mixed kit's metal
// backbeats whose kick peak was lost, with kick peaks around them, reach 1.8-2.3 times
// the clicks' upper mid at 0.68-1.1 of the spill, under the level a snare over the
// kick stream needs (see kStreamSnareOverSpill); there the strokes without a snare at
// half the spill or more reach 1.65 (the same fill toms), at four seeds of the derived
// kits, five of the extra kits and two of the main corpus's tuning kits.
constexpr float kWiresOverTheClicks = 1.8f;
constexpr float kClickedSnareOverSpill = 0.5f;

// Whether a snare peak taken for a hat's spill is a snare struck in a run heard by its
// beaters' clicks (see kWiresOverTheClicks): snare peaks within kKickStreamReachMs of
// it, outside its own stroke, whether or not kick peaks lie there too.
bool wires_over_the_beaters_clicks(std::span<const PercussionFrame> frames, std::size_t peak,
                                   std::span<const OnsetPeak> snare, std::uint32_t sample_rate,
                                   SpillLevels spill) {
  const std::optional<float> clicks = loudest_upper_mid_around(frames, peak, snare, sample_rate);
  return clicks &&
         wires_over(frames, peak, *clicks, kWiresOverTheClicks, kClickedSnareOverSpill, spill);
}

// How many times the lone hats' snare-band level (see SpillLevels) a snare peak taken for
// a hat's spill must reach, with no kick peak within kKickStreamReachMs of it, to be a
// stroke of its own. The kicks' spill a snare is read against (see kStruckOverSpill)
// can only fill a stroke a kick rings under; a kick mixed far over the rest of the kit
// spills into the snare band over the snare's own backbeats, and those struck between
// kicks were erased as the hat's spill. Measured on the rendered tuning kits (snare
// peaks erased as a hat's spill with no kick peak within reach, every grid phase, two
// seeds of the derived kits, the extra kits and the main corpus's tuning kits):
// backbeats on a kit whose kick is mixed 8 dB over it, and on one through a room,
// reach 3.96-4.62 times the lone hats' level, a fill's toms under a stick's click
// 4.3-15.8 (struck drums too, read as toms from there); the accented hats alone reach
// 2.29 at most. Ghosts under an open hat (2.12-2.34) are left to the ghost searches.
// Only a kick struck before the peak (or with it: its kick peak trails the click by up
// to kKickMatchFrames) rings under it; one struck after it spills nothing into it. A
// funk groove's kick a sixteenth after a backbeat (150-160 ms on) had that backbeat,
// struck with a loud hat, erased as the hat's spill (4.0-4.4 times the hats' level).
constexpr float kLoneStrokeOverHatSpill = 3.0f;

// Whether a snare peak taken for a hat's spill stands clear of the hats' spill with no
// kick to spill under it (see kLoneStrokeOverHatSpill). Lone hats that leave the snare
// band silent measure no spill to stand clear of.
bool clear_of_the_hats_without_a_kick(std::span<const PercussionFrame> frames, std::size_t peak,
                                      std::span<const OnsetPeak> kick, std::uint32_t sample_rate,
                                      SpillLevels spill) {
  const std::size_t reach = ring_frames(kKickStreamReachMs, sample_rate);
  return std::ranges::none_of(kick,
                              [&](const OnsetPeak& k) {
                                return k.frame + reach >= peak &&
                                       k.frame <= peak + kKickMatchFrames;
                              }) &&
         spill.hat > kTiny &&
         attack_levels(frames, peak, snare_level).highest >= kLoneStrokeOverHatSpill * spill.hat;
}

// Whether a kick peak that read as no stroke against the ring before (see
// struck_after) is a kick struck with a snare: a snare peak with its own attack (see
// has_snare_attack) and louder than the file's kicks' spill (see louder_than_spill;
// `spill` holds only theirs) lies from its stroke's attack frame to its peak, and the
// kick level rises kOwnAttackRatio times the level before the stroke's onset window.
// The snare's body fills the ring the kick's rise is read against: a backbeat struck
// with the kick in a double kick's ring was dropped, and its snare then erased as a
// hat's spill.
bool struck_with_snare(std::span<const PercussionFrame> frames, const OnsetPeak& p,
                       std::size_t attack, std::span<const OnsetPeak> snare,
                       std::uint32_t sample_rate, SpillLevels spill) {
  const AttackLevels a = attack_levels(frames, attack, kick_level, p.frame);
  if (!(a.highest >= kOwnAttackRatio * a.before)) return false;
  return std::ranges::any_of(snare, [&](const OnsetPeak& s) {
    return s.frame >= attack && s.frame <= p.frame &&
           has_snare_attack(frames, s.frame, sample_rate) &&
           louder_than_spill(frames, s.frame, spill);
  });
}

// How many times a swell's own low-mid rise (see beater_rise) the stroke it hides
// brings: a ring's swell carries no click of its own (the low-mid band only fades
// there), while a beater strikes anew. A stroke that rose too little for an attack
// of its own (a floor tom struck into the low tom's ring) clicks as a stroke does,
// and its head's pitch beating again 40 ms later rises with a quarter of that click:
// that second rise is no kick.
constexpr float kStrokeOverSwellClick = 2.0f;

// Whether the kick peak at `frame`, without an attack of its own (`attack`: the frames
// rising as a stroke does), hides a stroke inside its gap after it: a frame there
// rising as a stroke does with kStrokeOverSwellClick of its click (see
// swells_hiding_strokes, past which the band is picked again).
bool hides_a_stroke(std::span<const PercussionFrame> frames, std::size_t frame,
                    std::span<const bool> attack, std::uint32_t sample_rate) {
  if (attack[frame]) return false;
  const std::size_t gap = ring_frames(kKick.gap_ms, sample_rate);
  const float click = beater_rise(frames, frame);
  for (std::size_t i = frame + 1; i < std::min(frame + gap, frames.size()); ++i)
    if (attack[i] && beater_rise(frames, i) >= kStrokeOverSwellClick * click) return true;
  return false;
}

// How many times the head's band (see kHeadRise) the next stroke of an even run of
// double kicks rises over the frames before its onset window, and the least share of
// the stroke before's head and kick levels it reaches, for a peak no other test keeps
// to be that stroke (see restruck_on_the_beat). A loud kick rings on into the next
// sixteenth as loud as that stroke's own attack, so the kick band barely rises there
// and the peak reads as the ring; but the beater strikes the head anew, and its band
// rises again out of the ring's dip. Measured on the rendered tuning kits over the
// peaks dropped on a run's period: the ring's swells and a fill's tom rings there
// that hold 0.45 of the stroke before rise at most 1.91 times (the bound 1.36 times
// that), those rising twice or more hold at most 0.43 of it (the bound 1.4 times
// that); the lost strokes pass both in 154 of 306 readings.
constexpr float kRestruckHeadRise = 2.6f;
constexpr float kRestruckShare = 0.6f;
// How many frames the run's last three gaps (to the peak read, and between the three
// kicks kept before it) may span for the strokes to be one even run: a drummer's
// sixteenths read on the frame grid span 0-2 (154 of the 190 lost strokes that pass
// the head's tests span at most 3), a fill's toms and the rings that pass those tests
// 5 or more.
constexpr std::size_t kEvenRunFrames = 2;

// Whether the kick peak `p`, which no stroke test kept, is the next stroke of an even
// run of double kicks: the last three kicks kept (`run`, latest first) and `p` lie
// one period apart (their gaps spanning kEvenRunFrames at most), within kFallingRingMs,
// and its head's band rises kRestruckHeadRise times out of the ring to kRestruckShare
// of the last stroke's head, its kick level to that share too. Once one stroke of
// such a run was lost, each later stroke was read against an older kick and lost too.
bool restruck_on_the_beat(std::span<const PercussionFrame> frames, const OnsetPeak& p,
                          std::span<const std::size_t, 3> run, std::uint32_t sample_rate) {
  if (run[2] == SIZE_MAX || !(run[2] < run[1] && run[1] < run[0] && run[0] < p.frame)) return false;
  const std::size_t period = p.frame - run[0];
  const auto [shortest, longest] = std::minmax({period, run[0] - run[1], run[1] - run[2]});
  if (period > ring_frames(kFallingRingMs, sample_rate) || longest - shortest > kEvenRunFrames)
    return false;
  const auto head = [&](std::size_t f) {
    return attack_levels(frames, f, [](const PercussionFrame& x) { return x.low_mag; });
  };
  const AttackLevels own = head(p.frame);
  return head_rise(own) >= kRestruckHeadRise &&
         own.highest >= kRestruckShare * head(run[0]).highest &&
         attack_levels(frames, p.frame, kick_level).highest >=
             kRestruckShare * attack_levels(frames, run[0], kick_level).highest;
}

// The kick peaks that are strokes: each read against the ring of the last one kept
// (see struck_after), and inside a run of double kicks, where that fails, against
// the ring of a peak dropped where the run's next stroke would lie: within
// kFallingRingMs of the stroke before it, at kRunRingStroke of its level. Such a
// peak is a stroke whose rise the ring hid, or whose click was read early (under
// kFallingRingFromMs after the one before). Once it was dropped, each later stroke
// of the run lay past the ring of the last kick kept, needed twice the level before
// it, and was dropped too, up to the next accent. Outside a run a dropped peak is
// mostly a ring's own swell: read against any dropped peak, the kicks of rock,
// four-on-the-floor and fills fell on several rendered kits. The others are dropped.
//
// The first peak dropped after the kick kept need only reach kSofterStrokeShare of
// it, the share a run's softer stroke reaches of an accent (see softer_stroke_in_ring):
// after a stroke summed with a snare, or landing in phase with the ring it was struck
// into, the next stroke is played alike the ones before that accent. Where its beater
// clicks too little for the run's level (see struck_in_kick_ring), it is dropped: on a
// miked kick ringing on at 0.5-0.8 of a stroke, the stroke after an accent at 180 BPM
// reached 0.59 of it and clicked 0.07 of its own level, and read against the accent,
// the next stroke and its snare were lost. A peak dropped after one already dropped
// still needs kRunRingStroke of it: the softer share, taken again from each dropped
// peak, would follow a dying ring's swells down. The frames of the kicks kept only
// as a run's stroke struck anew are added to `restruck` (where given).
void keep_struck_kicks(std::span<const PercussionFrame> frames, std::vector<OnsetPeak>& kick,
                       std::span<const OnsetPeak> snare, std::span<const OnsetPeak> cymbal,
                       std::uint32_t sample_rate, std::vector<std::size_t>* restruck = nullptr) {
  const SpillLevels spill{.kick = kick_spill_level(frames, kick), .hat = 0.0f};
  KickBefore kept, dropped;  // the kick kept last, and the run's stroke dropped since
  bool in_run = false;       // the kick kept last lay in the ring of the one kept before it
  std::array<std::size_t, 3> run{SIZE_MAX, SIZE_MAX, SIZE_MAX};  // the last kicks kept
  std::vector<std::size_t> picked;
  for (const OnsetPeak& p : kick) picked.push_back(p.frame);
  const StreamStrokes stream = stream_strokes(frames, picked);
  std::erase_if(kick, [&](const OnsetPeak& p) {
    const std::size_t attack = stroke_attack_frame(p.frame, snare, cymbal);
    if (swell_of_kick_before(frames, p, sample_rate, kept)) return true;
    const bool struck =
        struck_after(frames, p, attack, sample_rate, kept, in_run, cymbal, stream) ||
        (dropped.peak != SIZE_MAX &&
         struck_after(frames, p, attack, sample_rate, dropped, in_run, cymbal, stream)) ||
        struck_with_snare(frames, p, attack, snare, sample_rate, spill);
    const bool anew = !struck && in_run && restruck_on_the_beat(frames, p, run, sample_rate);
    if (anew && restruck != nullptr) restruck->push_back(p.frame);
    if (!struck && !anew) {
      const KickBefore ring = dropped.peak != SIZE_MAX ? dropped : kept;
      const float share = dropped.peak != SIZE_MAX ? kRunRingStroke : kSofterStrokeShare;
      if (in_run && stroke_gap(ring, attack) <= ring_frames(kFallingRingMs, sample_rate) &&
          attack_levels(frames, p.frame, kick_level).highest >=
              share * attack_levels(frames, ring.peak, kick_level).highest)
        dropped = {.peak = p.frame, .stroke = attack};
      return true;
    }
    in_run =
        kept.peak != SIZE_MAX && p.frame - kept.peak <= ring_frames(kFallingRingMs, sample_rate);
    const float level = attack_levels(frames, p.frame, kick_level).highest;
    kept = {.peak = p.frame,
            .stroke = attack,
            .run_level =
                in_run ? std::min(level, attack_levels(frames, kept.peak, kick_level).highest)
                       : 0.0f};
    dropped = {};
    run = {p.frame, run[0], run[1]};
    return false;
  });
}

// How long after a drum struck with a crash the crash's wash may still be building,
// ms: a crash's bell and bow spread their energy up the spectrum for some 30-40 ms
// after the stick, so the cymbal bands may first peak 25 ms after the drum's onset.
constexpr double kWashBuildMs = 40.0;
// The least cymbal level, as a share of the highest reached since the drum's onset,
// that a wash still building keeps in every frame up to the later peak: the stick's
// first spark dips before the wash swells, but a cymbal struck anew after another
// stroke rises out of that stroke's decay.
constexpr float kWashBuildHold = 0.6f;

float mid_crack(const PercussionFrame& s);

// Whether candidate `c`, holding a cymbal peak alone, is the crash of the drum at
// `stroke` (a kick or snare peak, no cymbal peak of its own) still building: it comes
// within kWashBuildMs, cracks in the upper mid no harder than the drum's own attack
// (see mid_crack: a stick struck anew on a drum or a cymbal's edge cracks over the
// ring beneath it, a wash spreading brings no crack of its own), and the cymbal bands
// never fell under kWashBuildHold of their highest on the way. A cymbal has no deep
// band of its own, so the drum's head and tail are read on past it.
bool crash_building_after(std::span<const PercussionFrame> frames, const OnsetCandidate& stroke,
                          const OnsetCandidate& c, std::uint32_t sample_rate) {
  if (c.context.kick_found || c.context.snare_found || !c.context.hat_found ||
      c.context.hat_by_sheen || !(stroke.context.kick_found || stroke.context.snare_found) ||
      stroke.context.hat_found || c.frame <= stroke.frame ||
      c.frame > stroke.frame + ring_frames(kWashBuildMs, sample_rate) ||
      mid_crack(onset_summary(frames, c.frame)) > mid_crack(onset_summary(frames, stroke.frame)))
    return false;
  float highest = 0.0f;
  for (std::size_t i = stroke.frame; i <= c.frame && i < frames.size(); ++i) {
    const float level = cymbal_band(frames[i]);
    if (level < kWashBuildHold * highest) return false;
    highest = std::max(highest, level);
  }
  return true;
}

// Each candidate's next detected attack: the next candidate that is more than the
// ring of the stroke before (see rings_on_from_before). A hat the sheen alone found
// (see kSheenRise) is none: it stirs only the top of a wash that rings on over it, so
// the stroke before it is read to its end as though it were not there, and where that
// find is no hat (see sheen_hats_in_crash_washes) it leaves the stroke before as it was.
// Nor is a crash still building after the drum it was struck with (see
// crash_building_after).
void set_next_attacks(std::span<const PercussionFrame> frames,
                      std::span<OnsetCandidate> candidates, std::uint32_t sample_rate) {
  std::size_t next_attack = SIZE_MAX;
  for (std::size_t k = candidates.size(); k-- > 0;) {
    candidates[k].context.next_attack_frame = next_attack;
    if (!rings_on_from_before(frames, candidates[k]) && !candidates[k].context.hat_by_sheen &&
        !(k > 0 && crash_building_after(frames, candidates[k - 1], candidates[k], sample_rate)))
      next_attack = candidates[k].frame;
  }
}

// The fewest kicks whose shares are taken as the file's, and the quantile taken
// (1 / kLoneKickQuantile from below): a groove may strike a snare with every other
// kick (four-on-the-floor), so the kicks' lower quarter is the kick alone.
constexpr std::size_t kLeastLoneKicks = 3;
constexpr std::size_t kLoneKickQuantile = 4;

// The lower quarter over the candidates with a kick peak of their mid and body
// attack over their kick level (the deep and low bands' peak), and the upper quarter
// of their deep band's level (a fill's toms and a groove's snares with a kick-band
// peak lie below it) and of their tail's depth (a snare struck with a kick fills the
// tail with its body), into every candidate's context (left 0 with fewer than
// kLeastLoneKicks of them). A kick's beater and
// head bring the same shares every stroke on one kit, but different ones on every kit (0.01-0.14 of
// mid attack on the rendered kits), so a snare struck with a kick is told by what it adds above the
// file's own kicks (see classify_onset).
// The share of `band` in the low bands' level (deep and low) at the onset of each
// candidate with a kick peak whose context `counted` keeps, where the low bands sound.
template <class Counted>
std::vector<float> shares_over_low(std::span<const PercussionFrame> frames,
                                   std::span<const OnsetCandidate> candidates,
                                   float PercussionFrame::*band, Counted counted) {
  std::vector<float> shares;
  for (const OnsetCandidate& c : candidates) {
    if (!c.context.kick_found || !counted(c.context)) continue;
    const PercussionFrame s = onset_summary(frames, c.frame);
    const float low = s.deep_mag + s.low_mag;
    if (low > kTiny) shares.push_back(s.*band / low);
  }
  return shares;
}

// Whether a candidate's snare peak counts toward the file's backbeat figures: found,
// and read by its attack or over the kicks' spill (see HitContext::snare_by_wires).
bool backbeat_snare_peak(const HitContext& c) {
  return c.snare_found && !c.snare_by_wires;
}

// How many times the share of all the file's kicks (see set_lone_kick_shares) the mid
// share of a kick with a cymbal peak that cracks as the file's backbeats (see
// HitContext::backbeat_crack) must reach to be a hand clap struck with the kick, whose
// cymbal peak is the clap's own: a clap's bursts fill the mid band (1150-3600 Hz)
// over a kick's spill as no hat does, and spread from there into the cymbal bands, so
// on a groove that strikes the clap with every backbeat's kick (four on the floor, its
// hats between the kicks) the kicks with a cymbal peak are the claps. A ride's or a
// crash's wash over a kick cracks as a backbeat too, but rises less in the mid band.
// Measured on the rendered tuning kits (the derived kits at seed 262 and 60613, the
// other tuning kits at seed 262, every style, every reading, the kick at the lower
// quarter of the mid shares over the kicks with a cymbal peak, where it cracks as the
// backbeats): where they are all claps, 18.2-21.9 times the file's kicks' share; where
// that kick or any of them holds no snare (an electronic kit's kicks under its ride in
// jazz and ride grooves), 6.0 at most.
constexpr float kClapMidOverKicks = 10.0f;

// Whether the candidate's cymbal peak is a stick on a hat or a cymbal, not a kick's own
// click (see HitContext::hat_dies_at_once): only those set the figures of the kicks
// struck with a hat. Where an electronic kick's click leaves a cymbal peak on its plain
// kicks, they cracked and rose as any kick alone, and the lowest step among the kicks
// with a cymbal peak lay between them and the kicks with a hat, so that every kick
// struck with a hat read as a backbeat.
bool struck_with_a_hat(const HitContext& c) { return c.hat_found && !c.hat_dies_at_once; }

// Whether the kicks with a cymbal peak whose mid shares set their lower quarter (see
// set_hat_kick_shares) are the backbeats' claps (see kClapMidOverKicks): the kick
// there cracks as the file's backbeats do, its snare peak counting toward their
// figures, and its mid share reaches kClapMidOverKicks times the file's kicks'.
bool hat_kicks_are_claps(std::span<const PercussionFrame> frames,
                         std::span<const OnsetCandidate> candidates) {
  std::vector<std::pair<float, bool>> kicks;
  for (const OnsetCandidate& c : candidates) {
    if (!c.context.kick_found || !struck_with_a_hat(c.context)) continue;
    const PercussionFrame s = onset_summary(frames, c.frame);
    const float low = s.deep_mag + s.low_mag;
    if (!(low > kTiny)) continue;
    const bool cracks = c.context.backbeat_crack > 0.0f && backbeat_snare_peak(c.context) &&
                        s.presence_mag >= c.context.backbeat_crack * low;
    kicks.emplace_back(s.upper_mid_rise / low, cracks);
  }
  if (kicks.empty()) return false;
  std::ranges::sort(kicks, {}, &std::pair<float, bool>::first);
  const auto [share, cracks] = kicks[kicks.size() / kLoneKickQuantile];
  return cracks && candidates.front().context.lone_kick_mid_share > 0.0f &&
         share >= kClapMidOverKicks * candidates.front().context.lone_kick_mid_share;
}

// The lower quarter of the mid share (as set_lone_kick_shares reads it) over the
// candidates with a kick peak and a cymbal peak, into those candidates' context where
// it lies above the share of all the file's kicks. A hat closing with the kick spills
// into the mid band (1150-3600 Hz) but not into the body (156-320 Hz), so where a
// groove strikes the hat with only some of its kicks (a double kick, a hat on the
// first of each pair), every kick with the hat rises above the kicks without it with
// no snare at all. The body share stays the one of all the file's kicks: a snare
// struck with the kick still adds its shell there, even where every kick with a
// cymbal peak also holds a snare (its wires reach the cymbal bands). Left as it is
// with fewer than kLeastLoneKicks of them, and where they are the backbeats' claps
// (see hat_kicks_are_claps): a clap brings no shell to the body band, and read against
// the claps' own mid share it rose no further than itself.
void set_hat_kick_shares(std::span<const PercussionFrame> frames,
                         std::span<OnsetCandidate> candidates) {
  std::vector<float> mid = shares_over_low(frames, candidates, &PercussionFrame::upper_mid_rise,
                                           struck_with_a_hat);
  if (mid.size() < kLeastLoneKicks || hat_kicks_are_claps(frames, candidates)) return;
  sort_values(mid);
  for (OnsetCandidate& c : candidates)
    if (c.context.hat_found)
      c.context.lone_kick_mid_share =
          std::max(c.context.lone_kick_mid_share, mid[mid.size() / kLoneKickQuantile]);
}

// The backbeats' crack (see HitContext::backbeat_crack). The file's candidates with a
// kick and a snare peak are the backbeats, a snare struck with the kick, and the lone
// kicks whose own spill left a snare peak; where the kit's snare cracks over its kick,
// their presence shares fall in two groups, the backbeats' at least kBackbeatGap times
// the loudest lone kick's. The backbeats are looked for among the upper half of those
// candidates and at least one in kBackbeatQuantile of them (in a double-kick groove
// one in three to one in eight are backbeats), at the widest step between two
// neighbouring shares. Measured on the rendered tuning kits (seed 262): a miked or an
// electronic kit's metal steps 1.35-3.9 times from its lone kicks to its backbeats
// (grooves with few kicks struck alone 2-40 times); the sound fonts' metal and
// four-on-the-floor, whose crack hardly stands over the kick's, rise in steps of
// 1.02-1.26 there on most kits; where they step further (1.4-2.8, five of them), every
// kick written with a snare keeps over kCrackOfTheBackbeats of the backbeats' crack.
constexpr float kBackbeatGap = 1.3f;
constexpr std::size_t kBackbeatQuantile = 10;

// The least of `values` above the widest step, at least `gap` times, between two
// neighbours in their upper half with at least max(kLeastLoneKicks, one in
// kBackbeatQuantile) of them above it: where a file's backbeats stand over its lone
// kicks, the quietest backbeat's. 0: no such step, or too few values.
float upper_group_floor(std::vector<float>& values, float gap) {
  const std::size_t least = std::max(kLeastLoneKicks, values.size() / kBackbeatQuantile);
  if (values.size() < 2 * least) return 0.0f;
  sort_values(values);
  float widest = gap, quietest = 0.0f;
  for (std::size_t i = std::max<std::size_t>(values.size() / 2, 1); i + least <= values.size(); ++i)
    if (values[i] >= widest * std::max(values[i - 1], kTiny)) {
      widest = values[i] / std::max(values[i - 1], kTiny);
      quietest = values[i];
    }
  return quietest;
}

void set_backbeat_crack(std::span<const PercussionFrame> frames,
                        std::span<OnsetCandidate> candidates) {
  std::vector<float> crack =
      shares_over_low(frames, candidates, &PercussionFrame::presence_mag, backbeat_snare_peak);
  const float quietest = upper_group_floor(crack, kBackbeatGap);
  for (OnsetCandidate& c : candidates) c.context.backbeat_crack = quietest;
}

// The backbeats' rise (see HitContext::backbeat_rise), read as their crack is (see
// set_backbeat_crack) over the rise of the file's candidates with a kick and a snare
// peak, each against the lone kicks its own context names (a candidate with a cymbal
// peak against the kicks with one). Measured on the rendered tuning kits (seed 262,
// metal): where the backbeats stand over the kicks alone and the crashes struck with a
// kick, they rise 1.9-3.8 times the lone kicks and step 1.4-2.1 times over them (a
// miked kit, the sound fonts' Power, TR-808 and Jazz programs, two sampled kits);
// elsewhere the rises climb in steps of 1.06-1.27.
constexpr float kBackbeatRiseGap = 1.3f;

// The quietest backbeat's `measure` (see upper_group_floor, at a step of `gap`) over the
// file's candidates with a kick and a snare peak, given to every candidate's `field`.
template <class Measure>
void set_backbeat_floor(std::span<const PercussionFrame> frames,
                        std::span<OnsetCandidate> candidates, Measure measure, float gap,
                        float HitContext::*field) {
  std::vector<float> values;
  for (const OnsetCandidate& c : candidates)
    if (c.context.kick_found && backbeat_snare_peak(c.context))
      values.push_back(measure(onset_summary(frames, c.frame), c.context));
  const float quietest = upper_group_floor(values, gap);
  for (OnsetCandidate& c : candidates) c.context.*field = quietest;
}

void set_backbeat_rise(std::span<const PercussionFrame> frames,
                       std::span<OnsetCandidate> candidates) {
  set_backbeat_floor(
      frames, candidates,
      [](const PercussionFrame& s, const HitContext& context) {
        return rise_over_lone_kicks(s, context);
      },
      kBackbeatRiseGap, &HitContext::backbeat_rise);
}

// The backbeats' mid attack (see HitContext::backbeat_mid), read as their rise is (see
// set_backbeat_rise) over the mid attack of the file's candidates with a kick and a
// snare peak, each against the lone kicks its own context names, at a step of at least
// kBackbeatMidGap. The crack of a snare's wires fills the mid band (1150-3600 Hz) far
// over a beater's click, but its shell adds little to the body band over a kick struck
// into the ring of the one before, so the backbeats may stand apart in the mid alone
// where their mid and body rise taken together climbs in small steps from the kicks'.
// Measured on sampled kits playing a sixteenth double kick: a multi-sampled kit's
// backbeats reach 6.2-10.9 times the lone kicks' mid share and its kicks with a snare
// peak 3.5 at most (a step of 1.78); a sampled kit whose backbeats crack at 2.4-4.2
// times steps 1.32 within them, where a step of 1.3 read its three quietest as kicks.
constexpr float kBackbeatMidGap = 1.5f;

void set_backbeat_mid(std::span<const PercussionFrame> frames,
                      std::span<OnsetCandidate> candidates) {
  set_backbeat_floor(frames, candidates, mid_over_lone_kicks, kBackbeatMidGap,
                     &HitContext::backbeat_mid);
}

// The backbeats' mid attack itself (see HitContext::backbeat_mid_attack), read as their
// mid attack over the lone kicks is (see set_backbeat_mid), at the same step, where that
// finds none. A kit mixed through a bus compressor and a room lands its double kick's
// strokes at so many kick levels that their mid shares over those levels climb to the
// backbeats' in small steps, while the mid attacks themselves keep the wires' crack
// apart. Measured on the rendered tuning kits (a compressed, roomy kit's metal, seed
// 262 and 60613): over the kick levels the kicks with a snare peak step 1.19-1.49 to
// the backbeats, in the attacks themselves 2.0 or more (kicks at most 2.8 times the
// kick strokes' median, backbeats from 4.8 times it).
void set_backbeat_mid_attack(std::span<const PercussionFrame> frames,
                             std::span<OnsetCandidate> candidates) {
  if (candidates.empty() || candidates.front().context.backbeat_mid > 0.0f) return;
  set_backbeat_floor(
      frames, candidates,
      [](const PercussionFrame& s, const HitContext&) { return s.upper_mid_rise; },
      kBackbeatMidGap, &HitContext::backbeat_mid_attack);
}

// The backbeats struck with a hat (see HitContext::backbeat_hat_rise), read over the
// rise of the file's candidates with a kick, a snare and a cymbal peak at the lowest
// step of at least kBackbeatHatRiseGap between two neighbouring rises whose upper group
// lands at kSnareOverHatKicks or more, with at least max(kLeastLoneKicks, one in
// kBackbeatQuantile) of them on either side. Their rise is read against the kicks with
// a hat, whose spill already fills the mid band, so the backbeats stand over those
// kicks in a smaller step than over the lone kicks, but in one step: a kick with a hat
// brings the same spill every stroke, a snare adds its shell and wires. They need not
// lie in the upper half (a four-on-the-floor strikes the snare with every other kick,
// a metal groove's crashes and backbeats may be most of its kicks with a cymbal peak),
// and the widest step may be the crashes' over them. Measured on the rendered kits new
// to the tuning (seed 777, metal and four-on-the-floor, a hat on every backbeat): the
// kicks with a hat rise 0.80-1.16 over their own, the backbeats 1.31-2.6, in steps of
// 1.17-1.47 between them; the crashes step 1.28 over the backbeats on one kit. A
// snare needs the group over the step to land at kSnareOverHatKicks: a miked kit's
// double kicks with a hat climb from a step at 1.02 to 1.4 in small steps. The group
// lands by its lower quarter, not by its softest stroke: a backbeat struck softly
// still rises as a backbeat, and where it lands under kSnareOverHatKicks the lowest
// step that does land lies among the backbeats themselves, and cuts off the soft ones
// with whatever share of them one reading of the take lets fall under it. Measured on a
// sampled kit's four-on-the-floor, every grid phase: the kicks with a hat reach
// 1.10-1.22, the softest backbeats 1.25-1.44, the others 1.5-2.3; in about half the
// phases the one step of 1.15 or more over the kicks lands under kSnareOverHatKicks,
// and the lowest one that lands over it lies among the backbeats (at 1.36-1.65).
constexpr float kBackbeatHatRiseGap = 1.15f;
constexpr float kSnareOverHatKicks = 1.3f;

// The rises are read against the lower quarter of all the take's kicks with a hat, and
// the kicks among them that also left a snare peak may lie under it as a group: the
// backbeats then land under kSnareOverHatKicks though they stand over those kicks in a
// clear step. A step of kBackbeatHatClearStep or more tells them there, where the side
// under it rises as kicks do (kHatKicksLeastRise or more): a fill's toms and soft
// flams with a kick lie far under the kicks (0.2-0.5) and step from there to them.
// Measured on the rendered kits new to the tuning (a brush kit's metal at one seed):
// the kicks with a hat and a snare peak rise 0.75-0.85, the backbeats 1.17-1.89, in a
// step of 1.38; on every other take the side under a step lies at 0.8-1.2, and its
// steps of 1.3 or more land over kSnareOverHatKicks.
constexpr float kBackbeatHatClearStep = 1.3f;
constexpr float kHatKicksLeastRise = 0.6f;

bool step_lands_as_a_snare(float below, float above, float group, float least_value) {
  return group >= least_value ||
         (below >= kHatKicksLeastRise && above >= kBackbeatHatClearStep * below);
}

// The least of `values` above the lowest step of at least `gap` times between two
// neighbours with at least max(kLeastLoneKicks, one in kBackbeatQuantile) of them on
// either side, the values over it landing at `least_value` or more by their lower
// quarter, or the step a clear one from the kicks (see step_lands_as_a_snare). 0: no
// such step, or too few values.
float lowest_step_floor(std::vector<float>& values, float gap, float least_value) {
  const std::size_t least = std::max(kLeastLoneKicks, values.size() / kBackbeatQuantile);
  if (values.size() < 2 * least) return 0.0f;
  sort_values(values);
  for (std::size_t i = least; i + least <= values.size(); ++i)
    if (step_lands_as_a_snare(values[i - 1], values[i], values[i + (values.size() - i) / 4],
                              least_value) &&
        values[i] >= gap * std::max(values[i - 1], kTiny))
      return values[i];
  return 0.0f;
}

// The median crack of the candidates with a kick, a snare and a cymbal peak rising to
// `quietest` or more (see HitContext::backbeat_hat_crack). Most of them are the
// backbeats: a groove strikes its crash with the kick once a bar or less, its snare
// with the kick twice a bar or more. 0: fewer than kLeastLoneKicks of them.
float hat_backbeats_crack(std::span<const PercussionFrame> frames,
                          std::span<const OnsetCandidate> candidates, float quietest) {
  std::vector<float> crack;
  for (const OnsetCandidate& c : candidates) {
    if (!(c.context.kick_found && backbeat_snare_peak(c.context) && struck_with_a_hat(c.context)))
      continue;
    const PercussionFrame s = onset_summary(frames, c.frame);
    const float low = s.deep_mag + s.low_mag;
    if (low > kTiny && rise_over_lone_kicks(s, c.context) >= quietest)
      crack.push_back(s.presence_mag / low);
  }
  if (crack.size() < kLeastLoneKicks) return 0.0f;
  sort_values(crack);
  return crack[crack.size() / 2];
}

// The backbeats struck with a hat told by their crack (see
// HitContext::backbeat_hat_crack_floor): the least presence share over the lowest step
// of at least kBackbeatHatCrackGap between two neighbouring shares of the file's
// candidates with a kick, a snare and a cymbal peak, with at least max(kLeastLoneKicks,
// one in kBackbeatQuantile) of them on either side. Where a crash rings into the
// backbeat after it, the snare rises over that wash no further than the loudest kicks
// with a hat rise, and the step in their rise lies between the backbeats and the
// crashes; but the wires' crack stands over what a hat brings to a kick in the presence
// band, and the crashes' wash stands further over it. Measured on the rendered tuning
// kits (seed 262 and 4242, metal, four-on-the-floor, rock and doubles, every grid
// phase): a miked kit's metal backbeats step 1.32-2.02 times over the loudest kick
// with a hat, its kicks with a hat step among their upper half up to 1.45; in 1455 of
// 1483 readings where such a step is found, no kick lies over it and no backbeat under
// it. The others are mostly a sound font's brightest kit, whose kicks with a hat step
// up to 1.95 among themselves but rise no further than the kicks with a hat do (see
// kHatBackbeatLeastRise).
constexpr float kBackbeatHatCrackGap = 1.5f;

float lowest_step(std::vector<float>& values, float gap) {
  const std::size_t least = std::max(kLeastLoneKicks, values.size() / kBackbeatQuantile);
  if (values.size() < 2 * least) return 0.0f;
  sort_values(values);
  for (std::size_t i = least; i + least <= values.size(); ++i)
    if (values[i] >= gap * std::max(values[i - 1], kTiny)) return values[i];
  return 0.0f;
}

// The most share of its onset window's low level (deep and low bands) that the tail
// of a candidate with a kick peak holds there (see onset_tail) where no kick was
// struck: a high tom's stick raises the low bands at its attack, and they die with it.
// Such a fill tom, its stick in the cymbal and snare bands too, cracks far under any
// kick with a hat, and in the presence shares of the kicks with a hat it stood as the
// group under a step, so that the kicks with a hat over it read as backbeats. Measured
// on the rendered tuning kits (the derived kits and the added kits at seed 262 and
// 60613, every style, at two delays, the candidates with a kick, a snare and a cymbal
// peak): those toms hold 0.003-0.0055, every candidate where a kick was struck 0.016
// or more (a jazz kick under the ride), every other stroke 0.038 or more.
constexpr float kLowDiesAtOnce = 0.01f;

bool low_dies_at_once(std::span<const PercussionFrame> frames, const OnsetCandidate& c,
                      std::uint32_t sample_rate) {
  const PercussionFrame s = onset_summary(frames, c.frame);
  const float low = s.deep_mag + s.low_mag;
  const OnsetTail tail =
      onset_tail(frames, c.frame, sample_rate, last_frame_before(c.context.next_attack_frame));
  return low > kTiny && tail.deep_mean + tail.low_mean < kLowDiesAtOnce * low;
}

void set_backbeat_hat_rise(std::span<const PercussionFrame> frames, std::uint32_t sample_rate,
                           std::span<OnsetCandidate> candidates) {
  std::vector<float> rise, hat_crack;
  for (const OnsetCandidate& c : candidates)
    if (c.context.kick_found && backbeat_snare_peak(c.context) && struck_with_a_hat(c.context)) {
      const PercussionFrame s = onset_summary(frames, c.frame);
      rise.push_back(rise_over_lone_kicks(s, c.context));
      const float low = s.deep_mag + s.low_mag;
      if (low > kTiny && !low_dies_at_once(frames, c, sample_rate))
        hat_crack.push_back(s.presence_mag / low);
    }
  const float crack_floor = lowest_step(hat_crack, kBackbeatHatCrackGap);
  for (OnsetCandidate& c : candidates) c.context.backbeat_hat_crack_floor = crack_floor;
  const float quietest = lowest_step_floor(rise, kBackbeatHatRiseGap, kSnareOverHatKicks);
  const float crack = quietest > 0.0f ? hat_backbeats_crack(frames, candidates, quietest) : 0.0f;
  for (OnsetCandidate& c : candidates) {
    c.context.backbeat_hat_rise = quietest;
    c.context.backbeat_hat_crack = crack;
  }
}

// The median ring past a kick's tail (see ring_past_the_tail) of the candidates with a
// kick peak whose onset window sounds at least the file's kick deep level (set before),
// into every candidate's context.
void set_kick_ring(std::span<const PercussionFrame> frames, std::uint32_t sample_rate,
                   std::span<OnsetCandidate> candidates) {
  std::vector<float> rings;
  for (const OnsetCandidate& c : candidates) {
    if (!c.context.kick_found || !(c.context.kick_deep_level > 0.0f) ||
        onset_summary(frames, c.frame).deep_mag < c.context.kick_deep_level)
      continue;
    const std::size_t last = last_frame_before(c.context.next_attack_frame);
    if (const std::optional<float> ring = ring_past_the_tail(frames, c.frame, sample_rate, last))
      rings.push_back(*ring);
  }
  if (rings.size() < kLeastLoneKicks) return;
  sort_values(rings);
  for (OnsetCandidate& c : candidates) c.context.kick_ring = rings[rings.size() / 2];
}

// Whether the kick at `peak`, within kFallingRingMs of the kick before (at
// `previous`, SIZE_MAX for none), stays under kStackedOnRingShare of the loudest level
// that kick's ring reached past its own attack: a stroke summed onto a ring still
// sounding at its own loudness. Its low bands hold that ring as well, so what it adds
// above them (its shares over the kick level) reads low: taken into the file's lone
// kicks, such strokes of a double kick pulled their lower quarter down until the
// lone kicks themselves rose over it as snares struck with the kick. They are read
// only where too few kicks stand clear of their rings.
bool stacked_on_kick_ring(std::span<const PercussionFrame> frames, std::size_t peak,
                          std::size_t previous, std::uint32_t sample_rate) {
  if (previous == SIZE_MAX || peak - previous > ring_frames(kFallingRingMs, sample_rate))
    return false;
  float ring = 0.0f;
  for (std::size_t i = previous + kStrokeFrames; i + 2 <= peak; ++i)
    keep_larger(ring, kick_level(frames[i]));
  return !(attack_levels(frames, peak, kick_level).highest > kStackedOnRingShare * ring);
}

// The fewest kicks whose level and attacks are read (see set_kick_stroke_attacks): a
// median of fewer is one stroke's.
constexpr std::size_t kLeastKicksForStrokeAttacks = 8;

// The upper quarter of the kick level and the medians of the mid and body attacks over
// the candidates with a kick peak, into every candidate's context (see
// HitContext::kick_level).
void set_kick_stroke_attacks(std::span<const PercussionFrame> frames,
                             std::span<OnsetCandidate> candidates) {
  std::vector<float> level, mid, body;
  for (const OnsetCandidate& c : candidates) {
    if (!c.context.kick_found) continue;
    const PercussionFrame s = onset_summary(frames, c.frame);
    level.push_back(s.deep_mag + s.low_mag);
    mid.push_back(s.upper_mid_rise);
    body.push_back(s.low_mid_rise);
  }
  if (level.size() < kLeastKicksForStrokeAttacks) return;
  sort_values(level);
  sort_values(mid);
  sort_values(body);
  for (OnsetCandidate& c : candidates) {
    c.context.kick_level = level[level.size() - 1 - level.size() / kLoneKickQuantile];
    c.context.kick_mid_attack = mid[mid.size() / 2];
    c.context.kick_body_attack = body[body.size() / 2];
  }
}

void set_lone_kick_shares(std::span<const PercussionFrame> frames, std::uint32_t sample_rate,
                          std::span<OnsetCandidate> candidates) {
  set_kick_stroke_attacks(frames, candidates);
  std::vector<float> mid, body, deep, head, tail, wires, wires_over_air;
  std::vector<float> stacked_mid, stacked_body;
  std::size_t kick_before = SIZE_MAX;
  for (const OnsetCandidate& c : candidates) {
    if (!c.context.kick_found) continue;
    const PercussionFrame s = onset_summary(frames, c.frame);
    const float low = s.deep_mag + s.low_mag;
    if (!(low > kTiny)) continue;
    const bool stacked = stacked_on_kick_ring(frames, c.frame, kick_before, sample_rate);
    kick_before = c.frame;
    (stacked ? stacked_mid : mid).push_back(s.upper_mid_rise / low);
    (stacked ? stacked_body : body).push_back(s.low_mid_rise / low);
    const std::size_t last = last_frame_before(c.context.next_attack_frame);
    deep.push_back(s.deep_mag);
    head.push_back(kick_head_level(frames, c.frame, last));
    const OnsetTail ring = onset_tail(frames, c.frame, sample_rate, last);
    tail.push_back(tail_depth(ring));
    wires.push_back(tail_wires(ring, s));
    wires_over_air.push_back(tail_wires_over_air(ring));
  }
  if (mid.size() < kLeastLoneKicks) {  // too few clear of their rings: read them all
    mid.insert(mid.end(), stacked_mid.begin(), stacked_mid.end());
    body.insert(body.end(), stacked_body.begin(), stacked_body.end());
  }
  if (mid.size() < kLeastLoneKicks) return;
  sort_values(mid);
  sort_values(body);
  sort_values(deep);
  sort_values(head);
  sort_values(tail);
  sort_values(wires);
  sort_values(wires_over_air);
  const std::size_t upper = deep.size() - 1 - deep.size() / kLoneKickQuantile;
  for (OnsetCandidate& c : candidates) {
    c.context.lone_kick_mid_share = mid[mid.size() / kLoneKickQuantile];
    c.context.lone_kick_body_share = body[body.size() / kLoneKickQuantile];
    c.context.kick_deep_level = deep[upper];
    c.context.kick_head_level = head[upper];
    c.context.kick_tail_depth = tail[upper];
    c.context.lone_kick_wires = wires[wires.size() / kLoneKickQuantile];
    c.context.lone_kick_wires_over_air = wires_over_air[wires_over_air.size() / kLoneKickQuantile];
  }
  set_kick_ring(frames, sample_rate, candidates);
  set_backbeat_crack(frames, candidates);
  set_hat_kick_shares(frames, candidates);
  set_backbeat_rise(frames, candidates);
  set_backbeat_mid(frames, candidates);
  set_backbeat_mid_attack(frames, candidates);
  set_backbeat_hat_rise(frames, sample_rate, candidates);
}

// The fewest kicks whose median air share is read (see HitContext::lone_kick_air_share
// and hat_kick_air_share): a median of fewer is one stroke's.
constexpr std::size_t kLeastKicksForAirShare = 8;

// The median of `shares` into every candidate's `field`, none with too few.
void set_air_share(std::vector<float>& shares, std::span<OnsetCandidate> candidates,
                   float HitContext::*field) {
  if (shares.size() < kLeastKicksForAirShare) return;
  sort_values(shares);
  for (OnsetCandidate& c : candidates) c.context.*field = shares[shares.size() / 2];
}

// The air attack over the kick level of the candidates with a kick peak, their
// medians without a cymbal peak and with one, and the share of them with one, into
// every candidate's context. A kick spills into the snare band on every stroke, so a
// snare peak bars neither; the snares struck with a kick are too few to move the
// medians.
void set_kick_air_shares(std::span<const PercussionFrame> frames,
                         std::span<OnsetCandidate> candidates) {
  std::vector<float> lone, with_cymbal;
  for (const OnsetCandidate& c : candidates) {
    if (!c.context.kick_found) continue;
    const PercussionFrame s = onset_summary(frames, c.frame);
    const float low = s.deep_rise + s.low_rise;
    if (low > kTiny) (c.context.hat_found ? with_cymbal : lone).push_back(s.air_rise / low);
  }
  set_air_share(lone, candidates, &HitContext::lone_kick_air_share);
  set_air_share(with_cymbal, candidates, &HitContext::hat_kick_air_share);
  const std::size_t kicks = lone.size() + with_cymbal.size();
  if (kicks < kLeastKicksForAirShare) return;
  const float share = static_cast<float>(with_cymbal.size()) / static_cast<float>(kicks);
  for (OnsetCandidate& c : candidates) c.context.kick_cymbal_peak_share = share;
}

// The least share of the file's kicks struck right after a kick with a cymbal peak
// whose peak dies at once (see cymbal_peak_dies_at_once) where the kit's clicks die at
// once (see HitContext::kick_clicks_die_at_once). Measured on the rendered tuning kits
// (derived kits at both seeds, the other tuning kits at seed 262; metal, doubles and
// fills, every grid phase): the two electronic kits whose beater clicks read 0.38-0.47
// on metal (a closed hat on every other sixteenth kick), 0.55 and over elsewhere; every
// other kit 0 (fills have too few such kicks to be read).
constexpr float kClicksDieAtOnceShare = 0.2f;
// Where too few kicks follow a kick to be read (a kick on every beat, the foot's hat
// with every other one), the least share of all the file's kicks with a cymbal peak
// whose peak dies at once: a hat struck with a kick rings on, so only the clicks die
// at once. Measured there (derived kits at both seeds, the other tuning kits at seed
// 262; ride, jazz, rock, four, funk, shuffle, metal, doubles, every grid phase): the
// two electronic kits whose beater clicks read 0.28-0.5 on ride and jazz, where the
// kicks on 1 and 3 sound alone; every other take 0.06 at most (a hat on every kick of
// those two kits 0.05) save the fills, which the pulse below leaves out.
constexpr float kClicksDieAtOnceShareOfAllKicks = 0.13f;
// That reading holds only where the kicks keep one steady pulse (a kick on every beat):
// the least share of the gaps between successive kicks within a tenth of their median
// gap, counted both by number and by the time they span. A fill's tom strokes, read as
// kicks, die as fast as a click (a share of 0.2-0.73 above), but they come in quick runs
// between long gaps. Measured there (derived kits at both seeds, the other tuning kits at
// seed 262, every grid phase): the ride and jazz takes of the two clicking kits 0.77 and
// over, every fill 0.61 at most (margins x1.12 and x1.13).
constexpr float kLeastSteadyKickPulse = 0.69f;
// How far a gap may stray from the median gap and still keep the pulse.
constexpr float kSteadyKickGapTolerance = 0.1f;

// The share of the gaps between the candidates' successive kicks that keep their median
// gap (see kLeastSteadyKickPulse), the lesser of that share by number and by time.
float steady_kick_pulse(std::span<const OnsetCandidate> candidates) {
  std::vector<float> gaps;
  std::optional<std::uint64_t> last;
  for (const OnsetCandidate& c : candidates) {
    if (!c.context.kick_found) continue;
    if (last) gaps.push_back(static_cast<float>(c.time_ms - *last));
    last = c.time_ms;
  }
  if (gaps.empty()) return 0.0f;
  const float median = median_of(gaps);
  std::size_t steady = 0;
  float steady_time = 0.0f, time = 0.0f;
  for (const float gap : gaps) {
    time += gap;
    if (std::fabs(gap - median) > kSteadyKickGapTolerance * median) continue;
    ++steady;
    steady_time += gap;
  }
  if (time <= 0.0f) return 0.0f;
  return std::min(static_cast<float>(steady) / static_cast<float>(gaps.size()),
                  steady_time / time);
}

void set_kick_clicks_die_at_once(std::span<OnsetCandidate> candidates) {
  std::size_t after_kick = 0, after_kick_dying = 0, with_cymbal = 0, dying = 0;
  for (const OnsetCandidate& c : candidates) {
    if (!c.context.kick_found || !c.context.hat_found) continue;
    const bool dies = c.context.hat_dies_at_once;
    ++with_cymbal;
    dying += dies ? 1 : 0;
    if (!c.context.after_a_kick) continue;
    ++after_kick;
    after_kick_dying += dies ? 1 : 0;
  }
  float least = kClicksDieAtOnceShareOfAllKicks;
  if (after_kick >= kLeastKicksForAirShare) {
    with_cymbal = after_kick;
    dying = after_kick_dying;
    least = kClicksDieAtOnceShare;
  } else if (steady_kick_pulse(candidates) < kLeastSteadyKickPulse) {
    return;
  }
  if (with_cymbal < kLeastKicksForAirShare) return;
  const bool die = static_cast<float>(dying) >= least * static_cast<float>(with_cymbal);
  for (OnsetCandidate& c : candidates) c.context.kick_clicks_die_at_once = die;
}

// The fewest snare peaks whose body figure is read (see HitContext::snare_body_level),
// and the quantile it is read at (the upper quarter: a groove's ghosts and a kick's
// spill into the snare band lie below its struck snares).
constexpr std::size_t kLeastSnarePeaks = 4;
constexpr std::size_t kSnareBodyQuantile = 4;

// The fewest snare peaks with no kick peak whose body figure is read (see
// HitContext::lone_snare_body_level): a four-on-the-floor groove puts every backbeat on
// a kick, and its few snare peaks struck alone are the open hats' (3-4 of them on the
// rendered MiLLo kits), which must not set it.
constexpr std::size_t kLeastLoneSnarePeaks = 8;

// The upper quarter of the body attack over the candidates with a snare peak, and over
// those with no kick peak, into every candidate's context.
void set_snare_body_level(std::span<const PercussionFrame> frames,
                          std::span<OnsetCandidate> candidates) {
  std::vector<float> body, lone;
  for (const OnsetCandidate& c : candidates) {
    if (!c.context.snare_found) continue;
    const float rise = onset_summary(frames, c.frame).low_mid_rise;
    body.push_back(rise);
    if (!c.context.kick_found) lone.push_back(rise);
  }
  const auto upper_quarter = [](std::vector<float>& values) {
    sort_values(values);
    return values[values.size() - 1 - values.size() / kSnareBodyQuantile];
  };
  if (body.size() < kLeastSnarePeaks) return;
  const float level = upper_quarter(body);
  for (OnsetCandidate& c : candidates) c.context.snare_body_level = level;
  if (lone.size() < kLeastLoneSnarePeaks) return;
  const float lone_level = upper_quarter(lone);
  for (OnsetCandidate& c : candidates) c.context.lone_snare_body_level = lone_level;
}

// The fewest hats struck alone whose tails' median is read (see
// HitContext::hat_tail_wires_over_air): a median of fewer is one stroke's.
constexpr std::size_t kLeastLoneHatTails = 8;

// The median tail wire noise over air (see tail_wires_over_air) of the candidates with
// a cymbal peak and neither a kick nor a snare peak, into every candidate's context:
// the hats struck alone, with no snare's wires rattling under their wash.
void set_hat_tail_wires_over_air(std::span<const PercussionFrame> frames,
                                 std::uint32_t sample_rate, std::span<OnsetCandidate> candidates) {
  std::vector<float> wires_over_air;
  for (const OnsetCandidate& c : candidates) {
    if (!c.context.hat_found || c.context.kick_found || c.context.snare_found) continue;
    const OnsetTail ring = onset_tail(frames, c.frame, sample_rate,
                                      last_frame_before(c.context.next_attack_frame));
    if (ring.air_mean > kTiny) wires_over_air.push_back(tail_wires_over_air(ring));
  }
  if (wires_over_air.size() < kLeastLoneHatTails) return;
  sort_values(wires_over_air);
  const float median = wires_over_air[wires_over_air.size() / 2];
  for (OnsetCandidate& c : candidates) c.context.hat_tail_wires_over_air = median;
}

// Where no cymbal peak away from a snare peak told the file's hat level (see
// HitContext::hat_level_median), it is read from the hats struck alone whose burst
// raised a snare peak of its own (see bursts_as_a_hat): on a kit whose closed hat
// spills into the snare bands, every hat struck alone holds one. At least
// kLeastBurstHats of them: fewer may be snares struck softly.
constexpr std::size_t kLeastBurstHats = 4;
void set_hat_level_from_bursts(std::span<const PercussionFrame> frames,
                               std::span<OnsetCandidate> candidates) {
  if (candidates.empty() || candidates.front().context.hat_level_median > 0.0f) return;
  std::vector<float> air;
  for (const OnsetCandidate& c : candidates) {
    const HitContext& h = c.context;
    if (!h.hat_found || !h.snare_found || h.kick_found) continue;
    if (!bursts_as_a_hat(onset_summary(frames, c.frame))) continue;
    air.push_back(std::max(frames[c.frame].air_rms, frames[c.frame].air_rms_rise));
  }
  if (air.size() < kLeastBurstHats) return;
  sort_values(air);
  for (OnsetCandidate& c : candidates) c.context.hat_level_median = air[air.size() / 2];
}

// The longest gap, ms, from a kick to the candidate after it that still counts as a
// double kick's (see HitContext::after_a_kick): sixteenths from 107 BPM up. A funk
// groove's sixteenths at 96 BPM (156 ms) follow a backbeat snare whose wires and hat
// still ring, and the air of a hat struck there stays under that ring as a click's
// does.
constexpr double kDoubleKickGapMs = 140.0;

// Whether a kick was struck at candidate `c`: its kick peak, or most of its attack in
// the low bands (see attack_mostly_low).
bool strikes_a_kick(const OnsetCandidate& c, std::span<const PercussionFrame> frames) {
  return c.context.kick_found || attack_mostly_low(onset_summary(frames, c.frame));
}

// Marks the candidates that follow one where a kick was struck (see strikes_a_kick)
// within kDoubleKickGapMs.
void set_kicks_before(std::span<const PercussionFrame> frames, std::span<OnsetCandidate> candidates,
                      std::uint32_t sample_rate) {
  const std::size_t gap = ring_frames(kDoubleKickGapMs, sample_rate);
  for (std::size_t k = 1; k < candidates.size(); ++k)
    candidates[k].context.after_a_kick = candidates[k].frame <= candidates[k - 1].frame + gap &&
                                         strikes_a_kick(candidates[k - 1], frames);
}

bool swells_in_cymbals_build(std::span<const PercussionFrame> frames,
                             std::span<const OnsetPeak> whole, std::size_t peak,
                             std::uint32_t sample_rate);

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
                                                        float sensitivity,
                                                        float least = kCymbal.least) {
  std::vector<float> values(frames.size());
  for (std::size_t i = 0; i < frames.size(); ++i) values[i] = frames[i].hat_flux;
  const std::unique_ptr<bool[]> outside = outside_snare_rings(frames.size(), snare, sample_rate);
  std::vector<OnsetPeak> peaks = pick_onset_peaks(
      values, sample_rate, kCymbal.gap_ms, sensitivity, kCymbal.margin, kCymbal.floor,
      least, std::span<const bool>(outside.get(), frames.size()));
  std::erase_if(peaks, [&](const OnsetPeak& p) {
    const bool known =
        std::ranges::any_of(whole, [&](const OnsetPeak& w) { return w.frame == p.frame; });
    return !has_cymbal_attack(frames, p.frame) ||
           (!known && (cymbal_level_falls(frames, p.frame) ||
                       swells_in_cymbals_build(frames, whole, p.frame, sample_rate)));
  });
  return peaks;
}

// The strength of the weakest band peak, and of a snare found in a ring.
constexpr float kLeastPeakStrength = 0.28f;
// A peak's strength from how far it stands over its threshold: 2.6 times it or more
// is the strongest.
constexpr float kStrongestOverThreshold = 2.6f;
constexpr float kMostPeakStrength = 0.98f;
float peak_strength(float value, float threshold) {
  return std::clamp(value / threshold / kStrongestOverThreshold, kLeastPeakStrength,
                    kMostPeakStrength);
}

// A crash's or ride's wash is noise that decays slowly: frame to frame its sizzle
// flux swings around its own level, and on a loud wash that level lies above the
// cymbal band's thresholds, which are read from the file's largest flux and from a
// window that holds the wash's louder part. So a hat struck under a wash is read
// against the wash itself: a stroke adds its own energy, lifting the flux to
// kWashRise times the median of the wash's frames just before it, where the wash's
// swings stay below (measured on the rendered tuning kits: hats 0.26-0.3 s after the
// stroke before, in a crash's wash, 1.97-2.12 times; in the fills, ride, jazz, rock
// and metal grooves no maximum of a wash where nothing was struck reaches 1.8 times,
// at 1.6 three do). It is a wash while the cymbal level before the maximum holds
// kWashHold of the last cymbal peak's level; a short stroke's noise has died away by
// then (an Electronic kit's tom bursts, read as cymbal peaks, keep 0.09-0.1 of it).
constexpr float kWashRise = 1.8f;
constexpr float kWashHold = 0.2f;
// How long after a cymbal peak its wash is read for hats, ms: a crash's level still
// builds and swells for its first 60-80 ms, each swell a rise of the flux.
constexpr double kWashFromMs = 100.0;
// The wash's frames the bed is read over, ms: those before the frames the attack
// test reads as the level before (see attack_levels).
constexpr double kWashBedMs = 46.0;
constexpr std::size_t kWashBedLead = 3;
// A hat struck alone under a loud wash lifts the hat flux only 1.2-1.7 times the
// wash's (inside the wash's own swings), but its stick's tick reaches the top of the
// air band, where the wash has decayed: there the hat rises kWashTopAirRise times the
// frames before, where a wash's swing stays flat. Such a maximum needs only
// kWashTopAirFluxRise of the wash's median hat flux.
constexpr float kWashTopAirFluxRise = 1.25f;
constexpr float kWashTopAirRise = 1.3f;
// The top band's rise is read from this many hops before the hat-flux maximum: under
// the wash the tick's onset leads the maximum, whose frames the bed must not hold.
constexpr std::size_t kWashTopAirLead = 2;

std::optional<float> top_air_rise(std::span<const PercussionFrame> frames, std::size_t n);

// Whether the hat-flux maximum at `i` rises out of the wash, whose median hat flux
// over the frames before it is `bed`. The top band is read only in an accent's wash
// (`accent`: the cymbal struck with a kick); an open hat's sustain on an offbeat
// swells there on its own.
bool rises_out_of_wash(std::span<const PercussionFrame> frames, std::size_t i, float bed,
                       bool accent) {
  if (frames[i].hat_flux >= kWashRise * bed) return true;
  if (!accent || !(frames[i].hat_flux >= kWashTopAirFluxRise * bed)) return false;
  if (i < kWashTopAirLead) return false;
  const std::optional<float> rise = top_air_rise(frames, i - kWashTopAirLead);
  return rise && *rise >= kWashTopAirRise;
}

// The frames `ms` spans at `sample_rate`, at least `least`.
std::size_t frames_in(double ms, std::uint32_t sample_rate, std::size_t least) {
  return std::max<std::size_t>(
      base::saturating_round<std::size_t>(static_cast<double>(sample_rate) * (ms / 1000.0) /
                                          static_cast<double>(kPercussionHop)),
      least);
}

// The cymbal level of the frames that hold a cymbal peak's attack.
float cymbal_peak_level(std::span<const PercussionFrame> frames, std::size_t peak) {
  float level = 0.0f;
  for (std::size_t i = peak; i <= std::min(peak + 2, frames.size() - 1); ++i)
    keep_larger(level, cymbal_band(frames[i]));
  return level;
}

// How much of its first level (see cymbal_peak_level) a cymbal still sounds with
// kWashFromMs after it is struck, for a swell before then to be its own build: a
// crash's or an open hat's wash is then at 1.1-2.0 times its first frames' level,
// while a closed hat struck with a snare or kick, though it may swell at 40-50 ms
// (a rendered kit's sample does), has fallen to 0.5-0.75.
constexpr float kBuildHold = 0.9f;

// Whether the cymbal peak at `peak`, one the snare-ring reading alone finds (see
// cymbal_peaks_outside_snare_rings), is a swell in the build of the cymbal struck
// before it: within kWashFromMs after the last peak of `whole`, whose cymbal level
// then still holds kBuildHold of its first. A crash builds and swells for its first
// 60-80 ms, and with a snare struck beside it the stroke's own frames are left out of
// the threshold, so a swell just past the re-trigger gap read as a hat of its own: it
// cut the stroke's windows 35 ms on, the kick's tail among them, so the kick and
// crash were written at the swell and the stroke as a snare and a closed hat.
bool swells_in_cymbals_build(std::span<const PercussionFrame> frames,
                             std::span<const OnsetPeak> whole, std::size_t peak,
                             std::uint32_t sample_rate) {
  const std::size_t build = frames_in(kWashFromMs, sample_rate, 2);
  // The cymbal struck last before the peak (`whole` in frame order).
  std::optional<std::size_t> struck;
  for (const OnsetPeak& w : whole)
    if (w.frame < peak) struck = w.frame;
  if (!struck || peak > *struck + build || *struck + build >= frames.size()) return false;
  const PercussionFrame& later = frames[*struck + build];
  return later.presence_mag + later.air_mag >= kBuildHold * cymbal_peak_level(frames, *struck);
}

// How long a large crash's wash may still build after it is struck, ms, and the share
// of its first level (see cymbal_peak_level) its level before a hat-flux maximum must
// still hold for that maximum to be a swell of the build: a large crash's wash climbs
// past kWashFromMs, to 1.15-1.4 times its first level 100-116 ms on, each swell a flux
// rise of 1.25-1.45 times the bed. On the rendered kits every hat found under a wash
// holding its first level comes 139 ms or more after the cymbal (a sixteenth at 107
// BPM), and one struck sooner finds a wash already under its first level (0.98).
constexpr double kCrashBuildMs = 125.0;
constexpr float kWashStillBuilds = 1.1f;

// Whether the hat-flux maximum at `i`, rising to under kWashRise times the wash's
// `bed`, is a swell in the build of the cymbal struck at `struck`, whose level before
// the maximum is `before` (see kCrashBuildMs, kWashStillBuilds).
bool swells_in_the_washs_build(std::span<const PercussionFrame> frames, std::size_t i,
                               std::size_t struck, float before, float bed,
                               std::uint32_t sample_rate) {
  return i <= struck + frames_in(kCrashBuildMs, sample_rate, 2) &&
         before >= kWashStillBuilds * cymbal_peak_level(frames, struck) &&
         frames[i].hat_flux < kWashRise * bed;
}

// Whether any of `peaks` lies within `reach` frames of `frame`.
bool peak_within(std::span<const OnsetPeak> peaks, std::size_t frame, std::size_t reach) {
  return std::ranges::any_of(peaks, [&](const OnsetPeak& p) {
    return (p.frame > frame ? p.frame - frame : frame - p.frame) <= reach;
  });
}

// Whether `i` is a maximum of a band's flux (`flux`), as pick_onset_peaks reads one
// (away from the ends, where the picker reads fewer neighbours).
bool flux_maximum(std::span<const PercussionFrame> frames, std::size_t i,
                  float PercussionFrame::*flux) {
  const auto v = [&](std::size_t k) { return frames[k].*flux; };
  return i >= 2 && i + 2 < frames.size() && v(i) > v(i - 1) && v(i) >= v(i + 1) &&
         v(i) >= v(i - 2) && v(i) >= v(i + 2);
}

// A soft closed hat struck into a crash's wash a few hundred ms on hides in the wash's
// own swings up to the top of the air band (its flux 0.9-1.2 times the wash's, the
// band's top 1.1-1.3), but the crash's highest partials have died by then while the
// stick brings them fresh: the sheen band (see PercussionFrame::sheen_mag) rises
// kSheenRise times its level before, where the wash only decays. Measured on closed
// hats of velocity 60-75 some 300 ms after a crash on a kick: 2.0-4.5 times, where the
// crash's wash with nothing struck stays under 1.5. Read as top_air_rise reads its
// band: the highest of the attack's first kSheenAttackFrames frames over the mean of
// the frames kSheenBedFrom..kSheenBedTo before.
constexpr float kSheenRise = 1.8f;
constexpr std::size_t kSheenAttackFrames = 2;
constexpr std::size_t kSheenBedFrom = 3, kSheenBedTo = 7;
// The least sheen, as a share of the air band's top, of every frame the rise is read
// over: a wash rings on steadily up the spectrum (0.026 or more of its top air in the
// quietest frame of a crash's wash), but a lossy codec starved of bits in a loud
// passage drops the top band for whole stretches (0.01 or less there), and a band
// that near empty lends any trace of a stroke, or of the codec, a rise of tens.
constexpr float kSheenBedShare = 1.0f / 60.0f;

std::optional<float> sheen_rise(std::span<const PercussionFrame> frames, std::size_t n) {
  if (n < kSheenBedTo || n + kSheenAttackFrames >= frames.size()) return std::nullopt;
  float bed = 0.0f, highest = 0.0f;
  for (std::size_t b = kSheenBedFrom; b <= kSheenBedTo; ++b) {
    const PercussionFrame& f = frames[n - b];
    if (!(f.sheen_mag >= kSheenBedShare * f.top_air_mag)) return std::nullopt;
    bed += f.sheen_mag;
  }
  bed /= static_cast<float>(kSheenBedTo - kSheenBedFrom + 1);
  for (std::size_t k = n; k < n + kSheenAttackFrames; ++k)
    keep_larger(highest, frames[k].sheen_mag);
  if (!(bed > kTiny)) return std::nullopt;
  return highest / bed;
}

// Whether the sheen band's rise (see sheen_rise) peaks at `i` and reaches kSheenRise.
bool sheen_rises_at(std::span<const PercussionFrame> frames, std::size_t i) {
  if (i < 2 || i + 2 >= frames.size()) return false;
  const auto r = [&](std::size_t k) { return sheen_rise(frames, k).value_or(0.0f); };
  const float v = r(i);
  return v >= kSheenRise && v >= r(i - 1) && v > r(i + 1) && v >= r(i - 2) && v >= r(i + 2);
}

// The hat-flux maxima that rise out of a cymbal's wash (see kWashRise), away from
// every band's peaks by the cymbals' re-trigger gap, each with its cymbal attack and
// a rising cymbal level; `cymbal` in frame order.
struct WashedHats {
  std::vector<OnsetPeak> peaks;
  std::vector<std::size_t> by_sheen;  // the frames of those the sheen alone found
};

WashedHats hats_under_washes(std::span<const PercussionFrame> frames,
                             std::span<const OnsetPeak> cymbal, std::span<const OnsetPeak> kick,
                             std::span<const OnsetPeak> snare, std::uint32_t sample_rate) {
  WashedHats out;
  std::vector<OnsetPeak>& found = out.peaks;
  const std::size_t n = frames.size();
  if (cymbal.empty()) return out;
  const std::size_t gap = frames_in(kCymbal.gap_ms, sample_rate, 2);
  const std::size_t bed = frames_in(kWashBedMs, sample_rate, 3);
  const std::size_t lag = std::max(frames_in(kWashFromMs, sample_rate, 2), gap);
  std::vector<float> v(n), window;
  for (std::size_t i = 0; i < n; ++i) v[i] = frames[i].hat_flux;
  auto last = cymbal.begin();
  for (std::size_t i = bed + kWashBedLead; i + 2 < n; ++i) {
    while (std::next(last) != cymbal.end() && std::next(last)->frame + gap < i) ++last;
    if (last->frame + lag > i) continue;
    const bool accent = peak_within(kick, last->frame, gap);
    const bool flux_max = flux_maximum(frames, i, &PercussionFrame::hat_flux);
    const bool sheen = accent && sheen_rises_at(frames, i);
    if (!(flux_max || sheen) || !(v[i] >= kCymbal.least) ||
        peak_within(cymbal, i, gap) || peak_within(kick, i, gap) || peak_within(snare, i, gap))
      continue;
    const AttackLevels a = attack_levels(frames, i, cymbal_band);
    if (!(a.before >= kWashHold * cymbal_peak_level(frames, last->frame))) continue;
    window.assign(v.begin() + static_cast<std::ptrdiff_t>(i - kWashBedLead - bed + 1),
                  v.begin() + static_cast<std::ptrdiff_t>(i - kWashBedLead + 1));
    sort_values(window);
    const float threshold = kWashRise * window[window.size() / 2];
    const bool by_flux = flux_max &&
                         rises_out_of_wash(frames, i, window[window.size() / 2], accent) &&
                         !cymbal_level_falls(frames, i);
    if (!(by_flux || sheen) ||
        swells_in_the_washs_build(frames, i, last->frame, a.before, window[window.size() / 2],
                                  sample_rate) ||
        !has_cymbal_attack(frames, i))
      continue;
    // One stroke may lift both, its sheen first: the flux maximum places it as the
    // band's own peaks do, and a sheen within the gap of a hat found is that hat's.
    const OnsetPeak peak{.frame = i, .value = v[i], .strength = peak_strength(v[i], threshold)};
    const bool near_last = !found.empty() && found.back().frame + gap >= i;
    if (near_last && !by_flux) continue;
    const bool after_sheen =
        near_last && !out.by_sheen.empty() && out.by_sheen.back() == found.back().frame;
    if (after_sheen) {
      found.pop_back();
      out.by_sheen.pop_back();
    }
    found.push_back(peak);
    if (!by_flux) out.by_sheen.push_back(i);
  }
  return out;
}

// How long before a hat struck alone (see hats_struck_alone) no band found a peak,
// ms: a stroke's noise in the cymbal band (a tom's stick, a snare's wires, a kick's
// click) swells and dies within it. Read over the cymbals' 34 ms re-trigger gap only,
// a high tom's ring swelling 63 ms after the stroke was written as a hat in the fills
// of a rendered kit.
constexpr double kHatAloneQuietMs = 100.0;

// A hat struck alone out of silence may bring less hat flux than the band's least
// threshold: a kit whose velocity layers put a harder stroke on a darker, quieter
// sample (rendered at velocity 90-95, about half the level of the same kit's hats at
// velocity 70) peaks at 0.009-0.010 of flux. Its cymbal level still rises 11-23 times
// out of the near-silent frames before it; a flux swing in a decay falls or holds
// there, and a stroke's own noise in the cymbal band comes with its band's peak,
// which hats_struck_alone stays clear of. So a maximum from kQuietHatShare of the
// least threshold counts where the level rises kOutOfSilenceRise times.
constexpr float kQuietHatShare = 0.6f;
constexpr float kOutOfSilenceRise = 8.0f;

// A hat struck open out of a quiet band may bring less flux still: an open hat on an
// offbeat whose level climbs over four frames peaks at 0.0035-0.006 of flux on a sound
// font (its closed hats struck with a kick 0.04-0.1) and 0.0022-0.0036 on a
// multi-sampled kit, and its level rises only 2-10 times where the snare's ring leaves
// the band some level. What tells it from a flux swing in a decay is what tells an open
// hat at all: it rings on. Measured over such maxima that no band's peak comes near
// (see hats_struck_alone), rising kOwnAttackRatio times: the open hats of two rendered
// kits' offbeats hold 0.86-1.26 of their first level 60-145 ms on, every other maximum
// (closed hats, a kick's click, a tom's stick, a ride's bell) 0.67 at most. So a
// maximum from kRingingHatShare of the least threshold counts where its level holds
// kRingingHatHold of its first up to the next stroke.
constexpr float kRingingHatShare = 0.2f;
constexpr float kRingingHatHold = 0.8f;

// A soft stick's hat climbs to its flux maximum over three or four frames (about
// 23 ms), so the frames the attack test reads as the level before (two and three before
// the maximum) already hold its rise: a hat struck 150 ms after the last one, its level
// climbing 2.2-2.8 times out of that hat's falling ring, read 1.8-2.0 there and was never
// found. Where the flux climbs at least kSpreadClimbFrames frames in a row, the level
// before is read at the climb's start (the higher of its first frame and the one before,
// as a falling ring may dip there); never further back than kMostClimbFrames.
constexpr std::size_t kSpreadClimbFrames = 3;
constexpr std::size_t kMostClimbFrames = 5;

// The cymbal level before a hat-flux maximum at `i` whose climb is spread (see
// kSpreadClimbFrames), if it is.
std::optional<float> level_before_climb(std::span<const PercussionFrame> frames, std::size_t i) {
  std::size_t start = i;
  while (start > 1 && i - start < kMostClimbFrames &&
         frames[start - 1].hat_flux < frames[start].hat_flux)
    --start;
  if (i - start < kSpreadClimbFrames) return std::nullopt;
  const auto level = [&](std::size_t k) { return cymbal_band(frames[k]); };
  return std::max(level(start), level(start - 1));
}

// Whether any of `peaks` lies in frames from..=to.
bool peak_between(std::span<const OnsetPeak> peaks, std::size_t from, std::size_t to) {
  return std::ranges::any_of(peaks,
                             [&](const OnsetPeak& p) { return p.frame >= from && p.frame <= to; });
}

bool quiet_hats_own_spill(std::span<const PercussionFrame> frames, const OnsetPeak& peak,
                          std::span<const OnsetPeak> cymbal, std::uint32_t sample_rate) {
  const std::size_t gap = frames_in(kCymbal.gap_ms, sample_rate, 2);
  const std::size_t to = std::min(frames.size(), peak.frame + gap + 1);
  if (peak_between(cymbal, peak.frame > 2 ? peak.frame - 2 : 0, to)) return false;
  float hat = 0.0f;
  for (std::size_t i = peak.frame; i < to; ++i) keep_larger(hat, frames[i].hat_flux);
  if (!(hat >= kQuietHatShare * kCymbal.least && peak.value < kQuietHatSnareSpill * hat))
    return false;
  const PercussionFrame s = onset_summary(frames, peak.frame);
  return s.upper_mid_rise < kQuietHatWiresOverCymbal * (s.presence_rise + s.air_rise);
}

// The first frame after `from` that holds a peak of any of `bands`; the last frame
// where none does.
std::size_t next_peak_after(std::span<const PercussionFrame> frames, std::size_t from,
                            std::initializer_list<std::span<const OnsetPeak>> bands) {
  std::size_t next = frames.size() - 1;
  for (std::span<const OnsetPeak> peaks : bands)
    for (const OnsetPeak& p : peaks)
      if (p.frame > from) next = std::min(next, p.frame);
  return next;
}

// Whether the cymbal struck at `i` rings on as an open hat (see kRingingHatHold), read
// up to the frame before the next peak of any band after the cymbals' re-trigger `gap`.
bool rings_on_open(std::span<const PercussionFrame> frames, std::size_t i, std::size_t gap,
                   std::initializer_list<std::span<const OnsetPeak>> bands,
                   std::uint32_t sample_rate) {
  const std::size_t next = next_peak_after(frames, i + gap, bands);
  return sustain_ratio(frames, i, 60.0, 145.0, sample_rate, next - 1).second >= kRingingHatHold;
}

// A quiet closed hat struck into a kit's long room tail, a sixteenth after a loud hat
// and snare: the tail still fills the cymbal band, so the hat's click lifts the
// band's log flux only to 0.009-0.0097 (under the least threshold) and its level climbs
// over four frames out of the tail's last falling frames. What tells the click from a
// kick's beater, a tom's stick or a ride's ping read there is where its sound lives:
// at its loudest frame it puts as large a share of the cymbal level into the air band
// and into the air band's top as the take's own cymbal strokes do (the tail is darker,
// the air absorbing its highs first). Measured over such maxima on the rendered kits:
// these hats 1.03-1.06 (air) and 1.04-1.22 (top) of the take's median, every kick,
// tom, ride or crash stroke under 1.0 in one share or both.
constexpr float kTakesHatShape = 1.0f;
// The rise out of the tail such a click needs: a tail only decays, and a ring read
// again where its spectrum shifts stays darker than the take's hats (which the shape
// tells), so a plain new stroke suffices. Measured there, the click's level climbs
// 1.6-2.9 times over the tail's floor across the sixteen grid phases, a
// shaped-as-hats maximum where nothing was struck 1.31 at most.
constexpr float kHatOverTailRise = 1.5f;

// The shares of the cymbal level (presence and air) that the air band and the air
// band's top bring.
struct CymbalShape {
  float air = 0.0f;
  float top_air = 0.0f;
};

// The shape of the loudest cymbal-level frame of a stroke whose onset is `i` (it and
// the three frames after, as attack_levels reads its highest).
CymbalShape stroke_shape(std::span<const PercussionFrame> frames, std::size_t i) {
  const auto level = [&](std::size_t k) { return cymbal_band(frames[k]); };
  std::size_t loudest = i;
  for (std::size_t k = i; k <= std::min(i + 3, frames.size() - 1); ++k)
    if (level(k) > level(loudest)) loudest = k;
  const float all = level(loudest);
  if (!(all > 0.0f)) return {};
  return {.air = frames[loudest].air_mag / all, .top_air = frames[loudest].top_air_mag / all};
}

// The median shape of the take's cymbal peaks struck with no kick or snare peak.
CymbalShape takes_cymbal_shape(std::span<const PercussionFrame> frames,
                               std::span<const OnsetPeak> cymbal, std::span<const OnsetPeak> kick,
                               std::span<const OnsetPeak> snare) {
  std::vector<float> air, top_air;
  for (const OnsetPeak& p : cymbal) {
    if (peak_between(kick, p.frame, p.frame) || peak_between(snare, p.frame, p.frame)) continue;
    const CymbalShape shape = stroke_shape(frames, p.frame);
    air.push_back(shape.air);
    top_air.push_back(shape.top_air);
  }
  if (air.empty()) return {};
  sort_values(air);
  sort_values(top_air);
  return {.air = air[air.size() / 2], .top_air = top_air[top_air.size() / 2]};
}

// The cymbal level before a maximum at `i` struck into a ring still falling through
// the three frames before it: the lowest of them, where the ring has fallen to.
std::optional<float> falling_ring_floor(std::span<const PercussionFrame> frames, std::size_t i) {
  const auto level = [&](std::size_t k) { return cymbal_band(frames[k]); };
  if (i < 3 || !(level(i - 3) >= level(i - 2) && level(i - 2) >= level(i - 1))) return std::nullopt;
  return level(i - 1);
}

// Whether the maximum at `i` is a quiet hat's click over a room tail (see
// kTakesHatShape): flux from kQuietHatShare of the least threshold, its level rising
// kHatOverTailRise times out of the tail (read at its floor where it falls), and its
// shape as bright as the take's cymbal strokes (`takes`).
bool hat_click_over_tail(std::span<const PercussionFrame> frames, std::size_t i,
                         const AttackLevels& a, const CymbalShape& takes) {
  if (!(frames[i].hat_flux >= kQuietHatShare * kCymbal.least) || !(takes.air > 0.0f)) return false;
  const float before = falling_ring_floor(frames, i).value_or(a.before);
  const CymbalShape shape = stroke_shape(frames, i);
  return a.highest >= kHatOverTailRise * std::min(before, a.before) &&
         shape.air >= kTakesHatShape * takes.air && shape.top_air >= kTakesHatShape * takes.top_air;
}

// The hats struck alone whose flux the cymbal band's thresholds miss: hat-flux maxima
// of at least the band's least value (out of silence, kQuietHatShare of it) with no peak of any
// band (`cymbal` holds every cymbal peak found) from kHatAloneQuietMs before them to the cymbals'
// re-trigger gap after, each with its cymbal attack and a cymbal level rising kOwnAttackRatio times
// the level before its onset window (see attack_levels); from kRingingHatShare of the least
// threshold where it rings on open (see kRingingHatHold).
//
// An open hat whose sound builds over its first 20 ms spreads its attack over four
// frames, so its flux at each (0.012-0.015 on a rendered kit, against its closed
// hats' 0.23) stays under the local threshold, which the flux of its own sustain
// lifts: every open hat on the offbeats of a four-on-the-floor groove was missed.
// Its level still rises 3-4 times out of the quiet before it; where nothing was
// struck shortly before, no ring's swell does that.
std::vector<OnsetPeak> hats_struck_alone(std::span<const PercussionFrame> frames,
                                         std::span<const OnsetPeak> cymbal,
                                         std::span<const OnsetPeak> kick,
                                         std::span<const OnsetPeak> snare,
                                         std::uint32_t sample_rate) {
  std::vector<OnsetPeak> found;
  const std::size_t n = frames.size();
  const std::size_t gap = frames_in(kCymbal.gap_ms, sample_rate, 2);
  const std::size_t quiet = frames_in(kHatAloneQuietMs, sample_rate, gap);
  const auto v = [&](std::size_t i) { return frames[i].hat_flux; };
  const CymbalShape takes = takes_cymbal_shape(frames, cymbal, kick, snare);
  for (std::size_t i = 2; i + 2 < n; ++i) {
    if (!flux_maximum(frames, i, &PercussionFrame::hat_flux) ||
        !(v(i) >= kRingingHatShare * kCymbal.least))
      continue;
    const std::size_t from = i > quiet ? i - quiet : 0;
    if (peak_between(cymbal, from, i + gap) || peak_between(kick, from, i + gap) ||
        peak_between(snare, from, i + gap) || !has_cymbal_attack(frames, i))
      continue;
    AttackLevels a = attack_levels(frames, i, cymbal_band);
    if (const std::optional<float> climb = level_before_climb(frames, i))
      a.before = std::min(a.before, *climb);
    if (hat_click_over_tail(frames, i, a, takes)) {
      found.push_back({.frame = i, .value = v(i), .strength = peak_strength(v(i), kCymbal.least)});
      continue;
    }
    if (!(a.highest >= kOwnAttackRatio * a.before)) continue;
    const bool out_of_silence =
        v(i) >= kQuietHatShare * kCymbal.least && a.highest >= kOutOfSilenceRise * a.before;
    if (!(v(i) >= kCymbal.least || out_of_silence ||
          rings_on_open(frames, i, gap, {cymbal, kick, snare}, sample_rate)))
      continue;
    found.push_back({.frame = i, .value = v(i), .strength = peak_strength(v(i), kCymbal.least)});
  }
  return found;
}

// A quiet hat struck with a kick out of silence: the kick's click stands in the
// cymbal band too, so the cymbal level's rise alone does not tell it from the kick
// (a sound font's lone kick lifts hat flux to 0.008-0.009 out of a quiet band, a
// rendered kit's hat with a kick 0.0065-0.010). But a beater's click on a head stays
// in the presence band, while a stick on a hat's metal rings on into the air band.
// Measured on the rendered kits over such maxima that rise out of silence: hats with a
// kick bring the air band 0.44-0.49 of their cymbal attack, lone kicks 0.02-0.09 and a
// tom's stick (its head filling the kick band) 0.12-0.24.
constexpr float kHatAirShare = 0.35f;

// The share of the cymbal attack over a peak's onset window (as has_cymbal_attack
// reads it) that the air band brings.
float air_attack_share(std::span<const PercussionFrame> frames, std::size_t peak) {
  const float air =
      onset_window_sum(frames, peak, [](const PercussionFrame& f) { return f.air_rise; });
  const float all = onset_window_sum(
      frames, peak, [](const PercussionFrame& f) { return f.presence_rise + f.air_rise; });
  return all > 0.0f ? air / all : 0.0f;
}

// The hats struck with a kick out of silence whose flux the cymbal band's thresholds
// miss: a hat-flux maximum of at least kQuietHatShare of the band's least value from a
// frame before a kick peak to kKickSpillFrames after it, with no cymbal peak within the
// cymbals' re-trigger gap, its cymbal level rising kOutOfSilenceRise times and the air
// band bringing kHatAirShare of its attack; `cymbal` in frame order.
std::vector<OnsetPeak> hats_on_kicks_out_of_silence(std::span<const PercussionFrame> frames,
                                                    std::span<const OnsetPeak> cymbal,
                                                    std::span<const OnsetPeak> kick,
                                                    std::uint32_t sample_rate) {
  std::vector<OnsetPeak> found;
  const std::size_t gap = frames_in(kCymbal.gap_ms, sample_rate, 2);
  for (const OnsetPeak& k : kick) {
    for (std::size_t i = k.frame == 0 ? 0 : k.frame - 1; i <= k.frame + kKickSpillFrames; ++i) {
      if (!flux_maximum(frames, i, &PercussionFrame::hat_flux) ||
          !(frames[i].hat_flux >= kQuietHatShare * kCymbal.least) || peak_within(cymbal, i, gap) ||
          !has_cymbal_attack(frames, i) || !(air_attack_share(frames, i) >= kHatAirShare))
        continue;
      const AttackLevels a = attack_levels(frames, i, cymbal_band);
      if (!(a.highest >= kOutOfSilenceRise * a.before)) continue;
      found.push_back({.frame = i,
                       .value = frames[i].hat_flux,
                       .strength = peak_strength(frames[i].hat_flux, kCymbal.least)});
      break;
    }
  }
  return found;
}

// A ride or crash struck with a kick into the ring of the cymbal before: the kick's
// beater lifts the cymbal bands as well, and the old wash fills them, so the new
// stroke's flux stays under the local threshold and its level does not rise out of
// silence (see hats_on_kicks_out_of_silence). What tells it from the kick's own spill
// is that a cymbal rings on, and rings in the air band: a beater's click (and a snare's
// or a kick's ring) dies within tens of ms and stays in the presence band. Measured on
// the rendered tuning kits over hat-flux maxima at a kick with no cymbal peak near,
// rising kOwnAttackRatio times: rides and crashes with a kick hold 0.37-1.9 of their
// first level 60-145 ms on and bring the air band 0.15-0.62 of their attack; kicks
// struck without a cymbal hold 0.02-0.18 (doubles), and those holding 0.2 or more (a
// kick's or snare's ring in a metal groove) bring the air band 0.03 at most.
constexpr float kCymbalOnKickHold = 0.3f;
constexpr float kCymbalOnKickAirShare = 0.1f;

// The rides and crashes struck with a kick whose flux the cymbal band's thresholds
// miss: a hat-flux maximum of at least kQuietHatShare of the band's least value from a
// frame before a kick peak to the kick peak (the kick-band peak comes with the stroke's
// onset or after it; a maximum later still is a crash's wash building after a fill's
// last stroke, and read as this stroke's it turned the kick into a snare), with no
// cymbal peak within the cymbals' re-trigger gap, its cymbal level rising
// kOwnAttackRatio times, the air band bringing kCymbalOnKickAirShare of its attack and
// its level holding kCymbalOnKickHold of its first 60-145 ms on, read up to the next
// peak of any band; `cymbal` in frame order.
std::vector<OnsetPeak> cymbals_ringing_on_kicks(std::span<const PercussionFrame> frames,
                                                std::span<const OnsetPeak> cymbal,
                                                std::span<const OnsetPeak> kick,
                                                std::span<const OnsetPeak> snare,
                                                std::uint32_t sample_rate) {
  std::vector<OnsetPeak> found;
  const std::size_t gap = frames_in(kCymbal.gap_ms, sample_rate, 2);
  for (const OnsetPeak& k : kick) {
    for (std::size_t i = k.frame == 0 ? 0 : k.frame - 1; i <= k.frame && i + 1 < frames.size();
         ++i) {
      if (!flux_maximum(frames, i, &PercussionFrame::hat_flux) ||
          !(frames[i].hat_flux >= kQuietHatShare * kCymbal.least) || peak_within(cymbal, i, gap) ||
          !has_cymbal_attack(frames, i) || !(air_attack_share(frames, i) >= kCymbalOnKickAirShare))
        continue;
      const AttackLevels a = attack_levels(frames, i, cymbal_band);
      const std::size_t next = next_peak_after(frames, i + gap, {cymbal, kick, snare});
      if (!(a.highest >= kOwnAttackRatio * a.before) ||
          !(sustain_ratio(frames, i, 60.0, 145.0, sample_rate, next - 1).second >=
            kCymbalOnKickHold))
        continue;
      found.push_back({.frame = i,
                       .value = frames[i].hat_flux,
                       .strength = peak_strength(frames[i].hat_flux, kCymbal.least)});
      break;
    }
  }
  return found;
}

// Adds to `cymbal` (kept in frame order) the cymbals struck with a kick that its
// thresholds miss: quiet hats out of silence, then rides and crashes ringing on.
void add_cymbals_on_kicks(std::span<const PercussionFrame> frames, std::span<const OnsetPeak> kick,
                          std::span<const OnsetPeak> snare, std::uint32_t sample_rate,
                          std::vector<OnsetPeak>& cymbal) {
  const std::vector<OnsetPeak> on_kicks =
      hats_on_kicks_out_of_silence(frames, cymbal, kick, sample_rate);
  cymbal.insert(cymbal.end(), on_kicks.begin(), on_kicks.end());
  std::ranges::sort(cymbal, {}, &OnsetPeak::frame);
  const std::vector<OnsetPeak> ringing =
      cymbals_ringing_on_kicks(frames, cymbal, kick, snare, sample_rate);
  cymbal.insert(cymbal.end(), ringing.begin(), ringing.end());
  std::ranges::sort(cymbal, {}, &OnsetPeak::frame);
}

// An open hat's wash beats: on a kit whose open hat rings a full second, its level
// dips some 6 dB by 90 ms after the stroke and swells back some 3 dB at 120-150 ms,
// a slow climb the hat flux reads as a maximum of its own. Taken for a closed hat, it
// cut the open hat's windows there, and the open hat was read closed too. What tells
// the swell from a hat struck into the ring is the stick: its tick brings the highest
// partials fresh, the sheen band (see PercussionFrame::sheen_mag) jumping within a
// hop, where the swell lifts it hop by hop. Measured on the rendered tuning kits over
// cymbal maxima that no kick or snare peak comes near, under the first level of the
// cymbal struck alone before them with its own attack and ringing on: the swells'
// steepest climb from one hop to the next over the attack is 1.26-1.30 times in every
// grid phase and delay, the closed hats' 1.54 or more (a funk hat closing an open
// hat, its tick soft under the ring), 1.67 or more where the ring also held. Only a
// stroke struck alone is read so: a crash on a kick keeps its sheen loud for hundreds
// of ms, and a hat struck into it 240 ms on climbed as slowly in some grid phases.
// Nor is a maximum within the wash's build (see kWashFromMs): a metal groove's kick
// struck 75-87 ms after a cymbal, its own band's peak missed, lifts the cymbal band
// no more than a swell; the swells come 122-134 ms on.
constexpr float kStickSheenStep = 1.4f;
// ... and the wash rings on past the swell: kSwellRingFromMs..kSwellRingToMs after it
// the cymbal level holds kSwellRingHold of the swell's (the swells 0.65-0.73), where a
// closed hat struck into the open ring chokes it (0.02-0.36 on the kits that choke).
// Closed hats whose tick climbs less than twice in a hop leave the ring at up to
// 0.60 of their level, so a soft hat is kept by each test with room of its own, not
// by the other's alone.
constexpr double kSwellRingFromMs = 52.0, kSwellRingToMs = 64.0;
constexpr float kSwellRingHold = 0.62f;

// Whether the cymbal peak `cymbal[k]` (`cymbal` in frame order) is the wash of the
// cymbal struck at the peak before it swelling back, not a stroke of its own (see
// kStickSheenStep, kSwellRingHold).
bool swells_in_the_strokes_wash(std::span<const PercussionFrame> frames,
                                std::span<const OnsetPeak> cymbal, std::span<const OnsetPeak> kick,
                                std::span<const OnsetPeak> snare, std::size_t k,
                                std::uint32_t sample_rate) {
  if (k == 0) return false;
  const std::size_t i = cymbal[k].frame, struck = cymbal[k - 1].frame;
  const std::size_t gap = frames_in(kCymbal.gap_ms, sample_rate, 2);
  const std::size_t to = i + frames_in(kSwellRingToMs, sample_rate, 3);
  if (i < struck + frames_in(kWashFromMs, sample_rate, 2) || i < 3 || to >= frames.size() ||
      peak_within(kick, i, gap) || peak_within(snare, i, gap) || peak_within(kick, struck, gap) ||
      peak_within(snare, struck, gap) || !has_own_attack(frames, struck, cymbal_band))
    return false;
  const float level = cymbal_peak_level(frames, i);
  if (!(level < cymbal_peak_level(frames, struck))) return false;
  float steepest = 0.0f;
  for (std::size_t f = i - 2; f <= i + 1; ++f) {
    // A band near empty (a lossy codec's starved top) tells nothing of a stick.
    if (!(frames[f - 1].sheen_mag >= kSheenBedShare * frames[f - 1].top_air_mag) ||
        !(frames[f - 1].sheen_mag > kTiny))
      return false;
    keep_larger(steepest, frames[f].sheen_mag / frames[f - 1].sheen_mag);
  }
  if (!(steepest < kStickSheenStep)) return false;
  const std::size_t from = i + frames_in(kSwellRingFromMs, sample_rate, 2);
  float ring = 0.0f;
  for (std::size_t f = from; f <= to; ++f) ring += cymbal_band(frames[f]);
  ring /= static_cast<float>(to - from + 1);
  return ring >= kSwellRingHold * level;
}

// The cymbal peaks without the swells of a stroke's wash (see swells_in_the_strokes_wash).
void drop_swells_of_washes(std::span<const PercussionFrame> frames, std::span<const OnsetPeak> kick,
                           std::span<const OnsetPeak> snare, std::uint32_t sample_rate,
                           std::vector<OnsetPeak>& cymbal) {
  std::vector<bool> swell(cymbal.size());
  for (std::size_t k = 0; k < cymbal.size(); ++k)
    swell[k] = swells_in_the_strokes_wash(frames, cymbal, kick, snare, k, sample_rate);
  std::size_t k = 0;
  std::erase_if(cymbal, [&](const OnsetPeak&) { return swell[k++]; });
}

// The band a repeated kick's ring is predicted in, Hz: from the low-mid band's
// lower edge (below it the kick's body fills the frame) to where a hat's wash
// starts to grow. Measured on isolated strokes of the Power kit: a closed hat at
// velocity 60 puts about 1/15 of a velocity-30 ghost snare's energy into
// 156-625 Hz, and the kick's ring 150 ms after the stroke holds about as much as
// the ghost brings.
constexpr float kRingFromHz = 156.0f;
constexpr float kRingToHz = 625.0f;
// The deep band's lower edge, Hz: the bins from it to kRingFromHz are predicted too,
// to tell a kick struck into the ring (it adds most there) from a ghost snare (it
// adds almost nothing there).
constexpr float kKickBandFromHz = 35.0f;
// How long after a stroke its ring is predicted, ms: three 16th notes at 96 BPM,
// over which the Power kick's ring and a loud snare's tail still fill the band.
constexpr double kRingSpanMs = 450.0;
// A cymbal alone this long after a kick is read for a snare inside its ring, ms:
// from past the frames that hold the kick's attack to two 16th notes at 100 BPM
// (the ghost snares come one 16th note after the kick).
constexpr double kRingLagFromMs = 40.0;
constexpr double kRingLagToMs = 300.0;
// How much a stroke must bring above what the strokes before and the hat itself
// predict, summed over the band's bins and divided by the predicted sum, to be a
// snare of its own. Measured at the played times on the Power funk grooves: lone
// hats one 16th note after a kick 0.16 at most, missed ghost snares (velocity
// 28-40) 0.31 or more where no loud snare rang into that kick; 0.22 is the
// geometric mean. (A ghost in a loud snare's tail reads 0.02-0.5: the snare's
// tail is learnt from snares that have the groove's ghosts at that distance.)
constexpr float kRingExcess = 0.22f;
// The fewest strokes of a kind whose median is taken as that kind's ring.
constexpr std::size_t kLeastRingStrokes = 3;
// Where within its hop a stroke is placed, in samples: the steps tried and how far.
constexpr std::int64_t kPlaceStep = 32;
constexpr std::int64_t kPlaceReach = static_cast<std::int64_t>(kPercussionHop);
// How often the kick's and the snare's rings are refitted, each against the
// other's latest (the first fit takes plain medians).
constexpr int kRingPasses = 2;

// The upper median of each column of `rows` (each row holds at least out.size()
// values) into `out`.
template <class Rows>
void column_medians(const Rows& rows, std::span<float> out) {
  std::vector<float> column(rows.size());
  for (std::size_t k = 0; k < out.size(); ++k) {
    for (std::size_t r = 0; r < rows.size(); ++r) column[r] = rows[r][k];
    sort_values(column);
    out[k] = column[column.size() / 2];
  }
}

// The bins kKickBandFromHz..kRingToHz of the frames a ring is read in, each frame's
// spectrum computed when it is first read.
class RingBins {
 public:
  RingBins(std::span<const float> samples, std::size_t frames, std::uint32_t sample_rate)
      : samples_(samples), frames_(frames) {
    const float bw = static_cast<float>(sample_rate) / static_cast<float>(kPercussionFftSize);
    lo_ = std::max<std::size_t>(base::saturating_round<std::size_t>(kKickBandFromHz / bw), 1);
    ring_lo_ = std::max(base::saturating_round<std::size_t>(kRingFromHz / bw), lo_) - lo_;
    hi_ = std::min(base::saturating_round<std::size_t>(kRingToHz / bw), kPercussionBins - 1);
    width_ = hi_ < lo_ ? 0 : hi_ - lo_ + 1;
    re_.resize(kPercussionFftSize);
    im_.resize(kPercussionFftSize);
    m_.resize(kPercussionBins);
    bins_.resize(frames_ * width_);
    done_.assign(frames_, false);
  }
  // The bins' count (0: the band lies above the spectrum), and the first bin from
  // kRingFromHz among them.
  std::size_t width() const { return width_; }
  std::size_t ring_lo() const { return ring_lo_; }

  std::span<const float> frame(std::size_t i) {
    if (!done_[i]) {
      frame_spectrum(plan_, samples_.subspan(i * kPercussionHop, kPercussionFrameSize), re_, im_,
                     m_);
      std::copy(m_.begin() + static_cast<std::ptrdiff_t>(lo_),
                m_.begin() + static_cast<std::ptrdiff_t>(hi_ + 1),
                bins_.begin() + static_cast<std::ptrdiff_t>(i * width_));
      done_[i] = true;
    }
    return std::span<const float>(bins_).subspan(i * width_, width_);
  }
  // The bins at sample `s` (a frame starting there), read between the two frames
  // around it; nothing outside the frames.
  void at(std::int64_t s, std::span<float> out) {
    std::fill(out.begin(), out.end(), 0.0f);
    if (s < 0) return;
    const std::size_t i = static_cast<std::size_t>(s / kHop);
    if (i + 1 >= frames_) return;
    const float w =
        static_cast<float>(s - static_cast<std::int64_t>(i) * kHop) / static_cast<float>(kHop);
    const std::span<const float> a = frame(i), b = frame(i + 1);
    for (std::size_t k = 0; k < width_; ++k) out[k] = (1.0f - w) * a[k] + w * b[k];
  }
  // The level of the bins from kRingFromHz in frame `i`.
  float level(std::size_t i) {
    float sum = 0.0f;
    for (float v : frame(i).subspan(ring_lo_)) sum += v * v;
    return std::sqrt(sum);
  }

  static constexpr std::int64_t kHop = static_cast<std::int64_t>(kPercussionHop);

 private:
  std::span<const float> samples_;
  std::size_t frames_;
  std::size_t lo_ = 0, ring_lo_ = 0, hi_ = 0, width_ = 0;
  PercussionFft plan_;
  std::vector<float> re_, im_, m_, bins_;
  std::vector<bool> done_;
};

// The kinds of stroke whose rings are predicted.
enum class RingKind : std::uint8_t { kick, snare };
constexpr std::size_t kRingKinds = 2;
std::size_t kind_index(RingKind kind) {
  return static_cast<std::size_t>(kind);
}

// A kick or snare stroke: where its frame starts (samples) and its level (the kick
// band's for kicks, the ring band's for snares).
struct RingStroke {
  std::int64_t at;
  float level;
  RingKind kind;
};

// A frame this close to a stroke's start holds its attack (samples).
constexpr std::int64_t kRingAttack =
    static_cast<std::int64_t>(kPercussionFrameSize + kPercussionHop);
// The level course a stroke is placed by, in hops from its frame: two before to 13
// after; and how many rounds of placing.
constexpr int kCourseFrom = -2, kCourseTo = 13;
constexpr std::size_t kCourseLength = kCourseTo - kCourseFrom + 1;
constexpr int kPlaceRounds = 3;
// A stroke's level is its largest over the frames two before to three after its peak.
constexpr std::size_t kStrokeLevelBefore = 2, kStrokeLevelAfter = 3;
// The frames of a peak read for a snare in a ring: N-1 ..= N+2.
constexpr int kReadFirst = -1, kReadLast = 2;
constexpr std::size_t kReadFrames = kReadLast - kReadFirst + 1;
// The frames before a peak its ring's gain is read over (see ring_gain): N-6 ..= N-4,
// whose samples end where frame N's begin.
constexpr int kGainFirst = -6, kGainLast = -4;

// The kicks' and snares' rings of one file and what they predict (see
// snares_in_kick_rings).
class KickRingReader {
 public:
  KickRingReader(std::span<const float> samples, std::span<const PercussionFrame> frames,
                 std::size_t n, std::uint32_t sample_rate)
      : frames_(frames),
        n_(n),
        bins_(samples, n, sample_rate),
        span_(std::llround(kRingSpanMs / 1000.0 * static_cast<double>(sample_rate))) {
    kick_course_.resize(n);
    for (std::size_t i = 0; i < n; ++i) kick_course_[i] = kick_level(frames[i]);
  }
  std::size_t width() const { return bins_.width(); }

  void add_strokes(std::span<const std::size_t> peaks, RingKind kind);
  void place_strokes();
  void prepare_rings();
  bool hat_shares(std::span<const std::size_t> cymbal);
  bool holds_snare(std::size_t frame);

 private:
  std::array<float, 2> ring_gain(std::size_t frame);
  float course_level(RingKind kind, std::size_t i) {
    return kind == RingKind::kick ? kick_course_[i] : bins_.level(i);
  }
  float course_at(RingKind kind, std::int64_t s);
  std::array<float, kCourseLength> course(RingKind kind, std::int64_t at);
  std::size_t first_after(std::int64_t s) const {
    return static_cast<std::size_t>(std::ranges::upper_bound(strokes_, s, {}, &RingStroke::at) -
                                    strokes_.begin());
  }
  bool holds_other_attack(std::size_t i, std::int64_t s) const;
  void predicted(int pass, std::size_t kind, std::int64_t s, std::size_t skip,
                 std::span<float> out);
  std::span<const float> ring_at(int pass, RingKind kind, std::int64_t d);
  void ring_before(std::size_t i, std::span<float> out) {
    // A kind after both stroke kinds: every stroke predicts from its last rings.
    predicted(kRingPasses, kRingKinds, static_cast<std::int64_t>(i) * RingBins::kHop, SIZE_MAX,
              out);
  }
  float cymbal_level(std::size_t i) const { return frames_[i].presence_mag + frames_[i].air_mag; }

  std::span<const PercussionFrame> frames_;
  std::size_t n_;
  RingBins bins_;
  std::int64_t span_;
  std::vector<float> kick_course_;
  std::vector<RingStroke> strokes_;
  std::array<std::size_t, kRingKinds> counts_{};
  std::size_t distances_ = 0;
  std::vector<std::vector<float>> ring_;
  std::vector<std::vector<char>> known_;
  std::array<std::vector<float>, kReadFrames> share_;
};

void KickRingReader::add_strokes(std::span<const std::size_t> peaks, RingKind kind) {
  for (const std::size_t frame : peaks) {
    if (frame >= n_) continue;
    float level = 0.0f;
    for (std::size_t i = frame >= kStrokeLevelBefore ? frame - kStrokeLevelBefore : 0;
         i <= std::min(frame + kStrokeLevelAfter, n_ - 1); ++i)
      level = std::max(level, course_level(kind, i));
    if (level > kTiny)
      strokes_.push_back({static_cast<std::int64_t>(frame) * RingBins::kHop, level, kind});
  }
}

float KickRingReader::course_at(RingKind kind, std::int64_t s) {
  if (s < 0) return 0.0f;
  const std::size_t i = static_cast<std::size_t>(s / RingBins::kHop);
  if (i + 1 >= n_) return 0.0f;
  const float w = static_cast<float>(s - static_cast<std::int64_t>(i) * RingBins::kHop) /
                  static_cast<float>(RingBins::kHop);
  return (1.0f - w) * course_level(kind, i) + w * course_level(kind, i + 1);
}

// A stroke's level course (see kCourseFrom), divided by its largest value.
std::array<float, kCourseLength> KickRingReader::course(RingKind kind, std::int64_t at) {
  std::array<float, kCourseLength> c{};
  float top = kTiny;
  for (std::size_t l = 0; l < kCourseLength; ++l) {
    c[l] = course_at(kind, at + (kCourseFrom + static_cast<int>(l)) * RingBins::kHop);
    top = std::max(top, c[l]);
  }
  for (float& v : c) v /= top;
  return c;
}

// Each stroke placed within its hop, in kPlaceStep steps, where its level course
// comes nearest the median course of its kind; kPlaceRounds rounds.
void KickRingReader::place_strokes() {
  std::ranges::sort(strokes_, {}, &RingStroke::at);
  std::vector<std::int64_t> start(strokes_.size());
  for (std::size_t i = 0; i < strokes_.size(); ++i) start[i] = strokes_[i].at;
  for (int round = 0; round < kPlaceRounds; ++round) {
    for (const RingKind kind : {RingKind::kick, RingKind::snare}) {
      std::vector<std::array<float, kCourseLength>> courses;
      for (const RingStroke& s : strokes_)
        if (s.kind == kind) courses.push_back(course(kind, s.at));
      if (courses.size() < kLeastRingStrokes) continue;
      std::array<float, kCourseLength> median{};
      column_medians(courses, median);
      for (std::size_t i = 0; i < strokes_.size(); ++i) {
        if (strokes_[i].kind != kind) continue;
        float best = INFINITY;
        for (std::int64_t q = -kPlaceReach; q <= kPlaceReach; q += kPlaceStep) {
          const auto c = course(kind, start[i] + q);
          float e = 0.0f;
          for (std::size_t l = 0; l < kCourseLength; ++l)
            e += (c[l] - median[l]) * (c[l] - median[l]);
          if (e < best) {
            best = e;
            strokes_[i].at = start[i] + q;
          }
        }
      }
    }
  }
  std::ranges::sort(strokes_, {}, &RingStroke::at);
}

// The ring tables by pass, kind and distance (a multiple of kPlaceStep), empty.
void KickRingReader::prepare_rings() {
  for (const RingStroke& s : strokes_) ++counts_[kind_index(s.kind)];
  distances_ = static_cast<std::size_t>(span_ / kPlaceStep) + 1;
  ring_.resize(kRingPasses + 1);
  known_.resize(kRingPasses + 1);
  for (auto& v : ring_) v.assign(kRingKinds * distances_ * width(), 0.0f);
  for (auto& v : known_) v.assign(kRingKinds * distances_, 0);
}

bool KickRingReader::holds_other_attack(std::size_t i, std::int64_t s) const {
  for (std::size_t j = first_after(s - kRingAttack);
       j < strokes_.size() && strokes_[j].at - s < kRingAttack; ++j)
    if (j != i) return true;
  return false;
}

// What the strokes other than `skip` predict at sample `s`: a stroke of a kind
// before `kind` from the rings of `pass`, the others from those of the pass before
// (the kinds are refitted in turn, each against the other's latest rings). A kind
// with fewer than kLeastRingStrokes strokes predicts nothing: one stroke would set
// its ring.
void KickRingReader::predicted(int pass, std::size_t kind, std::int64_t s, std::size_t skip,
                               std::span<float> out) {
  std::fill(out.begin(), out.end(), 0.0f);
  for (std::size_t j = first_after(s - span_);
       j < strokes_.size() && strokes_[j].at <= s - kRingAttack; ++j) {
    const std::int64_t d = s - strokes_[j].at;
    if (j == skip || counts_[kind_index(strokes_[j].kind)] < kLeastRingStrokes) continue;
    const int from = kind_index(strokes_[j].kind) < kind ? pass : pass - 1;
    const std::span<const float> r = ring_at(from, strokes_[j].kind, d);
    for (std::size_t k = 0; k < width(); ++k) out[k] += strokes_[j].level * r[k];
  }
}

// The ring of `kind` at distance `d`: per bin, the median over the strokes of that
// kind whose frame there holds no other stroke's attack, each with what the other
// strokes predict taken off (from the second pass on) and divided by its level.
std::span<const float> KickRingReader::ring_at(int pass, RingKind kind, std::int64_t d) {
  const std::size_t key = kind_index(kind) * distances_ + static_cast<std::size_t>(d / kPlaceStep);
  std::vector<float>& table = ring_[static_cast<std::size_t>(pass)];
  const std::size_t w = width();
  if (!known_[static_cast<std::size_t>(pass)][key]) {
    known_[static_cast<std::size_t>(pass)][key] = 1;
    std::vector<std::vector<float>> kept;
    for (std::size_t i = 0; i < strokes_.size(); ++i) {
      if (strokes_[i].kind != kind) continue;
      const std::int64_t s = strokes_[i].at + d;
      if (holds_other_attack(i, s)) continue;
      std::vector<float> r(w);
      bins_.at(s, r);
      if (pass > 0) {
        std::vector<float> o(w);
        predicted(pass, kind_index(kind), s, i, o);
        for (std::size_t k = 0; k < w; ++k) r[k] = std::max(0.0f, r[k] - o[k]);
      }
      for (float& v : r) v /= strokes_[i].level;
      kept.push_back(std::move(r));
    }
    if (!kept.empty()) column_medians(kept, std::span<float>(table).subspan(key * w, w));
  }
  return std::span<const float>(table).subspan(key * w, w);
}

// The hat's share per unit of cymbal level, for the frames N-1 ..= N+2 of a cymbal
// candidate: per bin, the median over the `cymbal` candidates of what is left above
// the rings' prediction. False with fewer than kLeastRingStrokes candidates to read.
bool KickRingReader::hat_shares(std::span<const std::size_t> cymbal) {
  std::vector<float> others(width());
  for (int o = kReadFirst; o <= kReadLast; ++o) {
    std::vector<std::vector<float>> kept;
    for (const std::size_t frame : cymbal) {
      const std::int64_t i = static_cast<std::int64_t>(frame) + o;
      if (i < 0 || i >= static_cast<std::int64_t>(n_)) continue;
      const float level = cymbal_level(static_cast<std::size_t>(i));
      if (!(level > kTiny)) continue;
      ring_before(static_cast<std::size_t>(i), others);
      const std::span<const float> b = bins_.frame(static_cast<std::size_t>(i));
      std::vector<float> r(width());
      for (std::size_t k = 0; k < width(); ++k) r[k] = std::max(0.0f, b[k] - others[k]) / level;
      kept.push_back(std::move(r));
    }
    if (kept.size() < kLeastRingStrokes) return false;
    std::vector<float>& s = share_[static_cast<std::size_t>(o - kReadFirst)];
    s.assign(width(), 0.0f);
    column_medians(kept, s);
  }
  return true;
}

// How much each band (below kRingFromHz, from it) sounds over what the rings predict
// in the frames N-6 ..= N-4 of the candidate at `frame`, the last ones its own stroke
// leaves unread, as a ratio of the sums and never under 1; frames within a stroke's
// attack are not read. A harder beater stroke drives a kick's head further and its
// ring is no softer one's scaled up: it holds its overtones longer (a multi-sampled
// kick changes its sample there), so the median ring of every kick under-predicts it
// all through, and what a hat struck in it reads above the prediction is the ring's.
// The ring as it sounds before the stroke sets the prediction the stroke must rise
// over.
std::array<float, 2> KickRingReader::ring_gain(std::size_t frame) {
  std::vector<float> others(width());
  std::array<float, 2> sounded{}, expected{};
  for (int o = kGainFirst; o <= kGainLast; ++o) {
    const std::int64_t i = static_cast<std::int64_t>(frame) + o;
    if (i < 0 || i >= static_cast<std::int64_t>(n_)) continue;
    if (holds_other_attack(SIZE_MAX, i * RingBins::kHop)) continue;
    const std::size_t f = static_cast<std::size_t>(i);
    ring_before(f, others);
    const std::span<const float> b = bins_.frame(f);
    for (std::size_t k = 0; k < width(); ++k) {
      sounded[k >= bins_.ring_lo()] += b[k];
      expected[k >= bins_.ring_lo()] += others[k];
    }
  }
  std::array<float, 2> gain{1.0f, 1.0f};
  for (std::size_t band = 0; band < 2; ++band)
    if (expected[band] > kTiny) gain[band] = std::max(1.0f, sounded[band] / expected[band]);
  return gain;
}

// Whether the candidate at `frame` holds a snare: in one of its frames N-1 ..= N+2
// the bins from kRingFromHz rise above what the rings (as they sound before the
// stroke: see ring_gain) and the hat predict, rectified and summed, by kRingExcess of
// the predicted sum, and by more than the bins below do (a kick struck into the ring
// raises those more).
bool KickRingReader::holds_snare(std::size_t frame) {
  if (frame >= n_) return false;
  std::vector<float> others(width());
  const std::array<float, 2> gain = ring_gain(frame);
  float excess = 0.0f, kick_rise = 0.0f;
  for (int o = kReadFirst; o <= kReadLast; ++o) {
    const std::int64_t i = static_cast<std::int64_t>(frame) + o;
    if (i < 0 || i >= static_cast<std::int64_t>(n_)) continue;
    const std::size_t f = static_cast<std::size_t>(i);
    ring_before(f, others);
    const std::span<const float> b = bins_.frame(f);
    const std::vector<float>& s = share_[static_cast<std::size_t>(o - kReadFirst)];
    std::array<float, 2> over{}, expected{};  // below kRingFromHz, from it
    for (std::size_t k = 0; k < width(); ++k) {
      const float e = gain[k >= bins_.ring_lo()] * others[k] + cymbal_level(f) * s[k];
      over[k >= bins_.ring_lo()] += std::max(0.0f, b[k] - e);
      expected[k >= bins_.ring_lo()] += e;
    }
    if (!(expected[1] > kTiny)) continue;  // nothing rings and no hat: nothing to read
    const float ring_excess = over[1] / expected[1];
    const float kick_excess = expected[0] > kTiny ? over[0] / expected[0] : 0.0f;
    excess = std::max(excess, ring_excess);
    kick_rise = std::max(kick_rise, kick_excess);
  }
  return excess >= kRingExcess && kick_rise < excess;
}

// Whether each frame of `asked` (cymbal candidates alone, the first stroke after a
// kick) holds a snare that the band searches cannot see: a ghost snare struck with
// a hat where a long-ringing kick beats adds about what separates a velocity-55 hat
// from a velocity-75 one to every band level, and the ring's beats swing those
// levels 2-3 times (see has_snare_attack).
//
// But a kit's kick rings the same sound every time, and so does its snare's tail.
// So each frame is predicted bin by bin over kKickBandFromHz..kRingToHz from the
// `kick` and `snare` strokes (the candidates' frames) within kRingSpanMs before
// it: for each, the per-bin median over all strokes of its kind of their frames at
// the same distance, each divided by its stroke's own level (the kick band's for
// kicks, kRingFromHz..kRingToHz for snares), times this stroke's level. Each stroke
// is placed within its hop by fitting its level's course to the median course of
// its kind, and the frames between the hops are read by linear interpolation. A
// median leaves out the strokes whose frame there holds another stroke's attack,
// and the rings are refitted with what the other strokes predict taken off. The
// hat's own share is the per-bin median over the file's `cymbal` candidates of what
// is left above that prediction, per unit of cymbal level (presence + air), times
// the frame's cymbal level (see KickRingReader::holds_snare).
//
// Cost: one more spectrum of each frame read (the frames in the strokes' rings),
// and medians over the strokes of a kind per distance read.
std::vector<bool> snares_in_kick_rings(std::span<const float> samples,
                                       std::span<const PercussionFrame> frames,
                                       std::span<const std::size_t> kick,
                                       std::span<const std::size_t> snare,
                                       std::span<const std::size_t> cymbal,
                                       std::span<const std::size_t> asked,
                                       std::uint32_t sample_rate) {
  // The frames the samples hold whole.
  constexpr std::size_t kLeastFrames = 4;
  std::vector<bool> found(asked.size(), false);
  const std::size_t n =
      std::min(frames.size(), samples.size() < kPercussionFrameSize
                                  ? std::size_t{0}
                                  : (samples.size() - kPercussionFrameSize) / kPercussionHop + 1);
  if (kick.size() < kLeastRingStrokes || cymbal.size() < kLeastRingStrokes || asked.empty() ||
      n < kLeastFrames)
    return found;
  KickRingReader reader(samples, frames, n, sample_rate);
  if (reader.width() == 0) return found;
  reader.add_strokes(kick, RingKind::kick);
  reader.add_strokes(snare, RingKind::snare);
  reader.place_strokes();
  reader.prepare_rings();
  if (!reader.hat_shares(cymbal)) return found;
  for (std::size_t q = 0; q < asked.size(); ++q) found[q] = reader.holds_snare(asked[q]);
  return found;
}

// Whether `hits` hold the cymbal `piece`: the same piece, or the hi-hat in another
// articulation (its ring read as open where the stroke read closed).
bool holds_cymbal(std::span<const ClassifiedHit> hits, DrumPiece piece) {
  return std::ranges::any_of(hits, [piece](const ClassifiedHit& hit) {
    return is_cymbal(hit.piece) &&
           (hit.piece == piece || (is_hi_hat(hit.piece) && is_hi_hat(piece)));
  });
}

// The cymbal a candidate wrote as a stroke of its own: its cymbal when it wrote no
// snare and its cymbal level rose (it is no ring); nullopt otherwise. A pedal hat
// closed with the kick is the foot's (a jazz groove's 2 and 4 under the ride): it
// never interrupts the hands, so it bounds no run of the cymbals they strike.
std::optional<DrumPiece> lone_cymbal(std::span<const ClassifiedHit> hits, bool rings_on) {
  if (rings_on) return std::nullopt;
  std::optional<DrumPiece> cymbal;
  bool kick = false;
  for (const ClassifiedHit& hit : hits) {
    if (hit.piece == DrumPiece::snare) return std::nullopt;
    if (is_cymbal(hit.piece)) cymbal = hit.piece;
    kick = kick || hit.piece == DrumPiece::kick;
  }
  if (kick && cymbal == DrumPiece::pedal_hat) return std::nullopt;
  return cymbal;
}

// For each candidate, the cymbal struck alone (see lone_cymbal) nearest before it and
// nearest after it, nullopt where there is none.
struct NearestLoneCymbals {
  std::vector<std::optional<DrumPiece>> before, after;
};
NearestLoneCymbals nearest_lone_cymbals(std::span<const std::vector<ClassifiedHit>> classified,
                                        const std::vector<bool>& rings_on) {
  const std::size_t n = classified.size();
  NearestLoneCymbals out{.before = std::vector<std::optional<DrumPiece>>(n),
                         .after = std::vector<std::optional<DrumPiece>>(n)};
  std::optional<DrumPiece> last;
  for (std::size_t i = 0; i < n; ++i) {
    out.before[i] = last;
    if (const auto lone = lone_cymbal(classified[i], rings_on[i])) last = lone;
  }
  last.reset();
  for (std::size_t i = n; i-- > 0;) {
    out.after[i] = last;
    if (const auto lone = lone_cymbal(classified[i], rings_on[i])) last = lone;
  }
  return out;
}

// The least 60-145 ms sustain of a hi-hat struck open with a snare, over the median
// of the file's hi-hats (or rides) written with a snare: the wires lend every hat
// struck with them a ride's sustain, and most of those hats are closed. Read against
// the file's closed hats struck alone instead, the closed hats of a kit whose snare
// rings long (five to eight times those) were written open. Measured on the rendered
// tuning kits (strokes with a snare between hats, read as a ride): open hats keep 2.6
// times that median (1.57 or more), 40 of 47 twice it; closed ones 1.03 (1 of 126
// twice it).
constexpr float kOpenOverTheHatsWithSnares = 2.0f;

// The 60-145 ms sustain of the stroke at `frame`, read up to the frame before
// `next_attack`.
float sustain_before(std::span<const PercussionFrame> frames, std::size_t frame,
                     std::size_t next_attack, std::uint32_t sample_rate) {
  return sustain_ratio(frames, frame, 60.0, 145.0, sample_rate, last_frame_before(next_attack))
      .first;
}

// The 60-145 ms sustain of candidate `k`, read up to its next attack.
float stroke_sustain(std::span<const OnsetCandidate> candidates,
                     std::span<const PercussionFrame> frames, std::uint32_t sample_rate,
                     std::size_t k) {
  return sustain_before(frames, candidates[k].frame, candidates[k].context.next_attack_frame,
                        sample_rate);
}

// The 60-145 ms sustain of candidate `k` (see stroke_sustain); nullopt where its next
// attack leaves it unread (see cymbal_sustain_read).
std::optional<float> sustain_to_next(std::span<const OnsetCandidate> candidates,
                                     std::span<const PercussionFrame> frames, std::size_t k,
                                     std::uint32_t sample_rate) {
  if (!cymbal_sustain_read(frames, candidates[k].frame, sample_rate,
                           last_frame_before(candidates[k].context.next_attack_frame)))
    return std::nullopt;
  return stroke_sustain(candidates, frames, sample_rate, k);
}

bool writes_piece(std::span<const ClassifiedHit> hits, DrumPiece piece) {
  return std::ranges::any_of(hits, [piece](const ClassifiedHit& h) { return h.piece == piece; });
}

// The median of the sustain read to the next attack over the candidates that wrote a
// snare and a hi-hat or a ride; nullopt under kLeastHatsWithSnares of them read. A stroke
// whose next attack leaves its sustain unread tells nothing of how long those hats
// ring: taken as 0, a take whose backbeats were mostly cut short (a snare's wires
// rattling on as attacks of their own) gave a median of 0, which every hat with a
// snare outrang as an open hat.
constexpr std::size_t kLeastHatsWithSnares = 4;
std::optional<float> hats_with_snares_sustain(
    std::span<const OnsetCandidate> candidates, std::span<const PercussionFrame> frames,
    std::uint32_t sample_rate, std::span<const std::vector<ClassifiedHit>> classified) {
  std::vector<float> sustains;
  for (std::size_t i = 0; i < classified.size(); ++i)
    if (writes_piece(classified[i], DrumPiece::snare) &&
        std::ranges::any_of(classified[i], [](const ClassifiedHit& hit) {
          return is_hi_hat(hit.piece) || hit.piece == DrumPiece::ride;
        }))
      if (const auto sustain = sustain_to_next(candidates, frames, i, sample_rate))
        sustains.push_back(*sustain);
  if (sustains.size() < kLeastHatsWithSnares) return std::nullopt;
  sort_values(sustains);
  return sustains[sustains.size() / 2];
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
//
// So it is with a ride struck alone between hi-hats: an open hi-hat and a ride hold
// the same sustains on the sound fonts' kits (an open hat 0.33-0.68 of its peak over
// 60-145 ms and 0.2-0.55 over 120-240 ms, a ride 0.37-0.43 and 0.29-0.41), and the
// open hats of a four-on-the-floor groove or a funk bar were written as rides (433 of
// 570 on the tuning kits): see hats_among_rides.
void rides_between_hats(std::span<const OnsetCandidate> candidates,
                        std::span<const PercussionFrame> frames, std::uint32_t sample_rate,
                        std::span<std::vector<ClassifiedHit>> classified,
                        const std::vector<bool>& rings_on) {
  const std::size_t n = classified.size();
  const auto [before, after] = nearest_lone_cymbals(classified, rings_on);
  const std::optional<float> with_snares =
      hats_with_snares_sustain(candidates, frames, sample_rate, classified);
  for (std::size_t i = 0; i < n; ++i) {
    const bool snare = std::ranges::any_of(
        classified[i], [](const ClassifiedHit& hit) { return hit.piece == DrumPiece::snare; });
    if (!snare || !before[i] || !is_hi_hat(*before[i]) || (after[i] && !is_hi_hat(*after[i])))
      continue;
    // A hat struck open over the snare rings on well past the file's hats struck with
    // a snare (see kOpenOverTheHatsWithSnares).
    const std::optional<float> sustain = sustain_to_next(candidates, frames, i, sample_rate);
    const bool rings_open =
        with_snares && sustain && *sustain >= kOpenOverTheHatsWithSnares * *with_snares;
    // With no cymbal struck alone after it, the stroke is the hat only where it rings
    // open: a take often ends on an open hat left to ring out, which nothing closes,
    // while a ride under a snare sustains as the hats struck with one do.
    if (!after[i] && !rings_open) continue;
    const DrumPiece hat = rings_open ? DrumPiece::open_hat : DrumPiece::closed_hat;
    // The candidates that ring on from the stroke hold the same snare's sustain.
    for (std::size_t j = i; j < n && (j == i || rings_on[j]); ++j)
      for (ClassifiedHit& hit : classified[j])
        if (hit.piece == DrumPiece::ride) hit.piece = hat;
  }
}

// A closed hat struck alone, with no kick, whose later span its next attack cuts at the
// head, between cymbals struck alone that are rides, is the ride where it sounds as one
// by all that was read of it (see rides_but_for_its_cut_late_span): a drummer keeps time
// on one cymbal. The ride's skip note of a swung triplet, its next stroke 140 ms on,
// leaves the 120-240 ms span that tells a ride's wash from a hat's sizzle one frame or
// none before that stroke as the frame grid falls, and swung from one reading to the
// next between the hat and the ride. Measured on the rendered tuning kits (lone closed
// hats so cut that sound as a ride): the jazz and ride grooves' skip notes hold 0.67 or
// more of their 60-145 ms air at the cut (kRideAirHold: 0.5), the closed hats of the
// triplet grooves 0.53-0.6 as well, so the air does not tell them; the cymbals around
// do: of those strokes, the ones between rides were all the ride (two in three of the
// skips), and no closed hat of any groove lay between rides (the hats read as rides in
// a crash's wash are the hat again by now).
void rides_cut_short_between_rides(std::span<const OnsetCandidate> candidates,
                                   std::span<const PercussionFrame> frames,
                                   std::uint32_t sample_rate,
                                   std::span<std::vector<ClassifiedHit>> classified,
                                   const std::vector<bool>& rings_on) {
  const auto [before, after] = nearest_lone_cymbals(classified, rings_on);
  for (std::size_t i = 0; i < classified.size(); ++i) {
    if (lone_cymbal(classified[i], rings_on[i]) != DrumPiece::closed_hat ||
        writes_piece(classified[i], DrumPiece::kick))
      continue;
    const std::size_t n = candidates[i].frame;
    const bool between_rides = before[i] == DrumPiece::ride && after[i] == DrumPiece::ride;
    const bool rides = rides_but_for_its_cut_late_span(
        frames, n, onset_summary(frames, n), sample_rate,
        last_frame_before(candidates[i].context.next_attack_frame));
    if (!between_rides || !rides) continue;
    for (ClassifiedHit& hit : classified[i])
      if (hit.piece == DrumPiece::closed_hat) hit.piece = DrumPiece::ride;
  }
}

// The median of that sustain over the take's closed hats struck alone; nullopt with
// none read. A closed hat whose sustain the next attack leaves unread was taken as
// closed for want of a reading: it tells nothing of how long the take's closed hats
// ring (a kick, the pedal hat and the ride struck together, a second attack of the
// stroke 25-40 ms on), and read as 0 every ride between such hats outrang them as an
// open hat would.
std::optional<float> closed_hats_sustain(std::span<const OnsetCandidate> candidates,
                                         std::span<const PercussionFrame> frames,
                                         std::uint32_t sample_rate,
                                         std::span<const std::vector<ClassifiedHit>> classified,
                                         const std::vector<bool>& rings_on) {
  std::vector<float> closed;
  for (std::size_t k = 0; k < candidates.size(); ++k)
    if (lone_cymbal(classified[k], rings_on[k]) == DrumPiece::closed_hat)
      if (const auto sustain = sustain_to_next(candidates, frames, k, sample_rate))
        closed.push_back(*sustain);
  if (closed.empty()) return std::nullopt;
  sort_values(closed);
  return closed[closed.size() / 2];
}

// A ride written alone between hi-hats is a hi-hat (see rides_between_hats): among
// the cymbals struck alone, it stands in a run of at most two rides with hi-hats
// before and after the run (open hats alternating with closed ones, the snares'
// strokes between them left out). A longer run of rides between hats is a ride
// played for a while, and stays. The hi-hat is open where its 60-145 ms sustain is
// at least kOpenOverClosed times the median of the file's closed hats struck alone,
// closed otherwise: on the rendered kits open hats read as rides keep 2.3 times it
// or more (nine in ten; 3.6 at the median), closed hats in a reverb or a crash's
// ring read as rides 1.6 at the median.
constexpr float kOpenOverClosed = 2.0f;
// The most rides in a row between hats that are hi-hats.
constexpr std::size_t kMostHatsInARow = 2;
// The runs of rides between hats, turned into the hi-hat, that show a take keeping
// time on the hi-hat to its end: two bars of a groove with an open hat on every
// offbeat.
constexpr std::size_t kLeastRunsOfTheFigure = 4;

// The frame after the last one the sustain of candidate `k` is read up to: its next
// attack, unless that attack is the swell of the stroke's own ring (see
// rides_swelling_after_their_stroke), the next candidate within the ride's re-trigger
// gap left with no cymbal once its ride was taken into the stroke; then the attack
// after it. A hi-hat opening under the stick builds for 30-60 ms and reads as a
// stroke and its swell; cut at the swell, its sustain went unread and every such
// open hat was taken as closed.
std::size_t sustain_reach(std::span<const OnsetCandidate> candidates,
                          std::span<const std::vector<ClassifiedHit>> classified, std::size_t k) {
  const std::size_t next = candidates[k].context.next_attack_frame;
  if (k + 1 >= candidates.size() || candidates[k + 1].frame != next ||
      candidates[k + 1].time_ms - candidates[k].time_ms >= retrigger_gap_ms(DrumPiece::ride) ||
      std::ranges::any_of(classified[k + 1],
                          [](const ClassifiedHit& hit) { return is_cymbal(hit.piece); }))
    return next;
  return candidates[k + 1].context.next_attack_frame;
}

// The hi-hat a cymbal struck alone at candidate `k` is, told by its sustain (read up
// to sustain_reach) against the take's closed hats (`closed_sustain`, see
// closed_hats_sustain).
DrumPiece hat_by_its_sustain(std::span<const OnsetCandidate> candidates,
                             std::span<const PercussionFrame> frames, std::uint32_t sample_rate,
                             std::span<const std::vector<ClassifiedHit>> classified,
                             std::size_t k, float closed_sustain) {
  const float sustain = sustain_before(frames, candidates[k].frame,
                                       sustain_reach(candidates, classified, k), sample_rate);
  return sustain >= kOpenOverClosed * closed_sustain ? DrumPiece::open_hat
                                                     : DrumPiece::closed_hat;
}

// A crash's wash holds the sustain of every cymbal struck into it, and a closed hat
// struck there reads as a ride: as one stroke after another in the wash does so, the
// run of rides between the hats grows past a ride played for a while. A ride struck
// into the wash lays its own wash over the crash's, while a closed hat's sizzle has
// died by 60 ms on and leaves the crash's wash sounding as it did before the stroke. So
// a stroke whose cymbal level 60-145 ms on holds under kOwnWashOverBed times the level
// it was struck into (see ring_before) left nothing ringing of its own. Measured on
// the rendered tuning kits: the closed hats of a triplet groove read as rides in the
// first crash's wash hold 0.81-1.18 times it. The rides of ride and jazz grooves (eight
// takes) mostly rise 1.4-5.3 times, but a ride struck into its own wash, renewed by the
// stroke before, may hold it as it was (0.53-1.3, a few in each take; on one kit whose
// ride rings long every other stroke): the level alone does not tell them, the figure
// does. Only a run that follows a hi-hat struck in the crash's wash and ends on a hi-hat
// is read so, the time kept on the hat through the accent; a ride played after the
// crash keeps its wash from stroke to stroke with no hat before it.
constexpr float kOwnWashOverBed = 1.3f;

bool crash_wash_rings(std::span<const PercussionFrame> frames, std::size_t crash, std::size_t n);
std::optional<float> ring_before(std::span<const PercussionFrame> frames, std::size_t n);

// The cymbal level the stroke of candidate `k` holds 60-145 ms on, as a multiple of the
// level it was struck into (see ring_before): none where nothing was ringing before it,
// or its sustain is left unread.
std::optional<float> sustain_over_the_ring_before(std::span<const OnsetCandidate> candidates,
                                                  std::span<const PercussionFrame> frames,
                                                  std::uint32_t sample_rate, std::size_t k) {
  const std::optional<float> bed = ring_before(frames, candidates[k].frame);
  const std::optional<float> sustain = sustain_to_next(candidates, frames, k, sample_rate);
  if (!bed || !(*bed > kTiny) || !sustain) return std::nullopt;
  return *sustain * cymbal_peak_level(frames, candidates[k].frame) / *bed;
}

// Whether the stroke of candidate `k` leaves the level it was struck into as it was
// (see kOwnWashOverBed): false where nothing was ringing before it, or its sustain is
// left unread.
bool leaves_the_wash_as_it_was(std::span<const OnsetCandidate> candidates,
                               std::span<const PercussionFrame> frames, std::uint32_t sample_rate,
                               std::size_t k) {
  const std::optional<float> over =
      sustain_over_the_ring_before(candidates, frames, sample_rate, k);
  return over && *over < kOwnWashOverBed;
}

// A closed hat's sizzle has died 60 ms after the stick, so what it holds from there on
// is whatever rang before it: a crash's wash fallen under the level that reads it as a
// wash (kWashHold), a bar and more after the accent, still holds the sustain of an open
// hat over the take's closed ones, and the closed hat reads as a ride between hats and
// then as the hat struck open. An open hat lays its own ring over what it was struck
// into. Only a stroke after a closed hat is read so: the hat was shut before it, so what
// rings under it is no ring of the hat's own, where an open hat struck again renews the
// ring it is struck into and may hold it as it was (see kOwnWashOverBed). Measured on
// the rendered tuning kits (rides between hats told open by their sustain): the closed
// hats of one kit's fills and triplet grooves, in the crash's wash, hold 0.99-1.047
// times the level they were struck into; the open hats of the four-on-the-floor grooves
// 1.064 at the least (in one of a stroke's sixteen readings), 1.1 or more at each
// stroke's median reading.
constexpr float kNothingOfItsOwn = 1.056f;

// A ride's skip note, its next stroke a swung triplet on (140 ms at 144 BPM), is cut
// before the span that tells a ride's wash from a hat's sizzle and may read as a closed
// hat, and a ride played so then stands in runs of two between such "hats", the figure
// of open hats between closed ones. A take whose closed hats were all struck with no
// kick and all cut short by the next stroke, none ringing on to be read 120-240 ms on,
// while the rides of those short runs ring out to be read there, and at least
// kRidesOverCutHats times as many, is a ride played with its skip notes: its runs stay
// rides. Measured on the rendered tuning kits (takes with short runs of rides between
// hats): a jazz take whose ride was so turned into hats holds 1.2-1.71 such rides per
// closed hat; the only other grooves whose closed hats were all cut short are metal's
// sixteenths, 0.13 at the most (one to six rides against 37-57 hats); elsewhere at most
// 0.39 of a take's closed hats were cut short.
constexpr float kRidesOverCutHats = 0.5f;

std::optional<float> late_sustain_of(std::span<const OnsetCandidate> candidates,
                                     std::span<const PercussionFrame> frames,
                                     std::uint32_t sample_rate, std::size_t i);

bool skip_notes_read_as_hats(std::span<const OnsetCandidate> candidates,
                             std::span<const PercussionFrame> frames, std::uint32_t sample_rate,
                             std::span<const std::vector<ClassifiedHit>> classified,
                             std::span<const std::size_t> lone, std::span<const DrumPiece> kind) {
  std::size_t closed = 0, rides = 0;
  for (std::size_t r = 0; r < kind.size(); ++r) {
    if (kind[r] != DrumPiece::closed_hat) continue;
    // A skip note falls between the beats, with no kick under it.
    if (writes_piece(classified[lone[r]], DrumPiece::kick) ||
        late_sustain_of(candidates, frames, sample_rate, lone[r]))
      return false;
    ++closed;
  }
  for (std::size_t j = 0; j < kind.size();) {
    if (kind[j] != DrumPiece::ride) {
      ++j;
      continue;
    }
    std::size_t end = j;
    while (end < kind.size() && kind[end] == DrumPiece::ride) ++end;
    if (end - j <= kMostHatsInARow && j > 0 && is_hi_hat(kind[j - 1]) && end < kind.size() &&
        is_hi_hat(kind[end]))
      for (std::size_t r = j; r < end; ++r)
        if (late_sustain_of(candidates, frames, sample_rate, lone[r])) ++rides;
    j = end;
  }
  return closed > 0 && static_cast<float>(rides) >= kRidesOverCutHats * static_cast<float>(closed);
}

void hats_among_rides(std::span<const OnsetCandidate> candidates,
                      std::span<const PercussionFrame> frames, std::uint32_t sample_rate,
                      std::span<std::vector<ClassifiedHit>> classified,
                      const std::vector<bool>& rings_on) {
  // With no closed hat read (see closed_hats_sustain), the rides stay.
  const std::optional<float> closed =
      closed_hats_sustain(candidates, frames, sample_rate, classified, rings_on);
  if (!closed) return;
  const float closed_sustain = *closed;
  std::vector<std::size_t> lone;
  std::vector<DrumPiece> kind;
  for (std::size_t i = 0; i < classified.size(); ++i)
    if (const auto cymbal = lone_cymbal(classified[i], rings_on[i])) {
      lone.push_back(i);
      kind.push_back(*cymbal);
    }
  if (skip_notes_read_as_hats(candidates, frames, sample_rate, classified, lone, kind)) return;
  // A ride told by its ring holding on to the next stroke is no hat, whatever stands
  // around it: a closed hat's sizzle never lasts so long.
  const auto rings_to_the_next = [&](std::size_t r) {
    const OnsetCandidate& c = candidates[lone[r]];
    return ride_ringing_on_to_the_next_stroke(frames, c.frame, onset_summary(frames, c.frame),
                                              sample_rate,
                                              last_frame_before(c.context.next_attack_frame));
  };
  const auto to_hats = [&](std::size_t from, std::size_t to) {
    for (std::size_t r = from; r < to; ++r) {
      if (rings_to_the_next(r)) continue;
      const std::optional<float> over =
          kind[r - 1] == DrumPiece::closed_hat
              ? sustain_over_the_ring_before(candidates, frames, sample_rate, lone[r])
              : std::nullopt;
      const DrumPiece hat =
          over && *over < kNothingOfItsOwn
              ? DrumPiece::closed_hat
              : hat_by_its_sustain(candidates, frames, sample_rate, classified, lone[r],
                                   closed_sustain);
      for (ClassifiedHit& hit : classified[lone[r]])
        if (hit.piece == DrumPiece::ride) hit.piece = hat;
    }
  };
  const auto to_closed_hats = [&](std::size_t from, std::size_t to) {
    for (std::size_t r = from; r < to; ++r) {
      if (rings_to_the_next(r)) continue;
      for (ClassifiedHit& hit : classified[lone[r]])
        if (hit.piece == DrumPiece::ride) hit.piece = DrumPiece::closed_hat;
    }
  };
  // Whether the run lone[from ..< to] follows a hi-hat struck into the wash of the last
  // crash before the run, and every stroke of it left the level it was struck into as
  // it was (see kOwnWashOverBed): no stroke laid a wash of its own over the crash's, so
  // that wash is what rings under each, however far it has fallen. They are closed hats.
  const auto in_a_crashs_wash = [&](std::size_t from, std::size_t to) {
    std::optional<std::size_t> crash;
    for (std::size_t k = lone[from]; k-- > 0 && !crash;)
      if (writes_piece(classified[k], DrumPiece::crash)) crash = candidates[k].frame;
    if (!crash) return false;
    if (!crash_wash_rings(frames, *crash, candidates[lone[from - 1]].frame)) return false;
    for (std::size_t r = from; r < to; ++r)
      if (!leaves_the_wash_as_it_was(candidates, frames, sample_rate, lone[r])) return false;
    return true;
  };
  std::vector<bool> runs_read;          // each run between hats in turn: whether it became the hat
  std::optional<std::size_t> last_run;  // where a short run at the take's last cymbals starts
  for (std::size_t j = 0; j < kind.size();) {
    if (kind[j] != DrumPiece::ride) {
      ++j;
      continue;
    }
    std::size_t end = j;  // the run of rides j ..< end
    while (end < kind.size() && kind[end] == DrumPiece::ride) ++end;
    const bool hat_before = j > 0 && is_hi_hat(kind[j - 1]);
    if (end - j <= kMostHatsInARow && hat_before && end < kind.size() && is_hi_hat(kind[end])) {
      // So it is with a run too short for a ride played: where its strokes left the
      // crash's wash as it was, they hold the wash's sustain and no ring of their own, the
      // closed hat, though that sustain stands over the take's closed hats as an open
      // hat's ring would. Measured on the rendered tuning kits (one or two strokes read
      // as rides between hats and told open by their sustain): the closed hats, in the
      // bars after a crash in triplet, shuffle, rock and fills grooves, hold 0.74-1.21
      // times the level they were struck into; the open hats 1.08 or more, those under
      // 1.3 all on two kits' four-on-the-floor, in no crash's wash.
      if (in_a_crashs_wash(j, end)) {
        to_closed_hats(j, end);
      } else {
        to_hats(j, end);
      }
      runs_read.push_back(true);
    } else if (end - j <= kMostHatsInARow && hat_before && end == kind.size()) {
      last_run = j;
    } else if (end - j > kMostHatsInARow && hat_before && end < kind.size() &&
               is_hi_hat(kind[end]) && in_a_crashs_wash(j, end)) {
      to_closed_hats(j, end);
      runs_read.push_back(true);
    } else if (end - j > kMostHatsInARow) {
      runs_read.push_back(false);
    }
    j = end;
  }
  // A hi-hat struck open is bounded by the stroke that closes it, and a take often ends
  // on an open hat left to ring out, with no stroke after it: a short run of rides after
  // the take's last hi-hat has nothing past it to bound it. Where the take's last
  // kLeastRunsOfTheFigure runs of rides before it were all short runs between hats
  // turned into the hi-hat, with no ride played for a while (a longer run) among them,
  // the take kept time on the hi-hat to its end and the run is the same figure. A take
  // that played the ride lately, or showed the figure only a few times, keeps that run
  // a ride.
  if (last_run && runs_read.size() >= kLeastRunsOfTheFigure &&
      std::all_of(runs_read.end() - kLeastRunsOfTheFigure, runs_read.end(), std::identity{}))
    to_hats(*last_run, kind.size());
}

// A crash is struck on an accent, with the kick or the snare under it; a crash
// written for a cymbal struck with neither, in a run of at most kMostHatsInARow such
// strokes with hi-hats struck alone before and after the run, is the hi-hat struck
// open between closed strokes: a miked open hat rings on as long as a crash, with as
// bright an attack (on the rendered tuning kits, the open offbeat hats of a
// four-on-the-floor groove on two multi-sampled kits, 51 of 64).
//
// The same open hats read now as a ride (a sustain as long, a duller attack), now as
// a crash (a brighter one), from one stroke of the figure to the next: a run that holds
// both, as short and as bounded by hats, is the same figure, though neither the rides
// between hats (see hats_among_rides) nor the crashes alone found a hat beside them.
// Its crashes are the hat struck open; its rides are told open or closed by their
// sustain as between hats.
bool writes_drum(std::span<const ClassifiedHit> hits) {
  return std::ranges::any_of(hits, [](const ClassifiedHit& hit) { return !is_cymbal(hit.piece); });
}

void open_hats_among_crashes(std::span<const OnsetCandidate> candidates,
                             std::span<const PercussionFrame> frames, std::uint32_t sample_rate,
                             std::span<std::vector<ClassifiedHit>> classified,
                             const std::vector<bool>& rings_on) {
  const std::optional<float> closed =
      closed_hats_sustain(candidates, frames, sample_rate, classified, rings_on);
  std::vector<std::size_t> lone;
  std::vector<bool> crash, ride, hat;
  for (std::size_t i = 0; i < classified.size(); ++i)
    if (const auto cymbal = lone_cymbal(classified[i], rings_on[i])) {
      lone.push_back(i);
      crash.push_back(*cymbal == DrumPiece::crash && !writes_drum(classified[i]));
      ride.push_back(*cymbal == DrumPiece::ride);
      hat.push_back(is_hi_hat(*cymbal));
    }
  const auto to_hats = [&](std::size_t from, std::size_t to) {
    for (std::size_t r = from; r < to; ++r)
      for (ClassifiedHit& hit : classified[lone[r]]) {
        if (hit.piece == DrumPiece::crash) hit.piece = DrumPiece::open_hat;
        if (hit.piece == DrumPiece::ride && closed)
          hit.piece =
              hat_by_its_sustain(candidates, frames, sample_rate, classified, lone[r], *closed);
      }
  };
  std::vector<bool> runs_read;          // each run holding a crash: whether it became the hat
  std::optional<std::size_t> last_run;  // where a short run at the take's last cymbals starts
  for (std::size_t j = 0; j < lone.size();) {
    if (!crash[j] && !ride[j]) {
      ++j;
      continue;
    }
    std::size_t end = j;  // the run of crashes and rides j ..< end
    while (end < lone.size() && (crash[end] || ride[end])) ++end;
    const bool holds_crash = std::any_of(crash.begin() + j, crash.begin() + end, std::identity{});
    const bool short_after_a_hat = holds_crash && end - j <= kMostHatsInARow && j > 0 && hat[j - 1];
    if (short_after_a_hat && end < lone.size() && hat[end]) {
      to_hats(j, end);
      runs_read.push_back(true);
    } else if (short_after_a_hat && end == lone.size()) {
      last_run = j;
    } else if (holds_crash) {
      runs_read.push_back(false);
    }
    j = end;
  }
  // An open hat left to ring out at the take's end has no stroke after it to bound it
  // (see hats_among_rides): where the take's last kLeastRunsOfTheFigure runs holding a
  // crash were all the hat struck open, the last one is the same figure.
  if (last_run && runs_read.size() >= kLeastRunsOfTheFigure &&
      std::all_of(runs_read.end() - kLeastRunsOfTheFigure, runs_read.end(), std::identity{}))
    to_hats(*last_run, lone.size());
}

// A cymbal struck with a kick reads as a crash where its wash holds on past 120 ms, and
// so does the ride a jazz or ride groove's hands keep time on where the kick under it
// fills the cymbal bands. A crash rings far longer than the take's own ride strokes; a
// ride struck with the kick holds no more than those struck alone. So where the take
// keeps time on the ride (kLeastTimeKeepingRides rides struck alone, no drum under
// them, once the rides between hats have been read as hats), a crash written with a
// kick whose 120-240 ms hold of its peak (read up to its next attack) stays under the
// median hold of those rides is the ride. Measured on the rendered tuning kits (one
// grid phase, ride grooves): the rides struck alone hold 0.26-0.64 of their peak at
// each take's median, the rides struck with a kick 0.15-0.49, under that median on
// every kit (0.7 of it on the kit whose kicks' rides were all written as crashes);
// crashes struck with a kick in fills and rock hold 0.55-2.0. A take with too few
// rides struck alone is left as read.
constexpr std::size_t kLeastTimeKeepingRides = 4;

std::optional<float> stroke_hold(std::span<const OnsetCandidate> candidates,
                                 std::span<const PercussionFrame> frames, std::uint32_t sample_rate,
                                 std::size_t k) {
  return cymbal_late_sustain(frames, candidates[k].frame, sample_rate,
                             last_frame_before(candidates[k].context.next_attack_frame));
}

void rides_read_as_crashes_on_kicks(std::span<const OnsetCandidate> candidates,
                                    std::span<const PercussionFrame> frames,
                                    std::uint32_t sample_rate,
                                    std::span<std::vector<ClassifiedHit>> classified,
                                    const std::vector<bool>& rings_on) {
  std::vector<float> rides;
  for (std::size_t i = 0; i < classified.size(); ++i)
    if (lone_cymbal(classified[i], rings_on[i]) == DrumPiece::ride && !writes_drum(classified[i]))
      if (const auto hold = stroke_hold(candidates, frames, sample_rate, i)) rides.push_back(*hold);
  if (rides.size() < kLeastTimeKeepingRides) return;
  sort_values(rides);
  const float ride_hold = rides[rides.size() / 2];
  for (std::size_t i = 0; i < classified.size(); ++i) {
    if (rings_on[i] || !writes_piece(classified[i], DrumPiece::kick) ||
        !writes_piece(classified[i], DrumPiece::crash))
      continue;
    const auto hold = stroke_hold(candidates, frames, sample_rate, i);
    if (!hold || *hold >= ride_hold) continue;
    for (ClassifiedHit& hit : classified[i])
      if (hit.piece == DrumPiece::crash) hit.piece = DrumPiece::ride;
  }
}

// A ride played up to the take's first or last stroke holds fewer rides on that side
// than a ride played for a while: the take's edge cut it short, not another cymbal.
// There the hats on the short side (struck alone between rides, or with a snare) are
// the ride where the other side holds more than kRidesBesideTheTakesEdge rides (two
// bars of a ride kept with its skip notes), where two rides on each side are an open
// hat's run. Measured on the rendered tuning kits (hats so read, one side too short):
// with the short side reaching the take's edge and the other side holding more than
// two rides, 704 readings were rides of the ride and jazz grooves' first and last bars,
// their other side holding 9 or more rides in 688 (31 or more on a miked kit), 18 a
// phantom stroke or a crash, none a hi-hat; every real hi-hat read with one side short
// (59) had another cymbal bounding that side.
constexpr std::size_t kRidesBesideTheTakesEdge = 8;

// The rides struck alone on one side of a stroke, up to another cymbal or the take's edge.
struct RideRun {
  std::size_t rides = 0;
  bool reaches_the_edge = true;  // nothing else ended it before the take's first or last stroke
};

// Whether a stroke between the runs `before` and `after` stands within a ride played for
// a while: more than kMostHatsInARow rides on each side, or more than
// kRidesBesideTheTakesEdge on one side where the other reaches the take's edge.
bool within_a_ride_played(const RideRun& before, const RideRun& after) {
  if (before.rides > kMostHatsInARow && after.rides > kMostHatsInARow) return true;
  return before.rides > kRidesBesideTheTakesEdge   ? after.reaches_the_edge
         : after.rides > kRidesBesideTheTakesEdge ? before.reaches_the_edge
                                                   : false;
}

// A drummer keeps time on one cymbal: a hi-hat written with a snare within a ride
// played for a while (more than kMostHatsInARow rides struck alone before it and after
// it, see hats_among_rides) is that ride, its hat's attack the snare's wires' (they
// bring many times the ride's own rise to the cymbal bands). So too where the hat was
// read open: the wires' ring, laid over the ride's wash, lends the stroke an open hat's
// sustain. Measured on the rendered tuning kits, of the snare strokes whose cymbal was read
// as an open hat: the rides stand within runs of three or more rides on both sides in
// 50 of 57, where every open hat or crash really struck with a snare (551, 199 of them
// read open) has no ride struck alone nearest it on one side at least. The mirror of
// rides_between_hats; a shorter run of rides is an open hat's between closed ones.
void rides_under_snares_between_rides(std::span<std::vector<ClassifiedHit>> classified,
                                      const std::vector<bool>& rings_on) {
  const std::size_t n = classified.size();
  // The rides struck alone in a row up to each candidate, before it and after it. A
  // hi-hat written on a kick neither ends a run nor counts in it: where the time is kept
  // on the ride, a kick struck with the foot's hat and the ride is still read here as a
  // kick and a closed hat (the ride beside the foot's hat is told later), and it cut the
  // run short before the snares that follow it. Measured on the rendered tuning kits, so
  // read: 15 more rides under snares are found in ride and jazz grooves, no other
  // groove's take moves, and every open hat or crash really struck with a snare still
  // has no ride nearest on one side, but for three crashes a kit without a ride keeps
  // its time on.
  //
  // A side whose run reaches the take's first or last stroke, with no other cymbal struck
  // alone on the way, was cut short by the take's edge and not by the drummer leaving the
  // ride: the snare stands within the ride played where its other side holds the ride
  // played on (see kRidesBesideTheTakesEdge).
  std::vector<RideRun> before(n), after(n);
  const auto count = [&](std::size_t i, RideRun& run) {
    if (const auto lone = lone_cymbal(classified[i], rings_on[i])) {
      if (is_hi_hat(*lone) && writes_piece(classified[i], DrumPiece::kick)) return;
      if (*lone == DrumPiece::ride) {
        ++run.rides;
      } else {
        run = RideRun{.rides = 0, .reaches_the_edge = false};
      }
    }
  };
  RideRun run;
  for (std::size_t i = 0; i < n; ++i) {
    before[i] = run;
    count(i, run);
  }
  run = RideRun{};
  for (std::size_t i = n; i-- > 0;) {
    after[i] = run;
    count(i, run);
  }
  for (std::size_t i = 0; i < n; ++i) {
    if (rings_on[i] || !writes_piece(classified[i], DrumPiece::snare) ||
        !within_a_ride_played(before[i], after[i]))
      continue;
    for (ClassifiedHit& hit : classified[i])
      if (is_hi_hat(hit.piece) && hit.piece != DrumPiece::pedal_hat) hit.piece = DrumPiece::ride;
  }
}

// A drummer keeps time on one cymbal: in a take that keeps it on the ride (at least
// kRidesPerHatOfARide rides struck alone for each hi-hat struck alone, a hat on a kick
// left out: it is the foot's under the ride), a run of at most kMostHatsInARow hi-hats
// struck alone, between rides struck alone and within a ride played for a while (more
// than kMostHatsInARow rides on each side), is that ride: its skip note or upbeat read
// as a hat where its wash was cut short or rang as long as an open hat's. Measured on
// the rendered tuning kits (every groove, sixteen grid phases, hats struck alone in
// such runs): the ride and jazz grooves' rides so read stand in takes with 0.6 or more
// rides per hat (under 1 in 6 of 1301 readings, all on one mixed kit; 4.2 or more in
// nineteen of twenty), the real closed hats (triplet grooves whose hats rang in a
// crash's wash, read as rides around them) in takes with 0.33 at the most. Read as the
// ride, those strokes no longer cut short the ride played around a snare struck with it
// (see rides_under_snares_between_rides).
constexpr float kRidesPerHatOfARide = 1.0f;

bool is_open_or_closed_hat(DrumPiece piece);

void hats_within_a_ride(std::span<std::vector<ClassifiedHit>> classified,
                        const std::vector<bool>& rings_on) {
  std::vector<std::size_t> lone;
  std::vector<DrumPiece> kind;
  for (std::size_t i = 0; i < classified.size(); ++i)
    if (const auto cymbal = lone_cymbal(classified[i], rings_on[i]))
      if (!(is_hi_hat(*cymbal) && writes_piece(classified[i], DrumPiece::kick))) {
        lone.push_back(i);
        kind.push_back(*cymbal);
      }
  const auto rides = static_cast<float>(std::ranges::count(kind, DrumPiece::ride));
  const auto hats = static_cast<float>(std::ranges::count_if(kind, is_open_or_closed_hat));
  if (hats == 0.0f || rides < kRidesPerHatOfARide * hats) return;
  // The rides struck alone from the run's edge `from` on, stepping by `step`, up to a
  // cymbal of another kind or a run of hats longer than a skip note's: a short run of
  // hats on the way is another stroke of the same ride, so it neither ends the ride
  // played nor counts in it.
  //
  // A side whose rides run on to the take's first or last cymbal struck alone was cut
  // short by the take's edge, not by the drummer leaving the ride: the run stands within
  // the ride played where its other side holds the ride played on (see
  // kRidesBesideTheTakesEdge).
  const auto ride_played = [&](std::size_t from, int step) {
    RideRun side;
    std::size_t hats_on = 0;
    for (auto r = static_cast<std::ptrdiff_t>(from) + step;
         r >= 0 && r < static_cast<std::ptrdiff_t>(kind.size()); r += step) {
      const DrumPiece piece = kind[static_cast<std::size_t>(r)];
      if (piece == DrumPiece::ride) {
        ++side.rides;
        hats_on = 0;
      } else if (!is_open_or_closed_hat(piece) || ++hats_on > kMostHatsInARow) {
        side.reaches_the_edge = false;
        break;
      }
    }
    return side;
  };
  for (std::size_t j = 0; j < kind.size();) {
    if (!is_open_or_closed_hat(kind[j])) {
      ++j;
      continue;
    }
    std::size_t end = j;  // the run of hats j ..< end
    while (end < kind.size() && is_open_or_closed_hat(kind[end])) ++end;
    if (end - j <= kMostHatsInARow && j > 0 && kind[j - 1] == DrumPiece::ride &&
        end < kind.size() && kind[end] == DrumPiece::ride &&
        within_a_ride_played(ride_played(j, -1), ride_played(end - 1, 1)))
      for (std::size_t r = j; r < end; ++r) {
        std::vector<ClassifiedHit>& hits = classified[lone[r]];
        if (writes_piece(hits, DrumPiece::ride)) {
          std::erase_if(hits,
                        [](const ClassifiedHit& hit) { return is_open_or_closed_hat(hit.piece); });
        } else {
          for (ClassifiedHit& hit : hits)
            if (is_open_or_closed_hat(hit.piece)) hit.piece = DrumPiece::ride;
        }
      }
    j = end;
  }
}

// A hat closed by the foot on a kick (the classifier's pedal hat there) keeps time under
// a ride: the hands strike the ride around it. Where the nearest cymbal struck alone
// neither before nor after it is a ride, the hands keep time on the hi-hat, and the
// closed hat on the kick is the stick's: the one cymbal struck, so a ride read beside
// the pedal there was that hat's ring.
void pedal_hats_under_rides(std::span<std::vector<ClassifiedHit>> classified,
                            const std::vector<bool>& rings_on) {
  const std::size_t n = classified.size();
  const auto [before, after] = nearest_lone_cymbals(classified, rings_on);
  for (std::size_t i = 0; i < n; ++i) {
    if (!writes_piece(classified[i], DrumPiece::kick) || before[i] == DrumPiece::ride ||
        after[i] == DrumPiece::ride || !writes_piece(classified[i], DrumPiece::pedal_hat))
      continue;
    std::erase_if(classified[i],
                  [](const ClassifiedHit& hit) { return hit.piece == DrumPiece::ride; });
    for (ClassifiedHit& hit : classified[i])
      if (hit.piece == DrumPiece::pedal_hat) hit.piece = DrumPiece::closed_hat;
  }
}

// A ride's wash can swell again just after the stick's ping, and the cymbal bands' flux
// reads the swell as a second onset within the cymbal re-trigger gap. That onset leaves
// the stroke's own sustain unread, so its cymbal is taken as a closed hi-hat (see
// cymbal_kind), while the swell's candidate, struck with no drum, reads the wash as the
// ride. No groove strikes a ride that close after a hat: where a candidate wrote a
// hi-hat and the next one, within the gap (so the hat's sustain went unread), writes a
// ride and no piece the stroke did not (a kick read again there is the stroke's, and
// its re-trigger gap drops it), the ride is the stroke's and the swell writes none.
void rides_swelling_after_their_stroke(std::span<const OnsetCandidate> candidates,
                                       std::span<std::vector<ClassifiedHit>> classified) {
  for (std::size_t k = 0; k + 1 < candidates.size(); ++k) {
    std::vector<ClassifiedHit>& swell = classified[k + 1];
    const auto ride = std::ranges::find(swell, DrumPiece::ride, &ClassifiedHit::piece);
    if (ride == swell.end() ||
        candidates[k + 1].time_ms - candidates[k].time_ms >= retrigger_gap_ms(DrumPiece::ride) ||
        !std::ranges::all_of(swell, [&](const ClassifiedHit& hit) {
          return hit.piece == DrumPiece::ride || writes_piece(classified[k], hit.piece);
        }))
      continue;
    const auto hat = std::ranges::find_if(
        classified[k], [](const ClassifiedHit& hit) { return is_hi_hat(hit.piece); });
    if (hat == classified[k].end()) continue;
    hat->piece = DrumPiece::ride;
    hat->confidence = std::max(hat->confidence, ride->confidence);
    swell.erase(ride);
  }
}

// An open hi-hat rings until the hat closes, and the closing is a stroke of the hat
// (a closed hat struck, or the foot's chick) that cuts the ring off: struck on a kick,
// the closed hat may rise no higher than the ring it ends, or bring less of the
// kick's attack than the cymbal step asks, and under a snare the wires hide it; it
// was lost (on the rendered tuning kits' four-on-the-floor, the closed hats on the
// beats after open offbeats). A candidate that wrote no cymbal, after one that wrote
// an open hat, a ride (the sound fonts' open hats read as rides, see
// hats_among_rides) or a crash struck alone (a miked open hat's, see
// open_hats_among_crashes), holds a closed hat when that ring still sounds up to its
// onset (kOpenRingSoundsOn of the stroke's peak) and its cymbal level 145-240 ms after
// the onset (past a snare's wires and a closed hat's sizzle) falls under
// kCutRingShare of the ring before it. Measured on the rendered tuning kits: rings cut
// off by a closed hat keep 0.18 at the median, 0.6 or less in nine of ten (a room's
// reverb the most), while rides ringing on over a kick or a snare keep 0.88 or more.
constexpr float kOpenRingSoundsOn = 0.1f;
constexpr float kCutRingShare = 0.6f;
// The frames before the onset window the ring is read over (the onset window starts
// one frame before the onset).
constexpr std::size_t kRingBeforeFrom = 2, kRingBeforeTo = 4;
constexpr double kCutFromMs = 145.0, kCutToMs = 240.0;

// The quietest cymbal level over the frames kRingBeforeFrom..kRingBeforeTo before
// frame `n`: the ring sounding up to it; nullopt for an onset too near the start.
std::optional<float> ring_before(std::span<const PercussionFrame> frames, std::size_t n) {
  if (n < kRingBeforeTo) return std::nullopt;
  float quiet = INFINITY;
  for (std::size_t b = kRingBeforeFrom; b <= kRingBeforeTo; ++b)
    quiet = std::min(quiet, cymbal_band(frames[n - b]));
  return quiet;
}

// The mean cymbal level kCutFromMs..kCutToMs after frame `n`, read up to frame `last`;
// nullopt where the span is empty.
std::optional<float> level_after(std::span<const PercussionFrame> frames, std::size_t n,
                                 std::uint32_t sample_rate, std::size_t last) {
  const auto frames_for = [&](double ms) {
    return n + base::saturating_round<std::size_t>(ms / 1000.0 * static_cast<double>(sample_rate) /
                                                   kHopSamples);
  };
  const std::size_t from = frames_for(kCutFromMs);
  const std::size_t to = std::min({frames_for(kCutToMs), frames.size() - 1, last});
  if (from > to) return std::nullopt;
  float sum = 0.0f;
  for (std::size_t i = from; i <= to; ++i) sum += cymbal_band(frames[i]);
  return sum / static_cast<float>(to - from + 1);
}

// Whether the open ring of the stroke at frame `struck` is cut off at frame `n`, that
// ring sounding up to it at `sounds_on` of the stroke's peak or more.
bool cuts_open_ring(std::span<const PercussionFrame> frames, std::size_t struck, std::size_t n,
                    std::uint32_t sample_rate, std::size_t last,
                    float sounds_on = kOpenRingSoundsOn) {
  float peak = 0.0f;
  for (std::size_t i = struck; i <= std::min(struck + 2, frames.size() - 1); ++i)
    keep_larger(peak, cymbal_band(frames[i]));
  const std::optional<float> before = ring_before(frames, n);
  if (!before || !(peak > kTiny) || *before < sounds_on * peak) return false;
  const std::optional<float> after = level_after(frames, n, sample_rate, last);
  return after && *after < kCutRingShare * *before;
}

// Struck on a kick into an open hat's ring, the closed hat may instead read as a ride,
// the ring it ends lending it a ride's sustain (a kit tuned down rings longer), and a
// ride on every beat then runs the open offbeats between into a ride played. An open
// hat rings on near its full level until the hat closes it, where a ride's wash has
// fallen by the next stroke: a ride written with a kick, with no snare, is the closed
// hat where the ring before it still sounds at kHatRingSoundsOn of its stroke's peak
// and is cut off there as above. Measured on the rendered tuning kits (strokes written
// as a kick and a ride after an open ring): the closed hats of four-on-the-floor
// grooves cut to 0.38-0.58 of it meet the ring at 0.43-0.52 of its peak; rides struck
// on a kick into a ring sounding at 0.4 or more keep 0.79 or more of it, and the one
// ride kept under kCutRingShare (a jazz ride with the foot's chick) met its ring at
// 0.32, every ride keeping under 0.7 at 0.35 or less.
constexpr float kHatRingSoundsOn = 0.4f;

bool writes_ride_on_a_kick(std::span<const ClassifiedHit> hits) {
  return writes_piece(hits, DrumPiece::kick) && writes_piece(hits, DrumPiece::ride) &&
         !writes_piece(hits, DrumPiece::snare);
}

void hats_closing_open_rings(std::span<const OnsetCandidate> candidates,
                             std::span<const PercussionFrame> frames, std::uint32_t sample_rate,
                             std::span<std::vector<ClassifiedHit>> classified,
                             const std::vector<bool>& rings_on) {
  // The stroke before, where it struck an open ring (candidates that only ring on
  // from a stroke left out).
  std::optional<std::size_t> open;
  for (std::size_t i = 0; i < classified.size(); ++i) {
    if (rings_on[i]) continue;
    const bool has_cymbal = std::ranges::any_of(
        classified[i], [](const ClassifiedHit& hit) { return is_cymbal(hit.piece); });
    if (!has_cymbal && open &&
        cuts_open_ring(frames, candidates[*open].frame, candidates[i].frame, sample_rate,
                       last_frame_before(candidates[i].context.next_attack_frame)))
      classified[i].push_back({DrumPiece::closed_hat, candidates[i].context.hat_strength});
    else if (open && writes_ride_on_a_kick(classified[i]) &&
             cuts_open_ring(frames, candidates[*open].frame, candidates[i].frame, sample_rate,
                            last_frame_before(candidates[i].context.next_attack_frame),
                            kHatRingSoundsOn))
      for (ClassifiedHit& hit : classified[i])
        if (hit.piece == DrumPiece::ride) hit.piece = DrumPiece::closed_hat;
    const std::optional<DrumPiece> lone = lone_cymbal(classified[i], false);
    open = lone && (*lone == DrumPiece::open_hat || *lone == DrumPiece::ride ||
                    (*lone == DrumPiece::crash && !writes_drum(classified[i])))
               ? std::optional<std::size_t>{i}
               : std::nullopt;
  }
}

// What each candidate wrote: its classified hits, and whether it only rings on from
// the stroke before (a candidate of the cymbal band alone whose cymbal level only
// decays).
struct CandidateHits {
  std::vector<std::vector<ClassifiedHit>> hits;
  std::vector<bool> rings_on;
};

bool writes_tom(std::span<const ClassifiedHit> hits) {
  return std::ranges::any_of(hits, [](const ClassifiedHit& h) { return is_tom(h.piece); });
}
bool writes_cymbal(std::span<const ClassifiedHit> hits) {
  return std::ranges::any_of(hits, [](const ClassifiedHit& h) { return is_cymbal(h.piece); });
}

// Four-on-the-floor's hats: closed on the beats with the kick, open on the offbeats,
// struck alone. Some multi-sampled kits' open hat falls to about a quarter of its
// attack within 60 ms and holds there until the hat closes, a sustain other kits'
// closed hats keep too (their samples or rooms ring that long), so no fixed cut tells
// it. The take's own hats do: one hat struck closed rings alike wherever it is struck,
// so where most of the hats struck alone ring on many times longer than the take's
// hats struck with a kick alone, the hands open the hat between the closed strokes.
// Read 120-240 ms on (cymbal_late_sustain), up to the next stroke. Measured on the
// rendered kits: in every closed-hat groove three in four of the hats struck alone
// ring at most 2.3 times the median of the take's hats on a kick; in four-on-the-floor
// 12-1000 times (a take whose hats were already written open among them).
constexpr float kOpenOverKickHatsRing = 6.0f;
// The share of the take's hats struck alone that must ring open, and the fewest hats
// of each kind to read a take's hats from.
constexpr float kOpenLoneHatsShare = 0.75f;
constexpr std::size_t kLeastLoneHatsToOpen = 8, kLeastKickHatsToOpen = 4;

// A candidate's cymbal sustain 120-240 ms on, read up to its next attack (see
// cymbal_late_sustain).
std::optional<float> late_sustain_of(std::span<const OnsetCandidate> candidates,
                                     std::span<const PercussionFrame> frames,
                                     std::uint32_t sample_rate, std::size_t i) {
  return cymbal_late_sustain(frames, candidates[i].frame, sample_rate,
                             last_frame_before(candidates[i].context.next_attack_frame));
}

bool is_open_or_closed_hat(DrumPiece piece) {
  return piece == DrumPiece::closed_hat || piece == DrumPiece::open_hat;
}

// The hat a candidate wrote struck alone (no drum with it), or with a kick alone.
enum class HatStroke : std::uint8_t { none, alone, on_a_kick };

HatStroke hat_stroke(std::span<const ClassifiedHit> hits) {
  const auto hat = std::ranges::find_if(
      hits, [](const ClassifiedHit& hit) { return is_open_or_closed_hat(hit.piece); });
  if (hat == hits.end() || writes_piece(hits, DrumPiece::snare) || writes_tom(hits))
    return HatStroke::none;
  if (!writes_drum(hits)) return HatStroke::alone;
  return hat->piece == DrumPiece::closed_hat && writes_piece(hits, DrumPiece::kick)
             ? HatStroke::on_a_kick
             : HatStroke::none;
}

void open_hats_ringing_over_kick_hats(std::span<const OnsetCandidate> candidates,
                                      std::span<const PercussionFrame> frames,
                                      std::uint32_t sample_rate,
                                      std::span<std::vector<ClassifiedHit>> classified,
                                      const std::vector<bool>& rings_on) {
  std::vector<float> on_kicks;
  std::vector<std::pair<std::size_t, float>> alone;  // candidate, late sustain (0: unread)
  for (std::size_t i = 0; i < classified.size(); ++i) {
    const HatStroke stroke = rings_on[i] ? HatStroke::none : hat_stroke(classified[i]);
    if (stroke == HatStroke::none) continue;
    const std::optional<float> late = late_sustain_of(candidates, frames, sample_rate, i);
    if (stroke == HatStroke::alone)
      alone.emplace_back(i, late.value_or(0.0f));
    else if (late)
      on_kicks.push_back(*late);
  }
  if (alone.size() < kLeastLoneHatsToOpen || on_kicks.size() < kLeastKickHatsToOpen) return;
  const float open_from = kOpenOverKickHatsRing * std::max(median_of(on_kicks), kTiny);
  const auto rings_open = [&](const auto& hat) { return hat.second >= open_from; };
  const auto open = static_cast<std::size_t>(std::ranges::count_if(alone, rings_open));
  if (static_cast<float>(open) < kOpenLoneHatsShare * static_cast<float>(alone.size())) return;
  for (const auto& hat : alone)
    if (rings_open(hat))
      for (ClassifiedHit& hit : classified[hat.first])
        if (hit.piece == DrumPiece::closed_hat) hit.piece = DrumPiece::open_hat;
}

// A hat read open, struck alone or beside a drum, whose ring 120-240 ms on is no
// longer than the take's own closed hats struck alone (see cymbal_late_sustain) is
// that hat struck closed: a long-ringing kit's closed hat holds its sustain there, and
// a drum's onset lends it the open hat's early one. An open hat rings on well over the
// same hat struck closed (on the rendered kits 0.21 or more of its attack, closed hats
// struck alone 0.02-0.14). The hat's ring is read above the level it was struck into
// (see cymbal_own_late_sustain): a closed hat struck into a crash's decaying wash,
// 300-900 ms after the downbeat's crash, reads the wash as its ring (0.26-0.31 of its
// attack on a kit whose closed hats keep 0.1 struck alone) and was written open,
// though 120-240 ms on the wash has fallen under the level the hat was struck into.
// Measured on the rendered tuning kits, in takes with enough closed hats struck alone
// to read: the closed hats read open ring above the level before them at most 1.62
// times the take's closed hats, the open hats 15 times or more.
constexpr float kOpenOverClosedHatsRing = 2.0f;
constexpr std::size_t kLeastClosedHatsToRead = 8;

void closed_hats_ringing_as_the_takes_closed_hats(std::span<const OnsetCandidate> candidates,
                                                  std::span<const PercussionFrame> frames,
                                                  std::uint32_t sample_rate,
                                                  std::span<std::vector<ClassifiedHit>> classified,
                                                  const std::vector<bool>& rings_on) {
  const auto late_sustain = [&](std::size_t i) {
    return late_sustain_of(candidates, frames, sample_rate, i);
  };
  std::vector<float> closed;
  for (std::size_t i = 0; i < classified.size(); ++i)
    if (!rings_on[i] && hat_stroke(classified[i]) == HatStroke::alone &&
        writes_piece(classified[i], DrumPiece::closed_hat))
      if (const std::optional<float> late = late_sustain(i)) closed.push_back(*late);
  if (closed.size() < kLeastClosedHatsToRead) return;
  const float open_from = kOpenOverClosedHatsRing * median_of(closed);
  for (std::size_t i = 0; i < classified.size(); ++i) {
    if (rings_on[i] || !writes_piece(classified[i], DrumPiece::open_hat)) continue;
    const std::optional<float> late =
        cymbal_own_late_sustain(frames, candidates[i].frame, sample_rate,
                                last_frame_before(candidates[i].context.next_attack_frame));
    if (!late || *late >= open_from) continue;
    for (ClassifiedHit& hit : classified[i])
      if (hit.piece == DrumPiece::open_hat) hit.piece = DrumPiece::closed_hat;
  }
}

// Every candidate classified first: a cymbal under a snare is read from the cymbals
// around it.
CandidateHits classify_candidates(std::span<const OnsetCandidate> candidates,
                                  std::span<const PercussionFrame> frames, float sensitivity,
                                  std::uint32_t sample_rate) {
  CandidateHits out;
  out.hits.reserve(candidates.size());
  out.rings_on.reserve(candidates.size());
  for (const auto& [candidate, t, context] : candidates) {
    out.hits.push_back(classify_onset(frames, candidate, context, sensitivity, sample_rate));
    out.rings_on.push_back(rings_on_from_before(frames, {candidate, t, context}));
  }
  return out;
}

// A candidate written as a tom is classified again when a later candidate within
// its ring span is written as a kick: that kick's body is a new stroke's, no ring of
// the tom's, and the ring is read above it (see HitContext).
void reclassify_toms_before_kicks(std::span<const OnsetCandidate> candidates,
                                  std::span<const PercussionFrame> frames, float sensitivity,
                                  std::uint32_t sample_rate, CandidateHits& written) {
  const std::size_t tom_ring_frames = ring_frames(kTomRingToMs, sample_rate);
  for (std::size_t k = 0; k < candidates.size(); ++k) {
    if (!writes_tom(written.hits[k])) continue;
    for (std::size_t j = k + 1; j < candidates.size(); ++j) {
      if (candidates[j].frame > candidates[k].frame + tom_ring_frames) break;
      if (!writes_piece(written.hits[j], DrumPiece::kick)) continue;
      HitContext context = candidates[k].context;
      context.next_kick_frame = candidates[j].frame;
      written.hits[k] =
          classify_onset(frames, candidates[k].frame, context, sensitivity, sample_rate);
      break;
    }
  }
}

// Candidate `c` classified again as a stroke in a run of toms (see HitContext::in_tom_run).
std::vector<ClassifiedHit> classify_in_tom_run(std::span<const PercussionFrame> frames,
                                               const OnsetCandidate& c, float sensitivity,
                                               std::uint32_t sample_rate) {
  HitContext context = c.context;
  context.in_tom_run = true;
  return classify_onset(frames, c.frame, context, sensitivity, sample_rate);
}

bool writes_one_tom(std::span<const ClassifiedHit> hits) {
  return hits.size() == 1 && is_tom(hits[0].piece);
}

// How often the candidates beside a tom are read again as part of its run.
constexpr int kTomRunPasses = 2;

// The candidates beside one written as a tom, themselves no tom yet, are classified
// again as part of a run of toms (see HitContext::in_tom_run); a tom found so is
// kept, anything else stays as it was written.
void reclassify_tom_runs(std::span<const OnsetCandidate> candidates,
                         std::span<const PercussionFrame> frames, float sensitivity,
                         std::uint32_t sample_rate, CandidateHits& written) {
  for (int pass = 0; pass < kTomRunPasses; ++pass) {
    std::vector<std::size_t> beside;
    for (std::size_t k = 0; k < candidates.size(); ++k)
      if (!writes_tom(written.hits[k]) &&
          ((k > 0 && writes_tom(written.hits[k - 1])) ||
           (k + 1 < candidates.size() && writes_tom(written.hits[k + 1]))))
        beside.push_back(k);
    for (const std::size_t k : beside) {
      std::vector<ClassifiedHit> again =
          classify_in_tom_run(frames, candidates[k], sensitivity, sample_rate);
      if (writes_tom(again)) written.hits[k] = std::move(again);
    }
  }
}

// How far the tail pitch of a stroke may lie from that of the tom struck just before
// it, as a share of the tom's, for the two to be one drum struck twice: the pitch a
// tom's ring is read at wanders about as much from frame to frame (see the
// classification's steady ring).
constexpr float kSameDrumPitch = 0.08f;
// The share of the take's kicks' head (see HitContext::kick_head_level) from which a
// stroke struck after a floor tom is a kick: a kick's head may ring as low as a floor
// tom's body, but it sounds as deep as the take's kicks, where a tom struck again into
// its own ring reaches under two thirds of them (0.25-0.65 on the rendered fills;
// their kicks after the fill 1.1-1.3).
constexpr float kKickHeadOfTheTake = 0.8f;

// Whether the stroke at candidate `c` sounds as deep as the take's kicks
// (kKickHeadOfTheTake): a kick struck in or after a fill, however low its head rings.
bool as_deep_as_the_takes_kicks(std::span<const PercussionFrame> frames, const OnsetCandidate& c) {
  return c.context.kick_head_level > 0.0f &&
         kick_head_level(frames, c.frame, last_frame_before(c.context.next_attack_frame)) >=
             kKickHeadOfTheTake * c.context.kick_head_level;
}

// Whether the stroke's air attack (7.5-16.5 kHz) lies under `share` of its attack in
// the low and low-mid bands: a tom's stick, where a snare's wires or a hat's sizzle
// would fill the air band.
bool attack_lies_low(const PercussionFrame& s, float share) {
  return s.air_rise < share * (s.low_rise + s.low_mid_rise);
}

// The most air attack (7.5-16.5 kHz), as a share of its attack in the low and low-mid
// bands, of a stroke read as a snare that may be a tom struck again: a snare's wires
// crack at the stroke and fill the air band with it (the rendered kits' snares 0.065
// or more of it), while a tom's stick brings little there (a close-miked kit's toms in
// a fill 0.012-0.017).
constexpr float kStruckAgainAirShare = 0.05f;

bool writes_one_of(std::span<const ClassifiedHit> hits, DrumPiece a, DrumPiece b) {
  return hits.size() == 1 && (hits[0].piece == a || hits[0].piece == b);
}

// Whether `hits` are a kick and one hi-hat: a tom struck again whose stick's click
// read as the hat over its head.
bool writes_kick_with_a_hat(std::span<const ClassifiedHit> hits) {
  return hits.size() == 2 && writes_piece(hits, DrumPiece::kick) &&
         std::ranges::any_of(hits, [](const ClassifiedHit& h) { return is_hi_hat(h.piece); });
}

// A fill's floor tom fills the kick band as its head is struck, while its stick's
// crack and its shell's body build in the bands above over the next frames: the
// snare- and cymbal-band peaks may come as far after the kick-band peak as a kick
// peak may come after a click's (kKickMatchFrames), past the frames a candidate merges
// (kKickSpillFrames). The stroke is then split in two: the head, whose tail and ring
// the next attack cuts off after a few frames, so no tom's test can read it and it is
// written as a kick (its stick's click as a hat beside it), and the body, with no
// kick-band peak of its own, whose head as deep as the take's kicks writes a kick
// again. A candidate written as a kick (alone or with a hi-hat), holding a kick peak
// and no snare peak, beside a candidate written as a tom within the ring span
// (kTomRingToMs), whose next candidate holds no kick peak and comes within
// kKickMatchFrames, is read again as one stroke with it: its windows read on to the
// candidate after that body, in the run of toms. Where that reads as one tom, the tom
// is written at the head and the body writes nothing. A kick is struck with the
// hands' stroke, within the frames a candidate merges, not a few frames before it.
void toms_heads_before_their_bodies(std::span<const OnsetCandidate> candidates,
                                    std::span<const PercussionFrame> frames, float sensitivity,
                                    std::uint32_t sample_rate, CandidateHits& written) {
  const std::size_t ring = ring_frames(kTomRingToMs, sample_rate);
  // Whether candidates `a` and `b` (a before b) lie within a tom's ring span, one of
  // them written as a tom.
  const auto beside_a_tom = [&](std::size_t a, std::size_t b, std::size_t tom) {
    return writes_tom(written.hits[tom]) && candidates[b].frame <= candidates[a].frame + ring;
  };
  for (std::size_t k = 0; k + 1 < candidates.size(); ++k) {
    const OnsetCandidate& head = candidates[k];
    const OnsetCandidate& body = candidates[k + 1];
    const std::vector<ClassifiedHit>& hits = written.hits[k];
    if (!(writes_one_of(hits, DrumPiece::kick, DrumPiece::kick) || writes_kick_with_a_hat(hits)) ||
        !head.context.kick_found || head.context.snare_found || body.context.kick_found ||
        body.frame > head.frame + kKickMatchFrames)
      continue;
    const bool in_run = (k > 0 && beside_a_tom(k - 1, k, k - 1)) ||
                        (k + 2 < candidates.size() && beside_a_tom(k + 1, k + 2, k + 2));
    if (!in_run) continue;
    HitContext context = head.context;
    context.in_tom_run = true;
    context.next_attack_frame = body.context.next_attack_frame;
    std::vector<ClassifiedHit> tom =
        classify_onset(frames, head.frame, context, sensitivity, sample_rate);
    if (!writes_one_tom(tom)) continue;
    written.hits[k] = std::move(tom);
    written.hits[k + 1].clear();
    ++k;
  }
}

// The stroke's mid attack (upper-mid rise) over its kick level (deep and low bands):
// how hard it cracks over its head.
float mid_crack(const PercussionFrame& s) {
  const float level = s.deep_mag + s.low_mag;
  return level > kTiny ? s.upper_mid_rise / level : 0.0f;
}

// The least mid crack (see mid_crack), as a share of the tom's struck just before, of
// a stroke that is that tom struck again though it sounds as deep as the take's
// kicks: a floor tom's head may fill the kick band as a kick's does, but its stick
// cracks in the upper mid over it (a floor tom struck twice: 0.85 of the stroke
// before), where a kick's beater brings a fraction of a stick's (kicks struck in the
// same take 0.05-0.2 of that tom's).
constexpr float kStickCrackOfTheTom = 0.5f;
// The most mid crack (see mid_crack), as a share of the tom's struck before, of a
// stroke read as a lone kick sooner than a tom's body rings (kTomRingFromMs) after that
// tom, at its pitch, that is that tom's ring swelling and no stroke: no stick or beater
// struck it (such swells 0.05 at most, a tom struck again 0.13 or more of the stroke
// before).
constexpr float kSwellCrackOfTheTom = 0.1f;

// A fill strikes one tom two or more times in a row, each stroke into the ring of the
// one before. The stroke struck again rises only over that ring, so its attack reads
// small and its body rings on little before the next stroke cuts it off, and its
// stick's noise over a loud ring reads as a snare's wires: the tom's tests fail on it
// where they passed on the first stroke, and it was written as a lone snare or a lone
// kick. But a drum struck again rings at its own pitch: a stroke written as one snare
// or one kick, struck within the tom's ring span (kTomRingToMs) after a candidate
// written as a tom, whose tail pitch lies within kSameDrumPitch of that tom's and
// whose head sounds shallower than the take's kicks (kKickHeadOfTheTake), is that tom.
// A snare's body mostly rings above every tom's, and one tuned as low is told by its
// wires' crack (kStruckAgainAirShare). A kick that ends the fill may ring at a floor
// tom's pitch, so a stroke read as a kick is the tom only where the run goes on after
// it: the next candidate within the span is a tom, or such a stroke again. A floor
// tom's head may sound as deep as the take's kicks, its stick's click read as a hat
// beside it: a stroke written as a kick and a hat is the tom where its stick cracks
// in the upper mid as the tom's before did (kStickCrackOfTheTom), which a kick's
// beater does not. And a lone kick within kTomRingFromMs of the tom, at its pitch,
// with no crack of its own (kSwellCrackOfTheTom) is that tom's ring swelling: it
// writes nothing, and the stroke after it is read against the tom.
void toms_struck_again(std::span<const OnsetCandidate> candidates,
                       std::span<const PercussionFrame> frames, std::uint32_t sample_rate,
                       CandidateHits& written) {
  const std::size_t ring = ring_frames(kTomRingToMs, sample_rate);
  const auto pitch = [&](std::size_t k) {
    return onset_tail(frames, candidates[k].frame, sample_rate,
                      last_frame_before(candidates[k].context.next_attack_frame))
        .pitch_hz;
  };
  // Whether candidate `k`, written as one snare, one kick or a kick with a hat, is the
  // drum that rang at `tone` struck again, within the span after candidate `from`.
  const auto struck_again = [&](std::size_t k, std::size_t from, float tone) {
    const OnsetCandidate& c = candidates[k];
    const bool kick_with_a_hat = writes_kick_with_a_hat(written.hits[k]);
    if (!(writes_one_of(written.hits[k], DrumPiece::snare, DrumPiece::kick) ||
          kick_with_a_hat) ||
        c.frame > candidates[from].frame + ring)
      return false;
    if (!(std::fabs(pitch(k) - tone) <= kSameDrumPitch * tone)) return false;
    const PercussionFrame s = onset_summary(frames, c.frame);
    if (written.hits[k][0].piece == DrumPiece::snare &&
        !attack_lies_low(s, kStruckAgainAirShare))
      return false;
    if (!as_deep_as_the_takes_kicks(frames, c)) return true;
    // A head as deep as the take's kicks is the tom's only where its stick cracked
    // over it as it did over the tom before, and read as the hat beside it.
    if (!kick_with_a_hat) return false;
    const float before = mid_crack(onset_summary(frames, candidates[from].frame));
    return before > 0.0f && mid_crack(s) >= kStickCrackOfTheTom * before;
  };
  const std::size_t swell_span = ring_frames(kTomRingFromMs, sample_rate);
  // The candidate the one before `k` left as the tom's ring swelling: the stroke
  // after it is read against that tom.
  std::size_t swell_of = SIZE_MAX;
  for (std::size_t k = 1; k < candidates.size(); ++k) {
    const std::size_t from = swell_of != SIZE_MAX ? swell_of : k - 1;
    swell_of = SIZE_MAX;
    const auto tom = std::ranges::find_if(written.hits[from],
                                          [](const ClassifiedHit& h) { return is_tom(h.piece); });
    if (tom == written.hits[from].end()) continue;
    const float tone = pitch(from);
    if (!(tone > 0.0f) || !struck_again(k, from, tone)) continue;
    if (writes_piece(written.hits[k], DrumPiece::kick)) {
      const bool goes_on =
          k + 1 < candidates.size() &&
          ((writes_tom(written.hits[k + 1]) &&
            candidates[k + 1].frame <= candidates[k].frame + ring) ||
           struck_again(k + 1, k, tone));
      if (!goes_on) continue;
    }
    if (writes_one_of(written.hits[k], DrumPiece::kick, DrumPiece::kick) &&
        candidates[k].frame < candidates[from].frame + swell_span &&
        !(mid_crack(onset_summary(frames, candidates[k].frame)) >=
          kSwellCrackOfTheTom * mid_crack(onset_summary(frames, candidates[from].frame)))) {
      written.hits[k].clear();
      swell_of = from;
      continue;
    }
    // The stroke is the tom alone: a hat read beside it was its stick's click.
    const auto kick = std::ranges::find_if(written.hits[k], [](const ClassifiedHit& h) {
      return h.piece == DrumPiece::kick || h.piece == DrumPiece::snare;
    });
    written.hits[k] = {ClassifiedHit{tom->piece, kick->confidence}};
  }
}

// The least low-mid level a stroke's tail holds (see OnsetTail), as a share of its
// onset's, for a stroke read as a snare in a run of toms to be a tom: a tom's body
// rings on through the tail. Measured on the rendered tuning kits' fills: the toms so
// read hold 0.2-0.37 of their onset there, half the kits' lone snares under 0.04 (but
// a snare in a room may hold as long: the run tells the two, not the ring alone).
constexpr float kRunTomBodyHold = 0.12f;

// A fill moves from tom to tom, and through a room and a bus compressor a tom struck
// into the ring of a higher one swells with it: its attack reads small, its stick's
// noise reads as a snare's wires, and its pitch is read at its own drum's, not the
// tom's before (so it is no tom struck again, see toms_struck_again). But its stick
// brings little to the air band, where a snare's wires crack (kStruckAgainAirShare),
// and its body rings on (kRunTomBodyHold). A stroke written as one snare, within the
// ring span (kTomRingToMs) after a candidate written as a tom, whose air attack lies
// low, whose body rings on and whose head sounds shallower than the take's kicks, is a
// tom where the run goes on after it: the next candidate within the span is a tom, or
// such a stroke again. A kick struck with a crash as the fill ends may read as a snare
// as low in the air band, but no tom follows it. Measured on the rendered tuning kits:
// every stroke so read was a tom of the fill.
void toms_read_as_snares_in_a_run(std::span<const OnsetCandidate> candidates,
                                  std::span<const PercussionFrame> frames,
                                  std::uint32_t sample_rate, CandidateHits& written) {
  const std::size_t ring = ring_frames(kTomRingToMs, sample_rate);
  const auto stick_alone = [&](std::size_t k) {
    return writes_one_of(written.hits[k], DrumPiece::snare, DrumPiece::snare) &&
           attack_lies_low(onset_summary(frames, candidates[k].frame), kStruckAgainAirShare) &&
           !as_deep_as_the_takes_kicks(frames, candidates[k]);
  };
  const auto within_span = [&](std::size_t before, std::size_t k) {
    return candidates[k].frame <= candidates[before].frame + ring;
  };
  for (std::size_t k = 1; k + 1 < candidates.size(); ++k) {
    if (!writes_tom(written.hits[k - 1]) || !within_span(k - 1, k) || !stick_alone(k) ||
        !within_span(k, k + 1) || !(writes_tom(written.hits[k + 1]) || stick_alone(k + 1)))
      continue;
    const OnsetTail tail = onset_tail(frames, candidates[k].frame, sample_rate,
                                      last_frame_before(candidates[k].context.next_attack_frame));
    if (!(tail.low_mid_mean >=
          kRunTomBodyHold * onset_summary(frames, candidates[k].frame).low_mid_mag))
      continue;
    written.hits[k] = {ClassifiedHit{tom_for_pitch(tail.pitch_hz), written.hits[k][0].confidence}};
  }
}

// The least mid crack (see mid_crack), as a multiple of the take's kicks' (see
// HitContext::lone_kick_mid_share), of a stroke in a fill that is a tom's stick and
// no kick's beater: a beater's felt brings little over its head (the take's kicks
// with a hat 0.8-1.2 of that share), a tom's stick cracks over it (a floor tom struck
// after a higher tom 3.6-4.9 of it).
constexpr float kStickOverTheTakesKicks = 2.0f;

// Whether `hits` are a kick and one hi-hat or a snare: a tom whose stick's click or
// crack over its head read as the cymbal or the snare beside a kick.
bool writes_kick_with_a_stick(std::span<const ClassifiedHit> hits) {
  return hits.size() == 2 && writes_piece(hits, DrumPiece::kick) &&
         std::ranges::any_of(hits, [](const ClassifiedHit& h) {
           return is_hi_hat(h.piece) || h.piece == DrumPiece::snare;
         });
}

// The most air sustain (see air_sustain), as a share of the median of the take's
// strokes written as a kick with a hat outside any tom's ring, of a "hat" beside a
// kick after a tom that is that tom's stick: a hat's sizzle rings on through the
// shell tail, while a stick's click is gone there. On the rendered tuning kits the
// floor toms of the fills read as a kick with a hat after a tom held 0.04-0.36 of
// their take's (a few 0.5-0.54), the kicks played with a hat just after a stroke
// written as a tom (metal, triplet and fills grooves) 0.7 or more; kicks with a hat
// away from any tom reach down to 0.32 in a fast metal groove.
constexpr float kStickClickOfTheTakesHats = 0.5f;
// The least tail depth (see tail_depth) of a stroke read as a kick with a stick's click
// after a tom that is a kick all the same: a floor tom as deep as the kicks still rings
// its body in the low-mid band over its head, where an electronic kick's head glides
// down through the deep band alone and its hat may die as a stick's click. Measured on
// the rendered tuning kits' fills: such floor toms' tails 0.18-3.6 times as deep as
// their low-mid, the electronic kicks that end a fill with a short hat 11.8 or more.
constexpr float kKickTailUnderAStick = 6.0f;
// The least air sustain (see air_sustain) of a stroke read as a kick with a stick's
// crack after a tom that is a kick struck with a crash: a stick's crack dies by the
// shell tail, where a crash's wash spreads and holds its air there about as loud as
// when struck, and its upper mid lends the kick a stick's crack. Measured on the
// rendered tuning kits' fills: the toms rewritten after a tom held 0.08-0.69 of their
// air there, the kicks struck with a crash that ends a fill 0.91 or more (1.27-1.39
// where they read as a kick with a stick's crack).
constexpr float kCrashWashOverAStick = 0.9f;

// Where a closed hat's stick has died away and a snare's shell still rings, ms after
// the stroke's peak: past the hat's attack window (one frame before to three after)
// and short of the next sixteenth of a fast groove.
constexpr double kShellTailFromMs = 23.0;
constexpr double kShellTailToMs = 46.0;

// The frames [from, to) of the shell tail after the peak at `peak` (see
// kShellTailFromMs), cut at the file's end.
std::pair<std::size_t, std::size_t> shell_tail_frames(std::span<const PercussionFrame> frames,
                                                      std::size_t peak,
                                                      std::uint32_t sample_rate) {
  const std::size_t from =
      std::min(peak + ring_frames(kShellTailFromMs, sample_rate), frames.size());
  const std::size_t to = std::min(peak + ring_frames(kShellTailToMs, sample_rate), frames.size());
  return {from, std::max(from, to)};
}

// The air level (7.5-16.5 kHz) a stroke at `peak` holds over the shell tail (see
// kShellTailFromMs) over its loudest before it: how far its cymbal's sizzle rings
// on. nullopt where the tail reaches past frame `last` (the next attack) or nothing
// rose in the air band.
std::optional<float> air_sustain(std::span<const PercussionFrame> frames, std::size_t peak,
                                 std::size_t last, std::uint32_t sample_rate) {
  const auto [from, to] = shell_tail_frames(frames, peak, sample_rate);
  if (from == to || to - 1 > last) return std::nullopt;
  return air_held(frames, peak, from, to);
}

// A fill moves from tom to tom, each struck into the ring of the one before, and a
// floor tom's head fills the kick band as a kick's does: struck after a higher tom
// it may read as a kick with its stick's click as a hat, or its crack as a snare,
// beside it. Its pitch is its own, so it is no tom struck again (see
// toms_struck_again), and it may be the fill's last stroke before the crash, so no
// run need go on after it. But a kick's beater brings little over its head where a
// stick cracks: a stroke written as a kick with a hat or a snare, struck within the
// ring span (kTomRingToMs) after a candidate written as a tom, whose head sounds
// shallower than the take's kicks (kKickHeadOfTheTake), whose mid crack stands
// kStickOverTheTakesKicks over the take's kicks' and kStickCrackOfTheTom of the tom's
// before, and whose air attack lies low as a stick's (kStruckAgainAirShare, no
// snare's wires), is a tom, the one its pitch tells. A kick played with the hat as
// the groove resumes sounds as deep as the take's kicks, and cracks as they do. But
// on some kits a floor tom sounds as deep as the kicks and cracks no more than they
// do, and its stick's click is all there is of the hat: a stroke written as a kick
// with a hat there, within the ring span after a written tom, whose hat's air dies
// by the shell tail (kStickClickOfTheTakesHats of the take's kicks with a hat) is the
// tom as well. A kick played with a hat keeps the hat's sizzle, and a kick whose hat
// dies as quickly still rings on in the deep band alone (kKickTailUnderAStick). A
// kick struck with a crash as the fill ends cracks in the upper mid with the crash's
// edge, but the wash holds its air through the shell tail (kCrashWashOverAStick).
void toms_read_as_kicks_with_a_stick(std::span<const OnsetCandidate> candidates,
                                     std::span<const PercussionFrame> frames,
                                     std::uint32_t sample_rate, CandidateHits& written) {
  const std::size_t ring = ring_frames(kTomRingToMs, sample_rate);
  const auto after_a_tom = [&](std::size_t k) {
    return k > 0 && writes_tom(written.hits[k - 1]) &&
           candidates[k].frame <= candidates[k - 1].frame + ring;
  };
  const auto sustain = [&](std::size_t k) {
    return air_sustain(frames, candidates[k].frame,
                       last_frame_before(candidates[k].context.next_attack_frame), sample_rate);
  };
  std::vector<float> hats;
  for (std::size_t k = 0; k < candidates.size(); ++k)
    if (writes_kick_with_a_hat(written.hits[k]) && !after_a_tom(k))
      if (const std::optional<float> air = sustain(k)) hats.push_back(*air);
  const float takes_hats = median_of(hats);
  // Whether candidate `k`, a kick with a hat after a tom, holds a hat whose air dies
  // as a stick's click does.
  const auto stick_click = [&](std::size_t k) {
    if (!(takes_hats > 0.0f) || !writes_kick_with_a_hat(written.hits[k]) || !after_a_tom(k))
      return false;
    const std::optional<float> air = sustain(k);
    return air && *air < kStickClickOfTheTakesHats * takes_hats;
  };
  for (std::size_t k = 1; k < candidates.size(); ++k) {
    const OnsetCandidate& c = candidates[k];
    const bool clicks = stick_click(k);
    if (!clicks) {
      if (!writes_kick_with_a_stick(written.hits[k]) || !after_a_tom(k) ||
          !(c.context.lone_kick_mid_share > 0.0f) || as_deep_as_the_takes_kicks(frames, c))
        continue;
      const PercussionFrame s = onset_summary(frames, c.frame);
      const float crack = mid_crack(s);
      const float before = mid_crack(onset_summary(frames, candidates[k - 1].frame));
      if (!(crack >= kStickOverTheTakesKicks * c.context.lone_kick_mid_share) ||
          !(crack >= kStickCrackOfTheTom * before) || !attack_lies_low(s, kStruckAgainAirShare))
        continue;
      if (const std::optional<float> air = sustain(k); air && *air >= kCrashWashOverAStick)
        continue;
    }
    const OnsetTail tail = onset_tail(frames, c.frame, sample_rate,
                                      last_frame_before(c.context.next_attack_frame));
    const float pitch = tail.pitch_hz;
    if (!(pitch > 0.0f) || (clicks && !(tail_depth(tail) < kKickTailUnderAStick))) continue;
    const auto kick = std::ranges::find(written.hits[k], DrumPiece::kick, &ClassifiedHit::piece);
    written.hits[k] = {ClassifiedHit{tom_for_pitch(pitch), kick->confidence}};
  }
}

// Rewrites as the tom its pitch tells each stroke struck within the ring span
// (kTomRingToMs) after a candidate written as a tom that `is_the_next_tom` takes (its
// written hits, the candidate and the last frame before its next attack), keeping the
// confidence of its `piece`: the hands that struck a tom move on to the next one of
// the fill, and what was read over that tom's ring is the stick on the next.
template <class IsTheNextTom>
void toms_within_a_toms_ring(std::span<const OnsetCandidate> candidates,
                             std::span<const PercussionFrame> frames, std::uint32_t sample_rate,
                             CandidateHits& written, DrumPiece piece,
                             IsTheNextTom is_the_next_tom) {
  const std::size_t ring = ring_frames(kTomRingToMs, sample_rate);
  for (std::size_t k = 1; k < candidates.size(); ++k) {
    const OnsetCandidate& c = candidates[k];
    if (!writes_tom(written.hits[k - 1]) || c.frame > candidates[k - 1].frame + ring) continue;
    const std::size_t last = last_frame_before(c.context.next_attack_frame);
    if (!is_the_next_tom(std::span<const ClassifiedHit>(written.hits[k]), c, last)) continue;
    const float pitch = onset_tail(frames, c.frame, sample_rate, last).pitch_hz;
    if (!(pitch > 0.0f)) continue;
    const auto struck = std::ranges::find(written.hits[k], piece, &ClassifiedHit::piece);
    written.hits[k] = {ClassifiedHit{tom_for_pitch(pitch), struck->confidence}};
  }
}

// The most air sustain (see air_sustain) of a stroke read as a kick with a snare and a
// hi-hat after a tom that is a low tom of the fill: a tom's stick and its ring's
// overtones die away in the air band by the shell tail, where the crash struck with
// the kick that ends a fill holds its wash there about as loud as when struck.
// Measured on the rendered tuning kits' fills (four takes of each derived kit): such
// toms held 0.26-0.72 of their air there, the kicks struck with a crash 0.915 or more.
constexpr float kTomAirUnderACrash = 0.8f;

// Whether `hits` are a kick, a snare and one hi-hat: a low tom whose head read as the
// kick, its stick's crack as the snare and its click as the hat.
bool writes_kick_snare_with_a_hat(std::span<const ClassifiedHit> hits) {
  return hits.size() == 3 && writes_piece(hits, DrumPiece::kick) &&
         writes_piece(hits, DrumPiece::snare) &&
         std::ranges::any_of(hits, [](const ClassifiedHit& h) { return is_hi_hat(h.piece); });
}

// A low tom struck into the ring of the tom before, on a kit whose low toms sound
// nearly as deep as its kicks, fills the kick band with its head while its stick
// cracks as a snare's wires and clicks as a hat: it reads as a kick with a snare and
// a hat, as a backbeat would, often as deep as the take's kicks, so neither the
// kick's nor the snare's rewrite after a tom takes it. But a backbeat takes both
// hands and a foot, and the hands that have just struck a tom do not reach the snare
// and the hat within its ring; what ends a fill there is a kick with a crash, and a
// crash's wash holds its air through the shell tail where a tom's dies: a stroke
// written as a kick, a snare and one hi-hat, struck within the ring span
// (kTomRingToMs) after a candidate written as a tom, whose air sustain is read and
// stays under kTomAirUnderACrash, is a tom, the one its pitch tells. A kick with a
// crash whose next attack comes before the shell tail's end shows no sustain and
// stays. On the rendered tuning kits (four takes of each derived kit, every groove)
// the strokes so written there were low and mid toms of the fills, struck 132-157 ms
// after the tom before, or kicks with a crash; no backbeat came within the span.
void toms_read_as_kicks_with_a_snare_and_a_hat(std::span<const OnsetCandidate> candidates,
                                               std::span<const PercussionFrame> frames,
                                               std::uint32_t sample_rate, CandidateHits& written) {
  toms_within_a_toms_ring(
      candidates, frames, sample_rate, written, DrumPiece::kick,
      [&](std::span<const ClassifiedHit> hits, const OnsetCandidate& c, std::size_t last) {
        if (!writes_kick_snare_with_a_hat(hits)) return false;
        const std::optional<float> air = air_sustain(frames, c.frame, last, sample_rate);
        return air && *air < kTomAirUnderACrash;
      });
}

// Whether `hits` are a snare and one hi-hat: a tom whose stick's noise read as the
// snare's wires and whose click read as the hat over them.
bool writes_snare_with_a_hat(std::span<const ClassifiedHit> hits) {
  return hits.size() == 2 && writes_piece(hits, DrumPiece::snare) &&
         std::ranges::any_of(hits, [](const ClassifiedHit& h) { return is_hi_hat(h.piece); });
}

// A fill moves from tom to tom, and on a kit whose toms ring long and bright (a sampled
// kit tuned down), a tom struck into the ring of the one before is heard first as its
// stick: the stick's noise over the ring reads as a snare's wires and its click as a
// hat, while the head, rising only over the ring, passes no tom's test. Its pitch is
// its own drum's, so it is no tom struck again (see toms_struck_again), and it may be
// the fill's last stroke before the crash, so no run need go on after it. But a snare
// played with the hat takes both hands, and a hand that has just struck a tom does not
// reach the snare within that tom's ring: a stroke written as a snare and one hi-hat,
// struck within the ring span (kTomRingToMs) after a candidate written as a tom, whose
// head sounds shallower than the take's kicks (kKickHeadOfTheTake), is a tom, the one
// its pitch tells. A kick struck with a crash as the fill ends reads as a kick with
// the snare and the hat and stays. Measured on the rendered tuning kits (four takes
// of each derived kit, every groove): the strokes so read were toms of the fills, all
// of them, struck 135-163 ms after the tom before; no snare played with a hat came
// sooner than 311 ms after a stroke written as a tom.
void toms_read_as_snares_with_a_hat(std::span<const OnsetCandidate> candidates,
                                    std::span<const PercussionFrame> frames,
                                    std::uint32_t sample_rate, CandidateHits& written) {
  toms_within_a_toms_ring(
      candidates, frames, sample_rate, written, DrumPiece::snare,
      [&](std::span<const ClassifiedHit> hits, const OnsetCandidate& c, std::size_t) {
        return writes_snare_with_a_hat(hits) && !as_deep_as_the_takes_kicks(frames, c);
      });
}

// How long after a kick its ring is read for beats that rise as strokes, ms: a deep
// kick's head rings on for a few hundred ms in partials a few hertz apart, and its
// beats rose as strokes 230-315 ms after a kick struck with a crash, with nothing
// struck there.
constexpr double kKickRingBeatsMs = 350.0;
// The most head (see kick_head_level), as a share of the deepest kick's struck within
// kKickRingBeatsMs before, of a kick-band rise in that kick's ring that may be one of
// the ring's beats: a beat gives back a fraction of the stroke's head (0.27-0.34 of
// it), where a kick struck softly after a loud one still reaches about half of it.
constexpr float kRingBeatHead = 0.4f;

// A kick's ring beats (see kKickRingBeatsMs), and a beat that gives back a little more
// than the one before rises in the kick band as a soft stroke would, with no snare
// or cymbal peak beside it, and reads as a lone kick. But a stroke needs a beater,
// and a beater clicks over the head it strikes, where a ring's beat brings nothing
// above it: a candidate written as one kick, holding only its kick peak, struck past
// a double kick's gap after the stroke before (no stroke of a run, each ringing into
// the next), whose head stays under kRingBeatHead of the deepest kick's written within
// kKickRingBeatsMs before and whose mid crack (see mid_crack) is under that of the
// take's quietest-clicking kicks (HitContext::lone_kick_mid_share), is a beat of that
// kick's ring: it writes nothing. A soft kick whose beater clicks as the take's
// kicks do, or one as deep as the kick before, stays.
//
// Where that deepest kick was struck with a crash (a fill's last stroke), the wash
// flickers in the upper mid over every beat of its ring, and a hat struck alone over
// it cracks there too: no crack tells a beater under the wash, and the head alone is
// read. A beat read here is no kick struck, so the candidate after it follows no
// double kick's stroke: the ring's beats come some 75 ms apart, each after the one
// before. Measured on the rendered tuning kits' fills: such beats 230-310 ms after a
// kick with a crash gave back 0.12-0.31 of its head, cracked 1.04-1.5 times the
// take's kicks' least, and were written as kicks; of the kicks played alone within
// the span after another, none stayed under 0.4 of its head but a double kick's
// strokes (0.397 and up), each after a kick struck.
void beats_of_a_kicks_ring(std::span<const OnsetCandidate> candidates,
                           std::span<const PercussionFrame> frames, std::uint32_t sample_rate,
                           CandidateHits& written) {
  const std::size_t span = ring_frames(kKickRingBeatsMs, sample_rate);
  const auto head = [&](std::size_t k) {
    return kick_head_level(frames, candidates[k].frame,
                           last_frame_before(candidates[k].context.next_attack_frame));
  };
  bool beat_before = false;  // the candidate before was read here as a beat
  for (std::size_t k = 1; k < candidates.size(); ++k) {
    const OnsetCandidate& c = candidates[k];
    const bool after_a_beat = std::exchange(beat_before, false);
    if (!writes_one_of(written.hits[k], DrumPiece::kick, DrumPiece::kick) ||
        c.context.snare_found || c.context.hat_found ||
        (c.context.after_a_kick && !after_a_beat) || !(c.context.lone_kick_mid_share > 0.0f))
      continue;
    float deepest = 0.0f;
    bool under_a_wash = false;  // the deepest kick was struck with a crash
    for (std::size_t j = k; j-- > 0 && candidates[j].frame + span >= c.frame;)
      if (writes_piece(written.hits[j], DrumPiece::kick) && head(j) > deepest) {
        deepest = head(j);
        under_a_wash = writes_piece(written.hits[j], DrumPiece::crash);
      }
    if (!(head(k) < kRingBeatHead * deepest) ||
        (!under_a_wash &&
         !(mid_crack(onset_summary(frames, c.frame)) < c.context.lone_kick_mid_share)))
      continue;
    written.hits[k].clear();
    beat_before = true;
  }
}

// How long after a tom its ring is read for beats that rise as kicks, ms: a floor tom's
// head rings on in the kick band for about half a second, and its beats rose as
// strokes up to 460 ms after it on the rendered fills, with nothing struck there.
constexpr double kTomRingBeatsMs = 600.0;
// The most mid crack (see mid_crack), as a share of the take's quietest-clicking kicks'
// (HitContext::lone_kick_mid_share), of a kick-band rise in a tom's ring that is one
// of the ring's beats: no beater struck it, so nothing cracks over the head (such
// beats 0.2 of that share or less, nine in ten of them), where a kick struck after a
// fill clicks as the take's kicks do (0.54 or more of it) or, where its kick peak
// comes late behind the crash struck with it and its click went to the candidate
// before, sounds deeper than the take's kicks (1.25 times their head or more, the
// ring's beats at most 1.0).
constexpr float kTomRingBeatCrack = 0.25f;

// A fill's floor tom rings on in the kick band long after its stroke, and where a tom
// is struck again into the ring of the one before, their partials beat: a beat that
// rises out of the trough before it reads as a kick peak with nothing above it, and
// is written as a lone kick, 80-460 ms after the tom, where no kick was played. But a
// kick needs a beater, which clicks over the head: a candidate written as one kick,
// holding only its kick peak, struck within kTomRingBeatsMs after a candidate written
// as a tom with no kick written between them, whose mid crack stays under
// kTomRingBeatCrack of the take's quietest-clicking kicks' and whose head sounds
// shallower than the take's kicks (kKickHeadOfTheTake), is a beat of that tom's ring:
// it writes nothing, and the beat after it is read against the same tom.
void beats_of_a_toms_ring(std::span<const OnsetCandidate> candidates,
                          std::span<const PercussionFrame> frames, std::uint32_t sample_rate,
                          CandidateHits& written) {
  const std::size_t span = ring_frames(kTomRingBeatsMs, sample_rate);
  std::optional<std::size_t> tom;  // the frame of the last tom, no kick written since
  for (std::size_t k = 0; k < candidates.size(); ++k) {
    const OnsetCandidate& c = candidates[k];
    if (writes_tom(written.hits[k])) {
      tom = c.frame;
      continue;
    }
    if (!writes_piece(written.hits[k], DrumPiece::kick)) continue;
    if (tom && c.frame <= *tom + span &&
        writes_one_of(written.hits[k], DrumPiece::kick, DrumPiece::kick) &&
        !c.context.snare_found && !c.context.hat_found &&
        c.context.lone_kick_mid_share > 0.0f &&
        mid_crack(onset_summary(frames, c.frame)) <
            kTomRingBeatCrack * c.context.lone_kick_mid_share &&
        !as_deep_as_the_takes_kicks(frames, c)) {
      written.hits[k].clear();
      continue;
    }
    tom.reset();
  }
}

// Whether candidate `k` (k > 0) holds neither a kick nor a snare peak and lies within
// the ring span (`ring` frames) after a candidate written as a tom: a stick's click in a
// fill, if anything but a cymbal struck alone.
bool cymbal_alone_in_a_toms_ring(std::span<const OnsetCandidate> candidates,
                                 const CandidateHits& written, std::size_t k, std::size_t ring) {
  const OnsetCandidate& c = candidates[k];
  return !c.context.kick_found && !c.context.snare_found && writes_tom(written.hits[k - 1]) &&
         c.frame <= candidates[k - 1].frame + ring;
}

// How many frames after a stick's snare-band peak its drum's kick-band peak may come
// (46 ms): a floor tom's head rings at 60-70 Hz, and fills the kick band only as its
// pitch settles after the stick, 29-41 ms on.
constexpr std::size_t kTomHeadFrames = 8;

// A tom struck in a run sounds first as its stick's click, in the cymbal bands, and
// then as its head, which fills the kick band only as its pitch settles (see
// kTomHeadFrames). Where the click brought no snare-band peak of its own (the ring of
// the tom before filling that band), the click alone made a candidate, written as a
// lone hat, and the head another a few frames on, with no click of its own, written
// as the tom or as a kick. A hat brings no head: a candidate written as a lone hi-hat,
// holding only a cymbal peak, within the ring span (kTomRingToMs) after a written
// tom, whose next candidate lies within kTomHeadFrames after it, holds only a kick
// peak and reads as a tom in the run (see reclassify_tom_runs), is that tom's stick:
// the tom is written at the click and the head's candidate writes nothing. A kick
// struck just after a hat sounds as deep as the take's kicks (kKickHeadOfTheTake)
// and stays.
void toms_heads_after_their_sticks(std::span<const OnsetCandidate> candidates,
                                   std::span<const PercussionFrame> frames, float sensitivity,
                                   std::uint32_t sample_rate, CandidateHits& written) {
  const std::size_t ring = ring_frames(kTomRingToMs, sample_rate);
  for (std::size_t k = 1; k + 1 < candidates.size(); ++k) {
    const OnsetCandidate& click = candidates[k];
    const OnsetCandidate& head = candidates[k + 1];
    if (!(written.hits[k].size() == 1 && is_hi_hat(written.hits[k][0].piece)) ||
        !cymbal_alone_in_a_toms_ring(candidates, written, k, ring) ||
        head.frame > click.frame + kTomHeadFrames ||
        !head.context.kick_found || head.context.snare_found || head.context.hat_found)
      continue;
    if (as_deep_as_the_takes_kicks(frames, head)) continue;
    std::vector<ClassifiedHit> tom = written.hits[k + 1];
    if (!writes_one_tom(tom)) {
      tom = classify_in_tom_run(frames, head, sensitivity, sample_rate);
      if (!writes_one_tom(tom)) continue;
    }
    written.hits[k] = std::move(tom);
    written.hits[k + 1].clear();
  }
}

// The most air attack (7.5-16.5 kHz), as a share of its attack in the low and low-mid
// bands, of a stroke read as a lone hat that may be a tom's stick: a hat's rise lies in
// its sizzle, over the little its chick brings below (a closed hat's 0.56 or more of
// it, even struck over a kick's or a tom's ring, which only rings on), while a tom's
// head rises in the low bands with its stick (0.04-0.16 where a tom's stick clicks
// bright enough to read as a hat).
constexpr float kTomStickAirShare = 0.25f;

// A tom's stick may click loud enough in the cymbal bands, and its head rise little
// enough in the kick band, that the stroke reads as a lone hat: the candidate holds no
// kick or snare peak and the hat's tests pass on the click. But its attack lies in the
// low bands, where a hat brings little (kTomStickAirShare). A candidate written as a
// lone hi-hat, holding only a cymbal peak, within the ring span (kTomRingToMs) after a
// written tom, whose air attack is under kTomStickAirShare of its low and low-mid
// attack and whose head sounds shallower than the take's kicks (kKickHeadOfTheTake),
// is the next tom of the run where it reads as one (see reclassify_tom_runs). Each
// stroke mended so carries the run on to the next.
void toms_sticks_read_as_hats(std::span<const OnsetCandidate> candidates,
                              std::span<const PercussionFrame> frames, float sensitivity,
                              std::uint32_t sample_rate, CandidateHits& written) {
  const std::size_t ring = ring_frames(kTomRingToMs, sample_rate);
  for (std::size_t k = 1; k < candidates.size(); ++k) {
    const OnsetCandidate& c = candidates[k];
    if (!(written.hits[k].size() == 1 && (is_hi_hat(written.hits[k][0].piece) ||
                                          written.hits[k][0].piece == DrumPiece::ride)) ||
        !cymbal_alone_in_a_toms_ring(candidates, written, k, ring))
      continue;
    const PercussionFrame s = onset_summary(frames, c.frame);
    if (!attack_lies_low(s, kTomStickAirShare)) continue;
    if (as_deep_as_the_takes_kicks(frames, c)) continue;
    std::vector<ClassifiedHit> tom = classify_in_tom_run(frames, c, sensitivity, sample_rate);
    if (writes_one_tom(tom)) {
      written.hits[k] = std::move(tom);
      continue;
    }
    const float pitch = onset_tail(frames, c.frame, sample_rate,
                                   last_frame_before(c.context.next_attack_frame))
                            .pitch_hz;
    if (pitch > 0.0f) written.hits[k][0].piece = tom_for_pitch(pitch);
  }
}

// Whether candidate `k` is the first stroke after a kick alone (with its hats),
// kRingLagFromMs..kRingLagToMs before it, and no tom or other cymbal rang within
// kRingSpanMs before it: those ring in the band with sounds of their own.
bool first_in_kick_ring(std::span<const OnsetCandidate> candidates, const CandidateHits& written,
                        std::size_t k, std::uint32_t sample_rate) {
  if (k == 0 || !writes_piece(written.hits[k - 1], DrumPiece::kick)) return false;
  const double frame_ms = kHopSamples * 1000.0 / static_cast<double>(sample_rate);
  const double lag = static_cast<double>(candidates[k].frame - candidates[k - 1].frame) * frame_ms;
  if (lag < kRingLagFromMs || lag > kRingLagToMs) return false;
  for (std::size_t j = k; j-- > 0;) {
    if (static_cast<double>(candidates[k].frame - candidates[j].frame) * frame_ms >= kRingSpanMs)
      break;
    if (!std::ranges::all_of(written.hits[j], [](const ClassifiedHit& h) {
          return h.piece == DrumPiece::kick || h.piece == DrumPiece::snare || is_hi_hat(h.piece);
        }))
      return false;
  }
  return true;
}

// Whether a cymbal rings open (an open hi-hat, a ride, a crash). Its wash fills the
// band a ghost snare is read in with a ring of its own, which the strokes before do
// not predict: on the rendered tuning kits, of the open cymbals alone inside a kick's
// ring 19 read as holding a snare, 1 of them rightly (the open offbeat hats of a
// four-on-the-floor groove the most), while under closed hats 25 of the 34 ghost
// snares played there were found, and 23 hats read falsely.
bool rings_open(DrumPiece piece) {
  return piece == DrumPiece::open_hat || piece == DrumPiece::ride || piece == DrumPiece::crash;
}

// A band's level over the presence and air levels (the cymbal) over the shell tail
// after `peak` (see kShellTailFromMs).
float band_tail_share(std::span<const PercussionFrame> frames, std::size_t peak,
                      std::uint32_t sample_rate, float PercussionFrame::*band) {
  const auto [from, to] = shell_tail_frames(frames, peak, sample_rate);
  float level = 0.0f, cymbal = 0.0f;
  for (std::size_t i = from; i < to; ++i) {
    level += frames[i].*band;
    cymbal += frames[i].presence_mag + frames[i].air_mag;
  }
  return level / std::max(cymbal, kTiny);
}

// The low-mid level (156-320 Hz, a snare's shell) over the cymbal over the shell tail.
float shell_tail_share(std::span<const PercussionFrame> frames, std::size_t peak,
                       std::uint32_t sample_rate) {
  return band_tail_share(frames, peak, sample_rate, &PercussionFrame::low_mid_mag);
}

// How many times the median wires' share of the tail (see wires_tail_share) of the
// lone closed hats first in a kick's ring a hat's tail must reach to hold a ghost
// snare's wires, where the kick's ring hides the ghost's shell ... A closed hat's stick
// dies within a frame or two and what is left rings in its own cymbal bands, while a
// snare's wires rattle on under it in the upper mid, which a kick's ring does not
// reach. Measured on sampled kits (hats a sixteenth or a triplet after a kick, out of
// a quiet upper mid, see kWiresOverBefore): the hats read up to 1.06 of their median
// (a take's loud hats among its soft ones, clear of a ring, 1.17), the ghosts struck
// with them (velocity 29-42) 1.0-1.75, on a miked kit whose snare's wires ring long
// 1.22-1.52.
constexpr float kWiresOverHatsTail = 1.25f;
// ... and how many times the upper-mid level the band held just before the stroke its
// tail's mean upper-mid level must reach: the wires are a new sound, while a hat
// struck where the upper mid still rings (a stroke before it, the next hat's sample
// of a multi-sampled kit lying brighter) reads a tail share over its hats' from that
// ring alone (1.8-2.8 times the level before for such hats, 3-13 for the ghosts).
constexpr float kWiresOverBefore = 3.0f;

// The upper-mid level (1.15-3.6 kHz, a snare's wires) over the cymbal over the shell tail.
float wires_tail_share(std::span<const PercussionFrame> frames, std::size_t peak,
                       std::uint32_t sample_rate) {
  return band_tail_share(frames, peak, sample_rate, &PercussionFrame::upper_mid_mag);
}

// Whether the tail after `peak` holds a snare's wires rattling on (see
// kWiresOverHatsTail): its wires' share kWiresOverHatsTail over `hats_tail`, with its
// mean upper-mid level `over_before` times the lower upper-mid level of the two
// frames before the stroke's onset window.
bool wires_ring_on(std::span<const PercussionFrame> frames, std::size_t peak, float hats_tail,
                   std::uint32_t sample_rate, float over_before = kWiresOverBefore) {
  if (!(hats_tail > 0.0f) || peak < 3 ||
      !(wires_tail_share(frames, peak, sample_rate) >= kWiresOverHatsTail * hats_tail))
    return false;
  const auto [from, to] = shell_tail_frames(frames, peak, sample_rate);
  if (from == to) return false;
  float level = 0.0f;
  for (std::size_t i = from; i < to; ++i) level += frames[i].upper_mid_mag;
  level /= static_cast<float>(to - from);
  const float before = std::min(frames[peak - 2].upper_mid_mag, frames[peak - 3].upper_mid_mag);
  return level >= over_before * before;
}

// A closed hat alone inside a kick's ring may hide a ghost snare (see
// snares_in_kick_rings, rings_open); the strokes are read from what the candidates
// wrote. Where the ring's prediction leaves no room to read the ghost's shell, its
// wires may still ring on after the hat's stick, over the tails of the take's hats
// lying there (see wires_ring_on). A candidate found to hold one is classified again
// with a snare peak, and only a snare beside its cymbals is taken (a tom's test reads
// another stroke).
void recover_snares_in_kick_rings(std::span<const float> samples,
                                  std::span<const OnsetCandidate> candidates,
                                  std::span<const PercussionFrame> frames, float sensitivity,
                                  std::uint32_t sample_rate, CandidateHits& written) {
  std::vector<std::size_t> kicks, snares, cymbals, asked, asked_at;
  for (std::size_t k = 0; k < candidates.size(); ++k) {
    const std::size_t frame = candidates[k].frame;
    // A kick the candidate did not write still rings when the kick band has its
    // own attack there: it is a stroke, and no ghost snare's stroke.
    const bool kick_rises = has_own_attack(frames, frame, kick_level);
    if (writes_piece(written.hits[k], DrumPiece::kick)) kicks.push_back(frame);
    if (writes_piece(written.hits[k], DrumPiece::snare)) snares.push_back(frame);
    if (!writes_cymbal(written.hits[k])) continue;
    // A hat under a wash rings as the wash does: no stroke of its own to learn from.
    if (!candidates[k].context.hat_under_wash) cymbals.push_back(frame);
    if (written.hits[k].size() == 1 && !written.rings_on[k] && !kick_rises &&
        !rings_open(written.hits[k][0].piece) &&
        first_in_kick_ring(candidates, written, k, sample_rate)) {
      asked.push_back(frame);
      asked_at.push_back(k);
    }
  }
  const std::vector<bool> ringed =
      snares_in_kick_rings(samples, frames, kicks, snares, cymbals, asked, sample_rate);
  // The hats' wires' share of their tails: the median over the strokes asked.
  std::vector<float> tails;
  for (const std::size_t frame : asked)
    tails.push_back(wires_tail_share(frames, frame, sample_rate));
  const float hats_tail = asked.size() < kLeastLoneHats ? 0.0f : median_of(tails);
  for (std::size_t q = 0; q < asked.size(); ++q) {
    if (!ringed[q] && !wires_ring_on(frames, asked[q], hats_tail, sample_rate)) continue;
    HitContext context = candidates[asked_at[q]].context;
    context.snare_found = true;
    context.snare_strength = std::max(context.snare_strength, kLeastPeakStrength);
    std::vector<ClassifiedHit> again =
        classify_onset(frames, candidates[asked_at[q]].frame, context, sensitivity, sample_rate);
    if (writes_piece(again, DrumPiece::snare) &&
        std::ranges::none_of(again, [](const ClassifiedHit& h) {
          return h.piece != DrumPiece::snare && !is_cymbal(h.piece);
        }))
      written.hits[asked_at[q]] = std::move(again);
  }
}

// How many times the median body share (see body_share) of the file's lone closed
// hats a lone hat's candidate must raise to hold a ghost snare struck with it. A
// ghost played far under the backbeat brings a twentieth of its snare flux, under
// the band's floor and often under a hat's own spill, so no snare peak marks it; but
// its shell still rings in the low-mid band (156-320 Hz), which a hat barely
// reaches. The share is a ratio, so the hats' level does not move it, and the file's
// own hats set it, as a kit's hats differ. Measured on the rendered tuning kits
// (every groove; ghosts at velocity 28-37 under hats at 53-97 that no snare peak
// marked): 29 of 43 ghosts lie above 1.7 times the median, most lone hats below it,
// but on multi-sampled kits whose hat samples differ a hat reaches 2-3 times it (the
// next test tells those).
constexpr float kGhostBodyOverHats = 1.7f;
// ... or, for a closed hat clear of a drum's ring, by this much over that median,
// where that asks less: a ghost's shell adds its low-mid to the body the hat brings
// itself, so on a kit whose hats ring in the low-mid band with a body of their own (a
// median over 0.13) the ratio asks more of a ghost than its shell brings. In a drum's
// ring the ring's decay adds to the share as well (a kick's second stroke in a double
// kick reads as a ghost there), so the ratio holds. Measured on rendered sampled
// kits (lone closed hats over the shell bar, the median 0.13-0.31): ghosts under a
// hat raise the share 0.10-0.14 over the median (a few less), the hats 0.08 at most.
constexpr float kGhostBodyAddedToHats = 0.09f;
// ... but never under this many times that median: the hats' body shares spread from
// stroke to stroke by a ratio (each stroke's low-mid spill against its cymbal bands),
// so the added margin holds only up to the medians it was measured on (0.09 is 0.3 of
// the largest). A dark kit's cut cymbal bands lift its hats' median to 0.66-0.72 of
// their cymbal rise, where soft hats reach 1.13-1.21 times it and its ghosts 1.28 and
// more (measured on the rendered dark takes, triplets and fills).
constexpr float kGhostBodyOverBodiedHats = 1.3f;
// ... and its low-mid rise at least this many times its upper-mid rise (1.15-3.6
// kHz) over the same window: a hat's spill falls away below its cymbal bands, so a
// lone hat's low-mid rises less than its upper-mid (0.1-1.1 of it for nine in ten of
// the hats above), while a snare's shell rings under its wires and puts more there
// (1.15-3.8 for 24 of the 29 ghosts; a few brushed ones less).
constexpr float kGhostShellOverUpperMid = 1.15f;
// ... but an open cymbal's stroke (see writes_open_cymbal_stroke) where the file's lone
// closed hats bring little low-mid needs only this many times their median shell over
// upper-mid: the stroke's stick is the hi-hat's own, and its loud cymbal rise leaves no
// room for a drum's decay to raise the low-mid share, so a shell standing above what the
// hat's stick brings is a snare's. Closed hats keep the fixed bar: a soft one struck a
// beat after a loud drum reads up to 2.5 times the median from that drum's ring alone.
// Measured on the rendered tuning kits, strokes passing the body share under the fixed
// bar: six ghosts under an open hat read 1.44-4.9 times the median, the two open hats
// struck alone 0.97-1.39. Where the closed hats' median is 0.77 or more (a kit whose
// hats ring in the low-mid), the fixed bar is the lower and holds.
constexpr float kGhostShellOverClosedHats = 1.5f;
// ... or, for an open cymbal's stroke whose shell stands over its upper-mid rise by the
// closed hats' fixed bar (kGhostShellOverUpperMid), only this many times their median
// body share. An open hat's stick brings a body of its own, so kGhostBodyOverHats asks a
// ghost under it to raise the low-mid well over what the closed hats bring; but a stick's
// spill falls away below its cymbal bands, and a shell rising over the stroke's upper mid
// is a drum's. Measured on the rendered tuning kits: the ghosts under an open hat on a
// miked kit raise the body share 1.25-1.42 times the closed hats' median with their shell
// 1.25-1.41 times the upper-mid rise, while no open cymbal struck alone brings its shell
// over 0.96 of its upper mid, though its body reaches 0.3-3.7 times the closed hats'.
constexpr float kOpenGhostBodyOverHats = 1.2f;

// The low-mid rise over the upper-mid rise over a peak's onset window (one frame
// before to three after; see body_share).
float shell_over_upper_mid(std::span<const PercussionFrame> frames, std::size_t peak) {
  const float shell =
      onset_window_sum(frames, peak, [](const PercussionFrame& f) { return f.low_mid_rise; });
  const float upper =
      onset_window_sum(frames, peak, [](const PercussionFrame& f) { return f.upper_mid_rise; });
  return shell / std::max(upper, kTiny);
}

// How many times the lone closed hats' median shell tail share (see shell_tail_share;
// of those lying as the stroke does, in a drum's ring or clear of one) a lone hat's
// tail must exceed to hold a ghost whose attack is under the shell bar ...
constexpr float kGhostTailOverHats = 2.0f;
// ... and how many times the low-mid level the band held just before the stroke its
// tail's mean low-mid level must exceed. A ghost under a bright hat puts less low-mid
// into the attack than the hat's upper-mid spill (shell over upper-mid 0.5-1.0), so the
// attack alone cannot tell it from a bright hat; but its shell rings on after the
// hat's stick has died, and rings there over what the band held before. A hat's own
// low-mid dies with its stick, and a drum's ring sounding before the stroke (a loud
// backbeat a swung eighth earlier, past kDrumRingMs) only decays through it, though
// against the hats' tails alone it reads as a shell. Measured on sampled kits
// (lone closed hats passing the body share under the shell bar, with the tail share
// over kGhostTailOverHats times the hats'): nine in ten ghosts hold their tail over 3
// times the band's level before, one hat in 25 does.
constexpr float kGhostTailOverBefore = 3.0f;
// ... and its tail's low-mid level must exceed its low level (84-156 Hz): a snare's
// shell rings above the band a floor tom's head and a kick's ring fill. A floor tom in
// a fill read as a lone hat rings on there too, with its tail 1.2-1.3 times as loud in
// the low band as in the low-mid; 19 in 20 of the ghosts above keep it under 0.86.
constexpr float kGhostTailOverLow = 1.0f;
// A deep snare's shell rings low: its tail fills the low band as much as the low-mid,
// and a ghost of it under a bright hat leaves neither its attack's shell nor its
// tail's low-mid over the hats'. Its wires still rattle on after the hat's stick has
// died, in the upper mid, which the hat's own tail barely holds. So a closed hat
// clear of a drum's ring with a ghost's body share holds one where its tail's wires'
// share stands kWiresOverHatsTail over that of the lone closed hats lying clear (see
// wires_ring_on) and its mean upper-mid level there this many times the band's level
// just before the stroke: a hat struck into a quiet band leaves it near silent once
// its stick dies. Measured on the rendered tuning kits, closed hats clear of a ring
// passing the body share under the shell bar: the ghosts of a deep-tuned snare read
// their wires' share 1.57-1.77 times the hats' median and the upper-mid tail 15.7-22
// times the level before; of the lone hats, none with a wires' share over 1.25 times
// the median reaches 1.9 times the level before, and none over 7 times it reaches
// 1.02 of the median (margins x1.26 and x2.2 to the ghosts, x1.23 and x3.8 to the hats).
constexpr float kClearWiresOverBefore = 7.0f;

// Whether the lone closed hat at `peak`, whose shell tail share is `tail` against the
// lone closed hats' median `hats_tail`, holds a ghost's shell ringing on (see
// kGhostTailOverBefore) above the low band (see kGhostTailOverLow): the lower low-mid
// level of the two frames before its onset window is the band's level before the
// stroke.
bool shell_rings_on(std::span<const PercussionFrame> frames, std::size_t peak, float tail,
                    float hats_tail, std::uint32_t sample_rate) {
  if (!(tail > kGhostTailOverHats * hats_tail) || peak < 3) return false;
  const auto [from, to] = shell_tail_frames(frames, peak, sample_rate);
  if (from == to) return false;
  float level = 0.0f, low = 0.0f;
  for (std::size_t i = from; i < to; ++i) {
    level += frames[i].low_mid_mag;
    low += frames[i].low_mag;
  }
  if (!(level > kGhostTailOverLow * low)) return false;
  level /= static_cast<float>(to - from);
  const float before = std::min(frames[peak - 2].low_mid_mag, frames[peak - 3].low_mid_mag);
  return level > kGhostTailOverBefore * before;
}

// How many times the low-mid level the band held just before a lone hat's stroke its
// low-mid rise over the onset window must reach for a ghost's shell to be read as
// struck into a quiet band (see HitContext::shell_from_a_quiet_band). A ghost's shell
// is a new sound there: the hat before it leaves the band near silent, and the shell
// rises out of it many times over. A hat struck while a drum's ring still sounds (a
// backbeat's long ring past kDrumRingMs, a kick's) only stirs that ring: its rise is
// the ring's beating, a small part of the level it rises from, though against the
// hat's cymbal rise it reads like a shell. Measured on sampled kits (lone closed hats
// passing the body share and the shell bar): ghosts rise 7-126 times the level before
// (one in six 2-6.4), the hats 1.0-6.0 times. Only a shell that stands over the upper mid in
// the attack itself is read so: one told only by its ring after the stick (see
// shell_rings_on) brings nothing of its own to the attack, and a faint bright hat's
// low-mid spill rises out of a quiet band as well.
constexpr float kFreshShellOverBefore = 6.5f;

// Whether the low-mid rise at `peak` stands kFreshShellOverBefore over the lower
// low-mid level of the two frames before its onset window.
bool shell_rises_from_a_quiet_band(std::span<const PercussionFrame> frames, std::size_t peak) {
  if (peak < 3) return false;
  const float rise =
      onset_window_sum(frames, peak, [](const PercussionFrame& f) { return f.low_mid_rise; });
  const float before = std::min(frames[peak - 2].low_mid_mag, frames[peak - 3].low_mid_mag);
  return rise > kFreshShellOverBefore * before;
}

// Whether a written hit is one hi-hat that closes (a ghost under an open cymbal's
// wash is no stroke that the wash does not predict: see rings_open).
bool writes_closed_hat_alone(std::span<const ClassifiedHit> hits) {
  return hits.size() == 1 && is_hi_hat(hits[0].piece) && !rings_open(hits[0].piece);
}

// Whether candidate `k` lies within kDrumRingMs after a candidate whose context
// `struck` names.
template <class Struck>
bool within_a_ring_after(std::span<const OnsetCandidate> candidates, std::size_t k,
                         std::uint32_t sample_rate, Struck struck) {
  const std::size_t span = ring_frames(kDrumRingMs, sample_rate);
  for (std::size_t j = k; j-- > 0;) {
    if (candidates[k].frame - candidates[j].frame > span) break;
    if (struck(candidates[j].context)) return true;
  }
  return false;
}

// Whether candidate `k` lies within kDrumRingMs after a candidate holding a kick or
// snare peak: a drum's decay there takes the low-mid band's rise from a hat struck in
// it, so the hats there are read apart from those struck clear of it.
bool in_a_drums_ring(std::span<const OnsetCandidate> candidates, std::size_t k,
                     std::uint32_t sample_rate) {
  return within_a_ring_after(candidates, k, sample_rate,
                             [](const HitContext& c) { return c.kick_found || c.snare_found; });
}

// Whether candidate `k` lies within kDrumRingMs after a candidate holding a kick peak.
bool in_a_kicks_ring(std::span<const OnsetCandidate> candidates, std::size_t k,
                     std::uint32_t sample_rate) {
  return within_a_ring_after(candidates, k, sample_rate,
                             [](const HitContext& c) { return c.kick_found; });
}

// Whether a written hit is one cymbal that rings open struck on its own (its own
// attack, not a ring read again). Its attack window is its stick's, as a closed
// hat's is, and a ghost snare struck with it brings its shell there just the same;
// only the wash after it fills the band (see rings_open). Measured on the rendered
// tuning kits: ghosts under an open hat written as that cymbal alone (an open hat, or
// a ride or crash where no hats lie around it) raise the body share 3.8-21 times the
// lone closed hats' with the shell 1.8-4.7 times the upper-mid rise, while no open
// cymbal struck alone with a snare-band attack of its own reaches both tests.
bool writes_open_cymbal_stroke(std::span<const ClassifiedHit> hits, bool rings_on) {
  return hits.size() == 1 && rings_open(hits[0].piece) && !rings_on;
}

// The lone hats a ghost snare may hide under: candidates written as one closed hat
// (or one open cymbal's stroke, see writes_open_cymbal_stroke) with no kick or snare
// peak whose snare band has an attack of its own (see has_snare_attack), with their
// body shares, whether each lies in a drum's ring and whether it rings open.
struct LoneHatCandidates {
  std::vector<std::size_t> at;
  std::vector<float> shares;
  std::vector<bool> ringing;
  std::vector<bool> open;
  std::vector<float> tails;  // their shell tail shares (see shell_tail_share)
  std::size_t closed = 0;    // how many of them are closed hats
};

LoneHatCandidates lone_hat_candidates(std::span<const OnsetCandidate> candidates,
                                      std::span<const PercussionFrame> frames,
                                      std::uint32_t sample_rate, const CandidateHits& written) {
  LoneHatCandidates lone;
  for (std::size_t k = 0; k < candidates.size(); ++k) {
    const OnsetCandidate& c = candidates[k];
    const bool closed = writes_closed_hat_alone(written.hits[k]);
    if (!(closed || writes_open_cymbal_stroke(written.hits[k], written.rings_on[k])) ||
        c.context.snare_found || c.context.kick_found ||
        !has_snare_attack(frames, c.frame, sample_rate))
      continue;
    lone.at.push_back(k);
    lone.shares.push_back(body_share(frames, c.frame));
    lone.ringing.push_back(in_a_drums_ring(candidates, k, sample_rate));
    lone.open.push_back(!closed);
    lone.tails.push_back(shell_tail_share(frames, c.frame, sample_rate));
    if (closed) ++lone.closed;
  }
  return lone;
}

// The median of `values` (one per lone hat) over the lone closed hats in a drum's ring
// (`ringing`) or clear of one; over all of them where fewer than kLeastLoneHats lie
// there (lone_hats_body: of their body shares). The open cymbals are read against
// them, never in them: their stick brings a body of its own.
float lone_hats_median(const LoneHatCandidates& lone, std::span<const float> values,
                       bool ringing) {
  std::vector<float> shares, all;
  for (std::size_t q = 0; q < lone.at.size(); ++q) {
    if (lone.open[q]) continue;
    all.push_back(values[q]);
    if (lone.ringing[q] == ringing) shares.push_back(values[q]);
  }
  if (shares.size() < kLeastLoneHats) shares = std::move(all);
  sort_values(shares);
  return shares[shares.size() / 2];
}

float lone_hats_body(const LoneHatCandidates& lone, bool ringing) {
  return lone_hats_median(lone, lone.shares, ringing);
}

// Which lone hats a pass over them asks for a ghost snare: the closed ones, or the
// open cymbals' strokes (see writes_open_cymbal_stroke).
enum class LoneHatKind : std::uint8_t { closed, open };

// The shell over upper-mid rise (see shell_over_upper_mid) a lone hat of `kind` must
// reach to hold a ghost: kGhostShellOverUpperMid, for an open cymbal's stroke lowered
// to kGhostShellOverClosedHats times the lone closed hats' median where theirs is low.
float ghost_shell_bar(std::span<const OnsetCandidate> candidates,
                      std::span<const PercussionFrame> frames, const LoneHatCandidates& lone,
                      LoneHatKind kind) {
  if (kind == LoneHatKind::closed) return kGhostShellOverUpperMid;
  std::vector<float> shells;
  for (std::size_t q = 0; q < lone.at.size(); ++q)
    if (!lone.open[q]) shells.push_back(shell_over_upper_mid(frames, candidates[lone.at[q]].frame));
  sort_values(shells);
  return std::min(kGhostShellOverUpperMid, kGhostShellOverClosedHats * shells[shells.size() / 2]);
}

// How loud a snare stroke written with a closed hat may be, of the take's loudest
// snare stroke, to be one of its ghosts: a ghost is played at a fraction of the
// backbeat's stick height, and on sampled kits its snare band peaks at 0.07-0.11 of
// the loudest stroke while the backbeats reach 0.9-1.0 of it, so a bar between the
// two holds wherever a groove has both.
constexpr float kGhostOfTheLoudestSnare = 0.35f;

// The snare band's loudest level over a stroke's onset window.
float snare_stroke_level(std::span<const PercussionFrame> frames, std::size_t peak) {
  return attack_levels(frames, peak, snare_level).highest;
}

// The shell over upper-mid rise (see shell_over_upper_mid) that a lone closed hat clear
// of a drum's ring, with a ghost's body share but under the fixed shell bar, must reach
// to be read as one of the take's own ghosts: the geometric mean of the median shell of
// the ghosts the take already wrote with a closed hat clear of a ring (soft snare
// strokes, see kGhostOfTheLoudestSnare) and that of its lone closed hats clear of one.
// A kit's snare and hats set where its ghosts stand: on a miked kit whose hats bring
// little low-mid (a shell 0.4 of their upper mid), its ghosts read 1.2-1.6, and the
// softest of them, struck as the hat is, read 0.9-1.0: nearer its ghosts than its hats,
// yet under the fixed bar. Nullopt where the take wrote fewer than kLeastLoneHats such
// ghosts: one stroke would set it.
std::optional<float> ghost_shell_bar_of_the_take(std::span<const OnsetCandidate> candidates,
                                                 std::span<const PercussionFrame> frames,
                                                 const LoneHatCandidates& lone,
                                                 std::uint32_t sample_rate,
                                                 const CandidateHits& written) {
  float loudest = 0.0f;
  for (std::size_t k = 0; k < candidates.size(); ++k)
    if (writes_piece(written.hits[k], DrumPiece::snare))
      loudest = std::max(loudest, snare_stroke_level(frames, candidates[k].frame));
  std::vector<float> ghosts, hats;
  for (std::size_t k = 0; k < candidates.size(); ++k) {
    const std::vector<ClassifiedHit>& hits = written.hits[k];
    if (hits.size() != 2 || !writes_piece(hits, DrumPiece::snare) ||
        !writes_piece(hits, DrumPiece::closed_hat) || in_a_drums_ring(candidates, k, sample_rate))
      continue;
    const std::size_t frame = candidates[k].frame;
    if (snare_stroke_level(frames, frame) < kGhostOfTheLoudestSnare * loudest)
      ghosts.push_back(shell_over_upper_mid(frames, frame));
  }
  if (ghosts.size() < kLeastLoneHats) return std::nullopt;
  for (std::size_t q = 0; q < lone.at.size(); ++q)
    if (!lone.open[q] && !lone.ringing[q])
      hats.push_back(shell_over_upper_mid(frames, candidates[lone.at[q]].frame));
  if (hats.empty()) return std::nullopt;
  sort_values(ghosts);
  sort_values(hats);
  return std::sqrt(ghosts[ghosts.size() / 2] * hats[hats.size() / 2]);
}

// How many times the level the low-mid (a snare's shell) or the upper-mid band (its
// wires) held just before a lone hat's stroke in a drum's ring one of them must hold
// over the shell tail after it (see kShellTailFromMs) for the stroke to hold a ghost.
// A ghost is a new sound in both bands, while a hat struck in a loud backbeat's ring
// only stirs that ring: the rises of its beating read as a shell against the hat's
// cymbal rise, but the bands sound no louder after the stroke than just before it,
// as the ring decays through it. Measured on the rendered tuning kits: a hat 148 ms
// after a backbeat (velocity 70 after 110) read 0.97 in both bands and was written as
// a ghost; the ghosts under a hat in a drum's ring read 1.3-1.4 in the better band on
// a sound-font kit whose snare rings long, 1.7-14 on a sampled one.
constexpr float kGhostOverTheRing = 1.2f;

// Whether the low-mid or upper-mid level over the shell tail after `peak` stands
// kGhostOverTheRing over the lower level of that band in the two frames before the
// stroke's onset window.
bool sounds_over_the_ring(std::span<const PercussionFrame> frames, std::size_t peak,
                          std::uint32_t sample_rate) {
  if (peak < 3) return true;
  const auto [from, to] = shell_tail_frames(frames, peak, sample_rate);
  if (from == to) return true;
  const auto over_before = [&](float PercussionFrame::*band) {
    float level = 0.0f;
    for (std::size_t i = from; i < to; ++i) level += frames[i].*band;
    level /= static_cast<float>(to - from);
    return level >= kGhostOverTheRing * std::min(frames[peak - 2].*band, frames[peak - 3].*band);
  };
  return over_before(&PercussionFrame::low_mid_mag) || over_before(&PercussionFrame::upper_mid_mag);
}

// The least share of a take's cymbal strokes written as rides where its lone closed
// hats set no bar for the ghosts under an open cymbal's stroke. Where the time is kept
// on the ride, its lone "closed hats" are the ride's own strokes read as hats, whose
// stick brings a body share that spreads tenfold from stroke to stroke: their median
// falls on either side of the ride's strokes, and a ride struck open reads as a ghost
// over it. Measured on the rendered tuning kits, over the open strokes asked again and
// written with a ghost: the true ghosts lie in takes whose rides are 0.15 of the
// cymbal strokes at most, the false ones (ride strokes of jazz grooves) 0.3 and more
// in all but a few (margins x1.67 and x1.2).
constexpr float kRideTimeShare = 0.25f;

// Whether the take keeps its time on the ride (see kRideTimeShare).
bool keeps_time_on_the_ride(const CandidateHits& written) {
  std::size_t rides = 0, cymbals = 0;
  for (const std::vector<ClassifiedHit>& hits : written.hits) {
    if (writes_piece(hits, DrumPiece::ride)) ++rides;
    if (writes_cymbal(hits)) ++cymbals;
  }
  return static_cast<float>(rides) >= kRideTimeShare * static_cast<float>(cymbals);
}

// A ghost snare struck with a closed hat (or an open cymbal's stroke, as `kind`
// asks, but not where the take keeps its time on the ride: see kRideTimeShare),
// away from every snare-band peak (see kGhostBodyOverHats): the lone hats of
// that kind (see lone_hat_candidates) rising kGhostBodyOverHats above the median body
// share of the closed ones lying as they do, in a drum's ring or clear of one (an open
// cymbal's stroke with its shell over its upper mid, kOpenGhostBodyOverHats), with
// the shell over the upper-mid band (or, for a closed hat, a shell ringing on after
// its stick: see shell_rings_on), are classified again with a snare peak, and only a
// snare beside its cymbals is taken. Then the closed hats clear of a ring that passed
// the body share alone are asked again against the take's own ghosts (see
// ghost_shell_bar_of_the_take), once those found so far are written.
void recover_ghosts_under_hats(std::span<const OnsetCandidate> candidates,
                               std::span<const PercussionFrame> frames, float sensitivity,
                               std::uint32_t sample_rate, CandidateHits& written,
                               LoneHatKind kind) {
  if (kind == LoneHatKind::open && keeps_time_on_the_ride(written)) return;
  const LoneHatCandidates lone = lone_hat_candidates(candidates, frames, sample_rate, written);
  if (lone.closed < kLeastLoneHats) return;
  const std::array<float, 2> hats{lone_hats_body(lone, false), lone_hats_body(lone, true)};
  const float shell_bar = ghost_shell_bar(candidates, frames, lone, kind);
  const std::array<float, 2> tails{lone_hats_median(lone, lone.tails, false),
                                   lone_hats_median(lone, lone.tails, true)};
  std::vector<float> wires(lone.at.size());
  for (std::size_t q = 0; q < lone.at.size(); ++q)
    wires[q] = wires_tail_share(frames, candidates[lone.at[q]].frame, sample_rate);
  const float clear_wires = lone_hats_median(lone, wires, false);
  float loudest_snare = 0.0f;
  for (std::size_t k = 0; k < candidates.size(); ++k)
    if (writes_piece(written.hits[k], DrumPiece::snare))
      loudest_snare = std::max(loudest_snare, snare_stroke_level(frames, candidates[k].frame));
  // Reads the lone hat `q` again with a snare peak and writes what it reads where that
  // is a snare beside its cymbals.
  const auto ask = [&](std::size_t q, bool shell_in_attack) {
    const std::size_t frame = candidates[lone.at[q]].frame;
    HitContext context = candidates[lone.at[q]].context;
    context.snare_found = true;
    context.snare_strength = kLeastPeakStrength;
    context.shell_from_a_quiet_band =
        shell_in_attack && shell_rises_from_a_quiet_band(frames, frame);
    std::vector<ClassifiedHit> again =
        classify_onset(frames, candidates[lone.at[q]].frame, context, sensitivity, sample_rate);
    // A closed hat read first as the hat alone, in a kick's ring, holds no tom of its
    // own: read with a snare peak, the snare step's tom test hears the kick's head ringing
    // on through the stroke's tail at a tom's pitch, and the hat's attack in the cymbal
    // bands hides the ghost's wires from it. The stroke passed the ghost's tests against
    // the lone hats, so the drum it reads is the ghost, where its snare band sounds as
    // a ghost's does, under kGhostOfTheLoudestSnare of the take's loudest snare: a
    // fill's tom read first as a hat sounds there as loud as a backbeat. Measured on a
    // sound-font kit's triplet groove (ghosts a triplet after a kick, under a closed
    // hat): their body share 9-11 times the lone hats' median and their shell 3.0-3.4
    // times their upper-mid rise, while the tail rang at the kick's 96-98 Hz and read as
    // a tom in nine of the sixteen grid phases; another kit's fill wrote one such tom
    // (velocity 101) as a snare without the level's bar.
    if (!lone.open[q] && writes_one_tom(again) &&
        in_a_kicks_ring(candidates, lone.at[q], sample_rate) &&
        snare_stroke_level(frames, frame) < kGhostOfTheLoudestSnare * loudest_snare)
      again[0].piece = DrumPiece::snare;
    if (!writes_piece(again, DrumPiece::snare) ||
        std::ranges::any_of(again, [](const ClassifiedHit& h) {
          return h.piece != DrumPiece::snare && !is_cymbal(h.piece);
        }))
      return;
    // The hat was struck whatever the snare's test reads beside it: a ghost's crack
    // is too faint to hide it. An open cymbal's ring was read without the snare: read
    // beside one, the ghost's shell ringing on is taken for a snare's wires held under
    // a closed hat (see struck_with_a_snare), so the reading alone stands.
    if (lone.open[q])
      std::erase_if(again, [](const ClassifiedHit& h) { return is_cymbal(h.piece); });
    if (!writes_cymbal(again)) again.push_back(written.hits[lone.at[q]][0]);
    written.hits[lone.at[q]] = std::move(again);
  };
  std::vector<std::size_t> under_the_bar;  // closed hats clear of a ring with the body only
  for (std::size_t q = 0; q < lone.at.size(); ++q) {
    if (lone.open[q] != (kind == LoneHatKind::open)) continue;
    const float median = hats[lone.ringing[q] ? 1 : 0];
    const float body_bar =
        lone.open[q] || lone.ringing[q]
            ? kGhostBodyOverHats * median
            : std::min(kGhostBodyOverHats * median,
                       std::max(median + kGhostBodyAddedToHats, kGhostBodyOverBodiedHats * median));
    const std::size_t frame = candidates[lone.at[q]].frame;
    const bool bodied_open_stroke = lone.open[q] &&
                                    lone.shares[q] >= kOpenGhostBodyOverHats * median &&
                                    shell_over_upper_mid(frames, frame) >= kGhostShellOverUpperMid;
    if (!(lone.shares[q] >= body_bar) && !bodied_open_stroke) continue;
    if (lone.ringing[q] && !sounds_over_the_ring(frames, frame, sample_rate)) continue;
    const bool shell_in_attack = shell_over_upper_mid(frames, frame) >= shell_bar;
    if (!shell_in_attack &&
        !(kind == LoneHatKind::closed &&
          (shell_rings_on(frames, frame, lone.tails[q], tails[lone.ringing[q] ? 1 : 0],
                          sample_rate) ||
           (!lone.ringing[q] &&
            wires_ring_on(frames, frame, clear_wires, sample_rate, kClearWiresOverBefore))))) {
      if (kind == LoneHatKind::closed && !lone.ringing[q]) under_the_bar.push_back(q);
      continue;
    }
    ask(q, shell_in_attack);
  }
  if (under_the_bar.empty()) return;
  const std::optional<float> bar = ghost_shell_bar_of_the_take(candidates, frames, lone,
                                                               sample_rate, written);
  if (!bar) return;
  for (std::size_t q : under_the_bar)
    if (shell_over_upper_mid(frames, candidates[lone.at[q]].frame) >= *bar) ask(q, true);
}

// A crash accents the stroke it is struck with, and the cymbal the time is kept on
// comes back after it; while the crash's wash rings, a hi-hat struck with a snare
// reads as a ride (the wash and the wires hold its sustain). So a ride written with
// a snare whose nearest cymbal struck alone before is a crash is the closed hi-hat
// when the nearest one after is a hi-hat (see rides_between_hats).
void hats_after_crashes(std::span<std::vector<ClassifiedHit>> classified,
                        const std::vector<bool>& rings_on) {
  const std::size_t n = classified.size();
  std::optional<DrumPiece> before;
  for (std::size_t i = 0; i < n; ++i) {
    const bool ride_with_snare = writes_piece(classified[i], DrumPiece::ride) &&
                                 writes_piece(classified[i], DrumPiece::snare);
    if (ride_with_snare && before == DrumPiece::crash) {
      std::optional<DrumPiece> after;
      for (std::size_t j = i + 1; j < n && !after; ++j)
        after = lone_cymbal(classified[j], rings_on[j]);
      if (after && is_hi_hat(*after))
        for (std::size_t j = i; j < n && (j == i || rings_on[j]); ++j)
          for (ClassifiedHit& hit : classified[j])
            if (hit.piece == DrumPiece::ride) hit.piece = DrumPiece::closed_hat;
    }
    if (const auto lone = lone_cymbal(classified[i], rings_on[i])) before = lone;
  }
}

// While a crash's wash rings (its cymbal level just before a stroke holds kWashHold
// of the crash's peak, as for hats_under_washes), a hi-hat struck with a snare is lost
// in it: the air test that writes a cymbal beside the snare reads the hat's air
// against the wash's and fails, and where it passes, the wash's sustain reads the hat
// open or as a ride. The crash accents one stroke and the time comes back on the
// hi-hat after it (see hats_after_crashes), so a snare stroke under the wash with a
// cymbal peak of its own holds the closed hat when the nearest cymbal struck alone
// after it is a hi-hat struck with the stick; the candidates ringing on from it hold
// the same wash. A "crash" written where the time was kept on the ride is the ride's
// own wash (a jazz ride read as a crash on the kick), and no accent. Measured on the
// rendered tuning kits' fills, the snare with the hat 600 ms after the downbeat's
// crash: of 68 strokes 36 were written with the closed hat, 18 as the snare alone and
// 11 with an open hat or a ride; 60 with the closed hat by this rule. So it is with
// the first hat struck alone after the accent where it reads as a ride (its sustain
// the wash's): the nearest cymbal struck alone before it is the crash, so the rides
// between hats never took it in (the rendered TR-808 kits' fills and rock grooves).
bool crash_wash_rings(std::span<const PercussionFrame> frames, std::size_t crash, std::size_t n) {
  const std::optional<float> before = ring_before(frames, n);
  return before && *before >= kWashHold * cymbal_peak_level(frames, crash);
}

// Whether the hands keep time on `piece`: a hi-hat struck with the stick (the foot's
// pedal hat keeps it under a ride).
bool keeps_time_on_hat(DrumPiece piece) {
  return piece == DrumPiece::closed_hat || piece == DrumPiece::open_hat;
}

// The hats struck in the wash after such a stroke read as rides too, the wash holding
// their sustain, and the first of them stood between the stroke and the hi-hat the
// time comes back on: so the time counts as back on the hi-hat past a short run of
// rides struck alone (at most kMostHatsInARow with the stroke itself, as between hats,
// see hats_among_rides), and those rides are the hi-hat too. A longer run is a ride
// played after the accent, and stays. The hats of such a run are told open or closed
// as between hats: open where they sustain kOpenOverClosed times the take's closed
// hats or more (a four-on-the-floor's offbeat hats after the bar's crash); closed where
// the take's closed hats sustain nothing to measure them by.
//
// A kick among those strokes was asked for a snare with its cymbal read as a ride, and
// a snare struck with a kick and a hat rises over the kicks with a hat as the take's
// backbeats with one do (see HitContext::backbeat_hat_rise), not over the lone kicks
// (a four-on-the-floor's first backbeat, its hat closing the open hat under the
// downbeat's crash). So a kick whose ride becomes the hat here, with a snare peak and
// no snare written, is asked again with its cymbal read as the hat. Measured on the
// rendered tuning kits (three seeds, every style, every grid phase): the kicks so asked
// with a snare struck (a miked kit's first backbeat) rise 1.0-1.24 times that figure in
// 20 of 23 readings, their tails holding 2.9-3.4 times the kicks' wires; the kicks under
// a ride played after the accent (ride and jazz grooves, 29 readings) reach 0.79 of it
// and 1.5 of the wires at most, and keep no snare.
void hats_with_snares_in_crash_washes(std::span<const OnsetCandidate> candidates,
                                      std::span<const PercussionFrame> frames, float sensitivity,
                                      std::uint32_t sample_rate, CandidateHits& written) {
  const std::size_t n = candidates.size();
  // The snare a kick at `k`, its ride now the hat, holds when asked with the hat.
  const auto ask_snare_with_the_hat = [&](std::size_t k) {
    if (!candidates[k].context.snare_found || !writes_piece(written.hits[k], DrumPiece::kick) ||
        writes_piece(written.hits[k], DrumPiece::snare))
      return;
    HitContext context = candidates[k].context;
    context.hat_in_a_crashs_wash = true;
    for (const ClassifiedHit& hit :
         classify_onset(frames, candidates[k].frame, context, sensitivity, sample_rate))
      if (hit.piece == DrumPiece::snare) written.hits[k].push_back(hit);
  };
  const std::optional<float> closed =
      closed_hats_sustain(candidates, frames, sample_rate, written.hits, written.rings_on);
  // A ride struck alone in such a run: the hi-hat, open or closed by its sustain.
  const auto hat_of_run = [&](std::size_t k) {
    const std::optional<float> sustain = sustain_to_next(candidates, frames, k, sample_rate);
    const DrumPiece hat = closed && *closed > kTiny && sustain &&
                                  *sustain >= kOpenOverClosed * *closed
                              ? DrumPiece::open_hat
                              : DrumPiece::closed_hat;
    for (ClassifiedHit& hit : written.hits[k])
      if (hit.piece == DrumPiece::ride) hit.piece = hat;
  };
  const auto lone_at = [&](std::size_t k) {
    return lone_cymbal(written.hits[k], written.rings_on[k]);
  };
  // The candidates that ring on from `k` hold its cymbal: a ride or an open hat read
  // there is the closed hat.
  const auto close_from = [&](std::size_t k) {
    for (std::size_t j = k; j < n && (j == k || written.rings_on[j]); ++j)
      for (ClassifiedHit& hit : written.hits[j])
        if (hit.piece == DrumPiece::ride || hit.piece == DrumPiece::open_hat)
          hit.piece = DrumPiece::closed_hat;
  };
  std::optional<std::size_t> crash;  // the frame of the last crash that accents a stroke
  std::optional<DrumPiece> lone;     // the last cymbal struck alone
  std::vector<std::size_t> asked;    // the strokes whose ride became the hat
  for (std::size_t i = 0; i < n; ++i) {
    std::vector<ClassifiedHit>& hits = written.hits[i];
    const bool crash_here = writes_piece(hits, DrumPiece::crash);
    const bool with_snare = writes_piece(hits, DrumPiece::snare) && candidates[i].context.hat_found;
    const bool ride_after_accent =
        lone == DrumPiece::crash && lone_at(i) == DrumPiece::ride;
    if (crash && !crash_here && (with_snare || ride_after_accent) &&
        crash_wash_rings(frames, *crash, candidates[i].frame)) {
      // The rides struck alone next (`rides`), and the cymbal struck alone after them.
      std::vector<std::size_t> rides;
      std::optional<DrumPiece> after;
      for (std::size_t j = i + 1; j < n && !after; ++j) {
        const auto struck = lone_at(j);
        if (struck == DrumPiece::ride &&
            rides.size() + (ride_after_accent ? 1 : 0) < kMostHatsInARow)
          rides.push_back(j);
        else
          after = struck;
      }
      if (after && keeps_time_on_hat(*after)) {
        if (!writes_cymbal(hits))
          hits.push_back({DrumPiece::closed_hat, candidates[i].context.hat_strength});
        if (rides.empty() || !ride_after_accent)
          close_from(i);
        else
          hat_of_run(i);
        for (const std::size_t r : rides) hat_of_run(r);
        if (ride_after_accent) asked.push_back(i);
        asked.insert(asked.end(), rides.begin(), rides.end());
      }
    }
    if (crash_here)
      crash = lone != DrumPiece::ride ? std::optional{candidates[i].frame} : std::nullopt;
    if (const auto struck = lone_cymbal(hits, written.rings_on[i])) lone = struck;
  }
  // Asked once every run is read: a snare found leaves no stroke alone to bound one.
  for (const std::size_t k : asked) ask_snare_with_the_hat(k);
}

// A closed hat struck with a kick under a crash's wash has no cymbal peak: the wash
// holds the sizzle flux at the hat's own level for its first ~700 ms. The stick's tick
// still reaches the air band's top, where the wash decays and a kick's click mostly
// stops below: there the hat lifts the level over the frames just before it
// kTopAirRise times or more, where a kick alone leaves it at or under its level
// (measured on the rendered metal grooves, a kick 100-750 ms after the bar's crash:
// with the hat 1.10-25.9 times, alone 0.05-1.14 on the acoustic and sound-font kits).
// An electronic kit's kick clicks up there on its own (alone 1.04-2.02 in the wash,
// 1.7-1.9 median over the take), so the rise must also reach kTopAirOverLoneKicks
// times the take's own kicks written alone (their lower quartile). The time must come
// back on the hi-hat after the wash (a crash that ends the groove, or a ride's time,
// adds no hat), and the wash is the last accent's (see strikes_a_cymbal_anew): a
// cymbal missed on a kick, or a crash read as a hat, opens a wash of its own.
constexpr float kTopAirRise = 1.15f;
constexpr float kTopAirOverLoneKicks = 1.5f;
constexpr float kAccentRise = 2.0f;
constexpr std::size_t kLoneKickRiseQuantile = 4;  // the lower quartile
// The frames of the attack the rise is read over, from the onset frame, and the
// level before it, read back from the onset frame (the kick 83 ms before a double
// kick's stroke lies behind it).
constexpr std::size_t kTopAirAttackFrames = 3;
constexpr std::size_t kTopAirBedFrom = 3, kTopAirBedTo = 7;

// The top air band's highest level over the attack of the onset at frame `n` over its
// mean level before; nullopt too near either end, or before silence.
std::optional<float> top_air_rise(std::span<const PercussionFrame> frames, std::size_t n) {
  if (n < kTopAirBedTo || n + kTopAirAttackFrames >= frames.size()) return std::nullopt;
  float bed = 0.0f, highest = 0.0f;
  for (std::size_t b = kTopAirBedFrom; b <= kTopAirBedTo; ++b) bed += frames[n - b].top_air_mag;
  bed /= static_cast<float>(kTopAirBedTo - kTopAirBedFrom + 1);
  for (std::size_t k = n; k <= n + kTopAirAttackFrames; ++k)
    keep_larger(highest, frames[k].top_air_mag);
  if (!(bed > kTiny)) return std::nullopt;
  return highest / bed;
}

// A soft hat struck with a kick in a wash lifts the top air band less than
// kTopAirRise, but its stick rings on there past the attack, where a kick's click is
// over within its frame and the band falls back into the decaying wash. So a rise of
// kRingingHatOverLoneKicks times the take's own kicks written alone is a hat where the
// band, kTopAirRingFromMs..kTopAirRingToMs after the onset, still holds
// kTopAirRingHold of its level before the attack. Measured on the rendered metal
// grooves (a closed hat of velocity 70-80 on a sixteenth kick in the bar's wash, on
// the sound fonts' Room kit): with the hat the rise is 1.28-1.47 times the lone kicks'
// (nine in ten at 1.3 or more) and the band holds 0.91-1.02; the kicks alone there
// rise 0.62-1.29 times and hold 0.30-0.95, the ones that hold most rising least.
constexpr float kRingingHatOverLoneKicks = 1.3f;
constexpr float kTopAirRingHold = 0.9f;
// ... and the rise must lift the band over its bed at all: a band that holds its level
// through the attack is no stroke's.
constexpr float kTopAirOverItsBed = 1.0f;
constexpr double kTopAirRingFromMs = 23.0, kTopAirRingToMs = 46.0;

// The top air band's mean level kTopAirRingFromMs..kTopAirRingToMs after the onset at
// frame `n` over its mean level before the attack (the bed top_air_rise reads); read
// no further than frame `limit`. nullopt where either span cannot be read.
std::optional<float> top_air_ring(std::span<const PercussionFrame> frames, std::size_t n,
                                  std::size_t limit, std::uint32_t sample_rate) {
  const std::size_t from = n + frames_in(kTopAirRingFromMs, sample_rate, kTopAirAttackFrames + 1);
  const std::size_t to = std::min(
      {n + frames_in(kTopAirRingToMs, sample_rate, from - n + 1), limit, frames.size() - 1});
  if (n < kTopAirBedTo || to < from) return std::nullopt;
  float bed = 0.0f, ring = 0.0f;
  for (std::size_t b = kTopAirBedFrom; b <= kTopAirBedTo; ++b) bed += frames[n - b].top_air_mag;
  bed /= static_cast<float>(kTopAirBedTo - kTopAirBedFrom + 1);
  for (std::size_t k = from; k <= to; ++k) ring += frames[k].top_air_mag;
  ring /= static_cast<float>(to - from + 1);
  if (!(bed > kTiny)) return std::nullopt;
  return ring / bed;
}

// Whether the candidate at frame `n`, written without a cymbal in a wash, holds a hat by its top
// air band: its rise over the least (see kTopAirRise), or a softer rise that rings on
// (see kRingingHatOverLoneKicks).
bool hat_in_top_air(std::span<const PercussionFrame> frames, std::size_t n, std::size_t limit,
                    std::uint32_t sample_rate, float least, float lone) {
  const std::optional<float> rise = top_air_rise(frames, n);
  if (!rise) return false;
  if (*rise >= least) return true;
  if (*rise <= kTopAirOverItsBed || *rise < kRingingHatOverLoneKicks * lone) return false;
  const std::optional<float> ring = top_air_ring(frames, n, limit, sample_rate);
  return ring && *ring >= kTopAirRingHold;
}

// Whether `hits` are a kick and a snare with nothing beside them. A backbeat's hat in
// a wash is told as a kick's is (see hat_in_top_air): the snare's shell and crack
// leave the air band's top to the stick (measured on the rendered metal grooves: no
// backbeat without a hat gained one, those with one lost in the wash all found).
bool writes_backbeat_alone(std::span<const ClassifiedHit> hits) {
  return hits.size() == 2 && writes_piece(hits, DrumPiece::kick) &&
         writes_piece(hits, DrumPiece::snare);
}

// Whether `hits` are a kick alone: no snare, tom or cymbal beside it.
bool writes_kick_alone(std::span<const ClassifiedHit> hits) {
  return hits.size() == 1 && hits.front().piece == DrumPiece::kick;
}

// Whether `hits` are a kick and a hi-hat with nothing beside them.
bool writes_kick_and_hat(std::span<const ClassifiedHit> hits) {
  return hits.size() == 2 && writes_piece(hits, DrumPiece::kick) &&
         std::ranges::any_of(hits, [](const ClassifiedHit& h) { return is_hi_hat(h.piece); });
}

// Whether `hits`, at frame `n`, are a kick that strikes no cymbal of its own: a kick
// alone, or written with a hi-hat that rises less than kClickOverTheWash times out of
// the ring it falls into (see cymbal_rise_over_its_bed), the beater's click over the
// wash. Measured on the rendered metal grooves, the kicks a sixteenth after a downbeat
// crash written with a hat: the cymbal level rises 1.45-2.30 times over the wash there,
// where a hat the stick strikes on such a kick rises 9 times out of it.
constexpr float kClickOverTheWash = 3.0f;

bool kick_in_the_ring(std::span<const ClassifiedHit> hits, std::span<const PercussionFrame> frames,
                      std::size_t n, std::uint32_t sample_rate) {
  if (writes_kick_alone(hits)) return true;
  if (!writes_kick_and_hat(hits)) return false;
  const std::optional<float> rise = cymbal_rise_over_its_bed(frames, n, sample_rate);
  return rise && *rise < kClickOverTheWash;
}

// A crash struck with a kick of a sixteenth double kick has its hold cut by the next
// kick, a sixteenth on: its 120-240 ms hold goes unread, and where the cymbal is miked
// with the kit its first 80 ms are no louder and no longer than the take's hats, so it
// was written as the closed hat. What tells it is later: its wash rings on through the
// next kick, which brings little to the cymbal bands once its click has passed, while a
// closed hat's sizzle is gone. So a closed hat written with a kick, the next attack
// kNextKickFromMs..kNextKickToMs on a kick that strikes no cymbal of its own (see
// kick_in_the_ring), is the crash where its cymbal level 110-145 ms on (read past that
// kick, up to the attack after it) stands kCrashRingOverItsBed times the level it was
// struck into and kCrashRingOverItsPeak of its own peak. A cymbal ridden on the beat is
// struck into its own wash and never stands so far over it; a kick sooner than
// kNextKickFromMs is the same stroke's second attack, its click inside the span.
// Measured on the rendered tuning kits (metal and every other style; closed hats
// written with a kick before a kick alone, 16 grid phases): crashes stand 2.37 times
// their bed or more in 19 of 20 (a miked kit's 2.24-2.58) and hold 0.55 of their peak
// or more; played hats stand at most 1.26 times their bed in 19 of 20, those struck out
// of silence up to 4.6 times but keeping at most 0.49 of their peak (a tight hat over
// the next kick's tail); kicks written with a hat in a crash's wash that hold half
// their peak there stand 1.77 times at most.
constexpr double kNextKickFromMs = 50.0, kNextKickToMs = 95.0;
constexpr float kCrashRingOverItsBed = 2.0f, kCrashRingOverItsPeak = 0.52f;

void crashes_read_as_hats_before_kicks(std::span<const OnsetCandidate> candidates,
                                       std::span<const PercussionFrame> frames,
                                       std::uint32_t sample_rate,
                                       std::span<std::vector<ClassifiedHit>> classified,
                                       const std::vector<bool>& rings_on) {
  const std::size_t n = candidates.size();
  for (std::size_t i = 0; i + 1 < n; ++i) {
    std::vector<ClassifiedHit>& hits = classified[i];
    if (rings_on[i] || !writes_piece(hits, DrumPiece::kick) ||
        !writes_piece(hits, DrumPiece::closed_hat) ||
        !kick_in_the_ring(classified[i + 1], frames, candidates[i + 1].frame, sample_rate))
      continue;
    const std::uint64_t gap = candidates[i + 1].time_ms - candidates[i].time_ms;
    if (gap < kNextKickFromMs || gap > kNextKickToMs) continue;
    const std::size_t last = i + 2 < n ? last_frame_before(candidates[i + 2].frame) : SIZE_MAX;
    const std::optional<CymbalRing> ring =
        cymbal_ring_past_110ms(frames, candidates[i].frame, sample_rate, last);
    if (!ring || ring->over_bed < kCrashRingOverItsBed || ring->over_peak < kCrashRingOverItsPeak)
      continue;
    for (ClassifiedHit& hit : hits)
      if (hit.piece == DrumPiece::closed_hat) hit.piece = DrumPiece::crash;
  }
}

// Whether the candidate at frame `n` accents a cymbal, opening a wash of its own: it
// writes a crash, or its cymbal level rises kAccentRise times over the ring sounding
// up to it, whatever it was written as (a crash read as a hat, or missed on its kick).
// A hat's tick into a wash hardly lifts the band's level; a cymbal struck anew does.
bool strikes_a_cymbal_anew(std::span<const PercussionFrame> frames,
                           std::span<const ClassifiedHit> hits, std::size_t n) {
  if (writes_piece(hits, DrumPiece::crash)) return true;
  const std::optional<float> before = ring_before(frames, n);
  const float peak = cymbal_peak_level(frames, n);
  return before && peak > kTiny && peak >= kAccentRise * *before;
}

// Where each candidate lies against the last accent before it (see
// strikes_a_cymbal_anew): the accent itself, in the first kWashFromMs of its wash
// (the crash still swelling), in its wash after, or away from any.
enum class WashPlace { accent, early, washed, away };

std::vector<WashPlace> wash_places(std::span<const OnsetCandidate> candidates,
                                   std::span<const PercussionFrame> frames,
                                   std::uint32_t sample_rate, const CandidateHits& written) {
  const std::size_t lag = frames_in(kWashFromMs, sample_rate, 2);
  std::vector<WashPlace> places;
  places.reserve(candidates.size());
  std::optional<std::size_t> crash;  // the frame of the last accent
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    const std::size_t frame = candidates[i].frame;
    if (strikes_a_cymbal_anew(frames, written.hits[i], frame)) {
      crash = frame;
      places.push_back(WashPlace::accent);
    } else if (!crash || !crash_wash_rings(frames, *crash, frame)) {
      places.push_back(WashPlace::away);
    } else {
      places.push_back(*crash + lag > frame ? WashPlace::early : WashPlace::washed);
    }
  }
  return places;
}

// The lower quartile of a rise (`rise`, read at each onset frame) of the take's kicks
// written alone, away from an accent's first kWashFromMs; nullopt without one. Hats
// missed on kicks in a wash are among them, so the quartile reads the kicks struck
// alone.
template <class Rise>
std::optional<float> lone_kick_rise(std::span<const OnsetCandidate> candidates,
                                    std::span<const PercussionFrame> frames,
                                    const CandidateHits& written, std::span<const WashPlace> places,
                                    Rise rise) {
  std::vector<float> rises;
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    if (places[i] == WashPlace::accent || places[i] == WashPlace::early ||
        !writes_kick_alone(written.hits[i]))
      continue;
    if (const std::optional<float> r = rise(frames, candidates[i].frame)) rises.push_back(*r);
  }
  if (rises.empty()) return std::nullopt;
  sort_values(rises);
  return rises[rises.size() / kLoneKickRiseQuantile];
}

std::optional<float> lone_kick_top_air_rise(std::span<const OnsetCandidate> candidates,
                                            std::span<const PercussionFrame> frames,
                                            const CandidateHits& written,
                                            std::span<const WashPlace> places) {
  return lone_kick_rise(candidates, frames, written, places, top_air_rise);
}

// A closed hat struck with a kick into a crash's wash past its swell may lift the air
// band's top no higher than the wash holds it there (1.0-1.1 times its bed, an eighth
// after the crash in a fast groove), so neither the top air tells it nor does it hold on
// over its bed. But the stick brings the highest partials fresh where the wash has lost
// them, and a beater's click mostly stops below them: the sheen band (see sheen_rise)
// rises as it does for a hat struck alone in a wash. Measured over fast grooves of
// eighth-note hats on a double kick: such hats 2.0-3.5 times, the take's kicks written alone in
// or out of the wash 0.45-0.9 (their lower quartile) on the acoustic kits, where a sound
// font's kick clicks up there on its own (1.6-1.65). So the sheen must rise kSheenRise
// times and kSheenOverLoneKicks times the take's own lone kicks (see lone_kick_rise).
constexpr float kSheenOverLoneKicks = 2.0f;

// The highest sheen rise of the frames a stroke's peaks may lie in, from its onset frame
// `n` on (a kick-band peak comes up to kKickSpillFrames after the stroke's onset).
std::optional<float> stroke_sheen_rise(std::span<const PercussionFrame> frames, std::size_t n) {
  std::optional<float> highest;
  for (std::size_t k = n; k < n + kKickSpillFrames; ++k)
    if (const std::optional<float> r = sheen_rise(frames, k); r && (!highest || *r > *highest))
      highest = r;
  return highest;
}

// A stick that lifts the air band's top well over a wash brings the highest partials
// fresh too, but a kick tuned down clicks up there with little over them. Where the
// take's own kicks alone lift the top air to kClickingKicks of their bed or more (see
// lone_kick_top_air_rise), a top-air rise of kClickTopAirRise or more whose sheen (see
// stroke_sheen_rise) stays under kClickSheen is the beater's click. Measured on the
// rendered tuning kits (kicks alone in a crash's wash given a hat by the top air, every
// groove): no played hat rising 1.32 or more keeps its sheen under 2.18 (softer ones,
// 1.18-1.28, stay at 1.07-1.28); a kit tuned down a whole tone, its lone kicks at
// 0.98-1.03, gave a hat to the kick after each hat, rising 1.36-2.18 with the sheen at
// 0.79-1.21.
constexpr float kClickingKicks = 0.85f;
constexpr float kClickTopAirRise = 1.32f;
constexpr float kClickSheen = 1.6f;

// Whether the top air's rise at the candidate at frame `n`, in a take whose lone kicks
// rise `lone` there, is a kick's click rather than a stick's (see kClickTopAirRise).
bool clicks_without_sheen(std::span<const PercussionFrame> frames, std::size_t n, float lone) {
  return lone >= kClickingKicks && top_air_rise(frames, n).value_or(0.0f) >= kClickTopAirRise &&
         stroke_sheen_rise(frames, n).value_or(0.0f) < kClickSheen;
}

// The least sheen rise (see stroke_sheen_rise) that holds a hat struck with a kick in a
// wash; nullopt where the take writes no kick alone (see kSheenOverLoneKicks).
std::optional<float> least_hat_sheen(std::span<const OnsetCandidate> candidates,
                                     std::span<const PercussionFrame> frames,
                                     const CandidateHits& written,
                                     std::span<const WashPlace> places) {
  const std::optional<float> lone =
      lone_kick_rise(candidates, frames, written, places, stroke_sheen_rise);
  if (!lone) return std::nullopt;
  return std::max(kSheenRise, kSheenOverLoneKicks * *lone);
}

// The cymbal a candidate keeps time on, read ahead of a kick in a wash: its lone cymbal
// (see lone_cymbal), or a hi-hat written beside a snare. Under a snare the wires hold a
// hi-hat's sustain at a ride's level (see rides_between_hats), so a cymbal read there
// as a hi-hat was one; a backbeat's hat keeps the groove's time as the kicks' hats do.
std::optional<DrumPiece> time_kept_on(std::span<const ClassifiedHit> hits, bool rings_on) {
  if (const auto lone = lone_cymbal(hits, rings_on)) return lone;
  if (rings_on) return std::nullopt;
  const auto hat =
      std::ranges::find_if(hits, [](const ClassifiedHit& h) { return is_hi_hat(h.piece); });
  return hat == hits.end() ? std::nullopt : std::optional<DrumPiece>(hat->piece);
}

// Away from a wash, or rising as an accent no cymbal was written for, a hat struck with
// a kick mixed far louder than the kit is missed as in a wash: the kick's spill lifts
// the hat band's flux at every stroke, so the picker's bed rises under the hat's own
// flux while the take, levelled to the kick's peak, holds the hat low. There the hat
// still leaves a hat-flux maximum of its own, with its cymbal attack, from
// kQuietHatShare of the band's least value up to that value (from a frame before the
// kick's onset to kKickSpillFrames after; a louder maximum the picker left was left for
// what it is), and the top air tells it as it does in a wash;
// without such a maximum a top-air rise alone is no hat there. Measured on a metal
// groove whose kick was mixed far too loud: its hats on kicks peak at 0.0083-0.0098
// of hat flux, under a local threshold of 0.011-0.014, and lift the top air 1.16-3.0
// times their bed where its kicks alone lift it 0.64-0.96 times. Away from a wash a
// kick's click may lift the top air as high, but it is over within its frame: the band
// 23-46 ms on (see top_air_ring) must hold kTopAirHeldShare of the attack's rise, as a
// stick ringing on there does (those hats 0.72-0.87 of it; an electronic kit's clicking
// kicks 0.09-0.13).
constexpr float kTopAirHeldShare = 0.5f;
// ... and a closed hat's sound falls where a crash missed on its kick rings on: the
// cymbal level 60-145 ms on must stay under kMaskedHatHold of its first (those hats
// 0.43-0.55; crashes struck with a kick 1.1 or more on the same grooves, and a drum
// machine's one cymbal struck on the kicks for a ride's pattern 0.65-0.77).
constexpr float kMaskedHatHold = 0.6f;

bool hat_flux_under_a_loud_kick(std::span<const PercussionFrame> frames, std::size_t n,
                                std::size_t limit, std::uint32_t sample_rate) {
  const std::optional<float> rise = top_air_rise(frames, n);
  const std::optional<float> ring = top_air_ring(frames, n, limit, sample_rate);
  if (!rise || !ring || !(*ring >= kTopAirHeldShare * *rise) ||
      !(sustain_ratio(frames, n, 60.0, 145.0, sample_rate, frames.size() - 1).second <
        kMaskedHatHold))
    return false;
  for (std::size_t i = n == 0 ? 0 : n - 1; i <= n + kKickSpillFrames && i + 1 < frames.size();
       ++i)
    if (flux_maximum(frames, i, &PercussionFrame::hat_flux) &&
        frames[i].hat_flux >= kQuietHatShare * kCymbal.least &&
        frames[i].hat_flux < kCymbal.least && has_cymbal_attack(frames, i))
      return true;
  return false;
}

void hats_on_kicks_in_crash_washes(std::span<const OnsetCandidate> candidates,
                                   std::span<const PercussionFrame> frames,
                                   std::uint32_t sample_rate, CandidateHits& written) {
  const std::vector<WashPlace> places = wash_places(candidates, frames, sample_rate, written);
  const std::optional<float> lone = lone_kick_top_air_rise(candidates, frames, written, places);
  if (!lone) return;
  const float least = std::max(kTopAirRise, kTopAirOverLoneKicks * *lone);
  const std::optional<float> sheen = least_hat_sheen(candidates, frames, written, places);
  const std::size_t n = candidates.size();
  std::vector<std::optional<DrumPiece>> after(n);
  std::optional<DrumPiece> last;
  for (std::size_t i = n; i-- > 0;) {
    after[i] = last;
    if (const auto struck = time_kept_on(written.hits[i], written.rings_on[i])) last = struck;
  }
  for (std::size_t i = 0; i < n; ++i) {
    std::vector<ClassifiedHit>& hits = written.hits[i];
    const std::size_t frame = candidates[i].frame;
    const std::size_t limit = i + 1 < n ? last_frame_before(candidates[i + 1].frame) : SIZE_MAX;
    if ((places[i] != WashPlace::washed &&
         !((places[i] == WashPlace::away || places[i] == WashPlace::accent) &&
           hat_flux_under_a_loud_kick(frames, frame, limit, sample_rate))) ||
        !(writes_kick_alone(hits) || writes_backbeat_alone(hits)) || !after[i] ||
        !keeps_time_on_hat(*after[i]))
      continue;
    const bool by_top_air =
        hat_in_top_air(frames, frame, limit, sample_rate, least, *lone) &&
        !(writes_kick_alone(hits) && clicks_without_sheen(frames, frame, *lone));
    if (by_top_air ||
        (writes_kick_alone(hits) && sheen &&
         stroke_sheen_rise(frames, candidates[i].frame).value_or(0.0f) >= *sheen))
      hits.push_back({DrumPiece::closed_hat, candidates[i].context.hat_strength});
  }
}

// A hi-hat struck open loud rises over the closed hat before it as a crash does, and
// its ring reads as the wash the next kick falls into (the hat read there as a crash or
// a ride, as in hats_closing_open_rings). But the foot closing the hat on that kick
// chokes the ring at once (see cuts_open_ring), where a crash's wash rings on through a
// kick's click: a kick and hat cutting off the ring of a cymbal struck alone is the hat
// closed, and keeps it. Measured on the rendered tuning kits (kicks written with a hat
// in the wash of a cymbal struck alone): the hats closing four-on-the-floor's open hats
// on a kit tuned down and a bus-compressed one leave 0.009-0.24 of the ring before
// them (kCutRingShare 0.6); the strokes rightly dropped there leave 1.03 of it (a ride
// groove's) or come too soon after the next stroke to read.
bool closes_the_hats_open_ring(std::span<const OnsetCandidate> candidates,
                               std::span<const PercussionFrame> frames, std::uint32_t sample_rate,
                               const CandidateHits& written, std::size_t accent, std::size_t i) {
  return lone_cymbal(written.hits[accent], written.rings_on[accent]) &&
         cuts_open_ring(frames, candidates[accent].frame, candidates[i].frame, sample_rate,
                        last_frame_before(candidates[i].context.next_attack_frame));
}

// A kick struck into a crash's wash brings its beater's click into the cymbal bands
// while the wash swells around it, and the two read as a hat struck with the kick. A
// stick on a hat lifts the air band's top over the wash; where that band does not rise
// over its bed at all (see kTopAirOverItsBed), no hat was struck there and the kick
// stands alone. That holds where the take strikes kicks alone away from the accents'
// builds (see lone_kick_top_air_rise), as a double kick does: an electronic kit's hat
// struck with every kick of a four-on-the-floor brings no top air of its own.
// Measured on the rendered tuning kits (kicks written with a hat in a crash's wash, in
// or after its build, in takes with kicks struck alone): played hats lift the top air
// 1.10 times or more, double kicks' strokes struck alone 0.62-1.0 on four kits
// (1.01-1.24 on one more, left as they are).
//
// In the first kWashFromMs of the wash the crash itself still swells: its top air
// climbs through the kick's attack and rings on after it (2.1-2.6 times the bed and
// 1.5-1.7 after, with no hat struck at all), over anything a hat's stick brings, so
// nothing there tells a hat from the kick's click, and a hand that has just struck the
// crash is not yet back on the hi-hat a sixteenth later. The kick there stands alone.
// Past the swell the wash decays evenly, and a kick's click lifts the top air a little
// (1.1-1.35 times its bed) and falls back with the wash's decay (0.74-0.85 of the bed
// 23-46 ms on), where a played hat rings on over it (1.15 or more): a hat whose band
// neither rises as a hat's (see kTopAirRise, kTopAirOverLoneKicks) nor holds
// kTopAirRingHold of its bed was the click.
void drop_hats_on_kicks_in_crash_washes(std::span<const OnsetCandidate> candidates,
                                        std::span<const PercussionFrame> frames,
                                        std::uint32_t sample_rate, CandidateHits& written) {
  const std::vector<WashPlace> places = wash_places(candidates, frames, sample_rate, written);
  const std::optional<float> lone = lone_kick_top_air_rise(candidates, frames, written, places);
  if (!lone) return;
  const float least = std::max(kTopAirRise, kTopAirOverLoneKicks * *lone);
  const std::optional<float> sheen = least_hat_sheen(candidates, frames, written, places);
  const std::size_t n = candidates.size();
  std::optional<std::size_t> accent;
  for (std::size_t i = 0; i < n; ++i) {
    std::vector<ClassifiedHit>& hits = written.hits[i];
    if (places[i] == WashPlace::accent) accent = i;
    if ((places[i] != WashPlace::early && places[i] != WashPlace::washed) ||
        !writes_kick_and_hat(hits) ||
        (accent && closes_the_hats_open_ring(candidates, frames, sample_rate, written, *accent, i)))
      continue;
    const std::size_t frame = candidates[i].frame;
    const std::optional<float> rise = top_air_rise(frames, frame);
    const std::size_t limit = i + 1 < n ? last_frame_before(candidates[i + 1].frame) : SIZE_MAX;
    const std::optional<float> ring = top_air_ring(frames, frame, limit, sample_rate);
    const bool falls_back = ring && *ring < kTopAirRingHold && !(rise && *rise >= least);
    // A stick's sheen over the wash (see kSheenOverLoneKicks) holds the hat however
    // the top air reads.
    const bool click_alone = (rise && *rise <= kTopAirOverItsBed) || falls_back;
    if (places[i] == WashPlace::early ||
        (click_alone &&
         !(sheen && stroke_sheen_rise(frames, frame).value_or(0.0f) >= *sheen)))
      std::erase_if(hits, [](const ClassifiedHit& h) { return is_hi_hat(h.piece); });
  }
}

// What a hat struck at candidate `k` sustains of its own over the ring it falls into
// (see cymbal_own_sustain), read up to the next attack.
float own_sustain_to_next(std::span<const OnsetCandidate> candidates,
                          std::span<const PercussionFrame> frames, std::size_t k,
                          std::uint32_t sample_rate) {
  return cymbal_own_sustain(frames, candidates[k].frame, sample_rate,
                            last_frame_before(candidates[k].context.next_attack_frame));
}

// The least share of its own rise that a hat struck into a closed hat's ring keeps
// 60-145 ms on (see cymbal_own_sustain) to be the hat struck open. An open hat rings on
// until the pedal chokes it; a closed hat struck into the ring of the one before dies
// as a closed hat does. Measured on the rendered tuning kits: open offbeat hats in a
// long-ringing closed hat's ring keep 0.46-0.77 of their rise; closed hats there 0.33
// at most.
constexpr float kOpenOverTheHatsRing = 0.4f;

// Whether the candidate is a kick written with a closed hat of no cymbal peak of its
// own: the foot closing an open hat's ring on the kick (see hats_closing_open_rings).
// That closed hat, not the open one before it, is the ring a hat struck after falls
// into: the open hat it chokes leaves no wash. Measured on the rendered tuning kits:
// the hats found under a wash after such a kick were all open hats struck again,
// rising out of the choked ring and keeping 0.63-0.73 of their rise.
bool closes_with_the_kick(const OnsetCandidate& c, std::span<const ClassifiedHit> hits) {
  return !c.context.hat_found && writes_kick_and_hat(hits) &&
         writes_piece(hits, DrumPiece::closed_hat);
}

// Whether candidate `k` wrote a ride with a snare where the cymbals struck alone before
// it keep time on the hi-hat: the nearest hi-hat among them comes after at most
// kMostHatsInARow rides (the open hats still read as rides, see hats_among_rides). The
// snare's wires lend the hat struck with them a ride's sustain, and rides_between_hats
// writes that stroke the closed hat only once every cymbal struck alone has been read.
// A big room rings every hat on into the next, so the offbeat open hat after a
// four-on-the-floor backbeat is found only under that stroke's wash, and with the
// backbeat's hat still a ride it was written closed. Measured on the rendered tuning
// kits (hats under the wash of such a stroke): the open hats keep 0.54 or more of their
// rise (see kOpenOverTheHatsRing), the closed hats 0.21 at most.
bool hat_read_as_a_ride_with_a_snare(const CandidateHits& written, std::size_t k) {
  if (!writes_piece(written.hits[k], DrumPiece::snare) ||
      !writes_piece(written.hits[k], DrumPiece::ride))
    return false;
  std::size_t rides = 0;
  for (std::size_t i = k; i-- > 0;) {
    const std::optional<DrumPiece> lone = lone_cymbal(written.hits[i], written.rings_on[i]);
    if (!lone) continue;
    if (is_hi_hat(*lone)) return true;
    if (*lone != DrumPiece::ride || ++rides > kMostHatsInARow) return false;
  }
  return false;
}

// Whether the hat found only under a wash at candidate `k` is the hi-hat struck open
// into its own closed ring: the last cymbal struck with its own peak before it (the
// wash's source, see hats_under_washes) is written a closed hat (or is one read as a
// ride with a snare, see hat_read_as_a_ride_with_a_snare), and the stroke rings
// on over that hat's ring (see kOpenOverTheHatsRing), rising out of it as a new stroke
// does (the open hats measured there rise 5.8 times its level or more). A crash's or
// a ride's wash lends every hat in it the wash's sustain, and a quiet hat barely over
// a ring reads the ring's: a hat in either is never read this way.
bool open_in_closed_hats_ring(std::span<const OnsetCandidate> candidates,
                              std::span<const PercussionFrame> frames, std::size_t k,
                              std::uint32_t sample_rate, const CandidateHits& written) {
  std::size_t source = k;
  bool closing = false;
  while (source > 0) {
    --source;
    const HitContext& c = candidates[source].context;
    if (c.hat_found && !c.hat_under_wash) break;
    closing = closes_with_the_kick(candidates[source], written.hits[source]);
    if (closing) break;
  }
  if (source == k ||
      (!closing && (!candidates[source].context.hat_found ||
                    candidates[source].context.hat_under_wash)) ||
      !(writes_piece(written.hits[source], DrumPiece::closed_hat) ||
        hat_read_as_a_ride_with_a_snare(written, source)) ||
      writes_piece(written.hits[source], DrumPiece::crash))
    return false;
  const float own = own_sustain_to_next(candidates, frames, k, sample_rate);
  return own >= kOpenOverTheHatsRing &&
         cymbal_rises_from_quiet(frames, candidates[k].frame, sample_rate);
}

// A hat the sheen alone found in a wash (see kSheenRise) stands only where the wash is
// not a ride's: a ride keeps its highest partials ringing, and its ring swells and
// beats there with nothing struck (a ride's wash rose up to 5 times there between its
// strokes, where a crash's only decays). So it is dropped where the last cymbal
// written before it is a ride. A crash's wash and a loud hi-hat's ring (a closed hat
// on the kick ringing on, no crash or ride near) only decay there: a soft hat struck
// into a loud one's ring 150 ms on rises 1.8 times or more in the sheen alone. The
// first reading comes before the rides between hats are read: a backbeat's hat still
// written a ride with its snare (see hat_read_as_a_ride_with_a_snare) rings as the
// hi-hat it is, and a big room carries that ring into the soft hat struck next.
void sheen_hats_in_crash_washes(std::span<const OnsetCandidate> candidates,
                                CandidateHits& written) {
  std::optional<DrumPiece> wash;  // the last cymbal written
  for (std::size_t k = 0; k < candidates.size(); ++k) {
    std::vector<ClassifiedHit>& hits = written.hits[k];
    if (candidates[k].context.hat_by_sheen && wash == DrumPiece::ride) {
      std::erase_if(hits, [](const ClassifiedHit& h) {
        return is_hi_hat(h.piece) || h.piece == DrumPiece::ride;
      });
      continue;
    }
    const bool hat_as_ride = hat_read_as_a_ride_with_a_snare(written, k);
    for (const ClassifiedHit& h : hits)
      if (is_cymbal(h.piece))
        wash = h.piece == DrumPiece::ride && hat_as_ride ? DrumPiece::closed_hat : h.piece;
  }
}

// A hat found only under a wash (see hats_under_washes) is written closed: the
// sustain and air that would read it open, or a ride, are the wash's. Unless it is the
// hi-hat struck open into its own closed ring (see open_in_closed_hats_ring): then a
// ride or an open hat read there is the open hat. So it is with an open hat whose air
// rings bright over the wash's (see cymbal_rings_bright_over_a_wash): that air is the
// hat's own, the crash's wash darkening as it decays.
void close_hats_under_washes(std::span<const OnsetCandidate> candidates,
                             std::span<const PercussionFrame> frames, std::uint32_t sample_rate,
                             CandidateHits& written) {
  for (std::size_t k = 0; k < candidates.size(); ++k) {
    if (!candidates[k].context.hat_under_wash) continue;
    const DrumPiece ringing = open_in_closed_hats_ring(candidates, frames, k, sample_rate, written)
                                  ? DrumPiece::open_hat
                                  : DrumPiece::closed_hat;
    const bool bright = cymbal_rings_bright_over_a_wash(
        frames, candidates[k].frame, sample_rate,
        last_frame_before(candidates[k].context.next_attack_frame));
    for (ClassifiedHit& hit : written.hits[k])
      if ((hit.piece == DrumPiece::open_hat && !bright) || hit.piece == DrumPiece::ride)
        hit.piece = ringing;
  }
}

// The velocity formula: the piece's own band level X of the onset frame and the
// frame's loudness, against the loudest frame of the pass L:
// Z = sqrt((kVelocityBandWeight X + kVelocityLoudnessWeight rms) / L), velocity =
// min(Z, 1) kVelocitySpan + kVelocityLeast.
constexpr float kVelocityBandWeight = 0.65f;
constexpr float kVelocityLoudnessWeight = 0.55f;
constexpr float kVelocitySpan = 96.0f;
constexpr float kVelocityLeast = 30.0f;
// A kick's band level weighs its low band by this; a cymbal's is scaled by the other.
constexpr float kKickLowWeight = 0.5f;
constexpr float kCymbalLevelScale = 1.35f;
// A written hit's confidence is limited to this range.
constexpr float kLeastConfidence = 0.22f, kMostConfidence = 0.98f;

// The band level the velocity of a hit of `piece` is read from.
float velocity_band(DrumPiece piece, const PercussionFrame& f) {
  switch (piece) {
    case DrumPiece::kick:
      return f.deep_mag + kKickLowWeight * f.low_mag;
    case DrumPiece::snare:
      return f.low_mid_mag + f.upper_mid_mag;
    case DrumPiece::low_tom:
    case DrumPiece::mid_tom:
    case DrumPiece::high_tom:
      return f.low_mag + f.low_mid_mag;
    default:
      return kCymbalLevelScale * cymbal_band(f);
  }
}

std::uint8_t hit_velocity(DrumPiece piece, const PercussionFrame& f, float loudness) {
  const float z = std::sqrt(
      (kVelocityBandWeight * velocity_band(piece, f) + kVelocityLoudnessWeight * f.frame_rms) /
      loudness);
  const float scaled = (z < 1.0f ? z : 1.0f) * kVelocitySpan + kVelocityLeast;
  return std::clamp<std::uint8_t>(base::saturating_round<std::uint8_t>(scaled), 1, 127);
}

// The event of one hit at candidate frame `candidate`, time `t`.
DrumScoreEvent hit_event(const ClassifiedHit& hit, std::size_t candidate, std::uint64_t t,
                         std::span<const PercussionFrame> frames, float loudness,
                         std::uint32_t sample_rate) {
  const std::uint8_t velocity = hit_velocity(hit.piece, frames[candidate], loudness);
  DrumScoreEvent e;
  e.timestampMs = t;
  e.durationMs = hit_duration_ms(hit.piece, frames, candidate, sample_rate);
  e.piece = hit.piece;
  e.articulation = hit_articulation(hit.piece, velocity, frames, candidate, sample_rate);
  e.velocity = velocity;
  e.confidence = std::clamp(hit.confidence, kLeastConfidence, kMostConfidence);
  e.source = HitSource::drum_stem;
  e.id = detected_hit_id(t, hit.piece);
  e.normalize();
  return e;
}

// The events of the classified candidates, each piece's re-triggers dropped.
std::vector<DrumScoreEvent> write_events(std::span<const OnsetCandidate> candidates,
                                         const CandidateHits& written,
                                         std::span<const PercussionFrame> frames,
                                         std::uint32_t sample_rate) {
  float loudness = 0.0f;
  for (const PercussionFrame& f : frames) loudness = std::max(loudness, f.frame_rms);
  loudness = std::max(loudness, kTiny);
  std::vector<DrumScoreEvent> events;
  std::array<std::optional<std::uint64_t>, kDrumPieceCount> last_time{};
  for (std::size_t k = 0; k < candidates.size(); ++k) {
    const auto& [candidate, t, context] = candidates[k];
    for (const ClassifiedHit& hit : written.hits[k]) {
      // A ringing candidate writes no cymbal that the candidate before already
      // wrote (or dropped as its re-trigger): it is that cymbal's ring. Where the
      // stroke before wrote none (its cymbal was missed under a loud snare), the ring
      // is the one sign of it and is written.
      if (is_cymbal(hit.piece) && written.rings_on[k] && k > 0 &&
          holds_cymbal(written.hits[k - 1], hit.piece))
        continue;
      auto& last = last_time[static_cast<std::size_t>(retrigger_slot(hit.piece))];
      if (last && base::saturating_sub(t, *last) < retrigger_gap_ms(hit.piece)) continue;
      last = t;
      events.push_back(hit_event(hit, candidate, t, frames, loudness, sample_rate));
    }
  }
  std::stable_sort(
      events.begin(), events.end(), [](const DrumScoreEvent& a, const DrumScoreEvent& b) {
        return a.timestampMs != b.timestampMs ? a.timestampMs < b.timestampMs : a.piece < b.piece;
      });
  return events;
}

// The fewest frames of a local window outside the marked ones (the maximum's own
// frame aside) from which a local threshold reads only those: with fewer, the maximum
// itself is their median, and no peak is ever found inside a run of marked frames.
constexpr std::size_t kLeastOutsideFrames = 2;

// Whether the maximum at `i` lies in the gap of the peak kept last (first found at
// `start`, now at `last`). Where the band's strokes are known (`attack`: the kick
// band, whose ring beats), the gap is read from where that peak was first found, and
// a maximum past it but still within the gap of the peak kept is a new peak where it
// rises as a stroke does: a fast double kick's ring beats every 3 frames at the
// stroke's own level, and read from the larger beat that replaced the stroke, each
// gap crept on into the next stroke (83 ms on at 180 BPM), which was never offered.
bool inside_gap(std::size_t i, std::size_t start, std::size_t last, std::size_t gap,
                std::span<const bool> attack) {
  if (attack.empty()) return i - last < gap;
  return i - start < gap || (i - last < gap && !attack[i]);
}

// The kick peaks (`picked`, before keep_struck_kicks; `kept`, after) that are a ring's
// swell hiding a stroke: without an attack of their own, dropped as no stroke, and with
// a frame rising as a stroke does (`attack`) inside their gap after them with
// kStrokeOverSwellClick of their click. A floor tom's ring swells in the kick band
// about 90 ms after its stroke, louder than the kick struck into it 50 ms later still
// (150 ms after the tom, a fill's last sixteenth at 100 BPM), and the kick was lost
// inside the swell's gap. One flag a frame, set at such swells; null where there are
// none.
std::unique_ptr<bool[]> swells_hiding_strokes(std::span<const PercussionFrame> frames,
                                              std::span<const OnsetPeak> picked,
                                              std::span<const OnsetPeak> kept,
                                              std::span<const bool> attack,
                                              std::uint32_t sample_rate) {
  std::unique_ptr<bool[]> swell;
  for (const OnsetPeak& p : picked) {
    if (std::ranges::any_of(kept, [&](const OnsetPeak& k) { return k.frame == p.frame; })) continue;
    if (!hides_a_stroke(frames, p.frame, attack, sample_rate)) continue;
    if (!swell) swell = std::make_unique<bool[]>(frames.size());
    swell[p.frame] = true;
  }
  return swell;
}

// A ring that is no kick's, which a kick struck into it shows above: its tone, read
// from the frames before the stroke, Hz. From kToneFromHz (under it the 40-320 Hz
// pitch band holds no tone, its lowest bins reading only the level rising toward
// them) to kDeepRingHz (a floor tom ringing under the band that a kick's head and
// beater fill, 84-156 Hz; a higher ring is mostly a tom struck into the tom before).
constexpr float kToneFromHz = 50.0f;
constexpr float kDeepRingHz = 70.0f;
// How many times that band over the ring (the kick band's upper half) must rise over
// the stroke's onset window: a kick struck into a floor tom's ring doubled it (1.85)
// while the ring's own beats lift the whole kick band together, its upper half with
// the deep half.
constexpr float kOverRingRise = 1.6f;

// Whether the kick-band maximum at `frame`, too small a rise for an attack of its own,
// is a kick struck into a deep ring that is no kick's (a floor tom's, ending a fill):
// the ring fills the kick band, and the stroke rose only 1.2 times it there. The tom
// rings at its own pitch (kToneFromHz..kDeepRingHz) under the band the kick's head
// fills, which rises kOverRingRise times; a decaying ring's beats never carry more
// than it held over the kick's re-trigger gap before, while a struck head adds its
// own energy on top; and the beater clicks (kKickBeaterShare of its level in low-mid
// rise, as has_kick_attack asks of a kick that rises less than kKickClearRise).
bool struck_into_deep_ring(std::span<const PercussionFrame> frames, std::size_t frame,
                           std::uint32_t sample_rate) {
  if (frame < 3) return false;
  for (std::size_t back = 2; back <= 3; ++back) {
    const float tone = frames[frame - back].pitch_hz;
    if (!(tone >= kToneFromHz && tone < kDeepRingHz)) return false;
  }
  const AttackLevels over =
      attack_levels(frames, frame, [](const PercussionFrame& f) { return f.low_mag; });
  if (!(over.highest >= kOverRingRise * over.before)) return false;
  const float highest = attack_levels(frames, frame, kick_level).highest;
  const std::size_t back_to = ring_frames(retrigger_gap_ms(DrumPiece::kick), sample_rate) + 1;
  float ring = 0.0f;
  for (std::size_t back = 2; back <= back_to && back <= frame; ++back)
    ring = std::max(ring, kick_level(frames[frame - back]));
  return highest > ring && beater_rise(frames, frame) >= kKickBeaterShare * highest;
}

// The kicks hidden under a ring's swell after them, added to `kick` (the peaks
// keep_struck_kicks kept of `picked`): a picked peak without an attack of its own,
// dropped as no stroke, that was itself struck into a deep ring (see
// struck_into_deep_ring) or has such a kick-band maximum inside its gap before it (the
// swell it is, where the picker took it for the stroke). A kick struck into a floor
// tom's ring swells 60 ms on, where its head comes in phase with that ring, above its
// own flux peak, and the picker passed the stroke over for the swell. Neither the swell
// nor the stroke may lie within a kept kick's gap or inside its ring (kRingSpanMs
// after it): a stroke struck into a kick's ring is read as a double kick is (see
// keep_struck_kicks), and read as this one, strokes of a metal run gained a snare.
void add_kicks_under_swells(std::span<const PercussionFrame> frames,
                            std::span<const OnsetPeak> picked, std::span<const bool> attack,
                            std::uint32_t sample_rate, std::vector<OnsetPeak>& kick) {
  const std::size_t gap = ring_frames(kKick.gap_ms, sample_rate);
  const std::size_t kick_ring = ring_frames(kRingSpanMs, sample_rate);
  const std::vector<OnsetPeak> kept = kick;
  const auto kept_near = [&](std::size_t i) {
    return std::ranges::any_of(kept, [&](const OnsetPeak& k) {
      return (k.frame > i ? k.frame - i : i - k.frame) < gap ||
             (k.frame < i && i - k.frame <= kick_ring);
    });
  };
  for (const OnsetPeak& p : picked) {
    if (attack[p.frame] || kept_near(p.frame)) continue;
    for (std::size_t i = p.frame; i > 0 && i + gap > p.frame; --i) {
      if (!flux_maximum(frames, i, &PercussionFrame::kick_flux) ||
          !struck_into_deep_ring(frames, i, sample_rate))
        continue;
      if (!kept_near(i))
        kick.push_back(OnsetPeak{.frame = i, .value = frames[i].kick_flux, .strength = p.strength});
      break;
    }
  }
  std::ranges::sort(kick, {}, &OnsetPeak::frame);
}

// The kick peaks that are strokes (see keep_struck_kicks), picked again past the swells
// that hid a stroke (see swells_hiding_strokes) where there are any, with the kicks
// hidden under a swell after them (see add_kicks_under_swells). A run's stroke kept
// as struck anew (see restruck_on_the_beat) that hides a stroke as such a swell does
// is picked past too, and stands only where no kick is kept inside its gap after it.
// The picker finds a loud double kick's stroke at its head's rise in some grid phases
// and at the kick band's rise 30-40 ms after it in others (in 7 of 16 on a rendered
// miked kit), where the band is picked again past the first in the phases that drop
// it; kept at the first in some phases and at the later one in the others, the
// phases' readings of the stroke split and it was lost, and a snare struck with such
// a stroke was lost. Over the rendered tuning kits a kick was kept 29-41 ms after 29
// such strokes, and none after 78, which stand.
void keep_kicks_past_swells(std::span<const PercussionFrame> frames, std::span<const bool> attack,
                            std::span<const float> beater, std::span<const float> level,
                            std::span<const float> head, std::span<const float> head_level,
                            std::span<const OnsetPeak> snare,
                            std::span<const OnsetPeak> cymbal, std::uint32_t sample_rate,
                            float sensitivity, std::vector<OnsetPeak>& kick) {
  std::vector<OnsetPeak> picked = kick;
  std::vector<std::size_t> restruck;
  keep_struck_kicks(frames, kick, snare, cymbal, sample_rate, &restruck);
  std::vector<OnsetPeak> held;
  std::erase_if(kick, [&](const OnsetPeak& p) {
    if (std::ranges::find(restruck, p.frame) == restruck.end() ||
        !hides_a_stroke(frames, p.frame, attack, sample_rate))
      return false;
    held.push_back(p);
    return true;
  });
  const std::unique_ptr<bool[]> swell =
      swells_hiding_strokes(frames, picked, kick, attack, sample_rate);
  if (swell) {
    std::vector<float> values(frames.size());
    for (std::size_t i = 0; i < frames.size(); ++i) values[i] = frames[i].kick_flux;
    kick = pick_onset_peaks(values, sample_rate, kKick.gap_ms, sensitivity, kKick.margin,
                            kKick.floor, kKick.least, {}, attack, beater,
                            std::span<const bool>(swell.get(), frames.size()), level, head,
                            head_level);
    picked = kick;
    keep_struck_kicks(frames, kick, snare, cymbal, sample_rate);
  }
  const std::size_t gap = ring_frames(kKick.gap_ms, sample_rate);
  for (const OnsetPeak& h : held)
    if (std::ranges::none_of(
            kick, [&](const OnsetPeak& k) { return k.frame > h.frame && k.frame < h.frame + gap; }))
      kick.push_back(h);
  std::ranges::sort(kick, {}, &OnsetPeak::frame);
  add_kicks_under_swells(frames, picked, attack, sample_rate, kick);
}

// Whether the maximum at `i`, though it may rise as a stroke does, is the ring of the
// stroke kept at `kept` swelling again: it lies past where a stroke's own kick-band
// peak may come (kKickMatchFrames after it) and its beater (`beater`, see beater_rise,
// one value a frame; empty: never) is not alike that stroke's (kAlikeBeaterShare). A
// long kick whose pitch falls into the kick band dips 45-55 ms after its stroke and
// swells there to 1.7 times its first peak, rising twice the dip as a stroke does;
// that swell replaced the stroke's peak, the kick was written 48 ms late and its click
// as a snare. A ring adds no click of its own (a low-mid rise of 0.03 against the
// stroke's 0.11 on a rendered kit), while a kick struck after a lesser bump in the band
// clicks three times as much as that bump. This holds where the stroke kept does not
// rise as a stroke does too: the second stroke of a double kick, struck into the
// first one's ring, rose only 1.2 times it, and the swell of its own ring 40 ms on
// replaced it.
bool swells_without_click(std::size_t i, std::size_t kept, std::span<const float> beater) {
  return !beater.empty() && i > kept + kKickMatchFrames &&
         !(beater[i] >= kAlikeBeaterShare * beater[kept]);
}

// Whether the maximum at `i`, past the gap (`gap` frames) of where the peak kept (now
// at `kept`) was first found (`start`), is a beat of the ring under that peak: quieter
// than it in the band's level (`level`, the loudest level over each frame's onset
// window; empty: never), and clicking less than it (`beater`, see beater_rise). A miked
// kick's shell rings on at 0.5-0.8 of a stroke and beats every 3 frames, and a beat
// rising out of a deep trough has a larger log flux than a soft stroke of a double kick
// rising out of a shallow one, though its level stays below the stroke's (0.24 against
// 0.31). Such a beat, 9 frames after the stroke, replaced it, and the next stroke, a
// sixteenth on at 180 BPM, lay inside the beat's gap: both were lost. Inside the gap of
// where the peak was first found, a later maximum is the stroke's own (its head peaking
// after its click) and replaces it whatever its level. A ring's beat brings no click of
// its own, so a maximum that clicks at least as much as the peak kept is a beater
// striking anew: a kick struck with a snare 10 frames after the head of the stroke
// before peaked (0.36 in level against that head's 0.46, with 2.7 times its click), and
// kept out, it was lost and its snare written alone.
bool beats_under_stroke_kept(std::size_t i, std::size_t start, std::size_t gap, std::size_t kept,
                             std::span<const float> level, std::span<const float> beater) {
  return !level.empty() && i - start >= gap && level[i] < level[kept] &&
         !(!beater.empty() && beater[i] >= beater[kept]);
}

// How many times the head's band (84-156 Hz, where a kick's head sounds its
// fundamental as the beater strikes it) must rise over the frames before a kick-band
// maximum's onset window for that maximum to be a stroke rather than a beat of the ring
// it lies in. A miked kick's shell rings on under its head in the deepest band and beats
// every 3 frames there; its beats leave the head's band where it was (0.9-1.25 times),
// while a stroke struck into that ring raises it 1.6-2.3 times.
constexpr float kHeadRise = 1.35f;

// How many times the head band's level at a ring's beat a later maximum inside its gap
// must reach (both the band's loudest over the onset window) to be a stroke struck into
// that ring: the beater sounds the head's fundamental anew, up to 2.9 times the beat,
// while the kick's own ring swelling on after a stroke (its beats summing again) grows
// louder in the deep band but lifts the head's band only 1.1-1.5 times, and a floor
// tom's body building after its stick, loud in the kick band, 1.5-1.7 times. A soft
// feathered kick's head builds as slowly after the early flux peak of its onset: moved
// onto that build, the kick's own ring beating on some 90 ms later was read as a
// stroke struck into it and written as a second kick.
constexpr float kHeadOverBeat = 1.75f;

// Whether the kick-band maximum at `i` replaces the peak kept at `kept`, a beat of
// the ring (its head's band rising under kHeadRise, see `head`), because it is louder
// than that beat (`level`, see pick_onset_peaks): a beat past the gap of the stroke
// before opens a peak of its own, and a stroke of a 16th double kick at 180 BPM, 5-6
// frames on, rises with less log flux out of the beat's trough and clicks less than
// the beat's swing of the low mid, yet reaches 1.2-1.9 times its level. Kept out as
// neither larger nor clicking alike, the stroke was lost and the beat dropped as no
// stroke. Only a maximum whose head band sounds kHeadOverBeat times the beat's
// (`head_level`) and itself rises kHeadRise over the frames before its own onset
// window is such a stroke: a beater strikes the head anew there, where the ring
// swelling back up over several frames after a beat (0.9 times the frames before, 10
// frames on) only reaches the head's level of the stroke before: moved onto that
// swell, the kick's peak lay 4 frames before the next stroke, and the snare struck
// with that stroke was lost. Without `level`, `head` or `head_level`: never.
bool louder_than_a_beat(std::size_t i, std::size_t kept, std::span<const float> level,
                        std::span<const float> head, std::span<const float> head_level) {
  return !level.empty() && !head.empty() && !head_level.empty() && head[kept] < kHeadRise &&
         head[i] >= kHeadRise && level[i] > level[kept] &&
         head_level[i] >= kHeadOverBeat * head_level[kept];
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
                                        float least, std::span<const bool> outside,
                                        std::span<const bool> attack, std::span<const float> beater,
                                        std::span<const bool> swell, std::span<const float> level,
                                        std::span<const float> head,
                                        std::span<const float> head_level) {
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
  std::size_t start = 0, last = 0;
  for (std::size_t i = 1; i + 1 < n; ++i) {
    const bool maximum = v[i] > v[i - 1] && v[i] >= v[i + 1] && (i < 2 || v[i] >= v[i - 2]) &&
                         (i + 2 >= n || v[i] >= v[i + 2]);
    if (!maximum || (!swell.empty() && swell[i])) continue;
    const std::size_t from = i >= 14 ? i - 14 : 0;
    const std::size_t to = std::min(i + 14, n - 1);
    // Too few frames outside tell nothing of the band's bed: the whole window counts
    // (a kick spilling into the snare band on every sixteenth note marks them all).
    std::size_t outside_count = 0;
    for (std::size_t k = from; k <= to; ++k)
      outside_count += !outside.empty() && k != i && outside[k];
    const bool whole = outside.empty() || outside_count < kLeastOutsideFrames;
    std::size_t count = 0;
    for (std::size_t k = from; k <= to; ++k)
      if (whole || k == i || outside[k]) window[count++] = v[k];
    float sum = 0.0f;
    for (std::size_t k = 0; k < count; ++k) sum += window[k];
    sort_values(std::span<float>(window.data(), count));
    const float median = window[count / 2];
    const float mean = sum / static_cast<float>(count);
    float threshold = gain * std::max(median, 0.65f * mean) + additive;
    threshold = std::isnan(threshold) ? global : std::max(threshold, global);
    if (v[i] < threshold) continue;
    const float strength = peak_strength(v[i], threshold);
    if (!peaks.empty() && inside_gap(i, start, last, gap, attack)) {
      const bool rings_on =
          !attack.empty() &&
          ((attack[peaks.back().frame] && !attack[i]) ||
           swells_without_click(i, peaks.back().frame, beater) ||
           beats_under_stroke_kept(i, start, gap, peaks.back().frame, level, beater));
      if ((v[i] > peaks.back().value && !rings_on) ||
          louder_than_a_beat(i, peaks.back().frame, level, head, head_level)) {
        peaks.back() = OnsetPeak{i, v[i], strength};
        last = i;
      }
      continue;
    }
    peaks.push_back(OnsetPeak{i, v[i], strength});
    start = last = i;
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
                                std::uint32_t sample_rate, std::size_t lead_in,
                                std::size_t through) {
  const std::size_t start = std::min(frame * kPercussionHop, samples.size());
  const std::size_t last = std::max(frame, through);
  const std::size_t end =
      std::min(samples.size(), std::max(start, last * kPercussionHop) + kPercussionFrameSize);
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

// The snare-band peak of the candidate at `frame`: the last one from it to
// kKickSpillFrames after it (merged into it), if any. A stick's click opens on its
// cymbal-band peak a frame before its snare-band peak.
std::optional<std::size_t> candidate_snare_peak(std::span<const OnsetPeak> snare,
                                                std::size_t frame) {
  std::optional<std::size_t> found;
  for (auto it = std::ranges::lower_bound(snare, frame, {}, &OnsetPeak::frame);
       it != snare.end() && it->frame <= frame + kKickSpillFrames; ++it)
    found = it->frame;
  return found;
}

// The last frame the candidate at `frame` reads its kick peak at: kTomHeadFrames after
// the snare-band peak merged into it, or kKickMatchFrames after its own frame where it
// holds none. Read only kKickMatchFrames on from the candidate's own frame (a cymbal-
// band peak a frame before the snare's), a fill's floor tom had its kick-band peak
// taken for a stroke of its own: written as a kick, it cut every window of the tom to
// three frames, and the tom was written as a snare or as kick + snare.
std::size_t kick_match_reach(std::span<const OnsetPeak> snare, std::size_t frame) {
  const std::optional<std::size_t> click = candidate_snare_peak(snare, frame);
  return click ? *click + kTomHeadFrames : frame + kKickMatchFrames;
}

// Whether a kick-band peak follows the snare-band peak at `frame` as a tom's head
// follows its stick: past the frames a kick's own beater click leads its peak by
// (kKickMatchFrames), up to kTomHeadFrames on. A hat brings no head of its own; a
// tom's stick under its own cymbal-band click raises the low-mid band little (its
// head rings lower), and taken for the hat's spill it left the head to be written as
// a kick of its own. Nearer, the kick-band peak is a kick's, whose beater spilled.
bool heads_a_tom(std::span<const OnsetPeak> kick, std::size_t frame) {
  return std::ranges::any_of(kick, [&](const OnsetPeak& k) {
    return k.frame > frame + kKickMatchFrames && k.frame <= frame + kTomHeadFrames;
  });
}

// The strongest peak a candidate at `frame` holds: as strongest_peak_near, and on to
// kKickSpillFrames after it, as far as onset_candidates merges a band's peak into the
// candidate before. A peak merged there and read only two frames on would belong to no
// candidate at all: a snare struck with the kick whose band peaks three frames after the
// kick band's (a miked kit's beater swells into its peak, the stick's wires crest late)
// was lost, and its hat with it.
std::optional<OnsetPeak> merged_peak(std::span<const OnsetPeak> peaks, std::size_t frame) {
  std::optional<OnsetPeak> best = strongest_peak_near(peaks, frame);
  for (const OnsetPeak& p : peaks) {
    if (p.frame <= frame || p.frame > frame + kKickSpillFrames) continue;
    if (!best || not_below(p.value, best->value)) best = p;
  }
  return best;
}

// The candidate frames: the peaks of every band, those within kKickSpillFrames of the
// candidate before merged into it, and a kick peak kKickMatchFrames after a candidate
// that opens on a snare peak too (a beater's click, its kick-band peak coming late;
// see kKickMatchFrames).
std::vector<std::size_t> onset_candidates(std::span<const OnsetPeak> kick,
                                          std::span<const OnsetPeak> snare,
                                          std::span<const OnsetPeak> cymbal) {
  struct Peak {
    std::size_t frame;
    bool kick;
    auto operator<=>(const Peak&) const = default;
  };
  std::vector<Peak> all;
  all.reserve(kick.size() + snare.size() + cymbal.size());
  for (const OnsetPeak& p : kick) all.push_back({.frame = p.frame, .kick = true});
  for (auto list : {snare, cymbal})
    for (const OnsetPeak& p : list) all.push_back({.frame = p.frame, .kick = false});
  std::ranges::sort(all);
  std::vector<std::size_t> kept;
  for (const Peak& p : all) {
    if (!kept.empty() && p.frame <= kept.back() + kKickSpillFrames) continue;
    if (!kept.empty() && p.kick && candidate_snare_peak(snare, kept.back()) &&
        p.frame <= kick_match_reach(snare, kept.back()))
      continue;
    kept.push_back(p.frame);
  }
  return kept;
}

// How many times the take's lone kicks' upper-mid level (see LoneKickMids) a snare
// peak that did not rise out of the frames before must reach to be a snare struck
// with a kick. A backbeat struck with a kick a sixteenth after the one before rises
// out of that kick's spill in the snare band, not out of silence, and doubles the
// frames before only where the kick before was soft. But its wires ring in the upper
// mid over all a kick's beater brings there, and lift it over the lone kicks' more
// than the kick's body lifts the low mid over theirs. Measured on the rendered tuning
// kits' metal, four-on-the-floor and rock, over such peaks above the snare's ring:
// the snares reach 1.45-3.5 times the lone kicks' upper mid; of the kick strokes
// whose upper mid rises more than their low mid, those over 1.4 reach at most 1.2
// times the file's kick spill (see kick_spill_level), the snares 1.34-1.66.
constexpr float kWiresOverLoneKicks = 1.4f;

// The median upper-mid and low-mid levels over the onset windows of the take's lone
// kicks: kick peaks with neither a cymbal peak nor a snare peak with its own attack
// within kKickSpillFrames. With fewer than kLeastSpillStrokes of them, the lower
// quarter of those levels over the kicks with a cymbal peak (see
// lower_quarter_of_hat_kicks), which then tells only the snare peaks struck with a
// cymbal (`with_cymbal`); absent where that too has too few.
struct LoneKickMids {
  float upper = 0.0f, low = 0.0f;
  bool with_cymbal = false;
};

// Whether a cymbal peak lies within kKickSpillFrames of `frame`.
bool cymbal_peak_near(std::span<const OnsetPeak> cymbal, std::size_t frame) {
  return std::ranges::any_of(cymbal, [&](const OnsetPeak& c) {
    return c.frame + kKickSpillFrames >= frame && c.frame <= frame + kKickSpillFrames;
  });
}

// Where a groove closes a hat on every kick (four on the floor), no kick stands alone,
// and a snare struck with the kick whose band peak a miked kick's body moved past the
// snare's own attack could not be told by its wires at all. A groove lays its
// backbeats on at most half of its kicks (four on the floor: every other beat), so the
// lower quarter of the mids over its kicks with a cymbal peak is what a kick and a hat
// bring there without a snare. A snare struck with a kick and a hat is read against
// them; one with no cymbal peak is not, as a ride's or a crash's wash ringing on into
// a later kick of a double kick holds its upper mid as wires would, which the kicks
// struck with that cymbal do not show. Absent with fewer than kLeastSpillStrokes kicks
// in that quarter.
std::optional<LoneKickMids> lower_quarter_of_hat_kicks(std::span<const PercussionFrame> frames,
                                                       std::span<const OnsetPeak> kick,
                                                       std::span<const OnsetPeak> cymbal) {
  std::vector<float> upper, low;
  for (const OnsetPeak& k : kick) {
    if (!cymbal_peak_near(cymbal, k.frame)) continue;
    upper.push_back(attack_levels(frames, k.frame, upper_mid_level).highest);
    low.push_back(attack_levels(frames, k.frame, low_mid_level).highest);
  }
  if (upper.size() < 4 * kLeastSpillStrokes) return std::nullopt;
  sort_values(upper);
  sort_values(low);
  return LoneKickMids{
      .upper = upper[upper.size() / 4], .low = low[low.size() / 4], .with_cymbal = true};
}

std::optional<LoneKickMids> lone_kick_mids(std::span<const PercussionFrame> frames,
                                           std::span<const OnsetPeak> kick,
                                           std::span<const OnsetPeak> snare,
                                           std::span<const OnsetPeak> cymbal,
                                           std::uint32_t sample_rate) {
  const auto near = [](const OnsetPeak& a, const OnsetPeak& b) {
    return a.frame + kKickSpillFrames >= b.frame && a.frame <= b.frame + kKickSpillFrames;
  };
  std::vector<float> upper, low;
  for (const OnsetPeak& k : kick) {
    if (std::ranges::any_of(cymbal, [&](const OnsetPeak& c) { return near(c, k); }) ||
        std::ranges::any_of(snare, [&](const OnsetPeak& s) {
          return near(s, k) && has_snare_attack(frames, s.frame, sample_rate);
        }))
      continue;
    upper.push_back(attack_levels(frames, k.frame, upper_mid_level).highest);
    low.push_back(attack_levels(frames, k.frame, low_mid_level).highest);
  }
  if (upper.size() < kLeastSpillStrokes) return lower_quarter_of_hat_kicks(frames, kick, cymbal);
  sort_values(upper);
  sort_values(low);
  return LoneKickMids{.upper = upper[upper.size() / 2], .low = low[low.size() / 2]};
}

// Whether a snare peak with no rise of its own (see has_snare_attack) is a snare
// struck with a kick: above the snare's ring, its upper mid reaches
// kWiresOverLoneKicks times the lone kicks' and rises over theirs more than its low
// mid does, and its snare level reaches kStruckOverSpill times the file's kick spill.
bool wires_over_kick_spill(std::span<const PercussionFrame> frames, std::size_t peak,
                           std::uint32_t sample_rate, const LoneKickMids& lone, float kick_spill) {
  const float level = attack_levels(frames, peak, snare_level).highest;
  const float upper = attack_levels(frames, peak, upper_mid_level).highest;
  const float low = attack_levels(frames, peak, low_mid_level).highest;
  return level > snare_ring_level(frames, peak, sample_rate) &&
         upper >= kWiresOverLoneKicks * lone.upper && upper * lone.low >= low * lone.upper &&
         level >= kStruckOverSpill * kick_spill;
}

// How many times the lone kicks' upper mid (see LoneKickMids) a snare peak struck with
// a kick must reach to be told by its wires alone, and how many times further than
// its low mid over theirs it must rise there. A kit whose kick's body fills the low
// mid (a multi-sampled kick, its shell and room miked) leaves a snare struck with it
// a sixteenth after the kick before too little over the kicks' spill in the whole
// snare level (see kStruckOverSpill), but its wires still ring in the upper mid,
// where that body hardly reaches. Measured on the rendered tuning kits (every style,
// snare-band peaks without their own rise, above the snare's ring, under
// kStruckOverSpill times the kick spill): a multi-sampled kit's metal backbeats reach
// 2.21-2.42 times the lone kicks' upper mid and rise there 1.49-2.57 times as far as
// in the low mid; the one kick alone reaching 2.0 rises 1.1 times as far, a fill's
// toms reaching 1.9-2.7 are struck with no kick.
constexpr float kWiresClearOfLoneKicks = 2.0f;
constexpr float kWiresOverBody = 1.4f;

// Whether a snare peak with no rise of its own (see has_snare_attack) is a snare struck
// with a kick told by its wires alone (see kWiresClearOfLoneKicks): a kick peak within
// kKickMatchFrames of it, and above the snare's ring.
bool wires_clear_of_a_kicks_body(std::span<const PercussionFrame> frames, std::size_t peak,
                                 std::span<const OnsetPeak> kick, std::uint32_t sample_rate,
                                 const LoneKickMids& lone) {
  const bool with_a_kick = std::ranges::any_of(kick, [&](const OnsetPeak& k) {
    return k.frame + kKickMatchFrames >= peak && k.frame <= peak + kKickMatchFrames;
  });
  const float upper = attack_levels(frames, peak, upper_mid_level).highest;
  const float low = attack_levels(frames, peak, low_mid_level).highest;
  return with_a_kick &&
         attack_levels(frames, peak, snare_level).highest >
             snare_ring_level(frames, peak, sample_rate) &&
         upper >= kWiresClearOfLoneKicks * lone.upper &&
         upper * lone.low >= kWiresOverBody * low * lone.upper;
}

// How many times the low mid of the kicks with a hat (see lower_quarter_of_hat_kicks) a
// snare peak read against them may reach. A miked kick's body fills the low mid, and a
// snare struck with the kick adds little there over it: the stroke sounds in that band
// about as the kicks do, its wires rising over theirs. Where the kicks strike at many
// levels (a fill's accents, feathered kicks under a ride), the lower quarter reads the
// softest, and a kick struck much louder lifts the low mid with the upper mid.
// Measured on the rendered tuning kits (snare peaks whose wires stand clear of the
// kicks with a hat, every grid phase): the backbeats of four on the floor and metal
// reach 0.72-1.45 times the kicks' low mid, a fill's stroke with a kick and a cymbal
// and no snare 1.6.
constexpr float kBodyOfTheHatKicks = 1.5f;

// Whether a snare peak may be read against the kicks with a hat: struck with a cymbal
// peak too, and its low mid within kBodyOfTheHatKicks of theirs.
bool struck_as_the_hat_kicks(std::span<const PercussionFrame> frames, std::size_t peak,
                             std::span<const OnsetPeak> cymbal, const LoneKickMids& hat_kicks) {
  return cymbal_peak_near(cymbal, peak) &&
         attack_levels(frames, peak, low_mid_level).highest <= kBodyOfTheHatKicks * hat_kicks.low;
}

// How far after a stroke struck with the kick the snare band may peak again, ms. A deep
// snare's shell blooms after the stick's crack, and the band's flux can peak there
// 17-35 ms on, higher than at the crack in some grid phases. The picker keeps one peak
// within its gap, so those phases held the bloom alone, which falls from the crack's
// level and has no attack of its own: dropped as such, the backbeat lost its snare
// there, though the crack's own attack stands a few frames before, at the kick's peak.
constexpr double kSnareBloomMs = 40.0;
// The least share of the bloom's flux the crack it is moved back to peaks at. A snare's
// crack peaks nearly as high as its shell's bloom; a kick's body whose pitch falls into
// the snare band blooms there far over the beater's click before it. Measured on the
// rendered kits' metal (bloom peaks moved back to a crack with a kick peak, every grid
// phase): under played snares the crack peaks at 0.55-0.99 of the bloom's flux, under
// kick + hat strokes mostly at 0.34-0.54.
constexpr float kCrackOfTheBloom = 0.55f;

// Moves a snare peak without an attack of its own back to the crack it blooms from (see
// kSnareBloomMs): the nearest earlier maximum of the band's flux within kSnareBloomMs
// that has its own attack, peaks at kCrackOfTheBloom of the bloom's flux or more, and is
// struck with a kick peak (within kKickMatchFrames) and a cymbal peak, where no other
// snare peak was picked in that span. The backbeat over a double kick is struck with the
// hat; a fill's tom, whose head rings in the kick band after its stick, strikes no
// cymbal with it, and moved so it was written as a snare.
void snare_peaks_at_their_cracks(std::span<const PercussionFrame> frames,
                                 std::span<const OnsetPeak> kick,
                                 std::span<const OnsetPeak> cymbal, std::uint32_t sample_rate,
                                 std::vector<OnsetPeak>& snare) {
  const std::size_t reach = ring_frames(kSnareBloomMs, sample_rate);
  const std::vector<OnsetPeak> picked = snare;
  for (OnsetPeak& p : snare) {
    if (has_snare_attack(frames, p.frame, sample_rate) ||
        builds_from_quiet(frames, p.frame, sample_rate))
      continue;
    const bool alone = std::ranges::none_of(picked, [&](const OnsetPeak& q) {
      return q.frame < p.frame && q.frame + reach >= p.frame;
    });
    for (std::size_t i = p.frame; alone && i > 2 && i + reach > p.frame;) {
      --i;
      if (!flux_maximum(frames, i, &PercussionFrame::snare_flux) ||
          !has_snare_attack(frames, i, sample_rate))
        continue;
      if (frames[i].snare_flux >= kCrackOfTheBloom * frames[p.frame].snare_flux &&
          peak_within(kick, i, kKickMatchFrames) && cymbal_peak_near(cymbal, i))
        p = {.frame = i, .value = frames[i].snare_flux, .strength = p.strength};
      break;
    }
  }
}

// Keeps the snare peaks with their own attack (see has_snare_attack), and those on a
// kick with its wires over the kicks' spill (see wires_over_kick_spill); a beat of a
// drum's ring is none (see beats_in_a_drums_ring). Also keeps those struck with a kick
// whose wires alone tell them (see wires_clear_of_a_kicks_body), and gives their
// frames.
std::vector<std::size_t> keep_struck_snares(std::span<const PercussionFrame> frames,
                                            std::span<const OnsetPeak> kick,
                                            std::span<const OnsetPeak> cymbal,
                                            std::uint32_t sample_rate,
                                            std::vector<OnsetPeak>& snare) {
  const std::optional<LoneKickMids> lone_kicks =
      lone_kick_mids(frames, kick, snare, cymbal, sample_rate);
  const float kick_spill = kick_spill_level(frames, kick);
  std::vector<std::size_t> by_wires;
  std::erase_if(snare, [&](const OnsetPeak& p) {
    if (beats_in_a_drums_ring(frames, p.frame, kick, sample_rate)) return true;
    if (has_snare_attack(frames, p.frame, sample_rate) ||
        builds_from_quiet(frames, p.frame, sample_rate))
      return false;
    if (!lone_kicks || (lone_kicks->with_cymbal &&
                        !struck_as_the_hat_kicks(frames, p.frame, cymbal, *lone_kicks)))
      return true;
    if (wires_over_kick_spill(frames, p.frame, sample_rate, *lone_kicks, kick_spill)) return false;
    if (!wires_clear_of_a_kicks_body(frames, p.frame, kick, sample_rate, *lone_kicks)) return true;
    by_wires.push_back(p.frame);
    return false;
  });
  return by_wires;
}

// How much of its first air a cymbal peak still sounds kClickDecayMs on, under which
// it is a kick's click (see HitContext::hat_dies_at_once). Measured on the rendered
// tuning kits (the derived kits at seed 262 and 60613, the other tuning kits at seed
// 262, metal, four-on-the-floor, doubles and rock, every grid phase; the air band's
// level 23 ms past the peak over its loudest of the peak's first three frames): the
// plain kicks of the two electronic kits whose beater leaves a cymbal peak keep
// 0.03-0.105 of it; every kick struck with a hat or a cymbal keeps 0.166 or more
// (the least a backbeat struck with the hat on one of those kits, a closed hat alone
// with the kick 0.176), most 0.3-1.
constexpr double kClickDecayMs = 23.0;
constexpr float kClickAirHold = 0.13f;

bool cymbal_peak_dies_at_once(std::span<const PercussionFrame> frames, std::size_t peak,
                              std::uint32_t sample_rate) {
  float first = 0.0f;
  for (std::size_t i = peak; i <= std::min(peak + 2, frames.size() - 1); ++i)
    keep_larger(first, frames[i].air_mag);
  const std::size_t later = peak + frames_in(kClickDecayMs, sample_rate, 3);
  return first > kTiny && later < frames.size() && frames[later].air_mag < kClickAirHold * first;
}

// A dark recording (a mix lowpassed, an old or muffled take) keeps only a trace of its
// hats above 5 kHz: the hats still sound, their energy below the cut, and their strokes
// still rise in the cymbal band, but its loudest flux stays under the level at which a
// band is taken as silent (see pick_onset_peaks), so no hat was found at all. Such a
// band is read at a level of its own: its flux lifted so its loudest frame reaches
// kDarkCymbalLift. On the rendered tuning kits the cymbal band's loudest flux was
// 0.0046-0.0077 in the mixes lowpassed at 3.5 kHz and 0.0167 or more in every other
// take (quiet hats under a loud kick 0.022); the band is read as dark under
// kDarkCymbalBand and over kDarkCymbalTrace (a flux that faint is no stroke's). Lifted to
// 0.03-0.1 the dark takes read the same hats.
// A dark take's toms still rise in the band where their stick strikes: a fill's loud
// toms lift its loudest flux to 0.016-0.017 (a ride figure's to 0.019) while its hats
// stay as faint as in the other dark takes, so the take is also read as dark when all
// but its loudest hundredth of frames (kDarkCymbalBulk) stay under kDarkCymbalBulkBand:
// measured 0.0033-0.0066 in the dark takes (the ride 0.0098-0.0106), 0.0159 or more in
// every other take (a kit mixed 8 dB under its kick). A band silent but for a few
// strokes is no dark one: its bulk must reach kDarkCymbalTrace (0.0047 and more in a
// dark fill). Nor is a band with a stroke as loud as kDarkCymbalLoudest: a loud hat or
// cymbal rings there, and the faint frames are quiet strokes, not dark ones.
constexpr float kDarkCymbalBand = 0.015f;
constexpr float kDarkCymbalTrace = 0.003f;
constexpr float kDarkCymbalLift = 0.06f;
constexpr float kDarkCymbalBulk = 0.99f;
constexpr float kDarkCymbalBulkBand = 0.013f;
constexpr float kDarkCymbalLoudest = 0.03f;

// The cymbal band's flux that all but the loudest (1 - kDarkCymbalBulk) of the frames
// stay under.
float cymbal_band_bulk(std::span<const PercussionFrame> frames) {
  std::vector<float> flux;
  flux.reserve(frames.size());
  for (const PercussionFrame& f : frames) flux.push_back(f.hat_flux);
  const auto at = flux.begin() + static_cast<std::ptrdiff_t>(
                                     kDarkCymbalBulk * static_cast<float>(flux.size() - 1));
  std::nth_element(flux.begin(), at, flux.end());
  return *at;
}

// The cymbal band's loudest flux where the band is dark (see kDarkCymbalBand); nullopt
// for a band as bright as a take's hats keep it, or too faint to hold a stroke.
std::optional<float> dark_cymbal_band(std::span<const PercussionFrame> frames) {
  float loudest = 0.0f;
  for (const PercussionFrame& f : frames) keep_larger(loudest, f.hat_flux);
  if (!(loudest >= kDarkCymbalTrace)) return std::nullopt;
  if (!(loudest < kDarkCymbalBand)) {
    if (!(loudest < kDarkCymbalLoudest)) return std::nullopt;
    const float bulk = cymbal_band_bulk(frames);
    if (!(bulk >= kDarkCymbalTrace) || !(bulk < kDarkCymbalBulkBand)) return std::nullopt;
  }
  return loudest;
}

std::optional<std::vector<PercussionFrame>> dark_cymbals_lifted(
    std::span<const PercussionFrame> frames) {
  const std::optional<float> loudest = dark_cymbal_band(frames);
  if (!loudest) return std::nullopt;
  std::vector<PercussionFrame> lifted(frames.begin(), frames.end());
  const float gain = kDarkCymbalLift / *loudest;
  for (PercussionFrame& f : lifted) f.hat_flux *= gain;
  return lifted;
}

// The classifier tells a pedal hat struck alone by its dark sound and weak air (see
// cymbal_kind), but a dark recording takes every hat's band above the cut away: the
// stick's closed hats struck alone read 3050-3600 Hz and 0.17-0.19 air over upper-mid
// there, the pedal's signature, and only their short sustain is left to split them,
// on which a soft closed hat's falls either side of the pedal's bar. So in a dark take
// (see dark_cymbal_band, read into every candidate's HitContext::dark_cymbals) a hat
// written as the pedal's with no kick is the stick's closed hat; a pedal hat closed by
// the foot with the kick is read so as before.
void lone_pedal_hats_of_a_dark_take(std::span<const OnsetCandidate> candidates,
                                    std::span<std::vector<ClassifiedHit>> classified) {
  if (candidates.empty() || !candidates.front().context.dark_cymbals) return;
  for (std::vector<ClassifiedHit>& hits : classified) {
    if (writes_piece(hits, DrumPiece::kick)) continue;
    for (ClassifiedHit& hit : hits)
      if (hit.piece == DrumPiece::pedal_hat) hit.piece = DrumPiece::closed_hat;
  }
}

// The most kick level (see kick_level), of the file's loud kicks (the tenth of its kick
// peaks from the top), of a kick peak struck with a cymbal alone that is a stroke of its
// own. A mix driven into saturation flattens a loud hat's attack into the whole band and
// lifts the kick's tail under it: the kick band peaks there with no beater or head.
// Measured on the rendered tuning kits: an overdriven electronic kit's accented lone
// hats peak there at 0.07-0.094 of its loud kicks; kicks struck with a cymbal reach 0.22
// and more (a shuffle's soft kick; a jazz kick feathered under the ride 0.28), those
// with none 0.13. A snare's spill into the kick band stays: the backbeat figures count
// it, and without it a kick and hat of a fill were read with a snare.
constexpr float kLiftUnderAHat = 0.15f;

// Drops the kick peaks that a cymbal peak and no snare peak holds and that reach under
// kLiftUnderAHat of the file's loud kicks' level.
void drop_kick_lifts_under_hats(std::span<const float> kick_levels,
                                std::span<const OnsetPeak> snare,
                                std::span<const OnsetPeak> cymbal, std::vector<OnsetPeak>& kick) {
  if (kick.empty()) return;
  std::vector<float> levels;
  levels.reserve(kick.size());
  for (const OnsetPeak& p : kick) levels.push_back(kick_levels[p.frame]);
  sort_values(levels);
  const float loud = levels[9 * levels.size() / 10];
  // Both bands' peaks are read as cymbal_peak_near reads the cymbal's, within
  // kKickSpillFrames (the peaks onset_candidates merges into one stroke).
  const auto held_by = [](std::span<const OnsetPeak> band, std::size_t frame) {
    return cymbal_peak_near(band, frame);
  };
  std::erase_if(kick, [&](const OnsetPeak& p) {
    return kick_levels[p.frame] < kLiftUnderAHat * loud && held_by(cymbal, p.frame) &&
           !held_by(snare, p.frame);
  });
}

// The file's hats' air (HitContext::hat_level_median) is read from its cymbal peaks
// away from snares, and a hat struck with a kick is written where it airs as they do.
// On a kit mixed far under its kick (the take brought to level by the kick's peak) the
// soft closed hats struck alone never reach the cymbal band's least value: on a
// rendered kit mixed 8 dB under its kick they peak at 0.0063-0.0080 of hat flux, where
// the same hats of the kit mixed even peak at 0.014-0.015. Only the loud hats then set
// the file's hats' air, and the hats struck with a kick, as soft as the lone ones, fall
// under it and are lost. So the hats' air is also read from the band's peaks from
// kFaintHatLeast (1.26 times under the softest of those hats) up to its least value,
// away from the cymbal peaks and snares, that read as a hat (see cymbal_kind). Those
// peaks count only there: none is written as a stroke, so a faint swing of a dark or
// quiet kit's band finds no hat of its own. A faint ride stroke is no hat: the soft
// ride figure of an electronic kit under its boomy kick brings such peaks too (read as
// rides), and read into the hats' air they cost that figure hats.
constexpr float kFaintHatLeast = 0.005f;
// The faint hats the file's hats' air is also read from (see kFaintHatLeast), of a band
// whose cymbal peaks (`whole`, the whole window's; `cymbal`, those read outside the
// snares' rings) set `hat_level_p90`.
std::vector<OnsetPeak> faint_hats(std::span<const PercussionFrame> frames,
                                  std::span<const OnsetPeak> whole,
                                  std::span<const OnsetPeak> cymbal,
                                  std::span<const OnsetPeak> snare, std::uint32_t sample_rate,
                                  float sensitivity, float hat_level_p90) {
  std::vector<OnsetPeak> faint = cymbal_peaks_outside_snare_rings(frames, whole, snare, sample_rate,
                                                                  sensitivity, kFaintHatLeast);
  const std::size_t gap = frames_in(kCymbal.gap_ms, sample_rate, 2);
  std::erase_if(faint, [&](const OnsetPeak& p) {
    return !(p.value < kCymbal.least) || peak_within(cymbal, p.frame, gap) ||
           peak_within(snare, p.frame, kKickSpillFrames) ||
           !is_hi_hat(cymbal_kind(frames, p.frame, onset_summary(frames, p.frame), hat_level_p90,
                                  false, sample_rate));
  });
  return faint;
}

// A loud snare stroke struck with a cymbal: the wires' buzz and the cymbal's bloom
// swell again a few frames after the attack, and the cymbal band's flux reads that
// second swell as a peak of its own, then written as a closed hat nobody played. A
// hat struck into the ring raises the cymbal level over the frames before it; the
// swell only carries the stroke's level on (it never climbs over them). So a
// candidate with a cymbal peak alone, within kSnareRingReachMs of a candidate holding
// both a snare and a cymbal peak, whose cymbal level rises less than
// kLeastRiseInSnareRing over the frames before its window, is no hat. (After a
// snare alone the cymbal band holds no cymbal's ring to swell, and a hat there is
// read as it is.) Measured on the rendered tuning kits, over such candidates 25-95
// ms after a snare and cymbal stroke: the swells rise 0.77-0.92 times the level
// before, 33-47 ms after the stroke (the reach's margin x1.28); real strokes there
// (hats, kicks of a double kick, 35-93 ms after it) 1.03 or more (margins x1.06 /
// x1.06).
constexpr double kSnareRingReachMs = 60.0;
constexpr float kLeastRiseInSnareRing = 0.97f;

bool swells_in_snare_ring(std::span<const PercussionFrame> frames, const OnsetCandidate& c,
                          const OnsetCandidate& before, std::uint32_t sample_rate) {
  const HitContext& x = c.context;
  if (x.kick_found || x.snare_found || !x.hat_found) return false;
  if (!before.context.snare_found || !before.context.hat_found) return false;
  if (c.frame - before.frame > frames_in(kSnareRingReachMs, sample_rate, 1)) return false;
  const AttackLevels a = attack_levels(frames, c.frame, cymbal_band);
  return a.highest < kLeastRiseInSnareRing * a.before;
}

// The hi-hat written at such a swell is dropped; the candidate stays for every other
// reading, and a ride or another stroke written there is left as it is (a ride
// whose wash blooms late after the snare is the ride played).
void hats_swelling_in_snare_rings(std::span<const OnsetCandidate> candidates,
                                  std::span<const PercussionFrame> recorded,
                                  std::uint32_t sample_rate,
                                  std::span<std::vector<ClassifiedHit>> classified) {
  const std::optional<std::vector<PercussionFrame>> lifted = dark_cymbals_lifted(recorded);
  const std::span<const PercussionFrame> frames =
      lifted ? std::span<const PercussionFrame>(*lifted) : recorded;
  for (std::size_t k = 1; k < candidates.size() && k < classified.size(); ++k) {
    std::vector<ClassifiedHit>& hits = classified[k];
    if (hits.empty() || !std::ranges::all_of(hits, [](const ClassifiedHit& h) {
          return is_open_or_closed_hat(h.piece) || h.piece == DrumPiece::pedal_hat;
        }))
      continue;
    if (swells_in_snare_ring(frames, candidates[k], candidates[k - 1], sample_rate)) hits.clear();
  }
}

std::vector<OnsetCandidate> detect_onset_candidates(std::span<const float> samples,
                                                    std::span<const PercussionFrame> recorded,
                                                    std::uint32_t sample_rate, float sensitivity,
                                                    std::size_t lead_in) {
  std::vector<OnsetCandidate> out;
  const std::optional<std::vector<PercussionFrame>> lifted = dark_cymbals_lifted(recorded);
  const std::span<const PercussionFrame> frames =
      lifted ? std::span<const PercussionFrame>(*lifted) : recorded;
  const std::size_t n = frames.size();
  if (n <= 2) return out;
  const auto peaks_of = [&](const BandDetector& band, std::span<const bool> attack = {},
                            std::span<const float> beater = {}, std::span<const float> level = {},
                            std::span<const float> head = {},
                            std::span<const float> head_level = {}) {
    std::vector<float> values(n);
    for (std::size_t i = 0; i < n; ++i) values[i] = frames[i].*band.value;
    return pick_onset_peaks(values, sample_rate, band.gap_ms, sensitivity, band.margin, band.floor,
                            band.least, {}, attack, beater, {}, level, head, head_level);
  };
  std::vector<float> beaters(n), kick_levels(n), heads(n), head_levels(n);
  for (std::size_t i = 0; i < n; ++i) {
    beaters[i] = beater_rise(frames, i);
    kick_levels[i] = attack_levels(frames, i, kick_level).highest;
    const AttackLevels head =
        attack_levels(frames, i, [](const PercussionFrame& f) { return f.low_mag; });
    heads[i] = head_rise(head);
    head_levels[i] = head.highest;
  }
  const std::unique_ptr<bool[]> kick_rises = kick_attacks(frames, sample_rate);
  const std::span<const bool> kick_attack(kick_rises.get(), n);
  std::vector<OnsetPeak> kick =
      peaks_of(kKick, kick_attack, beaters, kick_levels, heads, head_levels);
  std::vector<OnsetPeak> snare = peaks_of(kSnare);
  std::vector<OnsetPeak> cymbal = peaks_of(kCymbal);
  drop_kick_lifts_under_hats(kick_levels, snare, cymbal, kick);
  keep_kicks_past_swells(frames, kick_attack, beaters, kick_levels, heads, head_levels, snare,
                         cymbal, sample_rate, sensitivity, kick);
  snare_peaks_at_their_cracks(frames, kick, cymbal, sample_rate, snare);
  const auto by_wires = keep_struck_snares(frames, kick, cymbal, sample_rate, snare);
  std::erase_if(cymbal, [&](const OnsetPeak& p) { return !has_cymbal_attack(frames, p.frame); });
  {
    const std::vector<bool> near_kick = kick_spill_mask(n, kick);
    const std::optional<LoneHatBody> hat_body =
        lone_hat_body(frames, kick, snare, cymbal, near_kick, sample_rate);
    const std::vector<OnsetPeak> quiet = quiet_snare_peaks(
        frames, kick, snare, cymbal, near_kick, hat_body, sample_rate, sensitivity, kSnare);
    if (hat_body) {
      const SpillLevels spill = spill_levels(frames, kick, snare, cymbal, near_kick);
      const std::vector<OnsetPeak> heard = snare;
      std::erase_if(snare, [&](const OnsetPeak& p) {
        return hat_spill(frames, p.frame, cymbal, near_kick, hat_body->at(p.frame)) &&
               !louder_than_spill(frames, p.frame, spill) && !heads_a_tom(kick, p.frame) &&
               !wires_over_the_kick_stream(frames, p.frame, kick, sample_rate, spill) &&
               !wires_over_the_beaters_clicks(frames, p.frame, heard, sample_rate, spill) &&
               !clear_of_the_hats_without_a_kick(frames, p.frame, kick, sample_rate, spill);
      });
    }
    snare.insert(snare.end(), quiet.begin(), quiet.end());
    std::ranges::sort(snare, {}, &OnsetPeak::frame);
  }
  const std::vector<OnsetPeak> whole = cymbal;
  cymbal = cymbal_peaks_outside_snare_rings(frames, whole, snare, sample_rate, sensitivity);
  if (kick.empty() && snare.empty() && cymbal.empty()) return out;

  std::vector<float> air, level;
  for (const OnsetPeak& p : cymbal) {
    const PercussionFrame& f = frames[p.frame];
    if (!strongest_peak_near(snare, p.frame)) air.push_back(std::max(f.air_rms, f.air_rms_rise));
    level.push_back(cymbal_band(f));
  }
  sort_values(level);
  HitContext base_context;
  base_context.dark_cymbals = lifted.has_value();
  base_context.hat_level_p90 =
      level.empty() ? 0.02f : level[std::min(level.size() - 1, 9 * level.size() / 10)];
  for (const OnsetPeak& p : faint_hats(frames, whole, cymbal, snare, sample_rate, sensitivity,
                                       base_context.hat_level_p90))
    air.push_back(std::max(frames[p.frame].air_rms, frames[p.frame].air_rms_rise));
  sort_values(air);
  base_context.hat_level_median = air.empty() ? 0.0f : air[air.size() / 2];
  // The file's hat levels are read from the hats the band's own thresholds find;
  // those under a wash are read against the wash alone (see hats_under_washes).
  const WashedHats washed_hats = hats_under_washes(frames, cymbal, kick, snare, sample_rate);
  const std::vector<OnsetPeak>& washed = washed_hats.peaks;
  const auto by_sheen = [&](const OnsetPeak& p) {
    return std::ranges::find(washed_hats.by_sheen, p.frame) != washed_hats.by_sheen.end();
  };
  // A hat the sheen alone found yields to one struck alone there: it is kept only in a
  // crash's wash (see sheen_hats_in_crash_washes), where the other reading stands.
  for (const OnsetPeak& w : washed)
    if (!by_sheen(w)) cymbal.push_back(w);
  std::ranges::sort(cymbal, {}, &OnsetPeak::frame);
  const std::vector<OnsetPeak> alone = hats_struck_alone(frames, cymbal, kick, snare, sample_rate);
  cymbal.insert(cymbal.end(), alone.begin(), alone.end());
  const std::size_t alone_gap = frames_in(kCymbal.gap_ms, sample_rate, 2);
  for (const OnsetPeak& w : washed)
    if (by_sheen(w) && !peak_within(alone, w.frame, alone_gap)) cymbal.push_back(w);
  std::ranges::sort(cymbal, {}, &OnsetPeak::frame);
  add_cymbals_on_kicks(frames, kick, snare, sample_rate, cymbal);
  drop_swells_of_washes(frames, kick, snare, sample_rate, cymbal);

  for (std::size_t candidate : onset_candidates(kick, snare, cymbal)) {
    HitContext context = base_context;
    std::optional<OnsetPeak> kick_match;
    for (const OnsetPeak& p : kick) {
      if (p.frame + 1 < candidate || p.frame > kick_match_reach(snare, candidate)) continue;
      if (!kick_match || not_below(p.value, kick_match->value)) kick_match = p;
    }
    const std::optional<OnsetPeak> snare_match = merged_peak(snare, candidate);
    const std::optional<OnsetPeak> cymbal_match = merged_peak(cymbal, candidate);
    context.kick_found = kick_match.has_value();
    context.snare_found = snare_match.has_value();
    context.snare_by_wires =
        snare_match && std::ranges::find(by_wires, snare_match->frame) != by_wires.end();
    context.hat_found = cymbal_match.has_value();
    context.kick_strength = kick_match ? kick_match->strength : 0.0f;
    context.snare_strength = snare_match ? snare_match->strength : 0.0f;
    context.hat_strength = cymbal_match ? cymbal_match->strength : 0.0f;
    context.hat_under_wash = cymbal_match && std::ranges::any_of(washed, [&](const OnsetPeak& w) {
                               return w.frame == cymbal_match->frame;
                             });
    context.hat_by_sheen =
        cymbal_match && std::ranges::find(washed_hats.by_sheen, cymbal_match->frame) !=
                            washed_hats.by_sheen.end();
    context.hat_dies_at_once =
        cymbal_match && cymbal_peak_dies_at_once(frames, cymbal_match->frame, sample_rate);
    // The stroke may lie in the frames of the peaks merged into the candidate (see
    // refine_onset_time), not yet in the candidate's own.
    std::size_t through = candidate;
    for (const auto& match : {kick_match, snare_match, cymbal_match})
      if (match && match->frame <= candidate + kKickSpillFrames)
        through = std::max(through, match->frame);
    out.push_back({candidate, refine_onset_time(samples, candidate, sample_rate, lead_in, through),
                   context});
  }
  // The kicks' tails are read up to each one's next attack.
  set_next_attacks(frames, out, sample_rate);
  set_lone_kick_shares(frames, sample_rate, out);
  set_kick_air_shares(frames, out);
  set_snare_body_level(frames, out);
  set_hat_tail_wires_over_air(frames, sample_rate, out);
  set_kicks_before(frames, out, sample_rate);
  set_kick_clicks_die_at_once(out);
  return out;
}

// The foot's chick under a ride struck with the kick. A ride groove strikes the ride on
// every beat, the kick with it, and the foot closes the hat on 2 and 4 with both: the
// stroke's own bands cannot tell the chick from the ride's wash, but its noise rings on
// in the sheen band (see PercussionFrame::sheen_mag) past the ride's ping, where the
// take's own kick + ride strokes without the foot have let it go. So each such stroke
// is read against the take's: its sheen over its air band kChickSheenFromMs..
// kChickSheenToMs after the onset, over the kChickReferenceShare quantile of the
// take's strokes (a stroke without the foot: the foot leaves half the beats). Measured
// on the rendered tuning kits (ride and jazz grooves, strokes read as kick and ride):
// the strokes without the foot read 1.50 times that reference at most, those with it
// 2.0 or more in 0.78 of them (the median 3.0; margin x1.33); the two part on 58 of
// the 72 takes read so, a few kits' pedal hats bringing no sheen of their own.
constexpr double kChickSheenFromMs = 30.0;
constexpr double kChickSheenToMs = 50.0;
constexpr float kChickReferenceShare = 0.25f;
constexpr float kChickSheenOverTheTakes = 2.0f;
// Only a take keeping its kicks on the ride is read so: at least kLeastKicksOnTheRide
// strokes written as kick and ride (or crash, see kick_ride_stroke_without_a_stick_hat),
// kLeastKickShareOnTheRide of its kicks or more. Measured on the same kits: no other
// groove strikes over 0.42 of its kicks with a ride read as one (a triplet groove's 17;
// margin x1.19), most ride and jazz grooves whose rides are read as rides 0.5-1.0; with
// the crashes on kicks counted too, no other groove's pedal hats changed.
constexpr std::size_t kLeastKicksOnTheRide = 8;
constexpr float kLeastKickShareOnTheRide = 0.5f;

// The sheen over the air band over kChickSheenFromMs..kChickSheenToMs after the onset
// at `n`, nullopt where the window reaches the next attack or past the frames.
std::optional<float> sheen_ringing_on(std::span<const PercussionFrame> frames, std::size_t n,
                                      std::uint32_t sample_rate, std::size_t limit) {
  const std::size_t from = n + ring_frames(kChickSheenFromMs, sample_rate);
  const std::size_t to = n + ring_frames(kChickSheenToMs, sample_rate);
  if (to >= frames.size() || to > limit) return std::nullopt;
  float sheen = 0.0f, air = 0.0f;
  for (std::size_t f = from; f <= to; ++f) {
    sheen += frames[f].sheen_mag;
    air += frames[f].air_mag;
  }
  if (!(air > kTiny)) return std::nullopt;
  return sheen / air;
}

// Whether `hits` write a kick + ride stroke with no hi-hat of the sticks (the pedal may
// stand beside the ride already): the strokes the readings of the foot under a ride read.
// A ride struck hard with the kick rings on as long as a crash and some readings name
// it so, stroke by stroke or through the whole take: a kick + crash stroke is read as
// the same cymbal on the kick (the take's gate still asks half its kicks so struck).
bool kick_ride_stroke_without_a_stick_hat(std::span<const ClassifiedHit> hits) {
  return writes_piece(hits, DrumPiece::kick) && !writes_piece(hits, DrumPiece::snare) &&
         (writes_piece(hits, DrumPiece::ride) || writes_piece(hits, DrumPiece::crash)) &&
         std::ranges::none_of(hits, [](const ClassifiedHit& h) {
           return is_hi_hat(h.piece) && h.piece != DrumPiece::pedal_hat;
         });
}

// How long after a kick + cymbal stroke the foot's chick may land as an onset of its
// own, ms: a pedal hat closing late lands 19-23 ms after the kick, and read as the
// cymbal again inside its re-trigger gap it writes nothing.
constexpr double kChickWithinMs = 32.0;
// The last frame of stroke `i`'s ring: up to its next attack, read on past a candidate
// within kChickWithinMs that writes nothing (see kChickWithinMs). Cut there, the
// foot's ring went unread and the stroke lost its pedal hat.
std::size_t ring_limit(std::span<const OnsetCandidate> candidates, const CandidateHits& written,
                       std::size_t i) {
  std::size_t next = candidates[i].context.next_attack_frame;
  for (std::size_t k = i + 1; k < candidates.size() && candidates[k].frame == next &&
                              written.hits[k].empty() &&
                              static_cast<double>(candidates[k].time_ms - candidates[i].time_ms) <=
                                  kChickWithinMs;
       ++k)
    next = candidates[k].context.next_attack_frame;
  return last_frame_before(next);
}

// The confidence of the stroke's cymbal (the ride, else the crash) for the pedal hat
// written beside it.
float kick_cymbal_confidence(std::span<const ClassifiedHit> hits) {
  const auto ride = std::ranges::find(hits, DrumPiece::ride, &ClassifiedHit::piece);
  if (ride != hits.end()) return ride->confidence;
  return std::ranges::find(hits, DrumPiece::crash, &ClassifiedHit::piece)->confidence;
}

// The pedal hat beside the ride on a kick + ride stroke whose sheen rings on over the
// take's (see kChickSheenOverTheTakes); a stroke already writing it is read as one of
// the take's, and writes it once.
void pedal_hats_ringing_under_rides(std::span<const OnsetCandidate> candidates,
                                    std::span<const PercussionFrame> frames,
                                    std::uint32_t sample_rate, CandidateHits& written) {
  std::size_t kicks = 0;
  std::vector<std::pair<std::size_t, float>> strokes;
  for (std::size_t i = 0; i < written.hits.size(); ++i) {
    const std::vector<ClassifiedHit>& hits = written.hits[i];
    if (!writes_piece(hits, DrumPiece::kick)) continue;
    ++kicks;
    if (!kick_ride_stroke_without_a_stick_hat(hits)) continue;
    if (const std::optional<float> sheen =
            sheen_ringing_on(frames, candidates[i].frame, sample_rate,
                             ring_limit(candidates, written, i)))
      strokes.emplace_back(i, *sheen);
  }
  if (strokes.size() < kLeastKicksOnTheRide ||
      static_cast<float>(strokes.size()) < kLeastKickShareOnTheRide * static_cast<float>(kicks))
    return;
  std::vector<float> sheens;
  for (const auto& [i, sheen] : strokes) sheens.push_back(sheen);
  const float reference = quantile_of(sheens, kChickReferenceShare);
  if (!(reference > kTiny)) return;
  for (const auto& [i, sheen] : strokes) {
    if (sheen < kChickSheenOverTheTakes * reference ||
        writes_piece(written.hits[i], DrumPiece::pedal_hat))
      continue;
    written.hits[i].push_back({DrumPiece::pedal_hat, kick_cymbal_confidence(written.hits[i])});
  }
}

// The foot's chick landing a little behind a kick + ride stroke. A foot closing the
// hat a few ms after the sticks makes an onset of its own kChickAfterMs or less after
// the stroke's, and the readings split the ride between the two; the chick brings no
// drum of its own (its kick is the stroke's, read again inside the re-trigger gap) but
// raises the air band over kChickRiseFromMs..kChickRiseToMs after the stroke, where a
// kick + ride stroke without the foot holds only the ride's wash: over the
// kChickReferenceShare quantile of the take's kick + ride strokes there, and over the
// stroke's own air over its first kChickEarlyToMs. Measured on the rendered tuning kits
// (ride and jazz grooves): the strokes so followed all struck the foot, reading 1.65
// times the take's and more, 1.03 times their own and more; no kick + ride stroke
// without the foot reads 1.31 times the take's where it reads 0.87 times its own or
// more, nor 0.73 times its own where it reads 1.47 times the take's (margins
// x1.12/x1.13 and x1.19/x1.18). No stroke without the foot in a take so read was
// followed so; in the other grooves a kick followed so (a double kick, a crash or a hat
// 32nd on) falls in takes that keep their kicks off the ride, and a flam's or a hat's
// candidate writes its snare or hat. kChickAfterMs stays under a 32nd up to 230 BPM;
// the chick lands 20-25 ms on.
constexpr double kChickAfterMs = 32.0;
constexpr double kChickEarlyToMs = 22.0;
constexpr double kChickRiseFromMs = 27.0;
constexpr double kChickRiseToMs = 48.0;
constexpr float kChickRiseOverTheTakes = 1.47f;
constexpr float kChickRiseOverItsOwn = 0.87f;

bool writes_only_kick(std::span<const ClassifiedHit> hits) {
  return !hits.empty() && std::ranges::all_of(hits, [](const ClassifiedHit& h) {
    return h.piece == DrumPiece::kick;
  });
}

// Whether `hits` write one hi-hat struck by the sticks, closed or open, and nothing but
// it and the kick: the ride's wash ringing on under the chick lends its candidate an
// open hat's sustain as often as a closed hat's.
std::optional<DrumPiece> writes_only_kick_and_a_stick_hat(std::span<const ClassifiedHit> hits) {
  const bool closed = writes_piece(hits, DrumPiece::closed_hat);
  if (closed == writes_piece(hits, DrumPiece::open_hat)) return std::nullopt;
  const DrumPiece hat = closed ? DrumPiece::closed_hat : DrumPiece::open_hat;
  if (!std::ranges::all_of(hits, [&](const ClassifiedHit& h) {
        return h.piece == DrumPiece::kick || h.piece == hat;
      }))
    return std::nullopt;
  return hat;
}

bool writes_only_kick_or_ride(std::span<const ClassifiedHit> hits) {
  return !hits.empty() && std::ranges::all_of(hits, [](const ClassifiedHit& h) {
    return h.piece == DrumPiece::kick || h.piece == DrumPiece::ride;
  });
}

// The pedal hat and the ride at the stroke of a kick + ride whose ride the foot's chick
// took to the candidate after it (or left at the stroke), that candidate writing
// nothing of its own. Only a take keeping its kicks on the ride is read so (see
// kLeastKickShareOnTheRide).
//
// A chick loud against the ride's ping takes the cymbal's onset as its own, and that
// candidate reads as a hi-hat, closed or (the wash ringing loud under it) open, beside
// the stroke's kick read again, where the stroke writes the kick alone: the ride's wash
// rings on under both, and the chick's noise raises the air band after the stroke as
// above. Such a stroke is the kick, the ride and the pedal hat. A hat struck with the
// sticks in a ride groove lands on its own beat, not within kChickAfterMs of a kick
// with no cymbal of its own, and a take's kick + hat pairs with no kick + ride strokes
// to read them against (a hat groove's) fall short of kLeastKicksOnTheRide.
void pedal_hats_landing_after_rides(std::span<const OnsetCandidate> candidates,
                                    std::span<const PercussionFrame> frames,
                                    std::uint32_t sample_rate, CandidateHits& written) {
  const std::size_t early_to = ring_frames(kChickEarlyToMs, sample_rate);
  const std::size_t from = ring_frames(kChickRiseFromMs, sample_rate);
  const std::size_t to = ring_frames(kChickRiseToMs, sample_rate);
  const auto rise = [&](std::size_t n) -> std::optional<float> {
    if (n + to >= frames.size()) return std::nullopt;
    return mean_band(frames, n + from, n + to, &PercussionFrame::air_mag);
  };
  const auto chick_after = [&](std::size_t i) {
    return i + 1 < written.hits.size() && writes_piece(written.hits[i], DrumPiece::kick) &&
           writes_only_kick_or_ride(written.hits[i]) &&
           writes_only_kick_or_ride(written.hits[i + 1]) &&
           writes_piece(written.hits[i], DrumPiece::ride) !=
               writes_piece(written.hits[i + 1], DrumPiece::ride) &&
           static_cast<double>(candidates[i + 1].time_ms - candidates[i].time_ms) <=
               kChickAfterMs;
  };
  const auto chick_read_as_a_hat = [&](std::size_t i) {
    return i + 1 < written.hits.size() && writes_only_kick(written.hits[i]) &&
           writes_only_kick_and_a_stick_hat(written.hits[i + 1]) &&
           static_cast<double>(candidates[i + 1].time_ms - candidates[i].time_ms) <=
               kChickAfterMs;
  };
  std::size_t kicks = 0, on_the_ride = 0;
  std::vector<float> takes;
  for (std::size_t i = 0; i < written.hits.size(); ++i) {
    if (!writes_piece(written.hits[i], DrumPiece::kick)) continue;
    // the stroke's own kick, read again
    if (i > 0 && (chick_after(i - 1) || chick_read_as_a_hat(i - 1))) continue;
    ++kicks;
    if (chick_after(i) || chick_read_as_a_hat(i) || writes_ride_on_a_kick(written.hits[i]))
      ++on_the_ride;
    if (writes_ride_on_a_kick(written.hits[i]))
      if (const auto r = rise(candidates[i].frame)) takes.push_back(*r);
  }
  if (takes.size() < kLeastKicksOnTheRide ||
      static_cast<float>(on_the_ride) < kLeastKickShareOnTheRide * static_cast<float>(kicks))
    return;
  const float reference = quantile_of(takes, kChickReferenceShare);
  if (!(reference > kTiny)) return;
  for (std::size_t i = 0; i + 1 < written.hits.size(); ++i) {
    const bool as_a_hat = chick_read_as_a_hat(i);
    if (!chick_after(i) && !as_a_hat) continue;
    const std::size_t n = candidates[i].frame;
    const std::optional<float> r = rise(n);
    const float own = mean_band(frames, n, n + early_to, &PercussionFrame::air_mag);
    if (!r || *r < kChickRiseOverTheTakes * reference || *r < kChickRiseOverItsOwn * own)
      continue;
    if (as_a_hat) {
      const DrumPiece read_as = *writes_only_kick_and_a_stick_hat(written.hits[i + 1]);
      const ClassifiedHit& hat =
          *std::ranges::find(written.hits[i + 1], read_as, &ClassifiedHit::piece);
      written.hits[i].push_back({DrumPiece::ride, hat.confidence});
      written.hits[i].push_back({DrumPiece::pedal_hat, hat.confidence});
      written.hits[i + 1].clear();
      continue;
    }
    std::vector<ClassifiedHit>& stroke = written.hits[i];
    std::vector<ClassifiedHit>& chick = written.hits[i + 1];
    const bool ride_here = writes_piece(stroke, DrumPiece::ride);
    const ClassifiedHit ride =
        *std::ranges::find(ride_here ? stroke : chick, DrumPiece::ride, &ClassifiedHit::piece);
    if (!ride_here) stroke.push_back(ride);
    stroke.push_back({DrumPiece::pedal_hat, ride.confidence});
    chick.clear();
  }
}

// A drum machine's one cymbal plays the ride's figure: struck with the kick it reads as
// the ride (or the crash), but struck alone, its next stroke a skip note or an offbeat
// on, its 120-240 ms wash goes unread and the stroke reads as a closed hat. The take
// tells it: a stroke that sounds the take's cymbal on the kicks, the same share of
// presence over air and of the air's top over the air through its first 50 ms, and
// rings on 60-145 ms as those strokes do, is that cymbal; a closed hat has its own
// brighter top and dies within tens of ms. Measured on the rendered tuning kits (at
// the take's end, over a stroke's sixteen readings): such cymbals read as closed hats
// lie within 0.04 of the kick cymbals' shape at a stroke's median reading (0.05 at
// most) and keep 0.72-0.94 of their sustain (0.65-0.96), in takes holding 7-16 kick
// cymbals; the lone closed hats of the takes holding 5 or fewer (a triplet groove's
// hats read as rides on its kicks) match them too. Of the other lone closed hats one
// reading in 284,000 falls in the bounds below, and 9 single readings in a box looser
// by 1.1-1.3 times on each side (a metal take's hat 0.044-0.047 off the shape and at
// 0.6-0.64 of the sustain; a ride groove's pedal hat 0.051 off; strokes with no cymbal
// ringing 1.26-1.29 times the take's): each lies out of two bounds.
constexpr std::size_t kLeastKickCymbals = 7;
constexpr double kCymbalShapeMs = 50.0;
constexpr float kCymbalShapeDeparture = 0.045f;
constexpr float kCymbalLeastRingShare = 0.66f;
constexpr float kCymbalMostRingShare = 1.1f;

struct KickCymbalShape {
  float presence_share = 0.0f;  // presence over presence + air
  float top_share = 0.0f;       // the air's top over the air
};

// The shape (see KickCymbalShape) of candidate `k` over its first kCymbalShapeMs, read
// up to its next attack.
KickCymbalShape kick_cymbal_shape(std::span<const OnsetCandidate> candidates,
                                  std::span<const PercussionFrame> frames,
                                  std::uint32_t sample_rate, std::size_t k) {
  const std::size_t n = candidates[k].frame;
  const std::size_t to = std::min({n + ring_frames(kCymbalShapeMs, sample_rate), frames.size() - 1,
                                   last_frame_before(candidates[k].context.next_attack_frame)});
  const std::size_t from = std::min(n + 1, to);
  const float presence = mean_band(frames, from, to, &PercussionFrame::presence_mag);
  const float air = mean_band(frames, from, to, &PercussionFrame::air_mag);
  const float top = mean_band(frames, from, to, &PercussionFrame::top_air_mag);
  return {presence / std::max(presence + air, kTiny), top / std::max(air, kTiny)};
}

// The take's kick strokes written with a ride or a crash, and the one of the two
// written there more often: the cymbal a one-cymbal kit strikes with its kick.
struct KickCymbals {
  std::vector<std::size_t> strokes;
  DrumPiece cymbal = DrumPiece::ride;
};

KickCymbals kick_cymbals(std::span<const std::vector<ClassifiedHit>> classified) {
  KickCymbals found;
  std::size_t rides = 0, crashes = 0;
  for (std::size_t i = 0; i < classified.size(); ++i) {
    const bool ride = writes_piece(classified[i], DrumPiece::ride);
    const bool crash = writes_piece(classified[i], DrumPiece::crash);
    if (!writes_piece(classified[i], DrumPiece::kick) || !(ride || crash)) continue;
    // The foot's chick fills the air's top over the stroke's first tens of ms: that
    // stroke's shape is the chick's as much as the cymbal's.
    if (writes_piece(classified[i], DrumPiece::pedal_hat)) continue;
    ++(ride ? rides : crashes);
    found.strokes.push_back(i);
  }
  found.cymbal = rides >= crashes ? DrumPiece::ride : DrumPiece::crash;
  return found;
}

void lone_strokes_of_the_kicks_cymbal(std::span<const OnsetCandidate> candidates,
                                      std::span<const PercussionFrame> frames,
                                      std::uint32_t sample_rate,
                                      std::span<std::vector<ClassifiedHit>> classified) {
  std::vector<float> presence, top, sustains;
  const KickCymbals kicks = kick_cymbals(classified);
  for (const std::size_t i : kicks.strokes) {
    const KickCymbalShape shape = kick_cymbal_shape(candidates, frames, sample_rate, i);
    presence.push_back(shape.presence_share);
    top.push_back(shape.top_share);
    if (const auto sustain = sustain_to_next(candidates, frames, i, sample_rate))
      sustains.push_back(*sustain);
  }
  if (presence.size() < kLeastKickCymbals || sustains.empty()) return;
  const float take_presence = median_of(presence);
  const float take_top = median_of(top);
  const float take_sustain = median_of(sustains);
  if (!(take_presence > kTiny) || !(take_top > kTiny) || !(take_sustain > kTiny)) return;
  for (std::size_t i = 0; i < classified.size(); ++i) {
    if (classified[i].size() != 1 || classified[i].front().piece != DrumPiece::closed_hat) continue;
    const std::optional<float> sustain = sustain_to_next(candidates, frames, i, sample_rate);
    if (!sustain || *sustain < kCymbalLeastRingShare * take_sustain ||
        *sustain > kCymbalMostRingShare * take_sustain)
      continue;
    const KickCymbalShape shape = kick_cymbal_shape(candidates, frames, sample_rate, i);
    if (std::abs(shape.presence_share / take_presence - 1.0f) > kCymbalShapeDeparture ||
        std::abs(shape.top_share / take_top - 1.0f) > kCymbalShapeDeparture)
      continue;
    classified[i].front().piece = kicks.cymbal;
  }
}

// The same cymbal struck with the snare. The wires swamp the cymbal's shape at the
// stroke and the pair reads as snare + closed hat, but the wires have died by
// kSnareCymbalRingFromMs..kSnareCymbalRingToMs, where the cymbal still rings: its air
// band there holds kSnareCymbalLeastRing..kSnareCymbalMostRing of the take's kick
// cymbals' median air over the same span, and the air's top over the air departs at
// most kSnareCymbalTopDeparture from theirs; a closed hat has died there, leaving the
// wires' last hiss. Measured on the rendered tuning kits (every groove, strokes written
// as snare + closed hat, a stroke's sixteen readings' median): the drum machine's snare
// + cymbal strokes hold 0.71-0.90 of the take's air and 0.95-1.03 of its top share; in
// the takes holding kLeastKickCymbals kick cymbals or more, the strokes without a
// cymbal hold 0.60 of the air at most but one, a kick + hat at 0.74 read at 0.62 of the
// top share, and those whose top share lies near (0.88-0.91) hold 0.12 of the air at
// most (margins x1.07/x1.10 on the air, x1.48 on that kick's top share); a metal take
// reaching that many leaves its snare + hat strokes' span unread before the next stroke.
constexpr double kSnareCymbalRingFromMs = 80.0;
constexpr double kSnareCymbalRingToMs = 120.0;
constexpr float kSnareCymbalLeastRing = 0.66f;
constexpr float kSnareCymbalMostRing = 1.1f;
constexpr float kSnareCymbalTopDeparture = 0.08f;

struct SnareCymbalRing {
  float air = 0.0f;
  float top_share = 0.0f;  // the air's top over the air
};

// The air and its top over kSnareCymbalRingFromMs..kSnareCymbalRingToMs after candidate
// `k`, read up to its next attack; nullopt where that attack comes before the span.
std::optional<SnareCymbalRing> snare_cymbal_ring(std::span<const OnsetCandidate> candidates,
                                                 std::span<const PercussionFrame> frames,
                                                 std::uint32_t sample_rate, std::size_t k) {
  const std::size_t n = candidates[k].frame;
  const std::size_t last =
      std::min(frames.size() - 1, last_frame_before(candidates[k].context.next_attack_frame));
  const std::size_t from = n + ring_frames(kSnareCymbalRingFromMs, sample_rate);
  if (from > last) return std::nullopt;
  const std::size_t to = std::min(n + ring_frames(kSnareCymbalRingToMs, sample_rate), last);
  const float air = mean_band(frames, from, to, &PercussionFrame::air_mag);
  const float top = mean_band(frames, from, to, &PercussionFrame::top_air_mag);
  return SnareCymbalRing{air, top / std::max(air, kTiny)};
}

void snare_strokes_of_the_kicks_cymbal(std::span<const OnsetCandidate> candidates,
                                       std::span<const PercussionFrame> frames,
                                       std::uint32_t sample_rate,
                                       std::span<std::vector<ClassifiedHit>> classified) {
  std::vector<float> air, top;
  const KickCymbals kicks = kick_cymbals(classified);
  for (const std::size_t i : kicks.strokes) {
    if (const auto ring = snare_cymbal_ring(candidates, frames, sample_rate, i)) {
      air.push_back(ring->air);
      top.push_back(ring->top_share);
    }
  }
  if (kicks.strokes.size() < kLeastKickCymbals || air.empty()) return;
  const float take_air = median_of(air);
  const float take_top = median_of(top);
  if (!(take_air > kTiny) || !(take_top > kTiny)) return;
  for (std::size_t i = 0; i < classified.size(); ++i) {
    std::vector<ClassifiedHit>& hits = classified[i];
    if (hits.size() != 2 || !writes_piece(hits, DrumPiece::snare) ||
        !writes_piece(hits, DrumPiece::closed_hat))
      continue;
    const std::optional<SnareCymbalRing> ring =
        snare_cymbal_ring(candidates, frames, sample_rate, i);
    if (!ring || ring->air < kSnareCymbalLeastRing * take_air ||
        ring->air > kSnareCymbalMostRing * take_air ||
        std::abs(ring->top_share / take_top - 1.0f) > kSnareCymbalTopDeparture)
      continue;
    std::ranges::find(hits, DrumPiece::closed_hat, &ClassifiedHit::piece)->piece = kicks.cymbal;
  }
}

// The foot's chick heard only at the very top of the spectrum. On some kits the pedal
// hat brings nothing below 20 kHz that the ride's wash does not already hold, but its
// noise still rings kFootTopFromMs..kFootTopToMs on above kFootTopFromHz, where the
// ride's highest partials have died. Each kick + ride stroke's top there is read over
// its own ride's wash in the air band kFootWashFromMs..kFootWashToMs on (so the stroke's
// velocity does not move it), against the kChickReferenceShare quantile of the take's
// kick + ride strokes (the foot leaves half the beats). Measured on the rendered tuning
// kits (ride and jazz grooves, strokes read as kick and ride, the reading nine of the
// grid's phases agree on): the strokes without the foot read 1.40 times the take's at
// most, the foot's 1.83 and more on the kits whose foot rings there (margins
// x1.14/x1.14); on kits whose pedal brings nothing there the two read alike (medians
// 1.0) and none is written. No other groove reaches the take's gate (see
// kLeastKickShareOnTheRide).
constexpr double kFootTopFromHz = 20000.0;
constexpr double kFootTopFromMs = 52.0;
constexpr double kFootTopToMs = 93.0;
constexpr double kFootWashFromMs = 93.0;
constexpr double kFootWashToMs = 122.0;
constexpr float kFootTopOverTheTakes = 1.6f;
// A mix band-limited under the top holds only its noise there, which reads over the
// wash at random. Only a take whose kick + ride strokes bring the top with them is read:
// its median top over air over the stroke's first kFootTopAtStrokeToMs at least
// kLeastTopAtTheStroke. Measured on the same kits: band-limited takes 0.0012 at most,
// the others 0.0126 and more (margins x3.3/x3.2).
constexpr double kFootTopAtStrokeToMs = 12.0;
constexpr float kLeastTopAtTheStroke = 0.004f;
// A lossy codec keeps the top of the attack but cuts what rings on there, so the ring
// left over the wash is noise of the codec's and reads over it at random. Only a take
// whose strokes ring on at the top is read: its reference at least
// kLeastTopRingOverWash. Measured on the same kits (ride and jazz grooves): 0.0028 and
// more on every kit whose top reaches the stroke; the same takes through a 128 kbps MP3
// 0.0004 at most but on one kit, which kept its top (margins x2.3/x3).
constexpr float kLeastTopRingOverWash = 0.0012f;

// The pedal hat beside the ride on a kick + ride stroke whose top rings on over the
// take's (see kFootTopOverTheTakes); a stroke already writing it is read as one of the
// take's, and writes it once.
void pedal_hats_in_the_top_octave(std::span<const float> samples,
                                  std::span<const OnsetCandidate> candidates,
                                  std::span<const PercussionFrame> frames,
                                  std::uint32_t sample_rate, CandidateHits& written) {
  const PercussionBands bands = PercussionBands::make(sample_rate);
  const BinRange air = bands[PercussionBands::air];
  const std::size_t top_lo = base::saturating_cast<std::size_t>(
      std::round(static_cast<float>(kFootTopFromHz) / bands.bin_width_hz));
  if (top_lo + 1 >= kPercussionBins) return;
  const BinRange top{top_lo, kPercussionBins - 1};
  const std::size_t top_from = ring_frames(kFootTopFromMs, sample_rate);
  const std::size_t top_to = ring_frames(kFootTopToMs, sample_rate);
  const std::size_t wash_from = ring_frames(kFootWashFromMs, sample_rate);
  const std::size_t wash_to = ring_frames(kFootWashToMs, sample_rate);
  const std::size_t stroke_to = ring_frames(kFootTopAtStrokeToMs, sample_rate);
  const PercussionFft plan;
  std::vector<float> re(kPercussionFftSize), im(kPercussionFftSize), m(kPercussionBins);
  // The top band's and the air band's mean magnitudes over frames from..=to.
  const auto read = [&](std::size_t from, std::size_t to) {
    float t = 0.0f, a = 0.0f;
    for (std::size_t f = from; f <= to; ++f) {
      frame_spectrum(plan, samples.subspan(f * kPercussionHop, kPercussionFrameSize), re, im, m);
      t += band_magnitude(m, top);
      a += band_magnitude(m, air);
    }
    const auto count = static_cast<float>(to - from + 1);
    return std::pair{t / count, a / count};
  };
  struct Stroke {
    std::size_t index;
    float top;        // over its own wash
    float at_stroke;  // the top over the air at the stroke
  };
  std::size_t kicks = 0;
  std::vector<Stroke> strokes;
  for (std::size_t i = 0; i < written.hits.size(); ++i) {
    const std::vector<ClassifiedHit>& hits = written.hits[i];
    if (!writes_piece(hits, DrumPiece::kick)) continue;
    ++kicks;
    if (!kick_ride_stroke_without_a_stick_hat(hits)) continue;
    const std::size_t n = candidates[i].frame;
    if (n + wash_to >= frames.size() ||
        n + wash_to > ring_limit(candidates, written, i) ||
        (n + wash_to) * kPercussionHop + kPercussionFrameSize > samples.size())
      continue;
    const float ring = read(n + top_from, n + top_to).first;
    const float wash = read(n + wash_from, n + wash_to).second;
    const auto [at, at_air] = read(n, n + stroke_to);
    if (!(wash > kTiny) || !(at_air > kTiny)) continue;
    strokes.push_back({i, ring / wash, at / at_air});
  }
  if (strokes.size() < kLeastKicksOnTheRide ||
      static_cast<float>(strokes.size()) < kLeastKickShareOnTheRide * static_cast<float>(kicks))
    return;
  std::vector<float> tops, ats;
  for (const Stroke& s : strokes) {
    tops.push_back(s.top);
    ats.push_back(s.at_stroke);
  }
  const float reference = quantile_of(tops, kChickReferenceShare);
  const float at_stroke = quantile_of(ats, 0.5f);
  if (!(reference >= kLeastTopRingOverWash) || at_stroke < kLeastTopAtTheStroke) return;
  for (const Stroke& s : strokes) {
    if (s.top < kFootTopOverTheTakes * reference ||
        writes_piece(written.hits[s.index], DrumPiece::pedal_hat))
      continue;
    written.hits[s.index].push_back(
        {DrumPiece::pedal_hat, kick_cymbal_confidence(written.hits[s.index])});
  }
}

// The backbeat's snare struck with the kick and the hat over a double kick. A snare
// tuned well under a heavy kick brings too little of its own to the stroke's bands to
// be read beside the beater, but a take keeping its double kick under closed hats holds
// many strokes of the same kick and hat without it: read against those, the snare adds
// the crack of its wires in the presence band over kBackbeatCrackFromMs..kBackbeatCrackToMs,
// past the hat's tick, and its wires ring on in the upper mid over kBackbeatRingFromMs..
// kBackbeatRingToMs, past the beater's click, over what already rang before the stroke
// (kBackbeatBeforeFromMs..kBackbeatBeforeToMs before it: a crash's wash keeps the upper
// mid up through the kick + hat strokes it covers). The take's reference is the
// kBackbeatReferenceShare quantile of its kick + hat strokes (the backbeat falls on a
// quarter of them at most). Measured on the rendered tuning kits (metal grooves; strokes
// written as kick + closed hat without a snare, read up to the next attack): the strokes
// without a snare ringing on over 0.36 of the take's ring crack 1.56 times the take's at
// most, those cracking 1.6 times the take's or more ring on 0.32 of it at most; the
// snares missed so crack 1.71 times the take's and ring on 0.40 of its ring or more in
// 54 of 67 (the others ring in a crash's wash; margins x1.05/x1.04 on the crack,
// x1.13/x1.11 on the ring).
constexpr double kBackbeatCrackFromMs = 17.0;
constexpr double kBackbeatCrackToMs = 29.0;
constexpr double kBackbeatRingFromMs = 23.0;
constexpr double kBackbeatRingToMs = 52.0;
constexpr double kBackbeatBeforeFromMs = 46.0;
constexpr double kBackbeatBeforeToMs = 29.0;
constexpr float kBackbeatReferenceShare = 0.25f;
constexpr float kBackbeatCrackOverTheTakes = 1.64f;
constexpr float kBackbeatRingOverTheTakes = 0.36f;
// A snare mixed low under the kick (or tuned deep) cracks less in the presence band,
// but its shell rings on in the body band (low mid) past the beater's click, over the
// same window as the wires' ring: a stroke ringing so with wires that ring on and a
// crack of its own over the take's is the snare too. Measured on the same kits, over
// the grid's readings of each stroke (the median): the snares so missed crack 1.29
// times the take's or more, ring on 1.05 of its ring or more and ring in the body 2.14
// times the take's or more; the strokes without a snare ringing in the body 1.85 times
// the take's or more crack 1.16 times it at most where their wires ring on 0.9 of the
// take's, and ring on 0.73 of it at most where they crack 1.22 times it; those cracking
// and ringing on so ring in the body 1.59 times the take's at most (margins x1.06/x1.05
// on the crack, x1.19/x1.21 on the ring, x1.16/x1.16 on the body).
constexpr float kDeepBackbeatCrackOverTheTakes = 1.22f;
constexpr float kDeepBackbeatRingOverTheTakes = 0.88f;
constexpr float kDeepBackbeatBodyOverTheTakes = 1.85f;
// Only the strokes of a double kick are read so, each followed by the next kick within
// kDoubleKickMs (sixteenths at 180 BPM: 83 ms; the doubles groove's next kick 105 ms on
// and later), and only a take holding at least kLeastKickHatStrokes of them: fewer
// leave no steady kick + hat to read against. Measured on the same kits: no other
// groove holds more than one such stroke; metal takes holding 24-27 read a crash's
// stroke among them so, those whose snares are missed so hold 32 and over.
constexpr double kDoubleKickMs = 100.0;
constexpr std::size_t kLeastKickHatStrokes = 29;

struct BackbeatReading {
  std::size_t index = 0;
  float crack = 0.0f;   // presence band, mean over the crack window
  float ring = 0.0f;    // upper mid, mean over the ring window
  float before = 0.0f;  // upper mid, mean over the frames before the stroke
  float body = 0.0f;    // low mid, mean over the ring window
};

// A snare beside the kick and the closed hat on a stroke that cracks and rings on over
// the take's own kick + hat strokes (see kBackbeatCrackOverTheTakes).
void backbeats_under_kick_hats(std::span<const OnsetCandidate> candidates,
                               std::span<const PercussionFrame> frames, std::uint32_t sample_rate,
                               CandidateHits& written) {
  // The last frame a stroke's reading takes is the ring window's end (the crack's ends
  // sooner): that frame must lie before the next attack's lead (last_frame_before), and
  // no further. Asking a span past it besides the lead kept the double kick's strokes
  // whose next kick fell 13 frames (75 ms) on by the grid's phase out of the reading,
  // the backbeats among them written without their snare.
  const std::size_t read = ring_frames(kBackbeatRingToMs, sample_rate);
  const std::size_t back = ring_frames(kBackbeatBeforeFromMs, sample_rate);
  std::vector<BackbeatReading> strokes;
  for (std::size_t i = 0; i < written.hits.size(); ++i) {
    const std::vector<ClassifiedHit>& hits = written.hits[i];
    if (!writes_piece(hits, DrumPiece::kick) || !writes_piece(hits, DrumPiece::closed_hat) ||
        writes_piece(hits, DrumPiece::snare) || writes_piece(hits, DrumPiece::ride) ||
        writes_piece(hits, DrumPiece::crash))
      continue;
    if (i + 1 >= written.hits.size() || !writes_piece(written.hits[i + 1], DrumPiece::kick) ||
        static_cast<double>(candidates[i + 1].time_ms - candidates[i].time_ms) > kDoubleKickMs)
      continue;
    const std::size_t n = candidates[i].frame;
    if (n < back || n + read >= frames.size() ||
        n + read > last_frame_before(candidates[i].context.next_attack_frame))
      continue;
    strokes.push_back(
        {i,
         mean_band(frames, n + ring_frames(kBackbeatCrackFromMs, sample_rate),
                   n + ring_frames(kBackbeatCrackToMs, sample_rate),
                   &PercussionFrame::presence_mag),
         mean_band(frames, n + ring_frames(kBackbeatRingFromMs, sample_rate),
                   n + ring_frames(kBackbeatRingToMs, sample_rate),
                   &PercussionFrame::upper_mid_mag),
         mean_band(frames, n - back, n - ring_frames(kBackbeatBeforeToMs, sample_rate),
                   &PercussionFrame::upper_mid_mag),
         mean_band(frames, n + ring_frames(kBackbeatRingFromMs, sample_rate),
                   n + ring_frames(kBackbeatRingToMs, sample_rate),
                   &PercussionFrame::low_mid_mag)});
  }
  if (strokes.size() < kLeastKickHatStrokes) return;
  const auto reference = [&](float BackbeatReading::*value) {
    std::vector<float> values;
    for (const BackbeatReading& s : strokes) values.push_back(s.*value);
    return quantile_of(values, kBackbeatReferenceShare);
  };
  const float crack = reference(&BackbeatReading::crack);
  const float ring = reference(&BackbeatReading::ring);
  const float body = reference(&BackbeatReading::body);
  if (!(crack > kTiny) || !(ring > kTiny) || !(body > kTiny)) return;
  for (const BackbeatReading& s : strokes) {
    const bool cracks = s.crack >= kBackbeatCrackOverTheTakes * crack &&
                        s.ring - s.before >= kBackbeatRingOverTheTakes * ring;
    const bool rings_deep = s.crack >= kDeepBackbeatCrackOverTheTakes * crack &&
                            s.ring - s.before >= kDeepBackbeatRingOverTheTakes * ring &&
                            s.body >= kDeepBackbeatBodyOverTheTakes * body;
    if (!cracks && !rings_deep) continue;
    std::vector<ClassifiedHit>& hits = written.hits[s.index];
    const auto kick = std::ranges::find(hits, DrumPiece::kick, &ClassifiedHit::piece);
    const float confidence = kick->confidence;
    hits.insert(kick + 1, {DrumPiece::snare, confidence});
  }
}

std::vector<DrumScoreEvent> detect_drum_hits(std::span<const float> samples,
                                             std::span<const PercussionFrame> frames,
                                             std::uint32_t sample_rate, float sensitivity,
                                             std::size_t lead_in) {
  std::vector<OnsetCandidate> candidates =
      detect_onset_candidates(samples, frames, sample_rate, sensitivity, lead_in);
  if (candidates.empty()) return {};
  set_hat_level_from_bursts(frames, candidates);
  CandidateHits written = classify_candidates(candidates, frames, sensitivity, sample_rate);
  reclassify_toms_before_kicks(candidates, frames, sensitivity, sample_rate, written);
  reclassify_tom_runs(candidates, frames, sensitivity, sample_rate, written);
  toms_heads_before_their_bodies(candidates, frames, sensitivity, sample_rate, written);
  toms_struck_again(candidates, frames, sample_rate, written);
  toms_read_as_snares_in_a_run(candidates, frames, sample_rate, written);
  toms_heads_after_their_sticks(candidates, frames, sensitivity, sample_rate, written);
  toms_sticks_read_as_hats(candidates, frames, sensitivity, sample_rate, written);
  toms_read_as_kicks_with_a_stick(candidates, frames, sample_rate, written);
  toms_read_as_snares_with_a_hat(candidates, frames, sample_rate, written);
  // A low tom read as a kick with a snare and a hat may follow one read as a snare with
  // a hat, and the stroke struck into its ring may be read so in turn.
  toms_read_as_kicks_with_a_snare_and_a_hat(candidates, frames, sample_rate, written);
  toms_read_as_snares_with_a_hat(candidates, frames, sample_rate, written);
  beats_of_a_kicks_ring(candidates, frames, sample_rate, written);
  beats_of_a_toms_ring(candidates, frames, sample_rate, written);
  recover_snares_in_kick_rings(samples, candidates, frames, sensitivity, sample_rate, written);
  recover_ghosts_under_hats(candidates, frames, sensitivity, sample_rate, written,
                            LoneHatKind::closed);
  pedal_hats_under_rides(written.hits, written.rings_on);
  lone_pedal_hats_of_a_dark_take(candidates, written.hits);
  open_hats_ringing_over_kick_hats(candidates, frames, sample_rate, written.hits, written.rings_on);
  closed_hats_ringing_as_the_takes_closed_hats(candidates, frames, sample_rate, written.hits,
                                               written.rings_on);
  hats_closing_open_rings(candidates, frames, sample_rate, written.hits, written.rings_on);
  rides_swelling_after_their_stroke(candidates, written.hits);
  crashes_read_as_hats_before_kicks(candidates, frames, sample_rate, written.hits,
                                    written.rings_on);
  // Before the hats bound runs of rides (a ride struck between hats is the hat), and
  // again once every ride is written: a ride on a kick reads as a crash until then.
  sheen_hats_in_crash_washes(candidates, written);
  close_hats_under_washes(candidates, frames, sample_rate, written);
  // The cymbals struck alone are read first: a snare's cymbal is read from them (a
  // ride between hats, itself the hat struck open, still reads as a ride before).
  hats_among_rides(candidates, frames, sample_rate, written.hits, written.rings_on);
  open_hats_among_crashes(candidates, frames, sample_rate, written.hits, written.rings_on);
  hats_after_crashes(written.hits, written.rings_on);
  hats_with_snares_in_crash_washes(candidates, frames, sensitivity, sample_rate, written);
  // A hat found there may bound rides that read, with it, as a longer run (the ride
  // played): read the rides between hats again.
  hats_among_rides(candidates, frames, sample_rate, written.hits, written.rings_on);
  hats_on_kicks_in_crash_washes(candidates, frames, sample_rate, written);
  drop_hats_on_kicks_in_crash_washes(candidates, frames, sample_rate, written);
  rides_read_as_crashes_on_kicks(candidates, frames, sample_rate, written.hits, written.rings_on);
  // Once every ride is written, the hats whose ride was left unread between them.
  rides_cut_short_between_rides(candidates, frames, sample_rate, written.hits, written.rings_on);
  // An open cymbal's stroke is asked once the cymbals struck alone have been read, so a
  // ghost found under it leaves the articulation they gave it (a ride written with a
  // snare is read from the snares' sustain instead, and the ghost lends it little).
  recover_ghosts_under_hats(candidates, frames, sensitivity, sample_rate, written,
                            LoneHatKind::open);
  hats_within_a_ride(written.hits, written.rings_on);
  rides_between_hats(candidates, frames, sample_rate, written.hits, written.rings_on);
  rides_under_snares_between_rides(written.hits, written.rings_on);
  sheen_hats_in_crash_washes(candidates, written);
  pedal_hats_ringing_under_rides(candidates, frames, sample_rate, written);
  pedal_hats_landing_after_rides(candidates, frames, sample_rate, written);
  pedal_hats_in_the_top_octave(samples, candidates, frames, sample_rate, written);
  lone_strokes_of_the_kicks_cymbal(candidates, frames, sample_rate, written.hits);
  snare_strokes_of_the_kicks_cymbal(candidates, frames, sample_rate, written.hits);
  backbeats_under_kick_hats(candidates, frames, sample_rate, written);
  hats_swelling_in_snare_rings(candidates, frames, sample_rate, written.hits);
  return write_events(candidates, written, frames, sample_rate);
}

}  // namespace onset
