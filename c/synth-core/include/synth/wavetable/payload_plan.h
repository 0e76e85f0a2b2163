#pragma once
// Exact payload counting and reserved construction: every table of a patch's banks is
// counted in bytes and allocations, the total is taken from the pool in one piece, and
// each item is then built under a reservation of exactly its planned size. The builders
// belong to the bank and sample kinds and are handed in.

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "base/invariant.h"
#include "dsp/memory/resources.h"
#include "dsp/periodic/harmonic/certificate.h"
#include "synth/wavetable/reconstruction.h"

namespace synth {

using dsp::StorageSize;

// Each step adds one item's storage to the caller's running total (bytes, then
// allocations, both checked) and leaves the total unchanged on failure. An empty array
// adds no allocation. [any thread]
std::expected<void, LayoutError> count_value_table(StorageSize& total, std::uint64_t n) noexcept;
std::expected<void, LayoutError> count_pair_table(StorageSize& total, std::uint64_t n) noexcept;
std::expected<void, LayoutError> count_cell_table(StorageSize& total, std::uint64_t n) noexcept;
std::expected<void, LayoutError> count_entry_table(StorageSize& total, std::uint64_t n) noexcept;
// n 24-byte entries, each then counted as a pair table of its own length, and m 16-byte
// values.
std::expected<void, LayoutError> count_nested_table(StorageSize& total,
                                                    std::span<const std::uint64_t> entries,
                                                    std::uint64_t m) noexcept;
// A tagged item of which only the variant carrying n 40-byte entries is counted (present
// `entries`); other variants pass through unchanged.
std::expected<void, LayoutError> count_optional_entry_table(
    StorageSize& total, std::optional<std::uint64_t> entries) noexcept;
// n values of 4 bytes (binary32, n below 2^61) or 8 bytes (binary64, n below 2^60), k
// 32-byte cells and a storage block sized by the patch compiler.
enum class TableWidth : std::uint8_t { Binary32 = 0, Binary64 = 1 };
std::expected<void, LayoutError> count_table_with_cells(StorageSize& total, TableWidth width,
                                                        std::uint64_t n, std::uint64_t k,
                                                        StorageSize block) noexcept;
// F frames of one mixture level: 256 F + F x (the enclosure rows of h coefficients).
std::expected<void, LayoutError> count_mixture_frame_items(StorageSize& total, std::uint64_t h,
                                                           std::uint64_t f) noexcept;
// F moment trees over 32 h + 32 cells: 40 F + F x (one tree's bytes).
std::expected<void, LayoutError> count_moment_tree_items(StorageSize& total, std::uint64_t h,
                                                         std::uint64_t f) noexcept;

// The harmonic certificate of every frame of a level, or none when one cannot be made.
// [builder's thread]
std::optional<std::vector<dsp::HarmonicCertificate>> collect_certificates(
    const ReconstructionLevel& level);

// A planned bank or sample: build `definition` under `planned`, or reuse `existing` when
// there is no definition.
template <class Definition, class Prepared>
struct PlannedEntry {
  const Definition* definition = nullptr;
  std::shared_ptr<const Prepared> existing;
  StorageSize planned;
};

// One shared object per entry, in order, each built by `build(definition, reservation)`
// (a shared object, or the kind's error) under a reservation carved from the credit; on the
// first failure the error goes into `error` and the objects built so far are returned for
// the caller to release. A short credit is Layout(InvalidShape) and leaves it unchanged;
// a reservation other than the plan aborts with `what`. [builder's thread]
template <class Definition, class Prepared, class Error, class Build>
std::vector<std::shared_ptr<const Prepared>> build_reserved(
    std::span<const PlannedEntry<Definition, Prepared>> entries, dsp::ResourceCredit& credit,
    Build&& build, const char* what, std::optional<Error>& error) {
  std::vector<std::shared_ptr<const Prepared>> out;
  for (const auto& entry : entries) {
    if (entry.definition == nullptr) {
      out.push_back(entry.existing);
      continue;
    }
    std::optional<dsp::SynthesisReservation> lease =
        credit.take(entry.planned.bytes, entry.planned.allocations);
    if (!lease) {
      error = Error(dsp::ResourceError::of_layout(LayoutError::InvalidShape));
      return out;
    }
    if (!(lease->size() == entry.planned)) base::fail_invariant(what);
    auto built = build(*entry.definition, std::move(*lease));
    if (!built) {
      error = Error(std::move(built.error()));
      return out;
    }
    out.push_back(std::move(*built));
  }
  return out;
}

// Prepared sample levels per description, in order: shared from the earlier program when
// `same(description, admitted)` finds its admitted sample and a levels object carries that
// sample's id (`levels->id == id_of(admitted)`), else `build(description)` (a shared
// object or the kind's error, which ends the loop). [builder's thread]
template <class Levels, class Error, class Description, class Admitted, class Same, class IdOf,
          class Build>
std::expected<std::vector<std::shared_ptr<const Levels>>, Error> reuse_or_build_levels(
    std::span<const Description> descriptions, std::span<const Admitted> admitted,
    std::span<const std::shared_ptr<const Levels>> levels, Same&& same, IdOf&& id_of,
    Build&& build) {
  std::vector<std::shared_ptr<const Levels>> out;
  for (const Description& description : descriptions) {
    std::shared_ptr<const Levels> shared;
    for (const Admitted& sample : admitted) {
      if (!same(description, sample)) continue;
      for (const auto& object : levels) {
        if (object && object->id == id_of(sample)) {
          shared = object;
          break;
        }
      }
      break;
    }
    if (!shared) {
      auto built = build(description);
      if (!built) return std::unexpected(std::move(built.error()));
      shared = std::move(*built);
    }
    out.push_back(std::move(shared));
  }
  return out;
}

// Every definition validated again and built without a reservation; one that does not
// validate aborts ("validated wavetable construction shape"). [builder's thread]
template <class Prepared, class Build>
std::vector<std::shared_ptr<const Prepared>> build_unreserved(
    std::vector<WavetableBank> definitions, Build&& build) {
  std::vector<std::shared_ptr<const Prepared>> out;
  for (const WavetableBank& definition : definitions) {
    if (!WavetableFrames::validate(definition)) {
      base::fail_invariant("validated wavetable construction shape");
    }
    out.push_back(build(definition));
  }
  definitions.clear();
  return out;
}

}  // namespace synth
