#include "grumbolt/service/export/key_signature_midi.h"

#include <string>

#include "base/ascii.h"

namespace grumbolt {

std::optional<MidiKeySignature> key_signature_to_midi(const std::optional<KeySignature>& key) {
  if (!key) return std::nullopt;
  const std::string mode = base::ascii_lower(base::trim_ascii_space(key->mode));
  const bool minor = mode == "minor";
  if (!minor && mode != "major") return std::nullopt;

  const std::string_view tonic = base::trim_ascii_space(key->tonic);
  if (tonic.empty() || tonic.size() > 2 || tonic[0] < 'A' || tonic[0] > 'G') return std::nullopt;
  int shift = 0;
  if (tonic.size() == 2) {
    if (tonic[1] == '#')
      shift = 7;
    else if (tonic[1] == 'b')
      shift = -7;
    else
      return std::nullopt;
  }
  // Sharps of the natural major keys; an accidental moves seven places along
  // the circle of fifths, and the relative minor lies three places flatter.
  constexpr int kNaturalMajor[] = {3, 5, 0, 2, 4, -1, 1};  // A B C D E F G
  const int sharps = kNaturalMajor[tonic[0] - 'A'] + shift - (minor ? 3 : 0);
  if (sharps < -7 || sharps > 7) {
    // Beyond seven the key is spelt enharmonically: B# major is C major.
    const int wrapped = sharps > 7 ? sharps - 12 : sharps + 12;
    return MidiKeySignature{static_cast<std::int8_t>(wrapped), minor};
  }
  return MidiKeySignature{static_cast<std::int8_t>(sharps), minor};
}

}  // namespace grumbolt
