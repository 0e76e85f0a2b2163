#include "state/bridge_operations.h"

namespace dovrel {

EditorSnapshot fallback_snapshot() {
  EditorSnapshot s;
  s.has_project = true;
  s.status_text = "VST3 Ready";
  s.tempo = 120.0;
  s.numerator = 4;
  s.denominator = 4;
  s.sample_rate = 48000;
  s.synth_level = 0.78f;
  s.sensitivity = 0.5f;
  s.midi_out = true;
  s.audio_thru = true;
  return s;
}

}  // namespace dovrel
