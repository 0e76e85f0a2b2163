/*
 * Checks spectral banks and puts them in a fixed order by id. Admission limits the number of
 * banks, sorts pointers to them, refuses repeated ids, limits the total points and only then
 * checks each bank's shape and values. The index lookup finds the same position from the unsorted
 * banks, so the two agree as long as ids are unique.
 */
#include "synth/spectrum_banks.h"

#include <algorithm>

namespace synth {

// Frame and partial are printed as zero-based indexes.
std::string SpectralShapeError::display() const {
  if (const Shape* shape = std::get_if<Shape>(&cause)) return std::string(shape->message);
  const InvalidPartial& p = std::get<InvalidPartial>(cause);
  return "invalid spectral partial " + std::string(p.field) + " at frame " +
         std::to_string(p.frame) + ", partial " + std::to_string(p.partial);
}

std::expected<void, SpectralShapeError> validate_spectral_bank_frames(const SpectralBank& bank) {
  using Shape = SpectralShapeError::Shape;
  using Invalid = SpectralShapeError::InvalidPartial;
  // Must come before front(), which is undefined on an empty list.
  if (bank.frames.empty() || bank.frames.size() > 64)
    return std::unexpected(SpectralShapeError{Shape{"expected 1..=64 frames"}});
  const std::size_t length = bank.frames.front().size();
  const bool equal = std::ranges::all_of(
      bank.frames, [length](const auto& frame) { return frame.size() == length; });
  if (length == 0 || length > 64 || !equal)
    return std::unexpected(
        SpectralShapeError{Shape{"expected 1..=64 equal-length partial frames"}});
  // Stops at the first bad value, frame by frame, testing ratio before level before phase.
  for (std::size_t f = 0; f < bank.frames.size(); ++f) {
    for (std::size_t i = 0; i < length; ++i) {
      const SpectralPartial& p = bank.frames[f][i];
      // Written so that NaN fails every rule.
      const char* field = nullptr;
      if (!(p.ratio >= 0.0f && p.ratio <= 64.0f)) {
        field = "ratio";
      } else if (!(p.level >= -4.0f && p.level <= 4.0f)) {
        field = "level";
      } else if (!(p.phase >= -1.0f && p.phase <= 1.0f)) {
        field = "phase";
      }
      if (field) return std::unexpected(SpectralShapeError{Invalid{field, f, i}});
    }
  }
  return {};
}

std::expected<void, PatchError> validate_spectral_frames(const SpectralBank& bank) {
  if (auto r = validate_spectral_bank_frames(bank); !r)
    return std::unexpected(message_error(r.error().display()));
  return {};
}

// The returned pointers refer to the caller's banks, which must outlive the list and stay in
// place.
std::expected<std::vector<const SpectralBank*>, PatchError> admit_spectral_banks(
    std::span<const SpectralBank> banks) {
  if (banks.size() > kMaximumSpectralBanks)
    return std::unexpected(message_error("at most 16 spectral banks"));
  std::vector<const SpectralBank*> sorted;
  sorted.reserve(banks.size());
  for (const SpectralBank& bank : banks) sorted.push_back(&bank);
  std::ranges::stable_sort(sorted, {}, [](const SpectralBank* bank) { return bank->id; });
  // After sorting, equal ids are neighbours, so one pass over adjacent pairs finds any duplicate.
  for (std::size_t i = 1; i < sorted.size(); ++i) {
    if (sorted[i - 1]->id == sorted[i]->id)
      return std::unexpected(message_error("duplicate spectrum identity"));
  }
  std::size_t points = 0;
  for (const SpectralBank* bank : sorted) {
    for (const auto& frame : bank->frames) {
      points += frame.size();
      // The limit is shared by all banks: one bank of 64 frames with 64 partials uses all 4096
      // points. Stopping at once also keeps the sum small.
      if (points > kMaximumSpectralPoints)
        return std::unexpected(message_error("at most 4096 spectral source points"));
    }
  }
  // Runs in id order, so the error reported is that of the lowest bad id, not the first bank
  // passed in.
  for (const SpectralBank* bank : sorted) {
    if (auto valid = validate_spectral_frames(*bank); !valid) return std::unexpected(valid.error());
  }
  return sorted;
}

std::optional<SpectralBankSlot> spectral_bank_index(std::span<const SpectralBank> banks,
                                                    std::uint32_t id) {
  const auto found = std::ranges::find(banks, id, &SpectralBank::id);
  if (found == banks.end()) return std::nullopt;
  // The count of smaller ids is the position after sorting: among 7, 3 and 5, id 5 gets slot 1.
  const auto below =
      std::ranges::count_if(banks, [id](const SpectralBank& b) { return b.id < id; });
  return SpectralBankSlot{static_cast<std::size_t>(below),
                          found->frames.empty() ? 0 : found->frames.front().size()};
}

}  // namespace synth
