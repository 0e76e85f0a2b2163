// The instrument factory: an InstrumentSpec becomes a boxed Instrument at a normalised
// rate and polyphony, inside the sustain layer.
#include <algorithm>
#include <cmath>
#include <limits>

#include "synth/additive.h"
#include "synth/fm.h"
#include "synth/guitar.h"
#include "synth/guitar_string.h"
#include "synth/instrument.h"
#include "synth/modular_instrument.h"
#include "synth/numeric.h"
#include "synth/piano.h"
#include "synth/pluck.h"
#include "synth/program.h"
#include "synth/sampler.h"
#include "synth/subtractive.h"

namespace synth {
namespace {

// Ceiling for the polyphony a spec may ask for: a request for 200 voices builds 64.
constexpr std::uint64_t kMaximumPolyphony = 64;

// Applies when the spec leaves its polyphony at zero. A guitar string or a monophonic modular
// program is answered before this, in instrument_polyphony.
std::uint64_t default_polyphony(InstrumentKind kind) noexcept {
  switch (kind) {
    case InstrumentKind::Additive:
      return 8;
    case InstrumentKind::Piano:
      return 32;
    default:
      return 16;
  }
}

// The InstrumentSpec's record of the kind, or the model's default record when it holds
// another.
template <class Params>
Params params_of(const InstrumentSpec& spec) {
  // get_if gives null when the variant holds another record, so a spec whose kind and params
  // disagree still builds, with default parameters, instead of throwing as std::get would.
  if (const Params* p = std::get_if<Params>(&spec.params)) return *p;
  return Params{};
}

using Built = std::expected<std::unique_ptr<Instrument>, InstrumentBuildError>;

// The modular host, built without a limit or paid for from the pool.
Built build_modular_host(float rate, std::uint64_t voices, const InstrumentSpec& spec,
                         const dsp::ResourcePool* pool, bool staged) {
  // instrument_polyphony tolerates a spec without a program, but both builds below dereference it,
  // so construction stops here.
  if (!spec.program) invariant_failure("modular instrument spec holds a compiled program");
  std::unique_ptr<Instrument> host;
  if (pool == nullptr) {
    host = ModularInstrument::build(*spec.program, rate, voices);
  } else {
    // staged matters only on this path. A failed build hands its error to the caller unchanged,
    // before any sustain layer is made.
    auto built = ModularInstrument::build_within(*spec.program, rate, voices, *pool, staged);
    if (!built) return std::unexpected(built.error());
    host = std::move(*built);
  }
  // The wrapping is done here because Instrument::build returns this result directly, ahead of its
  // own SustainHold.
  return std::make_unique<SustainHold>(std::move(host));
}

// Expects a rate and voice count already normalised by Instrument::build, which also keeps Modular
// specs away from this switch.
std::unique_ptr<Instrument> build_model(float rate, std::uint64_t voices,
                                        const InstrumentSpec& spec) {
  switch (spec.kind) {
    case InstrumentKind::Subtractive:
      return std::make_unique<SubtractiveModel>(rate, voices, params_of<SubtractiveParams>(spec));
    case InstrumentKind::Additive:
      return std::make_unique<AdditiveModel>(rate, voices, params_of<AdditiveParams>(spec));
    case InstrumentKind::Fm:
      return std::make_unique<FmModel>(rate, voices, params_of<FmParams>(spec));
    case InstrumentKind::Pluck:
      return std::make_unique<PluckInstrument>(rate, voices, params_of<PluckSettings>(spec));
    case InstrumentKind::Guitar:
      return std::make_unique<GuitarInstrument>(rate, voices, params_of<GuitarSettings>(spec));
    case InstrumentKind::Sampler:
      if (!spec.sample) invariant_failure("sampler instrument spec holds its sample data");
      return std::make_unique<SamplerInstrument>(rate, voices, spec.sample,
                                                 params_of<SamplerSettings>(spec));
    case InstrumentKind::Piano:
      return std::make_unique<PianoInstrument>(rate, voices, spec.piano_bank,
                                               params_of<PianoSettings>(spec));
    case InstrumentKind::GuitarString:
      // No voice count is passed: instrument_polyphony fixes this kind at one voice.
      return std::make_unique<GuitarStringModel>(rate, params_of<GuitarStringParams>(spec));
    case InstrumentKind::Modular:
      break;
  }
  // Modular breaks out of the switch to here, as does a kind value with no case, so neither can
  // yield a null instrument.
  invariant_failure("instrument kind outside the factory's table");
}

}  // namespace

// Clamps before rounding; both bounds are whole, so rounding cannot leave the range. For example
// 44099.6 becomes 44100, 1000 becomes 8000, and NaN or infinity becomes 48000.
float instrument_sample_rate(float requested) noexcept {
  if (!std::isfinite(requested)) return 48000.0f;
  return std::round(std::clamp(requested, 8000.0f, 384000.0f));
}

// The one-voice kinds are decided first, so a polyphony requested in their specs is ignored. Only
// then does zero select the kind's default.
std::uint64_t instrument_polyphony(const InstrumentSpec& spec) noexcept {
  if (spec.kind == InstrumentKind::GuitarString) return 1;
  if (spec.kind == InstrumentKind::Modular && spec.program && (**spec.program).document.monophonic())
    return 1;
  if (spec.polyphony == 0) return default_polyphony(spec.kind);
  return std::min(spec.polyphony, kMaximumPolyphony);
}

Built Instrument::build(float sample_rate, const InstrumentSpec& spec,
                        const dsp::ResourcePool* pool, bool staged) {
  // Only the modular host can be paid for from a pool. Other kinds are refused before anything is
  // allocated.
  if (pool != nullptr && spec.kind != InstrumentKind::Modular)
    return std::unexpected(InstrumentBuildError{InstrumentBuildError::Kind::UnsupportedInstrument, {}});
  const float rate = instrument_sample_rate(sample_rate);
  const std::uint64_t voices = instrument_polyphony(spec);
  if (spec.kind == InstrumentKind::Modular) return build_modular_host(rate, voices, spec, pool, staged);
  std::unique_ptr<Instrument> model = build_model(rate, voices, spec);
  // The piano keeps its own key table and pedal.
  if (spec.kind == InstrumentKind::Piano) return model;
  return std::make_unique<SustainHold>(std::move(model));
}

}  // namespace synth
