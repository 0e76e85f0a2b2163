#pragma once
// The three bass tunings: open-string pitches, string names and the positions a pitch
// can be played at. Every query is total: a string index beyond the last string means
// the last string (except for string_name), frets saturate at 24.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace grumbolt {

inline constexpr std::uint8_t kMaxFret = 24;

// Where a note is played: string index (0 = highest string) and fret 0..24.
struct FretPosition {
  std::size_t string = 0;
  std::uint8_t fret = 0;

  constexpr bool operator==(const FretPosition&) const = default;
};

class Tuning {
 public:
  enum Value : std::uint8_t {
    Standard4 = 0,  // G2 D2 A1 E1
    DropD4 = 1,     // G2 D2 A1 D1
    Standard5 = 2,  // G2 D2 A1 E1 B0
  };
  static constexpr std::size_t kCount = 3;

  constexpr Tuning() noexcept = default;
  constexpr Tuning(Value value) noexcept : value_(value) {}
  // The tuning of a stored byte 0..2; none for every other byte.
  static constexpr std::optional<Tuning> from_byte(std::uint8_t byte) noexcept {
    if (byte >= kCount) return std::nullopt;
    return Tuning(static_cast<Value>(byte));
  }

  constexpr Value value() const noexcept { return value_; }
  constexpr std::uint8_t byte() const noexcept { return value_; }

  // 5 for the five-string tuning, else 4.
  constexpr std::size_t string_count() const noexcept { return value_ == Standard5 ? 5 : 4; }
  constexpr std::size_t last_string() const noexcept { return string_count() - 1; }
  // MIDI pitch of the open string; an index beyond the last string means the last one.
  std::int32_t open_pitch(std::size_t string) const noexcept;
  // (lowest open pitch, highest open pitch + 24): (28, 67) on standard tuning.
  std::pair<std::int32_t, std::int32_t> pitch_range() const noexcept;
  // open_pitch(string) + min(fret, 24).
  std::int32_t fret_pitch(std::size_t string, std::uint8_t fret) const noexcept;
  // "G", "D", "A", "E" (or "D", "B" as the tuning has them); "?" beyond the last string.
  std::string_view string_name(std::size_t string) const noexcept;
  // Every position that sounds `pitch` within 24 frets, in ascending string index.
  std::vector<FretPosition> candidate_positions(std::int32_t pitch) const;
  // The position with the smallest fret (ties to the higher string); when no string
  // reaches the pitch, the nearest clamped position, which sounds open + fret instead.
  FretPosition lowest_fret_position(std::int32_t pitch) const noexcept;
  // With keep_string, stays on min(current_string, last) when that string reaches the
  // pitch; otherwise the lowest-fret position.
  FretPosition position_for_pitch(std::int32_t pitch, bool keep_string,
                                  std::size_t current_string) const noexcept;

  // The export documents' names: "standard", "drop-d", "standard-5".
  std::string_view export_label() const noexcept;
  // An export name read leniently (trimmed, any ASCII case; "drop_d", "drop d",
  // "5string", "5-string", "standard_5" too); every other text is four-string standard.
  static Tuning from_label(std::string_view text);

  constexpr bool operator==(const Tuning&) const = default;

 private:
  Value value_ = Standard4;
};

}  // namespace grumbolt
