#pragma once
// JSON forms of the reference guide's records and of MIDI guide notes, as the
// pitch project document stores them: objects with their keys in declaration
// order (optionals written as null), or arrays of their values in that order.
// Every record but ReferenceMatch refuses keys it does not have. [any thread]

#include <expected>

#include "base/json.h"
#include "pitch/voices/midi_guide.h"
#include "pitch/voices/reference_alignment.h"

namespace pitch {

base::json::Value alignment_config_to_json(const AlignmentConfig& config);
base::json::Value melody_observation_to_json(const MelodyObservation& observation);
base::json::Value reference_match_to_json(const ReferenceMatch& match);
base::json::Value saved_alignment_to_json(const SavedAlignment& alignment);
base::json::Value midi_guide_note_to_json(const MidiGuideNote& note);

// Every key may be missing (the defaults); ranges are not checked here.
std::expected<AlignmentConfig, base::json::JsonError> alignment_config_from_json(
    const base::json::Value& value);
std::expected<MelodyObservation, base::json::JsonError> melody_observation_from_json(
    const base::json::Value& value);
std::expected<ReferenceMatch, base::json::JsonError> reference_match_from_json(
    const base::json::Value& value);
// The only way a saved alignment is read: the record, then check_saved_alignment,
// whose failure text becomes the reading error.
std::expected<SavedAlignment, base::json::JsonError> saved_alignment_from_json(
    const base::json::Value& value);
// A pitch of 128..=255 fails with "invalid pitch: MIDI note must be in 0..=127".
std::expected<MidiGuideNote, base::json::JsonError> midi_guide_note_from_json(
    const base::json::Value& value);

}  // namespace pitch
