#pragma once
// A discrete Fourier transform over complex enclosures whose every step is proven: each
// product and sum rounds outward, and the transform reports whether every intermediate
// bound stayed finite. A true answer certifies that each output contains the exact
// transform of every choice of inputs inside the input enclosures.

#include <span>

#include "dsp/enclosure.h"

namespace dsp {

// Real part, then imaginary part.
struct ComplexEnclosure {
  Enclosure re;
  Enclosure im;
  friend bool operator==(const ComplexEnclosure&, const ComplexEnclosure&) = default;
};

// In place X[k] = sum_j x[j] e^(+2 pi i j k / n), natural order, unscaled, for n =
// values.size() a power of two up to 65536. False when n is not allowed, an input bound
// is not finite, the twiddles cannot be certified or a bound overflows; the values are
// then unspecified. Allocates the n/2 twiddles. [any thread]
bool spectral_proof_fft(std::span<ComplexEnclosure> values);

}  // namespace dsp
