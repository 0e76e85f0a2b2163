#pragma once
// The companion plug-ins the standalone stem player can insert on its separated
// stems, and the six slots (one per stem, in StemKind order) the editor keeps for
// them. The plug-in build hosts no companions: its slots stay unloaded and closed.
//
// [any thread] Plain values.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tamblin::editor {

enum class CompanionKind : std::uint8_t { Ludmark = 0, Zephyne = 1, Grumbolt = 2, Dovrel = 3, Brisquel = 4 };

// "Ludmark" … "Brisquel".
std::string_view companion_product_name(CompanionKind kind) noexcept;
// "mixer.score_short_ludmark" … the short-name catalog key.
std::string_view companion_short_key(CompanionKind kind) noexcept;
// Vocals Ludmark, drums Zephyne, bass Grumbolt, guitar Brisquel, keyboard Dovrel,
// other Brisquel; a stem above 5 reads as other.
CompanionKind companion_of_stem(std::uint8_t stem) noexcept;

struct CompanionSlot {
  std::optional<std::string> title;   // what the loaded companion calls itself
  std::optional<std::string> detail;  // its status line
  bool loaded = false;
  bool open = false;        // its window is open: the button shows selected, shortcuts step back
  std::uint8_t status = 0;  // 0 active, anything else bypassed
  CompanionKind kind = CompanionKind::Ludmark;
  std::uint8_t stem = 0;  // StemKind 0..5
};

// Six unloaded, closed slots in stem order, each with its stem's companion.
std::array<CompanionSlot, 6> default_companion_slots() noexcept;

}  // namespace tamblin::editor
