#include "dsp/enclosure/packed.h"

#include <algorithm>

namespace dsp {

namespace {

// a x b, with the exact zero for an exactly zero factor (no NaN from zero times infinity).
Enclosure product(Enclosure a, Enclosure b) noexcept {
  if (a.is_exact_zero() || b.is_exact_zero()) return {0.0, 0.0};
  return Enclosure::mul(a, b);
}

// addend + p: the addend unchanged when p is exactly zero, p unchanged when the addend is.
Enclosure sum(Enclosure addend, Enclosure p) noexcept {
  if (p.is_exact_zero()) return addend;
  if (addend.is_exact_zero()) return p;
  return Enclosure::add(addend, p);
}

// s x q for a point s; an infinite or NaN s times the exact zero is the whole line.
Enclosure point_product(double s, Enclosure q) noexcept {
  if (s - s == 0.0 && q.is_exact_zero()) return {0.0, 0.0};
  const double a = q.lower * s;
  if (a != a) return Enclosure::whole();
  const double b = q.upper * s;
  if (b != b) return Enclosure::whole();
  return a < b ? Enclosure::round_outward(a, b) : Enclosure::round_outward(b, a);
}

}  // namespace

void packed_enclosure_horner_sse2(Enclosure x, std::span<const Enclosure> source,
                                  std::span<Enclosure> destination) noexcept {
  const std::size_t n = std::min(source.size(), destination.size());
  if (x.is_exact_zero()) {
    std::copy_n(source.begin(), n, destination.begin());
    return;
  }
  for (std::size_t i = 0; i < n; ++i) destination[i] = sum(source[i], product(x, destination[i]));
}

void packed_enclosure_eval_sse2(Enclosure x, std::span<const Enclosure> source,
                                std::span<Enclosure> destination) noexcept {
  if (x.is_exact_zero()) return;
  const std::size_t n = std::min(source.size(), destination.size());
  for (std::size_t i = 0; i < n; ++i) {
    if (source[i].is_exact_zero()) continue;
    destination[i] = sum(destination[i], Enclosure::mul(x, source[i]));
  }
}

void packed_enclosure_eval_symmetric(double s, std::span<const Enclosure> first,
                                     std::span<const Enclosure> second,
                                     std::span<Enclosure> destination) noexcept {
  const std::size_t n = std::min({first.size(), second.size(), destination.size()});
  for (std::size_t i = 0; i < n; ++i) {
    const Enclosure q = sum(first[i], second[i]);
    destination[i] = sum(destination[i], point_product(s, q));
  }
}

}  // namespace dsp
