/*
 * Builds the runtime state of one node from its preparation record, and refreshes that state's
 * record of which input ports have cables. The preparation's kind picks one of four group
 * builders, and within the group it picks the NodeRuntime alternative with the same index, the
 * index the frame code later switches on. Parameters arrive twice, as binary32 values and as the
 * authored list, and the kinds that keep binary64 precision read the latter. Shared assets and
 * tables come from the construction's program and resources. A missing asset, a short parameter
 * list or an unknown kind stops through invariant_failure instead of giving a default state.
 * Rebinding reads the same port numbers as construction, so the two must change together.
 */
#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include "base/overloaded.h"
#include "synth/node_state.h"
#include "synth/numeric.h"

namespace synth {
namespace {

// Ports from 256 up are not recorded and read as having no cable: a node with 300 inputs gets a
// count of 256, and at(256) is false.
constexpr std::size_t kMaximumBoundInputs = 256;

// Whether each input port has a cable, on the stack: construction allocates only what the
// storage row charges.
struct Bindings {
  std::array<bool, kMaximumBoundInputs> bound{};
  std::size_t count = 0;

  // A port counts as bound once it has at least one connection. Entries past count keep their
  // initial false.
  explicit Bindings(const ExecutableNode& node) noexcept {
    count = std::min(node.inputs.size(), kMaximumBoundInputs);
    for (std::size_t i = 0; i < count; ++i) bound[i] = !node.inputs[i].connections.empty();
  }
  // Borrows this object's array, so the view is good only while the Bindings lives. Both users
  // keep it as a local, so an adapter has to take what it needs during the call.
  InputBindings span() const noexcept { return {bound.data(), count}; }
  // The range test comes first, so a kind may ask for a fixed port on a node with fewer inputs:
  // at(8) with five inputs is false and reads nothing.
  bool at(std::size_t port) const noexcept { return port < count && bound[port]; }
};

// NaN and the infinities become 48000, and finite rates are held between 8000 and 1536000: 4000
// gives 8000 and 44100 stays. The finite test must come first, as std::clamp would pass a NaN
// through.
float oscillator_rate(float n) noexcept {
  return std::isfinite(n) ? std::clamp(n, 8000.0f, 1536000.0f) : 48000.0f;
}

// Also called for its check alone: parameter(p, 5) with the result dropped proves that p[0] to
// p[5] exist before they are indexed directly.
float parameter(std::span<const float> p, std::size_t i) noexcept {
  if (i >= p.size()) invariant_failure("node state construction: parameter index out of range");
  return p[i];
}

// Returns a reference to the list's own entry, so nothing is copied here. The empty test after the
// range test is what lets callers write *sample without checking again.
template <typename List>
const auto& shared_at(const List& list, std::uint64_t index) noexcept {
  if (index >= list.size()) invariant_failure("node state construction: asset index out of range");
  if (!list[index]) invariant_failure("node state construction: an empty prepared asset");
  return list[index];
}

const Program& program_of(const NodeConstruction& c) noexcept {
  if (c.program == nullptr) invariant_failure("node state construction: no program for an asset");
  return *c.program;
}

// Value i of the authored list at its own precision.
double raw_at(const ParameterValueList& raw, std::size_t i) noexcept {
  // The length checked is that of the authored list itself, so a check made on p doesn't stand in
  // for this one.
  if (i >= raw.size()) invariant_failure("node state construction: parameter index out of range");
  if (const auto* wide = std::get_if<std::vector<double>>(&raw.values)) return (*wide)[i];
  // A binary32 list widens exactly, so this gives the stored float's value, not the decimal it was
  // typed as: 0.1 comes back as about 0.1000000015.
  return static_cast<double>(std::get<std::vector<float>>(raw.values)[i]);
}

// The shared tables reconstructed sources read, when the instrument prepared them.
const dsp::SharedBacking<SourcePlan>* reconstruction_tables(const NodeConstruction& c) noexcept {
  // Null covers both no resources at all and resources without these tables. Otherwise the pointer
  // leads into the construction's resources, with no copy made.
  return c.resources != nullptr && c.resources->reconstruction_tables
             ? &*c.resources->reconstruction_tables
             : nullptr;
}

const dsp::SharedBacking<PrefilterKernel>* prefilter_kernels(const NodeConstruction& c) noexcept {
  return c.resources != nullptr && c.resources->prefilter_kernels ? &*c.resources->prefilter_kernels
                                                                  : nullptr;
}

// The compiled moment bank of wavetable bank `index`: its mixture plan, or the code of a
// bank left without reconstruction; none when the instrument holds no entry for it.
std::optional<MomentBankLookup> moment_bank(const NodeConstruction& c, std::uint64_t index) {
  // Three results are kept apart: nullopt for no entry, a lookup holding a plan, and a lookup
  // holding the code that tells why there is none. Folding the last two cases into nullopt would
  // lose that code.
  if (c.resources == nullptr || index >= c.resources->mixtures.size()) return std::nullopt;
  const PreparedMixture& entry = c.resources->mixtures[index];
  if (const auto* plan = std::get_if<dsp::SharedBacking<MixturePlanBlock>>(&entry))
    return MomentBankLookup(*plan);
  if (const auto* none = std::get_if<NoReconstruction>(&entry)) return MomentBankLookup(none->code);
  return std::nullopt;
}

// Oscillators, the comb, the FM operator, the additive and wavetable sources. [worker]
NodeRuntime source_state(const ExecutableNode& node, const NodePreparation& preparation, float n,
                         std::span<const float> p, const ParameterValueList& raw,
                         const NodeConstruction& construction, const Bindings& bindings,
                         float rate) {
  // Each case must name the alternative whose index equals its kind, since evaluation casts the
  // runtime by that index.
  switch (preparation.kind) {
    case 0: {
      // The exact start phase at the top precision, else its binary32 value.
      const double start = node.clock_law == ClockLaw::WideOscillator
                               ? raw_at(raw, 5)
                               : static_cast<double>(parameter(p, 5));
      // Takes n as given, not the clamped rate that most other sources receive.
      return NodeRuntime(std::in_place_index<0>,
                         OscillatorState::make(n, node.kind.size, start, node.clock_law));
    }
    case 1:
      // The source-filter law (one frame late) is the filtered law; without it the direct one.
      return NodeRuntime(std::in_place_index<1>, rate, p, node.source_filter == 0, node.kind.size,
                         bindings.span());
    case 2:
      return NodeRuntime(std::in_place_index<2>, rate,
                         node.source_filter != 0 ? MultiWaveLaw::Accurate : MultiWaveLaw::Compact,
                         p, bindings.at(8));
    // The bare parameter call guards the six direct reads below it. The controls are stored
    // sanitized, so the state never starts from the raw values.
    case 3: {
      WavefolderNode w;
      parameter(p, 5);
      w.controls = WavefolderControls{p[0], p[1], p[2], p[3], p[4], p[5]}.sanitized();
      return NodeRuntime(std::in_place_index<3>, w);
    }
    case 4: {
      const PreparedResources* prepared = construction.resources;
      const std::optional<comb_memory::CombLayout>* layout =
          prepared != nullptr && construction.node_index < prepared->combs.size()
              ? &prepared->combs[construction.node_index]
              : nullptr;
      // The layout is computed again from n and the minimum frequency and compared with the
      // prepared one. A layout made for another sample rate or another minimum therefore stops
      // here, before the comb is built on storage of the wrong shape.
      if (layout == nullptr || !layout->has_value() ||
          !(**layout == comb_memory::layout(n, preparation.comb_minimum_hz)))
        invariant_failure("prepared comb layout");
      return NodeRuntime(std::in_place_index<4>, CombNode::build(**layout, node.kind.size, p));
    }
    case 5:
      return NodeRuntime(std::in_place_index<5>, node.phase_source_law, parameter(p, 5), rate,
                         reconstruction_tables(construction));
    case 6: {
      parameter(p, 5);
      // The choice follows how the list is stored, whereas kind 0 chooses by clock law. The check
      // above covers p[5], and raw_at checks its own list.
      const double start = raw.binary64() ? raw_at(raw, 5) : static_cast<double>(p[5]);
      return NodeRuntime(std::in_place_index<6>, rate, start, preparation.option,
                         reconstruction_tables(construction));
    }
    case 7:
      return NodeRuntime(std::in_place_index<7>, preparation.index, n, p, false, bindings.at(4));
    case 8: {
      const auto& bank = shared_at(program_of(construction).wavetables, preparation.index);
      // The bank lookup is made for the Moment20 law alone; under other laws the adapter receives
      // null, even if the instrument holds a plan.
      const std::optional<MomentBankLookup> lookup =
          node.phase_source_law == PhaseSourceLaw::Moment20
              ? moment_bank(construction, preparation.index)
              : std::nullopt;
      // The last argument points at the local lookup, so it may be read only while the adapter is
      // being constructed.
      return NodeRuntime(std::in_place_index<8>, bank, parameter(p, 5), node.phase_source_law, rate,
                         reconstruction_tables(construction), prefilter_kernels(construction),
                         lookup ? &*lookup : nullptr);
    }
    default:
      invariant_failure("node state construction: preparation kind outside its group");
  }
}

// Modulators, filters and noise. [worker]
NodeRuntime shaping_state(const ExecutableNode& node, const NodePreparation& preparation, float n,
                          std::span<const float> p, std::uint32_t seed, float rate) {
  switch (preparation.kind) {
    case 9:
      return NodeRuntime(
          std::in_place_index<9>, node.kind.size == 1 ? LfoShape::Triangle : LfoShape::Sine,
          node.accurate_lfo_phase ? LfoPhaseLaw::Accurate : LfoPhaseLaw::Compact, p, n);
    case 10:
      return NodeRuntime(std::in_place_index<10>, n, p, node.accurate_adsr);
    case 11:
      // Sizes 0 to 2 map straight to a response and larger ones fall back to 0, so the cast never
      // sees a value above 2: size 3 gives response 0.
      return NodeRuntime(std::in_place_index<11>, rate,
                         static_cast<FilterResponse>(node.kind.size <= 2 ? node.kind.size : 0));
    case 12:
      return NodeRuntime(std::in_place_index<12>, rate);
    case 13:
      return NodeRuntime(
          std::in_place_index<13>, rate,
          node.kind.size == 1 ? filter::LadderMode::Highpass : filter::LadderMode::Lowpass);
    case 14:
      // The rate was clamped in binary32 and is only widened here, so this filter and the binary32
      // ladder above start from the same rate.
      return NodeRuntime(
          std::in_place_index<14>, static_cast<double>(rate),
          node.kind.size == 1 ? filter::LadderMode::Highpass : filter::LadderMode::Lowpass);
    case 15:
      return NodeRuntime(std::in_place_index<15>, static_cast<double>(rate));
    case 16:
      return NodeRuntime(std::in_place_index<16>, rate);
    case 17:
      // Seed 0 is replaced by 1, so nodes seeded 0 and 1 start from the same state.
      return NodeRuntime(std::in_place_index<17>, WhiteNoiseAdapter{seed == 0 ? 1u : seed});
    case 18:
      // The size passed on is at least 1 for PhysicalNoise and exactly 0 for other codes, which
      // keeps the two apart: a PhysicalNoise of size 0 goes in as 1. The seed goes in unchanged,
      // zero included.
      return NodeRuntime(std::in_place_index<18>, rate,
                         node.kind.code == NodeKindCode::PhysicalNoise
                             ? std::max<std::uint8_t>(node.kind.size, 1)
                             : std::uint8_t{0},
                         seed, p);
    default:
      invariant_failure("node state construction: preparation kind outside its group");
  }
}

// Sample-and-hold, sequencing, clocks, delays, utilities and function generators. [worker]
NodeRuntime control_state(const ExecutableNode& node, const NodePreparation& preparation, float n,
                          std::span<const float> p, const ParameterValueList& raw,
                          const Bindings& bindings) {
  switch (preparation.kind) {
    case 19:
      return NodeRuntime(std::in_place_index<19>);
    case 20:
      return NodeRuntime(std::in_place_index<20>, preparation.variant, bindings.span());
    case 21:
      parameter(p, 2);
      return NodeRuntime(std::in_place_index<21>, n,
                         node.kind.size == 1 ? SlewMode::Exponential : SlewMode::Linear,
                         SlewControls{p[0], p[1], p[2]});
    case 22:
      return NodeRuntime(std::in_place_index<22>, n, bindings.span());
    case 23: {
      MusicalClockState clock;
      // The flag is the one thing taken from the node; the rest of the clock starts at its
      // defaults.
      clock.quadrature_used = node.trigonometric_outputs_used;
      return NodeRuntime(std::in_place_index<23>, clock);
    }
    case 24:
      return NodeRuntime(std::in_place_index<24>, node.kind.size, p, bindings.span());
    case 25:
      return NodeRuntime(std::in_place_index<25>, n, preparation.variant, p, bindings.span());
    case 26:
      return NodeRuntime(std::in_place_index<26>, n, preparation.variant, bindings.span());
    case 27:
      return NodeRuntime(std::in_place_index<27>);
    case 28:
      return NodeRuntime(std::in_place_index<28>, node.kind, p, bindings.span());
    case 29:
      return NodeRuntime(std::in_place_index<29>, UtilityNode::create(node.kind, p));
    case 30:
      return NodeRuntime(std::in_place_index<30>, n, p, bindings.at(0));
    case 31:
      return NodeRuntime(std::in_place_index<31>, n, static_cast<std::uint8_t>(preparation.index),
                         node.kind.extra == 1, p, bindings.span());
    case 32: {
      // A binary64 list is viewed in place, without a copy or a size limit here. Other lists take
      // the widening below.
      if (const auto* wide = std::get_if<std::vector<double>>(&raw.values)) {
        return NodeRuntime(std::in_place_index<32>, n, static_cast<std::uint8_t>(preparation.index),
                           node.kind.extra == 1, std::span<const double>(*wide), bindings.span());
      }
      // Widened on the stack: construction allocates only what the row charges.
      std::array<double, kMaximumNodeParameters> widened;
      // Must precede the loop, which would otherwise write past the array. The array is left
      // uninitialized, so the span handed on covers just the p.size() values written: with 3
      // parameters, entries 0 to 2.
      if (p.size() > widened.size()) invariant_failure("node parameters beyond any catalog");
      for (std::size_t i = 0; i < p.size(); ++i) widened[i] = static_cast<double>(p[i]);
      return NodeRuntime(std::in_place_index<32>, n, static_cast<std::uint8_t>(preparation.index),
                         node.kind.extra == 1, std::span<const double>(widened.data(), p.size()),
                         bindings.span());
    }
    default:
      invariant_failure("node state construction: preparation kind outside its group");
  }
}

// The nodes that play a prepared asset, and the unison voice. [worker]
NodeRuntime asset_state(const ExecutableNode& node, const NodePreparation& preparation, float n,
                        std::span<const float> p, std::uint32_t seed,
                        const NodeConstruction& construction, const Bindings& bindings,
                        float rate) {
  switch (preparation.kind) {
    case 33: {
      const auto& bank = shared_at(program_of(construction).spectra, preparation.index);
      // Port 4 is the gate here, as it is for the additive source; rebind_node_inputs sets
      // gate_connected from the same port.
      return NodeRuntime(
          std::in_place_index<33>, preparation.second_count, n, p, false, bindings.at(4), bank,
          node.kind.extra == 1 ? SpectralRenderForm::Complex : SpectralRenderForm::LevelPhase);
    }
    case 34: {
      const auto& sample = shared_at(program_of(construction).samples, preparation.index);
      return NodeRuntime(std::in_place_index<34>,
                         build_sample_player_state(*sample, static_cast<double>(rate)));
    }
    case 35: {
      const auto& sample = shared_at(program_of(construction).samples, preparation.index);
      return NodeRuntime(std::in_place_index<35>,
                         build_granular_state(*sample, static_cast<double>(rate),
                                              preparation.second_count, seed, nullptr));
    }
    case 36: {
      // Waveform codes above 3 fall back to 0. The runtime is built first and then patched,
      // because the used-outputs record is set on the adapter and isn't a constructor argument.
      NodeRuntime runtime(std::in_place_index<36>, n,
                          static_cast<Waveform>(node.kind.extra <= 3 ? node.kind.extra : 0),
                          static_cast<std::size_t>(preparation.index));
      std::get<36>(runtime).oscillator_outputs_used = node.oscillator_outputs_used;
      return runtime;
    }
    default:
      invariant_failure("node state construction: preparation kind outside its group");
  }
}

}  // namespace

NodeRuntime build_node_state(const ExecutableNode& node, const NodePreparation& preparation,
                             float n, std::span<const float> p, const ParameterValueList& raw,
                             std::uint32_t seed, const NodeConstruction& construction) {
  // Lives until the chosen builder returns, which covers the spans that the adapters' constructors
  // receive.
  const Bindings bindings(node);
  // Both n and rate are passed on: rate is finite and in range, while a kind that takes n sees the
  // caller's value untouched.
  const float rate = oscillator_rate(n);
  if (preparation.kind > 36)
    invariant_failure("node state construction: preparation kind above 36");
  // The limits are tested in rising order, so each is the first kind of the next group: 8 goes to
  // the sources, 9 and 18 to shaping, 19 and 32 to control, 33 to the assets. Moving a kind to
  // another group means changing both the limit and the switches.
  if (preparation.kind < 9)
    return source_state(node, preparation, n, p, raw, construction, bindings, rate);
  if (preparation.kind < 19) return shaping_state(node, preparation, n, p, seed, rate);
  if (preparation.kind < 33) return control_state(node, preparation, n, p, raw, bindings);
  return asset_state(node, preparation, n, p, seed, construction, bindings, rate);
}

// The same ports as the construction above reads.
void rebind_node_inputs(NodeRuntime& runtime, const ExecutableNode& node) noexcept {
  // Read afresh from the node's present connections, so a port that lost its last cable turns
  // false as well.
  const Bindings bindings(node);
  // Picks the handler by adapter type and leaves the rest of the state's handling to that adapter.
  // The catch-all at the end accepts other types silently, so a new kind that reads bindings at
  // construction needs its own line here; without one it compiles and keeps its old bindings.
  std::visit(base::Overloaded{
                 [&](SyncAdapter& a) { a.rebind(bindings.span()); },
                 [&](MultiWaveAdapter& a) { a.rebind(bindings.at(8)); },
                 [&](AdditiveAdapter& a) { a.gate_connected = bindings.at(4); },
                 [&](SampleHoldBankAdapter& a) { a.rebind(bindings.span()); },
                 [&](StepSequencerAdapter& a) { a.rebind(bindings.span()); },
                 [&](SwitchAdapter& a) { a.rebind(bindings.span()); },
                 [&](ControlSequenceAdapter& a) { a.rebind(bindings.span()); },
                 [&](TriggerDelayAdapter& a) { a.rebind(bindings.span()); },
                 [&](WideValueNode& a) { a.rebind(bindings.span()); },
                 [&](ContourAdapter& a) { a.gate_connected = bindings.at(0); },
                 [&](FunctionAdapter& a) { a.rebind(bindings.span()); },
                 [&](FunctionAdapter64& a) { a.rebind(bindings.span()); },
                 [&](SpectralAdapter& a) { a.gate_connected = bindings.at(4); },
                 [](auto&) {},
             },
             runtime);
}

}  // namespace synth
