#pragma once
// What the transcription plug-in hands the host to save: its capture and preview
// settings and the whole project, as compact JSON framed with the product magic
// `DVR1`. Reading cleans every setting into its range and normalises the project;
// the project is not validated here. [any thread, allocates]

#include <cstdint>
#include <expected>
#include <span>
#include <vector>

#include "dovrel/domain/project.h"
#include "vst3/plugin_defaults.h"
#include "vst3/state_blob.h"

namespace dovrel {

// What Capture records from the host track.
enum class InputMode : std::uint8_t { Audio, Midi };

struct PluginStateWire {
  InputMode input_mode = InputMode::Audio;
  bool midi_out_enabled = true;
  bool synth_enabled = false;
  bool audio_thru_enabled = true;
  float synth_level = vst3::kDefaultSynthLevel;
  double origin_beats = 0.0;  // host quarter note of the project's tick 0
  float sensitivity = 0.5f;
  std::uint8_t split = 60;
  Project project{"Untitled"};
  // The preview's sound (`PreviewPatch`). Written last and optional on reading, so a
  // state saved before it existed reads with the acoustic patch, and a build that
  // does not know it skips it as an unknown key; the version stays 1.
  std::uint8_t preview_patch = 0;
  friend bool operator==(const PluginStateWire&, const PluginStateWire&) = default;
};

inline constexpr std::uint16_t kDovrelStateVersion = 1;

std::expected<std::vector<std::uint8_t>, vst3::PluginStateError> encode_plugin_state(
    vst3::StateMagic magic, std::uint16_t version, const PluginStateWire& state);

// A `DVR1` state of version 1, cleaned: synthLevel 0..=1 (0.78 when not finite),
// sensitivity 0.1..=0.95 (0.5 when not finite), split 21..=108, originBeats 0
// when negative or not finite, the project normalised, previewPatch 0 when absent
// or not one of the patches.
std::expected<PluginStateWire, vst3::PluginStateError> decode_plugin_state(
    std::span<const std::uint8_t> bytes);

}  // namespace dovrel
