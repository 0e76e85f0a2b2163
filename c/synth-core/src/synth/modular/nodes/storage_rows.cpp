/*
 * Computes the storage one graph node needs and the form it is prepared in; it only adds up sizes
 * and allocates nothing for the node. plan_node_storage asks wide_signal_class whether the node
 * runs wide, then preparation_of picks the kind number and the heap blocks of the node's own
 * state. Parameter lanes and modulation arrays are added to the same running total through charge.
 * A shape the node cannot take ends as InvalidShape and a sum past 64 bits as CapacityOverflow, so
 * a caller gets either a complete row or an error.
 */
#include <bit>
#include <cmath>
#include <optional>

#include "synth/event_node_adapters.h"
#include "synth/grain_cloud.h"
#include "synth/node_storage.h"
#include "synth/partial_source_adapters.h"
#include "synth/phase_source_nodes.h"

namespace synth {
namespace {

using dsp::StorageLayoutError;

std::unexpected<CompileError> invalid() {
  return std::unexpected(CompileError::layout(StorageLayoutError::InvalidShape));
}
std::unexpected<CompileError> overflow() {
  return std::unexpected(CompileError::layout(StorageLayoutError::CapacityOverflow));
}

// A reconstructed source's runtime and its return-path state.
constexpr std::uint64_t kReconstructedRuntimeBytes =
    sizeof(SourceRuntime) + sizeof(PlainReturnState);
// The moment source's block, its runtime's return-path state, bound target and alignment
// history, and the scratch a frame renders into.
constexpr std::uint64_t kMomentSourceBytes = sizeof(MomentPhaseSource) + sizeof(PlainReturnState) +
                                             sizeof(BoundsTarget) + sizeof(AlignmentHistory) +
                                             sizeof(MomentSourceState);

// Both ends are included: in_range(64, 1, 64) holds, and a size of 0 fails wherever low is 1.
bool in_range(std::uint64_t value, std::uint64_t low, std::uint64_t high) noexcept {
  return value >= low && value <= high;
}

// Bytes of `count` items of `size` into `bytes`, and one allocation when not empty.
bool charge(dsp::StorageSize& total, std::uint64_t count, std::uint64_t size,
            std::uint64_t* bytes_out = nullptr) noexcept {
  std::uint64_t bytes = 0;
  // The product is checked before total is touched. A failed addition below does leave a wrapped
  // value in total.bytes, so after false the total must be dropped, as plan_node_storage does by
  // returning the error.
  if (__builtin_mul_overflow(count, size, &bytes)) return false;
  if (bytes_out) *bytes_out = bytes;
  if (__builtin_add_overflow(total.bytes, bytes, &total.bytes)) return false;
  // An empty list adds zero bytes and no allocation, so callers can charge optional lanes with a
  // count of 0 instead of branching.
  if (count != 0) ++total.allocations;
  return true;
}

// The kinds whose preparation is only their kind number; nullopt for the others.
std::optional<std::uint8_t> plain_kind(const ExecutableNode& node) noexcept {
  using K = NodeKindCode;
  // The two filter kinds with a binary64 form map to two numbers each, chosen by binary64_filter.
  // The last six kinds share 29, so that number alone does not identify the node; the row's own
  // kind field still does.
  switch (node.kind.code) {
    case K::SyncOscillator:
      return 1;
    case K::MultiWaveOscillator:
      return 2;
    case K::Wavefolder:
      return 3;
    case K::Lfo:
      return 9;
    case K::Envelope:
      return 10;
    case K::Filter:
      return 11;
    case K::StateVariableFilter:
      return node.binary64_filter ? 15 : 12;
    case K::LadderFilter:
      return node.binary64_filter ? 14 : 13;
    case K::FilterBank:
      return 16;
    case K::Noise:
      return 17;
    case K::Slew:
      return 21;
    case K::StepSequencer:
      return 22;
    case K::MusicalClock:
      return 23;
    case K::ContourEnvelope:
      return 30;
    case K::Performance:
    case K::Mixer:
    case K::Vca:
    case K::Math:
    case K::Constant:
    case K::Output:
      return 29;
    default:
      return std::nullopt;
  }
}

// A node that runs through the wide adapter when its signals are wide, else as `narrow`.
void prepare_wide_adapter(NodePreparation& p, const NodeKind& kind, bool wide,
                          std::uint8_t narrow) noexcept {
  if (!wide) {
    p.kind = narrow;
    return;
  }
  // 28 stands for every wide adapted kind, so wide_kind has to carry the real one. Of the kinds
  // sent here only the bank needs a heap block, and only in its wide form.
  p.kind = 28;
  p.wide_kind = kind.code;
  if (kind.code == NodeKindCode::SampleHoldBank) {
    p.heap_blocks = 1;
    p.heap_bytes = sizeof(SampleHoldBankAdapter);
  }
}

// The comb's delay line in 8-byte samples, sized by its lowest tuning (20..1000 Hz) at the
// internal rate. False when the tuning or the rate is out of range.
bool prepare_comb(NodePreparation& p, const NodeKind& kind, float internal_rate) noexcept {
  p.kind = 4;
  const std::int32_t hz = static_cast<std::int16_t>(kind.extra);
  const double rate = static_cast<double>(internal_rate);
  // The finite test also refuses a NaN rate, which must not reach the division and the integer
  // cast below.
  if (hz < 20 || hz > 1000 || !(std::isfinite(rate) && rate >= 8000.0 && rate <= 1536000.0))
    return false;
  // The lowest tuning has the longest period, so it fixes the length. At 48000 Hz and 20 Hz, m is
  // 2400, size is 2404 samples and heap_bytes is 19232; at 1000 Hz it is 48, 52 and 416. Rounding
  // up keeps a fractional period inside the line.
  const double m = std::ceil(rate / hz);
  // The limit keeps 8 * (m + 4) below 2^64, so heap_bytes cannot wrap.
  if (!(m <= 0x1p64) || m > static_cast<double>((std::uint64_t{1} << 61) - 5)) return false;
  p.comb_minimum_hz = static_cast<std::int16_t>(hz);
  p.size = static_cast<std::uint64_t>(m) + 4;
  p.heap_blocks = 1;
  p.heap_bytes = 8 * p.size;
  return true;
}

// The FM operator in either precision with its phase source law; false for a law the
// precision does not take.
bool prepare_fm_operator(NodePreparation& p, const ExecutableNode& node,
                         std::uint8_t law) noexcept {
  // Laws 0 and 1 work in both precisions and law 2 in neither. Law 0 needs no heap; law 1 takes
  // two blocks, the runtime and its return-path state. On false, p is already partly filled and
  // the caller must discard it.
  if (!node.binary64_fm) {
    p.kind = 5;
    if (law == 1) {
      p.heap_blocks = 2;
      p.heap_bytes = kReconstructedRuntimeBytes;
    } else if (law != 0) {
      return false;
    }
  } else {
    p.kind = 6;
    if (law == 2) return false;
    // The source sits in place; the plain sine keeps its phase there too.
    p.heap_blocks = law == 0 ? 0 : 2;
    p.heap_bytes = law == 0 ? 0 : kReconstructedRuntimeBytes;
  }
  p.option = law;
  return true;
}

// The grain cloud of `kind.size` grains over its bound asset.
void prepare_granular(NodePreparation& p, const ExecutableNode& node) noexcept {
  const NodeKind& kind = node.kind;
  p.kind = 35;
  p.index = node.asset_index;
  p.second_count = kind.size;
  p.grains = grain_layout(kind.size);
  // The cloud's own lists: its grains, the window cache's entries and its memo slots.
  dsp::StorageSize heap;
  // The results of charge are ignored here because preparation_of has already held kind.size to
  // 1..64, far too small to overflow. Below 4 grains grain_layout sets no cache sizes, so what the
  // last two lists cost then rests on GrainLayout's defaults.
  charge(heap, kind.size, sizeof(Grain));
  charge(heap, p.grains.entries, sizeof(GrainWindowEntry));
  charge(heap, p.grains.memo_slots, sizeof(GrainMemoSlot));
  p.heap_blocks = heap.allocations;
  p.heap_bytes = heap.bytes;
}

// Plain kinds return early; the switch handles those that need a size check, a bound asset, a
// precision choice or heap. A kind found in neither place keeps the default NodePreparation and is
// not an error.
std::expected<NodePreparation, CompileError> preparation_of(const ExecutableNode& node,
                                                            float internal_rate, bool wide) {
  using K = NodeKindCode;
  const NodeKind& kind = node.kind;
  const std::uint8_t law = static_cast<std::uint8_t>(node.phase_source_law);
  NodePreparation p;
  if (const auto plain = plain_kind(node)) {
    p.kind = *plain;
    return p;
  }
  switch (kind.code) {
    case K::Oscillator:
      p.kind = 0;
      p.variant = kind.size;  // the waveform
      break;
    case K::CombResonator:
      if (!prepare_comb(p, kind, internal_rate)) return invalid();
      break;
    case K::Unison:
      if (!in_range(kind.size, 1, 16)) return invalid();
      p.kind = 36;
      p.index = kind.size;
      break;
    case K::FmOperator:
      if (!prepare_fm_operator(p, node, law)) return invalid();
      break;
    case K::Additive:
      if (!in_range(kind.size, 1, 64)) return invalid();
      p.kind = 7;
      p.index = kind.size;
      p.heap_blocks = 1;  // the partial states
      p.heap_bytes = kind.size * sizeof(PartialState);
      break;
    case K::Wavetable:
      // Law 1 is refused here although the FM operator takes it. Law 0 runs without heap, and the
      // other laws need the five blocks summed in kMomentSourceBytes.
      if (!node.asset_bound || law == 1) return invalid();
      p.kind = 8;
      p.index = node.asset_index;
      p.option = law;
      p.heap_blocks = law == 0 ? 0 : 5;
      p.heap_bytes = law == 0 ? 0 : kMomentSourceBytes;
      break;
    case K::ColoredNoise:
      p.kind = 18;
      p.variant = kind.size;
      break;
    case K::PhysicalNoise:
      p.kind = 18;
      p.variant = 1;
      break;
    case K::SampleHold:
      prepare_wide_adapter(p, kind, wide, 19);
      break;
    case K::SampleHoldBank:
      prepare_wide_adapter(p, kind, wide, 20);
      // Set after the adapter choice, so the bank's size is kept in both the narrow and the wide
      // form.
      p.variant = kind.size;
      break;
    case K::SequentialSwitch:
      prepare_wide_adapter(p, kind, wide, 24);
      break;
    case K::ControlSequencer:
      p.kind = 25;
      p.variant = kind.size;
      break;
    case K::TriggerDelay:
      p.kind = 26;
      p.variant = kind.size;
      break;
    case K::UnitDelay:
      prepare_wide_adapter(p, kind, wide, 27);
      break;
    case K::FunctionGenerator:
      if (!in_range(kind.size, 1, 64)) return invalid();
      p.kind = node.binary64_function ? 32 : 31;
      p.index = kind.size;
      // The segment table's size; the function engine keeps its segments in place.
      p.size = kind.size * (node.binary64_function ? 24u : 12u);
      break;
    case K::SpectralMorph:
      if (!in_range(kind.size, 1, 64) || !node.asset_bound) return invalid();
      p.kind = 33;
      p.index = node.asset_index;
      p.second_count = kind.size;
      p.heap_blocks = 1;  // the partial states
      p.heap_bytes = kind.size * sizeof(PartialState);
      break;
    case K::SamplePlayer:
      if (!node.asset_bound) return invalid();
      p.kind = 34;
      p.index = node.asset_index;
      break;
    case K::Granular:
      if (!in_range(kind.size, 1, 64) || !node.asset_bound) return invalid();
      prepare_granular(p, node);
      break;
    default:
      break;
  }
  return p;
}

}  // namespace

// Splits a fixed budget between cache entries and value slots. For n = 4 the budget is 40 * 256 =
// 10240 bytes; less 128 for entries that leaves 632 slots of 16 bytes, hence 512 memo slots and
// mask 511. Below 4 grains only grain_bytes is set.
GrainLayout grain_layout(std::uint64_t n) noexcept {
  GrainLayout g;
  g.grain_bytes = 152 * n;
  if (n < 4) return g;
  g.entries = n;
  g.entry_bytes = 32 * n;
  g.budget = 40 * std::bit_ceil(64 * n);
  g.value_slots = (g.budget - g.entry_bytes) / 16;
  g.value_slot_bytes = g.value_slots * 16;
  // Rounding down to a power of two makes memo_slots - 1 a mask of ones, so an index can be
  // reduced with a bitwise and; it also keeps the memo no larger than the value slots.
  g.memo_slots = g.value_slots == 0 ? 0 : std::bit_floor(g.value_slots);
  g.memo_mask = g.memo_slots == 0 ? 0 : g.memo_slots - 1;
  return g;
}

std::expected<NodeStorageRow, CompileError> plan_node_storage(const ExecutableNode& node,
                                                              float internal_rate,
                                                              bool binary64_smoothing,
                                                              bool scaled_smoothing) {
  const WideSignalClass wide = wide_signal_class(node);
  // The wide class must be known first, since it decides between a narrow kind number and the wide
  // adapter.
  auto preparation = preparation_of(node, internal_rate, wide.node_wide);
  if (!preparation) return std::unexpected(preparation.error());
  NodeStorageRow row;
  row.preparation = *preparation;
  row.kind = node.kind;
  row.binary64_storage = node.binary64_parameters;
  row.binary64_fm = node.binary64_fm;
  row.wide = wide.node_wide;
  row.law = static_cast<std::uint8_t>(node.phase_source_law);
  const std::uint64_t p = node.kind.parameter_specs().size();
  row.parameter_count = p;

  if (scaled_smoothing) {
    // Scaled smoothing needs both binary64 parameters and binary64 smoothing; asking for it
    // without either is a shape error and does not fall back to a plainer smoother.
    if (!row.binary64_storage || !binary64_smoothing) return invalid();
    row.smoother_kind = 2;
  } else {
    row.smoother_kind = binary64_smoothing ? 1 : 0;
  }
  static constexpr std::uint64_t kSmootherBytes[] = {12, 24, 32};
  // The total starts from the node's own heap, so everything charged below comes on top. Five
  // binary32 parameters with binary32 smoothing add 60 bytes of smoothers, 20 of values and 8 of
  // activity bits: 88 bytes in three allocations.
  dsp::StorageSize total{row.preparation.heap_bytes, row.preparation.heap_blocks};
  row.smoother_count = p;
  if (!charge(total, p, kSmootherBytes[row.smoother_kind], &row.smoother_bytes)) return overflow();
  // Binary64 parameters keep binary32 lanes too, for the binary32 frames a node falls back
  // to; only a top-precision oscillator never reads them.
  const bool keeps_binary32 =
      !row.binary64_storage || (wide.wide_parameters && wide.binary64_oscillator != 1);
  row.binary32_value_count = keeps_binary32 ? p : 0;
  if (!charge(total, row.binary32_value_count, 4, &row.binary32_value_bytes)) return overflow();
  // One bit per parameter, rounded up to whole words: 64 parameters take one word, 65 take two and
  // none take zero.
  row.activity_words = (p + 63) / 64;
  if (!charge(total, row.activity_words, 8, &row.activity_bytes)) return overflow();
  if (!charge(total, row.binary64_storage ? p : 0, 8, &row.binary64_value_bytes)) return overflow();

  const PlannedModulation& binding = node.modulation;
  // One target per sparse entry plus one per expression in each dense run. With no targets the
  // modulation plan stays at its defaults and not even the overlay is charged.
  std::uint64_t targets = binding.sparse.size();
  for (const DenseRun& run : binding.dense)
    if (__builtin_add_overflow(targets, run.expressions.size(), &targets)) return overflow();
  ModulationStoragePlan& m = row.modulation;
  if (targets != 0) {
    m.targets = targets;
    m.native = binding.binary64_mappings;
    m.domain = row.binary64_storage ? 1 : 0;
    const std::uint64_t expressions = binding.expressions.size();
    // Expression results are cached only when there are fewer expressions than targets, which
    // means some are shared. Two expressions over ten targets give a cache of 2; ten over ten give
    // none.
    m.cache_length = expressions < targets ? expressions : 0;
    m.bound_count = targets;
    // The base values live in one precision only: domain 1 charges 8 bytes per target and domain 0
    // charges 4, while the other lane has a count of zero.
    m.binary32_base_count = m.domain == 0 ? targets : 0;
    if (!charge(total, 1, kModulationOverlayBytes)) return overflow();
    if (!charge(total, m.domain == 1 ? targets : 0, 8, &m.binary64_base_bytes)) return overflow();
    if (!charge(total, m.cache_length, m.native ? 16 : 8, &m.cache_bytes)) return overflow();
    if (!charge(total, m.binary32_base_count, 4, &m.binary32_base_bytes)) return overflow();
    if (!charge(total, m.bound_count, 8, &m.bound_bytes)) return overflow();
  }
  row.total = total;
  return row;
}

}  // namespace synth
