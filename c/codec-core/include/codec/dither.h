#pragma once
// The export quantiser: float samples to 16- or 24-bit integers, rounded half away
// from zero and saturated, optionally with triangular (TPDF) dither whose noise
// comes from SplitMix64 seeded by the setting, so an export is reproducible bit for
// bit. [any thread]

#include <cstdint>
#include <expected>

#include "base/json.h"
#include "base/splitmix64.h"

namespace codec {

// The export dither setting.
struct Dither {
  enum class Kind : std::uint8_t { None, Tpdf };
  Kind kind = Kind::None;
  std::uint64_t seed = 0;  // Tpdf: the generator's start state

  static constexpr Dither none() noexcept { return {}; }
  static constexpr Dither tpdf(std::uint64_t seed) noexcept { return {Kind::Tpdf, seed}; }
  friend bool operator==(const Dither&, const Dither&) = default;
};

// One file's dither generator: on or off, and the state word, which advances by
// two steps per integer sample in the order the samples are written.
struct DitherState {
  bool on = false;
  base::SplitMix64 generator{0};

  explicit DitherState(const Dither& dither) noexcept
      : on(dither.kind == Dither::Kind::Tpdf), generator(dither.seed) {}
};

// x * 2^(bits-1) plus the dither (the difference of two uniform values, in least
// significant bits), rounded half away from zero and clamped to the bit depth's
// range: +1.0 gives 32767 or 8388607, -1.0 gives -32768 or -8388608. `x` is finite.
inline std::int32_t quantize_sample(float x, unsigned bits, DitherState& dither) noexcept {
  double d = 0.0;
  if (dither.on) {
    const double first = dither.generator.next_unit();
    const double second = dither.generator.next_unit();
    d = first - second;
  }
  const double full = static_cast<double>(std::int64_t{1} << (bits - 1));
  const double v = static_cast<double>(x) * full + d;
  // Clamping before rounding gives the same result and keeps the cast in range.
  if (!(v > -full)) return static_cast<std::int32_t>(-full);
  if (v >= full - 1.0) return static_cast<std::int32_t>(full - 1.0);
  // Half away from zero: the truncated value and its exact remainder.
  std::int64_t r = static_cast<std::int64_t>(v);
  const double rest = v - static_cast<double>(r);
  if (rest >= 0.5) ++r;
  if (rest <= -0.5) --r;
  return static_cast<std::int32_t>(r);
}

// The JSON form: written "none" or {"tpdf":{"seed":n}}; read from "none" or
// {"none":null}, or {"tpdf":{"seed":n}} with the seed required, given once, and other
// keys inside skipped. The bare string "tpdf" is refused (it needs its seed).
struct DitherCodec {
  static std::expected<Dither, base::json::JsonError> read(const base::json::Value& value);
  static void write(base::json::Writer& w, const Dither& dither);
};

}  // namespace codec
