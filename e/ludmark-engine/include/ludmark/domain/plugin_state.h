#pragma once
// PluginStateWire: what the pitch editor plug-in keeps in the host's project (the
// JSON payload of its "LDM1" state), with the value rules the processor applies
// when it writes a state and when it restores one. Keys the record does not have
// are skipped with their values, so a later version's state still reads; the
// array form needs its first nine values. [any thread]

#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "base/json.h"
#include "ludmark/domain/note_json.h"
#include "ludmark/domain/project.h"

namespace ludmark {

// Presets of the companion chain: indexes 0 to 16.
inline constexpr std::uint32_t kCompanionPresetCount = 17;

struct PluginStateWire {
  bool compare_original = false;
  bool bypass = false;
  float output_gain = 1.0f;  // linear, 0 to 2
  double origin_beats = 0.0;
  std::optional<double> locked_tempo_bpm;
  std::string title;
  std::optional<std::string> source_wav;
  std::optional<Project> project;
  std::optional<AnalysisResult> analysis;
  bool quillet_enabled = false;
  std::optional<std::uint64_t> quillet_preset;

  // The packed selection code: 0 off with no preset, else (2 × preset + 2) + on.
  // An absent preset or one of 17 or more gives 0 whatever the switch says.
  std::uint32_t quillet_code() const noexcept;
  // Sets both keys from a code: the switch from bit 0, the preset (code ÷ 2) − 1
  // from a code of 2 or more, none otherwise.
  void set_quillet_code(std::uint32_t code) noexcept;
  // The gain, origin and tempo brought into range, as both writing and restoring do.
  void sanitize() noexcept;
};

// Gain limited to 0 to 2 (a gain that is not finite becomes 1).
float sanitized_output_gain(float gain) noexcept;
// The origin when finite and above 0, else 0.
double sanitized_origin_beats(double beats) noexcept;
// The tempo when finite and within 20 to 320 BPM inclusive, else none.
std::optional<double> sanitized_locked_tempo(std::optional<double> bpm) noexcept;

struct PluginStateWireCodec {
  static std::expected<PluginStateWire, JsonError> read(const Value& v);
  static void write(Writer& w, const PluginStateWire& state);
};

}  // namespace ludmark
