/*
 * Decides for each wavetable, spectral and sample bank of a patch whether the previous program's
 * prepared object can be shared or a new one must be built. Without a pool, plan_assets()
 * validates, shares and builds in one pass. With a pool the work is split: plan_assets_limited()
 * only records what is missing and adds up its storage, and admit_asset_claims() then builds those
 * entries from a reservation of exactly that total. Results keep the patch's bank order
 * throughout, and a moment source has the same index as its wavetable bank.
 */
#include "synth/asset_plan.h"

#include <bit>

#include "dsp/memory/storage_copy.h"
#include "fft/prepared_fft.h"
#include "synth/asset_claims.h"
#include "synth/modular_host.h"
#include "synth/numeric.h"
#include "synth/spectrum_banks.h"
#include "synth/wavetable/mixture.h"

namespace synth {
namespace {

using dsp::StorageSize;

// Floats are compared by their bits, so equal NaN patterns match while 0.0 and -0.0 differ. A
// shared asset therefore stands for exactly the same input, not merely a numerically equal one.
bool same_sample(const SampleAsset& a, const SampleAsset& b) noexcept {
  if (a.id != b.id || a.source_rate != b.source_rate ||
      std::bit_cast<std::uint32_t>(a.root_frequency) !=
          std::bit_cast<std::uint32_t>(b.root_frequency) ||
      a.looped != b.looped || a.balanced_reads != b.balanced_reads || a.channels != b.channels ||
      a.points.size() != b.points.size())
    return false;
  for (std::size_t i = 0; i < a.points.size(); ++i)
    if (std::bit_cast<std::uint32_t>(a.points[i]) != std::bit_cast<std::uint32_t>(b.points[i]))
      return false;
  return true;
}

bool same_definition(const WavetableBank& a, const WavetableBank& b) {
  return identical_definitions(a, b);
}
bool same_definition(const SpectralBank& a, const SpectralBank& b) {
  return identical_definitions(a, b);
}
bool same_definition(const SampleAsset& a, const SampleAsset& b) {
  return same_sample(a, b);
}

// Bank `bank` of its table prepared under an implicit claim, without a reservation
// (planning without a pool).
template <class Definition, class Prepare>
auto prepare_implicitly(const Definition& definition, std::size_t bank, const Prepare& prepare) {
  return claim_source<dsp::SynthesisReservation>(
      {.explicit_claim = false, .bank = bank}, std::nullopt,
      [&](const SourceClaim&, Lease lease) { return prepare(definition, std::move(lease)); });
}

// Bank `bank` of its table prepared under an explicit claim that consumes `lease`, its
// share of the admitted reservation.
template <class Definition, class Prepare>
auto prepare_explicitly(const Definition& definition, std::size_t bank,
                        dsp::SynthesisReservation lease, const Prepare& prepare) {
  return claim_source<dsp::SynthesisReservation>(
      {.explicit_claim = true, .bank = bank}, std::move(lease),
      [&](const SourceClaim&, Lease claimed) { return prepare(definition, std::move(claimed)); });
}

// The previous program's prepared object for an equal definition, or null; with a pool,
// only one prepared under that pool.
template <class Definition, class Prepared>
SharedAsset<Prepared> reusable(const Definition& definition,
                               std::span<const Definition> definitions,
                               const std::vector<SharedAsset<Prepared>>& prepared,
                               std::optional<const void*> pool, std::size_t* position) {
  for (std::size_t i = 0; i < definitions.size() && i < prepared.size(); ++i) {
    // The first definition with this id settles the search: if its content differs or its prepared
    // object is null, the answer is null and later entries are not tried.
    if (definitions[i].id != definition.id) continue;
    if (!same_definition(definitions[i], definition) || !prepared[i]) return nullptr;
    // An absent pool accepts an object from anywhere. A given pool has to match, since memory held
    // under another pool is not covered by this one's credit.
    if (pool && pool_tag(*prepared[i]) != *pool) return nullptr;
    // Written only on success; the caller uses it to find the moment source stored at the same
    // index.
    if (position != nullptr) *position = i;
    return prepared[i];
  }
  return nullptr;
}

// Runs before planning or building, whose code relies on it: a wavetable that fails to build
// afterwards is treated as a broken invariant, not as a user error.
std::expected<void, CompileError> validate_all(const ModularPatch& patch) {
  if (auto r = validate_banks(patch.wavetable_banks); !r)
    return std::unexpected(CompileError::invalid(r.error()));
  if (auto r = admit_spectral_banks(patch.spectral_banks); !r)
    return std::unexpected(CompileError{CompileError::SpectralBank{r.error()}});
  if (auto r = validate_sample_bank(patch.sample_banks); !r)
    return std::unexpected(CompileError::invalid(r.error()));
  return {};
}

// On overflow the total keeps its old value and a layout error is returned, so a wrapped sum can
// never pass as a small request.
std::expected<void, CompileError> add(StorageSize& total, StorageSize part) {
  auto sum = dsp::add_sizes(total, part);
  if (!sum) return std::unexpected(CompileError::layout(dsp::StorageLayoutError::CapacityOverflow));
  total = *sum;
  return {};
}

// A moment source is needed only if some wavetable node reads this bank under the Moment20 law;
// other banks are not charged for one.
bool uses_moment_source(const ModularPatch& patch, WavetableBankId bank) {
  for (const ModularPatchNode& node : patch.nodes)
    if (node.kind.code == NodeKindCode::Wavetable && node.kind.asset == bank &&
        node.phase_source_law == PhaseSourceLaw::Moment20)
      return true;
  return false;
}

// Where `item` lies in `list`, which holds it: the dense bank index its claim names.
template <class T>
std::size_t position_in(const std::vector<T>& list, const T& item) {
  // Works by address, so the item must be the list's own element; a copy would give a meaningless
  // index. This is why the callers take their banks by reference.
  return static_cast<std::size_t>(&item - list.data());
}

// The patch's wavetable banks prepared without a pool: an equal bank of the previous
// program shared, every other one built without a reservation, in bank order.
std::vector<SharedAsset<PreparedWavetableBank>> unlimited_wavetables(
    const ModularPatch& patch, const AssetReuseSource* source, const AssetPreparers& preparers) {
  std::vector<SharedAsset<PreparedWavetableBank>> out;
  out.reserve(patch.wavetable_banks.size());
  // Points into the patch, in bank order. With three banks of which the second is shared, out
  // becomes null, shared, null, and fresh holds the first and the third.
  std::vector<const WavetableBank*> fresh;
  for (const WavetableBank& bank : patch.wavetable_banks) {
    SharedAsset<PreparedWavetableBank> shared;
    if (source)
      shared =
          reusable(bank, source->wavetable_definitions, source->wavetables, std::nullopt, nullptr);
    if (!shared) fresh.push_back(&bank);
    out.push_back(std::move(shared));
  }
  auto built =
      build_unreserved<PreparedWavetableBank>(std::move(fresh), [&](const WavetableBank& bank) {
        auto prepared =
            prepare_implicitly(bank, position_in(patch.wavetable_banks, bank), preparers.wavetable);
        // Validation has already passed, so a failure here has no error path of its own and stops
        // as an invariant failure.
        if (!prepared || !*prepared) invariant_failure("validated wavetable construction shape");
        return std::move(*prepared);
      });
  auto next = built.begin();
  // Fills the null places in the order in which they were collected: the first built bank goes to
  // the first gap, the next to the second. The two loops must agree on what counts as missing, or
  // banks would land in the wrong places.
  for (SharedAsset<PreparedWavetableBank>& bank : out)
    if (!bank) bank = std::move(*next++);
  return out;
}

}  // namespace

// Null for a source without a mixture or without a lease, so one built outside a pool does not
// match the identity of a real pool.
const void* pool_tag(const PreparedMomentSource& prepared) noexcept {
  return prepared.mixture && prepared.mixture->lease() ? prepared.mixture->lease()->pool_identity()
                                                       : nullptr;
}

// Bytes are frames * (48 * partials + 16), and there is one allocation per frame plus one. Four
// frames of 100 partials need 4 * 4816 = 19264 bytes in 5 allocations. Each product and sum is
// checked, so a huge bank reports an overflow and not a small size.
std::expected<StorageSize, CompileError> spectral_bank_storage(const SpectralBank& bank) {
  if (auto r = validate_spectral_frames(bank); !r)
    return std::unexpected(CompileError::layout(dsp::StorageLayoutError::InvalidShape));
  const std::uint64_t frames = bank.frames.size();
  // The first frame's length stands for the whole bank, which is why the frames are validated
  // before this point.
  const std::uint64_t partials = bank.frames.empty() ? 0 : bank.frames.front().size();
  std::uint64_t per_frame = 0;
  std::uint64_t bytes = 0;
  std::uint64_t allocations = 0;
  if (__builtin_mul_overflow(partials, std::uint64_t{48}, &per_frame) ||
      __builtin_add_overflow(per_frame, std::uint64_t{16}, &per_frame) ||
      __builtin_mul_overflow(frames, per_frame, &bytes) ||
      __builtin_add_overflow(frames, std::uint64_t{1}, &allocations))
    return std::unexpected(CompileError::layout(dsp::StorageLayoutError::CapacityOverflow));
  // Without partials there is a single allocation, however many frames the bank has.
  return StorageSize{bytes, partials == 0 ? 1u : allocations};
}

// Fills in the default builders together with the functions that size their storage. Each pair has
// to agree: the limited plan reserves what a storage function reports, and the builder later has
// only that share to work with. A change to what a builder allocates needs the matching change in
// its storage function.
AssetPreparers AssetPreparers::standard() {
  AssetPreparers p;
  p.wavetable = [](const WavetableBank& bank, Lease lease) -> Preparation<PreparedWavetableBank> {
    auto prepared = std::make_shared<PreparedWavetableBank>();
    prepared->id = bank.id;
    // A bank without frames still yields an object, with its id and lease but no levels built.
    if (!bank.frames.empty()) {
      const std::size_t n = bank.frames.front().size();
      const fft::PreparedFft plan(n);
      const auto spectra = SpectralFrames::transform(bank.frames, plan);
      // For frames of 2048 points bit_width is 12, so the argument is 10, one less than log2 of
      // the length.
      prepared->levels = WavetableMips::build(static_cast<std::size_t>(std::bit_width(n) - 2),
                                              spectra, bank.frames.size(), n, plan);
    }
    // The object keeps its lease, so the reserved share stays tied to it for as long as programs
    // share it, and its pool can still be identified when reuse is decided.
    prepared->reservation = std::move(lease);
    return prepared;
  };
  p.spectral = [](const SpectralBank& bank, Lease lease) -> Preparation<PreparedSpectralBank> {
    auto prepared = std::make_shared<PreparedSpectralBank>();
    prepared->id = bank.id;
    const std::size_t partials = bank.frames.empty() ? 0 : bank.frames.front().size();
    prepared->frames = PreparedSpectrum::build(bank.frames, bank.frames.size(), partials);
    prepared->reservation = std::move(lease);
    return prepared;
  };
  p.sample = [](const SampleAsset& asset, Lease lease) -> Preparation<PreparedSample> {
    // No lease means planning without a pool: the levels are built straight from the asset. With a
    // lease the layout is planned first and the build is confined to the reservation.
    if (!lease) {
      auto built = PreparedLevels::build(asset);
      if (!built) return std::unexpected(CompileError::invalid(built.error()));
      return std::make_shared<const PreparedSample>(std::move(*built));
    }
    auto layout = LevelLayout::plan(asset);
    if (!layout) return std::unexpected(CompileError::layout(layout.error()));
    auto built = PreparedLevels::build_reserved(*layout, std::move(*lease));
    if (!built) {
      // A reserved build can fail in two ways. A fault in the patch is reported as invalid input,
      // and only otherwise is the failure passed on as a resource error.
      if (built.error().patch) return std::unexpected(CompileError::invalid(*built.error().patch));
      return std::unexpected(CompileError::of_resource(built.error().reservation));
    }
    return std::make_shared<const PreparedSample>(std::move(*built));
  };
  p.moment = [](const WavetableBank& bank, Lease lease) -> Preparation<PreparedMomentSource> {
    auto prepared = std::make_shared<PreparedMomentSource>();
    prepared->bank = bank.id;
    if (!lease) {
      // Unaccounted: the reconstruction, its bound and the mixture built without leases.
      auto shape = ReconstructionShape::plan(bank);
      if (!shape) return std::unexpected(CompileError::layout(shape.error()));
      const std::optional<ReconstructionBound> bound = ReconstructionBound::compute(
          PreparedReconstruction::build(std::move(*shape), std::nullopt));
      if (!bound) return std::unexpected(CompileError::invalid(harmonic_preparation_message()));
      auto mixture = WavetableMixture::prepare(*bound);
      if (!mixture)
        return std::unexpected(CompileError::invalid(mixture_preparation_message(mixture.error())));
      prepared->mixture = std::move(*mixture);
      return prepared;
    }
    // The same plan that moment_storage reports its total from, so the lease that arrives here was
    // sized for this work.
    auto plan = ReconstructionStoragePlan::plan(bank);
    if (!plan) return std::unexpected(CompileError::layout(plan.error()));
    auto mixture = prepare_wavetable_mixture(std::move(*plan), std::move(*lease));
    if (!mixture) {
      // The error is one of two alternatives: a resource error keeps its type, and the other is a
      // message describing an invalid patch.
      if (const auto* resource = std::get_if<dsp::ResourceError>(&mixture.error()))
        return std::unexpected(CompileError::of_resource(*resource));
      return std::unexpected(CompileError::invalid(std::get<std::string>(mixture.error())));
    }
    prepared->mixture = std::move(*mixture);
    return prepared;
  };
  p.wavetable_storage = [](const WavetableBank& bank) -> std::expected<StorageSize, CompileError> {
    // Only an overflow is reported as a capacity problem; other validation failures become an
    // invalid shape.
    auto shape = WavetableFrames::validate(bank);
    if (!shape)
      return std::unexpected(CompileError::layout(shape.error() == WavetableFramesError::Overflow
                                                      ? dsp::StorageLayoutError::CapacityOverflow
                                                      : dsp::StorageLayoutError::InvalidShape));
    return StorageSize{shape->total_bytes, shape->allocations};
  };
  p.moment_storage = [](const WavetableBank& bank) -> std::expected<StorageSize, CompileError> {
    auto plan = ReconstructionStoragePlan::plan(bank);
    if (!plan) return std::unexpected(CompileError::layout(plan.error()));
    return plan->total;
  };
  p.sample_storage = [](const SampleAsset& asset) -> std::expected<StorageSize, CompileError> {
    // The layout planned here is planned again by the reserved build, so its total is the size
    // that build expects.
    auto layout = LevelLayout::plan(asset);
    if (!layout) return std::unexpected(CompileError::layout(layout.error()));
    return layout->total;
  };
  return p;
}

std::expected<UnlimitedAssets, CompileError> plan_assets(const ModularPatch& patch,
                                                         const AssetReuseSource* previous,
                                                         const AssetPreparers& preparers) {
  if (auto r = validate_all(patch); !r) return std::unexpected(r.error());
  // A previous program counts only when its reuse flag is set; otherwise source is null and
  // everything is built anew.
  const AssetReuseSource* source = previous != nullptr && previous->reuse ? previous : nullptr;
  UnlimitedAssets out;
  out.wavetables = unlimited_wavetables(patch, source, preparers);
  out.spectra.reserve(patch.spectral_banks.size());
  for (const SpectralBank& bank : patch.spectral_banks) {
    SharedAsset<PreparedSpectralBank> shared;
    if (source)
      shared = reusable(bank, source->spectral_definitions, source->spectra, std::nullopt, nullptr);
    if (!shared) {
      // The size of out.spectra is the current bank's index, because each pass appends exactly one
      // entry.
      auto prepared = prepare_implicitly(bank, out.spectra.size(), preparers.spectral);
      if (!prepared) return std::unexpected(prepared.error());
      shared = std::move(*prepared);
    }
    out.spectra.push_back(std::move(shared));
  }
  // With no source the helper gets empty spans for the old definitions and objects, so it finds
  // nothing to share and builds every sample.
  auto samples = reuse_or_build_levels<PreparedSample, CompileError>(
      std::span<const SampleAsset>(patch.sample_banks),
      source ? source->sample_definitions : std::span<const SampleAsset>(),
      source ? std::span<const SharedAsset<PreparedSample>>(source->samples)
             : std::span<const SharedAsset<PreparedSample>>(),
      same_sample, [](const SampleAsset& asset) { return asset.id; },
      [&](const SampleAsset& asset) {
        return prepare_implicitly(asset, position_in(patch.sample_banks, asset), preparers.sample);
      });
  if (!samples) return std::unexpected(samples.error());
  out.samples = std::move(*samples);
  // One empty place per wavetable: no moment source is prepared on this route, but the index
  // relation between the two lists still holds.
  out.moment_sources.resize(out.wavetables.size());
  return out;
}

// Builds nothing. An entry holds either a reused object or a pointer to its definition with the
// storage it needs, and total counts only the latter. The pointers refer into the patch, so the
// patch must stay alive and unchanged until admit_asset_claims() has run.
std::expected<LimitedAssets, CompileError> plan_assets_limited(const ModularPatch& patch,
                                                               const AssetReuseSource* previous,
                                                               const dsp::ResourceCredit& credit,
                                                               const AssetPreparers& preparers) {
  if (auto r = validate_all(patch); !r) return std::unexpected(r.error());
  const AssetReuseSource* source = previous != nullptr && previous->reuse ? previous : nullptr;
  const void* pool = credit.pool_identity();
  LimitedAssets out;
  out.wavetables.reserve(patch.wavetable_banks.size());
  out.moment_sources.reserve(patch.wavetable_banks.size());
  for (const WavetableBank& bank : patch.wavetable_banks) {
    PlannedAsset<WavetableBank, PreparedWavetableBank> item;
    // Meaningful only once item.reused is set; until then the 0 is just a starting value.
    std::size_t position = 0;
    if (source)
      item.reused = reusable(bank, source->wavetable_definitions, source->wavetables,
                             std::optional<const void*>(pool), &position);
    // A reused bank adds nothing to the total, because its memory is already held under the same
    // pool.
    if (!item.reused) {
      auto storage = preparers.wavetable_storage(bank);
      if (!storage) return std::unexpected(storage.error());
      item.definition = &bank;
      item.storage = *storage;
      if (auto r = add(out.total, *storage); !r) return std::unexpected(r.error());
    }
    PlannedMomentSource moment;
    if (uses_moment_source(patch, bank.id)) {
      SharedAsset<PreparedMomentSource> ready;
      // A ready source is taken only when its wavetable was reused as well, which proves the
      // definition is equal and sets position. The test of item.reused also guards source, which
      // may be null, so it has to come first.
      if (item.reused && position < source->moment_sources.size() &&
          source->moment_sources[position] && pool_tag(*source->moment_sources[position]) == pool)
        ready = source->moment_sources[position];
      if (ready) {
        moment.form = PlannedMomentSource::Form::Ready;
        moment.ready = std::move(ready);
      } else {
        // Charged separately from the wavetable: a bank can be reused while its moment source is
        // new, for instance when a node has just switched to Moment20. Then only the moment
        // storage is added.
        auto storage = preparers.moment_storage(bank);
        if (!storage) return std::unexpected(storage.error());
        moment.form = PlannedMomentSource::Form::Planned;
        moment.bank = &bank;
        moment.storage = *storage;
        if (auto r = add(out.total, *storage); !r) return std::unexpected(r.error());
      }
    }
    // Both lists grow by one per bank, even when no moment source is wanted, so that an index
    // means the same bank in each.
    out.wavetables.push_back(std::move(item));
    out.moment_sources.push_back(std::move(moment));
  }
  out.spectra.reserve(patch.spectral_banks.size());
  for (const SpectralBank& bank : patch.spectral_banks) {
    PlannedAsset<SpectralBank, PreparedSpectralBank> item;
    if (source)
      item.reused = reusable(bank, source->spectral_definitions, source->spectra,
                             std::optional<const void*>(pool), nullptr);
    if (!item.reused) {
      auto storage = spectral_bank_storage(bank);
      if (!storage) return std::unexpected(storage.error());
      item.definition = &bank;
      item.storage = *storage;
      if (auto r = add(out.total, *storage); !r) return std::unexpected(r.error());
    }
    out.spectra.push_back(std::move(item));
  }
  out.samples.reserve(patch.sample_banks.size());
  for (const SampleAsset& asset : patch.sample_banks) {
    PlannedAsset<SampleAsset, PreparedSample> item;
    if (source)
      item.reused = reusable(asset, source->sample_definitions, source->samples,
                             std::optional<const void*>(pool), nullptr);
    if (!item.reused) {
      auto storage = preparers.sample_storage(asset);
      if (!storage) return std::unexpected(storage.error());
      item.definition = &asset;
      item.storage = *storage;
      if (auto r = add(out.total, *storage); !r) return std::unexpected(r.error());
    }
    out.samples.push_back(std::move(item));
  }
  return out;
}

namespace {

// A limited plan's entries of one kind built from their shares of the credit, each under
// an explicit claim naming its bank; the first failure is returned.
template <class Definition, class Prepared, class Prepare>
std::expected<std::vector<SharedAsset<Prepared>>, CompileError> admit_all(
    std::span<const PlannedAsset<Definition, Prepared>> entries, dsp::ResourceCredit& credit,
    const Prepare& prepare, const char* what) {
  std::optional<CompileError> error;
  auto built = build_reserved<Definition, Prepared, CompileError>(
      entries, credit,
      [&](const Definition& definition, dsp::SynthesisReservation lease, std::size_t bank) {
        return prepare_explicitly(definition, bank, std::move(lease), prepare);
      },
      what, error);
  // The error is looked at before the list, so a partly filled result never leaves this function.
  if (error) return std::unexpected(std::move(*error));
  return built;
}

// The moment sources as planned entries: a planned one builds its bank, a ready one is
// reused, an absent one stays null.
std::vector<PlannedAsset<WavetableBank, PreparedMomentSource>> moment_entries(
    std::vector<PlannedMomentSource> sources) {
  std::vector<PlannedAsset<WavetableBank, PreparedMomentSource>> out;
  out.reserve(sources.size());
  for (PlannedMomentSource& source : sources) {
    // Only a planned source passes on a definition and a size. The others carry a null definition
    // and zero storage, so they ask nothing of the credit.
    const bool planned = source.form == PlannedMomentSource::Form::Planned;
    out.push_back({.definition = planned ? source.bank : nullptr,
                   .reused = std::move(source.ready),
                   .storage = planned ? source.storage : dsp::StorageSize{}});
  }
  return out;
}

}  // namespace

// Builds the planned entries in the order wavetables, spectra, samples, moment sources, all from
// one credit. The plan and the reservation are taken by value and used up. The first failure
// returns its error, and the objects finished before it are dropped along with the local result.
std::expected<AdmittedAssets, CompileError> admit_asset_claims(
    LimitedAssets plan, dsp::SynthesisReservation reservation, const AssetPreparers& preparers) {
  // The reservation must equal the planned total exactly; a larger one is refused too, as it would
  // leave a remainder at the end.
  if (!(reservation.size() == plan.total)) invariant_failure("complete missing-source reservation");
  dsp::ResourceCredit credit(std::move(reservation));
  AdmittedAssets out;
  auto wavetables = admit_all<WavetableBank, PreparedWavetableBank>(
      plan.wavetables, credit, preparers.wavetable, "complete wavetable payload reservation");
  if (!wavetables) return std::unexpected(wavetables.error());
  out.wavetables = std::move(*wavetables);
  auto spectra = admit_all<SpectralBank, PreparedSpectralBank>(
      plan.spectra, credit, preparers.spectral, "complete spectral payload reservation");
  if (!spectra) return std::unexpected(spectra.error());
  out.spectra = std::move(*spectra);
  auto samples = admit_all<SampleAsset, PreparedSample>(plan.samples, credit, preparers.sample,
                                                        "complete sample payload reservation");
  if (!samples) return std::unexpected(samples.error());
  out.samples = std::move(*samples);
  auto moments = admit_all<WavetableBank, PreparedMomentSource>(
      moment_entries(std::move(plan.moment_sources)), credit, preparers.moment,
      "complete moment source payload reservation");
  if (!moments) return std::unexpected(moments.error());
  out.moment_sources = std::move(*moments);
  // The counterpart of the first check: since the credit started at the total, anything left over
  // means that an entry was counted while planning but did not draw its share.
  if (!(credit.remaining() == StorageSize{})) invariant_failure("complete asset plan consumed");
  out.reuse = plan.reuse;
  return out;
}

}  // namespace synth
