#pragma once
// The Lagrange-8 basis coefficients as certified enclosures, from exact integer arithmetic.

#include <array>
#include <cstddef>

#include "dsp/enclosure.h"

namespace dsp {

// The coefficients (x^0..x^7) of the basis polynomial of node k - 3 over the nodes -3..4,
// each within one step of the exact rational; k above 7 aborts. [any thread]
std::array<Enclosure, 8> lagrange8_basis_certified(std::size_t k) noexcept;

}  // namespace dsp
