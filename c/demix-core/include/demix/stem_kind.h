#pragma once
// StemKind: the six stems of a separated song, in the fixed order that every
// six-slot table follows (values 0 to 5).

#include <array>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace demix {

enum class StemKind : std::uint8_t { Vocals, Drums, Bass, Guitar, Keyboard, Other };

inline constexpr std::array<StemKind, 6> kAllStemKinds = {
    StemKind::Vocals, StemKind::Drums, StemKind::Bass,
    StemKind::Guitar, StemKind::Keyboard, StemKind::Other};

// "vocals", "drums", "bass", "guitar", "keyboard", "other": JSON key and map key.
std::string_view stem_kind_name(StemKind kind) noexcept;

// Accepts the names and their aliases after ASCII lower-casing; otherwise the
// error text "unknown stem: <text as given>".
std::expected<StemKind, std::string> parse_stem_kind(std::string_view text);

}  // namespace demix
