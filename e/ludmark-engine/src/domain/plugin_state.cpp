/*
 * Holds the JSON form of the plugin's saved state, the packing of the quillet preset and its
 * on/off flag into one integer, and the rules that bring stored numbers back into range. Reading
 * only decodes: gain, origin and tempo come back as stored until sanitize is called.
 */
#include "ludmark/domain/plugin_state.h"

#include <algorithm>
#include <cmath>

#include "base/tempo_range.h"
#include "ludmark/domain/audio_asset.h"

namespace ludmark {
namespace json = base::json;
using json::field;
using json::OptionalCodec;
using json::Presence;

namespace {

// Tells a chosen preset 0 from no preset at all, which a test on the number could not do.
constexpr bool has_preset(const PluginStateWire& s) {
  return s.quillet_preset.has_value();
}
constexpr json::Field<PluginStateWire> kStateFields[] = {
    field<&PluginStateWire::compare_original>("compareOriginal"),
    field<&PluginStateWire::bypass>("bypass"),
    field<&PluginStateWire::output_gain>("outputGain"),
    field<&PluginStateWire::origin_beats>("originBeats"),
    field<&PluginStateWire::locked_tempo_bpm, OptionalCodec<json::Codec<double>>>(
        "lockedTempoBpm", Presence::Default),
    field<&PluginStateWire::title>("title"),
    field<&PluginStateWire::source_wav, OptionalCodec<PathCodec>>("sourceWav", Presence::Default),
    field<&PluginStateWire::project, OptionalCodec<ProjectCodec>>("project", Presence::Default),
    field<&PluginStateWire::analysis, OptionalCodec<AnalysisResultCodec>>("analysis",
                                                                          Presence::Default),
    field<&PluginStateWire::quillet_enabled>("quilletEnabled", Presence::Default),
    field<&PluginStateWire::quillet_preset, OptionalCodec<json::Codec<std::uint64_t>>>(
        "quilletPreset", Presence::Default, false, has_preset),
};
constexpr json::RecordTable<PluginStateWire> kState{"PluginStateWire", kStateFields,
                                                    json::UnknownFields::Skip, true, 9};

}  // namespace

std::uint32_t PluginStateWire::quillet_code() const noexcept {
  // A preset past the count gives the same 0 as no preset. Checking first also keeps the
  // arithmetic small enough for the cast.
  if (!quillet_preset || *quillet_preset >= kCompanionPresetCount) return 0;
  // Preset 1 gives 2 * 1 + 2 = 4 when disabled and 5 when enabled, so the lowest bit is the flag.
  return static_cast<std::uint32_t>(2 * *quillet_preset + 2) + (quillet_enabled ? 1u : 0u);
}

// Undoes quillet_code: 5 has its low bit set, so it means enabled, and 5 / 2 - 1 gives preset 1.
// The preset is not checked against the count here; quillet_code does that when packing.
void PluginStateWire::set_quillet_code(std::uint32_t code) noexcept {
  quillet_enabled = (code & 1u) != 0;
  if (code >= 2) {
    quillet_preset = code / 2 - 1;
  } else {
    quillet_preset.reset();
  }
}

void PluginStateWire::sanitize() noexcept {
  output_gain = sanitized_output_gain(output_gain);
  origin_beats = sanitized_origin_beats(origin_beats);
  locked_tempo_bpm = sanitized_locked_tempo(locked_tempo_bpm);
}

float sanitized_output_gain(float gain) noexcept {
  // This must come before the clamp, which would let a NaN through. Infinity also gives 1, not the
  // upper limit of 2.
  if (!std::isfinite(gain)) return 1.0f;
  return std::clamp(gain, 0.0f, 2.0f);
}

double sanitized_origin_beats(double beats) noexcept {
  // Negative, NaN and infinite positions all become 0.
  return std::isfinite(beats) && beats > 0.0 ? beats : 0.0;
}

std::optional<double> sanitized_locked_tempo(std::optional<double> bpm) noexcept {
  // A tempo outside the host range is dropped, not clamped, so the result is either the stored
  // tempo or none.
  if (bpm && base::kHostTempoRange.holds(*bpm)) return bpm;
  return std::nullopt;
}

std::expected<PluginStateWire, JsonError> PluginStateWireCodec::read(const Value& v) {
  return json::read_record(v, kState);
}
void PluginStateWireCodec::write(Writer& w, const PluginStateWire& state) {
  json::write_record(w, state, kState);
}

}  // namespace ludmark
