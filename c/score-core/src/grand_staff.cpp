/*
 * Supplies the default attributes of a two-staff piano system and two small lookups on key
 * signatures and clef lists, all of them stateless.
 */
#include "score/grand_staff.h"

#include <algorithm>
#include <string_view>

namespace score {

MeasureAttributes grand_staff_attributes() {
  MeasureAttributes a;
  a.clefs = {Clef{ClefSign::G, 2, 0}, Clef{ClefSign::F, 4, 0}};
  a.key_mode = 0;
  a.fifths = 0;
  a.divisions = 1;
  a.beats = 4;
  a.beat_type = 4;
  return a;
}

int key_alteration(std::int8_t fifths, char letter) {
  // Accidentals in the order a key signature adds them; the first |fifths| letters are altered.
  // With fifths 2 the prefix is "FC", so 'c' gives 1 and 'G' gives 0.
  constexpr std::string_view kSharps = "FCGDAEB";
  constexpr std::string_view kFlats = "BEADGCF";
  const char upper =
      (letter >= 'a' && letter <= 'z') ? static_cast<char>(letter - 'a' + 'A') : letter;
  if (fifths > 0) {
    // Counts beyond 7 act as 7, as there are only seven letters.
    const auto n = static_cast<std::size_t>(std::min<int>(fifths, 7));
    return kSharps.substr(0, n).find(upper) != std::string_view::npos ? 1 : 0;
  }
  if (fifths < 0) {
    const auto n = static_cast<std::size_t>(std::min<int>(-fifths, 7));
    return kFlats.substr(0, n).find(upper) != std::string_view::npos ? -1 : 0;
  }
  return 0;
}

bool clefs_equal(const std::vector<Clef>& a, const std::vector<Clef>& b) {
  const std::size_t n = std::min(a.size(), b.size());
  return std::equal(a.begin(), a.begin() + static_cast<std::ptrdiff_t>(n), b.begin());
}

}  // namespace score
