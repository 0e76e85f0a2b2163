/*
 * Turns stem kinds into names, initial states and playback gains, and replaces unsuitable
 * characters in name text. stem_names keeps one entry per kind, with nullopt for an unknown one,
 * and stem_gains answers such a list position by position.
 */
#include "tamblin/stem_lists.h"

#include <cmath>

namespace tamblin {

std::optional<std::string> stem_name(StemKind kind) {
  // Rejects a value outside the known kinds before stem_kind_name sees it.
  if (static_cast<std::uint8_t>(kind) >= kAllStemKinds.size()) return std::nullopt;
  return std::string(stem_kind_name(kind));
}

std::vector<std::optional<std::string>> stem_names(std::span<const StemKind> kinds) {
  std::vector<std::optional<std::string>> out;
  out.reserve(kinds.size());
  for (StemKind kind : kinds) out.push_back(stem_name(kind));
  return out;
}

// Unknown kinds are left out, so the result can be shorter than the input and positions need not
// match.
std::vector<std::pair<std::string, StemState>> default_stem_states(
    std::span<const StemKind> kinds) {
  std::vector<std::pair<std::string, StemState>> out;
  out.reserve(kinds.size());
  for (StemKind kind : kinds) {
    if (auto name = stem_name(kind)) out.emplace_back(std::move(*name), StemState{});
  }
  return out;
}

// A stem without a name plays at 1.0 even while another is soloed. A name missing from the map
// gets a default StemState, and mute wins over solo.
std::vector<float> stem_gains(std::span<const std::optional<std::string>> names,
                              const std::map<std::string, StemState>& states, bool any_soloed) {
  std::vector<float> out;
  out.reserve(names.size());
  for (const auto& name : names) {
    if (!name) {
      out.push_back(1.0f);
      continue;
    }
    StemState state;
    if (auto it = states.find(*name); it != states.end()) state = it->second;
    if (state.muted || (any_soloed && !state.soloed)) {
      out.push_back(0.0f);
      continue;
    }
    // Written out because std::clamp would pass NaN through.
    const float v = state.volume;
    // 2.5 becomes 2.0 and -1 becomes 0, but infinity becomes 1.0, not the upper limit.
    out.push_back(!std::isfinite(v) ? 1.0f : v < 0.0f ? 0.0f : v > 2.0f ? 2.0f : v);
  }
  return out;
}

std::string sanitize_name_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    // U+0080..U+009F are the two bytes C2 80..C2 9F; one character, one space.
    if (c == 0xC2 && i + 1 < text.size()) {
      const auto next = static_cast<unsigned char>(text[i + 1]);
      if (next >= 0x80 && next <= 0x9F) {
        out.push_back(' ');
        ++i;
        continue;
      }
    }
    switch (c) {
      case '"':
      case '*':
      case '/':
      case ':':
      case '<':
      case '>':
      case '?':
      case '\\':
      case '|':
        out.push_back(' ');
        // Continues the for loop, not the switch, so the character is not appended a second time.
        continue;
      default:
        break;
    }
    out.push_back(c < 32 || c == 127 ? ' ' : static_cast<char>(c));
  }
  return out;
}

}  // namespace tamblin
