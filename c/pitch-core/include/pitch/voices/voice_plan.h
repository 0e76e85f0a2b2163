#pragma once
// Planning a harmony voice: one target pitch per lead note (or part of one) by the
// voice's mode, a deterministic random detune and onset shift per note from the
// voice's seed, the voice's target pitch curve over the lead recording, the time
// map of its onset shifts and, for a MIDI-guided voice, where it may sound.

#include <cstdint>
#include <expected>
#include <optional>
#include <string_view>
#include <vector>

#include "mix/stem_mix.h"
#include "pcm/cancel_token.h"
#include "pitch/contour/pitch_hz.h"
#include "pitch/contour/source_pitch_curve.h"
#include "pitch/notes/sequence/note_sequence.h"
#include "pitch/synthesis/geometry.h"
#include "pitch/voices/harmony_render_error.h"
#include "pitch/voices/voice_spec.h"
#include "resample/time_map.h"

namespace pitch {

// The target of one lead note over [start, end) of its source frames.
struct VoiceTarget {
  NoteId note;
  std::uint64_t start = 0;
  std::uint64_t end = 0;
  PitchHz pitch;

  friend bool operator==(const VoiceTarget&, const VoiceTarget&) = default;
};

struct HarmonyVoicePlan {
  std::vector<VoiceTarget> targets;  // after detune and variation, in lead-note order
  SourcePitchCurve curve;            // the voice's target pitch over the lead recording
  resample::TimeMap time_map;        // the onset shifts of the voice's notes
  // Midi mode only: where guide notes cover lead notes (touching ones merged).
  std::optional<std::vector<FrameSpan>> guide_spans;
  std::int64_t offset_frames = 0;
  std::uint64_t seed = 0;
  float fine_cents = 0.0f;
  float pitch_jitter_cents = 0.0f;
  std::uint32_t timing_jitter_frames = 0;
  float formant_semitones = 0.0f;
  mix::StemMix mix;
  std::uint64_t voice = 0;  // the VoiceSpec's id

  // 168 bytes plus 32 per target and 16 per curve point, time-map point and guide
  // span, over allocated capacities, saturating. [any thread]
  std::uint64_t retained_bytes() const noexcept;
};

// A triangular value in (-1, 1), a pure function of the voice id, the seed, the note
// id and a tag ("PITCH" or "TIMING", packed big-endian). [any thread]
double variation_value(std::uint64_t voice, std::uint64_t seed, NoteId note,
                       std::string_view tag) noexcept;

// The warp that moves every lead note start S (but one at frame 0) by a seeded
// offset of at most a quarter of the gap to the previous moved start and to the
// next note start, and at most the voice's timing jitter; the identity over
// `source_frames` without jitter or frames. The token is polled per note
// (Cancelled); Invalid "timing offset outside the sample clock". [any thread]
std::expected<resample::TimeMap, HarmonyRenderError> harmony_timing_map(
    const VoiceSpec& spec, const NoteSequence& lead, std::uint64_t source_frames,
    const pcm::CancelToken& cancel);

// The plan of `spec` over the lead's notes and source pitch curve, with MIDI note 69
// at `concert_pitch` Hz. The token is polled on entry, per target and per note of the
// timing variation, and by the trajectory builder. [worker]
std::expected<HarmonyVoicePlan, HarmonyRenderError> plan_harmony_voices(
    const VoiceSpec& spec, const NoteSequence& notes, const SourcePitchCurve& curve,
    double concert_pitch, const pcm::CancelToken& cancel);

// The target of one lead note for the modes that need no guide (Fixed, Diatonic,
// DoubleTrack); the others are Invalid "this harmony mode requires a complete
// guide". [any thread]
std::expected<PitchHz, HarmonyRenderError> harmony_target_for_note(const Note& note,
                                                                   const VoiceMode& mode,
                                                                   double concert_pitch);

}  // namespace pitch
