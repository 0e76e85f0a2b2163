/*
 * Holds the performance settings of an instrument (envelope, gain, mono and glide controls,
 * tuning) and gives each a numbered signal that can be read, written and validated. Each setting
 * may have a value in force and a remembered one, with bits in present telling which remembered
 * ones exist. Reads go through effective_mono and the rates-in-force methods, which choose between
 * the two. Writes through set_signal, apply_mono_controls and apply_change build a candidate,
 * validate it whole and only then replace the object, so a refused change leaves it untouched.
 * GlobalControlMemory carries the remembered part and can be merged three ways: base, current and
 * incoming.
 */
#include <algorithm>
#include <bit>
#include <cmath>
#include <utility>

#include "synth/numeric.h"
#include "synth/performance_controls.h"

namespace synth {
namespace {

bool rate_within(float x, float lo, float hi) noexcept {
  return std::isfinite(x) && x >= lo && x <= hi;
}
// The same bounds as the reference frequency's row in kSignals; the two must be changed together.
bool reference_valid(double hz) noexcept {
  return std::isfinite(hz) && hz >= 0.000001 && hz <= 1000000.0;
}

MonoControls law_off() noexcept {
  return MonoControls{};
}

// Two empty pairs are equal, and an empty one differs from any pair that is set. merge_rates
// relies on this to see a removal as a change.
bool same_optional_rates(const std::optional<RatePair>& a, const std::optional<RatePair>& b) {
  if (a.has_value() != b.has_value()) return false;
  return !a || same_rates(*a, *b);
}
bool same_optional_reference(const std::optional<double>& a, const std::optional<double>& b) {
  if (a.has_value() != b.has_value()) return false;
  return !a || same_bits(*a, *b);
}

// Lane by lane: current's value where incoming kept base's, else incoming's.
float merge_lane(float base, float current, float incoming) noexcept {
  // With base 24 and current 30, an incoming 24 gives 30, since incoming changed nothing; an
  // incoming 40 gives 40, whatever current holds.
  return same_bits(incoming, base) ? current : incoming;
}
RatePair merge_pair(const RatePair& base, const RatePair& current, const RatePair& incoming) {
  return {merge_lane(base.rise, current.rise, incoming.rise),
          merge_lane(base.fall, current.fall, incoming.fall)};
}
std::uint8_t merge_byte(std::uint8_t base, std::uint8_t current, std::uint8_t incoming) {
  return incoming == base ? current : incoming;
}

// The Polyphonic law marks a memory without mono controls. Turning it into an empty optional lets
// merge_mono treat adding or removing them as a change; GlobalControlMemory::merge turns empty
// back into kPolyphonicControls.
std::optional<MonoControls> stored(const MonoControls& m) {
  if (m.glide_law == GlideLaw::Polyphonic) return std::nullopt;
  return m;
}

// The early returns are ordered. Without a base, incoming stands; a removal by incoming wins even
// over edits in current; an unchanged incoming keeps current, even an empty one; and an edit by
// incoming brings back what current removed. Only when all three exist and incoming differs from
// base are fields merged.
std::optional<MonoControls> merge_mono(const std::optional<MonoControls>& base,
                                       const std::optional<MonoControls>& current,
                                       const std::optional<MonoControls>& incoming) {
  if (!base) return incoming;
  if (!incoming) return std::nullopt;
  if (same_controls(*base, *incoming)) return current;
  if (!current) return incoming;
  const MonoControls& b = *base;
  const MonoControls& c = *current;
  const MonoControls& i = *incoming;
  // Starting from incoming means that its law and rates stand together whenever neither branch
  // below applies, for example when incoming changed the law.
  MonoControls out = i;
  // Off, Linear or Exponential on both sides; the rates merge only under a gliding law.
  const bool same_law = b.glide_law == i.glide_law && b.glide_law <= GlideLaw::Exponential;
  // Incoming left the glide alone, so current's law comes over with its own two rates. Taking the
  // law without them could pair it with rates meant for another law.
  if (same_law && same_bits(b.rise, i.rise) && same_bits(b.fall, i.fall)) {
    out.glide_law = c.glide_law;
    out.rise = c.rise;
    out.fall = c.fall;
  } else if (same_law && b.glide_law != GlideLaw::Off && c.glide_law == b.glide_law) {
    // Incoming edited a rate and current is still under the same law, so each rate merges alone.
    // Base 24/36, current 24/50 and incoming 30/36 give 30/50. Had current moved to another law,
    // its rates would not be comparable and incoming's would stand.
    out.glide_law = b.glide_law;
    out.rise = merge_lane(b.rise, c.rise, i.rise);
    out.fall = merge_lane(b.fall, c.fall, i.fall);
  }
  // The remaining switches do not depend on the law, so each merges by itself.
  out.legato = merge_byte(b.legato, c.legato, i.legato);
  out.legato_velocity = merge_byte(b.legato_velocity, c.legato_velocity, i.legato_velocity);
  out.glide_application = merge_byte(b.glide_application, c.glide_application, i.glide_application);
  out.note_priority = merge_byte(b.note_priority, c.note_priority, i.note_priority);
  return out;
}

std::optional<RatePair> merge_rates(const std::optional<RatePair>& base,
                                    const std::optional<RatePair>& current,
                                    const std::optional<RatePair>& incoming) {
  // A pair that base lacks comes from incoming, even if current has one. Further down, an incoming
  // that dropped base's pair yields empty, and a changed incoming stands whole when current has
  // none to merge with.
  if (!base) return incoming;
  if (same_optional_rates(base, incoming)) return current;
  if (incoming && current) return merge_pair(*base, *current, *incoming);
  return incoming;
}

// A row's position is its signal number, used as a literal throughout this file, so rows cannot be
// reordered or inserted alone. The numbers are minimum, maximum and default, and the flag asks for
// whole values. The envelope rows repeat the figures in PatchVoiceSettings::sanitized, and the
// glide rate defaults repeat the fallbacks in linear_rates_in_force and
// exponential_rates_in_force.
const std::array<PerformanceSignalSpec, PerformanceControls::kSignalCount> kSignals{{
    {"Attack", 0.5, 20000.0, 5.0, false},
    {"Decay", 1.0, 20000.0, 150.0, false},
    {"Sustain", 0.0, 1.0, 0.7, false},
    {"Release", 2.0, 30000.0, 250.0, false},
    {"Voice gain", 0.0, 4.0, 0.5, false},
    {"Velocity amount", 0.0, 1.0, 1.0, false},
    {"Play mode", 0.0, 1.0, 0.0, true},
    {"Note priority", 0.0, 2.0, 0.0, true},
    {"Legato", 0.0, 1.0, 1.0, true},
    {"Legato velocity", 0.0, 1.0, 0.0, true},
    {"Glide application", 0.0, 1.0, 1.0, true},
    {"Glide law", 0.0, 2.0, 0.0, true},
    {"Linear glide rise", 0.0, 1.0e9, 24.0, false},
    {"Linear glide fall", 0.0, 1.0e9, 36.0, false},
    {"Exponential glide rise", 0.01, 60000.0, 80.0, false},
    {"Exponential glide fall", 0.01, 60000.0, 120.0, false},
    {"Master transpose", -96.0, 96.0, 0.0, false},
    {"Master fine tune", -1200.0, 1200.0, 0.0, false},
    {"Override reference", 0.0, 1.0, 0.0, true},
    {"Reference frequency", 1.0e-6, 1.0e6, 440.0, false},
}};

// A signal value that the record can hold: finite, in range, integral where required;
// every signal but the reference frequency is held in binary32 and must stay in range
// there too. The bounds are compared in binary32 for those signals, so a rate stored as
// the binary32 nearest 0.01 reads back as valid.
bool signal_value_ok(std::uint32_t index, double x) noexcept {
  const PerformanceSignalSpec& s = kSignals[index];
  if (!std::isfinite(x)) return false;
  // A note priority of 1.5 is in range but is refused here; the writers convert such values to
  // switches and enums and count on whole numbers.
  if (s.integral && std::floor(x) != x) return false;
  // The reference frequency is kept as a double, so narrowing it for the check would blur its
  // bounds.
  if (index == 19) return x >= s.minimum && x <= s.maximum;
  // The binary32 nearest 0.01 is about 0.0099999998 as a double, just under the table's minimum.
  // Narrowing the bound as well makes the two equal.
  const float f = static_cast<float>(x);
  return std::isfinite(f) && f >= static_cast<float>(s.minimum) &&
         f <= static_cast<float>(s.maximum);
}

// Whether signal `index` reads a value in force now: the mono controls only while
// monophonic, a glide law's rates only under that law, the override frequency only
// while it overrides.
bool signal_in_force(const PerformanceControls& c, std::uint32_t index,
                     const MonoControls& e) noexcept {
  // set_signal uses this to tell a write that changes nothing from one that must still be stored.
  // A signal out of force reads back a remembered or default value, and writing that same value
  // has to record it.
  if (index >= 7 && index <= 11 && !c.monophonic()) return false;
  if ((index == 12 || index == 13) && e.glide_law != GlideLaw::Linear) return false;
  if ((index == 14 || index == 15) && e.glide_law != GlideLaw::Exponential) return false;
  if (index == 19 && !c.override_reference) return false;
  return true;
}

// The binary32 field a signal writes as it is, or null for the signals with a rule.
float* plain_signal_field(PerformanceControls& c, std::uint32_t index) noexcept {
  // The pointer leads into c itself, so set_signal passes its candidate copy and not the live
  // object.
  switch (index) {
    case 0:
      return &c.attack;
    case 1:
      return &c.decay;
    case 2:
      return &c.sustain;
    case 3:
      return &c.release;
    case 4:
      return &c.voice_gain;
    case 5:
      return &c.velocity_amount;
    case 16:
      return &c.master_transpose;
    case 17:
      return &c.master_fine_tune;
    default:
      return nullptr;
  }
}

// The mono controls in force: the active ones while monophonic, else the stored ones,
// which then count as patch settings.
void store_effective(PerformanceControls& copy, const MonoControls& m) noexcept {
  // Writing to the record that effective_mono reads makes the new value visible at once in either
  // play mode.
  if (copy.monophonic()) {
    copy.active_mono = m;
  } else {
    copy.stored_mono = m;
    // The kPatchSettings bit goes along with every remembered value, because validate() checks the
    // settings memory only when that bit is set.
    copy.present |= PerformanceControls::kPatchSettings | PerformanceControls::kStoredMono;
  }
}

// Note priority, legato, legato velocity or glide application (signals 7..10).
void set_mono_switch(PerformanceControls& copy, const MonoControls& e, std::uint32_t index,
                     double x) noexcept {
  MonoControls m = e;
  // x has passed the table's check, so it is exactly 0, 1 or 2 and the last branch stands for 2.
  if (index == 7) m.note_priority = x == 0.0 ? 0 : x == 1.0 ? 1 : 2;
  if (index == 8) m.legato = x != 0.0;
  if (index == 9) m.legato_velocity = x != 0.0;
  if (index == 10) m.glide_application = x != 0.0;
  store_effective(copy, m);
}

// A new glide law: the old law's rates are remembered, the new law's come back.
void set_glide_law(PerformanceControls& copy, const MonoControls& e, double x) noexcept {
  using P = PerformanceControls;
  // Both pairs are read while copy still holds the old law. Going from Linear 30/40 to Exponential
  // with nothing remembered stores 30/40 as the linear pair and puts 80/120 in force; switching
  // back brings 30/40 again.
  const RatePair linear = copy.linear_rates_in_force();
  const RatePair exponential = copy.exponential_rates_in_force();
  if (e.glide_law == GlideLaw::Linear) {
    copy.linear_rates = {e.rise, e.fall};
    copy.present |= P::kPatchSettings | P::kLinearRates;
  } else if (e.glide_law == GlideLaw::Exponential) {
    copy.exponential_rates = {e.rise, e.fall};
    copy.present |= P::kPatchSettings | P::kExponentialRates;
  }
  MonoControls m = e;
  // The range and whole-number checks in set_signal make this cast exact.
  m.glide_law = static_cast<GlideLaw>(static_cast<std::uint32_t>(x));
  // Under the Off law m keeps the old rise and fall. They are not range-checked as mono rates
  // there, and the pair remembered above is what a later switch back reads.
  if (m.glide_law == GlideLaw::Linear) {
    m.rise = linear.rise;
    m.fall = linear.fall;
  } else if (m.glide_law == GlideLaw::Exponential) {
    m.rise = exponential.rise;
    m.fall = exponential.fall;
  }
  store_effective(copy, m);
}

// A linear (12, 13) or exponential (14, 15) rise or fall rate: into the mono controls
// under its own law, else into the remembered pair.
void set_glide_rate(PerformanceControls& copy, const MonoControls& e, std::uint32_t index,
                    float f) noexcept {
  using P = PerformanceControls;
  // Signals 12 to 15 are linear rise, linear fall, exponential rise and exponential fall.
  const bool linear = index <= 13;
  const bool rise = index == 12 || index == 14;
  if (e.glide_law == (linear ? GlideLaw::Linear : GlideLaw::Exponential)) {
    MonoControls m = e;
    (rise ? m.rise : m.fall) = f;
    store_effective(copy, m);
    return;
  }
  // Starting from the pair in force fills in the side that is not written. With no linear pair
  // remembered and another law active, setting signal 13 to 50 stores 24/50.
  RatePair pair = linear ? copy.linear_rates_in_force() : copy.exponential_rates_in_force();
  (rise ? pair.rise : pair.fall) = f;
  if (linear) {
    copy.linear_rates = pair;
    copy.present |= P::kPatchSettings | P::kLinearRates;
  } else {
    copy.exponential_rates = pair;
    copy.present |= P::kPatchSettings | P::kExponentialRates;
  }
}

// The reference override switch (18) or the reference frequency (19): an override keeps
// the stored reference, and switching it off stores what it overrode.
void set_reference(PerformanceControls& copy, std::uint32_t index, double x) noexcept {
  using P = PerformanceControls;
  if (index == 18) {
    if (x != 0.0) {
      // This must run before the flag is set: signal(19) then still gives the stored or default
      // reference, so the override starts at the frequency already in use. With the flag set first
      // it would return the old override_frequency. If an override is already on, nothing changes.
      copy.override_frequency = copy.signal(19);
      copy.override_reference = true;
    } else {
      // Without this test, switching off an override that is already off would replace the stored
      // reference with a leftover frequency.
      if (copy.override_reference) {
        copy.stored_reference = copy.override_frequency;
        copy.present |= P::kPatchSettings | P::kStoredReference;
      }
      copy.override_reference = false;
    }
    return;
  }
  if (copy.override_reference) {
    copy.override_frequency = x;
  } else {
    copy.stored_reference = x;
    copy.present |= P::kPatchSettings | P::kStoredReference;
  }
}

}  // namespace

bool linear_glide_rates_valid(float rise, float fall) noexcept {
  return rate_within(rise, 0.0f, 1.0e9f) && rate_within(fall, 0.0f, 1.0e9f);
}

bool exponential_glide_rates_valid(float rise, float fall) noexcept {
  return rate_within(rise, 0.01f, 60000.0f) && rate_within(fall, 0.01f, 60000.0f);
}

bool same_controls(const MonoControls& a, const MonoControls& b) noexcept {
  return a.glide_law == b.glide_law && same_bits(a.rise, b.rise) && same_bits(a.fall, b.fall) &&
         a.legato == b.legato && a.legato_velocity == b.legato_velocity &&
         a.glide_application == b.glide_application && a.note_priority == b.note_priority;
}

bool same_rates(const RatePair& a, const RatePair& b) noexcept {
  return same_bits(a.rise, b.rise) && same_bits(a.fall, b.fall);
}

bool same_memory(const GlobalControlMemory& a, const GlobalControlMemory& b) noexcept {
  return same_optional_reference(a.reference_override, b.reference_override) &&
         same_controls(a.mono, b.mono) && same_optional_rates(a.linear_rates, b.linear_rates) &&
         same_optional_rates(a.exponential_rates, b.exponential_rates);
}

// Rates in mono are checked only under a law that glides; under Off and Polyphonic they may hold
// anything. The remembered pairs are checked whatever the law, since a later change of law can
// bring them into force.
bool GlobalControlMemory::is_valid() const noexcept {
  const GlideLaw law = mono.glide_law;
  if (law == GlideLaw::Linear) {
    if (!linear_glide_rates_valid(mono.rise, mono.fall)) return false;
  } else if (law != GlideLaw::Off && law != GlideLaw::Polyphonic) {
    if (!exponential_glide_rates_valid(mono.rise, mono.fall)) return false;
  }
  if (linear_rates && !linear_glide_rates_valid(linear_rates->rise, linear_rates->fall))
    return false;
  if (exponential_rates &&
      !exponential_glide_rates_valid(exponential_rates->rise, exponential_rates->fall)) {
    return false;
  }
  return !reference_override || reference_valid(*reference_override);
}

GlobalControlMemory::SignalSource GlobalControlMemory::signal_source(
    std::uint32_t signal, const std::optional<GlobalControlMemory>& memory) noexcept {
  // Two separate answers are gathered: override_value from the remembered pairs and reference, and
  // state_value from the mono record. A signal can have both, as signal 12 does when a linear pair
  // is remembered and the mono law is Linear.
  SignalSource out;
  if (!memory) return out;
  const GlobalControlMemory& m = *memory;
  if (m.linear_rates && signal == 12) out.override_value = m.linear_rates->rise;
  if (m.linear_rates && signal == 13) out.override_value = m.linear_rates->fall;
  if (m.exponential_rates && signal == 14) out.override_value = m.exponential_rates->rise;
  if (m.exponential_rates && signal == 15) out.override_value = m.exponential_rates->fall;
  if (m.reference_override && signal == 19) out.override_value = *m.reference_override;
  // A Polyphonic record holds no mono controls, so only the overrides found above are reported.
  if (m.mono.glide_law == GlideLaw::Polyphonic) return out;
  auto state = [&](double v) {
    out.state_applies = true;
    out.state_value = v;
  };
  switch (signal) {
    case 7:
      state(m.mono.note_priority);
      break;
    case 8:
      state(m.mono.legato);
      break;
    case 9:
      state(m.mono.legato_velocity);
      break;
    case 10:
      state(m.mono.glide_application);
      break;
    case 11:
      state(std::to_underlying(m.mono.glide_law));
      break;
    case 12:
    case 13:
      // A rate counts as state only under its own law. With Linear 24/36, signal 12 reports 24 and
      // signal 13 reports 36, while 14 and 15 report no state.
      if (m.mono.glide_law == GlideLaw::Linear) state(signal == 12 ? m.mono.rise : m.mono.fall);
      break;
    case 14:
    case 15:
      if (m.mono.glide_law == GlideLaw::Exponential)
        state(signal == 14 ? m.mono.rise : m.mono.fall);
      break;
    default:
      break;
  }
  return out;
}

std::optional<GlobalControlMemory> GlobalControlMemory::merge(
    const std::optional<GlobalControlMemory>& base,
    const std::optional<GlobalControlMemory>& current,
    const std::optional<GlobalControlMemory>& incoming) {
  // Neither side of the change has a memory, so nothing was edited and current stays.
  if (!base && !incoming) return current;
  // With one of the three missing there is nothing to compare field by field, so incoming is taken
  // whole, even when it is empty and thereby clears current.
  if (!base || !incoming || !current) return incoming;
  const GlobalControlMemory& b = *base;
  const GlobalControlMemory& c = *current;
  const GlobalControlMemory& i = *incoming;
  if (same_memory(i, b)) return current;
  GlobalControlMemory out;
  // The reference is a single value, so it is merged whole: current's if incoming kept base's,
  // else incoming's, including an incoming that removed it.
  out.reference_override = same_optional_reference(i.reference_override, b.reference_override)
                               ? c.reference_override
                               : i.reference_override;
  const std::optional<MonoControls> mono =
      merge_mono(stored(b.mono), stored(c.mono), stored(i.mono));
  out.mono = mono ? *mono : kPolyphonicControls;
  out.linear_rates = merge_rates(b.linear_rates, c.linear_rates, i.linear_rates);
  out.exponential_rates =
      merge_rates(b.exponential_rates, c.exponential_rates, i.exponential_rates);
  return out;
}

// Each row gives a fallback, a minimum and a maximum that must match the signal table, or a value
// accepted here could be refused by validate() when the Envelope change is applied.
PatchVoiceSettings PatchVoiceSettings::sanitized(PatchVoiceSettings s) noexcept {
  s.attack_ms = sanitize_control(s.attack_ms, 5.0f, 0.5f, 20000.0f);
  s.decay_ms = sanitize_control(s.decay_ms, 150.0f, 1.0f, 20000.0f);
  s.sustain = sanitize_control(s.sustain, 0.7f, 0.0f, 1.0f);
  s.release_ms = sanitize_control(s.release_ms, 250.0f, 2.0f, 30000.0f);
  s.velocity_amount = sanitize_control(s.velocity_amount, 1.0f, 0.0f, 1.0f);
  s.voice_gain = sanitize_control(s.voice_gain, 0.5f, 0.0f, 4.0f);
  return s;
}

const std::array<PerformanceSignalSpec, PerformanceControls::kSignalCount>&
performance_signals() noexcept {
  return kSignals;
}

// Copies without checking, so a caller that needs valid controls has to call validate() on the
// result.
PerformanceControls PerformanceControls::from_settings(
    const PatchVoiceSettings& envelope, const MonoControls& active, const TuningBlock& tuning,
    const std::optional<GlobalControlMemory>& settings, double default_reference) noexcept {
  PerformanceControls p;
  p.attack = envelope.attack_ms;
  p.decay = envelope.decay_ms;
  p.sustain = envelope.sustain;
  p.release = envelope.release_ms;
  p.velocity_amount = envelope.velocity_amount;
  p.voice_gain = envelope.voice_gain;
  p.active_mono = active;
  p.override_reference = tuning.override_reference;
  p.override_frequency = tuning.override_frequency;
  p.master_transpose = tuning.master_transpose;
  p.master_fine_tune = tuning.master_fine_tune;
  p.default_reference = default_reference;
  if (settings) {
    // The bit is set even if the settings turn out to hold nothing else. A Polyphonic mono record
    // is skipped, which leaves kStoredMono clear.
    p.present = kPatchSettings;
    if (settings->mono.glide_law != GlideLaw::Polyphonic) {
      p.stored_mono = settings->mono;
      p.present |= kStoredMono;
    }
    if (settings->linear_rates) {
      p.linear_rates = *settings->linear_rates;
      p.present |= kLinearRates;
    }
    if (settings->exponential_rates) {
      p.exponential_rates = *settings->exponential_rates;
      p.present |= kExponentialRates;
    }
    if (settings->reference_override) {
      p.stored_reference = *settings->reference_override;
      p.present |= kStoredReference;
    }
  }
  return p;
}

// While polyphonic this returns what would apply if monophony were switched on, so mono signals
// can still be read and edited then.
MonoControls PerformanceControls::effective_mono() const noexcept {
  if (monophonic()) return active_mono;
  if (has(kStoredMono) && stored_mono.glide_law != GlideLaw::Polyphonic) return stored_mono;
  return law_off();
}

// Gathers the remembered values back into the form from_settings takes. Fields are read only when
// their bit is set, so leftovers in the others do not reach is_valid().
GlobalControlMemory PerformanceControls::settings_memory() const noexcept {
  GlobalControlMemory m;
  m.mono = has(kStoredMono) ? stored_mono : law_off();
  if (has(kLinearRates)) m.linear_rates = linear_rates;
  if (has(kExponentialRates)) m.exponential_rates = exponential_rates;
  if (has(kStoredReference)) m.reference_override = stored_reference;
  return m;
}

// The live rates come first because the remembered pair may be older: it is written when the law
// is left, not each time a rate changes under it.
RatePair PerformanceControls::linear_rates_in_force() const noexcept {
  const MonoControls e = effective_mono();
  if (e.glide_law == GlideLaw::Linear) return {e.rise, e.fall};
  if (has(kLinearRates)) return linear_rates;
  return {24.0f, 36.0f};
}

RatePair PerformanceControls::exponential_rates_in_force() const noexcept {
  const MonoControls e = effective_mono();
  if (e.glide_law == GlideLaw::Exponential) return {e.rise, e.fall};
  if (has(kExponentialRates)) return exponential_rates;
  return {80.0f, 120.0f};
}

bool PerformanceControls::validate() const noexcept {
  // Checked separately because signal(19) hides the default whenever an override or a stored
  // reference exists.
  if (!reference_valid(default_reference)) return false;
  if ((present & kPatchSettings) != 0 && !settings_memory().is_valid()) return false;
  // Reading through signal() covers values in force and the remembered or default rates shown for
  // a law that is not active.
  for (std::uint32_t i = 0; i < kSignalCount; ++i) {
    if (!signal_value_ok(i, signal(i))) return false;
  }
  return true;
}

double PerformanceControls::signal(std::uint32_t index) const noexcept {
  const MonoControls e = effective_mono();
  switch (index) {
    case 0:
      return attack;
    case 1:
      return decay;
    case 2:
      return sustain;
    case 3:
      return release;
    case 4:
      return voice_gain;
    case 5:
      return velocity_amount;
    case 6:
      return monophonic() ? 1.0 : 0.0;
    case 7:
      return e.note_priority;
    case 8:
      return e.legato;
    case 9:
      return e.legato_velocity;
    case 10:
      return e.glide_application;
    case 11:
      return std::to_underlying(e.glide_law);
    case 12:
      return linear_rates_in_force().rise;
    case 13:
      return linear_rates_in_force().fall;
    case 14:
      return exponential_rates_in_force().rise;
    case 15:
      return exponential_rates_in_force().fall;
    case 16:
      return master_transpose;
    case 17:
      return master_fine_tune;
    case 18:
      return override_reference ? 1.0 : 0.0;
    case 19:
      // The override hides the stored reference, and that hides the default. set_reference reads
      // this order when an override is switched on.
      if (override_reference) return override_frequency;
      if (has(kStoredReference)) return stored_reference;
      return default_reference;
    default:
      // NaN fails the finite test in signal_value_ok, so an unknown index cannot pass for a real
      // value.
      return std::nan("");
  }
}

bool PerformanceControls::set_signal(std::uint32_t index, double x) noexcept {
  // The index is tested first because it subscripts kSignals. The bounds are compared here in
  // double, ahead of the binary32 comparison in signal_value_ok.
  if (index >= kSignalCount || !std::isfinite(x) || x < kSignals[index].minimum ||
      x > kSignals[index].maximum || !signal_value_ok(index, x)) {
    return false;
  }
  const MonoControls e = effective_mono();
  // Nothing to write, so the answer is whether the present state is valid. The comparison is in
  // double: 0.3 differs from the binary32 it was stored as, and such a repeat takes the ordinary
  // path and stores the same bits again.
  if (signal_in_force(*this, index, e) && signal(index) == x) return validate();
  // Monophony on or off goes through its own road, which validates what it keeps.
  if (index == 6) return apply_mono_controls(x == 0.0 ? kPolyphonicControls : e);

  PerformanceControls copy = *this;
  const float f = static_cast<float>(x);
  if (float* field = plain_signal_field(copy, index)) {
    *field = f;
  } else if (index >= 7 && index <= 10) {
    set_mono_switch(copy, e, index, x);
  } else if (index == 11) {
    set_glide_law(copy, e, x);
  } else if (index >= 12 && index <= 15) {
    set_glide_rate(copy, e, index, f);
  } else if (index == 18 || index == 19) {
    set_reference(copy, index, x);
  } else {
    return false;
  }
  // A value fine on its own can still be refused if the controls as a whole do not validate; the
  // live object is then left as it was.
  if (!copy.validate()) return false;
  *this = copy;
  return true;
}

bool PerformanceControls::apply_mono_controls(const MonoControls& next) noexcept {
  if (next.glide_law == GlideLaw::Exponential) {
    if (!exponential_glide_rates_valid(next.rise, next.fall)) return false;
  } else if (next.glide_law != GlideLaw::Off && next.glide_law != GlideLaw::Polyphonic) {
    if (!linear_glide_rates_valid(next.rise, next.fall)) return false;
  }
  PerformanceControls copy = *this;
  if (next.glide_law == GlideLaw::Polyphonic) {
    if (monophonic()) {
      // The active controls are kept before Polyphonic replaces them, so effective_mono can return
      // them and switching play mode back on restores the same glide and legato.
      copy.stored_mono = active_mono;
      copy.present |= kPatchSettings | kStoredMono;
    }
  } else {
    const MonoControls previous = effective_mono();
    // Leaving a gliding law remembers its rates, as set_glide_law does. Under an unchanged law the
    // new rates simply replace the old ones.
    if (previous.glide_law != next.glide_law) {
      if (previous.glide_law == GlideLaw::Linear) {
        copy.linear_rates = {previous.rise, previous.fall};
        copy.present |= kPatchSettings | kLinearRates;
      } else if (previous.glide_law == GlideLaw::Exponential) {
        copy.exponential_rates = {previous.rise, previous.fall};
        copy.present |= kPatchSettings | kExponentialRates;
      }
    }
  }
  copy.active_mono = next;
  if (!copy.validate()) return false;
  *this = copy;
  return true;
}

// Each kind of change is all or nothing: false means that no member was altered.
bool PerformanceControls::apply_change(const PerformanceChange& change) noexcept {
  return std::visit(
      [this](const auto& c) -> bool {
        using C = std::decay_t<decltype(c)>;
        if constexpr (std::is_same_v<C, PerformanceChange::Replace>) {
          // A replacement may not bring another default reference or change the play mode, and it
          // has to be valid by itself because it is copied in whole.
          if (!c.controls.validate() ||
              !same_bits(c.controls.default_reference, default_reference) ||
              c.controls.monophonic() != monophonic()) {
            return false;
          }
          *this = c.controls;
          return true;
        } else if constexpr (std::is_same_v<C, PerformanceChange::Envelope>) {
          // Envelope values go through sanitized() first, whereas set_signal refuses a value
          // outside its range.
          const PatchVoiceSettings s = PatchVoiceSettings::sanitized(
              {c.attack, c.decay, c.sustain, c.release, c.velocity_amount, c.voice_gain});
          PerformanceControls copy = *this;
          copy.attack = s.attack_ms;
          copy.decay = s.decay_ms;
          copy.sustain = s.sustain;
          copy.release = s.release_ms;
          copy.velocity_amount = s.velocity_amount;
          copy.voice_gain = s.voice_gain;
          if (!copy.validate()) return false;
          *this = copy;
          return true;
        } else if constexpr (std::is_same_v<C, PerformanceChange::Tuning>) {
          PerformanceControls copy = *this;
          // A value that is not finite leaves the present setting alone, and others are clamped: a
          // transpose of 200 becomes 96.
          if (std::isfinite(c.transpose))
            copy.master_transpose = std::clamp(c.transpose, -96.0f, 96.0f);
          if (std::isfinite(c.fine_tune)) {
            copy.master_fine_tune = std::clamp(c.fine_tune, -1200.0f, 1200.0f);
          }
          if (c.overriding_reference) {
            // A reference that is given but not finite neither starts nor ends an override; the
            // present state stays.
            if (std::isfinite(*c.overriding_reference)) {
              copy.override_frequency = std::clamp(*c.overriding_reference, 1.0e-6, 1.0e6);
              copy.override_reference = true;
            }
          } else {
            // No reference given means that the override ends. Its frequency is stored first, as
            // in set_reference, so the reference in use stays the same.
            if (override_reference) {
              copy.stored_reference = override_frequency;
              copy.present |= kPatchSettings | kStoredReference;
            }
            copy.override_reference = false;
          }
          if (!copy.validate()) return false;
          *this = copy;
          return true;
        } else if constexpr (std::is_same_v<C, PerformanceChange::Mono>) {
          // Mono controls are accepted only while monophonic, so this change cannot switch
          // monophony on.
          if (!monophonic()) return false;
          return apply_mono_controls(c.controls);
        } else if constexpr (std::is_same_v<C, PerformanceChange::Signal>) {
          // Play mode cannot be changed through a Signal change; set_signal called directly still
          // accepts it.
          if (c.index == 6) return false;
          return set_signal(c.index, c.value);
        } else {
          return false;
        }
      },
      change.kind);
}

}  // namespace synth
