#pragma once
// Planning steps shared by the planner's files.

#include <expected>
#include <vector>

#include "pitch/correction/correction_edits.h"
#include "pitch/voices/voice_plan.h"

namespace pitch::voices {

// The target of a note in a mode that needs no guide (Fixed, Diatonic, DoubleTrack).
std::expected<PitchHz, HarmonyRenderError> unguided_target(const Note& note, const VoiceMode& mode,
                                                           double concert_pitch);

// The mode's targets, in lead-note order, before detune and variation.
std::expected<std::vector<VoiceTarget>, HarmonyRenderError> raw_targets(const NoteSequence& lead,
                                                                        const VoiceMode& mode,
                                                                        double concert_pitch);

// The correction edits that draw the voice's curve: the Fixed interval and the
// detune as global settings, a tune edit for a note with one whole-note target
// (none when it equals the centre), a drawn offset curve for any other.
std::expected<CorrectionEdits, HarmonyRenderError> correction_edits(
    const std::vector<VoiceTarget>& targets, const NoteSequence& lead, const VoiceSpec& spec);

}  // namespace pitch::voices
