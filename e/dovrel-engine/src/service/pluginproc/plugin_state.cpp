/*
 * Turns the plugin's saved settings and project into a framed JSON record and back. Both
 * directions share one field table, so a change there alters what is written and what can be read.
 * Decoding ends with a repair pass over the values, while encoding writes the state as it is
 * given.
 */
#include "dovrel/service/plugin_state.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>

#include "domain/json_fields.h"
#include "dovrel/domain/project_json.h"
#include "dovrel/service/preview_synth.h"
#include "vst3/plugin_defaults.h"

namespace dovrel {

namespace json = base::json;

namespace {

constexpr std::string_view kInputModes[] = {"audio", "midi"};
using InputModeCodec = json::NameCodec<InputMode, kInputModes>;

// States can be read by position as well as by name, so the order here is part of the saved
// format, and a new field belongs at the end.
constexpr json::Field<PluginStateWire> kStateFields[] = {
    keyed<"inputMode", &PluginStateWire::input_mode, InputModeCodec>(),
    keyed<"midiOutEnabled", &PluginStateWire::midi_out_enabled>(),
    keyed<"synthEnabled", &PluginStateWire::synth_enabled>(),
    keyed<"audioThruEnabled", &PluginStateWire::audio_thru_enabled>(),
    keyed<"synthLevel", &PluginStateWire::synth_level>(),
    keyed<"originBeats", &PluginStateWire::origin_beats>(),
    keyed<"sensitivity", &PluginStateWire::sensitivity>(),
    keyed<"split", &PluginStateWire::split>(),
    json::field<&PluginStateWire::project, ProjectCodec>("project"),
    keyed<"previewPatch", &PluginStateWire::preview_patch>(json::Presence::Default),
};
// The positional form may stop before the preview patch, as states did before it.
constexpr json::RecordTable<PluginStateWire> kState{
    "PluginStateWire", kStateFields, json::UnknownFields::Skip, true, std::size(kStateFields) - 1};

// Runs on decoded state alone: odd values are repaired here instead of making the whole load fail.
void clean(PluginStateWire& s) {
  s.synth_level = vst3::restored_synth_level(s.synth_level);
  // std::clamp lets NaN through, so the finite test has to come first. 1.2 becomes 0.95, but
  // infinity becomes 0.5.
  s.sensitivity = std::isfinite(s.sensitivity) ? std::clamp(s.sensitivity, 0.1f, 0.95f) : 0.5f;
  // MIDI notes 21 and 108 are the lowest and highest keys of an 88-key piano.
  s.split = std::clamp<std::uint8_t>(s.split, 21, 108);
  if (!std::isfinite(s.origin_beats) || s.origin_beats < 0.0) s.origin_beats = 0.0;
  s.project.normalize();
  s.preview_patch = static_cast<std::uint8_t>(preview_patch_from(s.preview_patch));
}

}  // namespace

std::expected<std::vector<std::uint8_t>, vst3::PluginStateError> encode_plugin_state(
    vst3::StateMagic magic, std::uint16_t version, const PluginStateWire& state) {
  std::string text;
  text.reserve(128);
  json::Writer w(text);
  json::write_record(w, state, kState);
  // A writer failure becomes a Codec error carrying the writer's text, and no frame is built.
  if (auto done = w.finish(); !done) {
    return std::unexpected(
        vst3::PluginStateError::make(vst3::PluginStateError::Kind::Codec, 0, done.error().text()));
  }
  return vst3::frame_plugin_state(magic, version, text);
}

std::expected<PluginStateWire, vst3::PluginStateError> decode_plugin_state(
    std::span<const std::uint8_t> bytes) {
  auto state = vst3::read_plugin_state_blob(
      vst3::kKeyboardTranscriptionStateMagic, kDovrelStateVersion, bytes,
      [](const json::Value& v) { return json::read_record(v, kState); });
  // A blob that can't be read returns here, before the repair pass touches anything.
  if (!state) return std::unexpected(std::move(state.error()));
  clean(*state);
  return std::move(*state);
}

}  // namespace dovrel
