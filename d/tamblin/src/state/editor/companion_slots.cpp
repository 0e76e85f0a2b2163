/*
 * Maps companion kinds to their product names and short-name catalog keys, and stems to the
 * companion that serves them. The default slots take their kind from the same stem table, so the
 * two agree.
 */
#include "state/editor/companion_slots.h"

namespace tamblin::editor {

std::string_view companion_product_name(CompanionKind kind) noexcept {
  switch (kind) {
    case CompanionKind::Ludmark:
      return "Ludmark";
    case CompanionKind::Zephyne:
      return "Zephyne";
    case CompanionKind::Grumbolt:
      return "Grumbolt";
    case CompanionKind::Dovrel:
      return "Dovrel";
    case CompanionKind::Brisquel:
      // Leaves the switch for the shared return, which also answers for a value outside the enum.
      break;
  }
  return "Brisquel";
}

std::string_view companion_short_key(CompanionKind kind) noexcept {
  switch (kind) {
    case CompanionKind::Ludmark:
      return "mixer.score_short_ludmark";
    case CompanionKind::Zephyne:
      return "mixer.score_short_zephyne";
    case CompanionKind::Grumbolt:
      return "mixer.score_short_grumbolt";
    case CompanionKind::Dovrel:
      return "mixer.score_short_dovrel";
    case CompanionKind::Brisquel:
      // Same fallback as for the product name, so both lookups treat an unknown kind as Brisquel.
      break;
  }
  return "mixer.score_short_brisquel";
}

CompanionKind companion_of_stem(std::uint8_t stem) noexcept {
  constexpr std::array<CompanionKind, 6> kByStem{CompanionKind::Ludmark,  CompanionKind::Zephyne,
                                                 CompanionKind::Grumbolt, CompanionKind::Brisquel,
                                                 CompanionKind::Dovrel,   CompanionKind::Brisquel};
  // The clamp keeps the index inside the table: stem 9 reads entry 5.
  return kByStem[stem < 6 ? stem : 5];
}

std::array<CompanionSlot, 6> default_companion_slots() noexcept {
  std::array<CompanionSlot, 6> slots;
  for (std::uint8_t stem = 0; stem < 6; ++stem) {
    slots[stem].stem = stem;
    slots[stem].kind = companion_of_stem(stem);
  }
  return slots;
}

}  // namespace tamblin::editor
