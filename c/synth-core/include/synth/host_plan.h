#pragma once
// What the modular host plans before it builds an instrument from a compiled program:
// the initial macro values, the internal rate, and the resource plan of the shared
// prepared node resources (the base blocks, one mixture-plan entry per wavetable bank,
// one grain-window slot per node) with the storage each costs. Nothing is reserved or
// built here. [worker]

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <variant>
#include <vector>

#include "dsp/memory/resources.h"
#include "dsp/memory/shared.h"
#include "synth/asset_plan.h"
#include "synth/compile_error.h"
#include "synth/control_law.h"
#include "synth/generator_return.h"
#include "synth/grain_window_spec.h"
#include "synth/phase_source_nodes.h"
#include "synth/phase_reconstruction/prefilter/prefilter.h"
#include "synth/phase_reconstruction/source/runtime.h"
#include "synth/program.h"

namespace synth {

inline constexpr std::size_t kHostNodeSlots = 128;
inline constexpr std::size_t kHostWavetableSlots = 16;
inline constexpr std::uint64_t kGrainWindowValueBudget = 65536;

// Under binary64 mappings eight binary64 zeros, else eight binary32 zeros; each executable
// macro's value at its slot. A binary64 value under binary32 mappings, or a slot above 7,
// is a broken invariant of the compiler and aborts.
MacroValues initial_macro_values(const Program& program);

// The host rate times 1, 2 or 4 for render quality 0, 1, 2 (a higher one aborts).
float internal_sample_rate(float sample_rate, RenderQuality quality) noexcept;

// --- mixture-plan entries ----------------------------------------------------------------

struct NoReconstruction {
  std::uint8_t code = 0;  // 0: no positive finite rate; 1: non-default floating-point state
  friend bool operator==(const NoReconstruction&, const NoReconstruction&) = default;
};

// A bank's reconstruction mixture plan: its rows at the reconstruction rate and the
// reservation that pays for them; what a moment source reads as its compiled bank.
using MixturePlanBlock = CompiledMomentBank;

struct MixturePlanData {
  SharedAsset<PreparedWavetableBank> bank;
  double reconstruction_rate = 0.0;  // 32 x the internal rate
  std::uint64_t levels = 0;
  dsp::StorageSize data;  // one mixture row per level
  // The bank's prepared moment source, when the program has one: its mixture is bound to
  // the reconstruction rate with one band per mixture level, paid for by `bands`.
  std::shared_ptr<const WavetableMixture> mixture;
  std::uint64_t mixture_levels = 0;
  dsp::StorageSize bands;
};

using MixturePlanEntry = std::variant<std::monostate, NoReconstruction, MixturePlanData>;

// --- grain windows -----------------------------------------------------------------------

// The prepared window: the value table, the reservation that pays for it and its shape.
struct PreparedGrainWindow {
  std::vector<double> values;
  std::optional<dsp::SynthesisReservation> values_reservation;
  GrainWindowSpec spec;
};

struct GrainWindowAlias {
  std::uint64_t node = 0;  // an earlier node position asking for the same window
  friend bool operator==(const GrainWindowAlias&, const GrainWindowAlias&) = default;
};

struct GrainWindowSlotPlan {
  std::uint64_t value_count = 0;
  std::uint64_t bytes = 0;  // 8 per value
  dsp::StorageSize block;   // the shared block's exact layout
  dsp::StorageSize values;  // the table: its bytes and one allocation
  dsp::StorageSize total;
  GrainWindowSpec spec;
  friend bool operator==(const GrainWindowSlotPlan&, const GrainWindowSlotPlan&) = default;
};

using GrainWindowSlot = std::variant<std::monostate, GrainWindowAlias, GrainWindowSlotPlan>;

struct GrainWindowSlots {
  std::array<GrainWindowSlot, kHostNodeSlots> slots{};
  std::uint64_t value_bytes = 0;
  dsp::StorageSize total;
};

// One slot per node position from the window each node asks for (none: not granular, or
// no window asked): equal windows alias the first; the rest share one budget of
// 65,536 values in node order. More than 128 nodes is InvalidShape.
std::expected<GrainWindowSlots, CompileError> plan_grain_windows(
    std::span<const std::optional<GrainWindowSpec>> specs);

// The window planner's answer for a granular node under the macro values, or none.
std::optional<GrainWindowSpec> grain_window_spec(const Program& program, const MacroValues& macros,
                                                 float internal_rate, std::uint64_t node);

// --- the resource plan and the host plan -------------------------------------------------

// The empty block every voice and twin holds while it lives.
struct ResourceToken {};
// The tables reconstructed phase sources share: the interpolation basis, sine table and
// return-path filters (`SourcePlan`), the stored generator-return plan and the moment
// prefilter kernels, each in its own shared block.
using ReconstructionTables = SourcePlan;

// The exact layouts of the base blocks the prepared resources build (each one allocation).
struct BaseBlockLayouts {
  dsp::StorageSize token;
  dsp::StorageSize reconstruction_tables;
  dsp::StorageSize generator_return;
  dsp::StorageSize prefilter_kernels;

  // The blocks `PreparedResources::build` creates.
  static BaseBlockLayouts standard() noexcept;
};

struct ResourcePlan {
  const Program* program = nullptr;
  float internal_rate = 0.0f;
  bool reconstruction_tables = false;  // with the generator-return plan
  bool prefilter_kernels = false;
  std::array<MixturePlanEntry, kHostWavetableSlots> mixtures{};
  GrainWindowSlots windows;
  dsp::StorageSize total;
};

struct HostPlan {
  MacroValues macros;
  ResourcePlan resources;
  dsp::StorageSize total;  // the resources and the host's own voice or staged storage
};

// The plan of `program` at `sample_rate`. `host_storage` is what the host selection
// planned for its voices or staged build. Layout(InvalidShape) for more than 128 nodes or
// 16 wavetable banks; Layout(CapacityOverflow) for a sum beyond 64 bits. The thread's
// floating-point state decides whether banks get reconstruction entries.
std::expected<HostPlan, CompileError> plan_host(
    const Program& program, float sample_rate, dsp::StorageSize host_storage,
    const BaseBlockLayouts& blocks = BaseBlockLayouts::standard());

}  // namespace synth
