/*
 * Decides whether a modular patch can go on to compilation, and lifts patches of older schemas to
 * a current one. upgrade_legacy_patch hands back an adjusted copy, while validate_patch only reads
 * the patch and hands back its prepared tuning. Both begin with the binary64 rules, then the
 * binary64 parameter rule, then a scan of a feature table that pairs a schema threshold with a
 * test for the feature that needs it. Checks stop at the first failure, so their order and the
 * order of the rows decide which message a patch with several problems gets.
 */
#include <algorithm>
#include <bit>
#include <cmath>
#include <functional>

#include "synth/mono_voice_state.h"
#include "synth/numeric.h"
#include "synth/patch_validation.h"
#include "synth/shape_limits.h"

namespace synth {
namespace {

using Result = std::expected<void, CompileError>;

Result fail(std::string message) { return std::unexpected(CompileError::invalid(std::move(message))); }

bool any_node(const ModularPatch& patch, const std::function<bool(const ModularPatchNode&)>& f) {
  return std::ranges::any_of(patch.nodes, f);
}
bool any_kind(const ModularPatch& patch, NodeKindCode code) {
  return any_node(patch, [code](const ModularPatchNode& n) { return n.kind.code == code; });
}

// Callers must handle null: cables have not been matched to nodes yet when the schema 7 rule asks.
// The first match wins when ids repeat.
const ModularPatchNode* find_node(const ModularPatch& patch, NodeId id) {
  for (const ModularPatchNode& node : patch.nodes)
    if (node.id == id) return &node;
  return nullptr;
}

// Looks only at which keys are stored, not at their values. The map holds its entries in one
// precision, hence the two lookups.
bool has_partial_envelope_value(const ModularPatchNode& node) {
  auto in_range = [](ParameterKeyCode key) {
    const auto code = static_cast<std::uint8_t>(key);
    return code >= 174 && code <= 184;
  };
  if (const auto* entries = node.parameters.binary32())
    return std::ranges::any_of(*entries, [&](const auto& e) { return in_range(e.key); });
  if (const auto* entries = node.parameters.binary64())
    return std::ranges::any_of(*entries, [&](const auto& e) { return in_range(e.key); });
  return false;
}

// -0.0 == 0.0 is true for floats, so values cannot be compared directly: a transpose of -0.0 has
// the bits 0x80000000, which is not 0, and therefore counts as tuning that schema 4 refuses.
bool tuning_present(const ModularPatch& patch) {
  // Bit patterns: a stored -0.0 is an authored value.
  return patch.tuning_table.has_value() || patch.master.reference_hz.has_value() ||
         std::bit_cast<std::uint32_t>(patch.master.transpose) != 0 ||
         std::bit_cast<std::uint32_t>(patch.master.fine) != 0;
}

// One row of the feature table: a patch whose schema is below threshold must not have the feature
// that present detects. With threshold 25, schema 24 fails on a wavefolder and schema 25 passes.
struct FeatureRule {
  std::uint32_t threshold;
  bool (*present)(const ModularPatch&);
  const char* message;
};

// The feature table from the highest threshold down.
const FeatureRule kFeatureRules[] = {
    {39, [](const ModularPatch& p) { return p.binary64_signals; },
     "schema before 39 cannot contain binary64 graph signal semantics"},
    {38, [](const ModularPatch& p) { return any_node(p, [](const auto& n) { return n.binary64_tuning; }); },
     "schema before 38 cannot contain binary64 oscillator tuning semantics"},
    {37, [](const ModularPatch& p) { return any_node(p, [](const auto& n) { return n.accurate_phase; }); },
     "schema before 37 cannot contain accurate oscillator phase semantics"},
    {36,
     [](const ModularPatch& p) {
       return p.accurate_adsr || any_node(p, [](const auto& n) { return n.accurate_adsr; });
     },
     "schema before 36 cannot contain accurate ADSR envelope semantics"},
    {35, [](const ModularPatch& p) { return any_node(p, [](const auto& n) { return n.accurate_lfo_phase; }); },
     "schema before 35 cannot contain accurate LFO phase semantics"},
    {34, [](const ModularPatch& p) { return p.global_control_memory.has_value(); },
     "schema before 34 cannot contain global control memory"},
    {33,
     [](const ModularPatch& p) {
       // This row must stay ahead of the one for 32, whose test also matches Moment20. In the
       // legacy scan a Moment20 patch of schema 31 therefore gets the message for 33.
       return any_node(p, [](const auto& n) { return n.phase_source_law == PhaseSourceLaw::Moment20; });
     },
     "schema before 33 cannot contain moment-source semantics"},
    {32,
     [](const ModularPatch& p) {
       return any_node(p, [](const auto& n) { return n.phase_source_law != PhaseSourceLaw::LegacyPoint; });
     },
     "schema before 32 cannot contain phase-source reconstruction semantics"},
    {31, [](const ModularPatch& p) { return any_node(p, [](const auto& n) { return n.source_filter_law.has_value(); }); },
     "schema before 31 cannot contain source-filter semantics"},
    {30,
     [](const ModularPatch& p) {
       return std::ranges::any_of(p.sample_banks, [](const SampleAsset& s) { return s.balanced_reads; });
     },
     "schema before 30 cannot contain balanced sample-reduction semantics"},
    {29, [](const ModularPatch& p) { return std::ranges::any_of(p.macros, [](const PatchMacro& m) { return m.id > 7; }); },
     "schema before 29 cannot contain wide macro identities"},
    {28, [](const ModularPatch& p) { return any_node(p, [](const auto& n) { return n.stochastic_origin.has_value(); }); },
     "schema before 28 cannot contain stochastic-origin semantics"},
    {27, [](const ModularPatch& p) { return any_kind(p, NodeKindCode::CombResonator); },
     "schema before 27 cannot contain comb-resonator semantics"},
    {26, [](const ModularPatch& p) { return p.precise_controls; },
     "schema before 26 cannot contain precise-control semantics"},
    {25, [](const ModularPatch& p) { return any_kind(p, NodeKindCode::Wavefolder); },
     "schema before 25 cannot contain wavefolder semantics"},
    {24, [](const ModularPatch& p) { return any_kind(p, NodeKindCode::MultiWaveOscillator); },
     "schema before 24 cannot contain multiwave-oscillator semantics"},
    {23, [](const ModularPatch& p) { return any_kind(p, NodeKindCode::StateVariableFilter); },
     "schema before 23 cannot contain physical-Q multi-response SVF semantics"},
    {22, [](const ModularPatch& p) { return any_kind(p, NodeKindCode::MusicalClock); },
     "schema before 22 cannot contain musical-clock semantics"},
    {21, [](const ModularPatch& p) { return !p.modulation_routes.empty(); },
     "schema before 21 cannot contain parameter modulation routes"},
    {20, [](const ModularPatch& p) { return any_kind(p, NodeKindCode::SyncOscillator); },
     "schema before 20 cannot contain synchronized-oscillator semantics"},
    {19, [](const ModularPatch& p) { return any_kind(p, NodeKindCode::SampleHoldBank); },
     "schema before 19 cannot contain sample/hold-bank semantics"},
    {18, [](const ModularPatch& p) { return any_kind(p, NodeKindCode::TriggerDelay); },
     "schema before 18 cannot contain trigger-delay semantics"},
    {17, [](const ModularPatch& p) { return any_kind(p, NodeKindCode::ControlSequencer); },
     "schema before 17 cannot contain control-sequencer semantics"},
    {16, [](const ModularPatch& p) { return any_kind(p, NodeKindCode::SequentialSwitch); },
     "schema before 16 cannot contain sequential-switch semantics"},
    {15, [](const ModularPatch& p) { return any_kind(p, NodeKindCode::FunctionGenerator); },
     "schema before 15 cannot contain multi-segment functions"},
    {14, [](const ModularPatch& p) { return p.monophonic(); },
     "schema before 14 cannot contain monophonic performance semantics"},
    {13, [](const ModularPatch& p) { return any_kind(p, NodeKindCode::PhysicalNoise); },
     "schema before 13 cannot contain physical-Hz noise semantics"},
    {12, [](const ModularPatch& p) { return any_kind(p, NodeKindCode::ColoredNoise); },
     "schema before 12 cannot contain colored-noise semantics"},
    {11, [](const ModularPatch& p) { return any_kind(p, NodeKindCode::Slew); },
     "schema before 11 cannot contain slew semantics"},
    {10, [](const ModularPatch& p) { return any_kind(p, NodeKindCode::Unison); },
     "schema before 10 cannot contain unison semantics"},
    {9,
     [](const ModularPatch& p) {
       return !p.sample_banks.empty() || any_kind(p, NodeKindCode::SamplePlayer) ||
              any_kind(p, NodeKindCode::Granular);
     },
     "schema before 9 cannot contain sampled-source semantics"},
    {8,
     [](const ModularPatch& p) {
       return !p.spectral_banks.empty() || any_kind(p, NodeKindCode::SpectralMorph);
     },
     "schema before 8 cannot contain spectral morph semantics"},
    {7,
     [](const ModularPatch& p) {
       if (any_kind(p, NodeKindCode::ContourEnvelope)) return true;
       if (any_node(p, has_partial_envelope_value)) return true;
       return std::ranges::any_of(p.cables, [&p](const Cable& c) {
         const ModularPatchNode* to = find_node(p, c.to.node);
         // Ports 0 to 3 of an Additive node are allowed before schema 7, so only port 4 and up
         // count. A cable to a missing node is passed over here; wiring reports it when it looks
         // up the ends.
         return c.to.port >= 4 && to != nullptr && to->kind.code == NodeKindCode::Additive;
       });
     },
     "schema before 7 cannot contain DAHDSR contour semantics"},
    {6, [](const ModularPatch& p) { return any_kind(p, NodeKindCode::Additive); },
     "schema before 6 cannot contain additive source semantics"},
    {5, tuning_present, "schema before 5 cannot contain tuning semantics"},
};

// Every threshold asked for must have a row in the table. Reaching the end means the caller's list
// and the table have drifted apart, which says nothing about the patch, so no CompileError is
// returned.
const FeatureRule& rule_of(std::uint32_t threshold) {
  for (const FeatureRule& rule : kFeatureRules)
    if (rule.threshold == threshold) return rule;
  invariant_failure("schema feature rule");
}

bool both_laws(const ModularPatch& p) { return p.binary64_signals && p.binary64_parameters; }

// The scalar in the law's precision, finite within +/-1000000.
bool mapping_scalar_ok(const MappingValue& v, bool binary64) {
  double x = 0.0;
  // get_if gives null when the variant holds the other type, so a float under the binary64 law is
  // refused even if its value is in range. Widening float to double is exact, which lets both
  // precisions share one limit test.
  if (binary64) {
    const double* d = std::get_if<double>(&v.value);
    if (d == nullptr) return false;
    x = *d;
  } else {
    const float* f = std::get_if<float>(&v.value);
    if (f == nullptr) return false;
    x = *f;
  }
  return std::isfinite(x) && std::fabs(x) <= 1000000.0;
}

double widened(const MappingValue& v) {
  if (const float* f = std::get_if<float>(&v.value)) return *f;
  return std::get<double>(v.value);
}

// One node-numerics row: every node in list order.
struct NumericsRule {
  bool (*flagged)(const ModularPatchNode&);
  // The last schema without the feature, not the first with it: 41 means that schema 42 is the
  // first to accept the flag.
  std::uint32_t last_unsupported_schema;
  const char* too_old;
  // The message for a flagged node with both laws set, or nothing when it passes.
  const char* (*with_laws)(const ModularPatchNode&);
  // The message for the first flagged node without both laws.
  const char* (*without_laws)(const ModularPatchNode&);
};

bool filter_kind(const ModularPatchNode& n) {
  return n.kind.code == NodeKindCode::LadderFilter ||
         n.kind.code == NodeKindCode::StateVariableFilter;
}

// Each row goes through the nodes before the next row starts, so a filter problem on the last node
// is reported ahead of an FM problem on the first. The schema numbers need not be sorted.
const NumericsRule kNumericsRules[] = {
    {[](const ModularPatchNode& n) { return n.binary64_filter; }, 41,
     "patch schema predates binary64 resonant filtering",
     [](const ModularPatchNode& n) -> const char* {
       return filter_kind(n) ? nullptr
                             : "binary64 filter numerics require LadderFilter or StateVariableFilter";
     },
     [](const ModularPatchNode& n) -> const char* {
       // The node kind is tested first, so a flag on an unsuitable node gets the kind message
       // whether or not the laws are set.
       return filter_kind(n) ? "binary64 filter numerics require binary64 graph and parameter laws"
                             : "binary64 filter numerics require LadderFilter or StateVariableFilter";
     }},
    {[](const ModularPatchNode& n) { return n.binary64_function; }, 42,
     "patch schema predates binary64 function generation",
     [](const ModularPatchNode& n) -> const char* {
       return n.kind.code == NodeKindCode::FunctionGenerator
                  ? nullptr
                  : "binary64 function numerics require FunctionGenerator";
     },
     [](const ModularPatchNode& n) -> const char* {
       return n.kind.code == NodeKindCode::FunctionGenerator
                  ? "binary64 function numerics require binary64 graph and parameter laws"
                  : "binary64 function numerics require FunctionGenerator";
     }},
    {[](const ModularPatchNode& n) { return n.binary64_fm; }, 45,
     "patch schema predates binary64 FM operation",
     [](const ModularPatchNode& n) -> const char* {
       return n.kind.code == NodeKindCode::FmOperator ? nullptr
                                                      : "binary64 FM numerics require FmOperator";
     },
     [](const ModularPatchNode& n) -> const char* {
       return n.kind.code == NodeKindCode::FmOperator
                  ? "binary64 FM numerics require binary64 graph and parameter laws"
                  : "binary64 FM numerics require FmOperator";
     }},
    {[](const ModularPatchNode& n) { return n.binary64_oscillator; }, 44,
     "patch schema predates binary64 oscillator precision",
     [](const ModularPatchNode& n) -> const char* {
       if (n.kind.code != NodeKindCode::Oscillator)
         return "binary64 oscillator precision requires an ordinary Oscillator";
       if (!(n.accurate_phase && n.binary64_tuning))
         return "binary64 oscillator precision requires Accurate phase and binary64 tuning";
       return nullptr;
     },
     [](const ModularPatchNode& n) -> const char* {
       if (n.kind.code != NodeKindCode::Oscillator)
         return "binary64 oscillator precision requires an ordinary Oscillator";
       if (n.accurate_phase && n.binary64_tuning)
         return "binary64 oscillator precision requires binary64 graph and parameter laws";
       return "binary64 oscillator precision requires Accurate phase and binary64 tuning";
     }},
};

// Rules A1..A4.
Result check_binary64_rules(const ModularPatch& p) {
  if (p.binary64_targets &&
      !(p.schema_version >= 41 && p.precise_controls && p.binary64_parameters && p.binary64_signals))
    return fail("binary64 targets require schema 41, precise controls, binary64 parameters and signals");
  // Without the flag the target is Binary32, so a binary64 node map is refused just as a binary32
  // map is when the flag is set.
  const ParameterDomain target =
      p.binary64_targets ? ParameterDomain::Binary64 : ParameterDomain::Binary32;
  for (const ModularPatchNode& node : p.nodes)
    if (node.precision() != target)
      return fail("parameter map precision does not match saved target precision");
  if (std::optional<std::string> message = check_binary64_mappings(p)) return fail(*message);
  for (const NumericsRule& rule : kNumericsRules) {
    for (const ModularPatchNode& node : p.nodes) {
      if (!rule.flagged(node)) continue;
      if (p.schema_version <= rule.last_unsupported_schema) return fail(rule.too_old);
      // without_laws must give a message for every flagged node, since fail builds a std::string
      // from the pointer and null would be undefined behaviour. with_laws, in contrast, uses null
      // to say that the node passes.
      if (!both_laws(p)) return fail(rule.without_laws(node));
      if (const char* message = rule.with_laws(node)) return fail(message);
    }
  }
  return {};
}

// Rule A5.
Result check_binary64_parameters(const ModularPatch& p) {
  // Binary64 signals can stand alone, but binary64 parameters need them. So schema 39 can have
  // binary64 signals, while parameters need 40.
  if (!p.binary64_parameters) return {};
  if (p.schema_version < 40) return fail("schema before 40 cannot contain binary64 parameter semantics");
  if (!p.binary64_signals) return fail("binary64 parameter precision requires binary64 graph signals");
  return {};
}

Result unsupported_schema(std::uint32_t schema) {
  return fail("unsupported schema " + std::to_string(schema));
}

std::uint32_t minimum_schema(PhaseSourceLaw law) {
  switch (law) {
    case PhaseSourceLaw::LegacyPoint:
      return 1;
    case PhaseSourceLaw::Reconstructed20:
      return 32;
    case PhaseSourceLaw::Moment20:
      return 33;
  }
  return 1;
}

}  // namespace

// present is already evaluated when this is called, so the loops below skip rows the schema
// satisfies before they call it, which saves a walk over nodes or cables.
Result reject_if_before(std::uint32_t schema, std::uint32_t threshold, bool present,
                        const char* message) {
  if (schema < threshold && present) return fail(message);
  return {};
}

// Gives a message, or nothing when the mappings pass. Values must be stored in the type that
// binary64_mappings names, in both directions: false demands float everywhere, true demands
// double.
std::optional<std::string> check_binary64_mappings(const ModularPatch& p) {
  if (p.binary64_mappings &&
      !(p.schema_version >= 44 && p.binary64_signals && p.binary64_parameters))
    return "binary64 mappings require schema 44, binary64 signals and parameters";
  const bool wide = p.binary64_mappings;
  const char* kMismatch = "mapping scalar precision must match its saved mapping law";
  for (const PatchMacro& macro : p.macros) {
    if (!mapping_scalar_ok(macro.value, wide)) return kMismatch;
    const double v = widened(macro.value);
    // Macro values have a tighter range than other mapping scalars: 1.5 passes the limit of
    // 1000000 but fails here, while a route depth of 1.5 is accepted. Out of range gets the same
    // message as a wrong type.
    if (!(v >= 0.0 && v <= 1.0)) return kMismatch;
    for (const MacroRoute& route : macro.routes)
      if (!mapping_scalar_ok(route.depth, wide)) return kMismatch;
  }
  for (const Cable& cable : p.cables)
    if (!mapping_scalar_ok(cable.scale, wide) || !mapping_scalar_ok(cable.offset, wide))
      return kMismatch;
  for (const ModulationRoute& route : p.modulation_routes)
    if (!mapping_scalar_ok(route.scale, wide) || !mapping_scalar_ok(route.offset, wide))
      return kMismatch;
  return std::nullopt;
}

Result check_legacy_schema_features(const ModularPatch& p) {
  // The highest threshold in the table is 39, so a schema of 39 or more satisfies each row and
  // needs no scan. A new row with a higher threshold would have to move this limit too.
  if (p.schema_version > 38) return {};
  for (const FeatureRule& rule : kFeatureRules) {
    // Schema 20 with a Wavefolder and a Slew node: rows 39 down to 21 apply, so 25 refuses the
    // wavefolder. Row 11 would be skipped, because 20 is high enough for slew.
    if (p.schema_version >= rule.threshold) continue;
    if (Result r = reject_if_before(p.schema_version, rule.threshold, rule.present(p), rule.message);
        !r)
      return r;
  }
  return {};
}

Result check_current_schema_features(const ModularPatch& p) {
  // Thresholds 33 and 34 are absent because the two steps after the loop cover them. Schema 32
  // with a Moment20 node passes row 32 and is stopped by minimum_schema, which gives 33.
  for (std::uint32_t threshold : {39u, 38u, 37u, 36u, 35u, 32u, 31u, 30u, 29u, 28u}) {
    const FeatureRule& rule = rule_of(threshold);
    if (p.schema_version >= rule.threshold) continue;
    if (Result r = reject_if_before(p.schema_version, rule.threshold, rule.present(p), rule.message);
        !r)
      return r;
  }
  for (const ModularPatchNode& node : p.nodes)
    if (p.schema_version < minimum_schema(node.phase_source_law))
      return fail("patch schema predates its phase-source reconstruction law");
  if (p.global_control_memory) {
    if (p.schema_version < 34) return fail("schema before 34 cannot contain global control memory");
    if (!p.global_control_memory->is_valid()) return fail("invalid inactive global control memory");
  }
  return {};
}

Result check_patch_limits(const ModularPatch& p) {
  if (p.schema_version < kFirstCurrentSchema || p.schema_version > kNewestSchema)
    return unsupported_schema(p.schema_version);
  if (p.name.size() > kMaximumPatchNameBytes) return fail("name exceeds 128 bytes");
  if (p.nodes.empty() || p.nodes.size() > kMaximumPatchNodes ||
      p.cables.size() > kMaximumPatchCables)
    return fail("expected 1..=128 nodes and at most 512 cables");
  if (p.macros.size() > kMaximumPatchMacros) return fail("at most 8 macros");
  return {};
}

// Sorts pointers, so the patch keeps its node order. Both branches are stable and give the same
// result: an insertion sort without extra memory for up to 20 nodes, std::stable_sort from 21 on.
void sort_by_node_id(std::vector<const ModularPatchNode*>& nodes) {
  auto less = [](const ModularPatchNode* a, const ModularPatchNode* b) {
    return a->id.value < b->id.value;
  };
  if (nodes.size() > 20) {
    std::stable_sort(nodes.begin(), nodes.end(), less);
    return;
  }
  // Ids 5, 3, 4 become 3, 5, 4 and then 3, 4, 5. less is strict, so nodes with equal ids are not
  // swapped and end up side by side.
  for (std::size_t i = 1; i < nodes.size(); ++i)
    for (std::size_t j = i; j > 0 && less(nodes[j], nodes[j - 1]); --j)
      std::swap(nodes[j], nodes[j - 1]);
}

// Needs its input sorted by id: only neighbours are compared, so the repeated 3 in 3, 5, 3 would
// go unnoticed.
bool has_duplicate_node_ids(std::span<const ModularPatchNode* const> sorted) {
  for (std::size_t i = 1; i < sorted.size(); ++i)
    if (sorted[i]->id == sorted[i - 1]->id) return true;
  return false;
}

ModularPatch clone_patch(const ModularPatch& patch) {
  // A vector or string copy allocates exactly the source's length.
  return ModularPatch(patch);
}

// Schemas 1 to 26 are raised to kFirstCurrentSchema once the features they could not have are
// ruled out; 27 up to the newest come back with their number unchanged. The caller's patch stays
// as it is.
std::expected<ModularPatch, CompileError> upgrade_legacy_patch(const ModularPatch& patch) {
  if (Result r = check_binary64_rules(patch); !r) return std::unexpected(r.error());
  ModularPatch copy = clone_patch(patch);
  if (Result r = check_binary64_parameters(copy); !r) return std::unexpected(r.error());
  // Must come before schema_version is rewritten. Afterwards the copy would claim a schema new
  // enough for features its real one could not hold, and the scan would let them through.
  if (Result r = check_legacy_schema_features(copy); !r) return std::unexpected(r.error());
  const std::uint32_t schema = copy.schema_version;
  if (schema >= 4 && schema <= 26) {
    copy.schema_version = kFirstCurrentSchema;
    return copy;
  }
  if (schema >= 27 && schema <= kNewestSchema) return copy;
  // Past this line the schema is 1, 2 or 3. The lowest row of the feature table is 5, so the
  // limits of these three are tested one by one.
  if (schema == 0 || schema > kNewestSchema) return std::unexpected(unsupported_schema(schema).error());
  if (schema == 1) {
    const bool newer = copy.render_quality != 0 || !copy.wavetable_banks.empty() ||
                       any_kind(copy, NodeKindCode::FmOperator) ||
                       any_kind(copy, NodeKindCode::Wavetable) ||
                       any_kind(copy, NodeKindCode::LadderFilter) ||
                       any_kind(copy, NodeKindCode::FilterBank);
    if (newer)
      return std::unexpected(
          CompileError::invalid("schema 1 cannot contain newer nodes, assets or render quality"));
  }
  // Schema 2 may have FmOperator and Wavetable nodes but no LadderFilter; schema 3 may have the
  // ladder too but no FilterBank.
  if (schema <= 2 && (any_kind(copy, NodeKindCode::LadderFilter) ||
                      any_kind(copy, NodeKindCode::FilterBank)))
    return std::unexpected(
        CompileError::invalid("schema 2 cannot contain newer ladder filters or filter banks"));
  if (any_kind(copy, NodeKindCode::FilterBank))
    return std::unexpected(CompileError::invalid("schema 3 cannot contain schema 4 filter banks"));
  copy.schema_version = kFirstCurrentSchema;
  return copy;
}

// Expects a patch already at a current schema, so a legacy one goes through upgrade_legacy_patch
// first. The sorted node list made for the duplicate test is dropped at the end.
std::expected<PreparedTuning, CompileError> validate_patch(const ModularPatch& p) {
  if (Result r = check_binary64_rules(p); !r) return std::unexpected(r.error());
  if (Result r = check_binary64_parameters(p); !r) return std::unexpected(r.error());
  if (Result r = check_current_schema_features(p); !r) return std::unexpected(r.error());
  if (Result r = check_patch_limits(p); !r) return std::unexpected(r.error());
  // Later stages index the render-quality factor table (1, 2, 4) with this value.
  if (p.render_quality > kHighestRenderQuality)
    return std::unexpected(CompileError::invalid("expected render quality 0..=2"));
  if (auto r = validate_voice_settings(p.voice); !r)
    return std::unexpected(CompileError::invalid(r.error()));
  if (p.monophonic() && !mono_controls_usable(p.mono))
    return std::unexpected(CompileError::invalid("invalid monophonic glide controls"));
  if (auto r = validate_master_controls(p.master); !r)
    return std::unexpected(CompileError::tuning(r.error().message));
  // A patch without a table is prepared as equal temperament, so the caller gets a PreparedTuning
  // in both cases.
  std::expected<PreparedTuning, std::string> tuning =
      PreparedTuning::prepare(p.tuning_table ? *p.tuning_table : TuningSource{EqualTemperament{}});
  if (!tuning) return std::unexpected(CompileError::tuning(std::move(tuning.error())));
  // Runs after check_patch_limits has bounded the node count. Wiring looks nodes up by id with a
  // binary search, so each id must name one node.
  std::vector<const ModularPatchNode*> order;
  order.reserve(p.nodes.size());
  for (const ModularPatchNode& node : p.nodes) order.push_back(&node);
  sort_by_node_id(order);
  if (has_duplicate_node_ids(order))
    return std::unexpected(CompileError::invalid("duplicate node identity"));
  return std::move(*tuning);
}

}  // namespace synth
