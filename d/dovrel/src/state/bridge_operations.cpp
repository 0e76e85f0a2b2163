/*
 * Fills in a default status without touching the processor, which lets EditorBridge answer a
 * snapshot when its locked read fails.
 */
#include "state/bridge_operations.h"

#include "vst3/plugin_defaults.h"

namespace dovrel {

EditorSnapshot fallback_snapshot() {
  EditorSnapshot s;
  s.has_project = true;
  s.status_text = vst3::kDefaultSnapshotStatus;
  s.tempo = 120.0;
  s.numerator = 4;
  s.denominator = 4;
  s.sample_rate = 48000;
  s.synth_level = vst3::kDefaultSynthLevel;
  s.sensitivity = 0.5f;
  s.midi_out = true;
  s.audio_thru = true;
  return s;
}

}  // namespace dovrel
