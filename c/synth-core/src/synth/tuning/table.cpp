/*
 * Builds a table of 128 key frequencies from an equal temperament, a scale with a keyboard
 * mapping, or a list of absolute frequencies. For a scale, a key becomes a degree, the degree a
 * distance in cents from the reference key's degree, and that distance a frequency. Sources are
 * validated before their values are used, and failures come back as error text. In the table, 0.0
 * marks an unmapped key.
 */
#include <cmath>

#include "synth/tuning_table.h"

namespace synth {
namespace {

constexpr std::size_t kMaxText = 4096;
constexpr std::size_t kMaxDegrees = 4096;
constexpr std::size_t kMaxEntries = 4096;

bool hz_in_range(double hz) noexcept {
  return std::isfinite(hz) && hz >= 0.000001 && hz <= 1000000.0;
}

// Floor division with a non-negative remainder, for any dividend and a positive divisor.
struct FloorSplit {
  std::int64_t quotient;
  std::int64_t remainder;
};
FloorSplit floor_split(std::int64_t x, std::int64_t n) noexcept {
  std::int64_t q = x / n;
  std::int64_t r = x % n;
  // C++ division truncates toward zero, so -1 by 12 gives 0 remainder -1; this step makes it -1
  // remainder 11, a usable index.
  if (r < 0) {
    r += n;
    q -= 1;
  }
  return {q, r};
}

// A key's degree: floor(m / E) x octave degree + the entry's degree, in 64 bits (the
// product of a 32-bit octave degree and a key offset does not fit 32 bits).
std::int64_t key_degree(const KeyboardMapping& map, std::int64_t m, const KeyMapEntry** entry) {
  const std::int64_t e = static_cast<std::int64_t>(map.entries.size());
  // Without entries a key's offset is its degree, and the null entry tells the caller that no key
  // is unmapped.
  if (e == 0) {
    *entry = nullptr;
    return m;
  }
  // The map repeats in both directions. With 12 entries, an octave degree of 12 and m = -1, entry
  // 11 is used one octave down: -12 + 11 = -1 if that entry's degree is 11.
  const FloorSplit s = floor_split(m, e);
  *entry = &map.entries[static_cast<std::size_t>(s.remainder)];
  return s.quotient * static_cast<std::int64_t>(map.octave_degree) + (*entry)->degree;
}

std::string key_text(const char* before, int k, const char* after) {
  return std::string(before) + std::to_string(k) + after;
}

std::expected<void, std::string> common_check(const std::array<double, 128>& f) {
  for (int k = 0; k < 128; ++k) {
    // Zero passes because it means unmapped; callers that must refuse a literal zero check for it
    // themselves.
    if (f[k] != 0.0 && !hz_in_range(f[k])) {
      return std::unexpected(key_text("key ", k, " frequency outside 0.000001..1000000 Hz"));
    }
  }
  return {};
}

}  // namespace

std::expected<double, std::string> Interval::cents() const {
  double c = 0.0;
  if (const double* v = std::get_if<double>(&value)) {
    c = *v;
  } else {
    const Ratio& r = std::get<Ratio>(value);
    // A zero on either side would send the logarithm to infinity or NaN. A ratio of 3/2 gives
    // about 701.96 cents.
    if (r.numerator == 0 || r.denominator == 0) {
      return std::unexpected("ratio numerator and denominator must be positive");
    }
    c = 1200.0 * std::log2(static_cast<double>(r.numerator) / static_cast<double>(r.denominator));
  }
  // NaN would slip through both range comparisons, hence the separate finite test.
  if (!std::isfinite(c) || c < -96000.0 || c > 96000.0) {
    return std::unexpected("interval must be finite and within +/-96000 cents");
  }
  return c;
}

std::expected<void, std::string> Scale::validate() const {
  if (description.size() > kMaxText) return std::unexpected("description exceeds 4096 UTF-8 bytes");
  if (degrees.size() > kMaxDegrees) return std::unexpected("scale exceeds 4096 degrees");
  for (const Interval& i : degrees) {
    if (auto c = i.cents(); !c) return std::unexpected(c.error());
  }
  return {};
}

std::expected<double, std::string> Scale::cents_between(std::int64_t from, std::int64_t to) const {
  // Validating first guarantees that the unchecked dereferences of cents() below hold a value.
  if (auto ok = validate(); !ok) return std::unexpected(ok.error());
  const std::int64_t n = static_cast<std::int64_t>(degrees.size());
  // An empty scale has no steps, so all degrees share one pitch.
  if (n == 0) return 0.0;
  const FloorSplit t = floor_split(to, n);
  const FloorSplit f = floor_split(from, n);
  auto at = [this](std::int64_t r) {
    // Degree 0 is implied at 0 cents and not stored, so degree r sits at index r - 1 and the last
    // stored interval is the period.
    return r == 0 ? 0.0 : *degrees[static_cast<std::size_t>(r - 1)].cents();
  };
  const double period = *degrees.back().cents();
  // The period count difference spans 65 bits.
  const __int128 periods = static_cast<__int128>(t.quotient) - static_cast<__int128>(f.quotient);
  // In a scale of twelve 100-cent steps, from 9 to -3 is one period down with equal remainders:
  // -1200 + 900 - 900 = -1200.
  return period * static_cast<double>(periods) + at(t.remainder) - at(f.remainder);
}

std::expected<void, std::string> KeyboardMapping::validate() const {
  // The reference key may lie outside first_key..last_key, as it only anchors the pitch.
  if (first_key > 127 || last_key > 127 || middle_key > 127 || reference_key > 127 ||
      first_key > last_key) {
    return std::unexpected("keyboard keys must be within 0..127 and first <= last");
  }
  if (!hz_in_range(reference_frequency)) {
    return std::unexpected("reference frequency must be within 0.000001..1000000 Hz");
  }
  if (entries.size() > kMaxEntries) return std::unexpected("keyboard map exceeds 4096 entries");
  if (!entries.empty()) {
    const KeyMapEntry* e = nullptr;
    // The returned degree is not needed here; the call is made to find the reference key's entry.
    key_degree(*this, static_cast<std::int64_t>(reference_key) - middle_key, &e);
    if (!e->mapped) return std::unexpected("reference key cannot be unmapped");
  }
  return {};
}

std::expected<PreparedTuning, std::string> PreparedTuning::prepare(const TuningSource& source) {
  PreparedTuning t;
  if (std::holds_alternative<EqualTemperament>(source)) {
    // Key 69 is 440 Hz and each 12 keys double it, so key 81 is 880 Hz.
    for (int k = 0; k < 128; ++k) t.frequencies[k] = 440.0 * std::exp2((k - 69) / 12.0);
    t.reference_frequency = 440.0;
    t.reference_key = 69;
    t.equal_tempered = true;
    if (auto ok = common_check(t.frequencies); !ok) return std::unexpected(ok.error());
    return t;
  }
  if (const ScaleMapping* sm = std::get_if<ScaleMapping>(&source)) {
    if (auto ok = sm->scale.validate(); !ok) return std::unexpected(ok.error());
    const KeyboardMapping& map = sm->mapping;
    // This must precede the degree arithmetic, which relies on the keys being in range.
    if (auto ok = map.validate(); !ok) return std::unexpected(ok.error());
    const KeyMapEntry* entry = nullptr;
    const std::int64_t reference =
        key_degree(map, static_cast<std::int64_t>(map.reference_key) - map.middle_key, &entry);
    for (int k = map.first_key; k <= map.last_key; ++k) {
      const std::int64_t degree =
          key_degree(map, static_cast<std::int64_t>(k) - map.middle_key, &entry);
      // An unmapped key is skipped, so its table slot is not written.
      if (entry != nullptr && !entry->mapped) continue;
      // Measured from the reference degree, so the reference key itself is 0 cents away and gets
      // exactly the reference frequency; 1200 cents doubles it.
      const std::expected<double, std::string> cents = sm->scale.cents_between(reference, degree);
      if (!cents) return std::unexpected(cents.error());
      const double hz = map.reference_frequency * std::exp2(*cents / 1200.0);
      if (!hz_in_range(hz)) {
        return std::unexpected(key_text("mapped key ", k, " frequency outside supported Hz range"));
      }
      t.frequencies[k] = hz;
    }
    t.reference_frequency = map.reference_frequency;
    t.reference_key = map.reference_key;
    t.equal_tempered = false;
    if (auto ok = common_check(t.frequencies); !ok) return std::unexpected(ok.error());
    return t;
  }
  const AbsoluteTuning& a = std::get<AbsoluteTuning>(source);
  if (a.description.size() > kMaxText)
    return std::unexpected("description exceeds 4096 UTF-8 bytes");
  // Both sizes are checked before reference_key is used as an index.
  if (a.keys.size() != 128 || a.reference_key > 127) {
    return std::unexpected("absolute tuning requires 128 keys and a 0..127 reference");
  }
  if (!a.keys[a.reference_key]) return std::unexpected("reference key cannot be unmapped");
  for (int k = 0; k < 128; ++k) t.frequencies[k] = a.keys[k].value_or(0.0);
  if (auto ok = common_check(t.frequencies); !ok) return std::unexpected(ok.error());
  for (int k = 0; k < 128; ++k) {
    // The table can no longer tell a null key from an explicit 0.0, so the source is examined
    // instead.
    if (a.keys[k] && *a.keys[k] == 0.0) {
      return std::unexpected("zero Hz must be an explicit unmapped/null key");
    }
  }
  const std::optional<double>& ref = a.keys[a.reference_key];
  if (!ref || !hz_in_range(*ref)) return std::unexpected("invalid tuning reference");
  t.reference_frequency = *ref;
  t.reference_key = a.reference_key;
  t.equal_tempered = false;
  return t;
}

}  // namespace synth
