#pragma once
// Building what a payload plan counted: every planned bank or sample that is not reused
// is built under a reservation of exactly its planned size, carved from one credit that
// holds the plan's total; wavetable banks can also be built without any limit, and
// prepared sample levels are shared from an earlier program where its sample is the
// same. The builders belong to the bank and sample kinds and are handed in.
// [builder's thread]

#include <cstddef>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "base/invariant.h"
#include "dsp/memory/resources.h"
#include "synth/wavetable/bank.h"

namespace synth {

// A planned bank or sample: build `definition` under a reservation of `storage`, or
// reuse `reused` (already prepared) when there is no definition.
template <class Definition, class Prepared>
struct PlannedEntry {
  const Definition* definition = nullptr;  // null when reused
  std::shared_ptr<const Prepared> reused;
  dsp::StorageSize storage;
};

// The short credit's error in the kind's error type: its of_resource when it has one.
template <class Error>
Error short_credit_error() {
  const dsp::ResourceError e = dsp::ResourceError::of_layout(dsp::StorageLayoutError::InvalidShape);
  if constexpr (requires { Error::of_resource(e); }) {
    return Error::of_resource(e);
  } else {
    return Error(e);
  }
}

// One shared object per entry, in order, each built by `build(definition, reservation,
// position)` (a shared object, or the kind's error) under a reservation carved from the
// credit, `position` being the entry's place in `entries`; on the first failure the error
// goes into `error` and the objects built so far are returned for the caller to release.
// A short credit is Layout(InvalidShape) and leaves it unchanged; a reservation other
// than the plan aborts with `what`.
template <class Definition, class Prepared, class Error, class Build>
std::vector<std::shared_ptr<const Prepared>> build_reserved(
    std::span<const PlannedEntry<Definition, Prepared>> entries, dsp::ResourceCredit& credit,
    Build&& build, const char* what, std::optional<Error>& error) {
  std::vector<std::shared_ptr<const Prepared>> out;
  out.reserve(entries.size());
  for (std::size_t position = 0; position < entries.size(); ++position) {
    const auto& entry = entries[position];
    if (entry.definition == nullptr) {
      out.push_back(entry.reused);
      continue;
    }
    std::optional<dsp::SynthesisReservation> lease =
        credit.take(entry.storage.bytes, entry.storage.allocations);
    if (!lease) {
      error = short_credit_error<Error>();
      return out;
    }
    if (!(lease->size() == entry.storage)) base::fail_invariant(what);
    auto built = build(*entry.definition, std::move(*lease), position);
    if (!built) {
      error = std::move(built.error());
      return out;
    }
    out.push_back(std::move(*built));
  }
  return out;
}

// Prepared sample levels per description, in order: shared from the earlier program when
// `same(description, admitted)` finds its admitted sample and a levels object carries that
// sample's id (`levels->id == id_of(admitted)`), else `build(description)` (a shared
// object or the kind's error, which ends the loop).
template <class Levels, class Error, class Description, class Admitted, class Same, class IdOf,
          class Build>
std::expected<std::vector<std::shared_ptr<const Levels>>, Error> reuse_or_build_levels(
    std::span<const Description> descriptions, std::span<const Admitted> admitted,
    std::span<const std::shared_ptr<const Levels>> levels, Same&& same, IdOf&& id_of,
    Build&& build) {
  std::vector<std::shared_ptr<const Levels>> out;
  out.reserve(descriptions.size());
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

// Every definition validated again and built by `build(definition)` without a
// reservation, in order; one that does not validate aborts ("validated wavetable
// construction shape"). The list is consumed.
template <class Prepared, class Build>
std::vector<std::shared_ptr<const Prepared>> build_unreserved(
    std::vector<const WavetableBank*> definitions, Build&& build) {
  std::vector<std::shared_ptr<const Prepared>> out;
  out.reserve(definitions.size());
  for (const WavetableBank* definition : definitions) {
    if (!WavetableFrames::validate(*definition)) {
      base::fail_invariant("validated wavetable construction shape");
    }
    out.push_back(build(*definition));
  }
  definitions.clear();
  return out;
}

}  // namespace synth
