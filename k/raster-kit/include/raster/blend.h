#pragma once
// The blend arithmetic shared by every pixel write of the rasterizer: div255, modulate,
// source_over, to_byte and pack, on packed pixels (byte 0 in the low bits, alpha in byte
// 3). Every instruction-set build of the kernels computes exactly these values.

#include <cstdint>

namespace raster {

#include "raster/detail/blend_arithmetic.inc"

}  // namespace raster
