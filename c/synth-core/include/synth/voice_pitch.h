#pragma once
// The pitch of one internal frame of a binary32 modular voice: the four performance
// values, the tuning glide and, in a monophonic program, the pitch glide, turned into
// the note frequency (Hz) that every node reads. The exponentials are computed only when
// their input bits change; steady notes are served from caches. Also the voice's musical
// clock step. [audio thread] Nothing allocates.

#include <array>
#include <cstdint>
#include <optional>

#include "synth/musical_clock.h"
#include "synth/performance_controls.h"
#include "synth/performance_signals.h"
#include "synth/slew_law.h"
#include "synth/smoother_storage.h"

namespace synth {

// The glide of a monophonic voice in semitones relative to 440 Hz. `mode` is the accepted
// law: 0 off (every target is a jump), 1 linear rate (st/s), 2 exponential time constant
// (ms).
struct PitchGlide {
  std::uint32_t mode = 0;
  float rise = 0.0f;  // the program's raw values
  float fall = 0.0f;
  std::uint8_t application = 1;  // 1: glide only between overlapping notes
  std::uint8_t overlap = 0;      // the current note overlapped the previous one
  std::uint8_t fallback = 0;     // the program's rates were refused
  double current = 0.0;
  double target = 0.0;
  double step_state = 0.0;  // the linear law's rounding carry
  SlewLaw law;

  // Mode 1 needs both rates finite within 0..1e9, mode 2 both within 0.01..60000 ms;
  // otherwise (and for mode 0) the linear law with 24 and 36 st/s, and a refused mode 1
  // or 2 becomes mode 0 with the application and overlap bytes set. [worker]
  static PitchGlide build(float render_rate, const MonoControls& settings) noexcept;

  // One internal frame towards `target` (non-finite: 0; clamped to -1e6..1e6).
  double step() noexcept;
  // Back to rest at 0.
  void reset() noexcept;
};

// The per-voice values the pitch step reads and writes. The caches compare bit
// patterns; all bits set matches nothing.
struct VoicePitch {
  std::array<Smoother32, 4> performance{};  // pitch bend (st), pressure, mod wheel, timbre
  PerformanceSignals performance64;         // used instead when `performance_wide`
  bool performance_wide = false;
  SignalSmoother tuning;  // semitones
  bool tuning_active = false;
  double tuning_setpoint = 0.0;
  float note_number = 69.0f;
  double note_frequency = 440.0;  // Hz, the key's table entry
  double note_offset = 0.0;       // semitones
  float note_key_cache = 0.0f;
  float note_key_frequency = 0.0f;
  double reference_cache = 0.0;
  double offset_cache = 0.0;
  float cached_frequency = 0.0f;
  std::optional<PitchGlide> glide;

  VoicePitch() noexcept { clear_caches(); }
  void clear_caches() noexcept;

  // The frequency of this frame (Hz) and the four performance values in `values`. The
  // monophonic law needs the glide ("mono topology constructs one glide").
  float step(bool monophonic, bool equal_tempered, std::array<float, 4>& values) noexcept;

  // The tuning value of this frame: the smoother's next value while active, else 0.
  double tuning_value() noexcept { return tuning_active ? tuning.step() : 0.0; }
};

// One internal frame of a voice's musical clock when it advances: the frame counter
// grows by one; at all bits set it restarts at 1 and the beats of 2^128 frames are carried
// into the position instead.
void advance_voice_clock(MusicalClockTransport& transport) noexcept;

}  // namespace synth
