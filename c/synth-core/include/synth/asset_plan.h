#pragma once
// Asset planning: a patch's wavetable, spectral and sample banks validated and turned into
// their prepared, shared, read-only forms, or, under a resource credit, planned with the
// storage their preparation will take. A bank whose content (identity and bit-identical
// data) equals one of a previous program's is shared instead of prepared again; under a
// credit only when that bank was prepared under the credit's pool. The lists keep the
// patch's bank order, so a bank's position is the asset index a node records.
// [worker]

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <variant>
#include <vector>

#include "dsp/memory/resources.h"
#include "synth/compile_error.h"
#include "synth/modular_patch.h"
#include "synth/prepared_spectrum.h"
#include "synth/wavetable/mips.h"
#include "synth/wavetable/reserved_build.h"

namespace synth {

// A prepared bank: its definition's identity, the prepared data, and the reservation
// that pays for it (none for an unlimited compile), whose pool is its pool tag. A
// wavetable bank is prepared into its band-limited mip levels (most harmonics first), a
// spectral bank into every partial's phasor, phase fraction and step to the next frame.
struct PreparedWavetableBank {
  WavetableBankId id = 0;
  std::vector<MipLevel> levels;
  std::optional<dsp::SynthesisReservation> reservation;
};
struct PreparedSpectralBank {
  SpectralBankId id = 0;
  std::vector<std::vector<PreparedPartial>> frames;
  std::optional<dsp::SynthesisReservation> reservation;
};
class WavetableMixture;
// A bank's moment source: the wavetable mixture the moment phase-source law reads (its
// reconstruction levels, tables and scratch), which holds the reservation paying for it.
struct PreparedMomentSource {
  WavetableBankId bank = 0;
  std::shared_ptr<const WavetableMixture> mixture;
};

template <class T>
using SharedAsset = std::shared_ptr<const T>;

// The pool a prepared item was built under; null when none.
template <class T>
const void* pool_tag(const T& prepared) noexcept {
  return prepared.reservation ? prepared.reservation->pool_identity() : nullptr;
}
const void* pool_tag(const PreparedMomentSource& prepared) noexcept;
inline const void* pool_tag(const PreparedSample& prepared) noexcept {
  return prepared.levels && prepared.levels->reservation
             ? prepared.levels->reservation->pool_identity()
             : nullptr;
}

// What a previous program offers for reuse: the bank definitions it was compiled from
// and its prepared banks, in the same order, one moment source per wavetable bank.
struct AssetReuseSource {
  bool reuse = true;
  std::span<const WavetableBank> wavetable_definitions;
  std::span<const SpectralBank> spectral_definitions;
  std::span<const SampleAsset> sample_definitions;
  std::vector<SharedAsset<PreparedWavetableBank>> wavetables;
  std::vector<SharedAsset<PreparedSpectralBank>> spectra;
  std::vector<SharedAsset<PreparedSample>> samples;
  std::vector<SharedAsset<PreparedMomentSource>> moment_sources;  // null entries: none
};

// The preparations of the bank kinds, each under the reservation that pays for it (none
// in an unlimited compile), and the storage each will take.
template <class T>
using Preparation = std::expected<SharedAsset<T>, CompileError>;
using Lease = std::optional<dsp::SynthesisReservation>;

struct AssetPreparers {
  std::function<Preparation<PreparedWavetableBank>(const WavetableBank&, Lease)> wavetable;
  std::function<Preparation<PreparedSpectralBank>(const SpectralBank&, Lease)> spectral;
  std::function<Preparation<PreparedSample>(const SampleAsset&, Lease)> sample;
  std::function<Preparation<PreparedMomentSource>(const WavetableBank&, Lease)> moment;
  std::function<std::expected<dsp::StorageSize, CompileError>(const WavetableBank&)>
      wavetable_storage;
  std::function<std::expected<dsp::StorageSize, CompileError>(const WavetableBank&)> moment_storage;
  std::function<std::expected<dsp::StorageSize, CompileError>(const SampleAsset&)> sample_storage;

  // Wavetable mip levels, prepared spectra; samples prepared into their levels; a moment
  // source prepared into its wavetable mixture; storage from the wavetable shape, the
  // reconstruction storage plan and the sample level layout.
  static AssetPreparers standard();
};

// Frames x (partials x 48 + 16) bytes in frames + 1 allocations (1 without partials).
std::expected<dsp::StorageSize, CompileError> spectral_bank_storage(const SpectralBank& bank);

// Prepared (or shared) assets: the unlimited plan, and what admission gives back. One
// moment source entry per wavetable bank (null: none); the unlimited plan has none.
struct AdmittedAssets {
  std::vector<SharedAsset<PreparedWavetableBank>> wavetables;
  std::vector<SharedAsset<PreparedSpectralBank>> spectra;
  std::vector<SharedAsset<PreparedSample>> samples;
  std::vector<SharedAsset<PreparedMomentSource>> moment_sources;
  bool reuse = true;
};
using UnlimitedAssets = AdmittedAssets;

// A planned item: a reused prepared object, or the input to prepare with its storage.
template <class Definition, class Prepared>
using PlannedAsset = PlannedEntry<Definition, Prepared>;

struct PlannedMomentSource {
  enum class Form : std::uint8_t { Absent, Ready, Planned };
  Form form = Form::Absent;
  SharedAsset<PreparedMomentSource> ready;
  const WavetableBank* bank = nullptr;  // Planned
  dsp::StorageSize storage;
};

struct LimitedAssets {
  std::vector<PlannedAsset<WavetableBank, PreparedWavetableBank>> wavetables;
  std::vector<PlannedAsset<SpectralBank, PreparedSpectralBank>> spectra;
  std::vector<PlannedAsset<SampleAsset, PreparedSample>> samples;
  std::vector<PlannedMomentSource> moment_sources;
  dsp::StorageSize total;  // everything to be prepared
  bool reuse = true;
};

using PlannedAssets = std::variant<UnlimitedAssets, LimitedAssets>;

std::expected<UnlimitedAssets, CompileError> plan_assets(const ModularPatch& patch,
                                                         const AssetReuseSource* previous,
                                                         const AssetPreparers& preparers);
std::expected<LimitedAssets, CompileError> plan_assets_limited(const ModularPatch& patch,
                                                               const AssetReuseSource* previous,
                                                               const dsp::ResourceCredit& credit,
                                                               const AssetPreparers& preparers);

// Prepares every planned item of a limited plan from its own share of `reservation`,
// which must equal the plan's total ("complete missing-source reservation") and be used
// up at the end ("complete asset plan consumed"). The first failure is returned; what
// was admitted before it is dropped and the rest of the reservation released.
std::expected<AdmittedAssets, CompileError> admit_asset_claims(
    LimitedAssets plan, dsp::SynthesisReservation reservation, const AssetPreparers& preparers);

}  // namespace synth
