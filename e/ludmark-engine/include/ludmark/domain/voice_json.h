#pragma once
// JSON forms of a harmony voice as the pitch project document stores it: VoiceSpec
// {"id", "asset", "mode", "settings"}, the mode externally tagged with kebab-case
// names ({"fixed": {"semitones": 7}}, "double-track"), and VoiceSettings with every
// key optional. VoiceSpec and VoiceSettings refuse keys they do not have; the mode
// bodies skip them. [any thread]

#include <expected>

#include "base/json.h"
#include "pitch/voices/voice_spec.h"

namespace ludmark {

using base::json::JsonError;
using base::json::Value;
using base::json::Writer;

// Only "double-track" stands as a bare string; every field of a variant is
// required; a pivot above 127 is "MIDI note must be in 0..=127".
struct VoiceModeCodec {
  static std::expected<pitch::VoiceMode, JsonError> read(const Value& v);
  static void write(Writer& w, const pitch::VoiceMode& mode);
};

struct VoiceSettingsCodec {
  static std::expected<pitch::VoiceSettings, JsonError> read(const Value& v);
  static void write(Writer& w, const pitch::VoiceSettings& settings);
};

struct VoiceSpecCodec {
  static std::expected<pitch::VoiceSpec, JsonError> read(const Value& v);
  static void write(Writer& w, const pitch::VoiceSpec& spec);
};

}  // namespace ludmark
