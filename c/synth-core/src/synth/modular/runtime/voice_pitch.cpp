/*
 * Turns a voice's note, glide, performance controls and tuning into a frequency in hertz, and
 * moves the musical clock on by one sample. The glide law is fixed when PitchGlide is built; after
 * that its steps move current toward target in semitones. VoicePitch::step advances the smoothers
 * first, then takes either the mono road through the glide or the road that starts from the note.
 * Both roads remember their last inputs bit for bit, so a steady pitch skips the exp2.
 */
#include "synth/voice_pitch.h"

#include <bit>
#include <cmath>
#include <limits>

#include "synth/numeric.h"
#include "synth/performance_controls.h"
#include "synth/slew_state.h"

namespace synth {
namespace {

constexpr std::uint32_t kNoMatch32 = 0xFFFFFFFFu;
constexpr std::uint64_t kNoMatch64 = 0xFFFFFFFFFFFFFFFFull;

// r x 2^(st / 12) (r when st is not finite) within 1e-6..1e6 Hz, rounded to binary32.
float tuned(double reference, double semitones) noexcept {
  const double f = std::isfinite(semitones) ? reference * std::exp2(semitones / 12.0) : reference;
  return static_cast<float>(clamp_keep_nan(f, 0.000001, 1000000.0));
}

}  // namespace

// Rates that fail their law's check leave mode at 0, so step() follows the target with no glide.
// The law then keeps the 24 and 36 defaults, while the rise and fall fields still hold the
// settings as given.
PitchGlide PitchGlide::build(float render_rate, const MonoControls& settings) noexcept {
  std::uint32_t mode = 0;
  SlewMode law = SlewMode::Linear;
  float rise = 24.0f;
  float fall = 36.0f;
  bool refused = false;
  if (settings.glide_law == GlideLaw::Linear) {
    refused = !linear_glide_rates_valid(settings.rise, settings.fall);
    if (!refused) mode = 1, rise = settings.rise, fall = settings.fall;
  } else if (settings.glide_law == GlideLaw::Exponential) {
    refused = !exponential_glide_rates_valid(settings.rise, settings.fall);
    if (!refused) mode = 2, law = SlewMode::Exponential, rise = settings.rise, fall = settings.fall;
  }
  PitchGlide g{.mode = mode,
               .rise = settings.rise,
               .fall = settings.fall,
               .application = refused ? std::uint8_t{1} : settings.glide_application,
               .overlap = refused ? std::uint8_t{1} : std::uint8_t{0},
               .fallback = refused ? std::uint8_t{1} : std::uint8_t{0},
               .law = SlewLaw(render_rate, law, SlewControls{rise, fall, 0.0f})};
  return g;
}

double PitchGlide::step() noexcept {
  const double t = std::isfinite(target) ? clamp_keep_nan(target, -1000000.0, 1000000.0) : 0.0;
  // With application 1 the glide runs only while overlap is nonzero; otherwise the pitch lands on
  // the target at once and the summation remainder is dropped.
  if (mode == 0 || (application == 1 && overlap == 0)) {
    step_state = 0.0;
    current = t;
    return current;
  }
  const double c = t >= current ? law.rise_coefficient : law.fall_coefficient;
  current = SlewState::step(c, law.mode == SlewMode::Exponential, current, t, step_state);
  return current;
}

void PitchGlide::reset() noexcept {
  current = 0.0;
  target = 0.0;
  step_state = 0.0;
  // Restores the overlap chosen at build, which is 1 after refused rates, not simply 0.
  overlap = fallback;
}

void VoicePitch::clear_caches() noexcept {
  // All-ones bits are a NaN, so no finite input can match them and the next lookup recomputes.
  note_key_cache = std::bit_cast<float>(kNoMatch32);
  reference_cache = std::bit_cast<double>(kNoMatch64);
  offset_cache = std::bit_cast<double>(kNoMatch64);
}

float VoicePitch::step(bool monophonic, bool equal_tempered,
                       std::array<float, 4>& values) noexcept {
  for (std::size_t j = 0; j < 4; ++j) {
    Smoother32& s = performance[j];
    s.current = s.current + s.coefficient * (s.target - s.current);
    values[j] = s.current;
  }
  if (performance_wide) {
    const std::array<double, 4> wide = performance64.next_four();
    for (std::size_t j = 0; j < 4; ++j) {
      const float v = static_cast<float>(wide[j]);
      values[j] = j == 0 ? v : std::min(std::max(v, 0.0f), 1.0f);
    }
  }
  const double t = tuning_value();

  if (monophonic) {
    if (!glide) invariant_failure("mono topology constructs one glide");
    // The sum is in semitones from 440 Hz: a glide at 12 with no bend or tuning gives 880 Hz.
    const double st = (glide->step() + static_cast<double>(values[0])) + t;
    if (same_bits(reference_cache, 440.0) && same_bits(offset_cache, st)) return cached_frequency;
    reference_cache = 440.0;
    offset_cache = st;
    cached_frequency = tuned(440.0, st);
    return cached_frequency;
  }

  auto key_frequency = [&]() noexcept {
    float x = values[0] + note_number;
    if (same_bits(x, note_key_cache)) return note_key_frequency;
    // The key is stored before x is repaired, so a repeated non-finite x also hits the cache and
    // returns the 440 Hz of note 69.
    note_key_cache = x;
    if (!std::isfinite(x)) x = 69.0f;
    x = std::min(std::max(x, -150.0f), 150.0f);
    note_key_frequency = 440.0f * std::exp2((x - 69.0f) / 12.0f);
    return note_key_frequency;
  };

  if (!tuning_active) return key_frequency();
  double r = 0.0;
  double y = 0.0;
  if (equal_tempered) {
    const float fk = key_frequency();
    if (t == 0.0) {
      // Tuning turns itself off only when both its present value and its setpoint are zero; a ramp
      // that starts at or crosses zero stays active.
      tuning_active = tuning_setpoint != 0.0 || std::isnan(tuning_setpoint);
      return fk;
    }
    r = static_cast<double>(fk);
    y = t;
  } else {
    y = t + (static_cast<double>(values[0]) + note_offset);
    r = note_frequency;
  }
  if (same_bits(reference_cache, r) && same_bits(offset_cache, y)) return cached_frequency;
  reference_cache = r;
  offset_cache = y;
  cached_frequency = tuned(r, y);
  return cached_frequency;
}

void advance_voice_clock(MusicalClockTransport& transport) noexcept {
  constexpr unsigned __int128 kLast = ~static_cast<unsigned __int128>(0);
  if (transport.sample_offset == kLast) {
    transport.position_quarters += transport.tempo_bpm * 0x1p128 / (transport.sample_rate * 60.0);
    transport.sample_offset = 1;
  } else {
    // An ordinary frame only counts a sample and leaves position_quarters as the base, so no
    // rounding error builds up there.
    transport.sample_offset += 1;
  }
}

}  // namespace synth
