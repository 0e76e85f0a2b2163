#pragma once
// The wavetable mixture that oscillators read through the phase-mixture integration: per
// mip level and frame the frame's harmonic Taylor record, a scratch table of harmonic
// ratios shared by them, each frame's value range and moment tree, and a few global
// bounds. Its storage is sized exactly before anything is built, so that the whole
// reconstruction can be reserved in one piece and prepared under that lease.

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "dsp/memory/resources.h"
#include "dsp/periodic/moment_tree/tree.h"
#include "dsp/periodic/taylor/series.h"
#include "synth/wavetable/reconstruction.h"

namespace synth {

// One level of the ladder: its harmonic count and frame count.
struct MixtureLevelPair {
  std::uint64_t harmonics = 0;
  std::uint64_t frames = 0;
};

struct MixtureLevelSize {
  std::uint64_t frames = 0;
  std::uint64_t item_bytes = 0;  // 256 F
  std::uint64_t harmonics = 0;
  std::uint64_t coefficient_bytes = 0;  // 16 h per frame
  friend bool operator==(const MixtureLevelSize&, const MixtureLevelSize&) = default;
};

struct MixtureSizing {
  std::vector<MixtureLevelSize> levels;
  std::uint64_t level_count = 0;
  std::uint64_t level_table_bytes = 0;  // 24 L
  std::uint64_t scratch_harmonics = 0;  // the largest h
  std::uint64_t scratch_bytes = 0;      // 384 per harmonic, reserved apart from `total`
  dsp::StorageSize total;

  // InvalidShape for no levels, F = 0 or h outside 1..2047; CapacityOverflow when a size
  // leaves its range. [any thread]
  static std::expected<MixtureSizing, LayoutError> plan(std::span<const MixtureLevelPair> levels);
};

struct MixtureTreeEntry {
  std::uint64_t frames = 0;
  std::uint64_t cells = 0;  // W = 32 (h + 1)
  dsp::MomentTreeLayout layout;
};

struct MixtureStoragePlan {
  MixtureSizing sizing;
  EnclosureRowsShape ranges;  // L rows of F frame ranges
  std::vector<MixtureTreeEntry> trees;
  std::uint64_t level_count = 0;
  std::uint64_t tree_table_bytes = 0;   // 16 L
  std::uint64_t level_bound_bytes = 0;  // 8 L
  dsp::StorageSize total;

  // [any thread]
  static std::expected<MixtureStoragePlan, LayoutError> plan(
      MixtureSizing sizing, EnclosureRowsShape ranges, std::span<const MixtureLevelPair> levels);
};

// One frame's record: its amplitude bound, its harmonic series and whether it is silent.
struct MixtureFrameItem {
  double amplitude_bound = 0.0;
  dsp::HarmonicSeries series;
  std::uint8_t kind = 0;  // 1 when every harmonic is zero
};

struct MixtureItemTables {
  struct Level {
    std::vector<MixtureFrameItem> items;
    std::uint64_t frames = 0;
    std::uint64_t harmonics = 0;
  };
  std::shared_ptr<const PreparedReconstruction> prepared;
  std::vector<Level> levels;
  std::shared_ptr<const dsp::HarmonicTable> scratch;

  // None when the sizing does not match the bound's levels, the scratch table cannot be
  // built from its lease, an amplitude bound is not a finite number >= 0 or a series
  // fails. [builder's thread]
  static std::optional<MixtureItemTables> build(const MixtureSizing& sizing,
                                                const ReconstructionBound& bound,
                                                std::optional<dsp::SynthesisReservation> scratch);
};

class WavetableMixture {
 public:
  // Builds under the two leases (either may be absent: unaccounted construction); each
  // must match its planned size exactly. [builder's thread]
  static std::expected<std::shared_ptr<const WavetableMixture>, MixturePreparationKind> build(
      const ReconstructionBound& bound, MixtureStoragePlan plan,
      std::optional<dsp::SynthesisReservation> scratch,
      std::optional<dsp::SynthesisReservation> rest);

  // Plans from the bound's levels and builds without leases. [builder's thread]
  static std::expected<std::shared_ptr<const WavetableMixture>, MixturePreparationKind> prepare(
      const ReconstructionBound& bound);

  const MixtureItemTables& items() const noexcept { return *items_; }
  const FrameRangeTable& ranges() const noexcept { return ranges_; }
  const std::vector<std::vector<dsp::MomentTree>>& trees() const noexcept { return trees_; }
  const std::vector<double>& level_step_bounds() const noexcept { return level_steps_; }
  std::array<double, 2> item_maxima() const noexcept { return item_maxima_; }
  double pair_bound() const noexcept { return item_maxima_[1]; }
  double frame_step_bound() const noexcept { return frame_step_; }
  double reconstruction_error_bound() const noexcept { return reconstruction_; }
  double quadrature_bound() const noexcept { return cell_bound_; }
  const std::optional<dsp::SynthesisReservation>& lease() const noexcept { return rest_; }

 private:
  std::shared_ptr<const MixtureItemTables> items_;
  FrameRangeTable ranges_;
  std::vector<std::vector<dsp::MomentTree>> trees_;
  std::vector<double> level_steps_;
  std::array<double, 2> item_maxima_{};
  double frame_step_ = 0.0;
  double reconstruction_ = 0.0;
  double cell_bound_ = 0.0;
  std::optional<dsp::SynthesisReservation> rest_;
};

// The whole storage of a wavetable's reconstruction: its levels, the mixture tables and
// the mixture's scratch table.
struct ReconstructionStoragePlan {
  ReconstructionShape shape;
  MixtureStoragePlan mixture;
  dsp::StorageSize total;

  // [any thread]
  static std::expected<ReconstructionStoragePlan, LayoutError> plan(const WavetableBank& bank);
};

// The calling thread's SSE control bits are the default ones (0x1F80: all exceptions
// masked, round to nearest, no flush-to-zero, no denormals-are-zero), which certified
// enclosures rely on. [any thread]
bool default_float_environment() noexcept;

using MixturePreparationFailure = std::variant<dsp::ResourceError, std::string>;

// Admits the plan against the lease (exactly its total), carves it among the levels, the
// scratch and the mixture's own tables, and builds. Consumes plan and lease; every lease
// not handed on goes back to its pool on every path. [builder's thread]
std::expected<std::shared_ptr<const WavetableMixture>, MixturePreparationFailure>
prepare_wavetable_mixture(ReconstructionStoragePlan plan, dsp::SynthesisReservation lease);

}  // namespace synth
