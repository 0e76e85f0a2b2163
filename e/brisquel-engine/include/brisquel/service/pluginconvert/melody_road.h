#pragma once
// The model-free pieces of the road from melody audio to notes, on mono analysis
// audio: the noise gate that keeps what stands above the background, the onset
// check that drops notes starting in the gate's shadow, and the direct pitch
// tracker (autocorrelation per frame, frames of one held pitch joined into notes)
// that stands in when no model gives notes. [worker]

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "brisquel/domain/score.h"
#include "pcm/cancel_token.h"

namespace brisquel {

// Notes this close (seconds) or overlapping belong to one stretch of sound.
inline constexpr double kTouchingNoteSeconds = 0.03;
// The shortest note (seconds) the road writes.
inline constexpr double kMinNoteSeconds = 0.06;

struct GatedSignal {
  std::vector<float> samples;   // same length and rate as the input
  float gate_threshold = 0.0f;  // on the raised level
  float level_gain = 1.0f;      // by which a quiet take was raised before the gate
};

// One byte per frame level, open (1) or closed: a frame at the threshold opens the
// gate and holds it 10 frames, one above 0.55 x the threshold holds it 5 more, and
// every open frame also opens the two before it.
std::vector<std::uint8_t> gate_mask(std::span<const float> levels, float threshold);

// The take raised to the level the gate's floors are set for when it is quieter
// (by up to +60 dB, from its 98th-percentile frame level), then gated. Nothing
// when that level, raised, is still below 0.0045; "Cancelled" when the token is
// set while it runs.
std::expected<std::optional<GatedSignal>, std::string> noise_gate(std::span<const float> audio,
                                                                  std::uint32_t rate,
                                                                  const pcm::CancelToken& cancel);

// Without the notes that are only an overtone (2nd to 16th partial, within a
// semitone of where it lies) of a note sounding over most of their length (from
// 80 ms before its start) and at most 0.7 x as loud. With the audio, a note that
// begins well after the sounding note with an attack of its own is kept: a
// second voice.
std::vector<MidiNote> drop_overtone_notes(std::vector<MidiNote> notes,
                                          std::span<const float> audio = {},
                                          std::uint32_t rate = 0);

// Notes of one pitch that touch (within 30 ms) joined into one where the audio
// shows no new attack between them: no dip below half the level before that
// the level comes back from (one it does not come back from is the release),
// and no rise above 1.5 x (unless the held note, younger than 150 ms, is still
// in its own attack). Notes in start order.
std::vector<MidiNote> join_split_notes(std::vector<MidiNote> notes, std::span<const float> audio,
                                       std::uint32_t rate);

// Touching or overlapping notes a semitone apart joined into one where the pitch
// sung during each (its median, read from the audio) stays within 0.7 semitone of
// the other's: a vibrato swing that crossed into the next semitone, or a held tone
// the transcriber named twice. The joined note spans both and takes the semitone
// nearer to what was sung over them. Notes in start order.
std::vector<MidiNote> join_vibrato_swings(std::vector<MidiNote> notes, std::span<const float> audio,
                                          std::uint32_t rate);

// Notes that begin after silence (30 ms without a sounding note) moved back to
// where the level rise that carries them begins, never later and at most
// 150 ms; a transcriber's onset lags a soft attack. Notes in start order.
std::vector<MidiNote> start_notes_at_level_rise(std::vector<MidiNote> notes,
                                                std::span<const float> audio, std::uint32_t rate);

// Whether the gated signal from 15 ms before to 90 ms after `start_s` reaches `level` (RMS).
bool onset_has_energy(std::span<const float> gated, std::uint32_t rate, double start_s,
                      float level);

// The notes whose onset reaches 0.65 x the gate's threshold, in their order.
std::vector<MidiNote> keep_notes_with_onset(std::vector<MidiNote> notes, const GatedSignal& gated,
                                            std::uint32_t rate);

// Notes of at least 0.06 s, ids from 1, no bends; "Cancelled" when the token is set.
// Frames 25 ms apart; a note changes only when a new pitch holds for 0.1 s (so
// vibrato stays in its note), a note shorter than that an octave or a semitone
// off the next joins it, and a note after silence starts where its level rises
// (5 ms resolution).
std::expected<std::vector<MidiNote>, std::string> direct_pitch_notes(
    std::span<const float> samples, std::uint32_t rate, const pcm::CancelToken& cancel);

// "plugin-" and the duration in seconds with three decimals ("plugin-12.346").
std::string source_fingerprint(double duration_s);

}  // namespace brisquel
