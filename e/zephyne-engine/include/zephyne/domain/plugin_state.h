#pragma once
// The drum plug-in's saved state: its switches, the preview level, the musical
// origin of the score, the analysis settings and the whole score, as compact JSON
// inside the "ZPH1" state framing. Pure functions; they allocate, so never the
// audio thread. [any thread]

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "onset/drum_score.h"
#include "vst3/input_mode.h"
#include "vst3/plugin_defaults.h"
#include "vst3/state_blob.h"
#include "zephyne/domain/analysis_options.h"

namespace zephyne {

using vst3::InputMode;

struct PluginStateWire {
  InputMode inputMode = InputMode::audio;
  bool midiOutEnabled = false;
  bool synthEnabled = false;
  bool audioThruEnabled = true;
  float synthLevel = vst3::kDefaultSynthLevel;  // 0..1
  double originBeats = 0.0;                     // host beat at which the score starts, at least 0
  std::optional<onset::DrumScore> score;
  AnalysisOptions analysisOptions;

  friend bool operator==(const PluginStateWire&, const PluginStateWire&) = default;
};

// The state as it is restored: autoSeparate off, synthLevel not finite -> 0.78 else
// 0..1, originBeats not finite or negative -> 0, the score normalised.
void apply_restore_rules(PluginStateWire& wire);

// Why a normalised score cannot be kept (restored, installed or saved): longer than
// onset::kMaxDrumScoreBars bars, or ending past the MIDI export's tick range; nothing
// for a score every export writes. Every door that installs a score checks it, so a
// state the engine saves always restores.
std::optional<std::string> score_length_refusal(const onset::DrumScore& score);

// The compact JSON of the record as given (no rules applied).
std::expected<std::string, base::json::JsonError> plugin_state_to_json(const PluginStateWire& wire);
std::expected<PluginStateWire, base::json::JsonError> plugin_state_from_json(
    const base::json::Value& value);

// The framed state. The restore rules are applied to a copy first, and analysis
// floats that are not finite are written as the values the analysis would use, so
// that no float is written as null: every state written here reads back.
std::expected<std::vector<std::uint8_t>, vst3::PluginStateError> encode_plugin_state(
    const PluginStateWire& wire);

// The framing checks in their order, the record, then the restore rules. A score
// longer than onset::kMaxDrumScoreBars bars or ending beyond the MIDI export's tick
// range is refused (Kind::Refused, e.g. "drum score is longer than 10000 bars").
// Nothing of a failed read is returned.
std::expected<PluginStateWire, vst3::PluginStateError> decode_plugin_state(
    std::span<const std::uint8_t> bytes);

}  // namespace zephyne
