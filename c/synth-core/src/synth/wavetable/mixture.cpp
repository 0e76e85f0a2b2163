/*
 * Sizes and builds a wavetable mixture. The planning functions turn level shapes into byte and
 * allocation counts with overflow checks, and the build functions later compare those counts with
 * the real data. WavetableMixture::build then makes the item tables, frame ranges and moment trees
 * and reduces them to a few error bounds. Data for a level is found by its index in all these
 * tables, so levels must keep one order throughout. prepare works without reservations, while
 * prepare_wavetable_mixture splits one lease into three and passes them down.
 */
#include "synth/wavetable/mixture.h"

#include <immintrin.h>

#include <cmath>

#include "synth/wavetable/harmonic_distance.h"

namespace synth {

namespace {

using dsp::Enclosure;
using dsp::StorageSize;

constexpr std::uint64_t kMost63 = (std::uint64_t{1} << 63) - 1;

// The builtins store the wrapped sum even when they report overflow, so after a false return total
// holds no usable size. Callers here return an error at once.
bool add_size(StorageSize& total, StorageSize item) noexcept {
  return !__builtin_add_overflow(total.bytes, item.bytes, &total.bytes) &&
         !__builtin_add_overflow(total.allocations, item.allocations, &total.allocations);
}

bool mul(std::uint64_t a, std::uint64_t b, std::uint64_t& out) noexcept {
  return !__builtin_mul_overflow(a, b, &out);
}

bool finite_non_negative(double v) noexcept {
  return std::isfinite(v) && v >= 0.0;
}

// The running maximum, a NaN running value giving way to the next value.
void raise(double& running, double v) noexcept {
  // Callers start at 0.0, so an infinite value is kept and makes the finite check at the end of
  // build fail.
  if (running != running || v > running) running = v;
}

}  // namespace

// Counts one table of 24 bytes per level, then for each level one block of 256-byte items and one
// coefficient row per frame at 16 bytes per harmonic. A single level with 4 frames and 3 harmonics
// gives 24 + 1024 + 192 = 1240 bytes in 1 + 1 + 4 = 6 allocations.
std::expected<MixtureSizing, LayoutError> MixtureSizing::plan(
    std::span<const MixtureLevelPair> levels) {
  if (levels.empty()) return std::unexpected(LayoutError::InvalidShape);
  MixtureSizing sizing;
  sizing.level_count = levels.size();
  if (!mul(24, sizing.level_count, sizing.level_table_bytes) ||
      sizing.level_table_bytes > kMost63) {
    return std::unexpected(LayoutError::CapacityOverflow);
  }
  sizing.total = {sizing.level_table_bytes, 1};
  for (const MixtureLevelPair& level : levels) {
    const std::uint64_t f = level.frames, h = level.harmonics;
    if (f == 0) return std::unexpected(LayoutError::InvalidShape);
    // With f at most 2^55 - 1, the product 256 * f below stays under 2^63, which is why it has no
    // overflow check of its own.
    if (f > (std::uint64_t{1} << 55) - 1) return std::unexpected(LayoutError::CapacityOverflow);
    if (h < 1 || h > dsp::kHarmonicLimit) return std::unexpected(LayoutError::InvalidShape);
    std::uint64_t coefficients = 0;
    const MixtureLevelSize entry{f, 256 * f, h, 16 * h};
    if (!mul(f, entry.coefficient_bytes, coefficients) ||
        !add_size(sizing.total, {entry.item_bytes, 1}) ||
        !add_size(sizing.total, {coefficients, f})) {
      return std::unexpected(LayoutError::CapacityOverflow);
    }
    sizing.levels.push_back(entry);
    // One scratch table serves all levels, so it is sized for the largest harmonic count.
    if (h > sizing.scratch_harmonics) sizing.scratch_harmonics = h;
  }
  // The scratch size is kept apart from total, because the scratch table has its own reservation.
  // A caller that wants the full cost must add it, as ReconstructionStoragePlan::plan does.
  const auto scratch = dsp::HarmonicTable::layout(sizing.scratch_harmonics);
  if (!scratch) return std::unexpected(scratch.error());
  sizing.scratch_bytes = scratch->bytes;
  return sizing;
}

// Joins the item sizes, the range rows, the moment trees and 8 bytes per level for level bounds
// into one total. The levels span must be the one that sizing was planned from, in the same order;
// this is not compared here.
std::expected<MixtureStoragePlan, LayoutError> MixtureStoragePlan::plan(
    MixtureSizing sizing, EnclosureRowsShape ranges, std::span<const MixtureLevelPair> levels) {
  MixtureStoragePlan plan;
  plan.level_count = levels.size();
  if (!mul(16, plan.level_count, plan.tree_table_bytes) ||
      !mul(8, plan.level_count, plan.level_bound_bytes)) {
    return std::unexpected(LayoutError::CapacityOverflow);
  }
  StorageSize trees{plan.tree_table_bytes, 1};
  for (const MixtureLevelPair& level : levels) {
    const std::uint64_t f = level.frames, h = level.harmonics;
    std::uint64_t entry_bytes = 0;
    // The limit on h keeps 32 * (h + 1) from wrapping: the largest h let through is 2^59 - 2,
    // which gives 2^64 - 32.
    if (h >= (std::uint64_t{1} << 59) - 1 || !mul(40, f, entry_bytes) || entry_bytes > kMost63) {
      return std::unexpected(LayoutError::CapacityOverflow);
    }
    const std::uint64_t w = 32 * (h + 1);
    const auto layout = dsp::MomentTree::layout(w);
    if (!layout) return std::unexpected(layout.error());
    std::uint64_t tree_bytes = 0;
    // Each frame has its own tree and allocation, while the 40-byte entries of a level share one
    // block.
    if (!mul(f, layout->bytes, tree_bytes) || !add_size(trees, {entry_bytes, 1}) ||
        !add_size(trees, {tree_bytes, f})) {
      return std::unexpected(LayoutError::CapacityOverflow);
    }
    plan.trees.push_back({f, w, *layout});
  }
  plan.total = sizing.total;
  if (!add_size(plan.total, ranges.total) || !add_size(plan.total, trees) ||
      !add_size(plan.total, {plan.level_bound_bytes, 1})) {
    return std::unexpected(LayoutError::CapacityOverflow);
  }
  plan.sizing = std::move(sizing);
  plan.ranges = std::move(ranges);
  return plan;
}

// Builds one item per certificate, with all series sharing a single scratch table. Any mismatch
// with the plan or any failed series gives nullopt, and what was built so far is released. The
// bound must hold a prepared reconstruction and one certificate row per level, as
// ReconstructionBound::compute produces.
std::optional<MixtureItemTables> MixtureItemTables::build(
    const MixtureSizing& sizing, const ReconstructionBound& bound,
    std::optional<dsp::SynthesisReservation> scratch) {
  const auto& levels = bound.prepared->levels();
  // The loop below indexes sizing.levels by level, so its real length is compared as well as the
  // stored count.
  if (sizing.level_count != levels.size() || sizing.levels.size() != levels.size())
    return std::nullopt;
  MixtureItemTables tables;
  tables.scratch =
      dsp::HarmonicTable::build(sizing.scratch_harmonics, sizing.scratch_bytes, std::move(scratch));
  if (!tables.scratch) return std::nullopt;
  for (std::size_t l = 0; l < levels.size(); ++l) {
    const MixtureLevelSize& entry = sizing.levels[l];
    // The scratch table and the storage total were sized from these two numbers, so a level of
    // another shape must not be built with them.
    if (entry.harmonics != levels[l].harmonics || entry.frames != levels[l].frame_count) {
      return std::nullopt;
    }
    Level level;
    level.frames = entry.frames;
    level.harmonics = entry.harmonics;
    for (const dsp::HarmonicCertificate& frame : bound.certificates[l]) {
      if (!finite_non_negative(frame.amplitude_bound)) return std::nullopt;
      std::optional<dsp::HarmonicSeries> series =
          dsp::HarmonicSeries::build(frame.coefficients, tables.scratch, entry.harmonics);
      if (!series) return std::nullopt;
      // The state has to be read before the series is moved into the item on the next line.
      const std::uint8_t kind = series->state() == dsp::SeriesState::Zero ? 1 : 0;
      level.items.push_back(MixtureFrameItem{frame.amplitude_bound, std::move(*series), kind});
    }
    tables.levels.push_back(std::move(level));
  }
  tables.prepared = bound.prepared;
  return tables;
}

// Checks the reservations, builds the three groups of tables, derives the bounds and fills the
// mixture last, so a failure never returns a half-built object. A missing reservation is accepted,
// but one that is given must match its planned size exactly. The returned kind tells which stage
// failed.
std::expected<std::shared_ptr<const WavetableMixture>, MixturePreparationKind>
WavetableMixture::build(const ReconstructionBound& bound, MixtureStoragePlan plan,
                        std::optional<dsp::SynthesisReservation> scratch,
                        std::optional<dsp::SynthesisReservation> rest) {
  using Failure = std::unexpected<MixturePreparationKind>;
  if (rest && !(rest->size() == plan.total))
    return Failure(MixturePreparationKind::TaylorPreparation);
  // A scratch size of zero stands for no allocation, so the matching reservation is then {0, 0}
  // and not {0, 1}.
  const std::uint64_t scratch_bytes = plan.sizing.scratch_bytes;
  if (scratch && !(scratch->size() == StorageSize{scratch_bytes, scratch_bytes != 0 ? 1u : 0u})) {
    return Failure(MixturePreparationKind::TaylorPreparation);
  }
  std::optional<MixtureItemTables> items =
      MixtureItemTables::build(plan.sizing, bound, std::move(scratch));
  if (!items) return Failure(MixturePreparationKind::TaylorPreparation);

  std::optional<FrameRangeTable> ranges =
      FrameRangeTable::build(bound.prepared, std::move(plan.ranges));
  if (!ranges) return Failure(MixturePreparationKind::ReaderPreparation);

  // One group of trees per level, every frame's cells copied into the group's tables.
  const auto& levels = bound.prepared->levels();
  dsp::MomentTreePlan tree_plan;
  tree_plan.groups = plan.trees.size();
  std::vector<dsp::MomentTreeSource> sources;
  // Stopping at the shorter of the two lists keeps both plan.trees[l] and levels[l] in range.
  for (std::size_t l = 0; l < plan.trees.size() && l < levels.size(); ++l) {
    const MixtureTreeEntry& entry = plan.trees[l];
    tree_plan.rows.push_back({entry.frames, 0, l, entry.cells, entry.layout.nodes, 0, entry.cells});
    dsp::MomentTreeSource source;
    // This is the same level index that the row above carries in its third place.
    source.tag = l;
    for (const dsp::PeriodicTable& frame : levels[l].frames) {
      source.tables.emplace_back(frame.cells().begin(), frame.cells().end());
    }
    sources.push_back(std::move(source));
  }
  std::optional<std::vector<std::vector<dsp::MomentTree>>> trees =
      dsp::build_moment_trees(std::move(tree_plan), sources);
  // The copied cells are no longer needed once the trees are built, so they are released before
  // the bounds are computed.
  sources.clear();
  if (!trees) return Failure(MixturePreparationKind::ReaderPreparation);
  if (trees->size() != plan.level_count) return Failure(MixturePreparationKind::TaylorPreparation);

  // The object stays mutable through this pointer while it is filled; callers receive it as a
  // pointer to const.
  auto mixture = std::make_shared<WavetableMixture>();
  // These three are maxima over all levels: the two derivative bounds of any item, and the largest
  // distance between neighbouring frames of one level. A level with a single frame adds nothing to
  // frame_step.
  double first = 0.0, second = 0.0, frame_step = 0.0;
  for (std::size_t l = 0; l < items->levels.size(); ++l) {
    const auto& here = items->levels[l].items;
    for (const MixtureFrameItem& item : here) {
      raise(first, item.series.derivative_bounds()[0]);
      raise(second, item.series.derivative_bounds()[1]);
    }
    for (std::size_t j = 1; j < here.size(); ++j) {
      raise(frame_step,
            harmonic_distance(here[j - 1].series.coefficients(), here[j].series.coefficients()));
    }
    // Largest distance between the same frame at this level and at the next one. The last level
    // has no successor and stores 0.0, so level_steps_ has one entry per level and entry l
    // describes the step from l to l + 1.
    double step = 0.0;
    if (l + 1 < items->levels.size()) {
      const auto& next = items->levels[l + 1].items;
      for (std::size_t j = 0; j < here.size() && j < next.size(); ++j) {
        raise(step,
              harmonic_distance(here[j].series.coefficients(), next[j].series.coefficients()));
      }
    }
    mixture->level_steps_.push_back(step);
  }
  // 493/315, about 1.565, has no exact binary64 value, so the factor is carried as a range.
  const Enclosure u = Enclosure::div({493.0, 493.0}, {315.0, 315.0});
  double cell_bound = 0.0;
  for (const auto& level : bound.certificates) {
    for (const dsp::HarmonicCertificate& c : level) {
      // The bound for one frame is sample_error times the factor plus the two other errors. Errors
      // of 2, 1 and 1 give about 3.13 + 2 = 5.13. Taking the upper end keeps the result a bound
      // after rounding.
      const Enclosure v =
          Enclosure::add(Enclosure::add(Enclosure::mul(Enclosure::point(c.sample_error), u),
                                        Enclosure::point(c.cell_error)),
                         Enclosure::point(c.interpolation_error));
      raise(cell_bound, v.upper);
    }
  }
  // All bounds are tested before any of them is stored, as later error sums would carry an
  // infinity on into their results.
  bool finite = finite_non_negative(first) && finite_non_negative(second) &&
                finite_non_negative(frame_step) && finite_non_negative(bound.error_bound) &&
                finite_non_negative(cell_bound);
  for (const double step : mixture->level_steps_) finite = finite && finite_non_negative(step);
  if (!finite) return Failure(MixturePreparationKind::NonfiniteBounds);

  // The loops above read the items, so they can be moved out only from here on.
  mixture->items_ = std::make_shared<const MixtureItemTables>(std::move(*items));
  mixture->ranges_ = std::move(*ranges);
  mixture->trees_ = std::move(*trees);
  mixture->item_maxima_ = {first, second};
  mixture->frame_step_ = frame_step;
  mixture->reconstruction_ = bound.error_bound;
  mixture->cell_bound_ = cell_bound;
  // Holding the reservation as a member keeps it for as long as the mixture lives.
  mixture->rest_ = std::move(rest);
  return mixture;
}

// Plans and builds from an existing bound. pairs and counts are filled in level order, since the
// later steps match plans to levels by index.
std::expected<std::shared_ptr<const WavetableMixture>, MixturePreparationKind>
WavetableMixture::prepare(const ReconstructionBound& bound) {
  using Failure = std::unexpected<MixturePreparationKind>;
  std::vector<MixtureLevelPair> pairs;
  std::vector<std::uint64_t> counts;
  for (const ReconstructionLevel& level : bound.prepared->levels()) {
    pairs.push_back({level.harmonics, level.frame_count});
    counts.push_back(level.frame_count);
  }
  auto sizing = MixtureSizing::plan(pairs);
  if (!sizing) return Failure(MixturePreparationKind::TaylorPreparation);
  auto rows = EnclosureRowsShape::plan(counts);
  if (!rows) return Failure(MixturePreparationKind::ReaderPreparation);
  auto plan = MixtureStoragePlan::plan(std::move(*sizing), std::move(*rows), pairs);
  if (!plan) return Failure(MixturePreparationKind::TaylorPreparation);
  // With no reservations passed, build skips both size comparisons.
  return build(bound, std::move(*plan), std::nullopt, std::nullopt);
}

// Plans the whole preparation from the bank alone, before any samples are transformed. The total
// is the sum of three parts: mixture, scratch table and reconstruction levels.
std::expected<ReconstructionStoragePlan, LayoutError> ReconstructionStoragePlan::plan(
    const WavetableBank& bank) {
  auto shape = ReconstructionShape::plan(bank);
  if (!shape) return std::unexpected(shape.error());
  std::vector<MixtureLevelPair> pairs;
  for (const MipLevelShape& level : shape->levels)
    pairs.push_back({level.harmonics, level.grid.frames});
  auto sizing = MixtureSizing::plan(pairs);
  if (!sizing) return std::unexpected(sizing.error());
  // Taken out first, because sizing is moved into the mixture plan below.
  const std::uint64_t scratch = sizing->scratch_bytes;
  std::vector<std::uint64_t> counts(shape->levels.size(), bank.frames.size());
  auto rows = EnclosureRowsShape::plan(counts);
  if (!rows) return std::unexpected(rows.error());
  auto mixture = MixtureStoragePlan::plan(std::move(*sizing), std::move(*rows), pairs);
  if (!mixture) return std::unexpected(mixture.error());
  ReconstructionStoragePlan plan;
  plan.total = mixture->total;
  // prepare_wavetable_mixture later splits the lease into these same parts, so a part added here
  // must also be taken there.
  if (!add_size(plan.total, {scratch, scratch != 0 ? 1u : 0u}) ||
      !add_size(plan.total, shape->total)) {
    return std::unexpected(LayoutError::CapacityOverflow);
  }
  plan.shape = std::move(*shape);
  plan.mixture = std::move(*mixture);
  return plan;
}

// Tells whether the SSE control register has its default setting: exceptions masked, rounding to
// nearest, subnormals kept. The six low bits are sticky status flags and are ignored, so 0x1FA0
// (inexact raised) passes while 0x9F80 (flush to zero) fails. The error bounds add the smallest
// subnormal, which would be lost under flush to zero.
bool default_float_environment() noexcept {
  constexpr unsigned kStatusFlags = 0x3F;
  return (_mm_getcsr() & ~kStatusFlags) == 0x1F80;
}

// Turns a plan and a lease of exactly its total size into a mixture. The plan's shape points to
// the bank it was made from, so that bank must still be alive during this call.
std::expected<std::shared_ptr<const WavetableMixture>, MixturePreparationFailure>
prepare_wavetable_mixture(ReconstructionStoragePlan plan, dsp::SynthesisReservation lease) {
  using Failure = std::unexpected<MixturePreparationFailure>;
  const auto layout_failure = [] {
    return Failure(dsp::ResourceError::of_layout(LayoutError::InvalidShape));
  };
  if (!(lease.size() == plan.total)) return layout_failure();
  if (!default_float_environment()) {
    return Failure(mixture_preparation_message(MixturePreparationKind::UnsupportedArithmetic));
  }
  // The lease is split in order: the levels' share, the scratch share, and what remains for the
  // mixture. build compares the remainder with the mixture's own total.
  dsp::ResourceCredit credit(std::move(lease));
  std::optional<dsp::SynthesisReservation> levels =
      credit.take(plan.shape.total.bytes, plan.shape.total.allocations);
  if (!levels) return layout_failure();
  const std::uint64_t scratch_bytes = plan.mixture.sizing.scratch_bytes;
  std::optional<dsp::SynthesisReservation> scratch =
      credit.take(scratch_bytes, scratch_bytes != 0 ? 1 : 0);
  if (!scratch) return layout_failure();

  // The shape is moved away here, so its total had to be read for the split above.
  std::shared_ptr<const PreparedReconstruction> prepared =
      PreparedReconstruction::build(std::move(plan.shape), std::move(levels));
  std::optional<ReconstructionBound> bound = ReconstructionBound::compute(std::move(prepared));
  if (!bound) return Failure(harmonic_preparation_message());
  auto mixture = WavetableMixture::build(*bound, std::move(plan.mixture), std::move(scratch),
                                         std::move(credit.reservation()));
  if (!mixture) return Failure(mixture_preparation_message(mixture.error()));
  return *mixture;
}

}  // namespace synth
