#pragma once
// Which drum pieces sound at one onset candidate, how long each rings and how it
// is played: a fixed rule system over the frames around the candidate and the
// band peaks the detector matched there. Stateless. [worker]

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "onset/drum_score.h"
#include "onset/percussion_spectrum.h"

namespace onset {

// What the detector found at one candidate.
struct HitContext {
  float kick_strength = 0, snare_strength = 0, hat_strength = 0;  // 0 when not matched
  float hat_level_median = 0;   // typical air level of cymbal peaks away from snares
  float hat_level_p90 = 0.02f;  // 90th percentile of presence + air at cymbal peaks
  bool kick_found = false, snare_found = false, hat_found = false;
  // The snare peak was struck with a kick and rose too little out of the kick before
  // to be read by its attack, but its wires stand clear of the kick's body in the
  // upper mid (see keep_struck_snares): a snare. The file's backbeat figures
  // (backbeat_crack, backbeat_rise, backbeat_hat_rise) leave it out: its mid and body
  // rise over the kick level lies among the kicks'.
  bool snare_by_wires = false;
  // The frame of a later candidate written as a kick, when it comes within the 190 ms
  // a tom's ring is read over: the ring is then read above the kick's body.
  // SIZE_MAX: none.
  std::size_t next_kick_frame = SIZE_MAX;
  // The frame of the next candidate: the next detected attack. No window that reads
  // how this candidate rings (its tail, a tom's ring, a cymbal's sustain) reads that
  // attack or anything after it. SIZE_MAX: none.
  std::size_t next_attack_frame = SIZE_MAX;
  // The file's kicks (candidates with a kick peak): the lower quarter of their mid
  // attack (1150-3600 Hz) and of their body attack (156-320 Hz) over their kick
  // level (deep and low bands), what a kick brings there without a snare. 0: too
  // few kicks. A candidate with a cymbal peak reads its mid share from the file's
  // kicks with one instead, where it lies higher: a hat's spill fills the mid band.
  float lone_kick_mid_share = 0, lone_kick_body_share = 0;
  // The upper quarter of the deep band's level (35-84 Hz, the onset window's peak)
  // over the file's candidates with a kick peak: how deep the file's kicks sound.
  // 0: too few of them.
  float kick_deep_level = 0;
  // The same upper quarter of their heads read over their whole rise (see
  // kick_head_level). 0: too few of them.
  float kick_head_level = 0;
  // The upper quarter of the tail's depth (its deep band's mean over its low-mid
  // band's, see OnsetTail) over the same candidates: how deep a kick alone rings on
  // this kit. 0: too few of them.
  float kick_tail_depth = 0;
  // The median low bands' ring past a kick's tail (see ring_past_the_tail) over the
  // same candidates whose onset window sounds at least kick_deep_level deep: how long
  // the file's kicks proper ring on (a fill's floor toms, themselves found in the kick
  // band, stay under that level). 0: too few of them.
  float kick_ring = 0;
  // The lower quarter over the same candidates of their tail's wire noise (see
  // tail_wires) and of that noise over their tail's air (see tail_wires_over_air):
  // what a kick's beater, and a hat closing with it, leave ringing there. 0: too few
  // of them.
  float lone_kick_wires = 0, lone_kick_wires_over_air = 0;
  // The median over the file's candidates with a cymbal peak and neither a kick nor a
  // snare peak of their tail's wire noise over its air (see tail_wires_over_air): how
  // the kit's hats ring on struck alone, whatever their stand and room add. 0: too few
  // of them.
  float hat_tail_wires_over_air = 0;
  // The quietest presence level (2.8-6.5 kHz, the onset window's peak) over the kick
  // level (deep and low bands) of the file's backbeats, kicks struck with a snare told
  // from the lone kicks by a step in that share (see set_backbeat_crack): how loud the
  // crack of a snare struck with a kick sounds over its kick on this kit. 0: no such
  // step, or too few candidates with a kick and a snare peak.
  float backbeat_crack = 0;
  // The least rise over the file's lone kicks (see rise_over_lone_kicks) of the file's
  // backbeats, told from the kicks whose spill or a cymbal's wash left a snare peak by
  // a step in that rise (see set_backbeat_rise): how far a snare struck with a kick
  // raises its attacks on this kit. 0: no such step, or too few candidates with a kick
  // and a snare peak.
  float backbeat_rise = 0;
  // The least mid attack over the file's lone kicks (see mid_over_lone_kicks) of the
  // file's backbeats, told from the kicks whose beater left a snare peak by a step in
  // that attack (see set_backbeat_mid): how far the crack of a snare struck with a kick
  // rises in the mid band on this kit. 0: no such step, or too few candidates with a
  // kick and a snare peak.
  float backbeat_mid = 0;
  // The least mid attack itself (upper-mid rise, the onset window's sum) of the file's
  // backbeats, told from the kicks with a snare peak by a step in that attack (see
  // set_backbeat_mid_attack), where backbeat_mid finds no step: how hard the crack of
  // a snare struck with a kick strikes the mid band on this kit. 0: backbeat_mid found
  // its step, no such step, or too few candidates with a kick and a snare peak.
  float backbeat_mid_attack = 0;
  // The least rise over the file's kicks with a cymbal peak (see rise_over_lone_kicks)
  // of the file's backbeats struck with a hat, told from those kicks by a step in that
  // rise (see set_backbeat_hat_rise): a snare struck with a kick and a hat, though it
  // rises less over them than kSnareOverLoneKicks, stands over them as a group. 0: no
  // such step, or too few candidates with a kick, a snare and a cymbal peak.
  float backbeat_hat_rise = 0;
  // The median presence level over the kick level (as backbeat_crack reads it) of the
  // candidates with a kick, a snare and a cymbal peak that rise to backbeat_hat_rise or
  // more: how loud the crack of the backbeats struck with a hat sounds on this kit.
  // 0: no such step, or too few of them.
  float backbeat_hat_crack = 0;
  // The quietest presence level over the kick level (as backbeat_crack reads it) of the
  // file's backbeats struck with a hat, told from the kicks with a hat by a step in that
  // share among the candidates with a kick, a snare and a cymbal peak (see
  // set_backbeat_hat_rise): a hat brings the same crack to every kick it is struck
  // with, a snare's wires add their own. 0: no such step, or too few of them.
  float backbeat_hat_crack_floor = 0;
  // Over the file's candidates with a kick peak: the upper quarter of their kick level
  // (deep and low bands, the onset window's peak), how loud the file's kicks strike,
  // and the median of their mid and body attacks (upper-mid and low-mid rises, the
  // onset window's sums), what those strokes bring to the snare bands with whatever
  // cymbal the groove strikes over them. 0: too few of them.
  float kick_level = 0, kick_mid_attack = 0, kick_body_attack = 0;
  // The upper quarter of the body attack (156-320 Hz rise, the onset window's sum)
  // over the file's candidates with a snare peak: how much body the file's snares
  // bring as they are struck. 0: too few of them.
  float snare_body_level = 0;
  // The same over the candidates with a snare peak and no kick peak, the snares heard
  // without a kick's body spilling under them. 0: too few of them.
  float lone_snare_body_level = 0;
  // Set where a neighbouring candidate was written as a tom: a ring that the next
  // attack cuts short is then read against kTomRingBeforeNext.
  bool in_tom_run = false;
  // Set where the candidate's cymbal peak rose only out of a cymbal's wash (read
  // against the wash, not the band's thresholds): what rings after it is the wash's.
  bool hat_under_wash = false;
  // Set where that peak rose out of the wash only in its sheen (the very top of the
  // spectrum, see PercussionFrame::sheen_mag), not in its flux.
  bool hat_by_sheen = false;
  // Set where that peak's air has died to almost nothing within two dozen ms (see
  // kClickAirHold): a kick's own click, which an electronic kick's beater sample can
  // leave in the cymbal bands, not a stick on a hat. The file's figures of the kicks
  // struck with a hat leave it out.
  bool hat_dies_at_once = false;
  // Set where at least kClicksDieAtOnceShare of the file's kicks struck right after a
  // kick with a cymbal peak (or, where too few kicks follow a kick, at least
  // kClicksDieAtOnceShareOfAllKicks of all its kicks with one, the kicks keeping a
  // steady pulse) have that peak die at once (see hat_dies_at_once): the kit's beater
  // clicks and its click is gone within two dozen ms.
  bool kick_clicks_die_at_once = false;
  // The median air attack (7.5-16.5 kHz) over the kick level (deep and low attacks)
  // of the file's kicks struck with no cymbal peak: what a kick's beater and the room
  // around it bring to the air band. 0: too few of them.
  float lone_kick_air_share = 0;
  // The same median over the file's kicks struck with a cymbal peak: what a hat (or
  // a crash) brings over a kick on this kit. 0: too few of them.
  float hat_kick_air_share = 0;
  // The share (0..1) of the file's kicks that have a cymbal peak. Where nearly every
  // kick has one, the kit's beater clicks into the cymbal bands. 0: too few kicks.
  float kick_cymbal_peak_share = 0;
  // Set where a kick was struck at the candidate before this one (its kick peak, or
  // most of its attack in the low bands) and it came at most a double kick's gap
  // earlier: what rings into this one is that kick's stroke, not a cymbal struck
  // between them.
  bool after_a_kick = false;
  // Set where a ghost snare is asked under a lone hat whose low-mid rise stands far
  // over the level the band held just before it: a shell struck into a quiet band,
  // not a drum's ring stirred, so its body is read by its share of the stroke and its
  // rise out of that band, and no floor of level holds it back (a ghost far under the
  // backbeat brings little body however clear it stands).
  bool shell_from_a_quiet_band = false;
  // Set where the candidate's cymbal, struck with a kick into a crash's wash, read as a
  // ride (the wash holds its sustain) but the time around it is kept on the hi-hat: it
  // is the hat, and a snare struck with the kick is read as one struck with a hat.
  bool hat_in_a_crashs_wash = false;
  // Set where the take's cymbal band is dark (see dark_cymbal_band in the detector): the
  // recording's top was cut away, and with it the air a cymbal brings over a kick.
  bool dark_cymbals = false;
};

// The span after its onset over which a tom's body must still ring, ms.
inline constexpr double kTomRingFromMs = 100.0, kTomRingToMs = 190.0;

// The last frame a window of the candidate before `next_attack` may read: the frames
// from the one before the next candidate's onset window on hold its attack.
inline constexpr std::size_t kAttackLeadFrames = 2;
inline std::size_t last_frame_before(std::size_t next_attack) {
  return next_attack == SIZE_MAX            ? SIZE_MAX
         : next_attack >= kAttackLeadFrames ? next_attack - kAttackLeadFrames
                                            : 0;
}

struct ClassifiedHit {
  DrumPiece piece;
  float confidence;  // before the detector's 0.22..0.98 limit
  friend bool operator==(const ClassifiedHit&, const ClassifiedHit&) = default;
};

// The frame values summarised over the onset window N - 1 ..= N + 3: levels as
// maxima, rises as sums.
PercussionFrame onset_summary(std::span<const PercussionFrame> frames, std::size_t n);

// Whether at least half of a stroke's attack (`s`, its onset summary) lies in the deep
// and low bands: a kick was struck there, whether or not the kick band kept a peak.
bool attack_mostly_low(const PercussionFrame& s);

// The onset's tail, roughly 38 to 95 ms after it, read up to frame `last` at most
// (where a next attack cuts the span short, its frames from `last` back; at least
// the frame after the onset).
struct OnsetTail {
  float deep_mean = 0, low_mean = 0, low_mid_mean = 0, presence_mean = 0, air_mean = 0;
  float pitch_hz = 0;
  bool cut_short = false;  // the next attack came before the span's end
  double read_to_ms = 0;   // how far after the onset the span was read, ms
};
// The tail's depth: its deep band's mean over its low-mid band's (a kick's head
// rings in the first, a snare's or a tom's body in the second).
float tail_depth(const OnsetTail& tail);
// Whether a tone (Hz, a frame's pitch band peak) lies in a kick's range: a kick's head
// rings under it, a snare's body and a fill's toms mostly above.
bool pitch_in_a_kicks_range(float pitch_hz);
// The tail's presence band (2.8-6.5 kHz, where a snare's wires rattle on after its
// stroke) over the onset's kick level (the deep and low bands' peak, `s` the onset's
// summary), and that band over the tail's air band (7.5-16.5 kHz, where a cymbal
// rings on). A kick's beater click is gone by the tail. 0 where the divisor is.
float tail_wires(const OnsetTail& tail, const PercussionFrame& s);
float tail_wires_over_air(const OnsetTail& tail);
OnsetTail onset_tail(std::span<const PercussionFrame> frames, std::size_t n,
                     std::uint32_t sample_rate, std::size_t last = SIZE_MAX);

// The share of its onset window's low level (deep plus low bands, 35-156 Hz, the
// window's peak) that a stroke's low bands hold on average past a kick's tail window,
// from 95 to 125 ms after the onset: a kick's head has died there, a floor tom's body
// rings on. nullopt where the span would read frame `last` + 1 or past it (the next
// attack, or the end), or the window holds nothing.
std::optional<float> ring_past_the_tail(std::span<const PercussionFrame> frames, std::size_t n,
                                        std::uint32_t sample_rate, std::size_t last = SIZE_MAX);

// How loud a stroke's head sounds in the deep band (35-84 Hz): the band's peak from
// the frame before the onset to kKickHeadFrames after it, read up to frame `last`
// at most. A frame's window holds kPercussionFrameSize samples, so the band reaches
// a kick's head only once the window lies past the onset, four hops on (one more for
// where in its hop the stroke falls): the onset window's peak reads the head still
// rising, at a share that moves with that place.
inline constexpr std::size_t kKickHeadFrames = kPercussionFrameSize / kPercussionHop + 1;
float kick_head_level(std::span<const PercussionFrame> frames, std::size_t n,
                      std::size_t last = SIZE_MAX);

// Whether a stroke's attack (`s`, its onset summary) is a hat's burst whose trace spills
// into the snare bands: a body attack that is a trace of its cymbal attack, and an upper
// mid ringing in partials rather than flat as a snare's wires rattle.
bool bursts_as_a_hat(const PercussionFrame& s);

// How far a kick's candidate (`s`, its onset summary) raises its mid and body attacks
// over its kick level above the file's lone kicks' (HitContext::lone_kick_mid_share and
// lone_kick_body_share): their geometric mean, 0 where the file's kicks are unknown.
float rise_over_lone_kicks(const PercussionFrame& s, const HitContext& context);
// The candidate's mid attack over its kick level (deep and low bands), over the
// file's lone kicks' share (HitContext::lone_kick_mid_share); 0 where the file's
// kicks are unknown.
float mid_over_lone_kicks(const PercussionFrame& s, const HitContext& context);

// One to three hits, in the order kick, snare or tom, cymbal.
std::vector<ClassifiedHit> classify_onset(std::span<const PercussionFrame> frames, std::size_t n,
                                          const HitContext& context, float sensitivity,
                                          std::uint32_t sample_rate);

// The tom a tail pitch names: low below 110 Hz, mid below 152 Hz, high above.
DrumPiece tom_for_pitch(float pitch_hz);

// Which cymbal: closed_hat, open_hat, pedal_hat, ride or crash.
// Its sustains are read up to frame `last` at most; `with_snare`: struck with a snare.
DrumPiece cymbal_kind(std::span<const PercussionFrame> frames, std::size_t n,
                      const PercussionFrame& summary, float hat_level_p90, bool kick,
                      std::uint32_t sample_rate, std::size_t last = SIZE_MAX,
                      bool with_snare = false);

// The mean air level (7.5-16.5 kHz) over frames [from, to) of a stroke at frame `n`
// over its loudest from `n` up to `from`: how far its cymbal's sizzle or wash rings on.
// nullopt where the span is empty or nothing rose in the air band.
std::optional<float> air_held(std::span<const PercussionFrame> frames, std::size_t n,
                              std::size_t from, std::size_t to);

// The mean presence + air level from_ms..to_ms after the onset (until a new
// attack, and up to frame `last` at most) over its peak: (limited to 2, unlimited).
std::pair<float, float> sustain_ratio(std::span<const PercussionFrame> frames, std::size_t n,
                                      double from_ms, double to_ms, std::uint32_t sample_rate,
                                      std::size_t last = SIZE_MAX);

// The mean presence + air level 120-240 ms after the onset over its peak, as
// sustain_ratio reads it (unlimited): where an open hat still rings and a closed one's
// sizzle is gone. nullopt where nothing of that span is read (the next attack, or
// frame `last`, comes before it).
std::optional<float> cymbal_late_sustain(std::span<const PercussionFrame> frames, std::size_t n,
                                         std::uint32_t sample_rate, std::size_t last = SIZE_MAX);

// What a cymbal struck at frame `n` still rings of its own 120-240 ms on: the mean
// level there above the level before the onset (the ring it was struck into, see
// cymbal_own_sustain), over the onset's rise above that level; read up to frame `last`
// at most. nullopt where nothing of that span is read.
std::optional<float> cymbal_own_late_sustain(std::span<const PercussionFrame> frames,
                                             std::size_t n, std::uint32_t sample_rate,
                                             std::size_t last = SIZE_MAX);

// Whether a cymbal struck at frame `n`, its 120-240 ms span cut at its head by the next
// attack (the last frame before it, `last`, standing at most at the span's first frame),
// sounds as a ride by all cymbal_kind reads of it (its 60-145 ms sustain, its presence
// over its air, its rise from the quiet before it) and its air at that last frame holds
// a ride's share of its 60-145 ms air: the ride cymbal_kind could not tell for want of
// the later span, and so took for a closed hat.
bool rides_but_for_its_cut_late_span(std::span<const PercussionFrame> frames, std::size_t n,
                                     const PercussionFrame& summary, std::uint32_t sample_rate,
                                     std::size_t last);

// Whether a cymbal struck at frame `n` (its onset summary `summary`), its 60-145 ms
// sustain short of a ride's, still rings as a ride does when the next attack (the last
// frame before it, `last`) comes well past a quarter second on, with a ride's presence
// over its air: the ride whose stick's ping stands far over its wash.
bool ride_ringing_on_to_the_next_stroke(std::span<const PercussionFrame> frames, std::size_t n,
                                        const PercussionFrame& summary,
                                        std::uint32_t sample_rate, std::size_t last);

// Whether any of the 60-145 ms span after the onset that the cymbal's sustain is read
// over lies before the next attack (up to frame `last` at most): where none does, the
// cymbal's articulation is not read and a hi-hat is taken as struck closed.
bool cymbal_sustain_read(std::span<const PercussionFrame> frames, std::size_t n,
                         std::uint32_t sample_rate, std::size_t last = SIZE_MAX);

// What a cymbal struck at frame `n` sustains of its own 60-145 ms on: the mean level
// there above the level before the onset (the ring it was struck into), over the
// onset's rise above that level; read up to frame `last` at most. 0 where nothing is
// read.
float cymbal_own_sustain(std::span<const PercussionFrame> frames, std::size_t n,
                         std::uint32_t sample_rate, std::size_t last = SIZE_MAX);

// Whether a hat struck at frame `n` barely over a crash's wash rings bright over it as
// an open hat does: its air 60-145 ms on stands over the wash's air before the onset,
// where a closed hat's sizzle dies into the darkening wash. Read up to frame `last`.
bool cymbal_rings_bright_over_a_wash(std::span<const PercussionFrame> frames, std::size_t n,
                                     std::uint32_t sample_rate, std::size_t last = SIZE_MAX);

// Whether a cymbal struck at frame `n` rises out of the ring before it as a new stroke
// does, not as a quiet hat barely over a crash's ring or a room's reverb.
bool cymbal_rises_from_quiet(std::span<const PercussionFrame> frames, std::size_t n,
                             std::uint32_t sample_rate);

// How far a cymbal struck at frame `n` rises out of the ring before it: its peak over
// the level before the onset. nullopt for an onset with no frame before it.
std::optional<float> cymbal_rise_over_its_bed(std::span<const PercussionFrame> frames,
                                              std::size_t n, std::uint32_t sample_rate);

// The cymbal level a stroke at frame `n` still sounds 110-145 ms on (the presence + air
// mean, read up to frame `last` at most, as the sustain reads it): over the level
// before the onset (see cymbal_level_before) and over the onset's peak. nullopt where
// nothing of that span is read.
struct CymbalRing {
  float over_bed = 0.0f, over_peak = 0.0f;
};
std::optional<CymbalRing> cymbal_ring_past_110ms(std::span<const PercussionFrame> frames,
                                                std::size_t n, std::uint32_t sample_rate,
                                                std::size_t last = SIZE_MAX);

// How long the hit rings, 28..2000 ms.
std::uint64_t hit_duration_ms(DrumPiece piece, std::span<const PercussionFrame> frames,
                              std::size_t n, std::uint32_t sample_rate);

// bell (a ride with little sustain and a peaky presence band), ghost (a soft
// snare), accent (velocity 112 or more) or normal.
Articulation hit_articulation(DrumPiece piece, std::uint8_t velocity,
                              std::span<const PercussionFrame> frames, std::size_t n,
                              std::uint32_t sample_rate);

}  // namespace onset
