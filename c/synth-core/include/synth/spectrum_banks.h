#pragma once
// Admission of a patch's spectral banks as one set: a bounded count, unique identities,
// a bounded total of source points, every bank valid by itself. The admitted set is
// handed on in ascending identity order. [worker]

#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "synth/patch_error.h"
#include "synth/wavetable/bank_reuse.h"

namespace synth {

inline constexpr std::size_t kMaximumSpectralBanks = 16;
inline constexpr std::size_t kMaximumSpectralPoints = 4096;

// Why a spectral bank's frames are refused: a shape message, or the first partial (frame
// by frame, partial by partial) whose field breaks its rule.
struct SpectralShapeError {
  struct Shape {
    std::string_view message;  // "expected 1..=64 frames", "... equal-length partial frames"
    friend bool operator==(const Shape&, const Shape&) = default;
  };
  struct InvalidPartial {
    std::string_view field;  // "ratio", "level" or "phase"
    std::size_t frame = 0;
    std::size_t partial = 0;
    friend bool operator==(const InvalidPartial&, const InvalidPartial&) = default;
  };
  std::variant<Shape, InvalidPartial> cause;

  // The shape message itself, or "invalid spectral partial <field> at frame <f>, partial
  // <p>".
  std::string display() const;
  friend bool operator==(const SpectralShapeError&, const SpectralShapeError&) = default;
};

// The bank's own frame rules: 1..=64 frames, all of one length in 1..=64 partials; then
// each partial's ratio (+0, -0 or positive finite, at most 64), level (finite, -4..4) and
// phase (finite, -1..1), checked in that order.
std::expected<void, SpectralShapeError> validate_spectral_bank_frames(const SpectralBank& bank);
// The same, its error as the patch compiler's message.
std::expected<void, PatchError> validate_spectral_frames(const SpectralBank& bank);

// References into `banks`, sorted by identity (stable), or the first error: the count,
// a duplicate identity, the point total, then the first bank (in identity order) that
// fails its own frame rules, its error passed on unchanged.
std::expected<std::vector<const SpectralBank*>, PatchError> admit_spectral_banks(
    std::span<const SpectralBank> banks);

// A declared spectral bank's dense index (its rank in identity order) and the partial
// count of its first frame, which a node's partial count must match; nothing when `id`
// is not declared.
struct SpectralBankSlot {
  std::size_t index = 0;
  std::size_t partials = 0;
  friend bool operator==(const SpectralBankSlot&, const SpectralBankSlot&) = default;
};
std::optional<SpectralBankSlot> spectral_bank_index(std::span<const SpectralBank> banks,
                                                    std::uint32_t id);

}  // namespace synth
