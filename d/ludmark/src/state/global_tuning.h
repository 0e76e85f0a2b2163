#pragma once
// The eight values that summarise a track's global tuning (the editor's knobs), in
// the fixed order of the knobs, the preset tables and the preset file.
//
// [any thread] Plain data.

namespace ludmark::editor {

struct GlobalTuning {
  float center = 0.0f;             // 0..1
  float retune_ms = 0.0f;          // 0..250
  float drift = 0.0f;              // 0..1
  float flex_cents = 0.0f;         // 0..30
  float vibrato_keep = 1.0f;       // 0..2
  float humanize = 0.0f;           // 0..1
  float leveling = 0.0f;           // 0..1
  float formant_semitones = 0.0f;  // -12..12
  bool operator==(const GlobalTuning&) const = default;
};

}  // namespace ludmark::editor
