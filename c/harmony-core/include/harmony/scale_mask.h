#pragma once
// Scale kinds and their 12-bit pitch-class masks (bit i = i semitones above the tonic).

#include <cstdint>
#include <initializer_list>

namespace harmony {

enum class ScaleKind : std::uint16_t {
  Chromatic = 0,
  Major = 1,
  NaturalMinor = 2,
  HarmonicMinor = 3,
  MelodicMinor = 4,
  Dorian = 5,
  Phrygian = 6,
  Lydian = 7,
  Mixolydian = 8,
  Locrian = 9,
  MajorPentatonic = 10,
  MinorPentatonic = 11,
  Blues = 12,
  Custom = 13,  // the caller's mask, unchanged
};

// The mask of a kind; Custom returns custom_mask unchanged; a value outside the
// enumeration has no pitch classes (0). [any thread]
constexpr std::uint16_t scale_mask(ScaleKind kind, std::uint16_t custom_mask) noexcept {
  constexpr auto bits = [](std::initializer_list<int> steps) {
    std::uint16_t m = 0;
    for (int s : steps) m = static_cast<std::uint16_t>(m | (1u << s));
    return m;
  };
  switch (kind) {
    case ScaleKind::Chromatic:
      return 0x0FFF;
    case ScaleKind::Major:
      return bits({0, 2, 4, 5, 7, 9, 11});
    case ScaleKind::NaturalMinor:
      return bits({0, 2, 3, 5, 7, 8, 10});
    case ScaleKind::HarmonicMinor:
      return bits({0, 2, 3, 5, 7, 8, 11});
    case ScaleKind::MelodicMinor:
      return bits({0, 2, 3, 5, 7, 9, 11});
    case ScaleKind::Dorian:
      return bits({0, 2, 3, 5, 7, 9, 10});
    case ScaleKind::Phrygian:
      return bits({0, 1, 3, 5, 7, 8, 10});
    case ScaleKind::Lydian:
      return bits({0, 2, 4, 6, 7, 9, 11});
    case ScaleKind::Mixolydian:
      return bits({0, 2, 4, 5, 7, 9, 10});
    case ScaleKind::Locrian:
      return bits({0, 1, 3, 5, 6, 8, 10});
    case ScaleKind::MajorPentatonic:
      return bits({0, 2, 4, 7, 9});
    case ScaleKind::MinorPentatonic:
      return bits({0, 3, 5, 7, 10});
    case ScaleKind::Blues:
      return bits({0, 3, 5, 6, 7, 10});
    case ScaleKind::Custom:
      return custom_mask;
  }
  return 0;
}

}  // namespace harmony
