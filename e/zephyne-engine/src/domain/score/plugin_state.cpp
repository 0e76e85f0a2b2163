#include "zephyne/domain/plugin_state.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "onset/drum_score_json.h"
#include "vst3/plugin_defaults.h"
#include "zephyne/service/score_exports.h"

namespace zephyne {
namespace json = base::json;
using json::field;
using json::Presence;

namespace {

constexpr json::Field<AnalysisOptions> kOptionsFields[] = {
    field<&AnalysisOptions::autoSeparate>("autoSeparate", Presence::Default),
    field<&AnalysisOptions::sensitivity>("sensitivity", Presence::Default),
    field<&AnalysisOptions::quantization>("quantization", Presence::Default),
    field<&AnalysisOptions::quantizeStrength>("quantizeStrength", Presence::Default),
};
constexpr json::RecordTable<AnalysisOptions> kOptions{"AnalysisOptions", kOptionsFields,
                                                      json::UnknownFields::Skip, true, 0};
using OptionsCodec = json::RecordCodec<AnalysisOptions, kOptions>;

// A synth level beyond the float range reads as infinite, which the restore turns
// into the default level instead of refusing the whole state.
constexpr json::Field<PluginStateWire> kWireFields[] = {
    field<&PluginStateWire::inputMode, vst3::InputModeCodec>("inputMode"),
    field<&PluginStateWire::midiOutEnabled>("midiOutEnabled"),
    field<&PluginStateWire::synthEnabled>("synthEnabled"),
    field<&PluginStateWire::audioThruEnabled>("audioThruEnabled"),
    field<&PluginStateWire::synthLevel, json::F32OrInfinityCodec>("synthLevel"),
    field<&PluginStateWire::originBeats>("originBeats"),
    field<&PluginStateWire::score, json::OptionalCodec<onset::DrumScoreCodec>>(
        "score", Presence::Default, true),
    field<&PluginStateWire::analysisOptions, OptionsCodec>("analysisOptions"),
};
constexpr json::RecordTable<PluginStateWire> kWire{"PluginStateWire", kWireFields};
using WireCodec = json::RecordCodec<PluginStateWire, kWire>;

// The value the analysis uses for a sensitivity: NaN is the default, the rest is
// clamped to 0..1 (infinities included).
float effective_sensitivity(float sensitivity) {
  return std::isnan(sensitivity) ? kDefaultSensitivity : std::clamp(sensitivity, 0.0f, 1.0f);
}

}  // namespace

std::optional<std::string> score_length_refusal(const onset::DrumScore& score) {
  if (score.bar_count() > onset::kMaxDrumScoreBars)
    return "drum score is longer than " + std::to_string(onset::kMaxDrumScoreBars) + " bars";
  // The MIDI export's bound on times at the score's tempo; durationMs covers every
  // hit's end once normalised.
  if (auto end = ms_to_midi_ticks(score.durationMs, score.tempoBpm); !end)
    return std::move(end.error().message);
  return std::nullopt;
}

void apply_restore_rules(PluginStateWire& wire) {
  wire.analysisOptions.autoSeparate = false;
  wire.synthLevel = vst3::restored_synth_level(wire.synthLevel);
  if (!std::isfinite(wire.originBeats) || wire.originBeats < 0.0) wire.originBeats = 0.0;
  if (wire.score) wire.score->normalize();
}

std::expected<std::string, json::JsonError> plugin_state_to_json(const PluginStateWire& wire) {
  return json::try_to_text<WireCodec>(wire);
}

std::expected<PluginStateWire, json::JsonError> plugin_state_from_json(const json::Value& value) {
  return WireCodec::read(value);
}

std::expected<std::vector<std::uint8_t>, vst3::PluginStateError> encode_plugin_state(
    const PluginStateWire& wire) {
  // A non-finite float is written as null, which no float field reads back: the
  // host would hand back a state that restores nothing. So the stored record is
  // the one a restore would produce, except that the switch the restore turns off
  // is written as it stands.
  PluginStateWire stored = wire;
  apply_restore_rules(stored);
  stored.analysisOptions.autoSeparate = wire.analysisOptions.autoSeparate;
  AnalysisOptions& options = stored.analysisOptions;
  if (!std::isfinite(options.sensitivity))
    options.sensitivity = effective_sensitivity(options.sensitivity);
  // The quantizers treat a non-finite strength as full strength.
  if (!std::isfinite(options.quantizeStrength)) options.quantizeStrength = 1.0f;

  auto text = plugin_state_to_json(stored);
  if (!text) {
    return std::unexpected(
        vst3::PluginStateError::make(vst3::PluginStateError::Kind::Codec, 0, text.error().text()));
  }
  return vst3::frame_plugin_state(vst3::kDrumTranscriptionStateMagic, vst3::kPluginStateVersion,
                                  *text);
}

std::expected<PluginStateWire, vst3::PluginStateError> decode_plugin_state(
    std::span<const std::uint8_t> bytes) {
  auto wire = vst3::read_plugin_state_blob(
      vst3::kDrumTranscriptionStateMagic, vst3::kPluginStateVersion, bytes, plugin_state_from_json);
  if (!wire) return std::unexpected(std::move(wire.error()));
  apply_restore_rules(*wire);
  // A host project may hold a state no engine wrote: a score its exports cannot
  // write (a hit at 1e10 ms) is refused here, before a view lays it out, and the
  // engine keeps what it had.
  if (wire->score) {
    if (auto refused = score_length_refusal(*wire->score)) {
      return std::unexpected(vst3::PluginStateError::make(vst3::PluginStateError::Kind::Refused, 0,
                                                          std::move(*refused)));
    }
  }
  return std::move(*wire);
}

}  // namespace zephyne
