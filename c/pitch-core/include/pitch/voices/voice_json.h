#pragma once
// JSON forms of a harmony voice as the pitch project document stores it: VoiceSpec
// {"id", "asset", "mode", "settings"}, the mode externally tagged with kebab-case
// names ({"fixed": {"semitones": 7}}, "double-track"), and VoiceSettings with every
// key optional. VoiceSpec and VoiceSettings refuse keys they do not have; the mode
// bodies skip them. [any thread]

#include <expected>

#include "base/json.h"
#include "pitch/voices/voice_spec.h"

namespace pitch {

base::json::Value voice_mode_to_json(const VoiceMode& mode);
base::json::Value voice_settings_to_json(const VoiceSettings& settings);
base::json::Value voice_spec_to_json(const VoiceSpec& spec);

// Only "double-track" stands as a bare string; every field of a variant is
// required; a pivot above 127 is "MIDI note must be in 0..=127".
std::expected<VoiceMode, base::json::JsonError> voice_mode_from_json(
    const base::json::Value& value);
std::expected<VoiceSettings, base::json::JsonError> voice_settings_from_json(
    const base::json::Value& value);
std::expected<VoiceSpec, base::json::JsonError> voice_spec_from_json(
    const base::json::Value& value);

}  // namespace pitch
