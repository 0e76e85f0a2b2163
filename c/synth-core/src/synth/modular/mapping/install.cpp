// The parts of a mapping installation that do not depend on the host's types: the
// checks of its parameter and macro writes and the moves of its resource amounts.

#include <algorithm>
#include <cmath>

#include "synth/mapping_install.h"

namespace synth {
namespace {

// 0: an amount not covered (or of another pool), 1: an amount that would overflow.
std::uint32_t refusal_of(const dsp::ResourceError& e) noexcept {
  return e.layout == dsp::StorageLayoutError::CapacityOverflow ? 1 : 0;
}

// Multiplies both parts of a size and returns false if either product overflows. In that case out
// may hold a wrapped or unset part and must not be used.
bool scaled(dsp::StorageSize s, std::uint64_t factor, dsp::StorageSize& out) noexcept {
  return !__builtin_mul_overflow(s.bytes, factor, &out.bytes) &&
         !__builtin_mul_overflow(s.allocations, factor, &out.allocations);
}

bool empty(const dsp::SynthesisReservation& r) noexcept {
  return r.size().bytes == 0 && r.size().allocations == 0;
}

}  // namespace

bool mapping_parameter_acceptable(const Program& program, const ParameterAddress& address,
                                  ParameterValue value) noexcept {
  // Index 1 is the binary64 alternative, which a document accepts only if it declares binary64
  // parameters.
  const bool wide = value.value.index() == 1;
  if (wide && !program.document.binary64_parameters) return false;
  const auto found = program.find_parameter(address);
  if (!found) return false;
  const std::span<const ParameterSpec> specs =
      program.layout.nodes.at(found->first).kind.parameter_specs();
  if (found->second >= specs.size()) return false;
  const ParameterSpec& spec = specs[found->second];
  const double v = std::visit([](auto x) { return static_cast<double>(x); }, value.value);
  // Both ends of the range are allowed. The finite test comes first and turns away NaN and
  // infinities.
  return std::isfinite(v) && v >= static_cast<double>(spec.minimum) &&
         v <= static_cast<double>(spec.maximum);
}

// Accepts a finite value from 0 to 1, both included, for a macro id that the program's layout
// contains. Binary64 values also need a document with binary64 mappings.
bool mapping_macro_acceptable(const Program& program, std::uint32_t id,
                              ParameterValue value) noexcept {
  const bool wide = value.value.index() == 1;
  if (wide && !program.document.binary64_mappings) return false;
  const double v = std::visit([](auto x) { return static_cast<double>(x); }, value.value);
  if (!std::isfinite(v) || v < 0.0 || v > 1.0) return false;
  return std::any_of(program.layout.macros.begin(), program.layout.macros.end(),
                     [&](const ExecutableMacro& m) { return m.id == id; });
}

// A dry run of move_mapping_claims: it tests every transfer and moves nothing, so the mover can
// treat a refusal as a broken invariant. The result is kMappingReady, kMappingStagedMismatch for
// holders that do not fit together, or the code from refusal_of for an amount that cannot move.
std::uint32_t check_mapping_claims(const MappingClaims& host, std::optional<dsp::StorageSize> claim,
                                   const dsp::SynthesisReservation* claim_credit,
                                   const dsp::SynthesisReservation* retired,
                                   const dsp::SynthesisReservation* staged, const void* incoming,
                                   std::uint8_t twin_count, dsp::StorageSize live_size,
                                   dsp::StorageSize new_live_size) noexcept {
  using R = dsp::SynthesisReservation;
  // A host that holds no claim takes only an installation that brings no claim size, no pool and
  // no amounts in its retired or staged holders.
  if (host.claim == nullptr) {
    const bool clean = !claim && incoming == nullptr && (retired == nullptr || empty(*retired)) &&
                       (staged == nullptr || empty(*staged)) && host.staged_credit == nullptr;
    return clean ? kMappingReady : kMappingStagedMismatch;
  }
  const void* pool = host.claim->pool_identity();
  // All holders must belong to the host's pool. Retired and staged must start empty, so that
  // afterwards they hold just the outgoing amounts.
  if (claim_credit == nullptr || retired == nullptr || staged == nullptr || incoming != pool ||
      claim_credit->pool_identity() != pool || retired->pool_identity() != pool ||
      staged->pool_identity() != pool || !empty(*retired) || !empty(*staged))
    return kMappingStagedMismatch;
  // One side for each twin plus one for the live set. With one twin and a new live size of 100
  // bytes in 2 allocations, the incoming credit must be exactly 200 bytes in 4 allocations.
  const std::uint64_t sides = std::uint64_t{twin_count} + 1;
  dsp::StorageSize expected;
  if (!scaled(new_live_size, sides, expected)) return 1;
  if (!(claim_credit->size() == expected)) return kMappingStagedMismatch;
  auto can = [](const R& from, const R& to, dsp::StorageSize s) -> std::optional<std::uint32_t> {
    const auto r = R::can_transfer_to(from, to, s.bytes, s.allocations);
    if (!r) return refusal_of(r.error());
    return std::nullopt;
  };
  // Without a separate staged credit, the host's claim covers all sides, so the old total leaves
  // and the new total enters in one piece each.
  if (host.staged_credit == nullptr) {
    dsp::StorageSize outgoing;
    if (!scaled(live_size, sides, outgoing)) return 1;
    if (auto f = can(*host.claim, *retired, outgoing)) return *f;
    if (auto f = can(*claim_credit, *host.claim, claim_credit->size())) return *f;
    return kMappingReady;
  }
  // A separate staged credit splits the amounts into two equal halves, live and staged, which only
  // fits a twin count of one.
  if (host.staged_credit->pool_identity() != pool || twin_count != 1) return kMappingStagedMismatch;
  if (auto f = can(*host.claim, *retired, live_size)) return *f;
  if (auto f = can(*host.staged_credit, *staged, live_size)) return *f;
  // Both of these tests see the credit before anything is taken from it. That the two draws fit
  // together follows from the earlier check that it equals twice new_live_size.
  if (auto f = can(*claim_credit, *host.claim, new_live_size)) return *f;
  if (auto f = can(*claim_credit, *host.staged_credit, new_live_size)) return *f;
  return kMappingReady;
}

// Carries out the transfers that check_mapping_claims tested, and must follow a ready result for
// the same amounts. The host's claim must be present, as it is dereferenced without a test. A
// refusal here raises an invariant failure, and the moves before it are not undone.
void move_mapping_claims(const MappingClaims& host, std::optional<dsp::SynthesisReservation>& claim,
                         std::optional<dsp::SynthesisReservation>& retired,
                         std::optional<dsp::SynthesisReservation>& staged, std::uint8_t twin_count,
                         dsp::StorageSize live_size, dsp::StorageSize new_live_size) noexcept {
  using R = dsp::SynthesisReservation;
  if (!claim) invariant_failure("preflighted mapping claim");
  if (!retired) invariant_failure("preflighted retired claim");
  auto move = [](R& from, R& to, dsp::StorageSize s, const char* text) {
    if (!R::transfer_to(from, to, s.bytes, s.allocations)) invariant_failure(text);
  };
  // The old amounts leave before the new ones arrive, so the host's claim and staged credit do not
  // carry both at once.
  if (host.staged_credit != nullptr) {
    move(*host.claim, *retired, live_size, "preflighted live credit");
    if (!staged) invariant_failure("preflighted staged credit");
    move(*host.staged_credit, *staged, live_size, "preflighted staged credit");
    move(*claim, *host.claim, new_live_size, "preflighted new live credit");
    move(*claim, *host.staged_credit, new_live_size, "preflighted new staged credit");
    return;
  }
  dsp::StorageSize outgoing;
  if (!scaled(live_size, std::uint64_t{twin_count} + 1, outgoing))
    invariant_failure("Layout(CapacityOverflow)");
  move(*host.claim, *retired, outgoing, "preflighted aggregate credit");
  // The incoming claim is moved whole; the check has already matched its size to the new live size
  // times the number of sides.
  move(*claim, *host.claim, claim->size(), "preflighted incoming credit");
}

}  // namespace synth
