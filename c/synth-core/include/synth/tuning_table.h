#pragma once
// A patch's own tuning: a scale of intervals with a keyboard mapping around a reference
// key and frequency, or an absolute frequency per key, or the default equal
// temperament; prepared into 128 key frequencies that the voices read by note number.
// Every failure is a value with its fixed text; nothing aborts.

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace synth {

struct Interval {
  struct Ratio {
    std::uint64_t numerator = 1;
    std::uint64_t denominator = 1;
  };
  std::variant<double, Ratio> value;  // cents, or a frequency ratio

  static Interval cents_of(double c) { return Interval{c}; }
  static Interval ratio(std::uint64_t n, std::uint64_t d) { return Interval{Ratio{n, d}}; }
  // The interval in cents, finite within -96000..96000.
  std::expected<double, std::string> cents() const;
};

// Degree 0 is the implicit unison; degree k is the k-th listed interval, the last one
// the period.
struct Scale {
  std::string description;        // at most 4096 UTF-8 bytes
  std::vector<Interval> degrees;  // at most 4096

  std::expected<void, std::string> validate() const;
  // The distance in cents from degree `from` to degree `to`; any signed degree numbers.
  std::expected<double, std::string> cents_between(std::int64_t from, std::int64_t to) const;
};

struct KeyMapEntry {
  bool mapped = true;
  std::int32_t degree = 0;
};

struct KeyboardMapping {
  std::vector<KeyMapEntry> entries;  // at most 4096; may be empty
  double reference_frequency = 440.0;
  std::int32_t octave_degree = 0;  // degree reached after one pass through the map
  std::uint8_t first_key = 0;
  std::uint8_t last_key = 127;
  std::uint8_t middle_key = 60;
  std::uint8_t reference_key = 69;

  std::expected<void, std::string> validate() const;
};

struct EqualTemperament {};
struct ScaleMapping {
  Scale scale;
  KeyboardMapping mapping;
};
struct AbsoluteTuning {
  std::string description;
  std::vector<std::optional<double>> keys;  // exactly 128; empty means unmapped
  std::uint8_t reference_key = 69;
};
using TuningSource = std::variant<EqualTemperament, ScaleMapping, AbsoluteTuning>;

struct PreparedTuning {
  std::array<double, 128> frequencies{};  // Hz by MIDI key; 0 is an unmapped key
  double reference_frequency = 440.0;
  std::uint8_t reference_key = 69;
  bool equal_tempered = false;

  // [worker]
  static std::expected<PreparedTuning, std::string> prepare(const TuningSource& source);
};

}  // namespace synth
