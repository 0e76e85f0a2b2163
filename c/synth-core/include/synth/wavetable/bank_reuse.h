#pragma once
// Sharing prepared banks across programs: when a new patch is admitted next to an earlier
// compiled program, every bank whose definition is bit for bit the same as one of the
// earlier program's is shared instead of prepared again. The preparing functions belong
// to the bank kinds and are handed in.

#include <bit>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "synth/wavetable/bank.h"

namespace synth {

using SpectralBankId = std::uint32_t;

struct SpectralPartial {
  float ratio = 0.0f;  // frequency ratio to the fundamental
  float level = 0.0f;  // signed amplitude
  float phase = 0.0f;  // cycles
};

struct SpectralBank {
  std::vector<std::vector<SpectralPartial>> frames;
  SpectralBankId id = 0;
};

// Equal ids, frame counts, frame lengths and 32-bit patterns element by element: +0 and -0
// differ, a NaN equals only the same bits. [any thread]
bool identical_definitions(const WavetableBank& a, const WavetableBank& b) noexcept;
bool identical_definitions(const SpectralBank& a, const SpectralBank& b) noexcept;

// An earlier program's definitions of one kind and its prepared banks, each carrying the
// id of the definition it came from (`prepared->id`).
template <class Definition, class Prepared>
struct EarlierBanks {
  std::span<const Definition> definitions;
  std::span<const std::shared_ptr<const Prepared>> prepared;
};

// One shared prepared bank per definition, in order: the earlier program's bank for the
// first identical earlier definition when it has one with that id, else
// `prepare(definition)` (which answers a new shared bank, or aborts on a definition that
// was not validated). Without an earlier program every bank is prepared. [worker]
template <class Definition, class Prepared, class Prepare>
std::vector<std::shared_ptr<const Prepared>> reuse_or_prepare_banks(
    std::span<const Definition> definitions, const EarlierBanks<Definition, Prepared>* earlier,
    Prepare&& prepare) {
  std::vector<std::shared_ptr<const Prepared>> out;
  out.reserve(definitions.size());
  for (const Definition& definition : definitions) {
    std::shared_ptr<const Prepared> shared;
    if (earlier != nullptr) {
      for (const Definition& old : earlier->definitions) {
        if (!identical_definitions(old, definition)) continue;
        for (const auto& bank : earlier->prepared) {
          if (bank && bank->id == old.id) {
            shared = bank;
            break;
          }
        }
        break;  // only the first identical definition is consulted
      }
    }
    out.push_back(shared ? std::move(shared) : prepare(definition));
  }
  return out;
}

}  // namespace synth
